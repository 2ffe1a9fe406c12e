// SSE2 build of the SSE3 copy's square root (its lddqu loads done in SSE2),
// for the SSE2 level of the vector table.
#include "VecSse2.h"

#include <cstdint>
#include <immintrin.h>

namespace kernels::sse2
{
#include "sse3-on-sse2-inl.h"
constexpr bool kSqrtPrefetchAlignedLoop = true;
#include "shared/sqrt-inl.h"
} // namespace kernels::sse2

int VecSqrtLoop_Sse2 (const float* src, float* dst, int len)
{
    return kernels::sse2::SqrtKernelBody (src, dst, len);
}

#define TRV_KSUFFIX _Sse2
#define TRV_KNS kernels::sse2
#define TRV_SQRT_INPLACE_KERNEL
#include "shared/sqrt-entries-inl.h"
