// SSE3 copy: multiply by a constant. The copy shares the SSE4.1 copy's
// kernel (which needs only SSE2) but zeroes through its own VecSetZero.
#include "VecArith.h"
#include "VecBasic.h"

KernelStatus_t VecMulConstInPlace_Sse3 (float value, float* srcDst, int len)
{
    if (srcDst == nullptr)
        return kKernelNullPointer;
    if (len <= 0)
        return kKernelBadLength;
    if (value == 1.0f)
        return kKernelOk;
    if (value == 0.0f)
        return VecSetZero_Sse3 (srcDst, len);
    VecMulConstKernel_Sse41 (value, srcDst, len);
    return kKernelOk;
}
