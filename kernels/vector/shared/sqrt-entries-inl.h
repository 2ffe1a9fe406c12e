// Square root in place: the in-place kernel and checked entry point of one
// copy, over the copy's VecSqrtKernel.
#include "shared/copy-names-inl.h"

int TRV_KNAME (VecSqrtInPlaceKernel) (float* srcDst, int len)
{
    return TRV_KNAME (VecSqrtKernel) (srcDst, srcDst, len);
}

KernelStatus_t TRV_KNAME (VecSqrtInPlace) (float* srcDst, int len)
{
    if (srcDst == nullptr)
        return kKernelNullPointer;
    if (len <= 0)
        return kKernelBadLength;
    return TRV_KNAME (VecSqrtInPlaceKernel) (srcDst, len) != 0 ? kKernelSqrtOfNegative : kKernelOk;
}
