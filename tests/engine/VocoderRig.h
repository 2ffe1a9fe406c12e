#pragma once

#include "ScopedFftRefusal.h"
#include "TestSignals.h"
#include "pvoc/CPhaseVocoderV3.h"
#include "pvoc/CPhaseVocoderV3mobile.h"
#include "pvoc/PhaseVocoderCommon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <vector>

// Drives either phase vocoder (the efficient one or the mobile one) hop by
// hop the way its core does, for the vocoder tests; and the checks both
// vocoders must pass, each taking what differs between them (frame and hop
// sizes, tolerances) as arguments.
namespace vocoderrig
{
constexpr double kRate = 44100.0;
using Signal = std::vector<std::vector<float>>;

// The first hop sizes each core gives its vocoder after Reset: the efficient
// core tapers the first frame in.
inline void PrimeHops (CPhaseVocoderV3& voc, int F, int A)
{
    voc.SetTaperFlag (true);
    voc.SetHopSizes (F, A, A, 1.0f);
    voc.SetTaperFlag (false);
}

inline void PrimeHops (CPhaseVocoderV3mobile& voc, int F, int A) { voc.SetHopSizes (F, A, A, 1.0f); }

inline int RunStage (CPhaseVocoderV3& voc, float** in, float** out, int step) { return voc.ProcessSubStep (in, nullptr, out, step); }

inline int RunStage (CPhaseVocoderV3mobile& voc, float** in, float** out, int step) { return voc.ProcessSubStep (in, out, step); }

// Init, Reset and the hop sizes of factor 1, then the hop sizes of the factor.
template <class Vocoder>
class VocoderRig
{
public:
    VocoderRig (int frameSize, int channelCount) : F (frameSize), C (channelCount) {}

    void Start (int analysisHop, int synthesisHop)
    {
        A = analysisHop;
        S = analysisHop;
        ASSERT_EQ (voc.Init (F, A, A, 1.0f, C), kNoError);
        voc.Reset();
        PrimeHops (voc, F, A);
        if (synthesisHop != A)
            SetHops (A, synthesisHop);
    }

    void SetHops (int analysisHop, int synthesisHop)
    {
        A = analysisHop;
        S = synthesisHop;
        voc.SetHopSizes (F, A, S, static_cast<float> (S) / static_cast<float> (A));
    }

    // One full hop of every channel: A frames in from position pos, S out.
    void FullHop (Signal& in, Signal& out, int pos) { RunSteps (in, out, pos, 0); }

    // A re-synthesis of the last analysed frame (stages 3 and 4 only).
    void RepeatHop (Signal& in, Signal& out) { RunSteps (in, out, 0, 3); }

    // Every whole hop of the input.
    Signal Process (Signal in)
    {
        Signal out (static_cast<size_t> (C));
        for (int pos = 0; pos + A <= static_cast<int> (in[0].size()); pos += A)
            FullHop (in, out, pos);
        return out;
    }

    Vocoder voc;
    int F;
    int C;
    int A = 0;
    int S = 0;

private:
    void RunSteps (Signal& in, Signal& out, int pos, int firstStage)
    {
        std::vector<float*> inPtr (static_cast<size_t> (C));
        std::vector<float*> outPtr (static_cast<size_t> (C));
        std::vector<float> hopOut (static_cast<size_t> (C * S));
        for (int c = 0; c < C; ++c)
        {
            inPtr[static_cast<size_t> (c)] = in[static_cast<size_t> (c)].data() + pos;
            outPtr[static_cast<size_t> (c)] = hopOut.data() + c * S;
        }
        for (int c = 0; c < C; ++c)
            for (int stage = firstStage; stage < Vocoder::kStageCount; ++stage)
                EXPECT_EQ (RunStage (voc, inPtr.data(), outPtr.data(), c * 5 + stage), S);
        for (int c = 0; c < C; ++c)
            out[static_cast<size_t> (c)].insert (out[static_cast<size_t> (c)].end(), outPtr[static_cast<size_t> (c)], outPtr[static_cast<size_t> (c)] + S);
    }
};

// Level of a sine of amplitude amp, in dB.
inline double LevelDb (const float* y, int n, double amp)
{
    return 20.0 * std::log10 (testsignals::Rms (y, n) / (amp / std::sqrt (2.0)));
}

// At factor 1 the synthesis passes the analysis spectrum through: the output
// is the input, delayed by one frame less one hop, on every channel, to
// within maxError.
template <class Vocoder>
void ExpectPassThroughReturnsTheInputDelayed (int F, int A, double maxError)
{
    VocoderRig<Vocoder> rig (F, 2);
    rig.Start (A, A);
    EXPECT_TRUE (rig.voc.IsPassThrough());
    const int n = 40 * A;
    const Signal in = { testsignals::Sine (n, 440.0, kRate, 0.5), testsignals::HarmonicTone (n, 97.0, kRate, 6, 0.3) };
    const auto out = rig.Process (in);
    EXPECT_TRUE (rig.voc.IsPassThrough());
    const int delay = F - A;
    for (size_t c = 0; c < 2; ++c)
    {
        double worst = 0.0;
        for (int i = F; i < n; ++i)
            worst = std::fmax (worst, std::fabs (out[c][static_cast<size_t> (i)] - in[c][static_cast<size_t> (i - delay)]));
        EXPECT_LT (worst, maxError) << "channel " << c;
    }
}

// Bins at and above the cutoff never reach the output, in the pass-through
// synthesis (S == A) and in the phase-propagating one (stretchedHop); the
// tone below the cutoff keeps its level. Measured from `start` frames on.
template <class Vocoder>
void ExpectCutoffRemovesHighBins (int F, int A, int stretchedHop, int start)
{
    for (const int S : { A, stretchedHop })
    {
        VocoderRig<Vocoder> rig (F, 1);
        rig.Start (A, S);
        rig.voc.SetCutoffBin (F / 4); // the output Nyquist of a pitch of 2
        const int n = 60 * A;
        std::vector<float> mix = testsignals::Sine (n, 3000.0, kRate, 0.3);
        const std::vector<float> high = testsignals::Sine (n, 17000.0, kRate, 0.3);
        for (size_t i = 0; i < mix.size(); ++i)
            mix[i] += high[i];
        const auto out = rig.Process ({ mix });
        EXPECT_EQ (rig.voc.IsPassThrough(), S == A) << "S " << S;
        const int len = static_cast<int> (out[0].size()) - start;
        ASSERT_GT (len, 4 * F);
        const float* y = out[0].data() + start;
        const double kept = testsignals::DtftMagnitude (y, len, 3000.0, kRate);
        EXPECT_GT (kept, 0.01 * len) << "S " << S;
        EXPECT_LT (testsignals::DtftMagnitude (y, len, 17000.0, kRate), kept * 1e-3) << "S " << S;
    }
}

// Re-synthesising the last frame with every bin its own peak (the freeze)
// sustains the frozen sound at its pitch and level. The hop is the one the
// cores use while frozen (F/32), short enough for every bin of a partial's
// main lobe to measure the partial's own frequency.
template <class Vocoder>
void ExpectRepeatedSynthesisSustainsTheFrozenFrame()
{
    const int F = 4096;
    const int A = F / 32;
    VocoderRig<Vocoder> rig (F, 1);
    rig.Start (A, A);
    rig.voc.SetEveryBinPeak (true);
    EXPECT_FALSE (rig.voc.IsPassThrough());
    const int n = 64 * A;
    Signal in = { testsignals::Sine (n, 660.0, kRate, 0.4) };
    Signal out (1);
    for (int h = 0; h < 64; ++h)
        rig.FullHop (in, out, h * A);
    out[0].clear();
    for (int h = 0; h < 320; ++h)
        rig.RepeatHop (in, out);
    const int start = F;
    const int len = static_cast<int> (out[0].size()) - start;
    const float* y = out[0].data() + start;
    EXPECT_NEAR (testsignals::Cents (testsignals::PeakFrequency (y, len, kRate, 640.0, 680.0), 660.0), 0.0, 2.0);
    EXPECT_NEAR (LevelDb (y, len, 0.4), 0.0, 1.0);
}

struct Hops
{
    int A, S;
};

// A steady harmonic tone (196 Hz, six partials, over no noise and over a
// faint noise floor) holds no transient: once the tone fills the frame and
// the comparison frame, every bin of each partial's main lobe belongs to a
// region in state 0 at every hop the core uses. The transient sums are taken
// per owning peak: quiet bins between the partials may point far away and
// belong to distant peaks, and a walk over runs of bins would end a
// partial's region at such a bin, judge the partial by the quiet bins before
// it (whose flux against their own small energy is large) and hold or reset
// a steady partial.
template <class Vocoder>
void ExpectSteadyTonesHoldNoTransient (int F, std::initializer_list<Hops> hops)
{
    const double f0 = 196.0;
    const int partials = 6;
    for (const Hops h : hops)
        for (const double noise : { 0.0, 0.003 })
        {
            VocoderRig<Vocoder> rig (F, 1);
            rig.Start (h.A, h.S);
            const int count = 8 * F / h.A + 200;
            Signal in = { testsignals::HarmonicTone (count * h.A + F, f0, kRate, partials, 0.5) };
            unsigned seed = 1;
            for (float& v : in[0])
            {
                seed = seed * 1664525u + 1013904223u;
                v += static_cast<float> (noise * (static_cast<double> (seed >> 8) / 8388608.0 - 1.0));
            }
            Signal out (1);
            int frames = 0;
            int unsteady = 0;
            for (int k = 0; k < count; ++k)
            {
                rig.FullHop (in, out, k * h.A);
                if ((k + 1) * h.A < 2 * F)
                    continue;
                ++frames;
                const int* owners = rig.voc.GetOwners();
                const auto* states = rig.voc.GetTransientStates();
                bool steady = true;
                for (int p = 1; p <= partials; ++p)
                {
                    const int centre = static_cast<int> (std::lround (f0 * p * F / kRate));
                    for (int bin = centre - 1; bin <= centre + 1; ++bin)
                        steady = steady && states[owners[bin]] == 0;
                }
                unsteady += steady ? 0 : 1;
            }
            EXPECT_EQ (unsteady, 0) << "of " << frames << " frames at A " << h.A << " S " << h.S << ", noise " << noise;
        }
}

// Runs a sine of 0.5 at 440 Hz through hopsPerStep hops at each of the hop
// sizes in turn and checks the level runs on within 1 dB, without NaN and
// without a click.
template <class Vocoder>
void ExpectHopChangesAreSeamless (VocoderRig<Vocoder>& rig, std::initializer_list<Hops> steps, int hopsPerStep)
{
    int total = rig.F;
    for (const Hops st : steps)
        total += st.A * hopsPerStep;
    Signal in = { testsignals::Sine (total, 440.0, kRate, 0.5) };
    Signal out (1);
    int pos = 0;
    for (const Hops st : steps)
    {
        rig.SetHops (st.A, st.S);
        for (int h = 0; h < hopsPerStep; ++h, pos += st.A)
            rig.FullHop (in, out, pos);
    }
    const std::vector<float>& y = out[0];
    const size_t F = static_cast<size_t> (rig.F);
    // A sine of 0.5 at 440 Hz bends by at most 0.002 per sample.
    EXPECT_LT (testsignals::WorstBend (y.data() + F, static_cast<int> (y.size() - F)), 0.01);
    for (size_t i = F; i + 1024 <= y.size(); i += 512)
        EXPECT_NEAR (LevelDb (y.data() + i, 1024, 0.5), 0.0, 1.0) << "output frame " << i;
}

// Init refuses frame sizes that are no power of two or below 512, a hop of
// 0, a synthesis hop as long as the frame and no channels.
template <class Vocoder>
void ExpectInitRefusesBadSizes()
{
    struct Case
    {
        int F, A, S, C;
    };
    for (const Case tc : { Case { 2000, 250, 250, 1 }, Case { 256, 32, 32, 1 }, Case { 2048, 0, 256, 1 }, Case { 2048, 256, 2048, 1 }, Case { 2048, 256, 256, 0 } })
    {
        Vocoder voc;
        EXPECT_EQ (voc.Init (tc.F, tc.A, tc.S, 1.0f, tc.C), kInvalidArgumentError) << tc.F << " " << tc.A << " " << tc.S << " " << tc.C;
    }
}

// Without its transform a vocoder could only output silence: Init fails
// instead of reporting success.
template <class Vocoder>
void ExpectInitFailsWithoutTheFft()
{
    ScopedFftRefusal refusal;
    struct Case
    {
        int F, A, C;
    };
    for (const Case tc : { Case { 2048, 256, 2 }, Case { 2048, 512, 1 } })
    {
        Vocoder voc;
        EXPECT_EQ (voc.Init (tc.F, tc.A, tc.A, 1.0f, tc.C), kMemAllocError) << tc.A << " " << tc.C;
    }
}

// Peak picking looks only at the candidates it found: a neighbour past the
// end of the list counts as magnitude 0. The list's storage beyond the
// candidates holds values that would index far outside the magnitudes.
// `rules` carries the rule set (twoRanges, ownerBacktrack) under test.
template <class State>
void ExpectPeakPickingStaysInsideTheCandidateList (pvoc::PeakPickSetup<State> rules)
{
    const int N = 512;
    const int K = N / 2;
    struct Case
    {
        std::vector<int> truePeaks;
        std::vector<int> expected;
    };
    const std::vector<Case> cases = {
        { { 20, 100, 200 }, { 1, 20, 200, K - 1 } }, // last candidate, upper neighbour missing
        { { 20 }, { 1, 20, K - 1 } }, // only one candidate after the low group
    };
    for (const Case& tc : cases)
    {
        std::vector<float> mag (K + 1, 0.01f);
        mag[1] = 0.1f;
        mag[20] = 1.0f;
        mag[100] = 0.5f;
        mag[200] = 0.8f;
        // Each bin's frequency estimate points to the nearest true peak.
        std::vector<int> freq (K);
        for (int i = 0; i < K; ++i)
        {
            int best = tc.truePeaks[0];
            for (int p : tc.truePeaks)
                if (std::abs (p - i) < std::abs (best - i))
                    best = p;
            freq[static_cast<size_t> (i)] = best;
        }
        std::vector<int> peakList (K, 1 << 28);
        std::vector<int> work (K, 1 << 28);
        std::vector<int> owner = freq;
        pvoc::PeakPickSetup<State> setup = rules;
        setup.mag = mag.data();
        setup.freq = owner.data();
        setup.cutoff = K;
        setup.N = N;
        setup.K = K;
        const int count = pvoc::PickPeaks (setup, peakList.data(), owner.data(), work.data());
        ASSERT_EQ (count, static_cast<int> (tc.expected.size()));
        for (size_t i = 0; i < static_cast<size_t> (count); ++i)
            EXPECT_EQ (peakList[i], tc.expected[i]);
        // Every bin belongs to the peak nearest its estimate.
        for (int i = 0; i < K; ++i)
        {
            int nearest = tc.expected[0];
            for (int p : tc.expected)
                if (std::abs (p - freq[static_cast<size_t> (i)]) < std::abs (nearest - freq[static_cast<size_t> (i)]))
                    nearest = p;
            EXPECT_EQ (owner[static_cast<size_t> (i)], nearest) << "bin " << i;
        }
    }
}
} // namespace vocoderrig
