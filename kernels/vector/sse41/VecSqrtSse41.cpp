// SSE4.1 copy: square root.
#include "VecArith.h"

#include <cstdint>
#include <immintrin.h>

namespace kernels::sse41
{
constexpr bool kSqrtPrefetchAlignedLoop = false;
#include "shared/sqrt-inl.h"
} // namespace kernels::sse41

int VecSqrtKernel_Sse41 (const float* src, float* dst, int len)
{
    return kernels::sse41::SqrtKernelBody (src, dst, len);
}

int VecSqrtInPlaceKernel_Sse41 (float* srcDst, int len)
{
    return VecSqrtKernel_Sse41 (srcDst, srcDst, len);
}

KernelStatus_t VecSqrtInPlace_Sse41 (float* srcDst, int len)
{
    if (srcDst == nullptr)
        return kKernelNullPointer;
    if (len <= 0)
        return kKernelBadLength;
    return VecSqrtInPlaceKernel_Sse41 (srcDst, len) != 0 ? kKernelSqrtOfNegative : kKernelOk;
}
