#include "CMorvatineProV3If.h"
#include "EngineFeeder.h"
#include "ModeSignalChecks.h"
#include "ScopedAllocHooks.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

using namespace testsignals;
using namespace enginefeeder;
using namespace modesignalchecks;

// The signal tests of the two monophonic modes through the public interface,
// driven as the demo drives an engine.
namespace
{
struct MonoMode
{
    const char* name;
    MorvatineMode_t mode;
    // Whether the grains are resampled by the pitch: then each keeps its
    // period's energy at the new spacing and the level holds to 1 dB.
    bool resamplesGrains;
};

// The most a tone at pitches 32 to 64 was measured off, in cents, as the
// interface states it (see HighPitchesRoundTheOutputPeriodToWholeFrames):
// 140.9 in the monophonic mode, 286.6 in the auto-block mode.
constexpr double kHighPitchCentsTracked = 145.0;
constexpr double kHighPitchCentsStepped = 290.0;

const MonoMode kMonoModes[] = { { "Monophonic", kModeFejolinMonophonic, false }, { "AutoBlock", kModeFejolinAutoBlock, true } };

void PrintTo (const MonoMode& mode, std::ostream* os) { *os << mode.name; }

class MonophonicModeTest : public ::testing::TestWithParam<MonoMode>
{
protected:
    EnginePtr Make (int channels, float rate) const { return MakeEngine (GetParam().mode, channels, rate); }
};

std::string Describe (const Format& fmt, const char* what, float value)
{
    return std::to_string (static_cast<int> (fmt.rate)) + " Hz, " + std::to_string (fmt.channels) + " ch, " + what + " " + std::to_string (value);
}

} // namespace

// Stretch 1 and pitch 1: every mark is used once at its own spacing, so the
// fade-in and fade-out of neighbouring grains sum to one and the output is
// the input to float rounding; the flush delivers the rest and ends. The
// auto-block mode returns the input from the first frame (measured on sines
// and harmonic tones of 20 to 1234.5 Hz at 8 to 96 kHz). The monophonic
// mode does so only where the tracked marks fall on the period it guessed
// to start with. Elsewhere its output may move once onto the tracked marks,
// crossfading from the input to the input at an offset of less than a
// period, and then holds that offset; a tone too low for the first block's
// marks may get -1 for that block and then come at a constant delay. The
// rows where the tracker moves the marks are held to that, not to where
// and how far it moves them today (in the comments, as measured: the frame
// the output leaves the input, the frame it settles, the offset). The same
// tone is on every channel but for the stereo sine of the first two rows.
TEST_P (MonophonicModeTest, UnityFactorsReturnTheInput)
{
    struct Row
    {
        float rate;
        double f0;
        int partials; // 0: the harmonic tone and sine of UnityInput
        UnityOutcome mono;
    };
    const auto identity = UnityOutcome::Identity;
    const auto settles = UnityOutcome::Settles;
    const Row rows[] = {
        { 44100.0f, 233.0, 0, identity },
        { 48000.0f, 233.0, 0, identity },
        { 44100.0f, 440.0, 1, identity },
        { 48000.0f, 220.0, 1, identity },
        // 605 and 794, 4 frames ahead.
        { 44100.0f, 220.0, 1, settles },
        // 816 and 1210, 107 ahead.
        { 44100.0f, 110.0, 1, settles },
        // 815 and 1565, 14 ahead.
        { 44100.0f, 55.0, 5, settles },
        // 389 and 751, 370 behind: inside the first block. The crossfade
        // lies between the tone's pulses and peaks at 0.12 of the tone.
        { 48000.0f, 27.0, 8, settles },
        // 770 and 1131, 375 behind; 2950 and 5697, 41 ahead.
        { 96000.0f, 28.0, 8, settles },
        { 96000.0f, 33.0, 8, settles },
        // -1 for the first block, then 513 frames late.
        { 44100.0f, 27.0, 1, settles },
        { 48000.0f, 30.0, 1, settles },
    };
    for (const Row& row : rows)
        for (const int channels : { 1, 2 })
        {
            const Format fmt { row.rate, channels };
            const std::string what = Describe (fmt, "tone at", static_cast<float> (row.f0));
            auto engine = Make (channels, row.rate);
            ASSERT_TRUE (engine);
            SetFactors (*engine, 1.0f, 1.0f);
            const int n = static_cast<int> (row.rate);
            Channels in;
            if (row.partials == 0)
                in = UnityInput (fmt, 1234.5);
            else
                in.assign (static_cast<size_t> (channels), row.partials == 1 ? Sine (n, row.f0, row.rate, 0.5) : HarmonicTone (n, row.f0, row.rate, row.partials, 0.2));
            std::vector<int> statuses;
            const Channels out = RunAtUnity (*engine, in, n, statuses);
            const UnityExpectation expected { GetParam().resamplesGrains ? identity : row.mono, static_cast<int> (std::ceil (row.rate / row.f0)) };
            for (int c = 0; c < channels; ++c)
            {
                SCOPED_TRACE (what + ", channel " + std::to_string (c));
                ASSERT_NO_FATAL_FAILURE (ExpectUnityOutcome (out[static_cast<size_t> (c)], statuses, in[static_cast<size_t> (c)], expected));
            }
            // The flush delivers the rest and ends.
            ASSERT_NO_FATAL_FAILURE (ExpectFlushEnds (*engine, 200));
        }
}

// A steady harmonic tone keeps its fundamental while its duration follows the
// stretch; the pitch moves the fundamental and leaves the duration.
TEST_P (MonophonicModeTest, FactorsMoveDurationAndFundamental)
{
    const struct
    {
        float stretch;
        float pitch;
    } cases[] = { { 0.5f, 1.0f }, { 2.0f, 1.0f }, { 4.0f, 1.0f }, { 1.0f, 0.7f }, { 1.0f, 1.26f }, { 1.0f, 1.5f } };
    for (const Format fmt : kFormats)
    {
        for (const auto& k : cases)
        {
            auto engine = Make (fmt.channels, fmt.rate);
            ASSERT_TRUE (engine);
            SetFactors (*engine, k.stretch, k.pitch);
            const int toneFrames = static_cast<int> (fmt.rate * 1.5);
            const int lead = static_cast<int> (fmt.rate * 0.5);
            const double f0 = 196.0;
            const auto tone = HarmonicTone (toneFrames, f0, fmt.rate, 6, 0.2);
            const Channels in = Burst (fmt, lead, tone);
            Feeder feed (*engine, in);
            feed.RunThrough (static_cast<int> (fmt.rate));
            const std::string what = Describe (fmt, "stretch", k.stretch) + ", pitch " + std::to_string (k.pitch);
            for (const auto& y : feed.out)
            {
                // Start and length within the 1024 frames over which the
                // envelope is measured (the grains, a period or a few long,
                // add less than that; measured up to about 560).
                int start = 0;
                const int len = BurstLength (y, &start);
                const double grain = 1024.0;
                EXPECT_NEAR (start, lead * k.stretch, grain) << what;
                EXPECT_NEAR (len, toneFrames * k.stretch, grain) << what;
                const int span = 16384;
                const int mid = start + len / 2;
                ASSERT_GT (mid - span / 2, 0) << what;
                const float* seg = y.data() + mid - span / 2;
                const double expected = f0 * k.pitch;
                EXPECT_NEAR (Cents (PeakFrequency (seg, span, fmt.rate, expected * 0.97, expected * 1.03), expected), 0.0, 5.0) << what;
                // Grains that keep their periods' waveforms are spread
                // further apart below pitch 1, with gaps between them, which
                // may lower the level by up to the pitch ratio in power
                // (measured -2 dB at 0.7); above it they crowd closer and
                // the level rises a little (+1 dB at 1.5).
                const double inRms = Rms (tone.data() + toneFrames / 4, toneFrames / 2);
                const double levelDb = 20.0 * std::log10 (Rms (seg, span) / inRms);
                if (GetParam().resamplesGrains)
                {
                    EXPECT_NEAR (levelDb, 0.0, 1.0) << what;
                }
                else
                {
                    EXPECT_LT (levelDb, 1.5) << what;
                    EXPECT_GT (levelDb, std::min (0.0, 10.0 * std::log10 (k.pitch)) - 1.5) << what;
                }
            }
        }
    }
}

// Factors changed every block across the demo's whole range: no NaN, no
// runaway level, no click where the factors change, and the flush ends.
TEST_P (MonophonicModeTest, FactorsChangingEveryBlockStayClean)
{
    for (const Format fmt : kFormats)
    {
        auto engine = Make (fmt.channels, fmt.rate);
        ASSERT_TRUE (engine);
        const int n = static_cast<int> (fmt.rate * 4);
        Channels in (static_cast<size_t> (fmt.channels), HarmonicTone (n, 180.0, fmt.rate, 6, 0.3));
        // The second channel carries a plain sine, whose bends stay small
        // enough to show a click.
        const bool sine = fmt.channels == 2;
        if (sine)
            in[1] = Sine (n, 220.0, fmt.rate, 0.5);
        Feeder feed (*engine, in);
        RandomFactors factors (11);
        for (int b = 0; b < static_cast<int> (fmt.rate * 4) / kBlock && feed.consumed < n; ++b)
        {
            float stretch = 0.0f;
            float pitch = 0.0f;
            factors.Next (stretch, pitch);
            SetFactors (*engine, stretch, pitch);
            feed.Block();
        }
        ASSERT_NO_FATAL_FAILURE (Flush (feed));
        for (const auto& y : feed.out)
        {
            ASSERT_GT (y.size(), 0u);
            for (size_t i = 0; i < y.size(); ++i)
            {
                ASSERT_TRUE (std::isfinite (y[i])) << fmt.rate << " Hz, sample " << i;
                ASSERT_LT (std::fabs (y[i]), 2.0f) << fmt.rate << " Hz, sample " << i;
            }
        }
        if (sine)
        {
            const auto& y = feed.out[1];
            // A sine of 0.5 at up to 880 Hz (pitch 4) bends by at most 0.008
            // per sample; the grains' crossfades add a little (measured up to
            // 0.04), while a click would bend by a large part of the amplitude.
            EXPECT_LT (WorstBend (y.data(), static_cast<int> (y.size())), 0.1) << fmt.rate << " Hz";
        }
    }
}

// Each click of a click train comes out once and short at stretch 2: the
// synthesis repeats the periods between the clicks, and a click is a mark
// of its own that it lays once. Its timing follows the marks, so it may
// move by a grain (measured up to 400 frames) rather than a hop.
TEST_P (MonophonicModeTest, ClicksStayClicksWhenStretched)
{
    for (const Format fmt : kFormats)
    {
        auto engine = Make (fmt.channels, fmt.rate);
        ASSERT_TRUE (engine);
        SetFactors (*engine, 2.0f, 1.0f);
        ASSERT_NO_FATAL_FAILURE (ExpectClicksStayClicks (*engine, fmt, 1024, 0.01));
    }
}

// One set of marks serves every channel, so identical channels stay
// identical and inverted ones inverted, sample for sample.
TEST_P (MonophonicModeTest, StereoRelationsSurvive)
{
    ASSERT_NO_FATAL_FAILURE (ExpectStereoRelationsSurvive (GetParam().mode, 6, 0.0));
}

// The flush plays out everything taken in: a tone running to the end of the
// input lasts to input x stretch. The engine asks for input two blocks ahead,
// so what it plays beyond is the caller's padding, at most a few frames of c.
TEST_P (MonophonicModeTest, FlushKeepsTheTail)
{
    for (const float stretch : { 0.5f, 1.0f, 4.0f })
    {
        auto engine = Make (1, 44100.0f);
        ASSERT_TRUE (engine);
        SetFactors (*engine, stretch, 1.0f);
        const int n = 44100;
        const Channels in = { HarmonicTone (n, 196.0, 44100.0, 6, 0.2) };
        Feeder feed (*engine, in);
        while (feed.consumed < n)
            feed.Block();
        ASSERT_NO_FATAL_FAILURE (Flush (feed));
        const std::vector<float>& y = feed.out[0];
        int start = 0;
        const int len = BurstLength (y, &start);
        EXPECT_NEAR (start + len, n * stretch, 1024.0) << "stretch " << stretch;
        EXPECT_LE (static_cast<double> (y.size()), (n + 4.0 * 2048.0) * stretch + 2.0 * kBlock) << "stretch " << stretch;
    }
}

// A steady sine shifted up keeps no slow wave under the tone: grains
// narrower than two periods must not leave a mean that drifts with where
// the marks fall in the cycle. Over 9 ms (about 8 output periods) the mean
// stays near 0 (it swung by 0.15 at pitch 1.5 and 0.27 at pitch 2 when the
// grains kept their windowed mean; now 0.007 at most), and nothing below
// 20 Hz comes within 40 dB of the tone (measured 55 dB or more).
TEST_P (MonophonicModeTest, SineShiftedUpRidesOnNoSlowWave)
{
    const float rate = 44100.0f;
    for (const float pitch : { 1.5f, 2.0f })
    {
        auto engine = Make (1, rate);
        ASSERT_TRUE (engine);
        SetFactors (*engine, 1.0f, pitch);
        const Channels in = { Sine (3 * static_cast<int> (rate), 440.0, rate, 0.5) };
        Feeder feed (*engine, in);
        feed.RunThrough (0);
        const std::vector<float>& y = feed.out[0];
        const int from = static_cast<int> (rate / 2);
        const int n = static_cast<int> (rate);
        ASSERT_GE (static_cast<int> (y.size()), from + n);
        const int w = static_cast<int> (rate * 0.009);
        double sum = 0.0;
        double worstMean = 0.0;
        for (int i = from; i < from + n; ++i)
        {
            sum += y[static_cast<size_t> (i)];
            if (i >= from + w)
                sum -= y[static_cast<size_t> (i - w)];
            if (i >= from + w - 1)
                worstMean = std::max (worstMean, std::fabs (sum / w));
        }
        EXPECT_LT (worstMean, 0.03) << "pitch " << pitch;
        const float* seg = y.data() + from;
        const double toneHz = PeakFrequency (seg, n, rate, 440.0 * pitch * 0.97, 440.0 * pitch * 1.03);
        const double tone = DtftMagnitude (seg, n, toneHz, rate);
        double low = 0.0;
        for (double f = 1.0; f < 20.0; f += 1.0)
            low = std::max (low, DtftMagnitude (seg, n, f, rate));
        EXPECT_LT (20.0 * std::log10 (low / tone), -40.0) << "pitch " << pitch;
    }
}

// Once running, processing allocates nothing, also while the factors change
// every block and the mark list is trimmed many times over: the trims keep
// the list within its reservation and the input within the synthesis'
// capacity.
TEST_P (MonophonicModeTest, SteadyProcessingDoesNotAllocate)
{
    auto engine = Make (2, 44100.0f);
    ASSERT_TRUE (engine);
    const int n = 44100 * 30;
    Channels in (2, HarmonicTone (n, 400.0, 44100.0, 6, 0.3));
    Feeder feed (*engine, in);
    RandomFactors factors (5);
    ScopedAllocHooks hooks;
    for (int b = 0; b < 1000 && feed.consumed < n; ++b)
    {
        if (b == 20)
            hooks.Reset();
        float stretch = 0.0f;
        float pitch = 0.0f;
        factors.Next (stretch, pitch);
        SetFactors (*engine, stretch, pitch);
        feed.Block();
    }
    EXPECT_EQ (hooks.Allocations(), 0);
}

// Pitches far down, to the minimum combined factor: a grain then moves the
// read position on by many periods at once (its spacing over the stretch),
// and the input asked for has to bring the marks up to it. Where it did not
// the grains kept laying the newest mark while the output ran ahead of the
// input: at pitch 0.02 on a 220 Hz tone the input went at half the rate the
// stretch gives, and a 30 Hz tone in the monophonic mode fell behind already
// at 0.125. Every block is whole, the need within the maximum, the output
// finite and at its level, and the input position follows the output at the
// stretch, within a grain's step.
TEST_P (MonophonicModeTest, LowPitchesKeepTheStretchDownToTheMinimumFactor)
{
    const struct
    {
        double hz;
        float pitch;
        float stretch;
        float minFactor;
    } cases[] = {
        { 220.0, 0.02f, 1.0f, 0.01f },
        { 220.0, 0.01f, 0.5f, 0.005f },
        { 30.0, 0.125f, 1.0f, 0.1f },
        { 2000.0, 0.01f, 1.0f, 0.01f },
        { 220.0, 0.05f, 0.1f, 0.005f },
    };
    constexpr int kBlock = 512;
    const float rate = 44100.0f;
    for (const auto& k : cases)
    {
        SCOPED_TRACE (testing::Message() << k.hz << " Hz, pitch " << k.pitch << ", stretch " << k.stretch << ", minimum " << k.minFactor);
        CMorvatineProV3If* raw = nullptr;
        ASSERT_EQ (CMorvatineProV3If::CreateEngine (&raw, kBlock, 1, rate, GetParam().mode, k.minFactor), kNoError);
        EnginePtr engine (raw);
        float stretch = k.stretch;
        ASSERT_EQ (engine->SetFactorsAdjustStretch (&stretch, k.pitch, false), 0);
        const int most = engine->GetMaxInputFramesNeeded();
        std::vector<float> in (static_cast<size_t> (most));
        std::vector<float> out (kBlock);
        float* inPtr = in.data();
        float* outPtr = out.data();
        long long taken = 0;
        // The input a grain steps over: the tone's period, or the auto-block
        // mode's analysis step where that is longer, over the combined factor.
        const double step = std::max (400.0, rate / k.hz) / (static_cast<double> (k.pitch) * k.stretch);
        const int warmBlocks = static_cast<int> (2.0 * step * k.stretch / kBlock) + 20;
        const int blocks = warmBlocks + static_cast<int> (6.0 * step * k.stretch / kBlock);
        long long startPosition = 0;
        double level = 0.0;
        ScopedAllocHooks hooks;
        for (int b = 0; b < blocks; ++b)
        {
            const int need = engine->GetInputFramesNeeded();
            ASSERT_LE (need, most) << "block " << b;
            for (int i = 0; i < need; ++i)
                in[static_cast<size_t> (i)] = 0.5f * static_cast<float> (std::sin (2.0 * 3.14159265358979323846 * k.hz * static_cast<double> (taken + i) / rate));
            taken += need;
            const int result = engine->ProcessBlock (&inPtr, need, &outPtr);
            // The tracker may not place the first block's marks on a low tone.
            if (b > 0 || GetParam().resamplesGrains)
            {
                ASSERT_EQ (result, 0) << "block " << b;
            }
            for (const float v : out)
            {
                ASSERT_TRUE (std::isfinite (v)) << "block " << b;
                ASSERT_LT (std::fabs (v), 0.75f) << "block " << b;
            }
            if (b == warmBlocks)
            {
                startPosition = engine->GetInputPosition();
                // The mark list may grow while it takes up a block's marks
                // (at pitch 0.01 a block brings about 40000 frames of a
                // 2000 Hz tone); then nothing allocates.
                hooks.Reset();
            }
            if (b > warmBlocks)
                for (const float v : out)
                    level = std::max (level, static_cast<double> (std::fabs (v)));
        }
        const double delivered = static_cast<double> (blocks - warmBlocks) * kBlock;
        const double moved = static_cast<double> (engine->GetInputPosition() - startPosition);
        EXPECT_NEAR (moved, delivered / k.stretch, step + 2.0 * kBlock);
        EXPECT_EQ (hooks.Allocations(), 0);
        // The grains, a period or two of the tone each, keep its level.
        EXPECT_GT (level, 0.4);
    }
}

// High pitches put a tone at a few output frames a period, n = rate /
// (frequency x pitch), and the grain spacing is whole frames: each grain is
// spaced by its mark's period (whole input frames) over the pitch, rounded.
// One rounding puts the tone up to 1200 x log2 (n / (n - 1/2)) cents sharp
// or 1200 x log2 ((n + 1/2) / n) flat (pitch 62: n 6.466 laid at 6, 129.6
// cents sharp, in both modes). Where the marks' periods differ, so do the
// spacings, by a frame or more, and the tone's strongest partial lies
// between them or on a side band: further off in the auto-block mode, whose
// marks keep to their own step and whose resampled grains join out of
// phase. A 110 Hz sine at 44100 Hz, pitches 32 to 64 (n 12.5 down to 6.3),
// its strongest partial within a quarter of the target, over 16384 output
// frames after the first 16384.
TEST_P (MonophonicModeTest, HighPitchesRoundTheOutputPeriodToWholeFrames)
{
    const float rate = 44100.0f;
    const double hz = 110.0;
    const bool tracked = ! GetParam().resamplesGrains;
    const double stated = tracked ? kHighPitchCentsTracked : kHighPitchCentsStepped;
    double worst = 0.0;
    for (float pitch = 32.0f; pitch <= 64.0f; pitch += 1.0f)
    {
        SCOPED_TRACE (testing::Message() << "pitch " << pitch);
        CMorvatineProV3If* raw = nullptr;
        ASSERT_EQ (CMorvatineProV3If::CreateEngine (&raw, 512, 1, rate, GetParam().mode, 0.1f), kNoError);
        EnginePtr engine (raw);
        float stretch = 1.0f;
        ASSERT_EQ (engine->SetFactorsAdjustStretch (&stretch, pitch, false), 0);
        std::vector<float> in (static_cast<size_t> (engine->GetMaxInputFramesNeeded()));
        std::vector<float> heard;
        std::vector<float> out (512);
        float* inPtr = in.data();
        float* outPtr = out.data();
        long long taken = 0;
        for (int b = 0; b < 64; ++b)
        {
            const int need = engine->GetInputFramesNeeded();
            for (int i = 0; i < need; ++i)
                in[static_cast<size_t> (i)] = 0.5f * static_cast<float> (std::sin (2.0 * 3.14159265358979323846 * hz * static_cast<double> (taken + i) / rate));
            taken += need;
            ASSERT_EQ (engine->ProcessBlock (&inPtr, need, &outPtr), 0) << "block " << b;
            if (b >= 32)
                heard.insert (heard.end(), out.begin(), out.end());
        }
        const double wanted = hz * pitch;
        const double n = rate / wanted;
        const double cents = Cents (PeakFrequency (heard.data(), static_cast<int> (heard.size()), rate, 0.75 * wanted, 1.3 * wanted), wanted);
        // One rounding, the same in both modes.
        if (pitch == 62.0f)
        {
            EXPECT_NEAR (cents, 1200.0 * std::log2 (n / std::floor (n + 0.5)), 3.0);
        }
        worst = std::max (worst, std::fabs (cents));
        EXPECT_LE (std::fabs (cents), stated) << "n " << n;
    }
    // The stated figure is the measured one, not a loose bound.
    EXPECT_GT (worst, stated - 10.0);
}

INSTANTIATE_TEST_SUITE_P (Modes, MonophonicModeTest, ::testing::ValuesIn (kMonoModes), [] (const ::testing::TestParamInfo<MonoMode>& info)
                          { return std::string (info.param.name); });
