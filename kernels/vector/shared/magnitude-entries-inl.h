// Complex magnitude: the global kernel and checked entry point of one copy,
// over the body of magnitude-inl.h.
#include "shared/copy-names-inl.h"

void TRV_KNAME (VecComplexMagnitudeKernel) (const float* src, float* dst, int len)
{
    TRV_KNS::MagnitudeKernelBody (src, dst, len);
}

KernelStatus_t TRV_KNAME (VecComplexMagnitude) (const float* src, float* dst, int len)
{
    if (src == nullptr || dst == nullptr)
        return kKernelNullPointer;
    if (len <= 0)
        return kKernelBadLength;
    TRV_KNAME (VecComplexMagnitudeKernel) (src, dst, len);
    return kKernelOk;
}
