// The small real and complex transforms of the Sse41 copy and its two codelet
// tables; the bodies are shared by the three copies (../shared).

// Nothing above SSE2, although the copy is built with a later set: the
// SSE3 copy also runs on processors that have only SSE2 (and its tables
// borrow this copy's smallest members). Set before the intrinsics headers so
// that they are defined for the same target.
#pragma GCC target("no-sse3")

#include "RealFft.h"

#include <immintrin.h>
#include <stdint.h>

namespace kernels::sse41
{
// 128-bit members with the narrow copies' trivial product and alignment test.
static constexpr bool kNarrowCopy = true;
// clang-format off
#include "shared/fft_codelets-inl.h"
#include "shared/fft_smallvec-inl.h"
// clang-format on
} // namespace kernels::sse41

#define TRV_KSUFFIX _Sse41
#define TRV_SMALL(name) name##_Sse41
#define TRV_KNS kernels::sse41
#define TRV_DEFINE_SMALL_MEMBERS 1
#define TRV_HAS_ORDER6 0
#include "shared/fft_codelet_exports-inl.h"
