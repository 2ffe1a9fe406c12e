#include "TestSignals.h"
#include "pvoc/CPhaseVocoderV3mobile.h"
#include "pvoc/PhaseVocoderCommon.h"

#include "CtrvfFFT_If.h"
#include "TrvfVectorOps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

using namespace testsignals;

namespace
{
constexpr double kRate = 44100.0;
using Signal = std::vector<std::vector<float>>;

// Drives a mobile vocoder the way the mobile core does: Init, Reset and the
// hop sizes of factor 1, then the hop sizes of the factor.
class MobileRig
{
public:
    MobileRig (int frameSize, int channelCount) : F (frameSize), C (channelCount) {}

    void Start (int analysisHop, int synthesisHop)
    {
        A = analysisHop;
        ASSERT_EQ (voc.Init (F, A, A, 1.0f, C), kNoError);
        voc.Reset();
        voc.SetHopSizes (F, A, A, 1.0f);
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

    Signal Process (Signal in)
    {
        Signal out (static_cast<size_t> (C));
        for (int pos = 0; pos + A <= static_cast<int> (in[0].size()); pos += A)
            FullHop (in, out, pos);
        return out;
    }

    CPhaseVocoderV3mobile voc;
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
            inPtr[c] = in[c].data() + pos;
            outPtr[c] = hopOut.data() + c * S;
        }
        for (int c = 0; c < C; ++c)
            for (int stage = firstStage; stage < CPhaseVocoderV3mobile::kStageCount; ++stage)
                EXPECT_EQ (voc.ProcessSubStep (inPtr.data(), outPtr.data(), c * 5 + stage), S);
        for (int c = 0; c < C; ++c)
            out[c].insert (out[c].end(), outPtr[c], outPtr[c] + S);
    }
};

double LevelDb (const float* y, int n, double amp)
{
    return 20.0 * std::log10 (Rms (y, n) / (amp / std::sqrt (2.0)));
}
} // namespace

// At factor 1 the synthesis passes the analysis spectrum through: the output
// is the input, delayed by one frame less one hop, on every channel. The
// gains come from a table of float sums, so the match is to a few units of
// float rounding of the half-amplitude signals (measured 2e-5), not 1e-6.
TEST (MobileVocoderTest, PassThroughReturnsTheInputDelayed)
{
    const int F = 4096;
    const int A = F / 4;
    MobileRig rig (F, 2);
    rig.Start (A, A);
    EXPECT_TRUE (rig.voc.IsPassThrough());
    const int n = 40 * A;
    Signal in = { Sine (n, 440.0, kRate, 0.5), HarmonicTone (n, 97.0, kRate, 6, 0.3) };
    const auto out = rig.Process (in);
    const int delay = F - A;
    for (int c = 0; c < 2; ++c)
    {
        double worst = 0.0;
        for (int i = F; i < n; ++i)
            worst = std::fmax (worst, std::fabs (out[c][i] - in[c][i - delay]));
        EXPECT_LT (worst, 5e-5) << "channel " << c;
    }
}

// Bins at and above the cutoff never reach the output: in the pass-through
// synthesis (factor exactly 1) as in the phase-propagating one. The tone
// below the cutoff is the highest partial and must keep its own peak.
TEST (MobileVocoderTest, CutoffRemovesHighBinsInEverySynthesis)
{
    const int F = 4096;
    const int A = F / 4;
    for (const int S : { A, 1280 })
    {
        MobileRig rig (F, 1);
        rig.Start (A, S);
        rig.voc.SetCutoffBin (F / 4); // the output Nyquist of a pitch of 2
        const int n = 60 * A;
        std::vector<float> mix = Sine (n, 3000.0, kRate, 0.3);
        const std::vector<float> high = Sine (n, 17000.0, kRate, 0.3);
        for (int i = 0; i < n; ++i)
            mix[i] += high[i];
        const auto out = rig.Process ({ mix });
        EXPECT_EQ (rig.voc.IsPassThrough(), S == A) << "S " << S;
        const int start = 2 * F;
        const int len = static_cast<int> (out[0].size()) - start;
        ASSERT_GT (len, 4 * F);
        const float* y = out[0].data() + start;
        const double kept = DtftMagnitude (y, len, 3000.0, kRate);
        EXPECT_GT (kept, 0.01 * len) << "S " << S;
        EXPECT_LT (DtftMagnitude (y, len, 17000.0, kRate), kept * 1e-3) << "S " << S;
    }
}

// Stretching changes the duration, not the frequency, the level or the phase
// relations between the harmonics, at every hop the mobile core uses.
TEST (MobileVocoderTest, StretchKeepsFrequencyLevelAndCoherence)
{
    const int F = 4096;
    const double f0 = 196.0;
    struct Case
    {
        int A, S;
    };
    for (const Case tc : { Case { 1024, 512 }, Case { 1024, 1536 }, Case { 512, 1024 }, Case { 128, 512 } })
    {
        MobileRig rig (F, 1);
        rig.Start (tc.A, tc.S);
        const int n = (24 * F / tc.S) * tc.A + F;
        const auto tone = HarmonicTone (n, f0, kRate, 6, 0.5);
        const auto out = rig.Process ({ tone });
        const int start = 2 * F;
        const int len = static_cast<int> (out[0].size()) - start;
        ASSERT_GT (len, 8 * F);
        const float* y = out[0].data() + start;
        const std::string what = "A " + std::to_string (tc.A) + " S " + std::to_string (tc.S);
        EXPECT_NEAR (Cents (PeakFrequency (y, len, kRate, f0 - 6.0, f0 + 6.0), f0), 0.0, 2.0) << what;
        EXPECT_NEAR (20.0 * std::log10 (Rms (y, len) / Rms (tone.data(), n)), 0.0, 1.0) << what;
        EXPECT_GT (HarmonicCoherence (y, len, f0, kRate, 4, 4096, 1024), 0.95) << what;
    }
}

// Hop changes in the middle of a sine, into and out of factor 1, across the
// analysis hops of the grid and across the window change at factor 1.5: the
// level runs on within 1 dB, without NaN and without a click. Leaving 1.5
// puts wide windows over output laid with thin-tailed ones.
TEST (MobileVocoderTest, HopChangesAreSeamless)
{
    const int F = 4096;
    MobileRig rig (F, 1);
    rig.Start (1024, 1024);
    const int n = 200 * 1024;
    Signal in = { Sine (n, 440.0, kRate, 0.5) };
    Signal out (1);
    struct Step
    {
        int A, S;
    };
    int pos = 0;
    for (const Step st : { Step { 1024, 1024 }, Step { 1024, 1331 }, Step { 512, 1126 }, Step { 1024, 768 }, Step { 1024, 1024 }, Step { 256, 1024 }, Step { 512, 384 }, Step { 1024, 1024 }, Step { 1024, 1536 }, Step { 1024, 1024 } })
    {
        rig.SetHops (st.A, st.S);
        for (int h = 0; h < 20; ++h, pos += st.A)
            rig.FullHop (in, out, pos);
    }
    const std::vector<float>& y = out[0];
    // A sine of 0.5 at 440 Hz bends by at most 0.002 per sample.
    EXPECT_LT (WorstBend (y.data() + F, static_cast<int> (y.size()) - F), 0.01);
    for (size_t i = F; i + 1024 <= y.size(); i += 512)
        EXPECT_NEAR (LevelDb (y.data() + i, 1024, 0.5), 0.0, 1.0) << "output frame " << i;
}

// Hop sizes given again unchanged change nothing, not even the factor.
TEST (MobileVocoderTest, UnchangedHopsChangeNothing)
{
    MobileRig rig (4096, 1);
    rig.Start (1024, 1024);
    rig.voc.SetHopSizes (4096, 1024, 1024, 1.3f);
    EXPECT_EQ (rig.voc.GetCurrentFactor(), 1.0f);
    EXPECT_TRUE (rig.voc.IsPassThrough());
}

// Re-synthesising the last frame with every bin its own peak (the freeze)
// sustains the frozen sound at its pitch and level.
TEST (MobileVocoderTest, RepeatedSynthesisSustainsTheFrozenFrame)
{
    const int F = 4096;
    const int A = F / 32;
    MobileRig rig (F, 1);
    rig.Start (A, A);
    rig.voc.SetEveryBinPeak (true);
    EXPECT_FALSE (rig.voc.IsPassThrough());
    const int n = 64 * A;
    Signal in = { Sine (n, 660.0, kRate, 0.4) };
    Signal out (1);
    for (int h = 0; h < 64; ++h)
        rig.FullHop (in, out, h * A);
    out[0].clear();
    for (int h = 0; h < 320; ++h)
        rig.RepeatHop (in, out);
    const int start = F;
    const int len = static_cast<int> (out[0].size()) - start;
    const float* y = out[0].data() + start;
    EXPECT_NEAR (Cents (PeakFrequency (y, len, kRate, 640.0, 680.0), 660.0), 0.0, 2.0);
    EXPECT_NEAR (LevelDb (y, len, 0.4), 0.0, 1.0);
}

// The gain table never holds an infinity or a NaN, even for windows that
// vanish (where the overlap-add sum would be divided by zero).
TEST (MobileVocoderTest, GainTableStaysFiniteForVanishingWindows)
{
    const int L = 1024;
    std::vector<float> zero (L, 0.0f);
    std::vector<float> half (L, 0.0f);
    for (int i = 0; i < L / 2; ++i)
        half[i] = 0.5f;
    for (const auto* w : { &zero, &half })
    {
        std::vector<float> gain (L, -1.0f);
        CPhaseVocoderV3mobile::ComputeOverlapAddNorm (gain.data(), w->data(), w->data(), L, 256);
        for (int i = 0; i < L; ++i)
        {
            ASSERT_TRUE (std::isfinite (gain[i])) << "position " << i;
            EXPECT_GE (gain[i], 0.0f) << "position " << i;
        }
    }
}

// Peak picking with the lighter rules (one candidate range, owner search
// going back one place)
// looks only at the candidates it found: a neighbour past the end of the
// list counts as magnitude 0. The storage beyond the candidates holds values
// that would index far outside the magnitudes.
TEST (MobileVocoderTest, PeakPickingStaysInsideTheCandidateList)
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
            freq[i] = best;
        }
        std::vector<int> peakList (K, 1 << 28);
        std::vector<int> work (K, 1 << 28);
        std::vector<int> owner = freq;
        pvoc::PeakPickSetup<CPhaseVocoderV3mobile::TrvTransientState_t> setup;
        setup.mag = mag.data();
        setup.freq = owner.data();
        setup.cutoff = K;
        setup.N = N;
        setup.K = K;
        setup.twoRanges = false;
        setup.ownerBacktrack = 1;
        const int count = pvoc::PickPeaks (setup, peakList.data(), owner.data(), work.data());
        ASSERT_EQ (count, static_cast<int> (tc.expected.size()));
        for (int i = 0; i < count; ++i)
            EXPECT_EQ (peakList[i], tc.expected[i]);
        for (int i = 0; i < K; ++i)
        {
            int nearest = tc.expected[0];
            for (int p : tc.expected)
                if (std::abs (p - freq[i]) < std::abs (nearest - freq[i]))
                    nearest = p;
            EXPECT_EQ (owner[i], nearest) << "bin " << i;
        }
    }
}

namespace
{
TrvError_t RefuseFft (CtrvfFFT_If** out, int, int, int)
{
    *out = nullptr;
    return kInvalidArgumentError;
}
} // namespace

// Bad sizes and a missing transform fail Init; calls before the hops are set
// (hops of 0 after Reset) do nothing instead of dividing by zero.
TEST (MobileVocoderTest, RefusesBadSetupAndEarlyCalls)
{
    struct Case
    {
        int F, A, S, C;
    };
    for (const Case tc : { Case { 2000, 250, 250, 1 }, Case { 256, 32, 32, 1 }, Case { 2048, 0, 256, 1 }, Case { 2048, 256, 2048, 1 }, Case { 2048, 256, 256, 0 } })
    {
        CPhaseVocoderV3mobile voc;
        EXPECT_EQ (voc.Init (tc.F, tc.A, tc.S, 1.0f, tc.C), kInvalidArgumentError) << tc.F << " " << tc.A << " " << tc.S << " " << tc.C;
    }

    SetupVectorOps (-1);
    const auto saved = TrvfVectorOps.CreateFFT;
    TrvfVectorOps.CreateFFT = RefuseFft;
    CPhaseVocoderV3mobile noFft;
    const TrvError_t status = noFft.Init (2048, 512, 512, 1.0f, 1);
    TrvfVectorOps.CreateFFT = saved;
    EXPECT_EQ (status, kMemAllocError);

    CPhaseVocoderV3mobile voc;
    ASSERT_EQ (voc.Init (2048, 512, 512, 1.0f, 1), kNoError);
    voc.Reset();
    voc.SetSyncMarker (1000);
    EXPECT_FALSE (voc.IsSyncMarkerReached());
    std::vector<float> in (512, 0.5f);
    std::vector<float> out (512, 7.0f);
    float* inPtr[1] = { in.data() };
    float* outPtr[1] = { out.data() };
    for (int step = 0; step < 5; ++step)
        EXPECT_EQ (voc.ProcessSubStep (inPtr, outPtr, step), 0);
    for (const float v : out)
        ASSERT_EQ (v, 7.0f);
}
