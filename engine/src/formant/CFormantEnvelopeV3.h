#pragma once

#include "TrvError.h"
#include "TrvfMemory.h"

class CtrvfFFT_If;

// Spectral envelope of one magnitude spectrum by iterated cepstral smoothing
// that rides the peaks: each pass keeps the first K cepstral coefficients
// (cos^2 taper) of the log spectrum, lifts the log spectrum to the smoothed
// curve wherever the curve is higher, and stops once no log magnitude lies more
// than 1.0 (natural-log units) above the curve.
//
// Sizes: FFT size N (a power of two, at least 4); Compute reads N/2 magnitudes
// (bins 0 .. N/2-1) and writes the envelope as N floats in the packed layout
// (both floats of a bin get its envelope value, the first pair bin 0's), so a
// packed spectrum can be divided by it element-wise.
// Created by CreateSpectralEnvelopeV3 (statuses 0, 5000003 for a bad size,
// 1000001), released by DestroyInstance. The owner calls SetOrder right after
// creation. Compute allocates nothing, takes no lock, throws nothing. One
// thread at a time.
class CSpectralEnvelopeV3
{
public:
    TRVF_DECLARE_HEAP_OPERATORS

    virtual ~CSpectralEnvelopeV3();

    // K = min(order, N/2), at least 1 (with no coefficient the smoothed curve
    // never rises and the iteration would not end).
    void SetOrder (int order);
    int GetOrder() const { return order; }

    // spectrum: N floats, N/2 magnitudes in the first half, used as work space
    // (its contents change). envelope: N floats, packed layout.
    void Compute (float* spectrum, float* envelope);

    // The most passes one Compute makes; a spectrum that has not settled by
    // then (only pathological input such as infinities) keeps the last curve.
    static constexpr int kMaxPasses = 200;

private:
    friend TrvError_t CreateSpectralEnvelopeV3 (CSpectralEnvelopeV3** out, int fftSize);

    explicit CSpectralEnvelopeV3 (int fftSize);
    CSpectralEnvelopeV3 (const CSpectralEnvelopeV3&) = delete;
    CSpectralEnvelopeV3& operator= (const CSpectralEnvelopeV3&) = delete;

    void Init(); // throws std::bad_alloc; the FFT factory's refusal also throws

    int fftSize;
    int order;
    int lifterLength;
    int level;
    float tolerance = 1.0f;
    // The log spectrum lives in the caller's spectrum array; work holds the
    // transform (the cepstrum, then the smoothed curve).
    float* work = nullptr;
    float* cepstrum = nullptr; // the accumulated cepstrum c
    float* lifter = nullptr;
    CtrvfFFT_If* fft = nullptr;
};

[[nodiscard]] TrvError_t CreateSpectralEnvelopeV3 (CSpectralEnvelopeV3** out, int fftSize);
