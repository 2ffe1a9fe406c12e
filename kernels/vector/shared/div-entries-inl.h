// Element-wise division: the checked entry points of one copy, over the
// copy's VecDivLoop.
#include "shared/copy-names-inl.h"

KernelStatus_t TRV_KNAME (VecDivKernel) (const float* divisor, const float* dividend, float* dst, int len)
{
    // Pointers are tested first, so a null array with len 0 gives kKernelNullPointer, not
    // kKernelBadLength.
    if (divisor == nullptr || dividend == nullptr || dst == nullptr)
        return kKernelNullPointer;
    if (len <= 0)
        return kKernelBadLength;
    // The flag is known only after the loop returns, so kKernelDivByZero does not mean dst was
    // left untouched.
    return TRV_KNAME (VecDivLoop) (divisor, dividend, dst, len) != 0 ? kKernelDivByZero : kKernelOk;
}

KernelStatus_t TRV_KNAME (VecDivInPlace) (const float* divisor, float* srcDst, int len)
{
    if (divisor == nullptr || srcDst == nullptr)
        return kKernelNullPointer;
    if (len <= 0)
        return kKernelBadLength;
    // srcDst is both dividend and output, so the quotients replace the dividends.
    return TRV_KNAME (VecDivKernel) (divisor, srcDst, srcDst, len);
}
