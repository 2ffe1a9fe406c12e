// Checked entry points of add/multiply by a constant, add, subtract and
// multiply, over the copy's bodies TRV_KNS::AddConstBody, MulConstBody,
// AddBody, SubBody and MulBody. Multiplying by zero zeroes through the copy's
// VecSetZero. A copy that serves only the multiply by a constant defines
// TRV_KARITH_MULCONST_ONLY.
#include "shared/copy-names-inl.h"

#ifndef TRV_KARITH_MULCONST_ONLY
KernelStatus_t TRV_KNAME (VecAddConstInPlace) (float value, float* srcDst, int len)
{
    if (srcDst == nullptr)
        return kKernelNullPointer;
    if (len <= 0)
        return kKernelBadLength;
    if (value == 0.0f)
        return kKernelOk;
    TRV_KNS::AddConstBody (value, srcDst, len);
    return kKernelOk;
}
#endif

KernelStatus_t TRV_KNAME (VecMulConstInPlace) (float value, float* srcDst, int len)
{
    if (srcDst == nullptr)
        return kKernelNullPointer;
    if (len <= 0)
        return kKernelBadLength;
    if (value == 1.0f)
        return kKernelOk;
    if (value == 0.0f)
        return TRV_KNAME (VecSetZero) (srcDst, len);
    TRV_KNS::MulConstBody (value, srcDst, len);
    return kKernelOk;
}

#ifndef TRV_KARITH_MULCONST_ONLY
KernelStatus_t TRV_KNAME (VecAddInPlace) (const float* src, float* srcDst, int len)
{
    if (src == nullptr || srcDst == nullptr)
        return kKernelNullPointer;
    if (len <= 0)
        return kKernelBadLength;
    TRV_KNS::AddBody (src, srcDst, len);
    return kKernelOk;
}

KernelStatus_t TRV_KNAME (VecSubInPlace) (const float* src, float* srcDst, int len)
{
    if (src == nullptr || srcDst == nullptr)
        return kKernelNullPointer;
    if (len <= 0)
        return kKernelBadLength;
    TRV_KNS::SubBody (src, srcDst, len);
    return kKernelOk;
}

KernelStatus_t TRV_KNAME (VecMulInPlace) (const float* src, float* srcDst, int len)
{
    if (src == nullptr || srcDst == nullptr)
        return kKernelNullPointer;
    if (len <= 0)
        return kKernelBadLength;
    TRV_KNS::MulBody (src, srcDst, len);
    return kKernelOk;
}
#endif
