#pragma once

#include <cstdint>

// The natural logarithm for other element types and layouts, beside the float
// kernels of VecArith.h. Nothing in the engine calls them.
//
// - No checks: valid pointers, a length of at least 1. No array needs any
//   alignment; a scratch or work area is the caller's, 16-byte aligned.
// - Each returns 0, 2 when the first zero-or-negative element is zero, or 4
//   when it is negative (sign bit set: -0.0, -infinity and NaNs with the sign
//   bit count); every element is still computed.
// - Floats and doubles: +0.0 gives -infinity, a set sign bit the default NaN,
//   +infinity stays, positive NaNs stay NaN, denormals get their true value.
//   Double results within one unit in the last place (table of 65 points and
//   a polynomial of degree 7); the float results of doubles are those values
//   rounded to float.
// - Out-of-place float kernels: the work area holds 8 bytes per element; the
//   eight-wide path (one division for eight) runs when count >= 32, dst is on
//   a 4-byte boundary and src at the same offset within 16 bytes, so an
//   element's last bit may depend on its position. src may be dst.
// - Scaled integers: ln x times m (m = 2^-scaleFactor unless given), limited
//   to +-2147483520, converted under the current rounding mode (to nearest by
//   default) and, for 16-bit results, saturated to 16 bits; zero and negative
//   elements give the most negative result (0x80000000, 0x8000). The scale
//   factor is held to -127..126, which changes no result.
// - ScaleFactorMultiplier writes the float 2^-scaleFactor (same range).

// AVX copy -----------------------------------------------------------------
int LnDoubleKernel_Avx (const double* src, double* dst, int len);
int LnDoubleToFloatKernel_Avx (const double* src, float* dst, int len);
void ScaleFactorMultiplier_Avx (int scaleFactor, float* out);
int LnInt32ScaledKernel_Avx (const int32_t* src, int32_t* dst, int len, int scaleFactor);
int LnInt32ScaledInPlaceKernel_Avx (int32_t* srcDst, int len, int scaleFactor);
int LnInt16ScaledKernel_Avx (const int16_t* src, int16_t* dst, int len, int scaleFactor);
int LnInt16ScaledInPlaceKernel_Avx (int16_t* srcDst, int len, int scaleFactor);

// SSE4.1 copy --------------------------------------------------------------
int LnDoubleKernel_Sse41 (const double* src, double* dst, int len);
int LnDoubleToFloatKernel_Sse41 (const double* src, float* dst, int len);
void ScaleFactorMultiplier_Sse41 (int scaleFactor, float* out);
int LnInt32ScaledKernel_Sse41 (const int32_t* src, int32_t* dst, int len, int scaleFactor);
int LnInt32ScaledInPlaceKernel_Sse41 (int32_t* srcDst, int len, int scaleFactor);
int LnInt16ScaledKernel_Sse41 (const int16_t* src, int16_t* dst, int len, int scaleFactor);
int LnInt16ScaledInPlaceKernel_Sse41 (int16_t* srcDst, int len, int scaleFactor);
// The float logarithm out of place; work: 8 bytes per element.
int LnOutOfPlaceKernel_Sse41 (const float* src, float* dst, int len, void* work);

// SSE3 copy ----------------------------------------------------------------
// The float logarithm out of place; scratch: 8 bytes per element.
int VecLnKernel_Sse3 (const float* src, float* dst, int64_t count, void* scratch);
int VecLnDoubleKernel_Sse3 (const double* src, double* dst, int64_t len);
int VecLnDoubleToFloatKernel_Sse3 (const double* src, float* dst, int64_t len);
void ScaleFactorMultiplier_Sse3 (int sf, float* out);
// Scaled integers; the scratch (16-byte aligned, at least 32 bytes) holds m
// and m ln 2 during the call.
int VecLnInt32ScaledKernel_Sse3 (const int32_t* src, int32_t* dst, int64_t len, const float* m, void* scratch);
int VecLnInt32ScaledInPlaceKernel_Sse3 (int32_t* srcDst, int64_t len, const float* m, void* scratch);
int VecLnInt32ToInt16ScaledKernel_Sse3 (const int32_t* src, int16_t* dst, int64_t len, int sf, void* scratch);
int VecLnInt16ScaledKernel_Sse3 (const int16_t* src, int16_t* dst, int64_t len, int sf, void* scratch);
int VecLnInt16ScaledInPlaceKernel_Sse3 (int16_t* srcDst, int64_t len, int sf, void* scratch);
