#include "MorvatineAudioSource.h"
#include "FakeEngine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
// A looping one-second stereo input; its content does not matter to the fake.
struct LoopingInput
{
    LoopingInput() : buffer (2, 44100)
    {
        buffer.clear();
        source = std::make_unique<juce::MemoryAudioSource> (buffer, false, true);
        source->prepareToPlay (512, 44100.0);
    }
    juce::AudioBuffer<float> buffer;
    std::unique_ptr<juce::MemoryAudioSource> source;
};

class AudioSourceTest : public ::testing::Test
{
protected:
    void SetUp() override { FakeEngineControl::get().reset(); }

    std::unique_ptr<MorvatineAudioSource> makeSource (int maxInput = 5200)
    {
        FakeEngineControl::get().maxInputFrames = maxInput;
        auto s = std::make_unique<MorvatineAudioSource> (input.source.get(), false, fakeEngineFactory());
        EXPECT_TRUE (s->initialiseEngine (44100.0, 1.0f, 1.0f, 1));
        return s;
    }

    static FakeEngine& engine() { return *FakeEngineControl::get().last.load(); }

    // Pulls k frames into a 2-channel buffer at start frame `at`, with
    // sentinels around the requested region.
    static juce::AudioBuffer<float> pull (MorvatineAudioSource& s, int k, int at = 3)
    {
        juce::AudioBuffer<float> out (2, k + at + 3);
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (out.getWritePointer (c), -7.0f, out.getNumSamples());
        s.getNextAudioBlock (juce::AudioSourceChannelInfo (&out, at, k));
        return out;
    }

    LoopingInput input;
};

TEST_F (AudioSourceTest, EngineCallsPerRequestFollowTheStore)
{
    struct Case
    {
        int storeFrames;
        std::vector<int> requests;
        int expectedCalls;
        int expectedStored;
    };
    const Case cases[] = {
        { 5200, { 0 }, 0, 0 },
        { 5200, { 700 }, 2, 324 },
        { 5200, { 700, 300 }, 2, 24 }, // the second request is served from the store
        { 5200, { 700, 324 }, 2, 0 },
        { 5200, { 512, 512 }, 2, 0 },
        { 5200, { 1 }, 1, 511 },
        { 600, { 700 }, 2, 324 }, // store smaller than the request: served in passes
        { 5200, { 8192 }, 16, 0 }, // more than the store holds
        { 600, { 8192, 5 }, 17, 507 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "store " << c.storeFrames << ", first request " << c.requests[0]);
        auto s = makeSource (c.storeFrames);
        for (int k : c.requests)
            pull (*s, k);
        EXPECT_EQ (engine().processCalls.load(), c.expectedCalls);
        EXPECT_EQ (s->getStoredFrames(), c.expectedStored);
        EXPECT_LE (s->getStoredFrames(), s->getStoreCapacity());
    }
}

TEST_F (AudioSourceTest, OutputIsContinuousAcrossBlocksAndWritesOnlyTheRequestedRegion)
{
    for (int store : { 600, 5200 })
    {
        SCOPED_TRACE (store);
        auto s = makeSource (store);
        float expected = 0.0f;
        for (int k : { 1, 100, 511, 512, 513, 1000, 4096, 3, 8192, 700 })
        {
            const int at = k % 7;
            auto out = pull (*s, k, at);
            for (int c = 0; c < 2; ++c)
            {
                const float* p = out.getReadPointer (c);
                for (int i = 0; i < at; ++i)
                    ASSERT_EQ (p[i], -7.0f);
                for (int i = 0; i < k; ++i)
                    ASSERT_EQ (p[at + i], expected + static_cast<float> (i) + 0.25f * static_cast<float> (c))
                        << "block " << k << " channel " << c << " frame " << i;
                for (int i = at + k; i < out.getNumSamples(); ++i)
                    ASSERT_EQ (p[i], -7.0f);
            }
            expected += static_cast<float> (k);
        }
    }
}

// A reload that resumes mid-signal first runs the new engine over the input
// before the resume point, at the factors already set, and drops the output
// that makes (input frames x stretch, bounded at very large stretches); the
// first frames handed out then fade in. Without it, and for the next engine,
// frames pass unchanged from the engine's first.
TEST_F (AudioSourceTest, ResumeMidSignalRunsTheInputBeforeItDropsThatOutputAndFadesIn)
{
    const auto prime = static_cast<int> (std::ceil (MorvatineAudioSource::kPrimeSeconds * 44100.0));
    struct Case
    {
        float stretch;
        juce::int64 resumeAt;
        int inputRun; // input frames the engine runs before the resume point
    };
    const Case cases[] = {
        { 1.0f, 20000, prime },
        { 2.5f, 20000, prime },
        { 0.5f, 1000, prime }, // across the loop's end
        // The dropped output stays within its bound: fewer input frames.
        { 100.0f, 20000, static_cast<int> (MorvatineAudioSource::kMaxPrimeOutputFrames / 100.0f) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "stretch " << c.stretch << " from " << c.resumeAt);
        FakeEngineControl::get().reset();
        auto s = makeSource();
        s->setPitchAndStretch (1.0f, c.stretch);
        s->prepareToPlay (512, 44100.0);
        s->setNextReadPosition (c.resumeAt);
        s->resumeMidSignal();

        EXPECT_EQ (engine().processCallsBeforeFirstFactors.load(), 0) << "the run goes at the factors set";
        const auto dropped = static_cast<int> (std::llround (c.inputRun * static_cast<double> (c.stretch)));
        EXPECT_EQ (engine().outputMade.load(), (dropped + 511) / 512 * 512);
        const juce::int64 from = c.resumeAt - c.inputRun;
        EXPECT_EQ (input.source->getNextReadPosition(), (from < 0 ? from + 44100 : from) + engine().inputTaken.load());

        auto out = pull (*s, 1024, 0);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 1024; ++i)
            {
                const float frame = static_cast<float> (dropped + i) + 0.25f * static_cast<float> (ch);
                const double phase = juce::MathConstants<double>::pi * i / MorvatineAudioSource::kFadeFrames;
                const float gain = i < MorvatineAudioSource::kFadeFrames ? static_cast<float> (0.5 - 0.5 * std::cos (phase)) : 1.0f;
                ASSERT_FLOAT_EQ (out.getSample (ch, i), frame * gain) << "channel " << ch << " frame " << i;
            }

        // A new engine starts as it comes unless asked again.
        ASSERT_TRUE (s->initialiseEngine (44100.0, 1.0f, 1.0f, 1));
        EXPECT_EQ (pull (*s, 4, 0).getSample (1, 1), 1.25f);
    }

    {
        // A source that does not loop has nothing before its start: the run
        // takes only what lies between its start and the resume point.
        FakeEngineControl::get().reset();
        juce::AudioBuffer<float> once (2, 44100);
        once.clear();
        juce::MemoryAudioSource plain (once, false, false);
        MorvatineAudioSource s (&plain, false, fakeEngineFactory());
        ASSERT_TRUE (s.initialiseEngine (44100.0, 1.0f, 1.0f, 1));
        s.setNextReadPosition (1000);
        s.resumeMidSignal();
        EXPECT_EQ (engine().outputMade.load(), 1024);
        EXPECT_EQ (plain.getNextReadPosition(), engine().inputTaken.load());
        EXPECT_FLOAT_EQ (pull (s, 600, 0).getSample (0, 512), 1512.0f);
    }

    // An engine that throws in the run leaves a silent, failed source.
    FakeEngineControl::get().reset();
    auto s = makeSource();
    FakeEngineControl::get().throwOnProcessCall = 2;
    s->resumeMidSignal();
    EXPECT_TRUE (s->hasEngineFailed());
    EXPECT_EQ (pull (*s, 64, 0).getSample (0, 40), 0.0f);
}

TEST_F (AudioSourceTest, FactorsAreHandedOverOnceLastPairOnlyBeforeTheFirstBlock)
{
    auto s = makeSource();
    s->setPitchAndStretch (0.8f, 1.5f);
    s->setPitchAndStretch (1.25f, 2.0f);
    EXPECT_FLOAT_EQ (s->getStretch(), 2.0f);
    EXPECT_EQ (engine().factorCalls.load(), 0);

    pull (*s, 256);
    EXPECT_EQ (engine().factorCalls.load(), 1);
    EXPECT_EQ (engine().processCallsBeforeFirstFactors.load(), 0);
    EXPECT_FLOAT_EQ (engine().lastStretch.load(), 2.0f);
    EXPECT_FLOAT_EQ (engine().lastPitch.load(), 1.25f);

    pull (*s, 1024);
    EXPECT_EQ (engine().factorCalls.load(), 1);

    s->setPitchAndStretch (0.5f, 3.0f);
    pull (*s, 16);
    EXPECT_EQ (engine().factorCalls.load(), 2);
    EXPECT_FLOAT_EQ (engine().lastStretch.load(), 3.0f);
}

TEST_F (AudioSourceTest, PrepareToPlayEmptiesTheStoreWithoutResettingTheEngine)
{
    auto s = makeSource();
    pull (*s, 700);
    ASSERT_EQ (s->getStoredFrames(), 324);

    s->prepareToPlay (512, 48000.0);
    EXPECT_EQ (s->getStoredFrames(), 0);
    EXPECT_EQ (engine().resetCalls.load(), 0);

    auto out = pull (*s, 10, 0);
    EXPECT_EQ (engine().processCalls.load(), 3);
    EXPECT_EQ (out.getSample (0, 0), 1024.0f); // the engine went on; the dropped 324 frames are gone
}

TEST_F (AudioSourceTest, InitialiseEngineAsksForTheDemoConfigurationAndMapsModes)
{
    const std::pair<int, int> modes[] = { { -1, 0 }, { 0, 0 }, { 1, 1 }, { 2, 2 }, { 3, 3 }, { 4, 0 }, { 7, 0 } };
    for (const auto& [given, expected] : modes)
    {
        MorvatineAudioSource s (input.source.get(), false, fakeEngineFactory());
        ASSERT_TRUE (s.initialiseEngine (96000.0, 1.0f, 1.0f, given));
        EXPECT_EQ (FakeEngineControl::get().lastMode.load(), expected) << "mode " << given;
    }
    auto& control = FakeEngineControl::get();
    EXPECT_EQ (control.lastMaxFrames.load(), 512);
    EXPECT_EQ (control.lastChannels.load(), 2);
    EXPECT_FLOAT_EQ (control.lastSampleRate.load(), 96000.0f);
    EXPECT_FLOAT_EQ (control.lastMinFactor.load(), 0.1f);
    EXPECT_EQ (control.live.load(), 0);
}

TEST_F (AudioSourceTest, FailedCreationOrBadMaximumLeavesASilentSourceWithoutEngine)
{
    for (int variant = 0; variant < 2; ++variant)
    {
        FakeEngineControl::get().reset();
        if (variant == 0)
            FakeEngineControl::get().createStatus = 1000001;
        else
            FakeEngineControl::get().maxInputFrames = 0;

        MorvatineAudioSource s (input.source.get(), false, fakeEngineFactory());
        EXPECT_FALSE (s.initialiseEngine (44100.0, 1.0f, 1.0f, 1));
        EXPECT_FALSE (s.hasEngine());
        EXPECT_EQ (FakeEngineControl::get().live.load(), 0);

        auto out = pull (s, 64, 0);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 64; ++i)
                ASSERT_EQ (out.getSample (c, i), 0.0f);
    }
}

TEST_F (AudioSourceTest, RefusedOrThrowingEngineGivesSilenceNeverStaleFrames)
{
    {
        // Calls from the third on are refused: their blocks are silent even
        // though the store held audio there before.
        auto s = makeSource();
        FakeEngineControl::get().refuseProcessFrom = 2;
        pull (*s, 1024);
        auto out = pull (*s, 1024, 0);
        for (int i = 0; i < 1024; ++i)
            ASSERT_EQ (out.getSample (0, i), 0.0f) << i;
    }
    {
        FakeEngineControl::get().reset();
        auto s = makeSource();
        FakeEngineControl::get().throwOnProcessCall = 1;
        auto out = pull (*s, 1024, 0);
        EXPECT_TRUE (s->hasEngineFailed());
        for (int i = 0; i < 1024; ++i)
            ASSERT_EQ (out.getSample (1, i), 0.0f) << i;
        const int callsAfterThrow = engine().processCalls.load();
        auto later = pull (*s, 512, 0);
        EXPECT_EQ (engine().processCalls.load(), callsAfterThrow) << "no engine calls after an exception";
        EXPECT_EQ (later.getSample (0, 100), 0.0f);

        // A new engine brings the sound back.
        FakeEngineControl::get().throwOnProcessCall = -1;
        ASSERT_TRUE (s->initialiseEngine (44100.0, 1.0f, 1.0f, 1));
        EXPECT_FALSE (s->hasEngineFailed());
        auto again = pull (*s, 4, 0);
        EXPECT_EQ (again.getSample (0, 1), 1.0f);
    }
}

// The monophonic modes end a block early when their pitch marks run out and
// return the frames written (1 to 511): those frames play, and only the rest
// of the block is silent, whatever the store held there before. -1 (none
// written) and a refusal silence the whole block.
TEST_F (AudioSourceTest, ShortBlocksKeepTheFramesWrittenAndSilenceOnlyTheRest)
{
    const std::pair<int, int> cases[] = { { 300, 300 }, { 1, 1 }, { 511, 511 }, { -1, 0 }, { 5000003, 0 } };
    for (const auto& [status, written] : cases)
    {
        SCOPED_TRACE (status);
        FakeEngineControl::get().reset();
        auto s = makeSource();
        pull (*s, 1024); // leaves frames 0..1023 behind in the store
        FakeEngineControl::get().shortBlockCall = 2;
        FakeEngineControl::get().shortBlockStatus = status;
        auto out = pull (*s, 1024, 0);
        for (int c = 0; c < 2; ++c)
        {
            for (int i = 0; i < written; ++i)
                ASSERT_EQ (out.getSample (c, i), 1024.0f + static_cast<float> (i) + 0.25f * static_cast<float> (c)) << "channel " << c << " frame " << i;
            for (int i = written; i < 512; ++i)
                ASSERT_EQ (out.getSample (c, i), 0.0f) << "channel " << c << " frame " << i;
            // The next block goes on from the last frame written.
            ASSERT_EQ (out.getSample (c, 512), 1024.0f + static_cast<float> (written) + 0.25f * static_cast<float> (c));
        }
        EXPECT_FALSE (s->hasEngineFailed());
    }
}

TEST_F (AudioSourceTest, DestinationChannelsBeyondTheEnginesAreCleared)
{
    auto s = makeSource();
    juce::AudioBuffer<float> out (3, 100);
    out.clear();
    juce::FloatVectorOperations::fill (out.getWritePointer (2), 5.0f, 100);
    s->getNextAudioBlock (juce::AudioSourceChannelInfo (&out, 0, 100));
    EXPECT_EQ (out.getSample (1, 99), 99.25f);
    EXPECT_EQ (out.getMagnitude (2, 0, 100), 0.0f);

    juce::AudioBuffer<float> mono (1, 10);
    s->getNextAudioBlock (juce::AudioSourceChannelInfo (&mono, 0, 10));
    EXPECT_EQ (mono.getSample (0, 0), 100.0f);
}

// One thread keeps setting factor pairs while another pulls blocks: every pair
// the engine receives must be one that was set (stretch x pitch = 1 for all of
// them), never a stretch of one pair with the pitch of another. Run under
// ThreadSanitizer by tools/run-tsan.sh.
TEST_F (AudioSourceTest, FactorHandOverStress)
{
    FakeEngineControl::get().checkPairs = true;
    auto s = makeSource();
    std::atomic<bool> stop { false };

    std::thread audio ([&]
                       {
        juce::AudioBuffer<float> out(2, 256);
        while (! stop.load())
            s->getNextAudioBlock(juce::AudioSourceChannelInfo(&out, 0, 256)); });

    const float stretches[] = { 0.5f, 0.8f, 1.0f, 1.25f, 2.0f, 4.0f };
    const auto end = juce::Time::getMillisecondCounter() + 300;
    for (int n = 0; juce::Time::getMillisecondCounter() < end; ++n)
    {
        const float st = stretches[n % 6];
        s->setPitchAndStretch (1.0f / st, st);
    }
    stop = true;
    audio.join();

    EXPECT_GT (engine().factorCalls.load(), 0);
    EXPECT_EQ (engine().tornPairs.load(), 0);
}
} // namespace
