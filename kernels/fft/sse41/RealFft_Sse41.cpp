// The real FFT's entry points, plan tables, real-signal passes and
// medium-order complex transforms of the Sse41 copy. The bodies are shared by
// the three copies (../shared); this file sets the copy's parameters.

#include "RealFft.h"
#include "RealFftLarge.h"
#include "VecArith.h"
#include "VecBasic.h"

#include <immintrin.h>
#include <stdint.h>

#define TRV_KSUFFIX _Sse41
#define TRV_KNS kernels::sse41

namespace kernels::sse41
{
static constexpr int kCopy = 1;
// Order from which the split twiddles take their two-level form.
static constexpr int kTwoLevelFromOrder = 21;
// Split twiddles stored as four real parts then four imaginary parts per group.
static constexpr bool kSplitLayoutTables = false;
// Highest order on the medium path; the large-order path serves the rest.
static constexpr int kMediumMaxOrder = 18;

static inline void ZeroKernel (void* dst, int32_t bytes) { ZeroBytesKernel_Sse41 (dst, bytes); }

// The shared bodies, in the order they build on one another.
// clang-format off
#include "shared/fftsimd_sse-inl.h"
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
} // namespace kernels::sse41

#include "shared/realfft_exports-inl.h"
