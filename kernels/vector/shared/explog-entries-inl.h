// Exponential and natural logarithm: the global kernels and checked entry
// points of one copy, over the bodies of explog-inl.h. TRV_KLN_CHUNK names the
// copy's logarithm chunk kernel (its name and count type differ by copy).
#include "shared/copy-names-inl.h"

void TRV_KNAME (VecExpKernel) (const float* src, float* dst, int len)
{
    TRV_KNS::ExpKernelBody (src, dst, len);
}

KernelStatus_t TRV_KNAME (VecExpInPlace) (float* srcDst, int len)
{
    if (srcDst == nullptr)
        return kKernelNullPointer;
    if (len <= 0)
        return kKernelBadLength;
    TRV_KNAME (VecExpKernel) (srcDst, srcDst, len);
    return kKernelOk;
}

KernelStatus_t TRV_KNAME (VecLnInPlace) (float* srcDst, int len)
{
    if (srcDst == nullptr)
        return kKernelNullPointer;
    if (len <= 0)
        return kKernelBadLength;
    // The work area stays on the stack: chunks of 256 elements need 2 KB.
    alignas (16) unsigned char work[2048];
    int first = 0;
    for (int at = 0, n = 0; at < len; at += n)
    {
        n = len - at < 256 ? len - at : 256;
        const int status = TRV_KLN_CHUNK (srcDst + at, n, work);
        if (first == 0)
            first = status;
    }
    if (first == 0)
        return kKernelOk;
    return first == 2 ? kKernelLnOfZero : kKernelLnOfNegative;
}
