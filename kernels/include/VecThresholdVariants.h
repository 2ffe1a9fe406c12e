#pragma once

#include <cstdint>

// Threshold kernels for element types and layouts other than float arrays, in
// the AVX (_Avx), SSE4.1 (_Sse41) and SSE3 (_Sse3) copies of the kernel
// library. Nothing in the engine calls them; they complete the threshold
// family of VecBasic.h (VecReplaceBelow, VecReplaceAbove).
//
// - Element-wise maps: each element (each complex pair: interleaved re, im,
//   len counting pairs) of dst depends only on the same element of src, so
//   dst may be src; other overlaps are not supported. The InPlace kernels take
//   one array.
// - No checks and no result: valid pointers and len >= 1. No array needs any
//   alignment. No state, no allocation; safe from any number of threads on
//   disjoint arrays. The code needs only SSE2 in every copy, and on one
//   processor every copy gives the same bits.
// - Levels and values are read once, by address for float and double
//   kernels and by value for integer ones (the complex 16-bit value by
//   address, as a pair).
// - Floating-point comparisons are ordered: a NaN on either side is false.
//
// Rules (x an element, z a complex pair, |z|^2 = re*re + im*im in the
// element type; the 16-bit complex one as an unsigned 32-bit integer, so
// (-32768, -32768) is the largest):
// - Clamp (mode: above side when not 0; float and complex float when 1):
//   above side min(x, level), below side max(x, level); a NaN element gives
//   the level. Int32: Below = max(x, level), Above = min(x, level).
// - ReplaceBelow: x becomes value unless level <= x (NaN elements and a NaN
//   level give value). ReplaceAbove: x becomes value where level < x.
// - ReplaceBelowMagnitude / ReplaceAboveMagnitude (SSE3: ...Complex...): the
//   same rules on |z|^2 against level^2; value is a complex pair.
// - ReplaceOutside (SSE3: ReplaceBelowAbove): x below lowLevel (a NaN float
//   or double included) becomes lowValue, else x above highLevel becomes
//   highValue; lowLevel <= highLevel.
// - MagnitudeFloor (SSE3: RaiseMagnitude): -level < x < level becomes the
//   level with the sign of x (-0.0 gives -level, an integer 0 gives level).
// - ClampSymmetric: min(max(x, -level), level), level >= 0; a NaN element
//   gives -level.
// - ClampMagnitude (SSE3: ClampComplexMagnitude; mode as Clamp): pairs with
//   |z| above the level (above side) or below it (below side) are multiplied
//   by level / |z|. Complex float: the factor comes from the processor's
//   reciprocal-square-root estimate of |z|^2 with one Newton step (its last
//   bits depend on the processor). Complex double: sqrt(level^2 / |z|^2).
//   A float or double pair whose |z|^2 overflows or falls below the smallest
//   normal number is scaled without squaring, in double, to magnitude level
//   with its phase. On the below side a zero pair becomes (level, 0).
//   Complex 16-bit: sqrt(level^2 / |z|^2) in double, each part
//   |part| * factor + 1.25e-11 (above side) or + 0.9999999999582077 (below
//   side), truncated, saturated to 32767 and given back its sign.
// - ClampUnsigned16: unsigned values clamped to [level, 65536 - level], the
//   upper bound saturated to 65535.

// AVX copy (no float clamps) ----------------------------------------------
void VecClampInt16Kernel_Avx (int16_t level, const int16_t* src, int16_t* dst, int len, int mode);
void VecClampDoubleKernel_Avx (const double* level, const double* src, double* dst, int len, int mode);
void VecClampDoubleInPlaceKernel_Avx (const double* level, double* srcDst, int len, int mode);
void VecClampBelowInt32Kernel_Avx (const int32_t* src, int32_t* dst, int len, int32_t level);
void VecClampBelowInt32InPlaceKernel_Avx (int32_t* srcDst, int len, int32_t level);
void VecClampAboveInt32Kernel_Avx (const int32_t* src, int32_t* dst, int len, int32_t level);
void VecClampAboveInt32InPlaceKernel_Avx (int32_t* srcDst, int len, int32_t level);
void VecClampMagnitudeKernel_Avx (const float* level, const float* src, float* dst, int len, int mode);
void VecClampMagnitudeInPlaceKernel_Avx (const float* level, float* srcDst, int len, int mode);
void VecClampMagnitudeDoubleKernel_Avx (const double* level, const double* src, double* dst, int len, int mode);
void VecClampMagnitudeInt16Kernel_Avx (int16_t level, const int16_t* src, int16_t* dst, int len, int mode);
void VecReplaceBelowDoubleKernel_Avx (const double* src, double* dst, int len, const double* level, const double* value);
void VecReplaceBelowDoubleInPlaceKernel_Avx (double* srcDst, int len, const double* level, const double* value);
void VecReplaceBelowInt16Kernel_Avx (const int16_t* src, int16_t* dst, int len, int16_t level, int16_t value);
void VecReplaceAboveDoubleKernel_Avx (const double* src, double* dst, int len, const double* level, const double* value);
void VecReplaceAboveDoubleInPlaceKernel_Avx (double* srcDst, int len, const double* level, const double* value);
void VecReplaceAboveInt16Kernel_Avx (const int16_t* src, int16_t* dst, int len, int16_t level, int16_t value);
void VecReplaceBelowMagnitudeKernel_Avx (const float* src, float* dst, int len, const float* level, const float* value);
void VecReplaceBelowMagnitudeDoubleKernel_Avx (const double* src, double* dst, int len, const double* level, const double* value);
void VecReplaceBelowMagnitudeDoubleInPlaceKernel_Avx (double* srcDst, int len, const double* level, const double* value);
void VecReplaceBelowMagnitudeInt16Kernel_Avx (const int16_t* src, int16_t* dst, int len, int16_t level, const int16_t* value);
void VecReplaceAboveMagnitudeKernel_Avx (const float* src, float* dst, int len, const float* level, const float* value);
void VecReplaceAboveMagnitudeDoubleKernel_Avx (const double* src, double* dst, int len, const double* level, const double* value);
void VecReplaceAboveMagnitudeDoubleInPlaceKernel_Avx (double* srcDst, int len, const double* level, const double* value);
void VecReplaceAboveMagnitudeInt16Kernel_Avx (const int16_t* src, int16_t* dst, int len, int16_t level, const int16_t* value);
void VecReplaceOutsideKernel_Avx (const float* src, float* dst, int len, const float* lowLevel, const float* lowValue, const float* highLevel, const float* highValue);
void VecReplaceOutsideInPlaceKernel_Avx (float* srcDst, int len, const float* lowLevel, const float* lowValue, const float* highLevel, const float* highValue);
void VecReplaceOutsideDoubleKernel_Avx (const double* src, double* dst, int len, const double* lowLevel, const double* lowValue, const double* highLevel, const double* highValue);
void VecReplaceOutsideDoubleInPlaceKernel_Avx (double* srcDst, int len, const double* lowLevel, const double* lowValue, const double* highLevel, const double* highValue);
void VecReplaceOutsideInt16Kernel_Avx (const int16_t* src, int16_t* dst, int len, int16_t lowLevel, int16_t lowValue, int16_t highLevel, int16_t highValue);
void VecReplaceOutsideInt16InPlaceKernel_Avx (int16_t* srcDst, int len, int16_t lowLevel, int16_t lowValue, int16_t highLevel, int16_t highValue);
void VecReplaceOutsideInt32Kernel_Avx (const int32_t* src, int32_t* dst, int len, int32_t lowLevel, int32_t lowValue, int32_t highLevel, int32_t highValue);
void VecReplaceOutsideInt32InPlaceKernel_Avx (int32_t* srcDst, int len, int32_t lowLevel, int32_t lowValue, int32_t highLevel, int32_t highValue);
void VecMagnitudeFloorKernel_Avx (const float* src, float* dst, int len, const float* level);
void VecMagnitudeFloorDoubleKernel_Avx (const double* src, double* dst, int len, const double* level);
void VecMagnitudeFloorInt32Kernel_Avx (const int32_t* src, int32_t* dst, int len, int32_t level);
void VecClampSymmetricInt16Kernel_Avx (const int16_t* src, int16_t* dst, int len, int16_t level);
void VecClampSymmetricInt32Kernel_Avx (const int32_t* src, int32_t* dst, int len, int32_t level);
void VecClampUnsigned16Kernel_Avx (const uint16_t* src, uint16_t* dst, int len, uint16_t level);

// SSE4.1 copy ---------------------------------------------------------------
void VecClampInt16Kernel_Sse41 (int16_t level, const int16_t* src, int16_t* dst, int len, int mode);
void VecClampDoubleKernel_Sse41 (const double* level, const double* src, double* dst, int len, int mode);
void VecClampDoubleInPlaceKernel_Sse41 (const double* level, double* srcDst, int len, int mode);
void VecClampKernel_Sse41 (const float* level, const float* src, float* dst, int len, int mode);
void VecClampInPlaceKernel_Sse41 (const float* level, float* srcDst, int len, int mode);
void VecClampBelowInt32Kernel_Sse41 (const int32_t* src, int32_t* dst, int len, int32_t level);
void VecClampBelowInt32InPlaceKernel_Sse41 (int32_t* srcDst, int len, int32_t level);
void VecClampAboveInt32Kernel_Sse41 (const int32_t* src, int32_t* dst, int len, int32_t level);
void VecClampAboveInt32InPlaceKernel_Sse41 (int32_t* srcDst, int len, int32_t level);
void VecClampMagnitudeKernel_Sse41 (const float* level, const float* src, float* dst, int len, int mode);
void VecClampMagnitudeInPlaceKernel_Sse41 (const float* level, float* srcDst, int len, int mode);
void VecClampMagnitudeDoubleKernel_Sse41 (const double* level, const double* src, double* dst, int len, int mode);
void VecClampMagnitudeInt16Kernel_Sse41 (int16_t level, const int16_t* src, int16_t* dst, int len, int mode);
void VecReplaceBelowDoubleKernel_Sse41 (const double* src, double* dst, int len, const double* level, const double* value);
void VecReplaceBelowDoubleInPlaceKernel_Sse41 (double* srcDst, int len, const double* level, const double* value);
void VecReplaceBelowInt16Kernel_Sse41 (const int16_t* src, int16_t* dst, int len, int16_t level, int16_t value);
void VecReplaceAboveDoubleKernel_Sse41 (const double* src, double* dst, int len, const double* level, const double* value);
void VecReplaceAboveDoubleInPlaceKernel_Sse41 (double* srcDst, int len, const double* level, const double* value);
void VecReplaceAboveInt16Kernel_Sse41 (const int16_t* src, int16_t* dst, int len, int16_t level, int16_t value);
void VecReplaceBelowMagnitudeKernel_Sse41 (const float* src, float* dst, int len, const float* level, const float* value);
void VecReplaceBelowMagnitudeDoubleKernel_Sse41 (const double* src, double* dst, int len, const double* level, const double* value);
void VecReplaceBelowMagnitudeDoubleInPlaceKernel_Sse41 (double* srcDst, int len, const double* level, const double* value);
void VecReplaceBelowMagnitudeInt16Kernel_Sse41 (const int16_t* src, int16_t* dst, int len, int16_t level, const int16_t* value);
void VecReplaceAboveMagnitudeKernel_Sse41 (const float* src, float* dst, int len, const float* level, const float* value);
void VecReplaceAboveMagnitudeDoubleKernel_Sse41 (const double* src, double* dst, int len, const double* level, const double* value);
void VecReplaceAboveMagnitudeDoubleInPlaceKernel_Sse41 (double* srcDst, int len, const double* level, const double* value);
void VecReplaceAboveMagnitudeInt16Kernel_Sse41 (const int16_t* src, int16_t* dst, int len, int16_t level, const int16_t* value);
void VecReplaceOutsideKernel_Sse41 (const float* src, float* dst, int len, const float* lowLevel, const float* lowValue, const float* highLevel, const float* highValue);
void VecReplaceOutsideInPlaceKernel_Sse41 (float* srcDst, int len, const float* lowLevel, const float* lowValue, const float* highLevel, const float* highValue);
void VecReplaceOutsideDoubleKernel_Sse41 (const double* src, double* dst, int len, const double* lowLevel, const double* lowValue, const double* highLevel, const double* highValue);
void VecReplaceOutsideDoubleInPlaceKernel_Sse41 (double* srcDst, int len, const double* lowLevel, const double* lowValue, const double* highLevel, const double* highValue);
void VecReplaceOutsideInt16Kernel_Sse41 (const int16_t* src, int16_t* dst, int len, int16_t lowLevel, int16_t lowValue, int16_t highLevel, int16_t highValue);
void VecReplaceOutsideInt16InPlaceKernel_Sse41 (int16_t* srcDst, int len, int16_t lowLevel, int16_t lowValue, int16_t highLevel, int16_t highValue);
void VecReplaceOutsideInt32Kernel_Sse41 (const int32_t* src, int32_t* dst, int len, int32_t lowLevel, int32_t lowValue, int32_t highLevel, int32_t highValue);
void VecReplaceOutsideInt32InPlaceKernel_Sse41 (int32_t* srcDst, int len, int32_t lowLevel, int32_t lowValue, int32_t highLevel, int32_t highValue);
void VecMagnitudeFloorKernel_Sse41 (const float* src, float* dst, int len, const float* level);
void VecMagnitudeFloorDoubleKernel_Sse41 (const double* src, double* dst, int len, const double* level);
void VecMagnitudeFloorInt32Kernel_Sse41 (const int32_t* src, int32_t* dst, int len, int32_t level);
void VecClampSymmetricInt16Kernel_Sse41 (const int16_t* src, int16_t* dst, int len, int16_t level);
void VecClampSymmetricInt32Kernel_Sse41 (const int32_t* src, int32_t* dst, int len, int32_t level);
void VecClampSymmetricKernel_Sse41 (const float* src, float* dst, int len, const float* level);
void VecClampSymmetricDoubleKernel_Sse41 (const double* src, double* dst, int len, const double* level);
void VecClampUnsigned16Kernel_Sse41 (const uint16_t* src, uint16_t* dst, int len, uint16_t level);

// SSE3 copy: the same kernels under this copy's own names; it also raises
// 16-bit magnitudes and has no unsigned 16-bit clamp.
void VecClampToLevelInPlaceKernel_Sse3 (const float* level, float* srcDst, int len, int mode);
void VecClampToLevelKernel_Sse3 (const float* level, const float* src, float* dst, int len, int mode);
void VecClampToLevelDoubleKernel_Sse3 (const double* level, const double* src, double* dst, int len, int mode);
void VecClampToLevelDoubleInPlaceKernel_Sse3 (const double* level, double* srcDst, int len, int mode);
void VecClampToLevelInt16Kernel_Sse3 (int16_t level, const int16_t* src, int16_t* dst, int len, int mode);
void VecRaiseToLevelInt32InPlaceKernel_Sse3 (int32_t* srcDst, int len, int32_t level);
void VecRaiseToLevelInt32Kernel_Sse3 (const int32_t* src, int32_t* dst, int len, int32_t level);
void VecLowerToLevelInt32InPlaceKernel_Sse3 (int32_t* srcDst, int len, int32_t level);
void VecLowerToLevelInt32Kernel_Sse3 (const int32_t* src, int32_t* dst, int len, int32_t level);
void VecReplaceBelowDoubleKernel_Sse3 (const double* src, double* dst, int len, const double* level, const double* value);
void VecReplaceAboveDoubleKernel_Sse3 (const double* src, double* dst, int len, const double* level, const double* value);
void VecReplaceBelowDoubleInPlaceKernel_Sse3 (double* srcDst, int len, const double* level, const double* value);
void VecReplaceAboveDoubleInPlaceKernel_Sse3 (double* srcDst, int len, const double* level, const double* value);
void VecReplaceBelowInt16Kernel_Sse3 (const int16_t* src, int16_t* dst, int len, int16_t level, int16_t value);
void VecReplaceAboveInt16Kernel_Sse3 (const int16_t* src, int16_t* dst, int len, int16_t level, int16_t value);
void VecReplaceBelowComplexKernel_Sse3 (const float* src, float* dst, int len, const float* level, const float* value);
void VecReplaceAboveComplexKernel_Sse3 (const float* src, float* dst, int len, const float* level, const float* value);
void VecReplaceBelowComplexDoubleKernel_Sse3 (const double* src, double* dst, int len, const double* level, const double* value);
void VecReplaceAboveComplexDoubleKernel_Sse3 (const double* src, double* dst, int len, const double* level, const double* value);
void VecReplaceBelowComplexDoubleInPlaceKernel_Sse3 (double* srcDst, int len, const double* level, const double* value);
void VecReplaceAboveComplexDoubleInPlaceKernel_Sse3 (double* srcDst, int len, const double* level, const double* value);
void VecReplaceBelowComplexInt16Kernel_Sse3 (const int16_t* src, int16_t* dst, int len, int16_t level, const int16_t* value);
void VecReplaceAboveComplexInt16Kernel_Sse3 (const int16_t* src, int16_t* dst, int len, int16_t level, const int16_t* value);
void VecReplaceBelowAboveInPlaceKernel_Sse3 (float* srcDst, int len, const float* lowLevel, const float* lowValue, const float* highLevel, const float* highValue);
void VecReplaceBelowAboveKernel_Sse3 (const float* src, float* dst, int len, const float* lowLevel, const float* lowValue, const float* highLevel, const float* highValue);
void VecReplaceBelowAboveDoubleInPlaceKernel_Sse3 (double* srcDst, int len, const double* lowLevel, const double* lowValue, const double* highLevel, const double* highValue);
void VecReplaceBelowAboveDoubleKernel_Sse3 (const double* src, double* dst, int len, const double* lowLevel, const double* lowValue, const double* highLevel, const double* highValue);
void VecReplaceBelowAboveInt16InPlaceKernel_Sse3 (int16_t* srcDst, int len, int16_t lowLevel, int16_t lowValue, int16_t highLevel, int16_t highValue);
void VecReplaceBelowAboveInt16Kernel_Sse3 (const int16_t* src, int16_t* dst, int len, int16_t lowLevel, int16_t lowValue, int16_t highLevel, int16_t highValue);
void VecReplaceBelowAboveInt32InPlaceKernel_Sse3 (int32_t* srcDst, int len, int32_t lowLevel, int32_t lowValue, int32_t highLevel, int32_t highValue);
void VecReplaceBelowAboveInt32Kernel_Sse3 (const int32_t* src, int32_t* dst, int len, int32_t lowLevel, int32_t lowValue, int32_t highLevel, int32_t highValue);
void VecClampComplexMagnitudeInPlaceKernel_Sse3 (const float* level, float* srcDst, int len, int mode);
void VecClampComplexMagnitudeKernel_Sse3 (const float* level, const float* src, float* dst, int len, int mode);
void VecClampComplexMagnitudeDoubleKernel_Sse3 (const double* level, const double* src, double* dst, int len, int mode);
void VecClampComplexMagnitudeInt16Kernel_Sse3 (int16_t level, const int16_t* src, int16_t* dst, int len, int mode);
void VecClampSymmetricKernel_Sse3 (const float* src, float* dst, int len, const float* level);
void VecClampSymmetricDoubleKernel_Sse3 (const double* src, double* dst, int len, const double* level);
void VecClampSymmetricInt16Kernel_Sse3 (const int16_t* src, int16_t* dst, int len, int16_t level);
void VecClampSymmetricInt32Kernel_Sse3 (const int32_t* src, int32_t* dst, int len, int32_t level);
void VecRaiseMagnitudeKernel_Sse3 (const float* src, float* dst, int len, const float* level);
void VecRaiseMagnitudeDoubleKernel_Sse3 (const double* src, double* dst, int len, const double* level);
void VecRaiseMagnitudeInt16Kernel_Sse3 (const int16_t* src, int16_t* dst, int len, int16_t level);
void VecRaiseMagnitudeInt32Kernel_Sse3 (const int32_t* src, int32_t* dst, int len, int32_t level);
