// Absolute value of doubles and of signed 16- and 32-bit integers: the global
// kernels of one SSE copy, over the bodies of arith-abs-variants-inl.h.
#include "shared/copy-names-inl.h"

void TRV_KNAME (VecAbsDoubleKernel) (const double* src, double* dst, int len)
{
    TRV_KNS::AbsDoubles (src, dst, len);
}

void TRV_KNAME (VecAbsInt16Kernel) (const int16_t* src, int16_t* dst, int len)
{
    TRV_KNS::AbsInt16 (src, dst, len);
}

void TRV_KNAME (VecAbsInt32Kernel) (const int32_t* src, int32_t* dst, int len)
{
    TRV_KNS::AbsInt32 (src, dst, len);
}
