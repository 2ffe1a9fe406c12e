#pragma once

#include "TrvError.h"

class CtrvfFFT_If;

// The process-wide table of vector operations.
//
// Every signal-processing class calls its array arithmetic, spectral
// bookkeeping and FFT creation through TrvfVectorOps, which SetupVectorOps
// fills once with the routines of the best processor level available (the
// generic routines first, then a SIMD level over them). Callers never know
// which level serves them.
//
// Layout: packed spectra of N real samples are N floats: the value at
// frequency 0, the value at N/2, then the real and imaginary parts of bins 1 to
// N/2 - 1; nBins is N/2. Counts are int; a count of 0 or less makes an
// element-wise routine do nothing (statistics then write 0).
//
// Threads: SetupVectorOps is not meant to race with itself (parts are created
// on one thread at a time); once installed the table is only read and the
// routines keep no state. Nothing here allocates except AllocFloats and the FFT
// factory; AllocFloats throws std::bad_alloc when memory runs out.

enum TrvfCpuLevel_t : int
{
    kCpuLevelUnset = -1,
    kCpuLevelGeneric = 0,
    kCpuLevelSSE2 = 3,
    kCpuLevelSSE3 = 4,
    kCpuLevelSSE42 = 5,
    kCpuLevelAVX = 6
};

struct TrvfVectorOps_t
{
    // 0: n floats from AllocateMemory; never null (throws std::bad_alloc).
    float* (*AllocFloats) (int n);
    // 1: frees *p when it is not null, then sets *p to null.
    void (*FreeFloats) (void** p);
    // 2: n floats set to 0.
    void (*SetZero) (float* p, int n);
    // 3: largest element and its index; the first of equal maxima wins, NaN never
    // wins; n <= 0 or all elements <= -1e37 give -1e37 at index 0.
    void (*FindMax) (const float* p, float* maxValue, int* maxIndex, int n);
    // 4: smallest element and its index (starts from 1e37 at index 0).
    void (*FindMin) (const float* p, float* minValue, int* minIndex, int n);
    // 5: arithmetic mean.
    void (*ComputeMean) (const float* p, float* mean, int n);
    // 6: sample standard deviation (divides by n - 1).
    void (*ComputeStdDev) (const float* p, float* stdDev, int n);
    // 7: root mean square.
    void (*ComputeRms) (const float* p, float* rms, int n);
    // 8: dst[i] = max(dst[i], src[i]).
    void (*MaxInPlace) (float* dst, const float* src, int n);
    // 9: dst[i] += src[i].
    void (*AddInPlace) (float* dst, const float* src, int n);
    // 10: dst[i] += c.
    void (*AddScalar) (float* dst, float c, int n);
    // 11: dst[i] -= src[i].
    void (*SubInPlace) (float* dst, const float* src, int n);
    // 12: dst[i] *= src[i].
    void (*MulInPlace) (float* dst, const float* src, int n);
    // 13: dst[i] *= c.
    void (*MulScalar) (float* dst, float c, int n);
    // 14: dst[i] /= src[i] (IEEE division).
    void (*DivInPlace) (float* dst, const float* src, int n);
    // 15: acc[i] += a[i] * b[i].
    void (*MulAddInPlace) (float* acc, const float* a, const float* b, int n);
    // 16: absolute value.
    void (*AbsInPlace) (float* p, int n);
    // 17: e to the power p[i].
    void (*ExpInPlace) (float* p, int n);
    // 18: square root.
    void (*SqrtInPlace) (float* p, int n);
    // 19: p[i] = ln(p[i] < threshold ? value : p[i]).
    void (*LogFloored) (float* p, float threshold, float value, int n);
    // 20: sum of a[i] * b[i]; n <= 0 gives 0.
    void (*DotProduct) (const float* a, const float* b, float* result, int n);
    // 21: elements below threshold become value.
    void (*ReplaceBelow) (float* p, float threshold, float value, int n);
    // 22: elements above threshold become value.
    void (*ReplaceAbove) (float* p, float threshold, float value, int n);
    // 23: packed[0] = re[0], packed[1] = re[n/2], packed[2k] = re[k],
    // packed[2k+1] = im[k-1] for k = 1 .. n/2 - 1. n is the packed float count.
    void (*PackSpectrum) (float* packed, const float* re, const float* im, int n);
    // 24: the inverse of PackSpectrum.
    void (*UnpackSpectrum) (float* re, float* im, const float* packed, int n);
    // 25: AddInPlace over 2 * nBins floats.
    void (*ComplexAddInPlace) (float* dst, const float* src, int nBins);
    // 26: product of two packed spectra into dst (the two real values as reals).
    void (*ComplexMulInPlace) (float* dst, const float* src, int nBins);
    // 27: does nothing.
    void (*NoOperation) ();
    // 28: phase[0] = pi; phase[k] = atan2(im, re) of bin k for k = 1 .. nBins - 1.
    void (*ComputePhase) (float* phase, const float* packed, int nBins);
    // 29: acc += a * b as packed spectra (the two real values as reals).
    void (*ComplexMulAddInPlace) (float* acc, const float* a, const float* b, int nBins);
    // 30: mag[0] = |packed[0]|; mag[k] = |bin k| for k = 1 .. nBins - 1; mag may be packed.
    void (*ComputeMagnitude) (float* mag, const float* packed, int nBins);
    // 31: negates the imaginary parts of bins 1 .. n/2 - 1 (n floats); n < 4 does nothing.
    void (*ConjugateInPlace) (float* packed, int n);
    // 32: each angle brought into (-pi, pi]; dst may equal src.
    void (*WrapPhase) (float* dst, const float* src, int n);
    // 33: sinOut[i] = sin(x[i]), cosOut[i] = cos(x[i]).
    void (*ComputeSinCos) (float* sinOut, float* cosOut, const float* x, int n);
    // 34: 2k, the index of bin k's real part in an interleaved array.
    int (*RealIndex) (int k);
    // 35: 2k + 1.
    int (*ImagIndex) (int k);
    // 36: the level's FFT factory; *out is null on failure.
    TrvError_t (*CreateFFT) (CtrvfFFT_If** out, int frameLength, int zeroPadFactor, int windowType);
    // 37: the level's FFT destroyer; clears *fft.
    TrvError_t (*DestroyFFT) (CtrvfFFT_If** fft);
};

static_assert (sizeof (TrvfVectorOps_t) == 38 * sizeof (void (*)()), "the table holds 38 entries");

// The process-wide table; every entry is null until the first SetupVectorOps.
extern TrvfVectorOps_t TrvfVectorOps;

// Fills the table on the first call; maxLevel caps the processor level
// (negative: no cap). Later calls return at once when maxLevel is -1 or the
// current level is within it; otherwise the table is installed again.
void SetupVectorOps (int maxLevel);

// kCpuLevelUnset before the first SetupVectorOps.
TrvfCpuLevel_t GetVectorOpsLevel ();

// Writes the generic routine into every entry but RealIndex and ImagIndex;
// returns kCpuLevelGeneric.
int InstallVectorOpsGen ();
