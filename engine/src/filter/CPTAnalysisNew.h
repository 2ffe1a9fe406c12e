#pragma once

#include "TrvError.h"
#include "TrvfMemory.h"
#include "filter/TrackResult.h"

class CtrvfFFT_If;

// The pitch tracker's frame analysis at 11025 Hz.
//
// AnalyseFrame takes a frame of frameSize floats whose first windowLength
// samples hold signal and the rest zeros (it windows the signal in place), and
// estimates the fundamental from the harmonic product and harmonic sum of the
// peak-kept magnitude spectrum and its autocorrelation, with an octave check
// and a voicing rule against the earlier frames. *out must hold the previous
// frame's result on entry (its f0 is read back). The tracking state persists
// across frames until Reset. Init allocates (work vectors through
// TrvfVectorOps, two FFT objects); AnalyseFrame and Reset never allocate.
class CPTAnalysisNew
{
public:
    TRVF_DECLARE_HEAP_OPERATORS

    CPTAnalysisNew (int sampleRate, int frameSize, int windowLength);
    virtual ~CPTAnalysisNew();

    CPTAnalysisNew (const CPTAnalysisNew&) = delete;
    CPTAnalysisNew& operator= (const CPTAnalysisNew&) = delete;

    // kMemAllocError when a vector or an FFT cannot be made.
    [[nodiscard]] TrvError_t Init();
    [[nodiscard]] TrvError_t AnalyseFrame (float* frame, TrackResult* out);
    void Reset();

private:
    void EstimatePitch (TrackResult* out);
    float BinToHz (float bin) const;

    int candidate[3] = {};
    int previousCandidate[3] = {};
    float ratio = 0.0f;
    float spread = 0.0f;
    float level = 0.0f;
    float previousLevel = 0.0f;
    float levelChange = 0.0f;
    int sampleRate;
    int frameSize;
    int windowLength;
    int octaveLimit;
    int firstSumLag;
    float* window = nullptr; // windowLength
    float* spectrum = nullptr; // frameSize: normalised magnitudes M
    float* half = nullptr; // frameSize / 2: harmonic product R
    float* work = nullptr; // frameSize: packed spectra, harmonic sum S
    float* combined = nullptr; // frameSize: peak-kept spectrum, its autocorrelation C
    CtrvfFFT_If* fft = nullptr;
    CtrvfFFT_If* fftCombined = nullptr;
    float line[10] = {}; // earlier voiced f0 values, newest first
    float lastPushed = 0.0f;
    float previousOutput = 0.0f;
    float highVoicingThreshold = 0.0f;
    bool octaveFlag = false;
};

// kInvalidArgumentError for a null out or sizes that cannot be analysed
// (frameSize not a power of two from 256 on, windowLength outside
// 2 .. frameSize); kMemAllocError when memory runs out (*out null).
[[nodiscard]] TrvError_t CreatePTAnalysisNew (CPTAnalysisNew** out, int sampleRate, int frameSize, int windowLength);

// Index of the largest value, from value 0 and index 0, replacing only on a
// strictly greater value: ties keep the first index, and 0 comes back when no
// value exceeds 0 or n <= 0.
int FindMaxIndex (const float* x, int n);

// The first bin k in 1 .. frameSize/8 - 1 (and below halfN - 1) where c dips
// (c[k-1] > c[k] < c[k+1]); 0 when there is none.
int FindFirstDip (const float* c, int frameSize, int halfN);
// The offset (in bins, 0 .. 2) of the top of the parabola through v[0..2],
// found by stepping in 1/30 bin; 0 when it rises all the way.
float InterpolatePeakOffset (const float* v);
// R[k] = 2 C[k] (C[2k] + 0.15) / 2 (C[3k] + 0.15) / 3 over k < n, a harmonic
// beyond n counting 0.15 / h.
void ComputeHarmonicProduct (const float* c, float* r, int n);
// The weighted sum of up to nine harmonics per lag, minus its subharmonics,
// from firstLag up to frameSize x 4000 / 11025 - 1; s is zeroed first
// (frameSize floats).
void ComputeHarmonicSum (const float* c, float* s, int frameSize, int firstLag);
