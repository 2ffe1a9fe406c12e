#include "TestSignals.h"
#include "pvoc/CPhaseVocoderV3mobile.h"
#include "pvoc/PhaseVocoderCommon.h"

#include "CtrvfFFT_If.h"
#include "TrvfVectorOps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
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


TEST (MobileVocoderExperiment, HopChanges)
{
    const int F = 4096;
    MobileRig rig (F, 1);
    rig.Start (1024, 1024);
    const int n = 200 * 1024;
    Signal in = { Sine (n, 440.0, kRate, 0.5) };
    Signal out (1);
    int pos = 0;
    struct Step { int hops, A, S; };
    for (const Step st : { Step { 20, 1024, 1024 }, Step { 20, 1024, 1331 }, Step { 20, 512, 1126 }, Step { 20, 1024, 768 }, Step { 20, 1024, 1024 }, Step {20, 256, 1024}, Step {20, 1024, 1024} })
    {
        rig.SetHops (st.A, st.S);
        for (int h = 0; h < st.hops; ++h, pos += st.A)
            rig.FullHop (in, out, pos);
    }
    const auto& y = out[0];
    double worstJump = 0.0; int at = 0;
    for (size_t i = F + 1; i < y.size(); ++i)
    {
        if (!std::isfinite (y[i])) { printf ("nan at %zu\n", i); break; }
        double d = std::fabs (y[i] - y[i - 1]);
        if (d > worstJump) { worstJump = d; at = (int) i; }
    }
    printf ("worst jump %g at %d (sine slope %g)\n", worstJump, at, 2 * M_PI * 440 / kRate * 0.5);
    double lo = 1e9, hi = -1e9;
    for (size_t i = F; i + 1024 <= y.size(); i += 512)
    {
        double l = LevelDb (y.data() + i, 1024, 0.5); if (std::fabs(l) > 0.5) printf ("  block %zu level %g\n", i, l);
        lo = std::fmin (lo, l); hi = std::fmax (hi, l);
    }
    printf ("level range %g .. %g dB\n", lo, hi);
}


TEST (MobileVocoderExperiment, PairChanges)
{
    const int F = 4096;
    struct P { int A1, S1, A2, S2; };
    for (const P pc : { P { 512, 1126, 1024, 768 }, P { 512, 1126, 512, 384 }, P { 1024, 1331, 1024, 768 }, P { 512, 1024, 1024, 1024 }, P { 512, 1024, 1024, 1331 }, P {1024, 1331, 512, 1126}, P {1024, 1331, 1024, 1024}, P {256, 1024, 1024, 1024} })
    {
        MobileRig rig (F, 1);
        rig.Start (pc.A1, pc.S1);
        const int n = 200 * 1024;
        Signal in = { Sine (n, 440.0, kRate, 0.5) };
        Signal out (1);
        int pos = 0;
        for (int h = 0; h < 30; ++h, pos += pc.A1) rig.FullHop (in, out, pos);
        const int changeAt = (int) out[0].size();
        rig.SetHops (pc.A2, pc.S2);
        for (int h = 0; h < 30; ++h, pos += pc.A2) rig.FullHop (in, out, pos);
        const auto& y = out[0];
        double lo = 1e9, hi = -1e9;
        for (size_t i = changeAt - 4096; i + 1024 <= y.size(); i += 256)
        {
            double l = LevelDb (y.data() + i, 1024, 0.5);
            lo = std::fmin (lo, l); hi = std::fmax (hi, l);
        }
        printf ("%d/%d -> %d/%d (change at %d): level %g .. %g\n", pc.A1, pc.S1, pc.A2, pc.S2, changeAt, lo, hi);
        if (pc.S2 == 384) for (int i = changeAt - 1024; i < changeAt + 6000; i += 128) printf ("   %d: peak %.3f\n", i - changeAt, PeakAbs (y.data() + i, 128));
    }
}

TEST (MobileVocoderExperiment, Freeze)
{
    const int F = 4096;
    const int A = F / 32;
    MobileRig rig (F, 1);
    rig.Start (A, A);
    rig.voc.SetEveryBinPeak (true);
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
    printf ("freeze cents %g level %g\n", Cents (PeakFrequency (y, len, kRate, 640.0, 680.0), 660.0), LevelDb (y, len, 0.4));
}

TEST (MobileVocoderExperiment, Identity)
{
    const int F = 4096;
    const int A = 1024;
    MobileRig rig (F, 2);
    rig.Start (A, A);
    const int n = 40 * A;
    Signal in = { Sine (n, 440.0, kRate, 0.5), HarmonicTone (n, 97.0, kRate, 6, 0.3) };
    const auto out = rig.Process (in);
    const int delay = F - A;
    for (int c = 0; c < 2; ++c)
    {
        double worst = 0.0;
        for (int i = F; i < n; ++i)
            worst = std::fmax (worst, std::fabs (out[c][i] - in[c][i - delay]));
        printf ("identity c%d worst %g\n", c, worst);
    }
}

TEST (MobileVocoderExperiment, Stretch)
{
    const int F = 4096;
    struct Case { int A, S; };
    for (const Case tc : { Case { 1024, 512 }, Case { 1024, 1536 }, Case { 512, 1024 }, Case { 256, 1024 }, Case {128, 512} })
    {
        MobileRig rig (F, 1);
        rig.Start (tc.A, tc.S);
        const int hops = 400;
        const int n = hops * tc.A + F;
        const auto out = rig.Process ({ HarmonicTone (n, 196.0, kRate, 6, 0.5) });
        const int start = 2 * F;
        const int len = static_cast<int> (out[0].size()) - start;
        const float* y = out[0].data() + start;
        auto ref = HarmonicTone (n, 196.0, kRate, 6, 0.5);
        printf ("A %d S %d: cents %g level %g dB (ref rms %g) coherence %g\n", tc.A, tc.S,
                Cents (PeakFrequency (y, len, kRate, 190.0, 200.0), 196.0), 20*std::log10(Rms (y, len)/Rms(ref.data(), n)), Rms(ref.data(),n),
                HarmonicCoherence (y, len, 196.0, kRate, 4, 4096, 1024));
    }
}

TEST (MobileVocoderExperiment, Clicks)
{
    const int F = 4096;
    struct Case { int A, S; };
    for (const Case tc : { Case { 512, 1024 }, Case { 1024, 1536 }, Case { 256, 1024 }, Case { 1024, 512 } })
    {
        MobileRig rig (F, 1);
        rig.Start (tc.A, tc.S);
        const int n = 60 * 1024;
        const auto in = ClickTrain (n, 6000, 3000, 0.9f);
        const auto out = rig.Process ({ in });
        const auto clicks = FindClicks (out[0].data(), static_cast<int> (out[0].size()), 0.2f, 2000);
        printf ("A %d S %d: %zu clicks in, %zu out; peak %g\n", tc.A, tc.S, FindClicks (in.data(), n, 0.2f, 2000).size(), clicks.size(), PeakAbs (out[0].data(), (int) out[0].size()));
        for (size_t k = 0; k < clicks.size(); ++k)
        {
            const int at = clicks[k];
            const int lo = at - 1000 > 0 ? at - 1000 : 0;
            int first = 0;
            const int span = SpanAbove (out[0].data() + lo, 2000, 0.05f, &first);
            printf ("  click at %d span %d peak %g\n", at, span, out[0][at]);
        }
    }
}
