#include "CMorvatineProV3If.h"
#include "EngineFeeder.h"
#include "ModeSignalChecks.h"
#include "ScopedAllocHooks.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace testsignals;
using namespace enginefeeder;
using namespace modesignalchecks;

// The pro mode through the public interface: an inner vocoder over the full
// band, PSOLA over the band above 1500 Hz, one outer hop of FFT size / 8.
namespace
{
// The outer hop at 44.1 and 48 kHz (FFT 4096): the grain of every timing.
constexpr int kHop = 512;

std::string Describe (const Format& fmt, const char* what, float value)
{
    return std::to_string (static_cast<int> (fmt.rate)) + " Hz x " + std::to_string (fmt.channels) + ", " + what + " " + std::to_string (value);
}
} // namespace

// Stretch 1 and pitch 1: the band split sums back to the input and the
// vocoder passes its frames through, so after the dropped latency the output
// is the input to float rounding of the overlap-adds.
TEST (ProModeTest, UnityFactorsReturnTheInput)
{
    for (const Format fmt : kFormats)
    {
        auto engine = MakeEngine (kModePro, fmt.channels, fmt.rate);
        ASSERT_TRUE (engine);
        SetFactors (*engine, 1.0f, 1.0f);
        const int n = static_cast<int> (fmt.rate);
        const Channels in = UnityInput (fmt, 2345.6);
        Feeder feed (*engine, in);
        feed.RunThrough (0);
        for (int c = 0; c < fmt.channels; ++c)
        {
            const auto& y = feed.out[static_cast<size_t> (c)];
            const int m = std::min (n, static_cast<int> (y.size()));
            ASSERT_GT (m, n / 2);
            const double worst = WorstDifference (y, in[static_cast<size_t> (c)], static_cast<size_t> (m));
            EXPECT_LT (worst, 1e-5) << Describe (fmt, "channel", static_cast<float> (c));
        }
    }
}

// A steady harmonic tone keeps its pitch, level and the phase relations of
// its harmonics while its duration follows the stretch; its tenth harmonic,
// above the crossover, comes from the PSOLA band and keeps its frequency too.
TEST (ProModeTest, StretchChangesDurationOnly)
{
    const StretchExpectation pro = { 12, kHop, true, 3.0, 1.5, 10, 5.0 };
    ASSERT_NO_FATAL_FAILURE (ExpectStretchChangesDurationOnly (kModePro, pro));
}

// The pitch moves the fundamental by the factor and leaves the duration and
// the level; a partial that the shift carries above the crossover comes out
// of the PSOLA band at its own level, not silenced or doubled.
TEST (ProModeTest, PitchShiftMovesTheFundamental)
{
    for (const Format fmt : kFormats)
        for (const float pitch : { 0.7f, 1.26f, 1.5f })
        {
            auto engine = MakeEngine (kModePro, fmt.channels, fmt.rate);
            ASSERT_TRUE (engine);
            float p = pitch;
            ASSERT_EQ (engine->SetFactorsAdjustPitch (1.0f, &p, false), 0);
            const int toneFrames = static_cast<int> (fmt.rate * 1.5);
            const double f0 = 220.0;
            const Channels in = Burst (fmt, 0, HarmonicTone (toneFrames, f0, fmt.rate, 12, 0.2));
            Feeder feed (*engine, in);
            feed.RunThrough (static_cast<int> (fmt.rate / 2));
            const std::vector<float>& y = feed.out[static_cast<size_t> (fmt.channels - 1)];
            const std::string what = Describe (fmt, "pitch", pitch);

            int start = 0;
            const int len = BurstLength (y, &start);
            EXPECT_NEAR (len, toneFrames, 2 * kHop) << what;
            const int span = 16384;
            const float* seg = y.data() + start + len / 2 - span / 2;
            const double expected = f0 * p;
            EXPECT_NEAR (Cents (PeakFrequency (seg, span, fmt.rate, expected * 0.97, expected * 1.03), f0 * pitch), 0.0, 3.0) << what;

            const float* x = in[0].data() + toneFrames / 2 - span / 2;
            EXPECT_NEAR (20.0 * std::log10 (Rms (seg, span) / Rms (x, span)), 0.0, 1.0) << what;
            const int k = 9;
            const double upper = DtftMagnitude (seg, span, k * expected, fmt.rate) / DtftMagnitude (x, span, k * f0, fmt.rate);
            EXPECT_NEAR (20.0 * std::log10 (upper), 0.0, 1.5) << what << ", harmonic " << k;
        }
}

// Each click of a click train comes out once and short at stretch 2: the
// vocoder's onset handling lays it once, and the PSOLA band adds no copy.
TEST (ProModeTest, ClicksStayClicksWhenStretched)
{
    for (const Format fmt : kFormats)
    {
        auto engine = MakeEngine (kModePro, fmt.channels, fmt.rate);
        ASSERT_TRUE (engine);
        SetFactors (*engine, 2.0f, 1.0f);
        ASSERT_NO_FATAL_FAILURE (ExpectClicksStayClicks (*engine, fmt, kHop, 0.01));
    }
}

// At stretch 4 the inner vocoder holds a note that starts abruptly until its
// onset reaches the frame centre instead of smearing it ahead of the onset
// (the efficient mode's test tells the figures).
TEST (ProModeTest, AbruptNotesComeWithoutPreEchoAtLargeStretches)
{
    for (const Format fmt : kFormats)
    {
        auto engine = MakeEngine (kModePro, fmt.channels, fmt.rate);
        ASSERT_TRUE (engine);
        SetFactors (*engine, 4.0f, 1.0f);
        ASSERT_NO_FATAL_FAILURE (ExpectNotesWithoutPreEcho (*engine, fmt, 4.0f, 44.0));
    }
}

// Identical channels stay identical and inverted ones inverted, through both
// the coupled vocoder and the PSOLA band (which shares one set of marks).
TEST (ProModeTest, StereoRelationsSurvive)
{
    // Sum and difference are rounded each on its own: -80 dB, not bit for bit.
    ASSERT_NO_FATAL_FAILURE (ExpectStereoRelationsSurvive (kModePro, 16, 1e-4));
}

// The flush delivers the tail: a tone that runs to the end of the input lasts
// to input x stretch, and the flush adds no more than its owed hops beyond.
TEST (ProModeTest, FlushKeepsTheTail)
{
    for (const float stretch : { 0.5f, 1.0f, 4.0f })
    {
        auto engine = MakeEngine (kModePro, 1, 44100.0f);
        ASSERT_TRUE (engine);
        SetFactors (*engine, stretch, 1.0f);
        const int n = 44100;
        const Channels in = { HarmonicTone (n, 196.0, 44100.0, 12, 0.2) };
        Feeder feed (*engine, in);
        while (feed.consumed < n)
            feed.Block();
        const long padded = feed.consumed;
        ASSERT_NO_FATAL_FAILURE (Flush (feed));
        const std::vector<float>& y = feed.out[0];
        int start = 0;
        const int len = BurstLength (y, &start);
        const double hop = kHop * std::max (1.0f, stretch);
        EXPECT_NEAR (start + len, n * stretch, hop) << "stretch " << stretch;
        EXPECT_GE (static_cast<double> (y.size()), padded * stretch - hop) << "stretch " << stretch;
        EXPECT_LE (static_cast<double> (y.size()), padded * stretch + 4096.0 * std::max (1.0f, stretch)) << "stretch " << stretch;
    }
}

// Factors changed before every block, over the whole range: no NaN, no
// click, and the flush ends. The signal has a partial on each side of the
// crossover, so both the vocoder and the PSOLA band are exercised.
TEST (ProModeTest, FactorsChangingEveryBlockStayCleanAndTheFlushEnds)
{
    for (const Format fmt : kFormats)
    {
        auto engine = MakeEngine (kModePro, fmt.channels, fmt.rate);
        ASSERT_TRUE (engine);
        const int n = static_cast<int> (fmt.rate * 3);
        std::vector<float> x = Sine (n, 220.0, fmt.rate, 0.5);
        const std::vector<float> upper = Sine (n, 1800.0, fmt.rate, 0.02);
        for (int i = 0; i < n; ++i)
            x[static_cast<size_t> (i)] += upper[static_cast<size_t> (i)];
        const Channels in (static_cast<size_t> (fmt.channels), x);
        Feeder feed (*engine, in);
        RandomFactors factors (11);
        for (int b = 0; b < static_cast<int> (fmt.rate * 3) / kBlock && feed.consumed < n; ++b)
        {
            float stretch = 0.0f;
            float pitch = 0.0f;
            factors.Next (stretch, pitch);
            float p = pitch;
            ASSERT_EQ (engine->SetFactorsAdjustPitch (stretch, &p, b % 3 == 0), 0) << stretch << " " << pitch;
            feed.Block();
        }
        // At pitch 4 the two partials bend by at most 0.008 + 0.021 per
        // sample, up to twice that while drift is worked off; a click
        // would bend by a large part of the amplitude.
        ASSERT_NO_FATAL_FAILURE (ExpectCleanAndSmooth (feed.out, fmt.rate, 0.1));
        ASSERT_NO_FATAL_FAILURE (ExpectFlushEnds (*engine, 2000));
    }
}

// Leaving or entering stretch 1, where the vocoder passes its frames through
// whole, hands the band above the crossover between the pass-through and the
// PSOLA band: a partial up there keeps its level (no doubling, no gap) and
// does not click.
TEST (ProModeTest, UpperBandSurvivesTheChangeAtUnity)
{
    const struct
    {
        float from;
        float to;
    } cases[] = { { 1.0f, 1.1f }, { 1.1f, 1.0f }, { 1.0f, 0.7f } };
    for (const auto& k : cases)
    {
        auto engine = MakeEngine (kModePro, 1, 44100.0f);
        ASSERT_TRUE (engine);
        SetFactors (*engine, k.from, 1.0f);
        const int n = 44100 * 3;
        const double f = 2000.0;
        const Channels in = { Sine (n, f, 44100.0, 0.5) };
        Feeder feed (*engine, in);
        for (int b = 0; b < 200 && feed.consumed < n; ++b)
        {
            if (b == 100)
                SetFactors (*engine, k.to, 1.0f);
            feed.Block();
        }
        const std::vector<float>& y = feed.out[0];
        const std::string what = std::to_string (k.from) + " to " + std::to_string (k.to);
        const int from = 8192;
        const int length = static_cast<int> (y.size()) - from;
        // A sine of 0.5 at 2 kHz bends by 0.04 per sample.
        EXPECT_LT (WorstBend (y.data() + from, length), 0.06) << what;
        const double steady = 0.5 / std::sqrt (2.0);
        for (int at = from; at + 882 <= static_cast<int> (y.size()); at += 441)
        {
            const double db = 20.0 * std::log10 (Rms (y.data() + at, 882) / steady);
            ASSERT_NEAR (db, 0.0, 1.0) << what << ", 20 ms from frame " << at;
        }
    }
}

// Past a combined factor of 6 the inner vocoder subdivides its hops and takes
// the upper band over from the PSOLA band (and hands it back on the way down).
// The band's frames already laid must play out under the new ones: the level
// may dip while one source fades into the other, never drop out.
TEST (ProModeTest, UpperBandCarriesOnWhenTheHopsSubdivide)
{
    const struct
    {
        float from;
        float to;
    } cases[] = { { 2.0f, 7.0f }, { 1.5f, 9.0f }, { 7.0f, 2.0f } };
    for (const auto& k : cases)
    {
        auto engine = MakeEngine (kModePro, 1, 44100.0f);
        ASSERT_TRUE (engine);
        SetFactors (*engine, k.from, 1.0f);
        const int n = 44100 * 2;
        const Channels in = { Sine (n, 6000.0, 44100.0, 0.5) };
        Feeder feed (*engine, in);
        for (int b = 0; b < 240 && feed.consumed < n; ++b)
        {
            if (b == 120)
                SetFactors (*engine, k.to, 1.0f);
            feed.Block();
        }
        const std::vector<float>& y = feed.out[0];
        const std::string what = std::to_string (k.from) + " to " + std::to_string (k.to);
        const double steady = 0.5 / std::sqrt (2.0);
        double worst = 0.0;
        for (int at = 8192; at + 512 <= static_cast<int> (y.size()); at += 256)
            worst = std::min (worst, 20.0 * std::log10 (Rms (y.data() + at, 512) / steady + 1e-12));
        // The two sources meet with unrelated phases, so the crossing may cancel
        // partly (about 6 dB at worst here); a drop-out is silence for 20-40 ms.
        EXPECT_GT (worst, -9.0) << what;
    }
}

// A freeze re-synthesises the inner vocoder's last frame and takes no input
// (or, with the second flag, lets it run on); the outer hops must still count
// their inner steps right, so playing on and flushing both end.
TEST (ProModeTest, FreezeThenFlushEnds)
{
    for (const bool runOn : { false, true })
    {
        auto engine = MakeEngine (kModePro, 2, 44100.0f);
        ASSERT_TRUE (engine);
        SetFactors (*engine, 1.0f, 1.0f);
        const Channels in (2, HarmonicTone (44100, 261.6, 44100.0, 8, 0.2));
        Feeder feed (*engine, in);
        for (int b = 0; b < 30; ++b)
            feed.Block();
        ASSERT_EQ (engine->SetVocoderFlags (true, runOn), 0);
        for (int b = 0; b < 20; ++b)
            feed.Block();
        for (const auto& ch : feed.out)
            for (const float v : ch)
                ASSERT_TRUE (std::isfinite (v) && std::fabs (v) < 2.0f);
        ASSERT_NO_FATAL_FAILURE (ExpectFlushEnds (*engine, 1000));
    }
}

// The pro mode may grow its mark list and PSOLA input while processing, but
// the list is trimmed as the synthesis passes its marks and the input arrays
// are sized for the largest hop: after the first second, steady processing
// with factors changing every block allocates nothing.
TEST (ProModeTest, SteadyProcessingDoesNotAllocate)
{
    auto engine = MakeEngine (kModePro, 2, 44100.0f);
    ASSERT_TRUE (engine);
    const Channels in (2, HarmonicTone (44100 * 8, 150.0, 44100.0, 20, 0.2));
    Feeder feed (*engine, in);
    SetFactors (*engine, 1.0f, 1.0f);
    for (int b = 0; b < 90; ++b)
        feed.Block();
    ScopedAllocHooks hooks;
    for (int b = 0; b < 300; ++b)
    {
        float s = 0.3f + 0.05f * static_cast<float> (b % 40);
        ASSERT_EQ (engine->SetFactorsAdjustStretch (&s, 1.0f + 0.01f * static_cast<float> (b % 30), false), 0);
        // The formant shift, held within its level, on the way too.
        if (b % 50 == 0)
        {
            ASSERT_EQ (engine->SetEnvelopeFactor (b % 150 == 0 ? 1.0f : b % 150 == 50 ? 0.25f : 2.0f), 0);
        }
        feed.Block();
    }
    EXPECT_EQ (hooks.Allocations(), 0);
}

// Stretches that move back and forth across the subdivision make the hops
// switch between ones that take the upper band from the PSOLA band and ones
// where the vocoder carries it itself, often for a single hop, and the
// position keeping trims those hops on top, deeply after a far change. A
// tone up there keeps its level: the band enters through a taper that must
// follow a trimmed hop (a tone came out at up to 2.75 times the input when
// the taper stayed at the old hop's length), and wherever the two sources
// meet they share the band (a band frame laid alone between hops that leave
// the band to the vocoder, or at the end of a short run of them, sat on top
// of the vocoder's own frames at full level: 1.96 to 2.14 times the tone).
TEST (ProModeTest, UpperBandKeepsItsLevelWhereItsSourcesMeet)
{
    struct Case
    {
        float rate;
        int channels;
        double hz;
        float a;
        float b;
        int every;
        int blocks;
    };
    const Case cases[] = {
        // Held a few blocks, then changed far: trimmed hops.
        { 44100.0f, 2, 2000.0, 8.0f, 0.3f, 3, 200 },
        { 44100.0f, 2, 3000.0, 0.25f, 8.0f, 3, 200 },
        { 44100.0f, 2, 3000.0, 8.0f, 0.3f, 10, 200 },
        // Across the subdivision every block or two: the sources meet.
        { 44100.0f, 1, 3000.0, 0.25f, 40.0f, 1, 301 },
        { 44100.0f, 1, 3000.0, 1.2f, 24.0f, 2, 301 },
        { 44100.0f, 1, 2000.0, 0.5f, 8.0f, 2, 301 },
        { 192000.0f, 1, 3000.0, 1.2f, 12.0f, 5, 1312 },
    };
    constexpr double kAmplitude = 0.5;
    for (const Case& c : cases)
    {
        const std::string what = std::to_string (static_cast<int> (c.rate)) + " Hz x " + std::to_string (c.channels) + ", "
                                 + std::to_string (c.hz) + " Hz tone, " + std::to_string (c.a) + " <-> " + std::to_string (c.b) + " every "
                                 + std::to_string (c.every);
        auto engine = MakeEngine (kModePro, c.channels, c.rate, 0.05f);
        ASSERT_TRUE (engine);
        // Half the blocks compress by up to 4: the tone outlasts them.
        const int n = static_cast<int> (c.rate * 8);
        const Channels in (static_cast<size_t> (c.channels), Sine (n, c.hz, c.rate, kAmplitude));
        Feeder feed (*engine, in);
        double peak = 0.0;
        double power = 0.0;
        long frames = 0;
        for (int b = 0; b < c.blocks; ++b)
        {
            if (b % c.every == 0)
            {
                ASSERT_NO_FATAL_FAILURE (SetFactors (*engine, (b / c.every) % 2 == 0 ? c.a : c.b, 1.0f)) << what;
            }
            feed.Block();
            // The first blocks hold the onset of the tone, which the vocoder
            // smears as it does any onset.
            if (b < 8)
                continue;
            for (const auto& ch : feed.block)
                for (const float v : ch)
                {
                    peak = std::max (peak, static_cast<double> (std::fabs (v)));
                    power += static_cast<double> (v) * v;
                }
            frames += static_cast<long> (feed.block[0].size() * feed.block.size());
        }
        ASSERT_LT (feed.consumed, n) << what;
        // Measured 1.02 to 1.27 times the tone; the level 0.3 to 2.5 dB
        // under it on the whole (it dips where the two sources cancel, or
        // where the vocoder carries the band alone at part of its level).
        // Muting the band cannot pass.
        EXPECT_LT (peak, 1.3 * kAmplitude) << what;
        const double db = 10.0 * std::log10 (power / static_cast<double> (frames) / (kAmplitude * kAmplitude / 2.0));
        EXPECT_GT (db, -3.0) << what;
    }
}

// A formant shift up by 0.293 at the lowest envelope order, on a 3 kHz tone
// in stereo: the frame that holds the tone's onset came out at 16 times the
// input (11.4 for a tone of 0.7). It stays within four times the input's
// peak. The steady tone then gives way to its formant, moved up 1.8 octaves
// to about 10 kHz: the shift takes the envelope there from the tone's peak
// and gives 3 kHz the envelope of about 880 Hz, far below it, so what comes
// out is mostly the tone's spectral skirt, lifted around 10 kHz.
TEST (ProModeTest, AFormantShiftKeepsTheOnsetWithinFourTimesTheInput)
{
    for (const float rate : { 44100.0f, 88200.0f })
    {
        auto engine = MakeEngine (kModePro, 2, rate);
        ASSERT_TRUE (engine);
        SetFactors (*engine, 1.0f, 1.0f);
        ASSERT_EQ (engine->SetEnvelopeOrder (16), 0);
        ASSERT_EQ (engine->SetEnvelopeFactor (0.293f), 0);
        const size_t n = static_cast<size_t> (rate / 4.0f);
        Channels in (2, std::vector<float> (n));
        for (auto& channel : in)
            for (size_t i = 0; i < n; ++i)
                channel[i] = 0.7f * static_cast<float> (std::sin (2.0 * M_PI * 3000.0 / rate * static_cast<double> (i)));
        Feeder feed (*engine, in);
        feed.RunThrough (0);
        float loudest = 0.0f;
        for (const auto& channel : feed.out)
            for (const float v : channel)
                loudest = std::max (loudest, std::fabs (v));
        EXPECT_LE (loudest, 4.0f * 0.7f * 1.002f) << rate << " Hz";
        EXPECT_GT (loudest, 0.7f) << rate << " Hz: the shift lifts the onset";
        const auto& y = feed.out[0];
        const int tail = static_cast<int> (rate / 10.0f);
        const float* steady = y.data() + y.size() - static_cast<size_t> (tail);
        double formant = 0.0;
        for (double hz = 9000.0; hz <= 12000.0; hz += 25.0)
            formant = std::max (formant, DtftMagnitude (steady, tail, hz, rate));
        EXPECT_GT (formant, 4.0 * DtftMagnitude (steady, tail, 3000.0, rate)) << rate << " Hz";
    }
}
