#pragma once

#include "TrvError.h"
#include "TrvfMemory.h"

#include <cstdint>

class CtrvfFFT_If;
class CtrvfCcf_If;

// Makes a correlation object for sequences of up to maxLength samples.
// kInvalidArgumentError (nothing allocated, *out null) for a null out or a
// maxLength outside 2 .. 2^29; throws std::bad_alloc when memory runs out, after
// releasing the half-built object (*out stays null).
[[nodiscard]] TrvError_t CreateCcf (CtrvfCcf_If** out, int maxLength, bool normalise);

// x holds lengths[0] samples, y lengths[1], each from 1 to the object's
// maxLength. When out is not null it receives lengths[0] + lengths[1] - 1
// floats: the lags -(lengths[1] - 1) .. lengths[0] - 1 in increasing order.
// kInvalidArgumentError, with nothing written, for a null ccf, x, y or lengths
// or a length outside 1 .. maxLength.
[[nodiscard]] TrvError_t ComputeCrossCorrelation (CtrvfCcf_If* ccf, float* out, const float* x, const float* y, const int lengths[2]);

// FFT-based cross-correlation of two real sequences of up to maxLength
// samples each: r(j) = sum over n of x[n + j] * y[n], for every lag at which
// the sequences overlap. Both are zero-padded to fftLength =
// NextPowerOfTwo(2 * maxLength) points, so the lags never wrap into each other.
// With normalisation the result is divided by m * sx * sy, m the shorter
// length and sx, sy the sample standard deviations (divisor n - 1); when that
// divisor is zero or not finite (a constant or silent sequence, a single
// sample) the normalised result is all zeros rather than infinities or NaN.
//
// Created by CreateCcf, used through ComputeCrossCorrelation, released by
// deleting it (virtual destructor; storage from the library's allocator).
// ComputeCrossCorrelation allocates nothing and throws nothing; one object is
// used by one thread at a time.
class CtrvfCcf_If
{
public:
    TRVF_DECLARE_HEAP_OPERATORS

    virtual ~CtrvfCcf_If();

    int GetFftLength() const { return fftLength; }
    int GetMaxLength() const { return maxLength; }

private:
    CtrvfCcf_If (int maxLengthIn, bool normaliseIn);
    CtrvfCcf_If (const CtrvfCcf_If&) = delete;
    CtrvfCcf_If& operator= (const CtrvfCcf_If&) = delete;

    friend TrvError_t CreateCcf (CtrvfCcf_If** out, int maxLength, bool normalise);
    friend TrvError_t ComputeCrossCorrelation (CtrvfCcf_If* ccf, float* out, const float* x, const float* y, const int lengths[2]);

    int32_t fftLength;
    // fftLength floats each from the table's AllocFloats, owned.
    float* workX = nullptr;
    float* workY = nullptr;
    // fftLength points, no zero padding, no window; made through the table, owned.
    CtrvfFFT_If* fft = nullptr;
    int32_t normalise;
    int32_t maxLength;
};
