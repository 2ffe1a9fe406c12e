#include "CMorvatineProV3If.h"
#include "FakeMorvatineCore.h"
#include "ScopedAllocHooks.h"
#include "api/CMorvatineProV3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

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
        // Input buffering: channels x frame / factor up to 2^23 samples.
        // Frame 4096 at 44100 Hz (hop 512), 32768 at 384000 Hz (hop 4096).
        { 512, 8, 44100.0f, kModeEfficient, 2.0f / 512.0f, kNoError },
        { 512, 9, 44100.0f, kModeEfficient, 2.0f / 512.0f, kInvalidArgumentError },
        { 512, 1, 384000.0f, kModeEfficient, 1.0f / 256.0f, kNoError },
        { 512, 1, 384000.0f, kModeEfficient, 0.99f / 256.0f, kInvalidArgumentError },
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

// A creation whose input buffering would pass 2^23 samples is refused in
// every mode before the buffers are asked for; the monophonic modes (frame
// 2048 at 44100 Hz) reach the bound at 2 channels with factor 1/2048.
TEST (EntryTest, CreationBeyondTheBufferBoundAllocatesNothingLarge)
{
    const struct
    {
        MorvatineMode_t mode;
        int channels;
        float rate;
        float minFactor;
        TrvError_t expected;
    } cases[] = {
        { kModePro, 9, 44100.0f, 2.0f / 512.0f, kInvalidArgumentError },
        { kModeEfficient, 1, 384000.0f, 0.99f / 256.0f, kInvalidArgumentError },
        { kModeMobile, 48, 192000.0f, 0.09f, kInvalidArgumentError },
        { kModeFejolinMonophonic, 3, 44100.0f, 1.0f / 2048.0f, kInvalidArgumentError },
        { kModeFejolinAutoBlock, 3, 44100.0f, 1.0f / 2048.0f, kInvalidArgumentError },
        { kModeFejolinMonophonic, 2, 44100.0f, 1.0f / 2048.0f, kNoError },
    };
    for (const auto& k : cases)
    {
        ScopedAllocHooks hooks;
        CMorvatineProV3If* engine = nullptr;
        EXPECT_EQ (CMorvatineProV3If::CreateEngine (&engine, 512, k.channels, k.rate, k.mode, k.minFactor), k.expected) << k.mode;
        EXPECT_EQ (engine == nullptr, k.expected != kNoError) << k.mode;
        if (k.expected != kNoError)
        {
            EXPECT_LT (hooks.BytesRequested(), size_t { 1 } << 20) << k.mode;
        }
        EXPECT_EQ (CMorvatineProV3If::DestroyEngine (engine), 0);
    }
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

// Every mode takes pitches up to three octaves up and refuses higher ones,
// whose work per output block grows with the pitch past real time.
TEST (EntryTest, PitchCeilingInEveryMode)
{
    for (const MorvatineMode_t mode : { kModePro, kModeEfficient, kModeMobile, kModeFejolinMonophonic, kModeFejolinAutoBlock })
    {
        CMorvatineProV3If* engine = nullptr;
        ASSERT_EQ (CMorvatineProV3If::CreateEngine (&engine, 512, 2, 44100.0f, mode, 0.1f), kNoError) << mode;
        float stretch = 1.0f;
        EXPECT_EQ (engine->SetFactorsAdjustStretch (&stretch, 8.0f, false), 0) << mode;
        stretch = 1.0f;
        EXPECT_EQ (engine->SetFactorsAdjustStretch (&stretch, 8.5f, false), 2) << mode;
        float pitch = 5000.0f;
        EXPECT_EQ (engine->SetFactorsAdjustPitch (1.0f, &pitch, false), 2) << mode;
        EXPECT_EQ (pitch, 5000.0f) << mode;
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
// null engine and nothing left allocated.
TEST (EntryTest, AllocationFailuresAtEachStepLeakNothing)
{
    ScopedFakeCoreFactory factory;
    ScopedAllocHooks hooks;
    {
        CMorvatineProV3If* engine = nullptr;
        ASSERT_EQ (CMorvatineProV3If::CreateEngine (&engine, 512, 2, 44100.0f, kModeEfficient, 0.1f), kNoError);
        CMorvatineProV3If::DestroyEngine (engine);
    }
    const long steps = hooks.Allocations();
    ASSERT_GT (steps, 5);
    EXPECT_EQ (hooks.LiveBlocks(), 0);

    for (long k = 1; k <= steps; ++k)
    {
        hooks.Reset();
        hooks.FailAt (k);
        CMorvatineProV3If* engine = reinterpret_cast<CMorvatineProV3If*> (&hooks);
        EXPECT_EQ (CMorvatineProV3If::CreateEngine (&engine, 512, 2, 44100.0f, kModeEfficient, 0.1f), kMemAllocError) << "allocation " << k;
        EXPECT_EQ (engine, nullptr);
        EXPECT_EQ (hooks.LiveBlocks(), 0) << "allocation " << k;
    }
}
