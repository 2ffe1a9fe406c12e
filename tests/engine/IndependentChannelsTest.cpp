#include "CMorvatineProV3If.h"
#include "EngineFeeder.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

// Two channels with the independent-channels setting on, through the public
// header: at constant factors the first channel comes out as a one-channel
// engine gives it (in mode 0 only with a silent second channel: the upper
// band's pitch marks come from both channels together, and the blend of the
// bands is shared by both); the setting survives Reset; switching it
// mid-stream bends mode 0 no more than the vocoder modes.
namespace
{
using enginefeeder::Channels;
using enginefeeder::Feeder;

constexpr float kRate = 44100.0f;
constexpr int kFrames = 44100;

struct Factors
{
    float stretch;
    float pitch;
};
// Unity is left out: every mode hands the input back there, coupled or not.
const Factors kFactors[] = { { 1.5f, 1.0f }, { 0.8f, 1.3f }, { 3.0f, 1.0f } };

std::vector<float> Noise (int n, unsigned seed, float amp)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> u (-amp, amp);
    std::vector<float> x (static_cast<size_t> (n));
    for (auto& v : x)
        v = u (rng);
    return x;
}

struct Inputs
{
    std::vector<float> left = testsignals::HarmonicTone (kFrames, 233.0, kRate, 8, 0.2);
    std::vector<float> silence = std::vector<float> (static_cast<size_t> (kFrames), 0.0f);
    std::vector<float> tone = testsignals::Sine (kFrames, 3100.0, kRate, 0.4);
    std::vector<float> noise = Noise (kFrames, 5u, 0.3f);
};

void SetFactors (CMorvatineProV3If& e, Factors f)
{
    float p = f.pitch;
    ASSERT_EQ (e.SetFactorsAdjustPitch (f.stretch, &p, false), 0);
}

// The whole output (input plus 8192 frames) of a fresh engine.
Channels RunFresh (MorvatineMode_t mode, const Channels& in, bool independent, Factors f)
{
    auto e = enginefeeder::MakeEngine (mode, static_cast<int> (in.size()), kRate);
    if (e == nullptr)
    {
        ADD_FAILURE() << "mode " << mode << " not created";
        return {};
    }
    EXPECT_EQ (e->SetIndependentChannels (independent), 0);
    SetFactors (*e, f);
    Feeder feed (*e, in);
    feed.RunThrough (8192);
    return feed.out;
}

// The first frame at which a and b differ, or -1.
long FirstDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size())
        return 0;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return static_cast<long> (i);
    return -1;
}

std::string Name (MorvatineMode_t mode, Factors f, const char* right)
{
    return "mode " + std::to_string (mode) + " stretch " + std::to_string (f.stretch) + " pitch " + std::to_string (f.pitch) + ", right channel " + right;
}

// The largest |y[i] - 2 y[i-1] + y[i-2]| over [from, to).
double WorstBend (const std::vector<float>& y, size_t from, size_t to)
{
    double worst = 0.0;
    for (size_t i = std::max<size_t> (from, 2); i < std::min (to, y.size()); ++i)
        worst = std::max (worst, static_cast<double> (std::fabs (y[i] - 2.0f * y[i - 1] + y[i - 2])));
    return worst;
}
} // namespace

TEST (IndependentChannels, FirstChannelComesOutAsAOneChannelEngineGivesIt)
{
    const Inputs s;
    for (MorvatineMode_t mode : { kModePro, kModeEfficient, kModeMobile })
        for (Factors f : kFactors)
        {
            const Channels mono = RunFresh (mode, { s.left }, false, f);
            ASSERT_FALSE (mono.empty());
            struct Right
            {
                const std::vector<float>* signal;
                const char* name;
            };
            std::vector<Right> rights = { { &s.silence, "silent" } };
            if (mode != kModePro)
            {
                rights.push_back ({ &s.tone, "a tone" });
                rights.push_back ({ &s.noise, "noise" });
            }
            for (const Right& r : rights)
            {
                const Channels out = RunFresh (mode, { s.left, *r.signal }, true, f);
                ASSERT_EQ (out.size(), 2u);
                EXPECT_EQ (FirstDifference (out[0], mono[0]), -1) << Name (mode, f, r.name);
            }
        }
}

TEST (IndependentChannels, ResetKeepsTheSetting)
{
    const Inputs s;
    const Factors f = kFactors[0];
    for (MorvatineMode_t mode : { kModePro, kModeEfficient, kModeMobile })
    {
        auto e = enginefeeder::MakeEngine (mode, 2, kRate);
        ASSERT_NE (e, nullptr);
        ASSERT_EQ (e->SetIndependentChannels (true), 0);
        ASSERT_NO_FATAL_FAILURE (SetFactors (*e, f));
        const Channels before = { s.left, s.noise };
        {
            Feeder feed (*e, before);
            feed.RunThrough (2048);
        }
        e->Reset();
        ASSERT_NO_FATAL_FAILURE (SetFactors (*e, f));
        const Channels after = { s.left, s.silence };
        Feeder feed (*e, after);
        feed.RunThrough (8192);
        const Channels mono = RunFresh (mode, { s.left }, false, f);
        ASSERT_FALSE (mono.empty());
        EXPECT_EQ (FirstDifference (feed.out[0], mono[0]), -1) << Name (mode, f, "silent, after a Reset");
    }
}

// Switching the coupling mid-stream bends the output once in every mode (the
// vocoders' overlap still holds the other form); mode 0 must not bend it
// more than the vocoder modes do, and stays finite.
TEST (IndependentChannels, SwitchingMidStreamIsNoWorseInModeZero)
{
    const int n = 2 * kFrames;
    const std::vector<float> left = testsignals::HarmonicTone (n, 233.0, kRate, 8, 0.2);
    const std::vector<float> right = testsignals::Sine (n, 440.0, kRate, 0.3);
    const Channels in = { left, right };
    for (Factors f : { Factors { 1.0f, 1.0f }, kFactors[0], kFactors[1] })
    {
        double worst[3][2] = {};
        for (MorvatineMode_t mode : { kModePro, kModeEfficient, kModeMobile })
        {
            auto e = enginefeeder::MakeEngine (mode, 2, kRate);
            ASSERT_NE (e, nullptr);
            ASSERT_NO_FATAL_FAILURE (SetFactors (*e, f));
            Feeder feed (*e, in);
            for (bool on : { true, false })
            {
                for (int b = 0; b < 40; ++b)
                    feed.Block();
                const size_t at = feed.out[0].size();
                ASSERT_EQ (e->SetIndependentChannels (on), 0);
                for (int b = 0; b < 20; ++b)
                    feed.Block();
                for (size_t c = 0; c < 2; ++c)
                    worst[mode][c] = std::max (worst[mode][c], WorstBend (feed.out[c], at, feed.out[c].size()));
            }
            for (const auto& ch : feed.out)
                for (float v : ch)
                    ASSERT_TRUE (std::isfinite (v)) << Name (mode, f, "a tone");
        }
        for (size_t c = 0; c < 2; ++c)
            EXPECT_LE (worst[kModePro][c], 1.5 * std::max (worst[kModeEfficient][c], worst[kModeMobile][c]))
                << "channel " << c << ", " << Name (kModePro, f, "a tone");
    }
}
