// What the position keeping of modes 0 to 2 leaves alone and what it holds,
// through the public header: a steady tone at factors set once keeps its
// level and the phase relation of its partials (subdivided hop groups
// included); the end of a freeze makes no leap in the input taken or the
// position; call sequences outside the stretch-following tests' settings
// keep the position targets. The whole tables run under the long label.

#include "PositionKeepingRig.h"
#include "SteadyToneRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
struct FactorPair
{
    float stretch;
    float pitch;
};
} // namespace

// Combined factors from 8 to 16 run subdivided hop groups in every mode; the
// rows are the ones a trimmed group broke (down to -18 dB, coherence 0.55),
// at both frame sizes and with two channels.
TEST (SteadyTones, KeepTheirLevelAndPhasesAtConstantFactors)
{
    const FactorPair mono[] = { { 8.0f, 1.0f }, { 12.0f, 1.0f }, { 3.0f, 4.0f }, { 1.0f, 16.0f } };
    const FactorPair stereo[] = { { 16.0f, 1.0f }, { 4.0f, 2.0f } };
    for (MorvatineMode_t mode = kModePro; mode <= kModeMobile; ++mode)
        for (const bool harmonic : { false, true })
        {
            std::vector<steadytone::Tone> tones;
            for (const auto& f : mono)
                tones.push_back ({ mode, 44100.0f, 1, f.stretch, f.pitch, harmonic, 2.5 });
            for (const auto& f : stereo)
                tones.push_back ({ mode, 96000.0f, 2, f.stretch, f.pitch, harmonic, 2.5 });
            for (const auto& t : tones)
            {
                const steadytone::Kept k = steadytone::Measure (t);
                ASSERT_TRUE (k.ran) << steadytone::Describe (t);
                EXPECT_GE (k.lowestDb, -1.0) << steadytone::Describe (t) << ": " << k.quietWindows << " of " << k.windows << " windows";
                EXPECT_GE (k.coherence, 0.98) << steadytone::Describe (t);
            }
        }
}

// A freeze without the input running on takes no input; once it ends the
// stream goes on from where it stood, in every mode (the pro mode made the
// freeze up afterwards as a jump of about its own length).
TEST (FreezeEnd, TakesNoLeapInInputOrPosition)
{
    constexpr int kBlock = 512;
    const double h = stretchfollow::UnitH (44100.0f);
    for (MorvatineMode_t mode = kModePro; mode <= kModeMobile; ++mode)
        for (const bool runOn : { false, true })
            for (const float stretch : { 0.5f, 1.0f, 2.0f })
                for (const int frozenBlocks : { 20, 60 })
                {
                    const std::string what = "mode " + std::to_string (mode) + (runOn ? ", input running on" : "") + ", stretch "
                                             + std::to_string (stretch) + ", " + std::to_string (frozenBlocks) + " blocks";
                    CMorvatineProV3If* raw = nullptr;
                    ASSERT_EQ (CMorvatineProV3If::CreateEngine (&raw, kBlock, 1, 44100.0f, mode, 0.1f), kNoError);
                    stretchfollow::EnginePtr e (raw);
                    float s = stretch;
                    ASSERT_EQ (e->SetFactorsAdjustStretch (&s, 1.0f, false), 0);
                    std::vector<float> in (static_cast<size_t> (e->GetMaxInputFramesNeeded()) + 1);
                    std::vector<float> out (kBlock);
                    float* ip = in.data();
                    float* op = out.data();
                    int64_t fed = 0;
                    auto block = [&]
                    {
                        const int need = e->GetInputFramesNeeded();
                        for (int i = 0; i < need; ++i)
                            in[static_cast<size_t> (i)] = static_cast<float> (0.5 * std::sin (0.0627 * static_cast<double> (fed + i)));
                        ASSERT_EQ (e->ProcessBlock (&ip, need, &op), 0);
                        fed += need;
                    };
                    for (int b = 0; b < 40; ++b)
                        block();
                    ASSERT_EQ (e->SetVocoderFlags (true, runOn), 0) << what;
                    for (int b = 0; b < frozenBlocks; ++b)
                        block();
                    ASSERT_EQ (e->SetVocoderFlags (false, false), 0) << what;
                    const int64_t fedAtEnd = fed;
                    const int64_t positionAtEnd = e->GetInputPosition();
                    double worstTaken = 0.0;
                    double worstPosition = 0.0;
                    for (int b = 1; b <= 60; ++b)
                    {
                        block();
                        const double asked = b * kBlock / static_cast<double> (s);
                        worstTaken = std::max (worstTaken, std::fabs (static_cast<double> (fed - fedAtEnd) - asked));
                        worstPosition = std::max (worstPosition, std::fabs (static_cast<double> (e->GetInputPosition() - positionAtEnd) - asked));
                    }
                    EXPECT_LE (worstTaken, h) << what;
                    EXPECT_LE (worstPosition, h) << what;
                }
}
