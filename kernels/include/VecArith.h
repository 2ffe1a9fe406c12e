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
// Square roots; nonzero when an element was less than zero. The loop does the
// work; the out-of-place kernel is the loop under its kernel name, and the
// in-place kernel, which the entry calls, runs it with srcDst as both arrays.
int VecSqrtLoop_Avx (const float* src, float* dst, int len);
int VecSqrtKernel_Avx (const float* src, float* dst, int len);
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
int VecSqrtKernel_Sse41 (const float* src, float* dst, int len);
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
int VecSqrtKernel_Sse3 (const float* src, float* dst, int len);
int VecSqrtKernel_Sse3 (float* srcDst, int len);
// The in-place kernel the SSE3 entry calls (the same as the two-argument one).
int VecSqrtInPlaceKernel_Sse3 (float* srcDst, int len);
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
// dst[i] = value / src[i] (a constant dividend, no scale factor); a zero
// element gives 65535, also for a constant of 0.
int VecConstDivUint16Loop_Sse41 (const uint16_t* src, uint16_t value, uint16_t* dst, int len);
int VecConstDivUint16Loop_Sse3 (const uint16_t* src, uint16_t value, uint16_t* dst, int len);
// 32-bit dividends over 16-bit divisors into 16-bit results.
int VecDivInt32ByInt16ScaledLoop_Sse41 (const int16_t* divisors, const int32_t* dividends, int16_t* dst, int len, int s);
int VecDivInt32ByInt16ScaledLoop_Sse3 (const int16_t* divisors, const int32_t* dividends, int16_t* dst, int len, int s);

// Division variants of the SSE4.1 and SSE3 copies (no entry point leads here).
// Divisor source first, dividend source second; no checks (valid pointers,
// len >= 1, no alignment needed); each returns 1 when it met a zero divisor
// (a zero denominator for complex values), else 0.
// - VecDivFourLanes: four quotients by the division loop's rule (a group with
//   a zero divisor divided exactly, lane by lane); sets *flag to 1 on a zero
//   divisor and leaves it alone otherwise. VecComplexDivFourLanes: the same
//   for four interleaved complex values (eight floats per array).
// - VecConstDivLoop: dst[i] = *dividend / divisor[i], zero divisors as in the
//   division loop.
// - VecComplexDivLoop: len interleaved complex values, (a + bi) / (c + di)
//   through a refined reciprocal of c^2 + d^2 (a denominator outside the
//   estimate's range is divided in double); a zero denominator gives NaN in
//   both parts.
// - VecDivDoubleLoop: eight quotients a step from one shared division, each
//   rounded to a multiple of 4 units in the last place; steps where the shared
//   products or reciprocals leave the normal range, and the single elements
//   at the edges, divide exactly (zero divisor: an infinity with the
//   dividend's sign, or NaN for a zero or NaN dividend).
// - VecComplexDivDoubleLoop: len interleaved complex doubles, two a step from
//   one division; a zero denominator gives NaN in both parts.
// - VecDivInt32ScaledLoop: dst[i] = dividend[i] x 2^-s / divisor[i] in double,
//   clamped to the int32 range and rounded to nearest, ties to even; a zero
//   divisor gives 2^31 - 1, -2^31 or 0 by the dividend's sign.
// - VecDivInt16ScaledLoop: dst[i] = dividend[i] / divisor[i] x 2^-s, rounded
//   to nearest and saturated to int16; for s > -6 through the processor's
//   reciprocal estimate (an exact half may then round either way), for
//   s <= -6 divided exactly in double; a zero divisor gives 32767, -32768 or
//   0 by the dividend's sign.
#define TRV_VEC_DIV_VARIANTS_DECLARE(S)                                                                           \
    void VecDivFourLanes##S (const float* divisor, const float* dividend, float* dst, int* flag);                 \
    void VecComplexDivFourLanes##S (const float* divisor, const float* dividend, float* dst, int* flag);          \
    int VecConstDivLoop##S (const float* divisor, const float* dividend, float* dst, int len);                    \
    int VecComplexDivLoop##S (const float* divisor, const float* dividend, float* dst, int len);                  \
    int VecDivDoubleLoop##S (const double* divisor, const double* dividend, double* dst, int len);                \
    int VecComplexDivDoubleLoop##S (const double* divisor, const double* dividend, double* dst, int len);         \
    int VecDivInt32ScaledLoop##S (const int32_t* divisor, const int32_t* dividend, int32_t* dst, int len, int s); \
    int VecDivInt16ScaledLoop##S (const int16_t* divisor, const int16_t* dividend, int16_t* dst, int len, int s);

TRV_VEC_DIV_VARIANTS_DECLARE (_Sse41)
TRV_VEC_DIV_VARIANTS_DECLARE (_Sse3)

#undef TRV_VEC_DIV_VARIANTS_DECLARE
