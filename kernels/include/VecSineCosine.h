#pragma once

#include "KernelStatus.h"

// Sine and cosine of a float array, in the AVX, SSE4.1 and SSE3 copies of the
// kernel library (each runs only on a processor with its instruction set).
//
// sinDst[i] = sin(src[i]) and cosDst[i] = cos(src[i]) in single precision for
// i < len, angles in radians. Blocks whose elements all lie within +-10000 take
// a fast vector path. The SSE copies compute other blocks element by element
// in double precision (large arguments reduced with 2/pi to 1225 bits), the
// AVX copy eight at a time in single precision with compensated sums. The copies use different polynomials, so a result may
// differ between copies in the last bit, and an element of a block with a
// large neighbour may differ in the last bit from the same angle elsewhere.
//
// src may be the same array as sinDst or cosDst; no alignment is required.
// Statuses: 0; 19 when an element was +-infinity (its two results are NaN and
// the invalid-operation flag is raised; every other element is computed);
// -6 for len <= 0 and -8 for a null pointer, nothing written. The AVX copy
// tests the length first, the SSE copies the pointers first. A NaN element
// gives NaN results and no status.
//
// Floating-point environment: the SSE copies run with round-to-nearest and
// without flush-to-zero or denormals-are-zero, the AVX copy with
// round-to-nearest under the caller's flush settings; all restore the
// caller's control settings on return (exception flags raised by the call
// stay raised). No allocation, locks or exceptions; reentrant.
[[nodiscard]] KernelStatus_t VecSineCosine_Avx (const float* src, float* sinDst, float* cosDst, int len);
[[nodiscard]] KernelStatus_t VecSineCosine_Sse41 (const float* src, float* sinDst, float* cosDst, int len);
[[nodiscard]] KernelStatus_t VecSineCosine_Sse3 (const float* src, float* sinDst, float* cosDst, int len);

#include <cstdint>

// The pieces of the accurate path, per copy (nothing in the library's users
// needs them; they are exported for tests and for callers of single values).
//
// VecSineCosineElement: one element in double precision around the nearest
// 32nd of pi (arguments of 2^17 and more reduced by VecSineCosineReduceLarge
// first), each result rounded once to float. The SSE copies work on
// src[index] and store 19 into *status for an infinity; the AVX copy works on
// *x and returns 19 for an infinity, else 0. An infinity gives the NaN
// 0xFFC00000 in both results and raises the invalid-operation flag.
int32_t VecSineCosineElement_Avx (const float* x, float* sinOut, float* cosOut);
void VecSineCosineElement_Sse41 (int32_t index, const float* src, float* sinDst, float* cosDst, int32_t* status);
void VecSineCosineElement_Sse3 (int32_t index, const float* src, float* sinDst, float* cosDst, int32_t* status);

// Reduction of a finite |x| >= 2^17 modulo pi/2, for x a float widened to
// double (its pieces of 2/pi past the whole turns assume 24 significant bits): returns the quadrant 0 to 3
// and writes the remainder (|remainder| <= pi/4, the sign of x) as two doubles,
// leading part first.
int32_t VecSineCosineReduceLarge_Sse41 (double x, double* remainder);
int32_t VecSineCosineReduceLarge_Sse3 (double x, double* remainder);

// Raises one floating-point exception flag: code 12 overflow, 17 underflow,
// 18 division by zero, 19 invalid operation; any other code does nothing. The
// other arguments (element index, arrays, a text naming the operation) are
// not used.
void VecRaiseFpFlag_Avx (int32_t code, int32_t index, const float* src, float* dst1, float* dst2, const char* operation);
void VecRaiseFpFlag_Sse41 (int32_t code, int32_t index, const float* src, float* dst1, float* dst2, const char* operation);
void VecRaiseFpFlag_Sse3 (int32_t code, int32_t index, const float* src, float* dst1, float* dst2, const char* operation);
