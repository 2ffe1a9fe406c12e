// The small real and complex transforms of the Sse3 copy and its two codelet
// tables; the bodies are shared by the three copies (../shared).

// Nothing above SSE2 (the copy is built for SSE2 alone, and the pragma keeps
// it so wherever this file is compiled): the
// SSE3 copy also runs on processors that have only SSE2 (and its tables
// borrow this copy's smallest members). Set before the intrinsics headers so
// that they are defined for the same target.
#pragma GCC target("no-sse3")

#include "RealFft.h"

#include <immintrin.h>
#include <stdint.h>

namespace kernels::sse3
{
// 128-bit members with the narrow copies' trivial product and alignment test.
static constexpr bool kNarrowCopy = true;
// clang-format off
#include "shared/fft_codelets-inl.h"
#include "shared/fft_smallvec-inl.h"
// clang-format on
} // namespace kernels::sse3

// The members of real orders 0 to 2 and complex orders 0 and 1 are the
// SSE4.1 copy's (SSE2 code).
void RealFftOrder1_Sse41 (const float* src, float* dst);
void RealFftOrder0Scaled_Sse41 (const float* src, float* dst, float scale);
void RealFftOrder1Scaled_Sse41 (const float* src, float* dst, float scale);
void RealFftForwardOrder2_Sse41 (const float* src, float* dst);
void RealFftForwardOrder2Scaled_Sse41 (const float* src, float* dst, float scale);
void RealFftInverseOrder2_Sse41 (const float* src, float* dst);
void RealFftInverseOrder2Scaled_Sse41 (const float* src, float* dst, float scale);
void CplxFftOrder1_Sse41 (const float* src, float* dst);
void CplxFftOrder0Scaled_Sse41 (const float* src, float* dst, float scale);
void CplxFftOrder1Scaled_Sse41 (const float* src, float* dst, float scale);

#define TRV_KSUFFIX _Sse3
#define TRV_SMALL(name) name##_Sse41
#define TRV_KNS kernels::sse3
#define TRV_DEFINE_SMALL_MEMBERS 0
#define TRV_HAS_ORDER6 0
#include "shared/fft_codelet_exports-inl.h"
