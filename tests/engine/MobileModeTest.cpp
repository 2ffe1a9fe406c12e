#include "CMorvatineProV3If.h"
#include "EngineFeeder.h"
#include "ScopedFftRefusal.h"
#include "TestSignals.h"
#include "core/CMorvatineEffV3mobileCore.h"
#include "core/CreateMorvatineCore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace enginefeeder;

// The signal tests the mobile mode shares with the efficient one are in
// VocoderModeTest.cpp.

// Mode 2 and every mode value outside 0 to 4 get the mobile core, and a
// vocoder whose transform cannot be made fails the engine's creation.
TEST (MobileModeTest, ModesOutsideTheKnownOnesRunTheMobileCore)
{
    for (const MorvatineMode_t mode : { kModeMobile, 5, 99, -1 })
    {
        CMorvatineCoreBase* raw = nullptr;
        ASSERT_EQ (CreateMorvatineCore (&raw, mode, 2, 44100.0f, 0.1f), kNoError) << mode;
        std::unique_ptr<CMorvatineCoreBase> core (raw);
        EXPECT_NE (dynamic_cast<CMorvatineEffV3mobileCore*> (core.get()), nullptr) << mode;

        auto engine = MakeEngine (mode, 2, 44100.0f);
        EXPECT_TRUE (engine) << mode;
    }

    ScopedFftRefusal refusal;
    for (const MorvatineMode_t mode : { kModeMobile, 7 })
    {
        CMorvatineProV3If* raw = nullptr;
        EXPECT_EQ (CMorvatineProV3If::CreateEngine (&raw, kBlock, 2, 44100.0f, mode, 0.1f), kMemAllocError) << mode;
        EXPECT_EQ (raw, nullptr) << mode;
    }
}

// The coarser hop grid: analysis hops of a quarter FFT up to a combined
// factor of 1.5, finer above; the factor written back is the grid's. Until
// Init the core reports the ladder's eighth (what CreateEngine's check of
// the smallest hop sees); queries leave the running hops alone, and the
// position carries no latency offset.
TEST (MobileModeTest, HopGridAtFortyFourPointOneKilohertz)
{
    CMorvatineEffV3mobileCore core (2, 44100.0f, 0.1f);
    EXPECT_EQ (core.GetAnalysisHop(), 512);
    ASSERT_EQ (core.Init(), 0);
    EXPECT_EQ (core.GetAnalysisHop(), 1024);
    EXPECT_EQ (core.GetMaxInputFramesNeeded(), 22524); // 1024 x ((2048 + 102) / 102.4 + 1)

    struct Case
    {
        float stretch;
        int analysisHop, synthesisHop;
    };
    const Case cases[] = {
        { 1.0f, 1024, 1024 },
        { 1.5f, 1024, 1536 },
        { 1.51f, 512, 773 },
        { 1.6f, 512, 819 },
        { 0.1f, 1024, 103 }, // at the minimum: 102 would write 0.0996 back, under it
        { 0.11f, 1024, 112 },
        { 2.5f, 256, 640 },
        { 2.2f, 256, 563 }, // 2.2f lies above 2.2: the finer rung
        { 3.2f, 128, 409 },
        { 5.5f, 64, 352 },
        { 8.0f, 128, 341 }, // three subdivisions of 2.667
    };
    for (const Case& tc : cases)
    {
        float s = tc.stretch;
        float p = 1.0f;
        ASSERT_EQ (core.SetStretchPitch (&s, &p, false, false), 0) << tc.stretch;
        EXPECT_EQ (core.GetAnalysisHop(), tc.analysisHop) << tc.stretch;
        EXPECT_EQ (core.GetSynthesisHop(), tc.synthesisHop) << tc.stretch;
        EXPECT_EQ (core.GetVocoder().GetAnalysisHop(), tc.analysisHop) << tc.stretch;
        EXPECT_EQ (core.GetVocoder().GetSynthesisHop(), tc.synthesisHop) << tc.stretch;
        EXPECT_FLOAT_EQ (s, static_cast<float> (core.GetSubdivisionCount() * tc.synthesisHop) / static_cast<float> (tc.analysisHop)) << tc.stretch;
        (void) core.GetMaxInputFramesNeeded();
        EXPECT_EQ (core.GetAnalysisHop(), tc.analysisHop) << tc.stretch;
        EXPECT_EQ (core.GetCurrentAnalysisHop(), tc.analysisHop) << tc.stretch;
        EXPECT_EQ (core.GetOutputFramesPerHop() > 0, true) << tc.stretch;
        float s2 = tc.stretch;
        float p2 = 1.0f;
        ASSERT_EQ (core.SetStretchPitch (&s2, &p2, false, true), 0) << tc.stretch;
        EXPECT_EQ (core.GetPositionWithLatency(), core.GetPosition()) << tc.stretch;
    }

    // A freeze keeps every bin its own peak through a change to factor 1,
    // where the vocoder would otherwise pass the frozen frame through.
    core.Reset();
    float s = 1.2f;
    float p = 1.0f;
    ASSERT_EQ (core.SetStretchPitch (&s, &p, false, false), 0);
    ASSERT_EQ (core.SetVocoderFlags (true, false), 0);
    s = 1.0f;
    ASSERT_EQ (core.SetStretchPitch (&s, &p, false, false), 0);
    EXPECT_FALSE (core.GetVocoder().IsPassThrough());
}

// A low sine at a high rate, where every bin below an FFT's 64th is a peak:
// a quiet bin whose frequency estimate pointed far up used to hand the
// sine's main lobe to the peaks above it (see
// MobileVocoderTest.EveryBinGoesToThePeakNearestItsEstimate), and the tone
// cancelled for a frame at a time, 6 to 18 dB deep.
TEST (MobileModeTest, LowSineAtHighRateHoldsItsLevel)
{
    const float rate = 192000.0f;
    const std::vector<float> x = testsignals::Sine (static_cast<int> (rate * 0.4f), 440.0, rate, 0.5);
    const double inLevel = testsignals::Rms (x.data(), static_cast<int> (x.size()));
    const int w = static_cast<int> (rate * 0.005f);
    for (const float stretch : { 4.0f, 8.0f, 12.0f, 16.0f })
    {
        auto engine = MakeEngine (kModeMobile, 1, rate, 0.05f);
        ASSERT_TRUE (engine);
        SetFactors (*engine, stretch, 1.0f);
        const Channels in = { x };
        Feeder feed (*engine, in);
        feed.RunThrough (static_cast<int> (rate * 0.5f));
        const std::vector<float>& y = feed.out[0];
        // Past the tone's onset (stretched as well, it takes the first
        // 0.45 s at a stretch of 16) to a quarter second before the input
        // ends.
        const int from = static_cast<int> (rate * 0.6f);
        const int to = static_cast<int> (static_cast<float> (x.size()) * stretch - rate * 0.25f);
        ASSERT_LT (to, static_cast<int> (y.size()));
        double lowest = 1e9;
        for (int i = from; i + w <= to; i += w / 2)
            lowest = std::min (lowest, testsignals::Rms (y.data() + i, w));
        EXPECT_GT (20.0 * std::log10 (lowest / inLevel), -2.0) << "stretch " << stretch;
    }
}

// Noise hits that decay: the mobile vocoder normalises its overlap-add by a
// fixed table that assumes neighbouring frames add in phase, and resets
// phases only where a region's flux rises, so noise comes out quieter than
// it went in, the more the hops differ (measured at stretch 0.5: -7.7 to
// -9.5 dB with a 10 ms decay, -6.6 to -7.6 dB with 30 ms; at stretch 4: -3.1
// to -4.1 dB and -3.5 to -3.9 dB, over the loudest 20 ms of each hit). The
// bounds keep that loss from growing; the efficient mode, with its running
// normalisation and onset handling, holds the level to 1.5 dB as reference
// (2.5 dB at stretch 4, where a hit's onset is held until it reaches the
// frame centre: measured -2.2 dB on one hit, within 0.7 dB on the others).
TEST (MobileModeTest, NoiseHitsKeepTheirLevelWithinTheMeasuredLoss)
{
    const float rate = 44100.0f;
    const struct
    {
        MorvatineMode_t mode;
        float stretch;
        double decaySeconds;
        double lowestDb;
    } cases[] = {
        { kModeMobile, 0.5f, 0.01, -11.0 },
        { kModeMobile, 0.5f, 0.03, -9.0 },
        { kModeMobile, 4.0f, 0.01, -5.5 },
        { kModeMobile, 4.0f, 0.03, -5.5 },
        { kModeEfficient, 0.5f, 0.03, -1.5 },
        { kModeEfficient, 4.0f, 0.03, -2.5 },
    };
    const int period = 22050;
    const int hits = 8;
    const int w = static_cast<int> (0.02 * rate);
    for (const auto& k : cases)
    {
        std::mt19937 rng (3);
        std::normal_distribution<float> noise (0.0f, 0.3f);
        std::vector<float> x (static_cast<size_t> (period * hits), 0.0f);
        for (int h = 0; h < hits; ++h)
            for (int i = 0; i < period; ++i)
                x[static_cast<size_t> (h * period + i)] = noise (rng) * static_cast<float> (std::exp (-i / (k.decaySeconds * rate)));
        auto engine = MakeEngine (k.mode, 1, rate);
        ASSERT_TRUE (engine);
        SetFactors (*engine, k.stretch, 1.0f);
        const Channels in = { x };
        Feeder feed (*engine, in);
        feed.RunThrough (static_cast<int> (rate));
        const std::vector<float>& y = feed.out[0];
        const double inLevel = testsignals::Rms (x.data(), w);
        const int outPeriod = static_cast<int> (period * k.stretch);
        const std::string what = "mode " + std::to_string (k.mode) + ", stretch " + std::to_string (k.stretch) + ", decay " + std::to_string (k.decaySeconds);
        // The first hit meets the start-up of the vocoder; the last may reach the flush.
        for (int h = 1; h < hits - 1; ++h)
        {
            const int a = h * outPeriod - w / 2;
            ASSERT_LE (a + outPeriod, static_cast<int> (y.size())) << what;
            double loudest = 0.0;
            for (int i = a; i + w < a + outPeriod; i += w / 4)
                loudest = std::max (loudest, testsignals::Rms (y.data() + i, w));
            const double db = 20.0 * std::log10 (loudest / inLevel);
            EXPECT_GT (db, k.lowestDb) << what << ", hit " << h;
            EXPECT_LT (db, 1.5) << what << ", hit " << h;
        }
    }
}
