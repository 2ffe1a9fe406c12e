// Square root in place: the kernel and checked entry point of one copy, over
// the copy's VecSqrtLoop.
#include "shared/copy-names-inl.h"

int TRV_KNAME (VecSqrtKernel) (float* srcDst, int len)
{
    return TRV_KNAME (VecSqrtLoop) (srcDst, srcDst, len);
}

KernelStatus_t TRV_KNAME (VecSqrtInPlace) (float* srcDst, int len)
{
    if (srcDst == nullptr)
        return kKernelNullPointer;
    if (len <= 0)
        return kKernelBadLength;
    return TRV_KNAME (VecSqrtKernel) (srcDst, len) != 0 ? kKernelSqrtOfNegative : kKernelOk;
}
