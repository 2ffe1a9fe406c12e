#include "EngineFeeder.h"
#include "ModeSignalChecks.h"
#include "core/CMorvatineEffV3Core.h"
#include "core/CMorvatineEffV3mobileCore.h"

#include <gtest/gtest.h>

#include <cmath>

// The signal tests the efficient mode shares with the mobile one are in
// VocoderModeTest.cpp.

// At stretch 4 the analysis hop is F/32 and a frame moves on only an eighth
// of what it does at stretch 2, so a note that starts abruptly is first seen
// approaching while it is still near the frame centre; its region must hold
// its earlier magnitude until the reset rather than smear the note ahead of
// its onset (before each onset 1 kHz arrived 33-43 dB under the note, a mean
// of 35 dB at 44.1 kHz; held, 36-60 dB, a mean of 48 dB and more).
TEST (EfficientModeTest, AbruptNotesComeWithoutPreEchoAtLargeStretches)
{
    for (const enginefeeder::Format fmt : enginefeeder::kFormats)
    {
        auto engine = enginefeeder::MakeEngine (kModeEfficient, fmt.channels, fmt.rate);
        ASSERT_TRUE (engine);
        enginefeeder::SetFactors (*engine, 4.0f, 1.0f);
        ASSERT_NO_FATAL_FAILURE (modesignalchecks::ExpectNotesWithoutPreEcho (*engine, fmt, 4.0f, 44.0));
    }
}

// The hop grid: the factors are fitted to whole hops and written back, and
// large factors are split into subdivided hops.
TEST (EfficientModeTest, FactorsAreFittedToTheHopGrid)
{
    struct Case
    {
        float stretch;
        float pitch;
        bool adjustPitch;
        int analysisHop;
        int synthesisHop;
        int subdivisions;
        float writtenBack; // the adjusted factor
    };
    const Case cases[] = {
        { 1.0f, 1.0f, false, 512, 512, 1, 1.0f },
        // At the minimum 0.1: 51 frames would write 0.0996 back, under it.
        { 0.1f, 1.0f, false, 512, 52, 1, 52.0f / 512.0f },
        { 0.11f, 1.0f, false, 512, 56, 1, 56.0f / 512.0f },
        { 2.5f, 1.0f, false, 256, 640, 1, 2.5f },
        { 2.2f, 1.0f, false, 256, 563, 1, 563.0f / 256.0f }, // 2.2f lies above 2.2
        { 3.2f, 1.0f, false, 128, 409, 1, 409.0f / 128.0f },
        { 5.5f, 1.0f, false, 64, 352, 1, 5.5f },
        { 8.0f, 1.0f, false, 128, 341, 3, 3.0f * 341.0f / 128.0f },
        { 1.0f, 1.1f, true, 512, 563, 1, 563.0f / 512.0f },
    };
    for (const Case& tc : cases)
    {
        CMorvatineEffV3Core core (2, 44100.0f, 0.1f);
        ASSERT_EQ (core.Init(), 0);
        EXPECT_EQ (core.GetMaxInputFramesNeeded(), 26112);
        float s = tc.stretch;
        float p = tc.pitch;
        ASSERT_EQ (core.SetStretchPitch (&s, &p, tc.adjustPitch, false), 0);
        EXPECT_EQ (core.GetAnalysisHop(), tc.analysisHop) << tc.stretch;
        EXPECT_EQ (core.GetSynthesisHop(), tc.synthesisHop) << tc.stretch;
        EXPECT_EQ (core.GetSubdivisionCount(), tc.subdivisions) << tc.stretch;
        EXPECT_FLOAT_EQ (tc.adjustPitch ? p : s, tc.writtenBack) << tc.stretch;
    }

    CMorvatineEffV3Core core (1, 44100.0f, 0.1f);
    ASSERT_EQ (core.Init(), 0);
    for (const float bad : { 0.0f, -1.0f, std::nanf (""), INFINITY, 0.05f })
    {
        float s = bad;
        float p = 1.0f;
        EXPECT_EQ (core.SetStretchPitch (&s, &p, false, false), 2) << bad;
    }
}

// The synthesis-hop trim the front end works a stretch change's carry off
// with: only the synthesis hop moves (in the core and its vocoder), the
// factors and the analysis hop stay, and the hop the factors chose comes
// back on 0, on new factors and before a freeze, which refuses a trim.
template <typename Core>
void CheckSynthesisTrim()
{
    Core core (1, 44100.0f, 0.1f);
    ASSERT_EQ (core.Init(), 0);
    float s = 1.5f;
    float p = 1.0f;
    ASSERT_EQ (core.SetStretchPitch (&s, &p, false, false), 0);
    const int a = core.GetAnalysisHop();
    const int base = core.GetSynthesisHop();
    const float factor = core.GetCombinedFactor();

    for (const float trim : { 0.25f, -0.25f, 0.03125f, -0.75f })
    {
        ASSERT_TRUE (core.SetSynthesisTrim (trim)) << trim;
        const int trimmed = static_cast<int> (static_cast<float> (base) * (1.0f + trim) + 0.5f);
        EXPECT_EQ (core.GetSynthesisHop(), trimmed) << trim;
        EXPECT_EQ (core.GetOutputFramesPerHop(), trimmed) << trim;
        EXPECT_EQ (core.GetVocoder().GetSynthesisHop(), trimmed) << trim;
        EXPECT_EQ (core.GetAnalysisHop(), a) << trim;
        EXPECT_EQ (core.GetVocoder().GetAnalysisHop(), a) << trim;
        EXPECT_EQ (core.GetCombinedFactor(), factor) << trim;
    }
    EXPECT_TRUE (core.SetSynthesisTrim (0.0f));
    EXPECT_EQ (core.GetSynthesisHop(), base);
    EXPECT_EQ (core.GetVocoder().GetSynthesisHop(), base);

    for (const float bad : { 1.01f, -0.95f, std::nanf ("") })
    {
        EXPECT_FALSE (core.SetSynthesisTrim (bad)) << bad;
        EXPECT_EQ (core.GetSynthesisHop(), base) << bad;
    }

    ASSERT_TRUE (core.SetSynthesisTrim (0.125f));
    ASSERT_EQ (core.SetStretchPitch (&s, &p, false, false), 0);
    EXPECT_EQ (core.GetSynthesisHop(), base);
    EXPECT_EQ (core.GetVocoder().GetSynthesisHop(), base);

    ASSERT_TRUE (core.SetSynthesisTrim (-0.125f));
    ASSERT_EQ (core.SetVocoderFlags (true, false), 0);
    EXPECT_EQ (core.GetSynthesisHop(), base);
    EXPECT_FALSE (core.SetSynthesisTrim (0.125f));
    EXPECT_EQ (core.GetSynthesisHop(), base);
}

TEST (EfficientModeTest, SynthesisTrimMovesOnlyTheSynthesisHop)
{
    CheckSynthesisTrim<CMorvatineEffV3Core>();
    CheckSynthesisTrim<CMorvatineEffV3mobileCore>();
}
