// Double-precision division variants of one SSE copy at global scope, over
// the bodies of div-double-inl.h in TRV_KNS. No entry point leads here; they
// check nothing.
#include "shared/copy-names-inl.h"

int TRV_KNAME (VecDivDoubleLoop) (const double* divisor, const double* dividend, double* dst, int len)
{
    return TRV_KNS::DivDoubleLoopBody (divisor, dividend, dst, len);
}

int TRV_KNAME (VecComplexDivDoubleLoop) (const double* divisor, const double* dividend, double* dst, int len)
{
    return TRV_KNS::ComplexDivDoubleLoopBody (divisor, dividend, dst, len);
}
