// SSE3 copy: threshold kernels for other element types and layouts, over the
// bodies the AVX and SSE4.1 copies share (the same code under this copy's own
// names). They need nothing beyond SSE2, so they are built for SSE2 alone
// (kernels/CMakeLists.txt): the compiler cannot choose an SSE3 instruction on
// its own, and they run on any x86-64 processor.
#include "VecThresholdVariants.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <immintrin.h>

namespace kernels::sse3
{
#include "shared/threshold-variants-inl.h"
} // namespace kernels::sse3

using namespace kernels::sse3;

// Clamp to a level on one side (a NaN element becomes the level).
void VecClampToLevelInPlaceKernel_Sse3 (const float* level, float* srcDst, int len, int mode)
{
    // Only mode 1 sets the flag here; other values clear it. The double and int16 kernels below
    // test mode != 0 instead, so mode 2 gives false here and true there, and the two tests are not
    // interchangeable.
    Clamp (level, srcDst, srcDst, len, mode == 1);
}
void VecClampToLevelKernel_Sse3 (const float* level, const float* src, float* dst, int len, int mode)
{
    Clamp (level, src, dst, len, mode == 1);
}
void VecClampToLevelDoubleKernel_Sse3 (const double* level, const double* src, double* dst, int len, int mode)
{
    // Any nonzero mode sets the flag, and the pointer types pick the double form of Clamp. Callers
    // that pass just 0 or 1 see no difference from the float kernels.
    Clamp (level, src, dst, len, mode != 0);
}
void VecClampToLevelDoubleInPlaceKernel_Sse3 (const double* level, double* srcDst, int len, int mode)
{
    // One pointer serves as source and destination, so Clamp has to keep working with full
    // overlap: an element must be read before its place is written.
    Clamp (level, srcDst, srcDst, len, mode != 0);
}
void VecClampToLevelInt16Kernel_Sse3 (int16_t level, const int16_t* src, int16_t* dst, int len, int mode)
{
    ClampInt16 (level, src, dst, len, mode != 0);
}
void VecRaiseToLevelInt32InPlaceKernel_Sse3 (int32_t* srcDst, int len, int32_t level)
{
    // The int32 kernels have no mode: the direction is in the kernel's name, and false makes the
    // level a lower bound. With level 5 the elements 3 and 9 become 5 and 9.
    ClampInt32 (srcDst, srcDst, len, level, false);
}
void VecRaiseToLevelInt32Kernel_Sse3 (const int32_t* src, int32_t* dst, int len, int32_t level)
{
    ClampInt32 (src, dst, len, level, false);
}
void VecLowerToLevelInt32InPlaceKernel_Sse3 (int32_t* srcDst, int len, int32_t level)
{
    // True turns the level into an upper bound, so with level 5 the elements 3 and 9 become 3 and
    // 5. A wrong flag would still compile and make this kernel raise instead.
    ClampInt32 (srcDst, srcDst, len, level, true);
}
void VecLowerToLevelInt32Kernel_Sse3 (const int32_t* src, int32_t* dst, int len, int32_t level)
{
    ClampInt32 (src, dst, len, level, true);
}

// Replace below / above a level.
void VecReplaceBelowDoubleKernel_Sse3 (const double* src, double* dst, int len, const double* level, const double* value)
{
    // The last argument picks the side: false replaces elements below the level, true those above.
    // The value is independent of the level, so with level 0 and value -1 an element -7 becomes
    // -1, not 0.
    Replace (src, dst, len, level, value, false);
}
void VecReplaceAboveDoubleKernel_Sse3 (const double* src, double* dst, int len, const double* level, const double* value)
{
    Replace (src, dst, len, level, value, true);
}
void VecReplaceBelowDoubleInPlaceKernel_Sse3 (double* srcDst, int len, const double* level, const double* value)
{
    Replace (srcDst, srcDst, len, level, value, false);
}
void VecReplaceAboveDoubleInPlaceKernel_Sse3 (double* srcDst, int len, const double* level, const double* value)
{
    Replace (srcDst, srcDst, len, level, value, true);
}
void VecReplaceBelowInt16Kernel_Sse3 (const int16_t* src, int16_t* dst, int len, int16_t level, int16_t value)
{
    // Level and value are both plain int16_t and stand side by side, so the compiler cannot catch
    // them swapped; the level comes first.
    ReplaceInt16 (src, dst, len, level, value, false);
}
void VecReplaceAboveInt16Kernel_Sse3 (const int16_t* src, int16_t* dst, int len, int16_t level, int16_t value)
{
    ReplaceInt16 (src, dst, len, level, value, true);
}

// Complex pairs by their magnitude.
void VecReplaceBelowComplexKernel_Sse3 (const float* src, float* dst, int len, const float* level, const float* value)
{
    // The test is on the pair's magnitude, not on its parts: (3, 4) has magnitude 5, so it is
    // below a level of 6 but not below a level of 4, though its real part is.
    ReplaceMagnitude (src, dst, len, level, value, false);
}
void VecReplaceAboveComplexKernel_Sse3 (const float* src, float* dst, int len, const float* level, const float* value)
{
    ReplaceMagnitude (src, dst, len, level, value, true);
}
void VecReplaceBelowComplexDoubleKernel_Sse3 (const double* src, double* dst, int len, const double* level, const double* value)
{
    ReplaceMagnitude (src, dst, len, level, value, false);
}
void VecReplaceAboveComplexDoubleKernel_Sse3 (const double* src, double* dst, int len, const double* level, const double* value)
{
    ReplaceMagnitude (src, dst, len, level, value, true);
}
void VecReplaceBelowComplexDoubleInPlaceKernel_Sse3 (double* srcDst, int len, const double* level, const double* value)
{
    ReplaceMagnitude (srcDst, srcDst, len, level, value, false);
}
void VecReplaceAboveComplexDoubleInPlaceKernel_Sse3 (double* srcDst, int len, const double* level, const double* value)
{
    ReplaceMagnitude (srcDst, srcDst, len, level, value, true);
}
void VecReplaceBelowComplexInt16Kernel_Sse3 (const int16_t* src, int16_t* dst, int len, int16_t level, const int16_t* value)
{
    // The level is a magnitude and so one number passed by value, while the replacement comes by
    // pointer, unlike in the real int16 kernels above.
    ReplaceMagnitudeInt16 (src, dst, len, level, value, false);
}
void VecReplaceAboveComplexInt16Kernel_Sse3 (const int16_t* src, int16_t* dst, int len, int16_t level, const int16_t* value)
{
    ReplaceMagnitudeInt16 (src, dst, len, level, value, true);
}

// Replace below and above at once.
void VecReplaceBelowAboveInPlaceKernel_Sse3 (float* srcDst, int len, const float* lowLevel, const float* lowValue, const float* highLevel, const float* highValue)
{
    // Running the below kernel and then the above kernel is no substitute, because the second pass
    // would test values the first one wrote. With low level 0, low value 10, high level 5 and high
    // value 7, an element -1 would become 10 and then 7.
    Outside (srcDst, srcDst, len, lowLevel, lowValue, highLevel, highValue);
}
void VecReplaceBelowAboveKernel_Sse3 (const float* src, float* dst, int len, const float* lowLevel, const float* lowValue, const float* highLevel, const float* highValue)
{
    Outside (src, dst, len, lowLevel, lowValue, highLevel, highValue);
}
void VecReplaceBelowAboveDoubleInPlaceKernel_Sse3 (double* srcDst, int len, const double* lowLevel, const double* lowValue, const double* highLevel, const double* highValue)
{
    Outside (srcDst, srcDst, len, lowLevel, lowValue, highLevel, highValue);
}
void VecReplaceBelowAboveDoubleKernel_Sse3 (const double* src, double* dst, int len, const double* lowLevel, const double* lowValue, const double* highLevel, const double* highValue)
{
    Outside (src, dst, len, lowLevel, lowValue, highLevel, highValue);
}
void VecReplaceBelowAboveInt16InPlaceKernel_Sse3 (int16_t* srcDst, int len, int16_t lowLevel, int16_t lowValue, int16_t highLevel, int16_t highValue)
{
    OutsideInt16 (srcDst, srcDst, len, lowLevel, lowValue, highLevel, highValue);
}
void VecReplaceBelowAboveInt16Kernel_Sse3 (const int16_t* src, int16_t* dst, int len, int16_t lowLevel, int16_t lowValue, int16_t highLevel, int16_t highValue)
{
    OutsideInt16 (src, dst, len, lowLevel, lowValue, highLevel, highValue);
}
void VecReplaceBelowAboveInt32InPlaceKernel_Sse3 (int32_t* srcDst, int len, int32_t lowLevel, int32_t lowValue, int32_t highLevel, int32_t highValue)
{
    OutsideInt32 (srcDst, srcDst, len, lowLevel, lowValue, highLevel, highValue);
}
void VecReplaceBelowAboveInt32Kernel_Sse3 (const int32_t* src, int32_t* dst, int len, int32_t lowLevel, int32_t lowValue, int32_t highLevel, int32_t highValue)
{
    OutsideInt32 (src, dst, len, lowLevel, lowValue, highLevel, highValue);
}

// Complex magnitude clamped to the level, phase kept.
void VecClampComplexMagnitudeInPlaceKernel_Sse3 (const float* level, float* srcDst, int len, int mode)
{
    // Only mode 1 sets the flag for floats, while the double and int16 forms take any nonzero
    // mode. Keeping the phase means scaling both parts by one factor: (3, 4) brought down to
    // magnitude 1 is (0.6, 0.8).
    ClampMagnitudeFloat (level, srcDst, srcDst, len, mode == 1);
}
void VecClampComplexMagnitudeKernel_Sse3 (const float* level, const float* src, float* dst, int len, int mode)
{
    ClampMagnitudeFloat (level, src, dst, len, mode == 1);
}
void VecClampComplexMagnitudeDoubleKernel_Sse3 (const double* level, const double* src, double* dst, int len, int mode)
{
    ClampMagnitudeDouble (level, src, dst, len, mode != 0);
}
void VecClampComplexMagnitudeInt16Kernel_Sse3 (int16_t level, const int16_t* src, int16_t* dst, int len, int mode)
{
    ClampMagnitudeInt16 (level, src, dst, len, mode != 0);
}

// Clamp to [-level, level].
void VecClampSymmetricKernel_Sse3 (const float* src, float* dst, int len, const float* level)
{
    // One level gives both bounds, so no mode is needed. With level 2 the elements -5, 1 and 3
    // become -2, 1 and 2.
    ClampSymmetric (src, dst, len, level);
}
void VecClampSymmetricDoubleKernel_Sse3 (const double* src, double* dst, int len, const double* level)
{
    ClampSymmetric (src, dst, len, level);
}
void VecClampSymmetricInt16Kernel_Sse3 (const int16_t* src, int16_t* dst, int len, int16_t level)
{
    ClampSymmetricInt16 (src, dst, len, level);
}
void VecClampSymmetricInt32Kernel_Sse3 (const int32_t* src, int32_t* dst, int len, int32_t level)
{
    ClampSymmetricInt32 (src, dst, len, level);
}

// Magnitudes below the level raised to it, sign kept.
void VecRaiseMagnitudeKernel_Sse3 (const float* src, float* dst, int len, const float* level)
{
    // Works the other way round from the symmetric clamp: small elements move away from zero. With
    // level 2 the elements -1, 1 and -5 become -2, 2 and -5.
    MagnitudeFloor (src, dst, len, level);
}
void VecRaiseMagnitudeDoubleKernel_Sse3 (const double* src, double* dst, int len, const double* level)
{
    MagnitudeFloor (src, dst, len, level);
}
void VecRaiseMagnitudeInt16Kernel_Sse3 (const int16_t* src, int16_t* dst, int len, int16_t level)
{
    RaiseMagnitudeInt16 (src, dst, len, level);
}
void VecRaiseMagnitudeInt32Kernel_Sse3 (const int32_t* src, int32_t* dst, int len, int32_t level)
{
    RaiseMagnitudeInt32 (src, dst, len, level);
}
