// The demo's audio path over the real engine, in every mode of the selector.
#include "AllocationCounter.h"
#include "FakeEngine.h"
#include "MorvatineAudioSource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>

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
// High-pass filter of the click measure: two second-order sections (RBJ
// high-pass, Q 0.7071) at 4 kHz. A 440 to 880 Hz tone comes through more
// than 50 dB down; the broadband step of a click comes through nearly whole.
struct ClickFilter
{
    explicit ClickFilter (double rate)
    {
        const double w = 2.0 * juce::MathConstants<double>::pi * 4000.0 / rate;
        const double alpha = std::sin (w) / (2.0 * 0.70710678);
        const double a0 = 1.0 + alpha;
        b0 = (1.0 + std::cos (w)) / 2.0 / a0;
        b1 = -(1.0 + std::cos (w)) / a0;
        b2 = b0;
        a1 = -2.0 * std::cos (w) / a0;
        a2 = (1.0 - alpha) / a0;
    }
    double process (double x)
    {
        for (auto& s : sections)
        {
            const double y = b0 * x + b1 * s[0] + b2 * s[1] - a1 * s[2] - a2 * s[3];
            s[1] = s[0];
            s[0] = x;
            s[3] = s[2];
            s[2] = y;
            x = y;
        }
        return x;
    }
    double b0, b1, b2, a1, a2;
    double sections[2][4] {};
};

struct SwitchLevels
{
    double clickDb;
    double settledDb;
    double startMs; // when a 5 ms window first reaches 3 dB under the settled level
    double dipDb; // the lowest 5 ms window after that, within the first 250 ms
    double settledLowDb; // the lowest 5 ms window of the settled output
};

// A mode change reloads the file in a new engine that resumes mid-signal,
// after the silence that the stopping transport leaves. Plays the first
// second of such an engine on a looping 0.5 sine of 440 Hz from `start`.
// The click: the high-pass peak over its first 250 ms, in dB under the
// amplitude that it settles to (its peak over 0.5 s to 1 s), and the settled
// output's own high-pass peak for comparison. The envelope: 5 ms RMS windows
// in 1 ms steps against the settled RMS (0.5 s to 1 s), in dB.
SwitchLevels measureModeSwitch (int mode, float stretch, float pitch, double rate, juce::int64 start)
{
    const int length = static_cast<int> (rate); // 440 whole periods: the loop is seamless
    juce::AudioBuffer<float> input (2, length);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < length; ++i)
            input.setSample (ch, i, 0.5f * static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * kTone * i / rate)));
    juce::MemoryAudioSource looping (input, false, true);
    looping.prepareToPlay (441, rate);
    MorvatineAudioSource source (&looping, false);
    EXPECT_TRUE (source.initialiseEngine (rate, pitch, stretch, mode));
    // What the player does on a mode change.
    source.prepareToPlay (441, rate);
    source.setNextReadPosition (start);
    source.resumeMidSignal();

    juce::AudioBuffer<float> out (2, length);
    for (int at = 0; at < length; at += 441)
        source.getNextAudioBlock (juce::AudioSourceChannelInfo (&out, at, std::min (441, length - at)));
    EXPECT_FALSE (source.hasEngineFailed());

    ClickFilter filter (rate);
    double clickPeak = 0.0, settledHighPass = 0.0, amplitude = 0.0, settledEnergy = 0.0;
    const float* x = out.getReadPointer (0);
    for (int i = 0; i < length; ++i)
    {
        EXPECT_TRUE (std::isfinite (x[i])) << i;
        const double h = std::abs (filter.process (x[i]));
        if (i < length / 4)
            clickPeak = std::max (clickPeak, h);
        if (i >= length / 2)
        {
            settledHighPass = std::max (settledHighPass, h);
            amplitude = std::max (amplitude, static_cast<double> (std::abs (x[i])));
            settledEnergy += static_cast<double> (x[i]) * x[i];
        }
    }
    EXPECT_GT (amplitude, 0.1) << "the new engine must settle to the tone";

    const double settledRms = std::sqrt (settledEnergy / (length - length / 2));
    const auto window = static_cast<int> (std::lround (0.005 * rate));
    const auto step = static_cast<int> (std::lround (0.001 * rate));
    const auto windowDb = [&] (int from)
    {
        double e = 0.0;
        for (int i = from; i < from + window; ++i)
            e += static_cast<double> (x[i]) * x[i];
        return juce::Decibels::gainToDecibels (std::sqrt (e / window) / settledRms, -200.0);
    };
    SwitchLevels levels { juce::Decibels::gainToDecibels (clickPeak / amplitude, -200.0), juce::Decibels::gainToDecibels (settledHighPass / amplitude, -200.0), 1e9, 0.0, 0.0 };
    int reached = -1;
    for (int from = 0; from + window <= length / 4; from += step)
    {
        const double db = windowDb (from);
        if (reached < 0 && db >= -3.0)
        {
            reached = from;
            levels.startMs = 1000.0 * (from + window) / rate;
        }
        else if (reached >= 0)
            levels.dipDb = std::min (levels.dipDb, db);
    }
    for (int from = length / 2; from + window <= length; from += step)
        levels.settledLowDb = std::min (levels.settledLowDb, windowDb (from));
    return levels;
}

// The switch may not stand out of what the engine's settled output gives
// through the same filter by more than 6 dB, unless it stays 50 dB under
// the tone. An engine that starts on the file's abrupt mid-signal input
// clicks at large factors (10 to 23 dB under the tone, its onset later
// than any fade of its first output block).
void expectNoClick (const SwitchLevels& levels)
{
    EXPECT_LT (levels.clickDb, std::max (levels.settledDb + 6.0, -50.0)) << "switch " << levels.clickDb << " dB, settled " << levels.settledDb << " dB";
}

// The sound is back within 20 ms (the fade of a clean start takes about 11),
// and once there it stays within 3 dB of the settled level, or within 1 dB
// of the settled output's own lowest window where the engine's steady output
// varies more than that. An engine fed a faded-in input spreads the fade over
// its stretch: at stretch 4 the sound was back only after 60 to 140 ms and
// then dipped by up to 20 dB.
void expectCleanStart (const SwitchLevels& levels)
{
    EXPECT_LE (levels.startMs, 20.0) << "the sound is back late";
    EXPECT_GE (levels.dipDb, std::min (-3.0, levels.settledLowDb - 1.0)) << "dip after the start, settled output's lowest " << levels.settledLowDb << " dB";
}

TEST (RealEngine, ModeChangeResumingMidSignalStartsCleanly)
{
    // Every mode of the selector over the stretch and pitch ranges of the
    // sliders, resuming on the crest (220 periods and a quarter).
    for (const int mode : { 0, 1, 2, 3 })
        for (const float stretch : { 0.5f, 1.0f, 2.0f, 4.0f })
            for (const float pitch : { 0.5f, 1.0f, 1.5f, 2.0f })
            {
                SCOPED_TRACE (testing::Message() << "mode " << mode << " stretch " << stretch << " pitch " << pitch);
                const auto levels = measureModeSwitch (mode, stretch, pitch, kRate, static_cast<juce::int64> (kRate / 2) + 25);
                expectNoClick (levels);
                expectCleanStart (levels);
            }

    // And at random factors, file rates and resume positions.
    juce::Random random (20240611);
    const double rates[] = { 32000.0, 44100.0, 48000.0, 96000.0 };
    for (int round = 0; round < 16; ++round)
    {
        const int mode = random.nextInt (4);
        const auto stretch = static_cast<float> (0.5 * std::pow (8.0, random.nextDouble()));
        const auto pitch = static_cast<float> (0.5 * std::pow (4.0, random.nextDouble()));
        const double rate = rates[random.nextInt (4)];
        const juce::int64 start = random.nextInt (static_cast<int> (rate));
        SCOPED_TRACE (testing::Message() << "mode " << mode << " stretch " << stretch << " pitch " << pitch << " rate " << rate << " from " << start);
        const auto levels = measureModeSwitch (mode, stretch, pitch, rate, start);
        expectNoClick (levels);
        expectCleanStart (levels);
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
