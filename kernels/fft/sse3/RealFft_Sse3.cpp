// The real FFT's entry points, plan tables, real-signal passes and
// medium-order complex transforms of the Sse3 copy. The bodies are shared by
// the three copies (../shared); this file sets the copy's parameters.

// Nothing above SSE2 (the copy is built for SSE2 alone, and the pragma keeps
// it so wherever this file is compiled): it also serves
// processors that have only SSE2, and the compiler would otherwise turn some
// shuffles into SSE3 moves. Set before the intrinsics headers so that they
// are defined for the same target.
#pragma GCC target("no-sse3")

#include "RealFft.h"
#include "RealFftLarge.h"
#include "VecArith.h"
#include "VecBasic.h"

#include <immintrin.h>
#include <stdint.h>

#define TRV_KSUFFIX _Sse3
#define TRV_KNS kernels::sse3

namespace kernels::sse3
{
static constexpr int kCopy = 2;
// Order from which the split twiddles take their two-level form.
static constexpr int kTwoLevelFromOrder = 19;
// Split twiddles stored as four real parts then four imaginary parts per group.
static constexpr bool kSplitLayoutTables = true;
// Highest order on the medium path; the large-order path serves the rest.
static constexpr int kMediumMaxOrder = 17;

static inline void ZeroKernel (void* dst, int32_t bytes) { ZeroBytesKernel_Sse3 (dst, bytes); }

// The shared bodies, in the order they build on one another.
// clang-format off
#include "shared/fftsimd_sse-inl.h"
#include "shared/realfft_tables-inl.h"
#include "shared/realfft_passes-inl.h"
#include "shared/cplxfft_medium-inl.h"
// clang-format on

// Order 17 (2^16 complex points): a bit-reversal permutation (in place, or
// copying src into dst) and then the block transform in dst, which serves the
// large-order path's leaves too; it gives the medium transform's values.
static constexpr int kBlockPathOrder = 17;
static inline void BlockPathForward (const float* src, float* dst, int64_t m, const RealFftPlan* plan, float* work)
{
    if (src == dst)
        FftBitReversePermuteInPlace_Sse3 (dst, m, plan->bitReverseTable);
    else
        FftBitReversePermuteCopy_Sse3 (src, dst, m, plan->bitReverseTable);
    CplxFftForwardBlock_Sse3 (dst, (int32_t) m, plan->radixTwiddles, work, 1);
}
static inline void BlockPathInverse (float* dst, int64_t m, const RealFftPlan* plan, float* work)
{
    FftBitReversePermuteInPlace_Sse3 (dst, m, plan->bitReverseTable);
    CplxFftInverseBlock_Sse3 (dst, (int32_t) m, plan->radixTwiddles, work, 1);
}

#include "shared/realfft_copy_calls-inl.h"
#include "shared/realfft_entry-inl.h"
} // namespace kernels::sse3

#include "shared/realfft_exports-inl.h"
