#pragma once

#include "TrvfVectorOps.h"

class CtrvfFFT_If;

#include <cmath>

// Building blocks shared by the phase vocoders of the engine.
//
// Notation: F frame size, H = F/2, N FFT size (N = F), K = N/2 bins below
// Nyquist, A analysis hop, S synthesis hop. Spectra are packed (element 0 the
// value at DC, 1 the value at Nyquist, 2k and 2k+1 bin k). Magnitude and phase
// rows have K+1 entries, bin K being Nyquist.
//
// Everything here works on caller storage, allocates nothing, locks nothing
// and throws nothing; array arithmetic goes through the vector table, which
// the caller has set up.
namespace pvoc
{
constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 6.28318530717959f;

// Copies n floats (nothing for n <= 0 or dst == src).
void CopyFloats (float* dst, const float* src, int n);

// Whether Init may size a vocoder: a power-of-two frame of 512 to 32768,
// hops of 1 .. frame/2 and at least one channel.
bool IsValidSetup (int frameSize, int analysisHop, int synthesisHop, int channels);

// Moves len - by floats of buf left by `by` and zeroes the last `by`.
void ShiftLeft (float* buf, int len, int by);

// Shifts one channel's input frame (F floats) left by A and copies A new
// samples from src (when not null) into its last A places.
void ShiftInFrame (float* frame, int F, int A, const float* src);

// cosTable[i] = cos(2 pi i / (F-1)) for i < F; angle and sine are F-float
// work rows.
void BuildCosTable (float* cosTable, float* angle, float* sine, int F);

// expected[k] = 2 pi A k / N for k < N: the phase advance of bin k over one
// analysis hop.
void BuildExpectedAdvance (float* expected, int N, int A);

// The cutoff bin limited to 0 .. N/2.
int LimitCutoffBin (int bin, int N);

// The sync marker's offset from the analysis-hop grid:
// max(((position + A/2) mod A) - A/2, -A/2), A taken as 1 before any hop.
int MarkerOffset (int position, int A);

// Channel 0's phase analysis: phase (K+1 values) of the spectrum, the
// measured advance of each bin against the previous analysis phases
// (ComputePhaseAdvance), then the DC and Nyquist phases (0 or pi by their
// sign) and the phases kept as the new analysis phases.
void AnalysePhases (float* phase, float* adv, float* anaPhase, const float* expected, const float* spectrum, int K);

// Every bin below cutoff its own peak and its own owner; returns the count.
int EveryBinPeaks (int* peaks, int* owner, int cutoff);

// Zero-phase windowing of one frame into dst (N floats): the newer half of
// frame x window first, the older half at the end, zeros between.
void WindowZeroPhase (float* dst, const float* frame, const float* window, int F, int N);

// The packed spectrum / N of one frame windowed zero-phase (WindowZeroPhase
// into work, N floats, which keeps the windowed frame).
void TransformZeroPhase (CtrvfFFT_If& transform, float* spectrum, float* work, const float* frame, const float* window, int F, int N);

// The pass-through synthesis of one channel into Y (N floats): the unchanged
// analysis spectrum transformed back, with the bins from cutoff to K-1
// zeroed (the output resampler would fold them back below the output
// Nyquist when it raises the pitch). Without a cutoff below K the result is
// the windowed frame itself, which the input frame still holds: it is
// rebuilt instead of running an inverse transform.
void SynthesizePassThrough (CtrvfFFT_If& transform, float* Y, const float* spectrum, const float* frame, const float* window, int cutoff, int F, int N);

// Undoes the zero-phase rotation of a synthesised frame (N floats, changed in
// place by the window) and adds it, windowed, into acc[0 .. F).
void OverlapAddZeroPhase (float* acc, float* frame, const float* window, int F, int N);

// Hamming values 0.53836 - 0.46164 cos(2 pi i/(F-1)) from the cosine table.
void BuildHamming (float* dst, const float* cosTable, int F);

// Magnitudes of the K bins (K+1 values); DC and Nyquist hold half their
// absolute values so that the DC and Nyquist restore doubles them back.
void ComputeMagnitudes (float* mag, const float* spectrum, int K);

// adv[k] = expected[k] + wrap(phase[k] - previous[k] - expected[k]) for
// k < K, adv[0] = 0: the measured phase advance of each bin over one hop.
void ComputePhaseAdvance (float* adv, const float* phase, const float* previous, const float* expected, int K);

// Frequency estimate of each bin below count, in bins: the nearest bin to the
// measured advance, bins whose estimate is below 1 pointing to themselves and
// every estimate capped at K-1.
void EstimateBinFrequencies (int* f, const float* adv, int count, int N, int A, int K);

// Peak picking on the instantaneous-frequency estimates. State is the
// vocoder's per-bin transient-state type (32 bits).
template <typename State>
struct PeakPickSetup
{
    const float* mag = nullptr; // magnitudes, K+1 values
    const int* freq = nullptr; // frequency estimate per bin below cutoff
    int cutoff = 0; // bins at and above it are not considered
    int N = 0;
    int K = 0;
    // Bins whose region was in state 2 or 3 last frame are forced candidates
    // and forced peaks (a transient region keeps its peak); null for none.
    const State* forced = nullptr;
    // True for the full rule set (a second candidate range between M and 2M);
    // false for the lighter rule (one range, the left neighbour of bin M taken
    // from what the offsets row held before).
    bool twoRanges = true;
    // How many places the owner search goes back after a match.
    int ownerBacktrack = 3;
    // An estimate below where the search starts is followed back down to its
    // nearest peak (see AssignOwners).
    bool ownerFollowsBack = false;
};

// Fills peaks (ascending, count returned, at least 1 when cutoff >= 1; the
// list doubles as the candidate list while picking) and owner (per bin below
// cutoff, the peak nearest its frequency estimate). The top region always
// reaches the cutoff: cutoff-1 is added above the highest selected peak
// rather than put in its place, so that a strong highest partial (a tone
// below a lowered cutoff) keeps its own region instead of following the
// rotation of a quiet bin at the cutoff: in its place a pure tone raised an
// octave came out 4 to 11 dB low and wavering. With no peak selected the
// last candidate gives its place to cutoff-1. owner may be the same
// array as setup.freq; work (K ints) holds the bin offsets from bin M on and
// then the selected peaks. Candidate entries past the end of the list are
// never read: a missing neighbour counts as magnitude 0 and a missing upper
// candidate leaves the region open up to the cutoff.
template <typename State>
int PickPeaks (const PeakPickSetup<State>& setup, int* peaks, int* owner, int* work);

// owner[l] for l < cutoff: the peak whose bin is nearest the frequency
// estimate f[l] (ties to the lower peak), searched upwards from `backtrack`
// places below the last bin's owner. After a quiet bin whose estimate points
// far up, the bins after it go to peaks above their own, one place lower per
// bin; with followBack an estimate below the start of the search is followed
// back down to its nearest peak.
void AssignOwners (int* owner, const int* f, const int* peaks, int peakCount, int cutoff, int backtrack, bool followBack = false);

// Y = X rotated by the rotation of the peak that owns each bin, for bins
// from .. to-1 (packed layouts).
void RotateBins (float* Y, const float* X, const int* owner, const float* peakCos, const float* peakSin, int from, int to);

// The unchanged analysis spectrum for a pass-through synthesis, with the bins
// from cutoff to K-1 zeroed: the output resampler would fold them back below
// the output Nyquist when it raises the pitch.
void PassThroughWithCutoff (float* dst, const float* spectrum, int N, int cutoff);

// New phase of each peak and its rotation from the analysis phase.
// state: per bin the transient state (value 2 resets the peak's phase to the
// analysis phase on a new frame and is turned back to 0 in a repeated
// synthesis), or null. adv (the measured advance per bin) is only read. trig is 3 rows of at least peakCount floats (rotation,
// sine, cosine); rotation, peakCos and peakSin are written at the peak bins.
template <typename State>
void ComputePeakRotations (const int* peaks,
                           int peakCount,
                           State* state,
                           bool newFrame,
                           const float* adv,
                           const float* anaPhase,
                           const float* synPhase,
                           const float* expected,
                           float factor,
                           float* newPhase,
                           float* trig0,
                           float* trig1,
                           float* trig2,
                           float* rotation,
                           float* peakCos,
                           float* peakSin)
{
    const float negInvTwoPi = -0.159154943091895f;
    for (int i = 0; i < peakCount; ++i)
    {
        const int p = peaks[i];
        if (state != nullptr && static_cast<int> (state[p]) == 2)
        {
            if (newFrame)
            {
                // The analysis phase, in the turn nearest the previous
                // synthesis phase plus the expected advance. The jump is kept
                // apart from the measured advance: a repeated synthesis of
                // this frame must go on at the region's own frequency, not
                // repeat the one-off jump.
                const float o = expected[p];
                const float t = anaPhase[p] - synPhase[p] - o + kPi;
                const float jump = std::floor (t * negInvTwoPi) * kTwoPi + t + kPi + o;
                newPhase[i] = jump + synPhase[p];
                continue;
            }
            state[p] = static_cast<State> (0);
        }
        newPhase[i] = adv[p] * factor + synPhase[p];
    }
    TrvfVectorOps.WrapPhase (newPhase, newPhase, peakCount);
    for (int i = 0; i < peakCount; ++i)
    {
        const int p = peaks[i];
        const float r = newPhase[i] - anaPhase[p];
        rotation[p] = r;
        trig0[i] = r;
    }
    TrvfVectorOps.ComputeSinCos (trig1, trig2, trig0, peakCount);
    for (int i = 0; i < peakCount; ++i)
    {
        const int p = peaks[i];
        peakCos[p] = trig2[i];
        peakSin[p] = trig1[i];
    }
}

namespace detail
{
inline int AbsDiff (int a, int b) { return a > b ? a - b : b - a; }
} // namespace detail

template <typename State>
int PickPeaks (const PeakPickSetup<State>& setup, int* peaks, int* owner, int* work)
{
    using detail::AbsDiff;
    const int cutoff = setup.cutoff < setup.K ? setup.cutoff : setup.K;
    if (cutoff < 1)
        return 0;
    const int N = setup.N;
    const int K = setup.K;
    const float* mag = setup.mag;
    const int* f = setup.freq;
    auto forced = [&setup] (int bin)
    {
        if (setup.forced == nullptr)
            return false;
        const int s = static_cast<int> (setup.forced[bin]);
        return s == 2 || s == 3;
    };
    auto magOf = [&] (int position, int count) { return position < count ? mag[peaks[position]] : 0.0f; };

    const int M = N / 256 > 1 ? N / 256 : 1;
    work[0] = 1;

    // Candidates: the low group, then bins whose estimate points to
    // themselves or below while the lower neighbour points above.
    int Q = 0;
    for (int i = 1; i < M && i < cutoff; ++i)
        peaks[Q++] = i;
    for (int i = M; i < cutoff; ++i)
        work[i] = f[i] - i;
    if (setup.twoRanges)
    {
        for (int i = M; i < cutoff; ++i)
        {
            const bool falls = i < 2 * M ? (work[i] <= 0 && (i == M || work[i - 1] >= 0))
                                         : (work[i] <= 0 && work[i - 1] > 0);
            if (falls || forced (i))
                peaks[Q++] = i;
        }
    }
    else
    {
        for (int i = M; i < cutoff; ++i)
            if (work[i] <= 0 && work[i - 1] > 0)
                peaks[Q++] = i;
    }

    int P = 0;
    if (Q > 0)
    {
        int g = 0;
        while (g < Q && peaks[g] < N / 64)
            work[P++] = peaks[g++];
        if (P == 0 || g == 1)
        {
            if (Q > 1)
            {
                const float m1 = mag[peaks[1]];
                if (magOf (2, Q) <= m1 || mag[peaks[0]] > m1)
                    work[P++] = peaks[1];
            }
            g = 2;
        }

        // Low regions: a peak must dominate the edges of its region.
        if (g < Q)
        {
            int o = peaks[g];
            int r = o > 1 ? o : 1;
            const int below = peaks[g - 1];
            while (r > 0 && AbsDiff (f[r], o) < AbsDiff (f[r], below))
                --r;
            int L = r + 1;
            while (g < Q && o < N / 8)
            {
                o = peaks[g];
                const int w = o > 1 ? o : 1;
                const int next = g + 1 < Q ? peaks[g + 1] : (1 << 29);
                r = w;
                if (AbsDiff (f[w], o) < AbsDiff (f[w], next))
                {
                    for (;;)
                    {
                        if (r >= K - 1)
                            break;
                        ++r;
                        if (r > cutoff - 2 || AbsDiff (f[r], next) <= AbsDiff (f[r], o))
                            break;
                    }
                }
                int R = r - 1 < cutoff - 2 ? r - 1 : cutoff - 2;
                if (R < 0)
                    R = 0;
                if (L > K)
                    L = K;
                if (mag[w] >= mag[L] && mag[w] >= mag[R])
                    work[P++] = w;
                L = R + 1;
                ++g;
                if (g < Q)
                    o = peaks[g];
            }
        }

        // The rest: local maxima among the candidates.
        if (g < 1)
            g = 1;
        while (g < Q && peaks[g] < cutoff)
        {
            const int p = peaks[g];
            if ((magOf (g + 1, Q) <= mag[p] && mag[peaks[g - 1]] <= mag[p]) || forced (p))
                work[P++] = p;
            ++g;
        }
        // The top region always reaches the cutoff.
        if (P > 0 && work[P - 1] < cutoff - 1)
            work[P++] = cutoff - 1;
        else
            work[P > 0 ? P - 1 : 0] = cutoff - 1;
    }

    if (P == 0)
    {
        // Nothing selected: the candidates are the peaks, the last of them
        // giving its place to the cutoff.
        P = Q > 1 ? Q : 1;
        peaks[P - 1] = cutoff - 1;
    }
    else
    {
        for (int i = 0; i < P; ++i)
            peaks[i] = work[i];
    }

    AssignOwners (owner, f, peaks, P, cutoff, setup.ownerBacktrack, setup.ownerFollowsBack);
    return P;
}
} // namespace pvoc
