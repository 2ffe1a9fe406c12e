#include "TestSignals.h"
#include "pvoc/CPhaseVocoderV3.h"
#include "pvoc/PhaseVocoderCommon.h"

#include "CtrvfFFT_If.h"
#include "TrvfVectorOps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace testsignals;

namespace
{
constexpr double kRate = 44100.0;

// Drives a vocoder the way the efficient core does: Init, Reset, hops with
// the taper, then the hop sizes of the factor.
class VocoderRig
{
public:
    VocoderRig (int frameSize, int channelCount) : F (frameSize), C (channelCount) {}

    void Start (int analysisHop, int synthesisHop)
    {
        A = analysisHop;
        ASSERT_EQ (voc.Init (F, A, A, 1.0f, C), kNoError);
        voc.Reset();
        voc.SetTaperFlag (true);
        voc.SetHopSizes (F, A, A, 1.0f);
        voc.SetTaperFlag (false);
        S = synthesisHop;
        if (S != A)
            voc.SetHopSizes (F, A, S, static_cast<float> (S) / static_cast<float> (A));
    }

    // One full hop of every channel: A frames in from position pos, S out.
    void FullHop (std::vector<std::vector<float>>& in, std::vector<std::vector<float>>& out, int pos)
    {
        RunSteps (in, out, pos, 0);
    }

    // A re-synthesis of the last analysed frame (stages 3 and 4 only).
    void RepeatHop (std::vector<std::vector<float>>& in, std::vector<std::vector<float>>& out)
    {
        RunSteps (in, out, 0, 3);
    }

    std::vector<std::vector<float>> Process (std::vector<std::vector<float>> in)
    {
        std::vector<std::vector<float>> out (static_cast<size_t> (C));
        const int hops = static_cast<int> (in[0].size()) / A;
        for (int h = 0; h < hops; ++h)
            FullHop (in, out, h * A);
        return out;
    }

    CPhaseVocoderV3 voc;
    int F;
    int C;
    int A = 0;
    int S = 0;

private:
    void RunSteps (std::vector<std::vector<float>>& in, std::vector<std::vector<float>>& out, int pos, int firstStage)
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
            for (int stage = firstStage; stage < CPhaseVocoderV3::kStageCount; ++stage)
                EXPECT_EQ (voc.ProcessSubStep (inPtr.data(), nullptr, outPtr.data(), c * 5 + stage), S);
        for (int c = 0; c < C; ++c)
            out[c].insert (out[c].end(), outPtr[c], outPtr[c] + S);
    }
};
} // namespace

// At factor 1 the synthesis passes the analysis spectrum through: the output
// is the input, delayed by one frame less one hop, on every channel.
TEST (PhaseVocoderTest, PassThroughReturnsTheInputDelayed)
{
    const int F = 2048;
    const int A = 256;
    VocoderRig rig (F, 2);
    rig.Start (A, A);
    const int n = 40 * A;
    std::vector<std::vector<float>> in = { Sine (n, 440.0, kRate, 0.5), HarmonicTone (n, 97.0, kRate, 6, 0.3) };
    const auto out = rig.Process (in);
    EXPECT_TRUE (rig.voc.IsPassThrough());
    const int delay = F - A;
    for (int c = 0; c < 2; ++c)
    {
        double worst = 0.0;
        for (int i = F; i < n; ++i)
            worst = std::fmax (worst, std::fabs (out[c][i] - in[c][i - delay]));
        EXPECT_LT (worst, 1e-5) << "channel " << c;
    }
}

// Bins at and above the cutoff never reach the output: in the pass-through
// synthesis (factor exactly 1) as in the phase-propagating one.
TEST (PhaseVocoderTest, CutoffRemovesHighBinsInEverySynthesis)
{
    const int F = 2048;
    const int A = 256;
    struct Case
    {
        const char* name;
        int synthesisHop;
    };
    for (const Case& tc : { Case { "pass-through", A }, Case { "stretched", 320 } })
    {
        VocoderRig rig (F, 1);
        rig.Start (A, tc.synthesisHop);
        rig.voc.SetCutoffBin (F / 4); // output Nyquist of a pitch of 2
        const int n = 60 * A;
        std::vector<float> low = Sine (n, 3000.0, kRate, 0.3);
        std::vector<float> high = Sine (n, 17000.0, kRate, 0.3);
        for (int i = 0; i < n; ++i)
            low[i] += high[i];
        const auto out = rig.Process ({ low });
        const int start = 3 * F;
        const int len = static_cast<int> (out[0].size()) - start;
        ASSERT_GT (len, 4 * F);
        const float* y = out[0].data() + start;
        const double kept = DtftMagnitude (y, len, 3000.0, kRate);
        const double removed = DtftMagnitude (y, len, 17000.0, kRate);
        EXPECT_GT (kept, 0.01 * len) << tc.name;
        EXPECT_LT (removed, kept * 1e-3) << tc.name;
        EXPECT_EQ (rig.voc.IsPassThrough(), tc.synthesisHop == A) << tc.name;
    }
}

// Stretching changes the duration, not the frequency or the level.
TEST (PhaseVocoderTest, StretchKeepsFrequencyAndLevel)
{
    const int F = 4096;
    const int A = 512;
    for (const int S : { 256, 1024, 2048 })
    {
        VocoderRig rig (F, 1);
        rig.Start (A, S);
        const int n = 120 * A;
        const auto out = rig.Process ({ Sine (n, 440.0, kRate, 0.5) });
        ASSERT_EQ (static_cast<int> (out[0].size()), 120 * S);
        const int start = 2 * F + 8 * S;
        const int len = 16384;
        ASSERT_LE (start + len, static_cast<int> (out[0].size()));
        const float* y = out[0].data() + start;
        EXPECT_NEAR (Cents (PeakFrequency (y, len, kRate, 420.0, 460.0), 440.0), 0.0, 2.0) << "S " << S;
        EXPECT_NEAR (20.0 * std::log10 (Rms (y, len) / (0.5 / std::sqrt (2.0))), 0.0, 1.0) << "S " << S;
    }
}

// Re-synthesising the last frame with every bin its own peak (the freeze)
// sustains the frozen sound at its pitch and level. The hop is the one the
// core uses while frozen (F/32), short enough for every bin of a partial's
// main lobe to measure the partial's own frequency.
TEST (PhaseVocoderTest, RepeatedSynthesisSustainsTheFrozenFrame)
{
    const int F = 4096;
    const int A = F / 32;
    VocoderRig rig (F, 1);
    rig.Start (A, A);
    rig.voc.SetEveryBinPeak (true);
    EXPECT_FALSE (rig.voc.IsPassThrough());
    const int n = 64 * A;
    std::vector<std::vector<float>> in = { Sine (n, 660.0, kRate, 0.4) };
    std::vector<std::vector<float>> out (1);
    for (int h = 0; h < 64; ++h)
        rig.FullHop (in, out, h * A);
    out[0].clear();
    for (int h = 0; h < 320; ++h)
        rig.RepeatHop (in, out);
    const int start = F;
    const int len = static_cast<int> (out[0].size()) - start;
    const float* y = out[0].data() + start;
    EXPECT_NEAR (Cents (PeakFrequency (y, len, kRate, 640.0, 680.0), 660.0), 0.0, 2.0);
    EXPECT_NEAR (20.0 * std::log10 (Rms (y, len) / (0.4 / std::sqrt (2.0))), 0.0, 1.0);
}

TEST (PhaseVocoderTest, InitRefusesBadSizes)
{
    struct Case
    {
        int F, A, S, C;
    };
    for (const Case& tc : { Case { 2000, 250, 250, 1 }, Case { 256, 32, 32, 1 }, Case { 2048, 0, 256, 1 }, Case { 2048, 256, 2048, 1 }, Case { 2048, 256, 256, 0 } })
    {
        CPhaseVocoderV3 voc;
        EXPECT_EQ (voc.Init (tc.F, tc.A, tc.S, 1.0f, tc.C), kInvalidArgumentError) << tc.F << " " << tc.A << " " << tc.S << " " << tc.C;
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

// Without its transform the vocoder could only output silence: the
// initialisation fails instead of reporting success.
TEST (PhaseVocoderTest, FailedFftCreationFailsInit)
{
    SetupVectorOps (-1);
    const auto saved = TrvfVectorOps.CreateFFT;
    TrvfVectorOps.CreateFFT = RefuseFft;
    CPhaseVocoderV3 voc;
    const TrvError_t status = voc.Init (2048, 256, 256, 1.0f, 2);
    TrvfVectorOps.CreateFFT = saved;
    EXPECT_EQ (status, kMemAllocError);
}

// Peak picking looks only at the candidates it found: a neighbour past the
// end of the list counts as magnitude 0. The list's storage beyond the
// candidates holds values that would index far outside the magnitudes.
TEST (PhaseVocoderTest, PeakPickingStaysInsideTheCandidateList)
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
        pvoc::PeakPickSetup<CPhaseVocoderV3::TrvTransientState_t> setup;
        setup.mag = mag.data();
        setup.freq = owner.data();
        setup.cutoff = K;
        setup.N = N;
        setup.K = K;
        const int count = pvoc::PickPeaks (setup, peakList.data(), owner.data(), work.data());
        ASSERT_EQ (count, static_cast<int> (tc.expected.size()));
        for (int i = 0; i < count; ++i)
            EXPECT_EQ (peakList[i], tc.expected[i]);
        // Every bin belongs to the peak nearest its estimate.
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

// Stretching keeps the frequency, the level and the phase relations between
// the harmonics at the hops the efficient core uses (stretch 0.5 to 5.5),
// over a faint noise floor whose quiet bins may belong to distant peaks:
// steady partials must not have their phases reset. A
// cutoff lowered far above a sine (a raised pitch) leaves the sine, the
// highest partial, its own region: it must not follow the rotation of a quiet
// bin at the cutoff.
TEST (PhaseVocoderTest, StretchKeepsFrequencyLevelAndCoherence)
{
    const int F = 4096;
    struct Case
    {
        int A, S, cutoff, partials;
        double f0;
    };
    for (const Case tc : { Case { 512, 256, F / 2, 5, 196.0 }, Case { 512, 1024, F / 2, 5, 196.0 }, Case { 128, 512, F / 2, 5, 196.0 }, Case { 64, 352, F / 2, 6, 196.0 }, Case { 512, 1024, F / 4, 1, 3000.0 }, Case { 128, 512, F / 4, 1, 3000.0 } })
    {
        const double f0 = tc.f0;
        VocoderRig rig (F, 1);
        rig.Start (tc.A, tc.S);
        rig.voc.SetCutoffBin (tc.cutoff);
        const int n = (24 * F / tc.S) * tc.A + 2 * F;
        auto tone = HarmonicTone (n, f0, kRate, tc.partials, 0.5);
        unsigned noise = 1;
        for (float& v : tone)
        {
            noise = noise * 1664525u + 1013904223u;
            v += 0.003f * (static_cast<float> (noise >> 8) / 8388608.0f - 1.0f);
        }
        const auto out = rig.Process ({ tone });
        const int start = 2 * F;
        const int len = static_cast<int> (out[0].size()) - start;
        ASSERT_GT (len, 8 * F);
        const float* y = out[0].data() + start;
        const std::string what = "A " + std::to_string (tc.A) + " S " + std::to_string (tc.S) + " cutoff " + std::to_string (tc.cutoff);
        EXPECT_NEAR (Cents (PeakFrequency (y, len, kRate, f0 * 0.97, f0 * 1.03), f0), 0.0, 2.0) << what;
        EXPECT_NEAR (20.0 * std::log10 (Rms (y, len) / Rms (tone.data(), n)), 0.0, 1.0) << what;
        if (tc.partials > 1)
        {
            EXPECT_GT (HarmonicCoherence (y, len, f0, kRate, tc.partials, 4096, 1024), 0.9) << what;
        }
    }
}

// Hop changes in the middle of a sine, into and out of factor 1, across the
// analysis hops of the efficient core's grid and across the window changes
// at factors 1.5 and 0.75: the level runs on within 1 dB, without NaN and
// without a click. The first frame after a change of
// analysis hop lands one old synthesis hop after the last one, so its phases
// must advance by that hop over the new analysis hop.
TEST (PhaseVocoderTest, HopChangesAreSeamless)
{
    const int F = 4096;
    VocoderRig rig (F, 1);
    rig.Start (512, 512);
    const int n = 700 * 512;
    std::vector<std::vector<float>> in = { Sine (n, 440.0, kRate, 0.5) };
    std::vector<std::vector<float>> out (1);
    struct Step
    {
        int A, S;
    };
    int pos = 0;
    for (const Step st : { Step { 512, 512 }, Step { 512, 665 }, Step { 256, 563 }, Step { 512, 384 }, Step { 512, 512 }, Step { 128, 563 }, Step { 256, 768 }, Step { 64, 352 }, Step { 512, 512 }, Step { 512, 819 }, Step { 512, 716 }, Step { 512, 819 }, Step { 512, 370 }, Step { 512, 400 }, Step { 512, 370 }, Step { 512, 512 } })
    {
        rig.voc.SetHopSizes (F, st.A, st.S, static_cast<float> (st.S) / static_cast<float> (st.A));
        rig.A = st.A;
        rig.S = st.S;
        for (int h = 0; h < 24; ++h, pos += st.A)
            rig.FullHop (in, out, pos);
    }
    const std::vector<float>& y = out[0];
    // A sine of 0.5 at 440 Hz bends by at most 0.002 per sample.
    EXPECT_LT (WorstBend (y.data() + F, static_cast<int> (y.size()) - F), 0.01);
    for (size_t i = F; i + 1024 <= y.size(); i += 512)
        EXPECT_NEAR (20.0 * std::log10 (Rms (y.data() + i, 1024) / (0.5 / std::sqrt (2.0))), 0.0, 1.0) << "output frame " << i;
}
