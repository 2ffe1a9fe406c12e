// The real FFT's entry points, plan tables, real-signal passes and
// medium-order complex transforms of the Avx copy. The bodies are shared by
// the three copies (../shared); this file sets the copy's parameters.

#include "RealFft.h"
#include "RealFftLarge.h"
#include "VecArith.h"
#include "VecBasic.h"

#include <immintrin.h>
#include <stdint.h>

#define TRV_KSUFFIX _Avx
#define TRV_KNS kernels::avx

namespace kernels::avx
{
static constexpr int kCopy = 0;
// Order from which the split twiddles take their two-level form.
static constexpr int kTwoLevelFromOrder = 19;
// Split twiddles stored as four real parts then four imaginary parts per group.
static constexpr bool kSplitLayoutTables = false;
// Highest order on the medium path; the large-order path serves the rest.
static constexpr int kMediumMaxOrder = 19;

// Header clearing: ordinary stores up to 2 MB, streaming stores beyond.
static inline void ZeroKernel (void* dst, int32_t bytes)
{
    if (bytes <= 2097152)
        ZeroBytesKernel_Avx (dst, bytes);
    else
        ZeroBytesStreamingKernel_Avx (dst, bytes);
}

// The shared bodies, in the order they build on one another.
// clang-format off
#include "shared/fftsimd_avx-inl.h"
#include "shared/realfft_tables-inl.h"
#include "shared/realfft_passes-inl.h"
#include "shared/cplxfft_medium-inl.h"
// clang-format on

// Only the SSE3 copy runs one medium order through a permutation and its
// block transform.
static constexpr int kBlockPathOrder = -1;
static inline void BlockPathForward (const float*, float*, int64_t, const RealFftPlan*, float*) {}
static inline void BlockPathInverse (float*, int64_t, const RealFftPlan*, float*) {}

#include "shared/realfft_copy_calls-inl.h"
#include "shared/realfft_entry-inl.h"
} // namespace kernels::avx

#include "shared/realfft_exports-inl.h"
