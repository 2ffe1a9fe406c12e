#include "CMorvatineProV3If.h"
#include "EngineFeeder.h"
#include "ModeSignalChecks.h"
#include "ScopedAllocHooks.h"
#include "ScopedFftRefusal.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

using namespace testsignals;
using namespace enginefeeder;
using namespace modesignalchecks;

// The signal tests both phase-vocoder modes (efficient and mobile) must pass
// through the public interface. Each mode carries its own tolerances where
// its coarser grid or simpler synthesis earns a looser one.
namespace
{
struct VocoderMode
{
    const char* name;
    MorvatineMode_t mode;
    // The core's analysis hop at factor 1 at 44.1 and 48 kHz: the grain of
    // every timing (tone and click positions, the input a freeze may take).
    int hop;
    // Whether the timing grain grows with the stretch (to one synthesis hop)
    // or stays at the analysis hop.
    bool timingInSynthesisHops;
    // Worst sample error at stretch 1 and pitch 1.
    double unityError;
    // The grid the written-back pitch lands on (0: fine enough that the
    // fundamental lands on the factor asked for).
    double pitchGrid;
    // Half the span around each click that must hold 80% of its energy.
    double clickHalfWidthSeconds;
    // The stretch playing when a freeze begins; the factors change to 1
    // during the freeze.
    float freezeFromStretch;
    // Largest difference, relative to the peak, between the decoded channels
    // of a pair that went in identical or inverted.
    double stereoTolerance;
};

const VocoderMode kModes[] = {
    { "Efficient", kModeEfficient, 4096 / 8, true, 1e-5, 0.0, 0.005, 1.0f, 1e-4 },
    // The mobile core's hops are a quarter of its FFT, twice the efficient
    // ones, so timings are only good to 1024 frames and the pitch lands on a
    // grid of synthesis hops over 1024-frame analysis hops (the written-back
    // factor is within 1/1024 of the one asked for, and the fundamental
    // follows the written-back factor).
    // Unity: the start-up priming only shifts the first hop in, so the first
    // output hops overlap fewer frames than in steady state; the match is to
    // float rounding of the overlap-add gains (measured 2e-5 on these
    // half-amplitude signals).
    // Clicks: without onset placement each frame that resets on a click lays
    // it again, half a frame's worth of analysis hops stretched apart (one hop
    // of 512 becomes 1024, so copies 512 frames = 12 ms apart), so a click's
    // energy sits within about 30 ms instead of 10.
    // Freeze: it begins at 1.2 so the change to exactly 1 during the freeze
    // is exercised (the frame must not turn into a plain repetition every hop).
    // Stereo: the difference channel takes each peak's rotation from the sum
    // channel's phases at the peak's bin, which for a peak whose bin lies in
    // a neighbouring region is that region's rotation, and the bins of such
    // a peak turn unlike the sum's (measured 8e-4 of the peak, -62 dB).
    { "Mobile", kModeMobile, 4096 / 4, false, 5e-5, 1.0 / 1024.0, 0.015, 1.2f, 1.5e-3 },
};

// Failures name the mode rather than dump the table row's bytes.
void PrintTo (const VocoderMode& mode, std::ostream* os) { *os << mode.name; }

class VocoderModeTest : public ::testing::TestWithParam<VocoderMode>
{
protected:
    EnginePtr Make (int channels, float rate) const { return MakeEngine (GetParam().mode, channels, rate); }
};

std::string Describe (float rate, const char* what, float value)
{
    return std::to_string (static_cast<int> (rate)) + " Hz, " + what + " " + std::to_string (value);
}
} // namespace

// Stretch 1 and pitch 1: after the dropped latency the output is the input,
// from the first frame on.
TEST_P (VocoderModeTest, UnityFactorsReturnTheInput)
{
    for (const Format fmt : { Format { 44100.0f, 1 }, Format { 44100.0f, 2 }, Format { 48000.0f, 1 }, Format { 48000.0f, 2 } })
    {
        auto engine = Make (fmt.channels, fmt.rate);
        ASSERT_TRUE (engine);
        SetFactors (*engine, 1.0f, 1.0f);
        const int n = static_cast<int> (fmt.rate);
        const Channels in = UnityInput (fmt, 1234.5);
        Feeder feed (*engine, in);
        feed.RunThrough (0);
        for (int c = 0; c < fmt.channels; ++c)
        {
            const std::string what = std::to_string (static_cast<int> (fmt.rate)) + " Hz, channel " + std::to_string (c) + " of " + std::to_string (fmt.channels);
            const int m = std::min (n, static_cast<int> (feed.out[static_cast<size_t> (c)].size()));
            ASSERT_GT (m, n / 2) << what;
            const double worst = WorstDifference (feed.out[static_cast<size_t> (c)], in[static_cast<size_t> (c)], static_cast<size_t> (m));
            EXPECT_LT (worst, GetParam().unityError) << what;
        }
    }
}

// A steady harmonic tone keeps its pitch, level and the phase relations of
// its harmonics, while its duration follows the stretch. (At the smaller
// analysis hops of large stretches the efficient mode holds an onset until
// it reaches the frame centre: at stretch 4 the tone starts about 1500
// frames late and ends about 600 early.)
TEST_P (VocoderModeTest, StretchChangesDurationOnly)
{
    const VocoderMode& mode = GetParam();
    const StretchExpectation expected = { 6, mode.hop, mode.timingInSynthesisHops, 2.0, 1.0, 0, 0.0 };
    ASSERT_NO_FATAL_FAILURE (ExpectStretchChangesDurationOnly (mode.mode, expected));
}

// The pitch moves the fundamental by the factor and leaves the duration.
TEST_P (VocoderModeTest, PitchShiftMovesTheFundamental)
{
    const VocoderMode& mode = GetParam();
    for (const Format fmt : kFormats)
    {
        for (const float pitch : { 0.7f, 1.26f, 1.5f })
        {
            auto engine = Make (fmt.channels, fmt.rate);
            ASSERT_TRUE (engine);
            float p = pitch;
            ASSERT_EQ (engine->SetFactorsAdjustPitch (1.0f, &p, false), 0);
            if (mode.pitchGrid > 0.0)
            {
                EXPECT_NEAR (p, pitch, mode.pitchGrid);
            }
            const int toneFrames = static_cast<int> (fmt.rate * 1.5);
            const double f0 = 220.0;
            Channels in (static_cast<size_t> (fmt.channels), HarmonicTone (toneFrames, f0, fmt.rate, 5, 0.2));
            for (auto& ch : in)
                ch.resize (static_cast<size_t> (toneFrames + fmt.rate), 0.0f);
            Feeder feed (*engine, in);
            feed.RunThrough (static_cast<int> (fmt.rate / 2));
            const std::vector<float>& y = feed.out[static_cast<size_t> (fmt.channels - 1)];
            const std::string what = Describe (fmt.rate, "pitch", pitch);

            int start = 0;
            const int len = BurstLength (y, &start);
            EXPECT_NEAR (len, toneFrames, mode.hop) << what;
            const int span = 16384;
            const float* seg = y.data() + start + len / 2 - span / 2;
            const double expected = f0 * p;
            const double reference = mode.pitchGrid > 0.0 ? expected : f0 * pitch;
            EXPECT_NEAR (Cents (PeakFrequency (seg, span, fmt.rate, expected * 0.97, expected * 1.03), reference), 0.0, 2.0) << what;
        }
    }
}

// Stretch 0.5 with pitch 2 is a combined factor of exactly 1, where the
// vocoder passes its spectrum through; partials above the output Nyquist
// must still be removed before the resampler raises them, or they fold back.
TEST_P (VocoderModeTest, PassThroughWithRaisedPitchDoesNotAlias)
{
    auto engine = Make (1, 44100.0f);
    ASSERT_TRUE (engine);
    float s = 0.5f;
    ASSERT_EQ (engine->SetFactorsAdjustStretch (&s, 2.0f, false), 0);
    const int n = 44100 * 2;
    Channels in = { Sine (n, 1000.0, 44100.0, 0.3) };
    const auto high = Sine (n, 15000.0, 44100.0, 0.3);
    for (int i = 0; i < n; ++i)
        in[0][static_cast<size_t> (i)] += high[static_cast<size_t> (i)];
    Feeder feed (*engine, in);
    feed.RunThrough (0);
    const std::vector<float>& y = feed.out[0];
    const int len = 16384;
    ASSERT_GT (static_cast<int> (y.size()), 8192 + len);
    const float* seg = y.data() + 8192;
    const double kept = DtftMagnitude (seg, len, 2000.0, 44100.0);
    const double folded = DtftMagnitude (seg, len, 44100.0 - 30000.0, 44100.0);
    EXPECT_GT (kept, 0.01 * len);
    EXPECT_LT (folded, kept * 1e-3);
}

// A pure tone raised an octave while stretched: the synthesis stops at the
// output Nyquist over the pitch, and the tone, the highest partial below it,
// must keep its own rotation and with it its level.
TEST_P (VocoderModeTest, PureToneRaisedAnOctaveKeepsItsLevel)
{
    for (const double hz : { 1200.0, 3000.0 })
    {
        auto engine = Make (1, 44100.0f);
        ASSERT_TRUE (engine);
        SetFactors (*engine, 1.25f, 2.0f);
        const Channels in = { Sine (44100 * 2, hz, 44100.0, 0.3) };
        Feeder feed (*engine, in);
        feed.RunThrough (0);
        const std::vector<float>& y = feed.out[0];
        const int len = 32768;
        ASSERT_GT (static_cast<int> (y.size()), 22050 + len);
        const double level = 20.0 * std::log10 (Rms (y.data() + 22050, len) / (0.3 / std::sqrt (2.0)));
        EXPECT_NEAR (level, 0.0, 1.0) << hz << " Hz";
        // All of it at twice the frequency (a sine of amplitude a gives a len / 4).
        EXPECT_NEAR (DtftMagnitude (y.data() + 22050, len, 2.0 * hz, 44100.0), 0.075 * len, 0.075 * len * 0.12) << hz << " Hz";
    }
}

// A vocoder whose transform cannot be made fails the engine's creation.
TEST_P (VocoderModeTest, CreationFailsWithoutTheFft)
{
    ScopedFftRefusal refusal;
    CMorvatineProV3If* raw = nullptr;
    EXPECT_EQ (CMorvatineProV3If::CreateEngine (&raw, kBlock, 2, 44100.0f, GetParam().mode, 0.1f), kMemAllocError);
    EXPECT_EQ (raw, nullptr);
}

// Each click of a click train comes out once, short, at stretch 2.
TEST_P (VocoderModeTest, ClicksStayClicksWhenStretched)
{
    const VocoderMode& mode = GetParam();
    for (const Format fmt : kFormats)
    {
        auto engine = Make (fmt.channels, fmt.rate);
        ASSERT_TRUE (engine);
        float s = 2.0f;
        ASSERT_EQ (engine->SetFactorsAdjustStretch (&s, 1.0f, false), 0);
        ASSERT_NO_FATAL_FAILURE (ExpectClicksStayClicks (*engine, fmt, mode.hop, mode.clickHalfWidthSeconds));
    }
}

// The stereo coupling keeps identical channels identical and inverted ones inverted.
TEST_P (VocoderModeTest, StereoRelationsSurvive)
{
    // The pair is coded as weighted sum and difference and each part is
    // rounded on its own, so the channels agree to rounding (-80 dB), not
    // bit for bit, or to the mode's own tolerance.
    ASSERT_NO_FATAL_FAILURE (ExpectStereoRelationsSurvive (GetParam().mode, 6, GetParam().stereoTolerance));
}

// Factors changed every block across the whole range: no NaN, no runaway
// level and no click where the factors change.
TEST_P (VocoderModeTest, FactorsChangingEveryBlockStayClean)
{
    for (const Format fmt : kFormats)
    {
        auto engine = Make (fmt.channels, fmt.rate);
        ASSERT_TRUE (engine);
        const int n = static_cast<int> (fmt.rate * 4);
        Channels in (static_cast<size_t> (fmt.channels), Sine (n, 220.0, fmt.rate, 0.5));
        Feeder feed (*engine, in);
        RandomFactors factors (7);
        SetFactors (*engine, 1.0f, 1.0f);
        // A slow sweep and random jumps, for about four seconds of output.
        for (int b = 0; b < static_cast<int> (fmt.rate * 4) / kBlock && feed.consumed < n; ++b)
        {
            float stretch = 0.0f;
            float pitch = 0.0f;
            factors.Draw (stretch, pitch);
            if (b % 2 == 0)
            {
                const float t = static_cast<float> (b) * 0.01f;
                stretch = std::exp (std::log (0.1f) + (std::log (10.0f) - std::log (0.1f)) * (0.5f + 0.5f * std::sin (t)));
                pitch = std::exp (std::log (0.25f) + (std::log (4.0f) - std::log (0.25f)) * (0.5f + 0.5f * std::cos (0.7f * t)));
            }
            RandomFactors::Clamp (stretch, pitch);
            float p = pitch;
            ASSERT_EQ (engine->SetFactorsAdjustPitch (stretch, &p, false), 0) << stretch << " " << pitch;
            feed.Block();
        }
        // A sine of 0.5 at up to 880 Hz (pitch 4) bends by at most 0.008
        // per sample, up to twice that while the drift is worked off; an
        // abrupt pitch jump bends it by about as much again, while a click
        // would bend it by a large part of its amplitude.
        ASSERT_NO_FATAL_FAILURE (ExpectCleanAndSmooth (feed.out, fmt.rate, 0.1));
    }
}

// Nothing on the processing path allocates once the engine exists.
TEST_P (VocoderModeTest, ProcessingDoesNotAllocate)
{
    auto engine = Make (2, 44100.0f);
    ASSERT_TRUE (engine);
    const int n = 44100 * 2;
    Channels in (2, Sine (n, 330.0, 44100.0, 0.5));
    Feeder feed (*engine, in);
    ScopedAllocHooks hooks;
    SetFactors (*engine, 1.0f, 1.0f);
    for (int b = 0; b < 120; ++b)
    {
        float s = 0.3f + 0.05f * static_cast<float> (b % 40);
        ASSERT_EQ (engine->SetFactorsAdjustStretch (&s, 1.0f + 0.01f * static_cast<float> (b % 30), false), 0);
        float p = 0.8f + 0.01f * static_cast<float> (b % 50);
        ASSERT_EQ (engine->SetFactorsAdjustPitch (1.0f + 0.1f * static_cast<float> (b % 20), &p, true), 0);
        ASSERT_GE (engine->SetOutputBlockSize (b % 3 == 0 ? 256 : kBlock), 0);
        feed.Block();
    }
    EXPECT_EQ (hooks.Allocations(), 0);
}

// Freeze: no input is taken once it has begun and the frozen sound holds its
// pitch and level, also after the factors change to exactly 1 during the
// freeze; it is refused while the hops are subdivided.
TEST_P (VocoderModeTest, FreezeHoldsTheSoundWithoutInput)
{
    const VocoderMode& mode = GetParam();
    for (const Format fmt : kFormats)
    {
        auto engine = Make (fmt.channels, fmt.rate);
        ASSERT_TRUE (engine);
        SetFactors (*engine, mode.freezeFromStretch, 1.0f);
        const int n = static_cast<int> (fmt.rate * 3);
        const double f0 = 261.6;
        Channels in (static_cast<size_t> (fmt.channels), HarmonicTone (n, f0, fmt.rate, 4, 0.2));
        Feeder feed (*engine, in);
        for (int b = 0; b < 60; ++b)
            feed.Block();
        ASSERT_EQ (engine->SetVocoderFlags (true, false), 0);
        // The freeze takes at most the hop that was due; the prediction asks
        // for no more than that.
        long taken = 0;
        for (int b = 0; b < 4; ++b)
            taken += feed.Block();
        EXPECT_LE (taken, mode.hop) << fmt.rate;
        SetFactors (*engine, 1.0f, 1.0f);
        const size_t frozenFrom = feed.out[0].size();
        for (int b = 0; b < 200; ++b)
            EXPECT_EQ (feed.Block(), 0) << fmt.rate << " block " << b;
        const std::vector<float>& y = feed.out[0];
        const int span = 32768;
        const float* seg = y.data() + frozenFrom + 8192;
        ASSERT_LE (frozenFrom + 8192 + span, y.size());
        EXPECT_NEAR (Cents (PeakFrequency (seg, span, fmt.rate, 250.0, 270.0), f0), 0.0, 2.0) << fmt.rate;
        const double inRms = Rms (in[0].data() + 8192, span);
        EXPECT_NEAR (20.0 * std::log10 (Rms (seg, span) / inRms), 0.0, 1.0) << fmt.rate;
        // A frame repeated every hop would put sidebands at multiples of
        // the hop rate around each harmonic.
        const double sideband = DtftMagnitude (seg, span, f0 + fmt.rate / mode.hop, fmt.rate);
        EXPECT_LT (sideband, 0.01 * DtftMagnitude (seg, span, f0, fmt.rate)) << fmt.rate;

        // Unfrozen, input flows again.
        ASSERT_EQ (engine->SetVocoderFlags (false, false), 0);
        EXPECT_GT (feed.Block() + feed.Block(), 0);
    }

    auto engine = Make (1, 44100.0f);
    ASSERT_TRUE (engine);
    SetFactors (*engine, 8.0f, 1.0f);
    EXPECT_EQ (engine->SetVocoderFlags (true, true), kInvalidArgumentError);
}

// A flush while frozen ends: the frozen hops take no input, yet each one
// still counts towards the end of the flush.
TEST_P (VocoderModeTest, FlushWhileFrozenEnds)
{
    for (const bool runOn : { false, true })
        for (const int channels : { 1, 2 })
        {
            auto engine = Make (channels, 44100.0f);
            ASSERT_TRUE (engine);
            SetFactors (*engine, 1.0f, 1.0f);
            Channels in (static_cast<size_t> (channels), HarmonicTone (44100, 261.6, 44100.0, 4, 0.2));
            Feeder feed (*engine, in);
            for (int b = 0; b < 30; ++b)
                feed.Block();
            ASSERT_EQ (engine->SetVocoderFlags (true, runOn), 0);
            for (int b = 0; b < 10; ++b)
                feed.Block();
            ASSERT_NO_FATAL_FAILURE (ExpectFlushEnds (*engine, 1000));
        }
}

// With the second flag the input runs on under the freeze: input is taken
// while the frozen sound plays, and after the freeze the output is where the
// input has got to (here: silence).
TEST_P (VocoderModeTest, FreezeWithRunningInputMovesOn)
{
    auto engine = Make (1, 44100.0f);
    ASSERT_TRUE (engine);
    SetFactors (*engine, 1.0f, 1.0f);
    const int toneFrames = 44100;
    Channels in = { HarmonicTone (toneFrames, 261.6, 44100.0, 4, 0.2) };
    in[0].resize (static_cast<size_t> (toneFrames * 4), 0.0f);
    Feeder feed (*engine, in);
    while (feed.consumed < toneFrames / 2)
        feed.Block();
    ASSERT_EQ (engine->SetVocoderFlags (true, true), 0);
    const size_t frozenFrom = feed.out[0].size();
    long taken = 0;
    for (int b = 0; b < 200; ++b)
        taken += feed.Block();
    EXPECT_NEAR (static_cast<double> (taken), 200.0 * kBlock, 2.0 * 4096);
    const double inRms = Rms (in[0].data() + 8192, 16384);
    EXPECT_NEAR (20.0 * std::log10 (Rms (feed.out[0].data() + frozenFrom + 8192, 65536) / inRms), 0.0, 1.0);

    ASSERT_EQ (engine->SetVocoderFlags (false, false), 0);
    const size_t thawedFrom = feed.out[0].size();
    for (int b = 0; b < 40; ++b)
        feed.Block();
    EXPECT_LT (Rms (feed.out[0].data() + thawedFrom + 8192, 8192), inRms * 1e-3);
}

INSTANTIATE_TEST_SUITE_P (Modes, VocoderModeTest, ::testing::ValuesIn (kModes), [] (const ::testing::TestParamInfo<VocoderMode>& info)
                          { return std::string (info.param.name); });
