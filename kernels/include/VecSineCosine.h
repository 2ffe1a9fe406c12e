#pragma once

#include "KernelStatus.h"

// Sine and cosine of a float array, in the AVX, SSE4.1 and SSE3 copies of the
// kernel library (each runs only on a processor with its instruction set).
//
// sinDst[i] = sin(src[i]) and cosDst[i] = cos(src[i]) in single precision for
// i < len, angles in radians. Blocks whose elements all lie within +-10000 take
// a fast vector path. Other blocks are reduced exactly (any finite float):
// the SSE copies compute them element by element in double precision, the
// AVX copy eight at a time in single precision with compensated sums (within
// about 0.51 ulp). The copies use different polynomials, so a result may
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
