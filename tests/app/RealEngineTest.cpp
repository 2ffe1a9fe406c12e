// The demo's audio path over the real engine, in every mode of the selector.
#include "AllocationCounter.h"
#include "FakeEngine.h"
#include "MorvatineAudioSource.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double kRate = 44100.0;
constexpr double kTone = 440.0;

TEST (RealEngine, ReportsItsVersion)
{
    EXPECT_STREQ (EngineFactory::real().versionText(), "3.4.5+482c127");
}

// A looping sine through the audio source in odd-sized blocks: the output is
// finite, not silent, follows the pitch and keeps about the input's level.
TEST (RealEngine, SinePlaysThroughTheAudioSourceAtTheRightPitch)
{
    struct Case
    {
        int mode;
        float stretch;
        float pitch;
    };
    const Case cases[] = {
        { 1, 1.0f, 1.0f },
        { 1, 2.0f, 1.0f },
        { 1, 0.5f, 1.0f },
        { 1, 1.0f, 1.5f },
        { 1, 1.5f, 0.75f }, //
        { 2, 1.0f, 1.0f },
        { 2, 1.0f, 1.5f },
        { 2, 1.5f, 0.75f }, //
        { 0, 1.0f, 1.0f },
        { 0, 1.0f, 1.5f },
        { 0, 1.5f, 0.75f }, //
        { 3, 1.0f, 1.0f },
        { 3, 1.0f, 1.5f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "mode " << c.mode << " stretch " << c.stretch << " pitch " << c.pitch);
        juce::AudioBuffer<float> input (2, static_cast<int> (kRate));
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < input.getNumSamples(); ++i)
                input.setSample (ch, i, 0.5f * static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * kTone * i / kRate)));
        juce::MemoryAudioSource looping (input, false, true);
        looping.prepareToPlay (441, kRate);

        MorvatineAudioSource source (&looping, false);
        ASSERT_TRUE (source.initialiseEngine (kRate, c.pitch, c.stretch, c.mode));
        source.prepareToPlay (441, kRate);

        const int total = static_cast<int> (3 * kRate);
        juce::AudioBuffer<float> out (2, total);
        for (int at = 0; at < total; at += 441)
            source.getNextAudioBlock (juce::AudioSourceChannelInfo (&out, at, std::min (441, total - at)));

        // Judge the last second, well past the engine's start-up latency.
        const int from = total - static_cast<int> (kRate);
        int crossings = 0;
        double energy = 0.0;
        for (int i = from; i < total; ++i)
        {
            const float x = out.getSample (0, i);
            ASSERT_TRUE (std::isfinite (x)) << i;
            energy += static_cast<double> (x) * x;
            if (i > from && (out.getSample (0, i - 1) < 0.0f) != (x < 0.0f))
                ++crossings;
        }
        const double rms = std::sqrt (energy / kRate);
        EXPECT_NEAR (rms, 0.5 / std::sqrt (2.0), 0.5 * 0.5 / std::sqrt (2.0)) << "level";
        EXPECT_NEAR (crossings / 2.0, kTone * c.pitch, 0.03 * kTone * c.pitch) << "frequency";
    }
}
// After the first blocks, pulling audio allocates nothing: not in the audio
// source, and not in the engine of the efficient and mobile modes.
TEST (RealEngine, AudioPathAllocatesNothing)
{
    juce::AudioBuffer<float> input (2, 44100);
    input.clear();
    juce::MemoryAudioSource looping (input, false, true);
    looping.prepareToPlay (441, kRate);

    struct Case
    {
        EngineFactory factory;
        int mode;
    };
    {
        // The counter must see allocations at all, or the checks below prove nothing.
        ScopedAllocationCounter probe;
        static int* volatile escaped = nullptr; // keeps the pair from being optimised away
        escaped = new int (1);
        delete escaped;
        ASSERT_EQ (probe.count(), 1);
    }

    FakeEngineControl::get().reset();
    const Case cases[] = { { fakeEngineFactory(), 1 }, { EngineFactory::real(), 1 }, { EngineFactory::real(), 2 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.factory.versionText() << " mode " << c.mode);
        MorvatineAudioSource source (&looping, false, c.factory);
        ASSERT_TRUE (source.initialiseEngine (kRate, 1.0f, 1.0f, c.mode));
        juce::AudioBuffer<float> out (2, 4096);
        source.getNextAudioBlock (juce::AudioSourceChannelInfo (&out, 0, 4096));

        ScopedAllocationCounter counter;
        for (int block = 0; block < 50; ++block)
        {
            if (block % 10 == 0)
                source.setPitchAndStretch (1.0f + 0.1f * static_cast<float> (block / 10), 1.2f);
            source.getNextAudioBlock (juce::AudioSourceChannelInfo (&out, 0, 441 + 37 * (block % 5)));
        }
        EXPECT_EQ (counter.count(), 0);
    }
}
} // namespace
