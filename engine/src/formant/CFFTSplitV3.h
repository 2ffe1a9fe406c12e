#pragma once

#include "TrvError.h"
#include "TrvfMemory.h"

class CtrvfFFT_If;
class CSpectralEnvelopeV3;

// Splits multichannel audio into its full band and the band above a
// crossover frequency (with a short linear ramp just below it), by a
// short-time Fourier transform with 50 % overlap: frames of N samples, hop N/2,
// the window sqrt(1/N) sin(j pi/N) on both sides, so that with nothing changed
// the overlap-add gives the input back, delayed by N/2 frames. Optionally both
// bands get their formants shifted: each spectrum is divided by its spectral
// envelope and multiplied by the envelope read at frequency-scaled bins
// (factor 1.0 = no shift).
//
// Audio is float** with one pointer per channel (up to 48 channels). Process
// writes whole hops, a multiple of N/2 frames per call, to both outputs; the
// caller's output arrays hold every frame a call can produce (the frames
// buffered plus the new ones, rounded down to whole hops).
// Created by CreateFFTSplitV3, released by DestroyInstance. Everything is
// allocated at creation; Process, Reset and the setters allocate nothing, take
// no lock and throw nothing. One thread at a time.
class CFFTSplitV3
{
public:
    TRVF_DECLARE_HEAP_OPERATORS

    static constexpr int kMaxChannels = 48;
    // The most the formant shift may lift the output above the input's peak
    // over the two frames that make up each output sample.
    static constexpr float kMaxEnvelopeLift = 4.0f;

    virtual ~CFFTSplitV3();

    // Appends frames input frames (each plus offset) of every channel and writes
    // the hops that are complete to fullOut and bandOut; returns the frames
    // written to each. in null appends N/2 frames of silence (to flush).
    int Process (float** in, float** fullOut, float** bandOut, int frames, float offset);
    // Back to the state after creation: half a frame of silence buffered.
    void Reset();

    void SetEnvelopeFactor (float factor);
    float GetEnvelopeFactor() const;
    // Order scaled by the sample rate (44100 Hz reference), at least 16 before
    // the scaling, at most N/4.
    void SetEnvelopeOrder (int order);
    int GetEnvelopeOrder() const;

    int GetHop() const;
    int GetFftSize() const { return fftSize; }
    int GetCrossoverBin() const { return crossoverBin; }

private:
    friend TrvError_t CreateFFTSplitV3 (CFFTSplitV3** out, int sampleRate, int channels, float crossoverHz, int fftSize, int maxFrames);

    CFFTSplitV3 (int sampleRate, int channels, float crossoverHz, int fftSize, int maxFrames);
    CFFTSplitV3 (const CFFTSplitV3&) = delete;
    CFFTSplitV3& operator= (const CFFTSplitV3&) = delete;

    [[nodiscard]] TrvError_t Init();
    void ProcessFrames (float** fullOut, float** bandOut, int& written);
    void ClearBinsBelow (float* spectrum, int first, int crossover) const;
    void ApplyWarpedEnvelope (const float* envelope, float* spectrum, float factor) const;
    // Scales a warped frame (its windowed full-band samples and its
    // spectrum) down where it would take the output past kMaxEnvelopeLift
    // times the input's peak; leaves it untouched everywhere else.
    void LimitLift (int channel, const float* frame, float* frameOut, float* warped);

    float sampleRate;
    float crossoverHz;
    float envelopeFactor = 1.0f;
    float channelCrossoverBin[kMaxChannels] = {};
    // The input peak of each channel's last warped frame, whose tail is in
    // the accumulator; 0 when that frame was not warped.
    float warpedInputPeak[kMaxChannels] = {};
    int channels;
    int inputFill;
    int accumulatorLength;
    int bufferLength;
    int fftSize;
    int hop;
    int crossoverBin;
    int unwarpedBins = 0;
    int level;

    float* input[kMaxChannels] = {};
    float* fullAccumulator[kMaxChannels] = {};
    float* bandAccumulator[kMaxChannels] = {};
    float* spectrum = nullptr; // S
    float* magnitude = nullptr; // M
    float* envelope = nullptr; // E
    float* window = nullptr;
    float* windowSquaredN = nullptr; // N w^2 = sin^2(j pi/N): the full band without a transform
    CtrvfFFT_If* fft = nullptr;
    CSpectralEnvelopeV3* spectralEnvelope = nullptr;
};

// *out = null first. 5000004 for a sample rate below 8000 Hz, 5000005 for a
// channel count outside 1 .. 48, 5000003 for an FFT size that is not a power
// of two from 16 to 2^20 or a negative maxFrames; 1000001 when memory runs
// out. maxFrames is the most frames one Process call appends (0: 32 N).
[[nodiscard]] TrvError_t CreateFFTSplitV3 (CFFTSplitV3** out, int sampleRate, int channels, float crossoverHz, int fftSize, int maxFrames);
