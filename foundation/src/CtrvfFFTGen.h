#pragma once

#include "CtrvfFFT_If.h"

// The FFT object of the generic processor level: the portable real FFT of
// TrvfRealFft.h with its tables in memory owned here. Contract as CtrvfFFT_If.
// Init allocates the window, the table work areas (bit-reversal scratch and
// twiddles) and an fftSize-float work frame for the inverse, and builds the
// tables at once so that the first transform on the audio thread costs no more
// than any other.
class CtrvfFFTGen : public CtrvfFFT_If
{
public:
    CtrvfFFTGen (int frameLengthIn, int fftSizeIn, int windowTypeIn);
    ~CtrvfFFTGen() override;

    void TransformForward (float* outPacked, const float* in) override;
    void TransformInverse (float* out, const float* inPacked) override;
    int CreatePlan() override;
    void FreePlan() override;
    void Init() override;

private:
    // (int)sqrt(N/2) + 2 ints: table sizes, then bit-reversal offsets.
    int* bitReverseWork = nullptr;
    // 5N/4 + 1 floats: twiddle table, then the weights of the real split.
    float* twiddles = nullptr;
    // N floats: the inverse runs here so that only frameLength samples are written.
    float* work = nullptr;
    int32_t windowType;
};

// Table entries 36 and 37 of the generic level; see CtrvfFFT_If for the
// statuses and exceptions.
[[nodiscard]] TrvError_t CreateFFTGen (CtrvfFFT_If** out, int frameLength, int zeroPadFactor, int windowType);
[[nodiscard]] TrvError_t DestroyFFTGen (CtrvfFFT_If** fft);
