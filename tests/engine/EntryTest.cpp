#include "CMorvatineProV3If.h"
#include "FakeMorvatineCore.h"
#include "ScopedAllocHooks.h"
#include "api/CMorvatineProV3.h"
#include "core/CreateMorvatineCore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>

TEST (EntryTest, VersionStringNeedsNoEngine)
{
    EXPECT_STREQ (CMorvatineProV3If::GetEngineVersion(), "3.4.5+482c127");
}

// The argument checks, in the order they refuse, over the fake core.
TEST (EntryTest, CreateEngineArgumentTable)
{
    ScopedFakeCoreFactory factory;
    const float nan = std::nanf ("");
    const struct
    {
        int frames;
        int channels;
        float rate;
        MorvatineMode_t mode;
        float minFactor;
        TrvError_t expected;
    } cases[] = {
        { 1024, 2, 44100.0f, kModeEfficient, 0.1f, kNoError },
        { 0, 2, 44100.0f, kModeEfficient, 0.1f, kNoError },
        { 1025, 2, 44100.0f, kModeEfficient, 0.1f, kInvalidArgumentError },
        { -1, 2, 44100.0f, kModeEfficient, 0.1f, kInvalidArgumentError },
        { 512, 2, 8000.0f, kModeEfficient, 0.1f, kNoError },
        { 512, 2, 384000.0f, kModeEfficient, 0.1f, kNoError },
        { 512, 2, 7999.9f, kModeEfficient, 0.1f, kSampleRateError },
        { 512, 2, 384000.1f, kModeEfficient, 0.1f, kSampleRateError },
        { 512, 2, nan, kModeEfficient, 0.1f, kSampleRateError },
        { 512, 1, 44100.0f, kModeEfficient, 0.1f, kNoError },
        { 512, 48, 44100.0f, kModeEfficient, 0.1f, kNoError },
        { 512, 0, 44100.0f, kModeEfficient, 0.1f, kChannelCountError },
        { 512, 49, 44100.0f, kModeEfficient, 0.1f, kChannelCountError },
        // Frames and rate are tested before channels.
        { 1025, 0, 44100.0f, kModeEfficient, 0.1f, kInvalidArgumentError },
        { 512, 0, 1000.0f, kModeEfficient, 0.1f, kSampleRateError },
        { 512, 2, 44100.0f, kModeEfficient, 0.0f, kInvalidArgumentError },
        { 512, 2, 44100.0f, kModeEfficient, -0.5f, kInvalidArgumentError },
        { 512, 2, 44100.0f, kModeEfficient, nan, kInvalidArgumentError },
        { 512, 2, 44100.0f, kModeEfficient, INFINITY, kInvalidArgumentError },
        // Hop 512 at 44100 Hz: 0.001 x 512 truncates to 0; 1.5/512 to 1,
        // which would stall the maximum-input computation; 2/512 is the
        // smallest accepted.
        { 512, 2, 44100.0f, kModeEfficient, 0.001f, kInvalidArgumentError },
        { 512, 2, 44100.0f, kModeEfficient, 1.5f / 512.0f, kInvalidArgumentError },
        { 512, 2, 44100.0f, kModeEfficient, 2.0f / 512.0f, kNoError },
        // Below 32000 Hz the hop is 256.
        { 512, 2, 22050.0f, kModeEfficient, 2.0f / 512.0f, kInvalidArgumentError },
        { 512, 2, 22050.0f, kModeEfficient, 2.0f / 256.0f, kNoError },
        // At 384000 Hz the hop is 4096.
        { 512, 1, 384000.0f, kModeEfficient, 1.9f / 4096.0f, kInvalidArgumentError },
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE (testing::Message() << k.frames << " frames, " << k.channels << " channels, " << k.rate << " Hz, factor " << k.minFactor);
        CMorvatineProV3If* engine = reinterpret_cast<CMorvatineProV3If*> (&factory);
        EXPECT_EQ (CMorvatineProV3If::CreateEngine (&engine, k.frames, k.channels, k.rate, k.mode, k.minFactor), k.expected);
        EXPECT_EQ (engine == nullptr, k.expected != kNoError);
        EXPECT_EQ (CMorvatineProV3If::DestroyEngine (engine), 0);
    }
    EXPECT_EQ (CMorvatineProV3If::CreateEngine (nullptr, 512, 2, 44100.0f, kModeEfficient, 0.1f), kInvalidArgumentError);
}

// Configurations within the ranges are created as long as their buffers can
// be sized and allocated: 48 channels at 384000 Hz (once refused by a bound
// on the buffered samples), and the pro mode at 384000 Hz with a factor near
// 1/128 (once 1000001: its grain synthesis refused the size, and the refusal
// came back as out of memory).
TEST (EntryTest, LargeConfigurationsWithinTheRangesAreCreated)
{
    const struct
    {
        MorvatineMode_t mode;
        int channels;
        float rate;
        float minFactor;
    } cases[] = {
        { kModeEfficient, 48, 384000.0f, 0.1f },
        { kModePro, 1, 384000.0f, 0.0078133f },
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE (testing::Message() << "mode " << k.mode << ", " << k.channels << " channels, " << k.rate << " Hz, factor " << k.minFactor);
        CMorvatineProV3If* engine = nullptr;
        EXPECT_EQ (CMorvatineProV3If::CreateEngine (&engine, 512, k.channels, k.rate, k.mode, k.minFactor), kNoError);
        if (engine == nullptr)
        {
            ADD_FAILURE() << "not created";
            continue;
        }
        const int need = engine->GetInputFramesNeeded();
        EXPECT_GT (need, 0);
        EXPECT_LE (need, engine->GetMaxInputFramesNeeded());
        EXPECT_EQ (CMorvatineProV3If::DestroyEngine (engine), 0);
    }
}

namespace
{
// A core whose initialisation refuses a size worked out from its arguments.
TrvError_t CreateRefusingCore (CMorvatineCoreBase** out, MorvatineMode_t, int channels, float rate, float minFactor)
{
    struct RefusingCore : FakeMorvatineCore
    {
        using FakeMorvatineCore::FakeMorvatineCore;
        int Init() override { return kInvalidArgumentError; }
    };
    *out = new RefusingCore (channels, rate, minFactor);
    return kNoError;
}
} // namespace

// A size that a part refuses is a refused argument, not a lack of memory.
TEST (EntryTest, ASizeACoreRefusesIsARefusedArgument)
{
    SetMorvatineCoreFactoryForTesting (&CreateRefusingCore);
    CMorvatineProV3If* engine = reinterpret_cast<CMorvatineProV3If*> (&engine);
    EXPECT_EQ (CMorvatineProV3If::CreateEngine (&engine, 512, 2, 44100.0f, kModeEfficient, 0.1f), kInvalidArgumentError);
    EXPECT_EQ (engine, nullptr);
    SetMorvatineCoreFactoryForTesting (nullptr);
}

TEST (EntryTest, UnknownModesRunTheMobileCore)
{
    ScopedFakeCoreFactory factory;
    for (const MorvatineMode_t mode : { kModeMobile, 7, -1, 1000 })
    {
        CMorvatineProV3If* engine = nullptr;
        ASSERT_EQ (CMorvatineProV3If::CreateEngine (&engine, 512, 2, 44100.0f, mode, 0.1f), kNoError);
        EXPECT_EQ (ScopedFakeCoreFactory::lastMode, kModeMobile) << mode;
        CMorvatineProV3If::DestroyEngine (engine);
    }
    for (const MorvatineMode_t mode : { kModePro, kModeEfficient })
    {
        CMorvatineProV3If* engine = nullptr;
        ASSERT_EQ (CMorvatineProV3If::CreateEngine (&engine, 512, 2, 44100.0f, mode, 0.1f), kNoError);
        EXPECT_EQ (ScopedFakeCoreFactory::lastMode, mode);
        CMorvatineProV3If::DestroyEngine (engine);
    }
}

// Every mode takes pitches above three octaves (once refused past 8); only a
// combined factor below the minimum, a stretch below it or a pitch below the
// floor is refused, and in the auto-block mode a pitch past the 65536 its
// grain resampling runs.
TEST (EntryTest, HighPitchesAreTakenInEveryMode)
{
    for (const MorvatineMode_t mode : { kModePro, kModeEfficient, kModeMobile, kModeFejolinMonophonic, kModeFejolinAutoBlock })
    {
        CMorvatineProV3If* engine = nullptr;
        ASSERT_EQ (CMorvatineProV3If::CreateEngine (&engine, 512, 2, 44100.0f, mode, 0.1f), kNoError) << mode;
        for (const float high : { 8.5f, 16.0f, 64.0f, 256.0f, 5000.0f })
        {
            float stretch = 1.0f;
            EXPECT_EQ (engine->SetFactorsAdjustStretch (&stretch, high, false), 0) << mode << " at " << high;
            EXPECT_TRUE (std::isfinite (stretch) && stretch > 0.0f) << mode << " at " << high;
            float pitch = high;
            EXPECT_EQ (engine->SetFactorsAdjustPitch (1.0f, &pitch, false), 0) << mode << " at " << high;
            EXPECT_NEAR (pitch, high, 0.01f * high) << mode;
        }
        // Still refused: a stretch below the minimum factor, whatever the pitch.
        float pitch = 64.0f;
        EXPECT_EQ (engine->SetFactorsAdjustPitch (0.09f, &pitch, false), 2) << mode;
        EXPECT_EQ (pitch, 64.0f) << mode;
        CMorvatineProV3If::DestroyEngine (engine);
    }
}

// Combined factors far above any musical use are taken up to the most the
// hop grid carries, and run as the factor written back; past it (where a
// factor the setters took ran as about 2.7e8 whatever was asked) they are
// refused.
TEST (EntryTest, CombinedFactorsUpToTheHopGridAreTakenAndRunAsWrittenBack)
{
    for (const MorvatineMode_t mode : { kModePro, kModeEfficient, kModeMobile })
    {
        CMorvatineProV3If* engine = nullptr;
        ASSERT_EQ (CMorvatineProV3If::CreateEngine (&engine, 512, 1, 44100.0f, mode, 0.1f), kNoError) << mode;
        for (const float asked : { 1.0e5f, 1.0e6f, 5.0e7f, 1.0e9f, 1.0e12f })
        {
            float stretch = asked;
            const int set = engine->SetFactorsAdjustStretch (&stretch, 1.0f, false);
            if (asked <= 6.0e7f)
            {
                EXPECT_EQ (set, 0) << mode << " at " << asked;
            }
            if (set == 0)
            {
                EXPECT_NEAR (stretch, asked, 0.01f * asked) << mode << ": " << asked << " runs as " << stretch;
            }
            else
            {
                EXPECT_EQ (stretch, asked) << mode;
            }
        }
        CMorvatineProV3If::DestroyEngine (engine);
    }
}

TEST (EntryTest, FreshEngineState)
{
    ScopedFakeCoreFactory factory;
    CMorvatineProV3If* engine = nullptr;
    ASSERT_EQ (CMorvatineProV3If::CreateEngine (&engine, 512, 2, 44100.0f, kModeEfficient, 0.1f), kNoError);
    // Efficient-style core at 44100 Hz, minimum factor 0.1, 512 frames:
    // 2048 of latency and 52 hops of 512.
    EXPECT_EQ (engine->GetMaxInputFramesNeeded(), 2048 + 52 * 512);
    EXPECT_EQ (engine->GetBufferedOutputFrames(), 0);
    EXPECT_EQ (engine->SetEnvelopeFactor (2.0f), 0);
    EXPECT_EQ (engine->SetEnvelopeOrder (10), 0);
    EXPECT_EQ (engine->SetIndependentChannels (true), 0);
    auto* pro = static_cast<CMorvatineProV3*> (engine);
    EXPECT_EQ (pro->GetCore(), ScopedFakeCoreFactory::lastCore);
    CMorvatineProV3If::DestroyEngine (engine);

    ASSERT_EQ (CMorvatineProV3If::CreateEngine (&engine, 1024, 2, 44100.0f, kModeEfficient, 0.1f), kNoError);
    EXPECT_EQ (engine->GetMaxInputFramesNeeded(), 2048 + 62 * 512);
    CMorvatineProV3If::DestroyEngine (engine);
}

TEST (EntryTest, DestroyRunsDeinitFirstAndIgnoresNull)
{
    ScopedFakeCoreFactory factory;
    CMorvatineProV3If* engine = nullptr;
    ASSERT_EQ (CMorvatineProV3If::CreateEngine (&engine, 512, 1, 44100.0f, kModeEfficient, 0.1f), kNoError);
    FakeMorvatineCore::deinitTotal = 0;
    ScopedAllocHooks hooks;
    EXPECT_EQ (CMorvatineProV3If::DestroyEngine (engine), 0);
    EXPECT_EQ (FakeMorvatineCore::deinitTotal, 1);
    EXPECT_GT (hooks.Frees(), 0);
    EXPECT_EQ (CMorvatineProV3If::DestroyEngine (nullptr), 0);
}

// Every allocation of a creation made to fail in turn: a clean 1000001, a
// null engine and nothing left allocated. Over the fake core the steps are
// the entry's own; the real cores add each of their parts (the pro core its
// inner vocoder, PSOLA stages, splitter and their buffers).
TEST (EntryTest, AllocationFailuresAtEachStepLeakNothing)
{
    const struct
    {
        const char* what;
        bool fakeCore;
        MorvatineMode_t mode;
        long fewestSteps;
    } cases[] = {
        { "fake core", true, kModeEfficient, 6 },
        { "pro core", false, kModePro, 21 },
        { "efficient core", false, kModeEfficient, 6 },
        { "mobile core", false, kModeMobile, 6 },
        { "monophonic core", false, kModeFejolinMonophonic, 6 },
        { "auto-block core", false, kModeFejolinAutoBlock, 6 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::optional<ScopedFakeCoreFactory> factory;
        if (c.fakeCore)
            factory.emplace();
        ScopedAllocHooks hooks;
        {
            CMorvatineProV3If* engine = nullptr;
            ASSERT_EQ (CMorvatineProV3If::CreateEngine (&engine, 512, 2, 44100.0f, c.mode, 0.1f), kNoError);
            CMorvatineProV3If::DestroyEngine (engine);
        }
        const long steps = hooks.Allocations();
        ASSERT_GE (steps, c.fewestSteps);
        EXPECT_EQ (hooks.LiveBlocks(), 0);

        for (long k = 1; k <= steps; ++k)
        {
            hooks.Reset();
            hooks.FailAt (k);
            CMorvatineProV3If* engine = reinterpret_cast<CMorvatineProV3If*> (&hooks);
            EXPECT_EQ (CMorvatineProV3If::CreateEngine (&engine, 512, 2, 44100.0f, c.mode, 0.1f), kMemAllocError) << "allocation " << k;
            EXPECT_EQ (engine, nullptr);
            EXPECT_EQ (hooks.LiveBlocks(), 0) << "allocation " << k;
        }
    }
}
