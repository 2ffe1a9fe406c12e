#pragma once

#include <cstdint>

// Square roots of other element types and a byte lookup, in the SSE4.1
// (_Sse41) and SSE3 (_Sse3) copies of the kernel library; no operation of the
// engine calls them. Kernels: no checks, the caller passes valid pointers;
// len <= 0 does nothing. Arguments: source, destination, length (complex
// kernels count complex elements, interleaved real and imaginary parts), then
// the scale factor sf. Arrays need no alignment at all.
//
// - Scaled integer results are sqrt (x) x 2^-sf (the root of x x 4^-sf),
//   rounded to nearest, ties to even, and saturated to the destination type.
// - Kernels returning int report negatives: nonzero when an element was
//   negative (such an element gives 0, or the default NaN for doubles).
// - VecSqrtDoubleKernel: blocks of four positive normal finite doubles take a
//   Newton-refined estimate within an ulp or two; everything else the exact
//   root.
// - VecComplexSqrtKernel, VecComplexSqrtDoubleKernel and
//   VecComplexSqrtInt16ScaledDivKernel: the principal root, s = sqrt ((|a| +
//   |z|) / 2), t = |b| / (2s), (s, t) for a >= 0 and (t, s) otherwise, the
//   imaginary part with the sign of b; |z| = 0 gives 0.
// - VecComplexSqrtInt16Kernel: |z| rounded to an integer, parts
//   sqrt ((|z| + a) / 2) and sqrt ((|z| - a) / 2), each halving rounded up,
//   the imaginary part with the sign of b.
// - VecComplexSqrtInt16ScaledKernel: both parts from (|z| +- a) / 2 in double
//   precision, times 2^-sf.
// - VecLookupBytesKernel: dst[i] = table[src[i]], table of 256 bytes.
// - The floating-point kernels mask exceptions for the call and give the
//   caller back its control word and earlier flags; nothing traps inside.

#define TRV_DECLARE_SQRT_VARIANTS(S)                                                                \
    int VecSqrtDoubleKernel##S (const double* src, double* dst, int len);                           \
    void VecComplexSqrtKernel##S (const float* src, float* dst, int len);                           \
    void VecComplexSqrtDoubleKernel##S (const double* src, double* dst, int len);                   \
    int VecSqrtInt16ScaledKernel##S (const int16_t* src, int16_t* dst, int len, int sf);            \
    void VecSqrtUint16ScaledKernel##S (const uint16_t* src, uint16_t* dst, int len, int sf);        \
    int VecSqrtInt32ToInt16ScaledKernel##S (const int32_t* src, int16_t* dst, int len, int sf);     \
    int VecSqrtInt64ToInt16ScaledKernel##S (const int64_t* src, int16_t* dst, int len, int sf);     \
    void VecComplexSqrtInt16Kernel##S (const int16_t* src, int16_t* dst, int len);                  \
    void VecComplexSqrtInt16ScaledKernel##S (const int16_t* src, int16_t* dst, int len, int sf);    \
    void VecComplexSqrtInt16ScaledDivKernel##S (const int16_t* src, int16_t* dst, int len, int sf); \
    void VecLookupBytesKernel##S (const uint8_t* src, uint8_t* dst, int len, const uint8_t* table);

TRV_DECLARE_SQRT_VARIANTS (_Sse41)
TRV_DECLARE_SQRT_VARIANTS (_Sse3)

#undef TRV_DECLARE_SQRT_VARIANTS
