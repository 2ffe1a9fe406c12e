// SSE3 copy: square root.
#include "VecArith.h"

#include <cstdint>
#include <immintrin.h>

namespace kernels::sse3
{
constexpr bool kSqrtPrefetchAlignedLoop = true;
#include "shared/sqrt-inl.h"
} // namespace kernels::sse3

int VecSqrtKernel_Sse3 (const float* src, float* dst, int len)
{
    return kernels::sse3::SqrtKernelBody (src, dst, len);
}

int VecSqrtInPlaceKernel_Sse3 (float* srcDst, int len)
{
    return VecSqrtKernel_Sse3 (srcDst, srcDst, len);
}

KernelStatus_t VecSqrtInPlace_Sse3 (float* srcDst, int len)
{
    if (srcDst == nullptr)
        return kKernelNullPointer;
    if (len <= 0)
        return kKernelBadLength;
    return VecSqrtInPlaceKernel_Sse3 (srcDst, len) != 0 ? kKernelSqrtOfNegative : kKernelOk;
}
