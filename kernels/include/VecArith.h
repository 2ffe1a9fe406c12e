#pragma once

#include "KernelStatus.h"

#include <cstdint>

// Element-wise arithmetic, division, square root, complex magnitude, absolute
// value, exponential and natural logarithm on single-precision arrays, in the
// AVX (_Avx), SSE4.1 (_Sse41) and SSE3 (_Sse3) copies of the kernel library.
//
// Entry points (Vec...InPlace, VecMulAccumulate, VecComplexMagnitude):
// - Arrays are caller-owned float arrays of len elements (len complex pairs,
//   2 x len floats, for the magnitude's source); no alignment is needed
//   beyond 4 bytes. A source may be the very array it updates; partial
//   overlaps are not supported.
// - Checks: every required pointer in argument order (-8 at the first null
//   one), then len <= 0 (-6); nothing is read or written then. Warnings
//   (3 square root of a negative, 6 division by zero, 7 logarithm of +0.0,
//   8 logarithm of a value with the sign bit set) come after the whole array
//   has been computed with the special results in place.
// - No allocation, no locks, no exceptions, no state: safe on the audio
//   thread and from any number of threads on disjoint arrays. The square root
//   masks floating-point exceptions for the call and gives the caller back its
//   control word; the exponential leaves the invalid, denormal, divide-by-zero,
//   overflow and underflow flags of the calling thread cleared.
// - The SSE3 copy has no entries of its own for add-constant, add, subtract,
//   multiply and multiply-accumulate: the SSE3 level calls the _Sse41 ones,
//   which use nothing above SSE2.
//
// Kernels and loops (no suffix "InPlace") check nothing: the caller passes
// valid pointers and len >= 1.

// AVX copy -----------------------------------------------------------------
[[nodiscard]] KernelStatus_t VecAddConstInPlace_Avx (float value, float* srcDst, int len);
[[nodiscard]] KernelStatus_t VecMulConstInPlace_Avx (float value, float* srcDst, int len);
[[nodiscard]] KernelStatus_t VecAddInPlace_Avx (const float* src, float* srcDst, int len);
[[nodiscard]] KernelStatus_t VecSubInPlace_Avx (const float* src, float* srcDst, int len);
[[nodiscard]] KernelStatus_t VecMulInPlace_Avx (const float* src, float* srcDst, int len);
[[nodiscard]] KernelStatus_t VecMulAccumulate_Avx (const float* src1, const float* src2, float* srcDst, int len);
[[nodiscard]] KernelStatus_t VecDivInPlace_Avx (const float* divisor, float* srcDst, int len);
[[nodiscard]] KernelStatus_t VecAbsInPlace_Avx (float* srcDst, int len);
[[nodiscard]] KernelStatus_t VecSqrtInPlace_Avx (float* srcDst, int len);
[[nodiscard]] KernelStatus_t VecComplexMagnitude_Avx (const float* src, float* dst, int len);
[[nodiscard]] KernelStatus_t VecExpInPlace_Avx (float* srcDst, int len);
[[nodiscard]] KernelStatus_t VecLnInPlace_Avx (float* srcDst, int len);

// Chooses the prefetch distance (256 bytes once the three arrays exceed 32 KB).
void VecMulAccumulateKernel_Avx (const float* src1, const float* src2, float* srcDst, int len);
// dst[i] = src1[i] * src2[i] + dst[i]; prefetch distances in bytes, 0 = none.
void VecMulAccumulateLoop_Avx (const float* src1, const float* src2, float* dst, int len, int prefetch1, int prefetch2, int prefetchDst);
// Division kernel: checks again (-8, -6), returns 6 when a divisor was zero.
[[nodiscard]] KernelStatus_t VecDivKernel_Avx (const float* divisor, const float* dividend, float* dst, int len);
// dst[i] = dividend[i] / divisor[i]; returns 1 when a divisor was zero.
int VecDivLoop_Avx (const float* divisor, const float* dividend, float* dst, int len);
// Square roots (the kernel in place, over the loop); nonzero when an element
// was less than zero.
int VecSqrtLoop_Avx (const float* src, float* dst, int len);
int VecSqrtKernel_Avx (float* srcDst, int len);
void VecComplexMagnitudeKernel_Avx (const float* src, float* dst, int len);
void VecExpKernel_Avx (const float* src, float* dst, int len);
// Logarithm of 1..256 elements in place; work: 2048 bytes, 16-byte aligned.
// Returns 0, 2 (first zero-or-negative element is +0.0) or 4 (it is negative).
int VecLnChunkKernel_Avx (float* srcDst, int n, void* work);

// SSE4.1 copy --------------------------------------------------------------
[[nodiscard]] KernelStatus_t VecAddConstInPlace_Sse41 (float value, float* srcDst, int len);
[[nodiscard]] KernelStatus_t VecMulConstInPlace_Sse41 (float value, float* srcDst, int len);
[[nodiscard]] KernelStatus_t VecAddInPlace_Sse41 (const float* src, float* srcDst, int len);
[[nodiscard]] KernelStatus_t VecSubInPlace_Sse41 (const float* src, float* srcDst, int len);
[[nodiscard]] KernelStatus_t VecMulInPlace_Sse41 (const float* src, float* srcDst, int len);
[[nodiscard]] KernelStatus_t VecMulAccumulate_Sse41 (const float* src1, const float* src2, float* srcDst, int len);
[[nodiscard]] KernelStatus_t VecDivInPlace_Sse41 (const float* divisor, float* srcDst, int len);
[[nodiscard]] KernelStatus_t VecAbsInPlace_Sse41 (float* srcDst, int len);
[[nodiscard]] KernelStatus_t VecSqrtInPlace_Sse41 (float* srcDst, int len);
[[nodiscard]] KernelStatus_t VecComplexMagnitude_Sse41 (const float* src, float* dst, int len);
[[nodiscard]] KernelStatus_t VecExpInPlace_Sse41 (float* srcDst, int len);
[[nodiscard]] KernelStatus_t VecLnInPlace_Sse41 (float* srcDst, int len);

void VecAddConstKernel_Sse41 (float value, float* srcDst, int len);
void VecMulConstKernel_Sse41 (float value, float* srcDst, int len);
void VecAddKernel_Sse41 (const float* src, float* srcDst, int len);
void VecSubKernel_Sse41 (const float* src, float* srcDst, int len);
void VecMulKernel_Sse41 (const float* src, float* srcDst, int len);
void VecAbsKernel_Sse41 (const float* src, float* dst, int len);
[[nodiscard]] KernelStatus_t VecDivKernel_Sse41 (const float* divisor, const float* dividend, float* dst, int len);
int VecDivLoop_Sse41 (const float* divisor, const float* dividend, float* dst, int len);
int VecSqrtLoop_Sse41 (const float* src, float* dst, int len);
int VecSqrtKernel_Sse41 (float* srcDst, int len);
void VecComplexMagnitudeKernel_Sse41 (const float* src, float* dst, int len);
void VecExpKernel_Sse41 (const float* src, float* dst, int len);
int VecLnChunkKernel_Sse41 (float* srcDst, int n, void* work);

// SSE3 copy ----------------------------------------------------------------
[[nodiscard]] KernelStatus_t VecMulConstInPlace_Sse3 (float value, float* srcDst, int len);
[[nodiscard]] KernelStatus_t VecDivInPlace_Sse3 (const float* divisor, float* srcDst, int len);
[[nodiscard]] KernelStatus_t VecAbsInPlace_Sse3 (float* srcDst, int len);
[[nodiscard]] KernelStatus_t VecSqrtInPlace_Sse3 (float* srcDst, int len);
[[nodiscard]] KernelStatus_t VecComplexMagnitude_Sse3 (const float* src, float* dst, int len);
[[nodiscard]] KernelStatus_t VecExpInPlace_Sse3 (float* srcDst, int len);
[[nodiscard]] KernelStatus_t VecLnInPlace_Sse3 (float* srcDst, int len);

void VecAbsKernel_Sse3 (const float* src, float* dst, int len);
[[nodiscard]] KernelStatus_t VecDivKernel_Sse3 (const float* divisor, const float* dividend, float* dst, int len);
int VecDivLoop_Sse3 (const float* divisor, const float* dividend, float* dst, int len);
int VecSqrtLoop_Sse3 (const float* src, float* dst, int len);
int VecSqrtKernel_Sse3 (float* srcDst, int len);
void VecComplexMagnitudeKernel_Sse3 (const float* src, float* dst, int len);
void VecExpKernel_Sse3 (const float* src, float* dst, int len);
int VecLnInPlaceKernel_Sse3 (float* srcDst, int64_t count, void* scratch);

// Absolute value of other element types, SSE4.1 and SSE3 copies (no entry
// point leads here): doubles with the sign bit cleared, signed integers
// saturating (-32768 gives 32767, -2147483648 gives 2147483647). dst may be
// src; no alignment needed; no checks: valid pointers, len >= 1.
void VecAbsDoubleKernel_Sse41 (const double* src, double* dst, int len);
void VecAbsInt16Kernel_Sse41 (const int16_t* src, int16_t* dst, int len);
void VecAbsInt32Kernel_Sse41 (const int32_t* src, int32_t* dst, int len);
void VecAbsDoubleKernel_Sse3 (const double* src, double* dst, int len);
void VecAbsInt16Kernel_Sse3 (const int16_t* src, int16_t* dst, int len);
void VecAbsInt32Kernel_Sse3 (const int32_t* src, int32_t* dst, int len);

// Scaled integer division, SSE4.1 and SSE3 copies (no entry point leads here).
// Divisor array first, dividend second; len elements (complex pairs for the
// complex ones, interleaved re, im); s scales the quotient by 2^-s. Each
// result is the quotient rounded to nearest and saturated to the destination
// type; a zero divisor gives the largest magnitude of the dividend's sign, or
// 0 for a zero dividend (complex: 0 + 0i). Each returns nonzero when it met a
// zero divisor (or a zero constant), else 0. No checks: valid pointers, len >= 1.
int VecComplexDivInt16ScaledLoop_Sse41 (const int16_t* divisors, const int16_t* dividends, int16_t* dst, int len, int s);
int VecComplexDivInt16ScaledLoop_Sse3 (const int16_t* divisors, const int16_t* dividends, int16_t* dst, int len, int s);
// dst[i] = src[i] / value x 2^-s.
int VecDivInt16ByConstScaledKernel_Sse41 (const int16_t* src, int16_t value, int16_t* dst, int len, int s);
int VecDivInt16ByConstScaledKernel_Sse3 (const int16_t* src, int16_t value, int16_t* dst, int len, int s);
// value: real part in the low 16 bits, imaginary part in the high 16 bits.
int VecComplexDivInt16ByConstScaledKernel_Sse41 (const int16_t* src, int32_t value, int16_t* dst, int len, int s);
int VecComplexDivInt16ByConstScaledKernel_Sse3 (const int16_t* src, int32_t value, int16_t* dst, int len, int s);
int VecDivUint8ScaledLoop_Sse41 (const uint8_t* divisors, const uint8_t* dividends, uint8_t* dst, int len, int s);
int VecDivUint8ScaledLoop_Sse3 (const uint8_t* divisors, const uint8_t* dividends, uint8_t* dst, int len, int s);
int VecDivUint8ByConstScaledKernel_Sse41 (const uint8_t* src, uint8_t value, uint8_t* dst, int len, int s);
int VecDivUint8ByConstScaledKernel_Sse3 (const uint8_t* src, uint8_t value, uint8_t* dst, int len, int s);
// dst[i] = value / src[i] (a constant dividend, no scale factor).
int VecConstDivUint16Loop_Sse41 (const uint16_t* src, uint16_t value, uint16_t* dst, int len);
int VecConstDivUint16Loop_Sse3 (const uint16_t* src, uint16_t value, uint16_t* dst, int len);
// 32-bit dividends over 16-bit divisors into 16-bit results.
int VecDivInt32ByInt16ScaledLoop_Sse41 (const int16_t* divisors, const int32_t* dividends, int16_t* dst, int len, int s);
int VecDivInt32ByInt16ScaledLoop_Sse3 (const int16_t* divisors, const int32_t* dividends, int16_t* dst, int len, int s);
