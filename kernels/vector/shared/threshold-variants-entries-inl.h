// The threshold kernels for other element types and layouts, under the names
// of the AVX and SSE4.1 copies, over the bodies of threshold-variants-inl.h.
// TRV_KEXIT() ends every kernel (the AVX copy clears the upper halves of the
// vector registers there). A copy that also holds the float clamps defines
// TRV_KFLOAT_CLAMPS.
#include "shared/copy-names-inl.h"

// One-sided clamp; mode: above side (lower to the level) when not 0 (float:
// when 1), else the below side (raise to the level).
void TRV_KNAME (VecClampInt16Kernel) (int16_t level, const int16_t* src, int16_t* dst, int len, int mode)
{
    // A nonzero mode takes the lane minimum with the level, 0 the maximum: with level 100, an
    // element of 250 becomes 100 for mode 1 and stays for mode 0, while -5 becomes 100 for mode 0.
    TRV_KNS::ClampInt16 (level, src, dst, len, mode != 0);
    // Has to stay the last step on every path: a return added above it would leave the upper
    // register halves dirty in the AVX copy, which can slow SSE code that runs later.
    TRV_KEXIT();
}
// The level is read through the pointer once, before the loop and whatever len is, so it must
// point to a readable double even for an empty array. A NaN element becomes the level; a NaN level
// turns every element into NaN.
void TRV_KNAME (VecClampDoubleKernel) (const double* level, const double* src, double* dst, int len, int mode)
{
    TRV_KNS::Clamp (level, src, dst, len, mode != 0);
    TRV_KEXIT();
}
// Passing one pointer as source and destination suits the rule, since each result depends on its
// own element alone.
void TRV_KNAME (VecClampDoubleInPlaceKernel) (const double* level, double* srcDst, int len, int mode)
{
    TRV_KNS::Clamp (level, srcDst, srcDst, len, mode != 0);
    TRV_KEXIT();
}
#ifdef TRV_KFLOAT_CLAMPS
void TRV_KNAME (VecClampKernel) (const float* level, const float* src, float* dst, int len, int mode)
{
    // Only mode 1 selects the above side here; mode 2 clamps from below, whereas the double kernel
    // would clamp from above.
    TRV_KNS::Clamp (level, src, dst, len, mode == 1);
    TRV_KEXIT();
}
void TRV_KNAME (VecClampInPlaceKernel) (const float* level, float* srcDst, int len, int mode)
{
    TRV_KNS::Clamp (level, srcDst, srcDst, len, mode == 1);
    TRV_KEXIT();
}
#endif
// The side is fixed by the entry point, not by a mode. With level 10, 7 becomes 10 and 12 stays.
void TRV_KNAME (VecClampBelowInt32Kernel) (const int32_t* src, int32_t* dst, int len, int32_t level)
{
    TRV_KNS::ClampInt32 (src, dst, len, level, false);
    TRV_KEXIT();
}
void TRV_KNAME (VecClampBelowInt32InPlaceKernel) (int32_t* srcDst, int len, int32_t level)
{
    TRV_KNS::ClampInt32 (srcDst, srcDst, len, level, false);
    TRV_KEXIT();
}
void TRV_KNAME (VecClampAboveInt32Kernel) (const int32_t* src, int32_t* dst, int len, int32_t level)
{
    // The true flag swaps the comparison operands, so elements greater than the level are the ones
    // overwritten by it.
    TRV_KNS::ClampInt32 (src, dst, len, level, true);
    TRV_KEXIT();
}
void TRV_KNAME (VecClampAboveInt32InPlaceKernel) (int32_t* srcDst, int len, int32_t level)
{
    TRV_KNS::ClampInt32 (srcDst, srcDst, len, level, true);
    TRV_KEXIT();
}

// Complex magnitude clamped to the level, phase kept.
void TRV_KNAME (VecClampMagnitudeKernel) (const float* level, const float* src, float* dst, int len, int mode)
{
    // len counts (re, im) pairs, not floats. For level 5 on the above side, (6, 8) has squared
    // magnitude 100 > 25 and is scaled by 5/10 to (3, 4). The factor comes from a reciprocal
    // square root estimate, so the last bits can differ between processors.
    TRV_KNS::ClampMagnitudeFloat (level, src, dst, len, mode == 1);
    TRV_KEXIT();
}
void TRV_KNAME (VecClampMagnitudeInPlaceKernel) (const float* level, float* srcDst, int len, int mode)
{
    TRV_KNS::ClampMagnitudeFloat (level, srcDst, srcDst, len, mode == 1);
    TRV_KEXIT();
}
void TRV_KNAME (VecClampMagnitudeDoubleKernel) (const double* level, const double* src, double* dst, int len, int mode)
{
    // Any nonzero mode means above here, unlike the float version. The factor is a true square
    // root and division, so results do not vary with the processor's estimate.
    TRV_KNS::ClampMagnitudeDouble (level, src, dst, len, mode != 0);
    TRV_KEXIT();
}
void TRV_KNAME (VecClampMagnitudeInt16Kernel) (int16_t level, const int16_t* src, int16_t* dst, int len, int mode)
{
    // Rescaled parts are truncated after adding a bias: almost 0 above, almost 1 below, so
    // rounding moves toward the permitted side. With level 10, (10, 10) clamped from above gives
    // 7.07, hence (7, 7); (5, 5) clamped from below gives 7.07 + 0.99, hence (8, 8).
    TRV_KNS::ClampMagnitudeInt16 (level, src, dst, len, mode != 0);
    TRV_KEXIT();
}

// Replace below / above for doubles and 16-bit integers.
void TRV_KNAME (VecReplaceBelowDoubleKernel) (const double* src, double* dst, int len, const double* level, const double* value)
{
    // value is independent of level: with level 1 and value 0, 0.5 and NaN become 0 while 1 stays.
    TRV_KNS::Replace (src, dst, len, level, value, false);
    TRV_KEXIT();
}
void TRV_KNAME (VecReplaceAboveDoubleKernel) (const double* src, double* dst, int len, const double* level, const double* value)
{
    TRV_KNS::Replace (src, dst, len, level, value, true);
    TRV_KEXIT();
}
// level and value are copied before the first store, so they may point to elements of srcDst.
void TRV_KNAME (VecReplaceBelowDoubleInPlaceKernel) (double* srcDst, int len, const double* level, const double* value)
{
    TRV_KNS::Replace (srcDst, srcDst, len, level, value, false);
    TRV_KEXIT();
}
void TRV_KNAME (VecReplaceAboveDoubleInPlaceKernel) (double* srcDst, int len, const double* level, const double* value)
{
    TRV_KNS::Replace (srcDst, srcDst, len, level, value, true);
    TRV_KEXIT();
}
void TRV_KNAME (VecReplaceBelowInt16Kernel) (const int16_t* src, int16_t* dst, int len, int16_t level, int16_t value)
{
    // The comparison is strict on both sides, so an element equal to the level is kept by this
    // kernel and by its above counterpart.
    TRV_KNS::ReplaceInt16 (src, dst, len, level, value, false);
    TRV_KEXIT();
}
void TRV_KNAME (VecReplaceAboveInt16Kernel) (const int16_t* src, int16_t* dst, int len, int16_t level, int16_t value)
{
    TRV_KNS::ReplaceInt16 (src, dst, len, level, value, true);
    TRV_KEXIT();
}

// Complex pairs replaced by a complex value by their magnitude.
void TRV_KNAME (VecReplaceBelowMagnitudeKernel) (const float* src, float* dst, int len, const float* level, const float* value)
{
    // value must point to two floats, and len counts pairs. Squares are compared, so the sign of
    // the level is lost: with level 5 or -5, (3, 4) stays and (1, 2) is replaced as a whole.
    TRV_KNS::ReplaceMagnitude (src, dst, len, level, value, false);
    TRV_KEXIT();
}
void TRV_KNAME (VecReplaceAboveMagnitudeKernel) (const float* src, float* dst, int len, const float* level, const float* value)
{
    TRV_KNS::ReplaceMagnitude (src, dst, len, level, value, true);
    TRV_KEXIT();
}
void TRV_KNAME (VecReplaceBelowMagnitudeDoubleKernel) (const double* src, double* dst, int len, const double* level, const double* value)
{
    // A pair of doubles fills a whole vector, so one pair is decided at a time.
    TRV_KNS::ReplaceMagnitude (src, dst, len, level, value, false);
    TRV_KEXIT();
}
void TRV_KNAME (VecReplaceAboveMagnitudeDoubleKernel) (const double* src, double* dst, int len, const double* level, const double* value)
{
    TRV_KNS::ReplaceMagnitude (src, dst, len, level, value, true);
    TRV_KEXIT();
}
void TRV_KNAME (VecReplaceBelowMagnitudeDoubleInPlaceKernel) (double* srcDst, int len, const double* level, const double* value)
{
    TRV_KNS::ReplaceMagnitude (srcDst, srcDst, len, level, value, false);
    TRV_KEXIT();
}
void TRV_KNAME (VecReplaceAboveMagnitudeDoubleInPlaceKernel) (double* srcDst, int len, const double* level, const double* value)
{
    TRV_KNS::ReplaceMagnitude (srcDst, srcDst, len, level, value, true);
    TRV_KEXIT();
}
void TRV_KNAME (VecReplaceBelowMagnitudeInt16Kernel) (const int16_t* src, int16_t* dst, int len, int16_t level, const int16_t* value)
{
    // The level comes by value but the replacement by pointer, as it is a pair of two int16_t. The
    // squares are compared as exact integers.
    TRV_KNS::ReplaceMagnitudeInt16 (src, dst, len, level, value, false);
    TRV_KEXIT();
}
void TRV_KNAME (VecReplaceAboveMagnitudeInt16Kernel) (const int16_t* src, int16_t* dst, int len, int16_t level, const int16_t* value)
{
    // With level 0 every pair except (0, 0) is replaced.
    TRV_KNS::ReplaceMagnitudeInt16 (src, dst, len, level, value, true);
    TRV_KEXIT();
}

// Below the low level (NaN included) the low value, above the high level the
// high value.
void TRV_KNAME (VecReplaceOutsideKernel) (const float* src, float* dst, int len, const float* lowLevel, const float* lowValue, const float* highLevel, const float* highValue)
{
    // Both tests look at the original element, so a lowValue above highLevel is not replaced
    // again. The low test wins if the levels cross: with lowLevel 5 and highLevel 2, an element of
    // 3 gets lowValue.
    TRV_KNS::Outside (src, dst, len, lowLevel, lowValue, highLevel, highValue);
    TRV_KEXIT();
}
void TRV_KNAME (VecReplaceOutsideInPlaceKernel) (float* srcDst, int len, const float* lowLevel, const float* lowValue, const float* highLevel, const float* highValue)
{
    TRV_KNS::Outside (srcDst, srcDst, len, lowLevel, lowValue, highLevel, highValue);
    TRV_KEXIT();
}
void TRV_KNAME (VecReplaceOutsideDoubleKernel) (const double* src, double* dst, int len, const double* lowLevel, const double* lowValue, const double* highLevel, const double* highValue)
{
    TRV_KNS::Outside (src, dst, len, lowLevel, lowValue, highLevel, highValue);
    TRV_KEXIT();
}
void TRV_KNAME (VecReplaceOutsideDoubleInPlaceKernel) (double* srcDst, int len, const double* lowLevel, const double* lowValue, const double* highLevel, const double* highValue)
{
    TRV_KNS::Outside (srcDst, srcDst, len, lowLevel, lowValue, highLevel, highValue);
    TRV_KEXIT();
}
void TRV_KNAME (VecReplaceOutsideInt16Kernel) (const int16_t* src, int16_t* dst, int len, int16_t lowLevel, int16_t lowValue, int16_t highLevel, int16_t highValue)
{
    // Elements equal to either level stay, and the low test again takes precedence over the high
    // one.
    TRV_KNS::OutsideInt16 (src, dst, len, lowLevel, lowValue, highLevel, highValue);
    TRV_KEXIT();
}
void TRV_KNAME (VecReplaceOutsideInt16InPlaceKernel) (int16_t* srcDst, int len, int16_t lowLevel, int16_t lowValue, int16_t highLevel, int16_t highValue)
{
    TRV_KNS::OutsideInt16 (srcDst, srcDst, len, lowLevel, lowValue, highLevel, highValue);
    TRV_KEXIT();
}
void TRV_KNAME (VecReplaceOutsideInt32Kernel) (const int32_t* src, int32_t* dst, int len, int32_t lowLevel, int32_t lowValue, int32_t highLevel, int32_t highValue)
{
    TRV_KNS::OutsideInt32 (src, dst, len, lowLevel, lowValue, highLevel, highValue);
    TRV_KEXIT();
}
void TRV_KNAME (VecReplaceOutsideInt32InPlaceKernel) (int32_t* srcDst, int len, int32_t lowLevel, int32_t lowValue, int32_t highLevel, int32_t highValue)
{
    TRV_KNS::OutsideInt32 (srcDst, srcDst, len, lowLevel, lowValue, highLevel, highValue);
    TRV_KEXIT();
}

// |x| below the level: the level with the sign of x.
void TRV_KNAME (VecMagnitudeFloorKernel) (const float* src, float* dst, int len, const float* level)
{
    // With level 2, 0.5 becomes 2, -0.5 becomes -2 and -3 stays.
    TRV_KNS::MagnitudeFloor (src, dst, len, level);
    TRV_KEXIT();
}
void TRV_KNAME (VecMagnitudeFloorDoubleKernel) (const double* src, double* dst, int len, const double* level)
{
    TRV_KNS::MagnitudeFloor (src, dst, len, level);
    TRV_KEXIT();
}
void TRV_KNAME (VecMagnitudeFloorInt32Kernel) (const int32_t* src, int32_t* dst, int len, int32_t level)
{
    // Integers have no negative zero, so 0 becomes +level. A level of 0 or less leaves an empty
    // range to raise, and the data is copied unchanged.
    TRV_KNS::RaiseMagnitudeInt32 (src, dst, len, level);
    TRV_KEXIT();
}

// Clamp to [-level, level].
void TRV_KNAME (VecClampSymmetricInt16Kernel) (const int16_t* src, int16_t* dst, int len, int16_t level)
{
    // The lower bound is applied first and the upper last, so a negative level gives that level
    // for every element: level -3 raises to at least 3, then lowers to -3.
    TRV_KNS::ClampSymmetricInt16 (src, dst, len, level);
    TRV_KEXIT();
}
void TRV_KNAME (VecClampSymmetricInt32Kernel) (const int32_t* src, int32_t* dst, int len, int32_t level)
{
    TRV_KNS::ClampSymmetricInt32 (src, dst, len, level);
    TRV_KEXIT();
}
#ifdef TRV_KFLOAT_CLAMPS
void TRV_KNAME (VecClampSymmetricKernel) (const float* src, float* dst, int len, const float* level)
{
    TRV_KNS::ClampSymmetric (src, dst, len, level);
    TRV_KEXIT();
}
// Sits under the same switch as the float clamp, so a copy without TRV_KFLOAT_CLAMPS lacks this
// double kernel too.
void TRV_KNAME (VecClampSymmetricDoubleKernel) (const double* src, double* dst, int len, const double* level)
{
    TRV_KNS::ClampSymmetric (src, dst, len, level);
    TRV_KEXIT();
}
#endif

// Unsigned 16-bit values clamped to [level, 65536 - level].
void TRV_KNAME (VecClampUnsigned16Kernel) (const uint16_t* src, uint16_t* dst, int len, uint16_t level)
{
    // Level 100 gives the range 100 to 65436. Level 0 changes nothing, since its upper bound is
    // held at 65535. Above 32768 the bounds cross and the upper one wins: level 40000 turns every
    // element into 25536.
    TRV_KNS::ClampUnsigned16 (src, dst, len, level);
    TRV_KEXIT();
}
