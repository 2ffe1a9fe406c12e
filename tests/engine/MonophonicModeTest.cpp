#include "CMorvatineProV3If.h"
#include "EngineFeeder.h"
#include "ScopedAllocHooks.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <random>
#include <string>
#include <vector>

using namespace testsignals;
using namespace enginefeeder;

// The signal tests of the two monophonic modes through the public interface,
// driven as the demo drives an engine.
namespace
{
struct MonoMode
{
    const char* name;
    MorvatineMode_t mode;
};

const MonoMode kMonoModes[] = { { "Monophonic", kModeFejolinMonophonic }, { "AutoBlock", kModeFejolinAutoBlock } };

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

// Delivers the flush until it ends; fails when it does not.
void Flush (Feeder& feed)
{
    std::vector<float*> outPtr;
    for (auto& ch : feed.block)
        outPtr.push_back (ch.data());
    int got = 0;
    for (int calls = 0; (got = feed.engine.FlushOutput (outPtr.data())) > 0; ++calls)
    {
        ASSERT_LE (got, kBlock);
        ASSERT_LT (calls, 2000) << "the flush must end";
        for (size_t c = 0; c < feed.block.size(); ++c)
            feed.out[c].insert (feed.out[c].end(), feed.block[c].begin(), feed.block[c].begin() + got);
    }
    EXPECT_EQ (got, -1);
}
} // namespace

// Stretch 1 and pitch 1: every mark is used once at its own spacing, so the
// fade-in and fade-out of neighbouring grains sum to one and the output is
// the input from the first frame, to float rounding; the flush delivers the
// rest and ends.
TEST_P (MonophonicModeTest, UnityFactorsReturnTheInput)
{
    for (const Format fmt : { Format { 44100.0f, 1 }, Format { 44100.0f, 2 }, Format { 48000.0f, 1 }, Format { 48000.0f, 2 } })
    {
        auto engine = Make (fmt.channels, fmt.rate);
        ASSERT_TRUE (engine);
        SetFactors (*engine, 1.0f, 1.0f);
        const int n = static_cast<int> (fmt.rate);
        Channels in = { HarmonicTone (n, 233.0, fmt.rate, 8, 0.2) };
        if (fmt.channels == 2)
            in.push_back (Sine (n, 1234.5, fmt.rate, 0.4));
        Feeder feed (*engine, in);
        while (feed.consumed < n)
            feed.Block();
        Flush (feed);
        for (int c = 0; c < fmt.channels; ++c)
        {
            const auto& y = feed.out[static_cast<size_t> (c)];
            const auto& x = in[static_cast<size_t> (c)];
            ASSERT_GE (y.size(), x.size()) << Describe (fmt, "channel", static_cast<float> (c));
            double worst = 0.0;
            for (size_t i = 0; i < x.size(); ++i)
                worst = std::max (worst, static_cast<double> (std::fabs (y[i] - x[i])));
            EXPECT_LT (worst, 1e-5) << Describe (fmt, "channel", static_cast<float> (c));
        }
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
    } cases[] = { { 0.5f, 1.0f }, { 2.0f, 1.0f }, { 1.0f, 0.7f }, { 1.0f, 1.5f } };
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
            Channels in (static_cast<size_t> (fmt.channels), std::vector<float> (static_cast<size_t> (lead), 0.0f));
            for (auto& ch : in)
            {
                ch.insert (ch.end(), tone.begin(), tone.end());
                ch.resize (ch.size() + static_cast<size_t> (fmt.rate), 0.0f);
            }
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
                // Grains keep their periods' waveforms; below pitch 1 the
                // same periods are spread further apart with gaps between
                // them, which may lower the level by up to the pitch ratio
                // in power.
                const double inRms = Rms (tone.data() + toneFrames / 4, toneFrames / 2);
                const double levelDb = 20.0 * std::log10 (Rms (seg, span) / inRms);
                EXPECT_LT (levelDb, 1.5) << what;
                EXPECT_GT (levelDb, std::min (0.0, 10.0 * std::log10 (k.pitch)) - 1.5) << what;
            }
        }
    }
}

// Factors changed every block across the demo's whole range: no NaN, no
// runaway level, always exactly the predicted input, and the flush ends.
TEST_P (MonophonicModeTest, FactorsChangingEveryBlockStayClean)
{
    for (const Format fmt : kFormats)
    {
        auto engine = Make (fmt.channels, fmt.rate);
        ASSERT_TRUE (engine);
        const int n = static_cast<int> (fmt.rate * 4);
        Channels in (static_cast<size_t> (fmt.channels), HarmonicTone (n, 180.0, fmt.rate, 6, 0.3));
        Feeder feed (*engine, in);
        std::mt19937 rng (11);
        std::uniform_real_distribution<float> logStretch (std::log (0.1f), std::log (10.0f));
        std::uniform_real_distribution<float> logPitch (std::log (0.25f), std::log (4.0f));
        for (int b = 0; b < static_cast<int> (fmt.rate * 4) / kBlock && feed.consumed < n; ++b)
        {
            float stretch = std::exp (logStretch (rng));
            const float pitch = std::exp (logPitch (rng));
            if (stretch * pitch < 0.1f)
                stretch = 0.1f / pitch * 1.01f;
            SetFactors (*engine, stretch, pitch);
            feed.Block();
        }
        Flush (feed);
        for (const auto& y : feed.out)
        {
            ASSERT_GT (y.size(), 0u);
            for (size_t i = 0; i < y.size(); ++i)
            {
                ASSERT_TRUE (std::isfinite (y[i])) << fmt.rate << " Hz, sample " << i;
                ASSERT_LT (std::fabs (y[i]), 2.0f) << fmt.rate << " Hz, sample " << i;
            }
        }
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
    std::mt19937 rng (5);
    std::uniform_real_distribution<float> logStretch (std::log (0.1f), std::log (10.0f));
    std::uniform_real_distribution<float> logPitch (std::log (0.25f), std::log (4.0f));
    ScopedAllocHooks hooks;
    for (int b = 0; b < 1000 && feed.consumed < n; ++b)
    {
        if (b == 20)
            hooks.Reset();
        float stretch = std::exp (logStretch (rng));
        const float pitch = std::exp (logPitch (rng));
        if (stretch * pitch < 0.1f)
            stretch = 0.1f / pitch * 1.01f;
        SetFactors (*engine, stretch, pitch);
        feed.Block();
    }
    EXPECT_EQ (hooks.Allocations(), 0);
}

INSTANTIATE_TEST_SUITE_P (Modes, MonophonicModeTest, ::testing::ValuesIn (kMonoModes), [] (const ::testing::TestParamInfo<MonoMode>& info)
                          { return std::string (info.param.name); });
