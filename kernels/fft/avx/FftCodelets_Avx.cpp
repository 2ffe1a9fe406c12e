// The small real and complex transforms of the Avx copy and its two codelet
// tables; the bodies are shared by the three copies (../shared).

#include "RealFft.h"

#include <immintrin.h>
#include <stdint.h>

namespace kernels::avx
{
// 128-bit members with the narrow copies' trivial product and alignment test.
static constexpr bool kNarrowCopy = false;
// clang-format off
#include "shared/fft_codelets-inl.h"
#include "shared/fft_smallvec-inl.h"
// clang-format on
} // namespace kernels::avx

#define TRV_KSUFFIX _Avx
#define TRV_SMALL(name) name##_Avx
#define TRV_KNS kernels::avx
#define TRV_DEFINE_SMALL_MEMBERS 1
#define TRV_HAS_ORDER6 1
#include "shared/fft_codelet_exports-inl.h"
