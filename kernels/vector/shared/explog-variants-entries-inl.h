// The logarithm family's other members in the AVX and SSE4.1 copies: global
// kernels over the bodies of explog-variants-inl.h (names by TRV_KNAME).
#include "shared/copy-names-inl.h"

// A len of zero or less stores nothing and returns 0.
int TRV_KNAME (LnDoubleKernel) (const double* src, double* dst, int len)
{
    return TRV_KNS::LnDoubleToDoubleBody (src, dst, len);
}

int TRV_KNAME (LnDoubleToFloatKernel) (const double* src, float* dst, int len)
{
    return TRV_KNS::LnDoubleToFloatBody (src, dst, len);
}

// Stores 2^-scaleFactor: 3 gives 0.125, -2 gives 4; values outside -127..126 are clamped first.
void TRV_KNAME (ScaleFactorMultiplier) (int scaleFactor, float* out)
{
    *out = TRV_KNS::LnScaleFactor (scaleFactor);
}

int TRV_KNAME (LnInt32ScaledKernel) (const int32_t* src, int32_t* dst, int len, int scaleFactor)
{
    // Must be 16-byte aligned, as both calls use aligned moves: m fills the first four floats, m
    // ln 2 the rest.
    alignas (16) float factors[8];
    TRV_KNS::LnFixedFactors (TRV_KNS::LnScaleFactor (scaleFactor), factors);
    return TRV_KNS::LnFixedBody (src, dst, len, factors);
}

int TRV_KNAME (LnInt32ScaledInPlaceKernel) (int32_t* srcDst, int len, int scaleFactor)
{
    // Source and destination may coincide because each group of four is copied out before its
    // results are stored.
    return TRV_KNAME (LnInt32ScaledKernel) (srcDst, srcDst, len, scaleFactor);
}

// Results saturate: at scaleFactor -12, an input of 32767 gives about 10.397 * 4096 = 42587,
// stored as 32767.
int TRV_KNAME (LnInt16ScaledKernel) (const int16_t* src, int16_t* dst, int len, int scaleFactor)
{
    alignas (16) float factors[8];
    TRV_KNS::LnFixedFactors (TRV_KNS::LnScaleFactor (scaleFactor), factors);
    return TRV_KNS::LnFixedBody (src, dst, len, factors);
}

int TRV_KNAME (LnInt16ScaledInPlaceKernel) (int16_t* srcDst, int len, int scaleFactor)
{
    return TRV_KNAME (LnInt16ScaledKernel) (srcDst, srcDst, len, scaleFactor);
}
