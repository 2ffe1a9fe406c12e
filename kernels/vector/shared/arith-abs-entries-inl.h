// Absolute value: the global kernel and checked entry point of one SSE copy,
// over the body of arith-abs-inl.h.
#include "shared/copy-names-inl.h"

void TRV_KNAME (VecAbsKernel) (const float* src, float* dst, int len)
{
    TRV_KNS::AbsKernelBody (src, dst, len);
}

KernelStatus_t TRV_KNAME (VecAbsInPlace) (float* srcDst, int len)
{
    if (srcDst == nullptr)
        return kKernelNullPointer;
    if (len <= 0)
        return kKernelBadLength;
    TRV_KNAME (VecAbsKernel) (srcDst, srcDst, len);
    return kKernelOk;
}
