#include "TestSignals.h"
#include "VocoderRig.h"
#include "pvoc/CPhaseVocoderV3.h"
#include "pvoc/PhaseVocoderCommon.h"

#include <gtest/gtest.h>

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
