// Sine and cosine of arrays: the global element routine, reduction and flag
// routine of one copy, over the bodies of sincos-inl.h.
#include "shared/copy-names-inl.h"

void TRV_KNAME (VecRaiseFpFlag) (int32_t code, int32_t, const float*, float*, float*, const char*)
{
    TRV_KNS::RaiseFpFlag (code);
}

#ifdef TRV_SINCOS_AVX_ELEMENT
int32_t TRV_KNAME (VecSineCosineElement) (const float* x, float* sinOut, float* cosOut)
{
    return TRV_KNS::SinCosElement (TRV_KNS::SinCosLoad (x), sinOut, cosOut);
}
#else
void TRV_KNAME (VecSineCosineElement) (int32_t index, const float* src, float* sinDst, float* cosDst, int32_t* status)
{
    if (TRV_KNS::SinCosElementAt (src, sinDst, cosDst, index) != 0)
        *status = kKernelInfiniteSinCos;
}

int32_t TRV_KNAME (VecSineCosineReduceLarge) (double x, double* remainder)
{
    return TRV_KNS::ReduceLarge (x, remainder);
}
#endif
