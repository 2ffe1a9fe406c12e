// Replace below/above a level: the global kernels and checked entry points of
// one SSE copy, over the bodies of threshold-inl.h.
#include "shared/copy-names-inl.h"

void TRV_KNAME (VecReplaceBelowKernel) (const float* src, float* dst, int len, const float* level, const float* value)
{
    TRV_KNS::ReplaceSse (src, dst, len, level, value, false);
}

void TRV_KNAME (VecReplaceAboveKernel) (const float* src, float* dst, int len, const float* level, const float* value)
{
    TRV_KNS::ReplaceSse (src, dst, len, level, value, true);
}

KernelStatus_t TRV_KNAME (VecReplaceBelow) (float* srcDst, int len, float level, float value)
{
    const KernelStatus_t status = TRV_KNS::CheckArray (srcDst, len);
    if (status == kKernelOk)
        TRV_KNAME (VecReplaceBelowKernel) (srcDst, srcDst, len, &level, &value);
    return status;
}

KernelStatus_t TRV_KNAME (VecReplaceAbove) (float* srcDst, int len, float level, float value)
{
    const KernelStatus_t status = TRV_KNS::CheckArray (srcDst, len);
    if (status == kKernelOk)
        TRV_KNAME (VecReplaceAboveKernel) (srcDst, srcDst, len, &level, &value);
    return status;
}
