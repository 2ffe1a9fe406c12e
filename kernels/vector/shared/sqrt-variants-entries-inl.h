// The square-root variants of one copy at global scope, over the bodies of
// TRV_KNS (the copy's namespace). Included by the copy's .cpp after its
// namespace, with TRV_KSUFFIX (_Sse41 or _Sse3) and TRV_KNS defined.

#include "shared/copy-names-inl.h"

// Forwards each call with its arguments unchanged to the body in the copy's namespace, so
// pointers, len and sf go through unchecked here. The kernels with signed real input return the
// body's int as it stands; those with unsigned or complex input, and the table lookup, return
// nothing.
int TRV_KNAME (VecSqrtDoubleKernel) (const double* src, double* dst, int len)
{
    return TRV_KNS::SqrtDouble (src, dst, len);
}

void TRV_KNAME (VecComplexSqrtKernel) (const float* src, float* dst, int len)
{
    TRV_KNS::ComplexSqrtFloat (src, dst, len);
}

void TRV_KNAME (VecComplexSqrtDoubleKernel) (const double* src, double* dst, int len)
{
    TRV_KNS::ComplexSqrtDouble (src, dst, len);
}

int TRV_KNAME (VecSqrtInt16ScaledKernel) (const int16_t* src, int16_t* dst, int len, int sf)
{
    // The type of src picks the body: the int16_t, int32_t and int64_t kernels all call this one
    // name, so a cast here could select a different one.
    return TRV_KNS::SqrtSignedToInt16Scaled (src, dst, len, sf);
}

void TRV_KNAME (VecSqrtUint16ScaledKernel) (const uint16_t* src, uint16_t* dst, int len, int sf)
{
    TRV_KNS::SqrtUint16Scaled (src, dst, len, sf);
}

int TRV_KNAME (VecSqrtInt32ToInt16ScaledKernel) (const int32_t* src, int16_t* dst, int len, int sf)
{
    return TRV_KNS::SqrtSignedToInt16Scaled (src, dst, len, sf);
}

int TRV_KNAME (VecSqrtInt64ToInt16ScaledKernel) (const int64_t* src, int16_t* dst, int len, int sf)
{
    return TRV_KNS::SqrtSignedToInt16Scaled (src, dst, len, sf);
}

void TRV_KNAME (VecComplexSqrtInt16Kernel) (const int16_t* src, int16_t* dst, int len)
{
    TRV_KNS::ComplexSqrtInt16 (src, dst, len);
}

void TRV_KNAME (VecComplexSqrtInt16ScaledKernel) (const int16_t* src, int16_t* dst, int len, int sf)
{
    TRV_KNS::ComplexSqrtInt16Scaled (src, dst, len, sf);
}

void TRV_KNAME (VecComplexSqrtInt16ScaledDivKernel) (const int16_t* src, int16_t* dst, int len, int sf)
{
    // Takes the same arguments as ComplexSqrtInt16Scaled, so mixing up the two would still
    // compile.
    TRV_KNS::ComplexSqrtInt16ScaledDiv (src, dst, len, sf);
}

void TRV_KNAME (VecLookupBytesKernel) (const uint8_t* src, uint8_t* dst, int len, const uint8_t* table)
{
    // src and table are both const uint8_t pointers, so the compiler would not catch them swapped.
    TRV_KNS::LookupBytes (src, dst, len, table);
}
