#include "FakeMorvatineCore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

TEST (CoreBaseTest, SampleRateLadder)
{
    const struct
    {
        float rate;
        int fft;
    } cases[] = {
        { 8000.0f, 2048 },
        { 31999.0f, 2048 },
        { 32000.0f, 4096 },
        { 63999.0f, 4096 },
        { 64000.0f, 8192 },
        { 128000.0f, 16384 },
        { 255999.0f, 16384 },
        { 256000.0f, 32768 },
        { 384000.0f, 32768 },
        { std::nanf (""), 32768 },
    };
    for (const auto& k : cases)
    {
        FakeMorvatineCore core (2, k.rate, 0.1f);
        EXPECT_EQ (core.GetFFTSize(), k.fft) << k.rate;
        EXPECT_EQ (core.GetAnalysisHop(), k.fft / 8) << k.rate;
        EXPECT_EQ (core.GetSynthesisHop(), k.fft / 8) << k.rate;
        EXPECT_EQ (core.GetBlockGranularity(), k.fft / 64) << k.rate;
    }
}

TEST (CoreBaseTest, SubdivisionCount)
{
    FakeMorvatineCore core (1, 44100.0f, 0.1f);
    const struct
    {
        float factor;
        int count;
    } cases[] = {
        { 1.0f, 1 },
        { 6.0f, 1 },
        { 6.5f, 2 },
        { 7.0f, 2 },
        { 8.0f, 3 },
        { 12.0f, 5 },
        { 16.0f, 5 },
        { std::nanf (""), 1 },
    };
    for (const auto& k : cases)
        EXPECT_EQ (core.GetSubdivisionCountFor (k.factor), k.count) << k.factor;

    // Huge factors come back with a count that keeps each hop within 4 and
    // off whole numbers (or the cap, for factors beyond any use). A search
    // that ran on for ever would be stopped by the test runner's timeout.
    for (const float factor : { 1.0e5f, 4.0e6f, 1.0e7f, 1.0e30f, INFINITY })
    {
        const int n = core.GetSubdivisionCountFor (factor);
        EXPECT_GE (n, 2) << factor;
        const float perHop = factor / static_cast<float> (n);
        if (factor < 1.0e7f)
        {
            EXPECT_LE (perHop, 4.0f) << factor;
            EXPECT_NE (perHop, std::trunc (perHop)) << factor;
        }
    }
}

TEST (CoreBaseTest, DriftCorrectedRate)
{
    FakeMorvatineCore core (1, 44100.0f, 0.1f);
    core.SetPitch (1.5f);
    core.SetCurrentSynthesisHop (100);

    // Drift of less than a frame: the plain pitch, and the peak is cleared.
    EXPECT_FLOAT_EQ (core.GetResampleRateFor (-1000.0), 0.5f * 1.5f);
    EXPECT_GT (core.GetDriftPeak(), 0.0f);
    EXPECT_EQ (core.GetResampleRateFor (0.4), 1.5f);
    EXPECT_EQ (core.GetDriftPeak(), 0.0f);
    // Spread over three hops of 100: (300 + 30) / 300.
    EXPECT_FLOAT_EQ (core.GetResampleRateFor (30.0), 1.1f * 1.5f);
    // A large drift is spread over 1.25 x its size (the peak is kept), and
    // the rate is limited to half the pitch.
    EXPECT_FLOAT_EQ (core.GetResampleRateFor (1.0e6), 1.8f * 1.5f);
    EXPECT_FLOAT_EQ (core.GetResampleRateFor (-1000.0), (1.25e6f - 1000.0f) / 1.25e6f * 1.5f);
    EXPECT_EQ (core.GetResampleRateFor (0.0), 1.5f);
    EXPECT_FLOAT_EQ (core.GetResampleRateFor (-1000.0), 0.5f * 1.5f);
}

namespace
{
std::vector<std::vector<float>> MakeChannels (int channels, int frames)
{
    std::vector<std::vector<float>> data (static_cast<size_t> (channels), std::vector<float> (static_cast<size_t> (frames)));
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            data[static_cast<size_t> (c)][static_cast<size_t> (i)] = std::sin (0.01f * static_cast<float> ((c + 1) * (i + 3)));
    return data;
}
} // namespace

TEST (CoreBaseTest, ChannelCouplingRoundTrip)
{
    for (const int channels : { 1, 2, 3, 6 })
    {
        for (const bool independent : { false, true })
        {
            SCOPED_TRACE (testing::Message() << channels << " channels, independent " << independent);
            FakeMorvatineCore core (channels, 44100.0f, 0.1f);
            core.SetIndependentChannels (independent);
            const int frames = core.GetSynthesisHop();
            auto data = MakeChannels (channels, frames);
            const auto original = data;
            std::vector<float*> ptrs;
            for (auto& ch : data)
                ptrs.push_back (ch.data());

            core.EncodeChannels (ptrs.data(), frames);
            // Only a coupled stereo pair or three and more channels change.
            const bool changes = (channels == 2 && ! independent) || channels >= 3;
            EXPECT_EQ (data != original, changes);
            core.DecodeChannels (ptrs.data());
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < frames; ++i)
                    ASSERT_NEAR (data[static_cast<size_t> (c)][static_cast<size_t> (i)], original[static_cast<size_t> (c)][static_cast<size_t> (i)], 1e-5f);
        }
    }

    // Three channels become running sums from the last one down.
    FakeMorvatineCore core (3, 44100.0f, 0.1f);
    float a = 1.0f, b = 2.0f, c = 3.0f;
    float* ch[] = { &a, &b, &c };
    core.EncodeChannels (ch, 1);
    EXPECT_EQ (a, 6.0f);
    EXPECT_EQ (b, 5.0f);
    EXPECT_EQ (c, 3.0f);

    // A stereo pair goes to 0.6 a + 0.4 b and 0.6 a - 0.4 b.
    FakeMorvatineCore stereo (2, 44100.0f, 0.1f);
    float l = 1.0f, r = 2.0f;
    float* lr[] = { &l, &r };
    stereo.EncodeChannels (lr, 1);
    EXPECT_FLOAT_EQ (l, 1.4f);
    EXPECT_FLOAT_EQ (r, -0.2f);
}

TEST (CoreBaseTest, ResetAndLatency)
{
    FakeMorvatineCore core (2, 44100.0f, 0.1f);
    ASSERT_EQ (core.Init(), 0);
    EXPECT_EQ (core.GetPosition(), -2048);
    // Half a frame plus the resampler's two samples; scaled by the inverse
    // pitch right after a non-synchronising factor change.
    EXPECT_EQ (core.GetOutputLatency(), 2050);
    float stretch = 1.0f;
    float pitch = 0.5f;
    ASSERT_EQ (core.SetStretchPitch (&stretch, &pitch, true, false), 0);
    EXPECT_EQ (core.GetOutputLatency(), 4098);
    core.SetResamplerBypass (true);
    EXPECT_EQ (core.GetOutputLatency(), 4096);

    core.Reset();
    EXPECT_EQ (core.GetCombinedFactor(), 1.0f);
    EXPECT_EQ (core.GetPitchFactor(), 1.0f);
    EXPECT_EQ (core.GetSubdivisionCount(), 1);
    EXPECT_EQ (core.GetOutputLatency(), 2050);
    EXPECT_EQ (core.GetPosition(), -2048);
}
