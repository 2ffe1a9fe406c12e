/*
 * Holds what the FFT classes share: window tables, size arithmetic and argument checks. A factory
 * calls CheckFFTArguments first, and the window formulas rely on the lengths it admits. Init then
 * allocates the window, and MakeWindow fills it.
 */
#include "CtrvfFFT_If.h"

#include <cmath>

namespace
{
constexpr float kPi = 3.14159265358979323846f;
constexpr float kTwoPi = 6.28318530717958647692f;
constexpr int kMaxFftSize = 1 << 30;

bool IsPowerOfTwo (int n)
{
    // Subtracting 1 flips the lowest set bit and those below it: 8 & 7 is 0, but 12 & 11 leaves 8.
    return n > 0 && (n & (n - 1)) == 0;
}
} // namespace

CtrvfFFT_If::~CtrvfFFT_If()
{
    FreeMemory (window);
    window = nullptr;
}

void CtrvfFFT_If::MakeWindow (TrvfWindowType_t type)
{
    if (window == nullptr)
        return;

    // Every value is computed in single precision, the integer sums converted
    // to float before the divisions, so that all levels share one window.
    const int length = frameLength;
    float* const w = window;
    switch (type)
    {
        case kWindowNone:
            for (int i = 0; i < length; ++i)
                w[i] = 1.0f;
            break;
        // Counting from i + 1 over length + 1 keeps both ends above zero: length 4 gives about
        // 0.59, 0.95, 0.95, 0.59.
        case kWindowSine:
            for (int i = 0; i < length; ++i)
                w[i] = std::sin (((float) (i + 1) * kPi) / (float) (length + 1));
            break;
        case kWindowHann:
            for (int i = 0; i < length; ++i)
                w[i] = (1.0f - std::cos (((float) (i + 1) * kTwoPi) / (float) (length + 1))) * 0.5f;
            break;
        // Dividing by length - 1 puts the end points in the frame, here about 0.08, and needs a
        // length of at least 2.
        case kWindowHamming:
            for (int i = 0; i < length; ++i)
                w[i] = 0.54f - std::cos (((float) i * kTwoPi) / (float) (length - 1)) * 0.46f;
            break;
        case kWindowBlackman:
            for (int i = 0; i < length; ++i)
                w[i] = (0.42f - std::cos (((float) i * kTwoPi) / (float) (length - 1)) * 0.5f)
                       + std::cos (((float) (2 * i) * kTwoPi) / (float) (length - 1)) * 0.08f;
            break;
        case kWindowTriangle:
        case kWindowTriangleSquared:
            if (length >= 2)
            {
                const float a = (float) (length - 1) * 0.5f;
                // Mirrored pairs fill the whole window because the length is even. For length 4, a
                // is 1.5 and the values are 0, 1/3, 1/3, 0.
                for (int i = 0; i < length / 2; ++i)
                {
                    float v = 1.0f - (a - (float) i) / a;
                    if (type == kWindowTriangleSquared)
                        v *= v;
                    w[i] = v;
                    w[length - 1 - i] = v;
                }
            }
            break;
        case kWindowZero:
            for (int i = 0; i < length; ++i)
                w[i] = 0.0f;
            break;
        default:
            break;
    }
}

int CtrvfFFT_If::GetOrder (int n)
{
    int order = 0;
    // Rounds up, so 1000 gives 10; the bound of 31 stops the shift before it overflows an int.
    while (order < 31 && (1 << order) < n)
        ++order;
    return order;
}

TrvError_t CheckFFTArguments (int frameLength, int zeroPadFactor, int windowType)
{
    if (! IsPowerOfTwo (frameLength) || frameLength < 4 || ! IsPowerOfTwo (zeroPadFactor))
        return kInvalidArgumentError;
    // Dividing avoids overflow in the product: factor 2^20 admits frames up to 1024. The factor is
    // already known to be positive.
    if (frameLength > kMaxFftSize / zeroPadFactor)
        return kInvalidArgumentError;
    // The window of any other type would stay uninitialised memory that the
    // forward transform multiplies by.
    if (windowType < kWindowNone || windowType > kWindowZero)
        return kInvalidArgumentError;
    return kNoError;
}
