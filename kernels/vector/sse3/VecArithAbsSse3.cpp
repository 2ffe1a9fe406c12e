// SSE3 copy: absolute value.
#include "VecArith.h"

#include <cstdint>
#include <immintrin.h>

namespace kernels::sse3
{
#include "shared/arith-abs-inl.h"
} // namespace kernels::sse3

void VecAbsKernel_Sse3 (const float* src, float* dst, int len)
{
    kernels::sse3::AbsKernelBody (src, dst, len);
}

KernelStatus_t VecAbsInPlace_Sse3 (float* srcDst, int len)
{
    if (srcDst == nullptr)
        return kKernelNullPointer;
    if (len <= 0)
        return kKernelBadLength;
    VecAbsKernel_Sse3 (srcDst, srcDst, len);
    return kKernelOk;
}
