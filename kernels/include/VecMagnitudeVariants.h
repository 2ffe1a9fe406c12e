#pragma once

#include <cstdint>

// Complex magnitudes for other layouts and element types, beside the float
// kernel of VecArith.h. Nothing in the engine calls them.
//
// - Complex values are interleaved pairs (re, im) of len elements, or, in the
//   Split kernels, len real parts and len imaginary parts in two arrays.
// - No checks: valid pointers, len >= 1. No status, no state, no allocation.
//   No array needs any alignment (not even its element's).
// - Float results by the reciprocal-square-root estimate y of s = re^2 + im^2
//   with one Newton step, ((3 - y (s y)) 0.5) (s y), within a few units in
//   the last place; s = 0 gives +0.0, and a denormal or infinite s takes the
//   exact root. Double results: the exact root of the double sum of squares.
// - Integer results with a scale factor sf: the magnitude times 2^-sf,
//   rounded to nearest and saturated: 16-bit results exactly rounded (ties,
//   possible only for sf > 0, to even), saturated to 32767; 32-bit results in
//   double precision, limited to 2147483647, ties to even (the rounding
//   control is set to nearest for the call and given back).
// - The 16-bit squares are exact: (-32768, -32768) has the magnitude 2^15.5.

// AVX copy -----------------------------------------------------------------
void ComplexMagnitudeInt16Kernel_Avx (const int16_t* src, int16_t* dst, int len, int scaleFactor);
void ComplexMagnitudeSplitInt16Kernel_Avx (const int16_t* re, const int16_t* im, int16_t* dst, int len, int scaleFactor);

// SSE4.1 copy --------------------------------------------------------------
void ComplexMagnitudeInt16Kernel_Sse41 (const int16_t* src, int16_t* dst, int len, int scaleFactor);
void ComplexMagnitudeSplitInt16Kernel_Sse41 (const int16_t* re, const int16_t* im, int16_t* dst, int len, int scaleFactor);
void ComplexMagnitudeInt16ToFloatKernel_Sse41 (const int16_t* src, float* dst, int len);
void ComplexMagnitudeInt32Kernel_Sse41 (const int32_t* src, int32_t* dst, int len, int scaleFactor);
void ComplexMagnitudeSplitKernel_Sse41 (const float* re, const float* im, float* dst, int len);
void ComplexMagnitudeDoubleKernel_Sse41 (const double* src, double* dst, int len);
void ComplexMagnitudeSplitDoubleKernel_Sse41 (const double* re, const double* im, double* dst, int len);

// SSE3 copy ----------------------------------------------------------------
void VecComplexMagnitudeSplitKernel_Sse3 (const float* re, const float* im, float* dst, int len);
void VecComplexMagnitudeDoubleKernel_Sse3 (const double* src, double* dst, int len);
void VecComplexMagnitudeSplitDoubleKernel_Sse3 (const double* re, const double* im, double* dst, int len);
// Interleaved 16-bit pairs to float magnitudes.
void VecComplexMagnitudeInt16Kernel_Sse3 (const int16_t* src, float* dst, int len);
