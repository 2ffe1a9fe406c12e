// SSE4.1 copy: absolute value.
#include "VecArith.h"

#include <cstdint>
#include <immintrin.h>

namespace kernels::sse41
{
#include "shared/arith-abs-inl.h"
} // namespace kernels::sse41

void VecAbsKernel_Sse41 (const float* src, float* dst, int len)
{
    kernels::sse41::AbsKernelBody (src, dst, len);
}

KernelStatus_t VecAbsInPlace_Sse41 (float* srcDst, int len)
{
    if (srcDst == nullptr)
        return kKernelNullPointer;
    if (len <= 0)
        return kKernelBadLength;
    VecAbsKernel_Sse41 (srcDst, srcDst, len);
    return kKernelOk;
}
