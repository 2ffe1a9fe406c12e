#include "TestSignals.h"
#include "VectorOpsLevels.h"
#include "VocoderRig.h"
#include "pvoc/CPhaseVocoderV3mobile.h"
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
// Driven the way the mobile core does: Init, Reset and the hop sizes of
// factor 1, then the hop sizes of the factor.
using MobileRig = VocoderRig<CPhaseVocoderV3mobile>;
} // namespace

// At factor 1 the synthesis passes the analysis spectrum through: the output
// is the input, delayed by one frame less one hop, on every channel. The
// gains come from a table of float sums, so the match is to a few units of
// float rounding of the half-amplitude signals (measured 2e-5), not 1e-6.
TEST (MobileVocoderTest, PassThroughReturnsTheInputDelayed)
{
    ExpectPassThroughReturnsTheInputDelayed<CPhaseVocoderV3mobile> (4096, 4096 / 4, 5e-5);
}

// Bins at and above the cutoff never reach the output: in the pass-through
// synthesis (factor exactly 1) as in the phase-propagating one. The tone
// below the cutoff is the highest partial and must keep its own peak.
TEST (MobileVocoderTest, CutoffRemovesHighBinsInEverySynthesis)
{
    ExpectCutoffRemovesHighBins<CPhaseVocoderV3mobile> (4096, 4096 / 4, 1280, 2 * 4096);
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

// At the hops of stretch 0.5 to 4, on each analysis hop the mobile core
// steps with (1024 up to 1.5, 512 up to 2.2, 256 up to 3.2, 128 up to 5.2):
// no steady partial is reset.
TEST (MobileVocoderTest, SteadyTonesHoldNoTransient)
{
    ExpectSteadyTonesHoldNoTransient<CPhaseVocoderV3mobile> (4096, { Hops { 1024, 512 }, Hops { 1024, 1331 }, Hops { 1024, 2048 }, Hops { 512, 1024 }, Hops { 256, 768 }, Hops { 128, 512 } });
}

// Hop changes in the middle of a sine, into and out of factor 1, across the
// analysis hops of the grid and across the window change at factor 1.5: the
// level runs on within 1 dB, without NaN and without a click. Leaving 1.5
// puts wide windows over output laid with thin-tailed ones.
TEST (MobileVocoderTest, HopChangesAreSeamless)
{
    MobileRig rig (4096, 1);
    rig.Start (1024, 1024);
    ExpectHopChangesAreSeamless (rig, { { 1024, 1024 }, { 1024, 1331 }, { 512, 1126 }, { 1024, 768 }, { 1024, 1024 }, { 256, 1024 }, { 512, 384 }, { 1024, 1024 }, { 1024, 1536 }, { 1024, 1024 } }, 20);
}

// Hop sizes given again unchanged change nothing, not even the factor or,
// across 1.5, the window.
TEST (MobileVocoderTest, UnchangedHopsChangeNothing)
{
    for (const float factor : { 1.3f, 1.6f })
    {
        MobileRig rig (4096, 1);
        rig.Start (1024, 1024);
        rig.voc.SetHopSizes (4096, 1024, 1024, factor);
        EXPECT_EQ (rig.voc.GetCurrentFactor(), 1.0f) << factor;
        EXPECT_EQ (rig.voc.GetWindowPower(), 2) << factor;
        EXPECT_TRUE (rig.voc.IsPassThrough()) << factor;
    }
}

// The window follows the factor the frames run at: Hamming cubed from 1.5 on,
// squared below, each kept while the current factor is already on its side
// of 1.5. Hops set twice before the next frame therefore keep the window of
// the first change, until a factor from the other side has run.
TEST (MobileVocoderTest, WindowFollowsTheRunningFactor)
{
    MobileRig rig (4096, 1);
    rig.Start (1024, 1024);
    const int n = 8 * 1024;
    Signal in = { Sine (n, 440.0, kRate, 0.5) };
    Signal out (1);
    for (int pos = 0; pos + 1024 <= n; pos += 1024)
        rig.FullHop (in, out, pos);
    struct Step
    {
        int S;
        bool runFrame; // a frame runs after the hops are set
        int power;
    };
    const Step steps[] = { { 2048, false, 3 }, { 1331, true, 3 }, { 1126, false, 3 }, { 2048, true, 3 }, { 1126, false, 2 } };
    for (const Step st : steps)
    {
        rig.SetHops (1024, st.S);
        EXPECT_EQ (rig.voc.GetWindowPower(), st.power) << "S " << st.S;
        if (st.runFrame)
            rig.FullHop (in, out, 0);
    }
}

// The other channels turn each peak by channel 0's rotation at the peak's bin
// (its synthesis less its analysis phase there), which for a peak whose own
// bin belongs to a neighbouring region is that region's rotation.
TEST (MobileVocoderTest, OtherChannelsTakeChannelZerosRotationAtEachPeakBin)
{
    const int F = 4096;
    const int A = 1024;
    const int S = 1331;
    MobileRig rig (F, 2);
    rig.Start (A, S);
    const int n = 24 * A;
    Signal in = { HarmonicTone (n, 190.0, kRate, 8, 0.3), HarmonicTone (n, 270.0, kRate, 5, 0.2) };
    unsigned noise = 7;
    for (auto& ch : in)
        for (float& v : ch)
        {
            noise = noise * 1664525u + 1013904223u;
            v += 0.01f * (static_cast<float> (noise >> 8) / 8388608.0f - 1.0f);
        }
    std::vector<float> hopOut (static_cast<size_t> (2 * S));
    float* outPtr[2] = { hopOut.data(), hopOut.data() + S };
    int borrowed = 0;
    for (int hop = 0; hop < 20; ++hop)
    {
        float* inPtr[2] = { in[0].data() + hop * A, in[1].data() + hop * A };
        for (int step = 0; step < CPhaseVocoderV3mobile::kStageCount; ++step)
            ASSERT_EQ (rig.voc.ProcessSubStep (inPtr, outPtr, step), S);
        const int count = rig.voc.GetPeakCount();
        const int* peakList = rig.voc.GetPeaks();
        const int* owners = rig.voc.GetOwners();
        std::vector<float> rotation0 (static_cast<size_t> (F / 2));
        for (int j = 0; j < count; ++j)
            rotation0[static_cast<size_t> (peakList[j])] = rig.voc.GetPeakRotations()[peakList[j]];
        for (int step = CPhaseVocoderV3mobile::kStageCount; step < 2 * CPhaseVocoderV3mobile::kStageCount; ++step)
            ASSERT_EQ (rig.voc.ProcessSubStep (inPtr, outPtr, step), S);
        for (int j = 0; j < count; ++j)
        {
            const int p = peakList[j];
            const float expected = rotation0[static_cast<size_t> (owners[p])];
            // Float rounding of phases up to three turns.
            ASSERT_NEAR (rig.voc.GetPeakRotations()[p], expected, 1e-5f) << "hop " << hop << ", peak " << p;
            borrowed += std::fabs (expected - rotation0[static_cast<size_t> (p)]) > 1e-3f;
        }
    }
    // The signal has such peaks, or the test would show nothing.
    EXPECT_GT (borrowed, 0);
}

// Re-synthesising the last frame with every bin its own peak (the freeze)
// sustains the frozen sound at its pitch and level.
TEST (MobileVocoderTest, RepeatedSynthesisSustainsTheFrozenFrame)
{
    ExpectRepeatedSynthesisSustainsTheFrozenFrame<CPhaseVocoderV3mobile>();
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
// going back one place) looks only at the candidates it found: a neighbour
// past the end of the list counts as magnitude 0. The storage beyond the
// candidates holds values that would index far outside the magnitudes.
TEST (MobileVocoderTest, PeakPickingStaysInsideTheCandidateList)
{
    pvoc::PeakPickSetup<CPhaseVocoderV3mobile::TrvTransientState_t> rules;
    rules.twoRanges = false;
    rules.ownerBacktrack = 1;
    ExpectPeakPickingStaysInsideTheCandidateList (rules);
}

// Each bin goes to the peak nearest its frequency estimate. Below an FFT's
// 64th every bin is a candidate and a peak; a quiet bin whose estimate
// points far up must not take the main lobe of the partial next to it along:
// a search that goes back only one place per bin gave the lobe's bins to ten
// different peaks above it, whose rotations then tore the lobe apart.
TEST (MobileVocoderTest, EveryBinGoesToThePeakNearestItsEstimate)
{
    std::vector<int> peakList;
    for (int p = 1; p <= 60; ++p)
        peakList.push_back (p);
    // A 440 Hz partial at bin 38 (192 kHz, 16384 points); bin 32 points at 47.
    std::vector<int> f (48);
    for (int l = 0; l < 48; ++l)
        f[static_cast<size_t> (l)] = l;
    f[32] = 47;
    std::fill (f.begin() + 33, f.begin() + 43, 38);
    std::vector<int> owner (f.size(), -1);
    pvoc::AssignOwners (owner.data(), f.data(), peakList.data(), static_cast<int> (peakList.size()), static_cast<int> (f.size()), 1, true);
    for (size_t l = 0; l < f.size(); ++l)
        ASSERT_EQ (owner[l], f[l] < 1 ? 1 : f[l]) << "bin " << l;
}

// Bad sizes and a missing transform fail Init; calls before the hops are set
// (hops of 0 after Reset) do nothing instead of dividing by zero.
TEST (MobileVocoderTest, RefusesBadSetupAndEarlyCalls)
{
    ExpectInitRefusesBadSizes<CPhaseVocoderV3mobile>();
    ExpectInitFailsWithoutTheFft<CPhaseVocoderV3mobile>();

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

// The gain table holds, bit for bit, the overlap-add sum s of the window
// products at each position (its own product p, then the products one, two,
// ... hops on while inside the frame, the frame's end counting its first
// sample, summed in float in that order): 1 / s in the first half, p / s in
// the second (1 where s < 1e-6); for Hamming powers and hops from one sample
// to a frame, at every vector-table level (the sums run through it); a table
// summed in another order rounds differently. The first half is floored at
// 1e-6 (an all-but-vanishing window would otherwise get an infinite gain):
// with the vocoder's windows the sum reaches the floor only for Hamming^3 at
// hops above about 92% of the frame (the vocoder's hops stay at or below half
// a frame, where the table is exactly the formula), and the frame-long hop
// below shows the floor at work.
class MobileVocoderGainTable : public VectorOpsLevelTest
{
};

TEST_P (MobileVocoderGainTable, HoldsTheOverlapSumsAtEveryHop)
{
    for (const int L : { 2048, 4096 })
        for (const int power : { 2, 3 })
        {
            std::vector<float> w (static_cast<size_t> (L));
            for (int i = 0; i < L; ++i)
            {
                const float h = 0.53836f - 0.46164f * static_cast<float> (std::cos (2.0 * M_PI * i / (L - 1)));
                w[static_cast<size_t> (i)] = power == 2 ? h * h : h * h * h;
            }
            for (const int hop : { 1, 7, 64, 100, 256, 333, L / 4, L / 2, L - 1, L })
            {
                SCOPED_TRACE (::testing::Message() << "L " << L << " power " << power << " hop " << hop);
                std::vector<float> gain (static_cast<size_t> (L), -1.0f);
                CPhaseVocoderV3mobile::ComputeOverlapAddNorm (gain.data(), w.data(), w.data(), L, hop);
                const int frames = static_cast<int> (static_cast<float> (L) / static_cast<float> (hop) + 0.5f);
                int floored = 0;
                for (int i = 0; i < L; ++i)
                {
                    const float p = w[static_cast<size_t> (i)] * w[static_cast<size_t> (i)];
                    float s = p;
                    for (int k = 1; k <= frames && i + k * hop <= L; ++k)
                    {
                        const size_t j = static_cast<size_t> ((i + k * hop) % L);
                        s += w[j] * w[j];
                    }
                    float want = i <= L / 2 ? 1.0f / s : (s < 1e-6f ? 1.0f : p / s);
                    if (i <= L / 2 && s < 1e-6f)
                    {
                        want = 1.0f / 1e-6f;
                        ++floored;
                    }
                    ASSERT_EQ (gain[static_cast<size_t> (i)], want) << "position " << i << ", sum " << s;
                }
                if (power == 3 && hop >= L - 1)
                {
                    EXPECT_GT (floored, 0) << "the floor is not reached here";
                }
                else
                {
                    EXPECT_EQ (floored, 0);
                }
                // The past frames' sums, from one hop on, in the same order.
                CPhaseVocoderV3mobile::PastOverlapSums (gain.data(), w.data(), w.data(), L, hop);
                for (int i = 0; i < L; ++i)
                {
                    float s = 0.0f;
                    for (int j = i + hop; j < L; j += hop)
                        s += w[static_cast<size_t> (j)] * w[static_cast<size_t> (j)];
                    ASSERT_EQ (gain[static_cast<size_t> (i)], s) << "past sums, L " << L << " power " << power << " hop " << hop << " position " << i;
                }
            }
        }
}

INSTANTIATE_TEST_SUITE_P (Levels, MobileVocoderGainTable, ::testing::ValuesIn (AvailableVectorOpsLevels()), VectorOpsLevelName);
