// The demo's audio path over the real engine, in the modes that are built
// (the others are skipped until their engines exist).
#include "MorvatineAudioSource.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double kRate = 44100.0;
constexpr double kTone = 440.0;

bool engineAvailable (int mode)
{
    const auto factory = EngineFactory::real();
    CMorvatineProV3If* engine = nullptr;
    if (factory.create (&engine, 512, 2, static_cast<float> (kRate), mode, 0.1f) != 0 || engine == nullptr)
        return false;
    (void) factory.destroy (engine);
    return true;
}

TEST (RealEngine, ReportsItsVersion)
{
    if (! engineAvailable (kModeEfficient))
        GTEST_SKIP() << "engine not built yet";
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
    const Case cases[] = { { 1, 1.0f, 1.0f }, { 1, 2.0f, 1.0f }, { 1, 0.5f, 1.0f }, { 1, 1.0f, 1.5f }, { 1, 1.5f, 0.75f }, { 2, 1.0f, 1.0f }, { 0, 1.0f, 1.0f }, { 3, 1.0f, 1.0f } };
    int ran = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "mode " << c.mode << " stretch " << c.stretch << " pitch " << c.pitch);
        if (! engineAvailable (c.mode))
        {
            std::cout << "mode " << c.mode << " not built yet\n";
            continue;
        }
        ++ran;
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
    if (ran == 0)
        GTEST_SKIP() << "no engine mode built yet";
}
} // namespace
