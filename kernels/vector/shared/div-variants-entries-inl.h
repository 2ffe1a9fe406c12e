// Division variants and four-lane steps of one SSE copy at global scope, over
// the bodies of div-inl.h and div-variants-inl.h in TRV_KNS. No entry point
// leads here; they check nothing.
#include "shared/copy-names-inl.h"

void TRV_KNAME (VecDivFourLanes) (const float* divisor, const float* dividend, float* dst, int* flag)
{
    int f = 0;
    const __m128 q = TRV_KNS::DivFourLanes (TRV_KNS::DivLoadPartial (divisor, 4), TRV_KNS::DivLoadPartial (dividend, 4), f);
    TRV_KNS::DivStorePartial (dst, q, 4);
    if (f != 0)
        *flag = 1;
}

int TRV_KNAME (VecConstDivLoop) (const float* divisor, const float* dividend, float* dst, int len)
{
    return TRV_KNS::DivLoopBody<true> (divisor, dividend, dst, len);
}

void TRV_KNAME (VecComplexDivFourLanes) (const float* divisor, const float* dividend, float* dst, int* flag)
{
    int f = 0;
    TRV_KNS::ComplexDivPartial (divisor, dividend, dst, 4, f);
    if (f != 0)
        *flag = 1;
}

int TRV_KNAME (VecComplexDivLoop) (const float* divisor, const float* dividend, float* dst, int len)
{
    return TRV_KNS::ComplexDivLoopBody (divisor, dividend, dst, len);
}
