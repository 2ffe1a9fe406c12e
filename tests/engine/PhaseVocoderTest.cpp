#include "TestSignals.h"
#include "VocoderRig.h"
#include "pvoc/CPhaseVocoderV3.h"
#include "pvoc/PhaseVocoderCommon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace testsignals;
using namespace vocoderrig;

namespace
{
// Driven the way the efficient core does: Init, Reset, hops with the taper,
// then the hop sizes of the factor.
using EfficientRig = VocoderRig<CPhaseVocoderV3>;
} // namespace

// At factor 1 the synthesis passes the analysis spectrum through: the output
// is the input, delayed by one frame less one hop, on every channel.
TEST (PhaseVocoderTest, PassThroughReturnsTheInputDelayed)
{
    ExpectPassThroughReturnsTheInputDelayed<CPhaseVocoderV3> (2048, 256, 1e-5);
}

// Bins at and above the cutoff never reach the output: in the pass-through
// synthesis (factor exactly 1) as in the phase-propagating one.
TEST (PhaseVocoderTest, CutoffRemovesHighBinsInEverySynthesis)
{
    ExpectCutoffRemovesHighBins<CPhaseVocoderV3> (2048, 256, 320, 3 * 2048);
}

// Stretching changes the duration, not the frequency or the level.
TEST (PhaseVocoderTest, StretchKeepsFrequencyAndLevel)
{
    const int F = 4096;
    const int A = 512;
    for (const int S : { 256, 1024, 2048 })
    {
        EfficientRig rig (F, 1);
        rig.Start (A, S);
        const int n = 120 * A;
        const auto out = rig.Process ({ Sine (n, 440.0, kRate, 0.5) });
        ASSERT_EQ (static_cast<int> (out[0].size()), 120 * S);
        const int start = 2 * F + 8 * S;
        const int len = 16384;
        ASSERT_LE (start + len, static_cast<int> (out[0].size()));
        const float* y = out[0].data() + start;
        EXPECT_NEAR (Cents (PeakFrequency (y, len, kRate, 420.0, 460.0), 440.0), 0.0, 2.0) << "S " << S;
        EXPECT_NEAR (LevelDb (y, len, 0.5), 0.0, 1.0) << "S " << S;
    }
}

// Re-synthesising the last frame with every bin its own peak (the freeze)
// sustains the frozen sound at its pitch and level. The hop is the one the
// core uses while frozen (F/32), short enough for every bin of a partial's
// main lobe to measure the partial's own frequency.
TEST (PhaseVocoderTest, RepeatedSynthesisSustainsTheFrozenFrame)
{
    ExpectRepeatedSynthesisSustainsTheFrozenFrame<CPhaseVocoderV3>();
}

// At the hops of stretch 0.5 to 5.5: no steady partial is held or reset.
TEST (PhaseVocoderTest, SteadyTonesHoldNoTransient)
{
    ExpectSteadyTonesHoldNoTransient<CPhaseVocoderV3> (4096, { Hops { 512, 256 }, Hops { 512, 1024 }, Hops { 128, 512 }, Hops { 64, 96 }, Hops { 64, 352 } });
}

TEST (PhaseVocoderTest, InitRefusesBadSizes)
{
    ExpectInitRefusesBadSizes<CPhaseVocoderV3>();
}

// Without its transform the vocoder could only output silence: the
// initialisation fails instead of reporting success.
TEST (PhaseVocoderTest, FailedFftCreationFailsInit)
{
    ExpectInitFailsWithoutTheFft<CPhaseVocoderV3>();
}

// Peak picking looks only at the candidates it found: a neighbour past the
// end of the list counts as magnitude 0. The list's storage beyond the
// candidates holds values that would index far outside the magnitudes.
TEST (PhaseVocoderTest, PeakPickingStaysInsideTheCandidateList)
{
    ExpectPeakPickingStaysInsideTheCandidateList (pvoc::PeakPickSetup<CPhaseVocoderV3::TrvTransientState_t>());
}

// With no peak selected (one candidate, no low group: only below 512-point
// transforms) the candidates are the peaks and the last of them gives its
// place to the cutoff: one region, up to the cutoff.
TEST (PhaseVocoderTest, PeakPickingWithNothingSelectedKeepsOneRegion)
{
    const int N = 256;
    const int K = N / 2;
    std::vector<float> mag (K + 1, 0.01f);
    mag[20] = 1.0f;
    std::vector<int> owner (K, 20); // every estimate points to the one tone
    std::vector<int> peakList (K, -1);
    std::vector<int> work (K, 0);
    pvoc::PeakPickSetup<CPhaseVocoderV3::TrvTransientState_t> setup;
    setup.mag = mag.data();
    setup.freq = owner.data();
    setup.cutoff = K;
    setup.N = N;
    setup.K = K;
    ASSERT_EQ (pvoc::PickPeaks (setup, peakList.data(), owner.data(), work.data()), 1);
    EXPECT_EQ (peakList[0], K - 1);
    for (int i = 0; i < K; ++i)
        ASSERT_EQ (owner[static_cast<size_t> (i)], K - 1) << "bin " << i;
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
        EfficientRig rig (F, 1);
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
    EfficientRig rig (4096, 1);
    rig.Start (512, 512);
    ExpectHopChangesAreSeamless (rig, { { 512, 512 }, { 512, 665 }, { 256, 563 }, { 512, 384 }, { 512, 512 }, { 128, 563 }, { 256, 768 }, { 64, 352 }, { 512, 512 }, { 512, 819 }, { 512, 716 }, { 512, 819 }, { 512, 370 }, { 512, 400 }, { 512, 370 }, { 512, 512 } }, 24);
}

namespace
{
// The transient states of the peaks of the last analysed frame.
std::vector<int> PeakStates (const CPhaseVocoderV3& voc)
{
    std::vector<int> states;
    for (int j = 0; j < voc.GetPeakCount(); ++j)
        states.push_back (voc.GetTransientStates()[voc.GetPeaks()[j]]);
    return states;
}

int CountState (const std::vector<int>& states, int state) { return static_cast<int> (std::count (states.begin(), states.end(), state)); }
} // namespace

// The peaks' transient states, frame by frame, through the full vocoder at
// F 4096: a steady tone raises none once running; an onset out of silence
// is first seen approaching (its energy in the newer half of the frame) and
// then reset, never reset first; at a factor below 0.5, the tone's end is
// marked as passed.
TEST (PhaseVocoderTest, TransientStatesFollowOnsetsAndEnds)
{
    const int F = 4096;
    const int A = 512;
    const int n = 60 * A;
    const auto tone = HarmonicTone (n, 220.0, kRate, 8, 0.3);
    struct Case
    {
        const char* what;
        int S;
        int silentFrom, silentTo; // frames of the tone replaced by silence
    } cases[] = { { "steady", 666, 0, 0 }, { "onset", 666, 0, 30 * A + 200 }, { "end", 200, 30 * A + 200, n } };
    for (const Case& k : cases)
    {
        SCOPED_TRACE (k.what);
        VocoderRig<CPhaseVocoderV3> rig (F, 1);
        rig.Start (A, k.S);
        Signal in = { tone };
        std::fill (in[0].begin() + k.silentFrom, in[0].begin() + k.silentTo, 0.0f);
        Signal out (1);
        int firstApproach = -1, firstReset = -1, passed = 0, steadyAlarms = 0;
        for (int hop = 0; (hop + 1) * A <= n; ++hop)
        {
            rig.FullHop (in, out, hop * A);
            const auto states = PeakStates (rig.voc);
            const int approach = CountState (states, 1);
            const int reset = CountState (states, 2);
            if (approach > 0 && firstApproach < 0)
                firstApproach = hop;
            if (reset > 0 && firstReset < 0)
                firstReset = hop;
            passed += CountState (states, 3);
            if (hop >= 12)
                steadyAlarms += approach + reset + CountState (states, 3);
        }
        if (std::string (k.what) == "steady")
        {
            EXPECT_EQ (steadyAlarms, 0);
        }
        else if (std::string (k.what) == "onset")
        {
            // The onset reaches the newest frame at hop 31 (its input ends
            // at (hop + 1) x A); it is approached before it is reset.
            ASSERT_GE (firstApproach, 22);
            EXPECT_LE (firstApproach, 32);
            EXPECT_GT (firstReset, firstApproach);
            EXPECT_LE (firstReset, firstApproach + 8);
        }
        else
        {
            EXPECT_GT (passed, 0);
        }
    }
}

// With the second input given and the taper on, stage 3 shares the bins:
// below the crossover the vocoder keeps every bin, above it a steady tone's
// bins go to the second input (its masks 1 there, the vocoder's 0), and DC
// and Nyquist always come from the second input.
TEST (PhaseVocoderTest, SecondInputMasksShareTheBinsAtTheCrossover)
{
    const int F = 4096;
    const int A = 512;
    const int crossoverBin = 140;
    const auto tone = HarmonicTone (40 * A, 300.0, kRate, 20, 0.2);
    VocoderRig<CPhaseVocoderV3> rig (F, 1);
    rig.Start (A, 600);
    rig.voc.SetCrossoverBin (crossoverBin);
    rig.voc.SetSecondInput (true);
    rig.voc.SetTaperFlag (true);
    const auto band = Sine (40 * A, 5000.0, kRate, 0.1);
    std::vector<float> hopOut (600);
    for (int hop = 0; hop < 30; ++hop)
    {
        float* in = const_cast<float*> (tone.data()) + hop * A;
        float* in2 = const_cast<float*> (band.data()) + hop * A;
        float* out = hopOut.data();
        for (int stage = 0; stage < CPhaseVocoderV3::kStageCount; ++stage)
            EXPECT_EQ (rig.voc.ProcessSubStep (&in, &in2, &out, stage), 600);
    }
    const float* second = rig.voc.GetSecondInputMask();
    const float* vocoder = rig.voc.GetVocoderMask();
    ASSERT_NE (second, nullptr);
    ASSERT_NE (vocoder, nullptr);
    EXPECT_EQ (second[0], 1.0f);
    EXPECT_EQ (second[1], 1.0f);
    const int cutoff = rig.voc.GetCutoffBin();
    int toSecond = 0;
    for (int i = 1; i < cutoff; ++i)
    {
        const float s = second[2 * i];
        ASSERT_EQ (second[2 * i + 1], s) << i;
        ASSERT_EQ (vocoder[2 * i], 1.0f - s) << i;
        ASSERT_EQ (vocoder[2 * i + 1], 1.0f - s) << i;
        if (i < crossoverBin)
        {
            ASSERT_EQ (s, 0.0f) << i;
        }
        toSecond += s == 1.0f;
    }
    // A steady tone leaves no transients: every bin above the crossover.
    EXPECT_EQ (toSecond, cutoff - crossoverBin);
}
