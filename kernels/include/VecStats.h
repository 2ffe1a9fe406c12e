#pragma once

#include "KernelStatus.h"

#include <cstdint>

// Reductions, extrema, phase and packed-spectrum product of single-precision
// arrays, in three instruction-set copies (suffix _Avx, _Sse41, _Sse3) with one
// interface. Call a copy only on a processor that has its instruction set.
//
// Data: 32-bit floats of any alignment (an array that does not start on a
// 4-byte boundary is accepted and read element by element); complex values are
// interleaved (re, im) pairs; lengths are signed 32-bit element counts (complex
// pairs for VecComplexPhase). Packed spectra: element 0 is the value at
// frequency 0, element 1 (when the length is even) the value at N/2, then
// (re, im) pairs.
//
// Entry points check their pointers first (-8 at the first null one) and then
// the length (-6: len <= 0, or len < 2 for the standard deviation); on an
// error nothing is read or written. On success they return 0; no warnings.
// Nothing allocates, locks, throws or keeps state: any thread may call them on
// disjoint arrays. Kernels (names ending in Kernel) check nothing and expect
// len >= 1.
//
// Numerics: no fused multiply-add; summation orders differ between copies,
// hints and start addresses, so results of the copies may differ in the last
// bits. hint 1 sums in single precision over bounded blocks folded into double
// (the fast path), any other hint sums in double.
//
// NaN: the searches skip NaN elements, with or without an index pointer (a
// NaN never becomes the extreme; an array of NaNs gives its first element, at
// index 0), so both report the same extreme. The value a search with an index
// reports is the element at the reported index, the first index of the
// extreme (among zeros of both signs, a search by blocks reports the first
// zero whose sign the block's extreme carried); the value-only searches and
// kernels apply one comparison step per candidate that is not NaN,
// step (r, c) = r when the running r compares greater (less) than c, else c,
// so among zeros of both signs the sign follows their positions. The block
// kernels apply that step too, NaN passed over (an all-NaN block gives its
// first element); their result is always one of the elements bit for bit.
// The standard deviation of data holding NaN or infinity is 0.

#define TRV_VEC_STATS_DECLARE(S)                                                                                  \
    [[nodiscard]] KernelStatus_t VecMean##S (const float* src, int len, float* mean, int hint);                   \
    [[nodiscard]] KernelStatus_t VecStandardDeviation##S (const float* src, int len, float* result, int hint);    \
    [[nodiscard]] KernelStatus_t VecEuclideanNorm##S (const float* src, int len, float* result);                  \
    [[nodiscard]] KernelStatus_t VecDotProduct##S (const float* src1, const float* src2, int len, float* result); \
    [[nodiscard]] KernelStatus_t VecMaxWithIndex##S (const float* src, int len, float* max, int* index);          \
    [[nodiscard]] KernelStatus_t VecMinWithIndex##S (const float* src, int len, float* min, int* index);          \
    [[nodiscard]] KernelStatus_t VecMaxInPlace##S (const float* src, float* srcDst, int len);                     \
    [[nodiscard]] KernelStatus_t VecComplexPhase##S (const float* src, float* dst, int len);                      \
    [[nodiscard]] KernelStatus_t VecMulPackedSpectrumInPlace##S (const float* src, float* srcDst, int len);       \
    /* Sum rounded to single precision and widened back (hint as above). */                                       \
    double VecSumKernel##S (const float* src, int len, int hint);                                                 \
    void VecSumDoubleKernel##S (const float* src, int len, double* sum);                                          \
    void VecSumBlockedKernel##S (const float* src, int len, double* sum);                                         \
    float VecMeanKernel##S (const float* src, int len, int hint);                                                 \
    /* len >= 2; writes the sample standard deviation and returns it. */                                          \
    float VecStandardDeviationKernel##S (const float* src, int len, float* result, int hint);                     \
    void VecDotProductKernel##S (const float* src1, const float* src2, int len, float* result);                   \
    /* Largest (smallest) element, NaN passed over (see NaN above). */                                            \
    void VecMaxValueKernel##S (const float* src, int64_t len, float* result);                                     \
    void VecMinValueKernel##S (const float* src, int64_t len, float* result);                                     \
    /* srcDst[i] = src[i] where src[i] > srcDst[i] (ordered), else unchanged. */                                  \
    void VecMaxInPlaceKernel##S (const float* src, float* srcDst, uint32_t len);                                  \
    /* atan2 of each pair; dst may equal src. */                                                                  \
    void VecComplexPhaseKernel##S (const float* src, float* dst, int len);

TRV_VEC_STATS_DECLARE (_Avx)
TRV_VEC_STATS_DECLARE (_Sse41)
TRV_VEC_STATS_DECLARE (_Sse3)

#undef TRV_VEC_STATS_DECLARE

// Value-only searches (the index searches call them for a null index pointer),
// over the copy's value-only kernel: -8 for a null src or result, -6 for
// len <= 0, else 0.
[[nodiscard]] KernelStatus_t VecMax_Avx (const float* src, int len, float* max);
[[nodiscard]] KernelStatus_t VecMin_Avx (const float* src, int len, float* min);
[[nodiscard]] KernelStatus_t VecMax_Sse41 (const float* src, int len, float* max);
[[nodiscard]] KernelStatus_t VecMin_Sse41 (const float* src, int len, float* min);
[[nodiscard]] KernelStatus_t VecMaxValue_Sse3 (const float* src, int len, float* max);
[[nodiscard]] KernelStatus_t VecMinValue_Sse3 (const float* src, int len, float* min);

// Sum of squares (the Euclidean norm before its square root), single precision.
void VecSumOfSquaresKernel_Avx (const float* src, int len, float* sum);
void VecSumOfSquaresKernel_Sse41 (const float* src, int len, float* sum);
void VecEuclideanNormKernel_Sse3 (const float* src, uint32_t len, float* sum);

// srcDst[k] = src[k] * srcDst[k] for n >= 1 complex pairs: (ar*br - ai*bi, ai*br + ar*bi),
// each product rounded before the sum; src may equal srcDst.
void VecComplexMulInPlaceKernel_Avx (const float* src, float* srcDst, int n);
void VecComplexMulInPlaceKernel_Sse41 (const float* src, float* srcDst, int n);
void VecMulComplexInPlaceKernel_Sse3 (const float* src, float* srcDst, uint32_t n);

// Index searches over len >= 34 elements with src[0] not NaN (the entry points'
// long path; exact indices below 2^24 elements, longer arrays are searched by blocks).
void VecMaxWithIndexKernel_Avx (const float* src, int len, float* result, int* index);
void VecMinWithIndexKernel_Avx (const float* src, int len, float* result, int* index);

// Block kernels of the SSE copies: block 16-byte aligned, count a nonzero
// multiple of 8; the block extreme by the comparison step, lane by lane (see
// NaN above). The find-first kernels return the position of the first element
// whose bit pattern equals that of *value (-0 and +0 differ, a NaN is found at
// its own position); the pattern must occur in the block, as a block kernel's
// result always does, and nothing past the group of eight holding it is read.
void VecBlockMax_Sse41 (const float* block, int count, float* result);
void VecBlockMin_Sse41 (const float* block, int count, float* result);
int32_t VecFindFirstEqual_Sse41 (const float* block, const float* value);
void VecMaxBlockKernel_Sse3 (const float* block, uint32_t count, float* result);
void VecMinBlockKernel_Sse3 (const float* block, uint32_t count, float* result);
int32_t VecFindFirstKernel_Sse3 (const float* block, const float* value);

// The same kernels under the other names some of the library's callers know
// them by: the value-only kernels of the AVX and SSE4.1 copies, the value
// searches, block kernels and find-first kernel of the SSE3 copy, and the
// statistics kernels below.
void VecMaxKernel_Avx (const float* src, int len, float* max);
void VecMinKernel_Avx (const float* src, int len, float* min);
void VecMaxKernel_Sse41 (const float* src, int len, float* max);
void VecMinKernel_Sse41 (const float* src, int len, float* min);
[[nodiscard]] KernelStatus_t VecMax_Sse3 (const float* src, int len, float* max);
[[nodiscard]] KernelStatus_t VecMin_Sse3 (const float* src, int len, float* min);
void VecBlockMax_Sse3 (const float* block, int count, float* max);
void VecBlockMin_Sse3 (const float* block, int count, float* min);
int32_t VecFindFirstEqual_Sse3 (const float* block, const float* value);
// The SSE4.1 deviation kernels behind the hint and the SSE3 sum of squares.
void VecStandardDeviationDoubleKernel_Sse41 (const float* src, int len, float* result);
void VecStandardDeviationBlockKernel_Sse41 (const float* src, int len, float* result);
void VecSumOfSquaresKernel_Sse3 (const float* src, int len, float* sum);

// Fixed-point members of the SSE3 copy (complex magnitude of integer pairs,
// 16-bit block extrema); no operation of the engine calls them. sf scales
// every magnitude by 2^-sf before it becomes an integer: rounded to nearest,
// ties to even, saturated to the destination type. Pairs are interleaved
// (re, im); len counts pairs. The 16-bit block kernels take a 16-byte aligned
// block whose count is a nonzero multiple of 16; the find-first kernel returns
// the position of the first element equal to the low 16 bits of value, which
// must occur in the block.
void VecComplexMagnitudeInt16ScaledKernel_Sse3 (const int16_t* src, int16_t* dst, int len, int sf);
void VecComplexMagnitudeSplitInt16ScaledKernel_Sse3 (const int16_t* re, const int16_t* im, int16_t* dst, int len, int sf);
void VecComplexMagnitudeInt32ScaledKernel_Sse3 (const int32_t* src, int32_t* dst, int len, int sf);
int VecMinBlockInt16Kernel_Sse3 (const int16_t* block, uint32_t count);
int VecMaxBlockInt16Kernel_Sse3 (const int16_t* block, uint32_t count);
int32_t VecFindFirstInt16Kernel_Sse3 (const int16_t* block, int value);

// Members of the families above that no operation of the engine calls, in
// every copy (the SSE3 copy's phase of split arrays and out-of-place complex
// product are named as below). They check nothing and take len >= 1.
//   Norms, without square root; absolute values clear the sign bit, maxima
//   start from 0: Inf = largest absolute value, L1 = sum of absolute values
//   (16-bit: modulo 2^32 for one array), L2Squared = sum of squares; Diff
//   forms take src1 - src2. 16-bit results are exact; float ones summed in
//   single precision, double ones in double.
//   VecPhaseSplitKernel: the phase of (re[k], im[k]) from separate arrays.
//   VecComplexMulKernel: dst[k] = src1[k] * src2[k] for n complex pairs.
//   VecMinInPlaceKernel: srcDst[i] = src[i] where src[i] < srcDst[i] (ordered).
#define TRV_VEC_NORMS_DECLARE(S)                                                                               \
    void VecNormInfInt16Kernel##S (const int16_t* src, int len, int32_t* out);                                 \
    void VecNormL1Int16Kernel##S (const int16_t* src, int len, int32_t* out);                                  \
    void VecNormL2SquaredInt16Kernel##S (const int16_t* src, int len, int64_t* out);                           \
    void VecNormDiffInfInt16Kernel##S (const int16_t* src1, const int16_t* src2, int len, int64_t* out);       \
    void VecNormDiffL1Int16Kernel##S (const int16_t* src1, const int16_t* src2, int len, int64_t* out);        \
    void VecNormDiffL2SquaredInt16Kernel##S (const int16_t* src1, const int16_t* src2, int len, int64_t* out); \
    void VecNormInfKernel##S (const float* src, int len, float* out);                                          \
    void VecNormL1Kernel##S (const float* src, int len, float* out);                                           \
    void VecNormDiffInfKernel##S (const float* src1, const float* src2, int len, float* out);                  \
    void VecNormDiffL1Kernel##S (const float* src1, const float* src2, int len, float* out);                   \
    void VecNormDiffL2SquaredKernel##S (const float* src1, const float* src2, int len, float* out);            \
    void VecNormInfDoubleKernel##S (const double* src, int len, double* out);                                  \
    void VecNormL1DoubleKernel##S (const double* src, int len, double* out);                                   \
    void VecNormL2SquaredDoubleKernel##S (const double* src, int len, double* out);                            \
    void VecNormDiffInfDoubleKernel##S (const double* src1, const double* src2, int len, double* out);         \
    void VecNormDiffL1DoubleKernel##S (const double* src1, const double* src2, int len, double* out);          \
    void VecNormDiffL2SquaredDoubleKernel##S (const double* src1, const double* src2, int len, double* out);   \
    void VecMinInPlaceKernel##S (const float* src, float* srcDst, int len);

TRV_VEC_NORMS_DECLARE (_Avx)
TRV_VEC_NORMS_DECLARE (_Sse41)
TRV_VEC_NORMS_DECLARE (_Sse3)

#undef TRV_VEC_NORMS_DECLARE

void VecPhaseSplitKernel_Avx (const float* re, const float* im, float* dst, int len);
void VecPhaseSplitKernel_Sse41 (const float* re, const float* im, float* dst, int len);
void VecComplexPhaseSplitKernel_Sse3 (const float* re, const float* im, float* dst, int64_t len);
void VecComplexMulKernel_Avx (const float* src1, const float* src2, float* dst, int n);
void VecComplexMulKernel_Sse41 (const float* src1, const float* src2, float* dst, int n);
void VecMulComplexKernel_Sse3 (const float* src1, const float* src2, float* dst, uint32_t n);

// Searches of doubles and 16-bit integers (no engine operation calls them).
// Doubles follow the float rules (NaN skipped, first index); the 16-bit block
// kernels take a 16-byte aligned block whose count is a nonzero multiple of 16.
#define TRV_VEC_EXTREMA_VARIANTS_DECLARE(S)                                        \
    void VecMaxValueDoubleKernel##S (const double* src, int len, double* result);  \
    void VecMinValueDoubleKernel##S (const double* src, int len, double* result);  \
    void VecMaxValueInt16Kernel##S (const int16_t* src, int len, int16_t* result); \
    void VecMinValueInt16Kernel##S (const int16_t* src, int len, int16_t* result);

TRV_VEC_EXTREMA_VARIANTS_DECLARE (_Avx)
TRV_VEC_EXTREMA_VARIANTS_DECLARE (_Sse41)
TRV_VEC_EXTREMA_VARIANTS_DECLARE (_Sse3)

#undef TRV_VEC_EXTREMA_VARIANTS_DECLARE

void VecMaxWithIndexDoubleKernel_Sse41 (const double* src, int len, double* value, int32_t* index);
void VecMinWithIndexDoubleKernel_Sse41 (const double* src, int len, double* value, int32_t* index);
void VecMaxWithIndexDoubleKernel_Sse3 (const double* src, int len, double* value, int32_t* index);
void VecMinWithIndexDoubleKernel_Sse3 (const double* src, int len, double* value, int32_t* index);
int VecBlockMaxInt16_Sse41 (const int16_t* block, int count);
int VecBlockMinInt16_Sse41 (const int16_t* block, int count);
int32_t VecFindFirstEqualInt16_Sse41 (const int16_t* block, int value);

// Dot products of other types and layouts in the SSE3 copy (no engine
// operation calls them). Complex arrays are interleaved and complex results
// written as (re, im), without conjugation; RealComplex forms take a real
// first array. ToDouble forms sum float products exactly formed in double;
// Int32Scaled forms multiply the double sum by *scale and round it to nearest
// (ties to even) into int32, saturated, whatever the caller's rounding mode;
// Int16ToInt64 forms are exact.
void VecDotProductToDoubleKernel_Sse3 (const float* src1, const float* src2, int64_t len, double* result);
void VecDotProductRealComplexToDoubleKernel_Sse3 (const float* real, const float* cplx, int64_t len, double* result);
void VecDotProductComplexToDoubleKernel_Sse3 (const float* x, const float* y, int64_t len, double* result);
void VecDotProductRealComplexKernel_Sse3 (const float* real, const float* cplx, int64_t len, float* result);
void VecDotProductComplexKernel_Sse3 (const float* x, const float* y, int64_t len, float* result);
void VecDotProductDoubleKernel_Sse3 (const double* a, const double* b, uint32_t len, double* out);
void VecDotProductRealComplexDoubleKernel_Sse3 (const double* a, const double* b, uint32_t len, double* out);
void VecDotProductComplexDoubleKernel_Sse3 (const double* a, const double* b, uint32_t len, double* out);
void VecDotProductInt32ScaledKernel_Sse3 (const int32_t* a, const int32_t* b, uint32_t len, int32_t* out, const double* scale);
void VecDotProductRealComplexInt32ScaledKernel_Sse3 (const int32_t* a, const int32_t* b, uint32_t len, int32_t* out, const double* scale);
void VecDotProductComplexInt32ScaledKernel_Sse3 (const int32_t* a, const int32_t* b, uint32_t len, int32_t* out, const double* scale);
void VecDotProductInt16Int32ScaledKernel_Sse3 (const int16_t* a, const int32_t* b, uint32_t len, int32_t* out, const double* scale);
void VecDotProductInt16ToInt64Kernel_Sse3 (const int16_t* a, const int16_t* b, uint32_t len, int64_t* out);
void VecDotProductInt16ToInt64AltKernel_Sse3 (const int16_t* a, const int16_t* b, uint32_t len, int64_t* out);
void VecDotProductRealComplexInt16ToInt64Kernel_Sse3 (const int16_t* a, const int16_t* b, uint32_t len, int64_t* out);
void VecDotProductComplexInt16ToInt64Kernel_Sse3 (const int16_t* a, const int16_t* b, uint32_t len, int64_t* out);

// Sums and deviations of other types and layouts in the SSE copies (no
// engine operation calls them). Results in double: doubles summed in double;
// 16-bit values summed exactly (argument order source, result, length);
// complex arrays give (re, im) sums, Blocked in single precision over blocks
// folded into double. The Scaled conversions multiply by 2^-s, clamp to the
// int32 range and convert with the current rounding mode. Deviations need
// len >= 2; the 16-bit one is scaled by 2^-s, at most 2147483647, rounded to
// nearest.
#define TRV_VEC_STATS_VARIANTS_DECLARE(S)                                                       \
    void VecSumDoubleArrayKernel##S (const double* src, int len, double* sum);                  \
    void VecSumInt16Kernel##S (const int16_t* src, double* sum, int len);                       \
    void VecSumComplexInt16Kernel##S (const int16_t* src, double* sum, int len);                \
    void VecSumComplexKernel##S (const float* src, int len, double* sum);                       \
    void VecSumComplexBlockedKernel##S (const float* src, int len, double* sum);                \
    void VecSumComplexDoubleKernel##S (const double* src, int len, double* sum);                \
    int32_t VecConvertDoubleToInt32Scaled##S (double value, int s);                             \
    void VecConvertDoublePairToInt32Scaled##S (const double* values, int32_t* dst, int s);      \
    void VecStandardDeviationDoubleArrayKernel##S (const double* src, int len, double* result); \
    void VecStandardDeviationInt16ScaledKernel##S (const int16_t* src, int len, int32_t* result, int s);

TRV_VEC_STATS_VARIANTS_DECLARE (_Sse41)
TRV_VEC_STATS_VARIANTS_DECLARE (_Sse3)

#undef TRV_VEC_STATS_VARIANTS_DECLARE

// The SSE copies' summation and deviation kernels behind the hint (no engine
// operation calls them directly). The block summer adds count >= 0 floats from
// *position in sixteen single-precision lanes and writes the two halves of its
// fold to sums[0] and sums[1]; *position is left just after the block (the
// Aligned form needs *position on a 16-byte boundary). The deviation kernels
// take len >= 2: Double accumulates in double, Blocked in single precision
// over blocks of 1024 elements folded into double.
#define TRV_VEC_STATS_BLOCKS_DECLARE(S)                                                   \
    void VecSumBlockFloat##S (const float** position, int64_t count, float* sums);        \
    void VecSumBlockFloatAligned##S (const float** position, int64_t count, float* sums); \
    void VecStdDevDoubleKernel##S (const float* src, int len, float* result);             \
    void VecStdDevBlockedKernel##S (const float* src, int len, float* result);

TRV_VEC_STATS_BLOCKS_DECLARE (_Sse41)
TRV_VEC_STATS_BLOCKS_DECLARE (_Sse3)

#undef TRV_VEC_STATS_BLOCKS_DECLARE
