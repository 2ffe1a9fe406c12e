/*
 * Estimates the pitch of one frame and how harmonic it is. AnalyseFrame measures the level,
 * autocorrelates a magnitude spectrum reduced to its low peaks and the range above them, and takes
 * one candidate from a harmonic product and one from a harmonic sum; EstimatePitch then settles
 * the octave, decides on voicing and refines the frequency. The previous pitch is read from the f0
 * of the caller's result, so the same TrackResult has to be passed from frame to frame. The input
 * frame is overwritten with its windowed version. Init must have succeeded before the first frame.
 */
#include "filter/CPTAnalysisNew.h"

#include "CtrvfFFT_If.h"
#include "TrvfVectorOps.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

// A dip must be strictly lower than both neighbours, so a flat-bottomed valley is passed over: 5,
// 3, 4 gives 1, while 5, 3, 3, 4 gives none. The answer 0 means no dip was found.
int FindFirstDip (const float* c, int frameSize, int halfN)
{
    for (int k = 1; k <= frameSize / 8 - 1 && k + 1 < halfN; ++k)
        if (c[k - 1] > c[k] && c[k] < c[k + 1])
            return k;
    return 0;
}

// Only values above 0 can win and the first of equal values is kept. An empty array or one without
// positive values gives 0, which the pitch code treats as no candidate.
int FindMaxIndex (const float* x, int n)
{
    float best = 0.0f;
    int index = 0;
    for (int i = 0; i < n; ++i)
    {
        if (x[i] > best)
        {
            best = x[i];
            index = i;
        }
    }
    return index;
}

// Lays a parabola through three neighbouring values at t = 0, 30 and 60 and walks it in steps of
// 1/30 bin until it stops rising. The result is counted from v[0], so 1 means the middle bin: 0,
// 1, 0 peaks at t = 30 and gives 30 / 30 = 1. The start value just below zero keeps a v[0] of 0
// from ending the walk at once.
float InterpolatePeakOffset (const float* v)
{
    const float g = (v[1] - v[0]) / 30.0f;
    const float h = (v[2] - v[0] - 60.0f * g) / 1800.0f;
    float previous = -1e-25f;
    for (int t = 0; t <= 60; ++t)
    {
        const float ft = (float) t;
        const float p = v[0] + ft * g + ft * (ft - 30.0f) * h;
        if (previous >= p)
            return (float) (t - 1) / 30.0f;
        previous = p;
    }
    // Kept: a parabola rising over the whole span answers 0, not 2; the callers
    // then stay on the bin they chose.
    return 0.0f;
}

// The added 0.15 lets a missing harmonic weaken a bin without wiping it out. With c[k] = 1, both
// harmonics at 1 give about 0.44, both absent 0.0075. Harmonics past the end count as absent.
void ComputeHarmonicProduct (const float* c, float* r, int n)
{
    for (int k = 0; k < n; ++k)
    {
        const float second = (2 * (long) k < n) ? (c[2 * k] + 0.15f) / 2.0f : 0.15f / 2.0f;
        const float third = (3 * (long) k < n) ? (c[3 * k] + 0.15f) / 3.0f : 0.15f / 3.0f;
        r[k] = 2.0f * c[k] * second * third;
    }
}

// Averages up to nine multiples of each lag, with weights falling from 1 to 31/39. Lags outside
// the searched range stay 0 and so cannot win the maximum search. For a frame size of 8192 the
// last lag is 2971.
void ComputeHarmonicSum (const float* c, float* s, int frameSize, int firstLag)
{
    std::memset (s, 0, (size_t) frameSize * sizeof (float));
    const int lastLag = (int) ((double) frameSize * 4000.0 / 11025.0) - 1;
    int m = 9;
    for (int lag = std::max (1, firstLag); lag <= lastLag && lag < frameSize; ++lag)
    {
        // Fewer multiples fit as the lag grows: at size 8192 nine fit up to lag 910 and eight from
        // 911.
        m = std::min (m, (frameSize - 1) / lag);
        if (m < 1)
            break;
        float sum = 0.0f;
        for (int k = 1; k <= m; ++k)
            sum += c[k * lag] * 31.0f / (float) (k + 30);
        // Strength at a half, two thirds or a third of the lag suggests that the lag is a multiple
        // of the real spacing, so it lowers the score.
        sum -= 0.25f * c[(int) (0.5f * (float) lag)];
        sum -= 0.1f * c[(int) (0.6666f * (float) lag)];
        sum -= 0.1f * c[(int) (0.3333f * (float) lag)];
        s[lag] = sum / (float) m;
    }
}

// Both limits are in bins and scale with the frame size: 44 and 28 at 8192, 22 and 14 at 4096.
CPTAnalysisNew::CPTAnalysisNew (int rate, int size, int length)
    : sampleRate (rate),
      frameSize (size),
      windowLength (length),
      octaveLimit (size * 44 / 8192),
      firstSumLag (size * 28 / 8192)
{
}

CPTAnalysisNew::~CPTAnalysisNew()
{
    float** vectors[] = { &window, &spectrum, &half, &work, &combined };
    for (float** v : vectors)
        TrvfVectorOps.FreeFloats (reinterpret_cast<void**> (v));
    if (fft != nullptr)
        (void) TrvfVectorOps.DestroyFFT (&fft);
    if (fftCombined != nullptr)
        (void) TrvfVectorOps.DestroyFFT (&fftCombined);
}

// Can be called again: existing buffers and transforms are kept, and the buffers are cleared.
TrvError_t CPTAnalysisNew::Init()
{
    const int sizes[] = { windowLength, frameSize, frameSize / 2 + 1, frameSize, frameSize };
    float** vectors[] = { &window, &spectrum, &half, &work, &combined };
    for (int i = 0; i < 5; ++i)
    {
        if (*vectors[i] == nullptr)
            *vectors[i] = TrvfVectorOps.AllocFloats (sizes[i]);
        std::memset (*vectors[i], 0, (size_t) sizes[i] * sizeof (float));
    }
    if (fft == nullptr && TrvfVectorOps.CreateFFT (&fft, frameSize, 1, kWindowNone) != kNoError)
        return kMemAllocError;
    if (fftCombined == nullptr && TrvfVectorOps.CreateFFT (&fftCombined, frameSize, 1, kWindowNone) != kNoError)
        return kMemAllocError;

    Reset();
    // A symmetric Hann window, 0 at both ends. The division needs a length of at least 2, which
    // CreatePTAnalysisNew enforces.
    for (int i = 0; i < windowLength; ++i)
        window[i] = (float) ((1.0 - std::cos (2.0 * M_PI * i / (windowLength - 1))) / 2.0);
    return kNoError;
}

// Forgets the pitch history but keeps the window. The previous f0 lives in the caller's result and
// is not reached from here.
void CPTAnalysisNew::Reset()
{
    if (spectrum != nullptr)
    {
        std::memset (spectrum, 0, (size_t) frameSize * sizeof (float));
        std::memset (half, 0, (size_t) (frameSize / 2 + 1) * sizeof (float));
        std::memset (work, 0, (size_t) frameSize * sizeof (float));
        std::memset (combined, 0, (size_t) frameSize * sizeof (float));
    }
    for (int i = 0; i < 3; ++i)
        candidate[i] = previousCandidate[i] = 0;
    ratio = spread = level = previousLevel = levelChange = 0.0f;
    std::fill (line, line + 10, 0.0f);
    lastPushed = previousOutput = 0.0f;
    octaveFlag = false;
}

float CPTAnalysisNew::BinToHz (float bin) const
{
    return bin * (float) sampleRate / (float) frameSize;
}

TrvError_t CPTAnalysisNew::AnalyseFrame (float* frame, TrackResult* out)
{
    if (frame == nullptr || out == nullptr)
        return kInvalidArgumentError;
    // This transform is the last thing Init creates, so its presence shows that the earlier
    // creation steps were passed.
    if (fftCombined == nullptr)
        return kCallOrderError;

    const int N = frameSize;
    const int W = windowLength;
    const int halfN = N / 2;
    float* M = spectrum;
    float* C = combined;

    // Level. Every sample counts by its square; the floor keeps silence at 1e-12.
    double energy = 0.0;
    for (int i = 0; i < W; ++i)
    {
        const double x = frame[i];
        energy += std::max (x * x, 1e-24);
    }
    level = (float) std::sqrt (energy / W);
    // The change is relative to the new level: a doubling gives 0.5, and the first frame after a
    // Reset gives 1.
    levelChange = (level - previousLevel) / (level + 1e-32f);
    previousLevel = level;

    // Magnitude spectrum of the windowed frame, zero-padded to N.
    TrvfVectorOps.MulInPlace (frame, window, W);
    std::memset (M, 0, (size_t) N * sizeof (float));
    std::memcpy (M, frame, (size_t) W * sizeof (float));
    fft->TransformForward (work, M);
    TrvfVectorOps.ComputeMagnitude (M, work, halfN);
    std::memset (M + halfN, 0, (size_t) (N - halfN) * sizeof (float));

    // Keep only the neighbourhoods of the low peaks, and everything above them.
    std::memset (C, 0, (size_t) N * sizeof (float));
    const int Ne = N & ~1;
    // The limits of 25 and 200 Hz in bins, clamped so that copying four bins either side of a peak
    // stays inside the half spectrum. At 44100 Hz and size 8192 they are 6 (raised from 4) and 37.
    const int lo = std::max (6, (int) ((double) Ne * 25.0 / sampleRate));
    const int hi = std::min (halfN - 5, (int) ((double) Ne * 200.0 / sampleRate));
    for (int k = 0; k < std::min (lo, halfN); ++k)
        C[k] = 1e-25f;
    for (int k = lo; k < hi; ++k)
        if (M[k] > M[k - 1] && M[k] >= M[k + 1])
            std::memcpy (C + k - 4, M + k - 4, 9 * sizeof (float));
    const int tail = std::max (0, hi - 4);
    if (tail < halfN)
        std::memcpy (C + tail, M + tail, (size_t) (halfN - tail) * sizeof (float));

    // Autocorrelation of that spectrum over lags in bins: harmonics a lag apart
    // add up at the lag.
    std::memset (C + halfN, 0, (size_t) (N - halfN) * sizeof (float));
    fftCombined->TransformForward (C, C);
    C[0] = C[0] * C[0];
    // Squared magnitudes, whose inverse transform is the autocorrelation. Working upwards in place
    // is possible because entry k is written while later steps read from 2k + 2 on.
    for (int k = 1; k < halfN; ++k)
        C[k] = C[2 * k] * C[2 * k] + C[2 * k + 1] * C[2 * k + 1];
    // The zeroed upper half serves as the imaginary parts.
    std::memset (C + halfN, 0, (size_t) (N - halfN) * sizeof (float));
    TrvfVectorOps.PackSpectrum (work, C, C + halfN, N);
    fftCombined->TransformInverse (C, work);

    // Normalise both to a largest value of 1 and blend the spectrum in.
    auto normalise = [halfN] (float* v)
    {
        // The floor avoids a division by zero for an empty spectrum. Bin 0 is left out of the
        // search, so it may exceed 1 after scaling.
        float largest = 1e-25f;
        for (int k = 1; k < halfN; ++k)
            largest = std::max (largest, v[k]);
        const float scale = halfN <= 1 ? 1e25f : 1.0f / largest;
        for (int k = 0; k < halfN; ++k)
            v[k] *= scale;
    };
    normalise (M);
    normalise (C);
    for (int k = 0; k < halfN; ++k)
        C[k] += 0.25f * M[k];

    // Cut below the first dip (and below 25 Hz): the autocorrelation's lobe at lag 0.
    const int dip = FindFirstDip (C, N, halfN);
    // The later of the two limits wins. Without a dip the 25 Hz limit alone applies, which is bin
    // 4 at 44100 Hz and size 8192.
    const int first = std::min (halfN, std::max ((int) ((double) N * 25.0 / sampleRate), dip));
    std::memset (C + halfN, 0, (size_t) (N - halfN) * sizeof (float));
    std::memset (C, 0, (size_t) first * sizeof (float));

    // The product stays in half, where EstimatePitch measures the width of its peak.
    ComputeHarmonicProduct (C, half, halfN);
    candidate[0] = FindMaxIndex (half, halfN);

    ComputeHarmonicSum (C, work, N, firstSumLag);
    candidate[2] = FindMaxIndex (work, halfN);

    // The autocorrelation peak itself; kept for inspection, no decision reads it.
    const int quarter = N / 4;
    candidate[1] = first < quarter ? first + FindMaxIndex (C + first, quarter - first) : 0;

    EstimatePitch (out);
    return kNoError;
}

void CPTAnalysisNew::EstimatePitch (TrackResult* out)
{
    const int N = frameSize;
    const int halfN = N / 2;
    const float* R = half;
    const float* M = spectrum;
    int a = candidate[0];
    const int d = candidate[2];
    const float previousF0 = out->f0; // P'
    const float binHz = (float) sampleRate / (float) N;

    // Octave check: a candidate that jumped above the recent pitch is taken an
    // octave down when the harmonic sum agrees.
    if (previousOutput > 0.0f && line[0] > 0.0f)
    {
        // With both remembered pitches at 100 Hz the check starts above 180 Hz. After a correction
        // the flag keeps it active for the next frame, even without a new jump.
        if ((float) a * binHz > 0.9f * (line[0] + previousOutput) || octaveFlag)
        {
            octaveFlag = false;
            // The sum's candidate must lie near half of a: for a = 100, d from 35 to 65 fits, and
            // at size 8192 it must also exceed 44.
            if (d > octaveLimit && std::fabs ((float) (a - 2 * d)) <= 0.3f * (float) a)
            {
                a = d;
                octaveFlag = true;
            }
        }
        else
        {
            octaveFlag = false;
        }
    }
    const float fa = (float) a * binHz;

    // Spread: the width of the peak at a quarter of its height, and how little
    // it stands out of its neighbourhood (geometric mean, in logs so that
    // neither underflow nor a zero peak gives NaN).
    const float threshold = 0.25f * R[a];
    int lo = a;
    while (lo > 0 && R[lo] >= threshold)
        --lo;
    int hi = a;
    while (hi < halfN - 1 && R[hi] >= threshold)
        ++hi;
    const int q = (int) ((double) N * 25.0 / sampleRate);
    double standOut = 0.0;
    if (R[a] > 0.0f)
    {
        const int from = std::max (a - q, 1);
        const int to = std::min (a + q, halfN);
        double logSum = 0.0;
        int count = 0;
        for (int i = from; i < to; ++i, ++count)
            logSum += std::log (std::max ((double) R[i], 1e-30));
        if (count > 0)
        {
            const double logG = (logSum - std::log ((double) R[a])) / count;
            standOut = std::min (2.0, std::exp (std::min (50.0, std::log ((double) R[a]) - logG)));
        }
        else
        {
            standOut = 2.0;
        }
    }
    // A peak at twice its surroundings or more adds nothing to the width term. For a width of 8, a
    // = 80 and q = 4 the result is 8 / 10 = 0.8.
    spread = (float) ((double) (hi - lo) / std::max (a / 8, std::max (q, 1)) + 2.0 - standOut);

    // Harmonicity: how far the multiples of the candidate rise above the mean.
    const float P = previousOutput;
    // A ratio of 1 becomes 0 dB below. It is forced when a broad peak leaves the recent pitch (for
    // P = 200, below 150 or above about 267 Hz), when there is no candidate, or when the level is
    // below about 0.0003.
    if ((spread > 1.0f && P > 0.0f && (0.75f * P > fa || 0.75f * fa > P)) || a <= 0 || level * level <= 1e-7f)
    {
        ratio = 1.0f;
    }
    else
    {
        double mean = 0.0;
        for (int k = a; k < halfN; ++k)
            mean += M[k];
        mean /= (double) (halfN - a);
        double T = 0.0;
        int K = 0;
        // The step a is above 0 here, because the branch above takes the other cases; a step of 0
        // would never end this loop.
        for (int k = a; k < N / 4; k += a, ++K)
            T += M[k];
        const double r = K > 0 ? T / (mean * K) : T / mean;
        // A frame without harmonics above the candidate reads as strongly
        // inharmonic rather than as minus infinity.
        ratio = (float) std::min (1e10, std::max (1e-10, std::isfinite (r) ? r : 1e-10));
    }
    // Converts the ratio to decibels: 10 gives 10 dB, and the 3.5 dB limit corresponds to about
    // 2.24.
    float harmonicity = std::log (ratio) * 4.3429446f;

    const bool unvoiced = (harmonicity < 3.5f && fa < 160.0f) || (harmonicity < highVoicingThreshold && fa >= 160.0f);
    if (unvoiced)
    {
        // An unvoiced candidate more than 20 percent away from the previous pitch is replaced by
        // an older one from the history: 100 Hz at 44100 Hz and size 8192 becomes bin 19. With an
        // empty history this gives bin 0 and an f0 of 0.
        if (std::fabs (previousF0 - fa) > 0.2f * previousF0)
            a = (int) ((float) N * line[5] / (float) sampleRate + 0.5f);
        a = std::min (a, halfN - 1);
        previousOutput = previousF0;
        harmonicity = 0.0f;
    }
    else
    {
        // Shifts from the end so that no value is overwritten before it has moved. Only voiced
        // frames enter the history, and through lastPushed each pitch reaches line[0] one voiced
        // frame late.
        for (int i = 9; i > 0; --i)
            line[i] = line[i - 1];
        line[0] = lastPushed;
        lastPushed = previousF0;
        previousOutput = previousF0;
    }
    // The parabola starts one bin below a, hence a - 1 plus the offset: a = 19 with offset 1.2
    // gives 19.2 bins. Bin 0 has no lower neighbour and reports 0 Hz.
    out->f0 = a > 0 ? (InterpolatePeakOffset (M + a - 1) + (float) (a - 1)) * binHz : 0.0f;
    out->harmonicity = harmonicity;
    out->spread = spread;
    out->level = level;
    out->levelChange = levelChange;
    for (int i = 0; i < 3; ++i)
        previousCandidate[i] = candidate[i];
}

TrvError_t CreatePTAnalysisNew (CPTAnalysisNew** out, int sampleRate, int frameSize, int windowLength)
{
    if (out == nullptr)
        return kInvalidArgumentError;
    *out = nullptr;
    // The bit test accepts powers of two: 8192 & 8191 is 0. The window may not exceed the frame
    // size because the frame is copied into a buffer of that size.
    if (sampleRate < 1000 || frameSize < 256 || frameSize > (1 << 20) || (frameSize & (frameSize - 1)) != 0
        || windowLength < 2 || windowLength > frameSize)
        return kInvalidArgumentError;

    // Comes before Init, which allocates and creates its transforms through TrvfVectorOps.
    SetupVectorOps (-1);
    try
    {
        std::unique_ptr<CPTAnalysisNew> analysis (new CPTAnalysisNew (sampleRate, frameSize, windowLength));
        if (analysis->Init() != kNoError)
            return kMemAllocError;
        *out = analysis.release();
    }
    catch (const std::bad_alloc&)
    {
        return kMemAllocError;
    }
    return kNoError;
}
