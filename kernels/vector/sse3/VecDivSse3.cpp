// SSE3 copy: element-wise division.
#include "VecArith.h"

#include <cstdint>
#include <immintrin.h>

namespace kernels::sse3
{
#include "shared/div-inl.h"
} // namespace kernels::sse3

int VecDivLoop_Sse3 (const float* divisor, const float* dividend, float* dst, int len)
{
    return kernels::sse3::DivLoopBody (divisor, dividend, dst, len);
}

KernelStatus_t VecDivKernel_Sse3 (const float* divisor, const float* dividend, float* dst, int len)
{
    if (divisor == nullptr || dividend == nullptr || dst == nullptr)
        return kKernelNullPointer;
    if (len <= 0)
        return kKernelBadLength;
    return VecDivLoop_Sse3 (divisor, dividend, dst, len) != 0 ? kKernelDivByZero : kKernelOk;
}

KernelStatus_t VecDivInPlace_Sse3 (const float* divisor, float* srcDst, int len)
{
    if (divisor == nullptr || srcDst == nullptr)
        return kKernelNullPointer;
    if (len <= 0)
        return kKernelBadLength;
    return VecDivKernel_Sse3 (divisor, srcDst, srcDst, len);
}
