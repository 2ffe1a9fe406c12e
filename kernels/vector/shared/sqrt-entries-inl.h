// Square root: the kernels and checked entry point of one copy, over the
// copy's VecSqrtLoop. The out-of-place kernel is the loop under its kernel
// name; the in-place kernel runs it with one array as source and destination.
// The SSE3 copy (and its SSE2 build) also keeps the in-place form under the
// name its entry calls, VecSqrtInPlaceKernel.
#include "shared/copy-names-inl.h"

int TRV_KNAME (VecSqrtKernel) (const float* src, float* dst, int len)
{
    return TRV_KNAME (VecSqrtLoop) (src, dst, len);
}

int TRV_KNAME (VecSqrtKernel) (float* srcDst, int len)
{
    return TRV_KNAME (VecSqrtKernel) (srcDst, srcDst, len);
}

#ifdef TRV_SQRT_INPLACE_KERNEL
int TRV_KNAME (VecSqrtInPlaceKernel) (float* srcDst, int len)
{
    return TRV_KNAME (VecSqrtKernel) (srcDst, srcDst, len);
}
#define TRV_SQRT_ENTRY_KERNEL VecSqrtInPlaceKernel
#else
#define TRV_SQRT_ENTRY_KERNEL VecSqrtKernel
#endif

KernelStatus_t TRV_KNAME (VecSqrtInPlace) (float* srcDst, int len)
{
    if (srcDst == nullptr)
        return kKernelNullPointer;
    if (len <= 0)
        return kKernelBadLength;
    return TRV_KNAME (TRV_SQRT_ENTRY_KERNEL) (srcDst, len) != 0 ? kKernelSqrtOfNegative : kKernelOk;
}

#undef TRV_SQRT_ENTRY_KERNEL
