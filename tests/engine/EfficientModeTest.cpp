#include "CMorvatineProV3If.h"
#include "CtrvfFFT_If.h"
#include "TrvfVectorOps.h"
#include "core/CMorvatineEffV3Core.h"
#include "ScopedAllocHooks.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

using namespace testsignals;

namespace
{
constexpr int kBlock = 512;

struct EngineDeleter
{
    void operator() (CMorvatineProV3If* e) const { CMorvatineProV3If::DestroyEngine (e); }
};
using EnginePtr = std::unique_ptr<CMorvatineProV3If, EngineDeleter>;

EnginePtr MakeEngine (int channels, float rate, float minFactor = 0.1f)
{
    CMorvatineProV3If* raw = nullptr;
    const TrvError_t status = CMorvatineProV3If::CreateEngine (&raw, kBlock, channels, rate, kModeEfficient, minFactor);
    EXPECT_EQ (status, kNoError);
    return EnginePtr (raw);
}

using Channels = std::vector<std::vector<float>>;

// Feeds the engine the way the demo does: exactly the predicted input per
// 512-frame output block, zeros once the input has ended.
class Feeder
{
public:
    Feeder (CMorvatineProV3If& e, const Channels& input) : engine (e), in (input)
    {
        const int channels = static_cast<int> (in.size());
        const int maxIn = engine.GetMaxInputFramesNeeded();
        staging.assign (static_cast<size_t> (channels), std::vector<float> (static_cast<size_t> (maxIn), 0.0f));
        out.resize (static_cast<size_t> (channels));
        block.assign (static_cast<size_t> (channels), std::vector<float> (kBlock, 0.0f));
    }

    // Runs one block; returns the input frames it took.
    int Block()
    {
        const int need = engine.GetInputFramesNeeded();
        EXPECT_GE (need, 0);
        EXPECT_LE (need, static_cast<int> (staging[0].size()));
        std::vector<float*> inPtr;
        std::vector<float*> outPtr;
        for (size_t c = 0; c < in.size(); ++c)
        {
            for (int i = 0; i < need; ++i)
            {
                const size_t at = static_cast<size_t> (consumed + i);
                staging[c][i] = at < in[c].size() ? in[c][at] : 0.0f;
            }
            inPtr.push_back (staging[c].data());
            outPtr.push_back (block[c].data());
        }
        EXPECT_EQ (engine.ProcessBlock (inPtr.data(), need, outPtr.data()), 0);
        for (size_t c = 0; c < in.size(); ++c)
            out[c].insert (out[c].end(), block[c].begin(), block[c].end());
        consumed += need;
        return need;
    }

    // Blocks until the whole input has been taken and `extra` output frames more.
    void RunThrough (int extra)
    {
        while (consumed < static_cast<long> (in[0].size()))
            Block();
        const size_t target = out[0].size() + static_cast<size_t> (extra);
        while (out[0].size() < target)
            Block();
    }

    CMorvatineProV3If& engine;
    const Channels& in;
    Channels staging;
    Channels block;
    Channels out;
    long consumed = 0;
};

void SetFactors (CMorvatineProV3If& e, float stretch, float pitch)
{
    float p = pitch;
    ASSERT_EQ (e.SetFactorsAdjustPitch (stretch, &p, false), 0);
}

// Smoothed envelope: RMS over windows of `w` frames centred on each frame.
std::vector<float> Envelope (const std::vector<float>& x, int w)
{
    std::vector<double> cum (x.size() + 1, 0.0);
    for (size_t i = 0; i < x.size(); ++i)
        cum[i + 1] = cum[i] + static_cast<double> (x[i]) * x[i];
    std::vector<float> env (x.size(), 0.0f);
    for (size_t i = 0; i < x.size(); ++i)
    {
        const size_t a = i >= static_cast<size_t> (w / 2) ? i - w / 2 : 0;
        const size_t b = std::min (x.size(), i + w / 2);
        env[i] = static_cast<float> (std::sqrt ((cum[b] - cum[a]) / static_cast<double> (b - a)));
    }
    return env;
}

// Frames between the first and last crossings of half the envelope's steady level.
int BurstLength (const std::vector<float>& x, int* start = nullptr)
{
    const auto env = Envelope (x, 1024);
    const float steady = *std::max_element (env.begin(), env.end());
    return SpanAbove (env.data(), static_cast<int> (env.size()), 0.5f * steady, start);
}

struct Format
{
    float rate;
    int channels;
};
const Format kFormats[] = { { 44100.0f, 1 }, { 48000.0f, 2 } };
} // namespace

// Stretch 1 and pitch 1: after the dropped latency the output is the input.
TEST (EfficientModeTest, UnityFactorsReturnTheInput)
{
    for (const Format fmt : { Format { 44100.0f, 1 }, Format { 44100.0f, 2 }, Format { 48000.0f, 1 }, Format { 48000.0f, 2 } })
    {
        auto engine = MakeEngine (fmt.channels, fmt.rate);
        ASSERT_TRUE (engine);
        SetFactors (*engine, 1.0f, 1.0f);
        const int n = static_cast<int> (fmt.rate);
        Channels in = { HarmonicTone (n, 233.0, fmt.rate, 8, 0.2) };
        if (fmt.channels == 2)
            in.push_back (Sine (n, 1234.5, fmt.rate, 0.4));
        Feeder feed (*engine, in);
        feed.RunThrough (0);
        for (int c = 0; c < fmt.channels; ++c)
        {
            double worst = 0.0;
            const int m = std::min (n, static_cast<int> (feed.out[c].size()));
            for (int i = 0; i < m; ++i)
                worst = std::max (worst, static_cast<double> (std::fabs (feed.out[c][i] - in[c][i])));
            EXPECT_LT (worst, 1e-5) << fmt.rate << " Hz, channel " << c << " of " << fmt.channels;
        }
    }
}

// A steady harmonic tone keeps its pitch, level and the phase relations of
// its harmonics, while its duration follows the stretch.
TEST (EfficientModeTest, StretchChangesDurationOnly)
{
    for (const Format fmt : kFormats)
    {
        for (const float stretch : { 0.5f, 2.0f, 4.0f })
        {
            auto engine = MakeEngine (fmt.channels, fmt.rate);
            ASSERT_TRUE (engine);
            float s = stretch;
            ASSERT_EQ (engine->SetFactorsAdjustStretch (&s, 1.0f, false), 0);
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
            const std::vector<float>& y = feed.out[0];
            const std::string what = std::to_string (static_cast<int> (fmt.rate)) + " Hz, stretch " + std::to_string (stretch);

            // The tone starts and lasts where the stretch puts it, within one
            // output hop (the synthesis hop at this factor).
            const int hop = static_cast<int> (fmt.rate) >= 32000 ? 4096 / 8 : 2048 / 8;
            const double outHop = hop * std::max (1.0f, s);
            int start = 0;
            const int len = BurstLength (y, &start);
            EXPECT_NEAR (start, lead * s, outHop) << what;
            EXPECT_NEAR (len, toneFrames * s, outHop) << what;
            // The onset may be emphasised a little, but never blown up.
            const auto env = Envelope (y, 1024);
            const float steady = env[static_cast<size_t> (start + len / 2)];
            float onsetMax = 0.0f;
            for (int i = start; i < start + static_cast<int> (fmt.rate * 0.2 * s); ++i)
                onsetMax = std::max (onsetMax, env[static_cast<size_t> (i)]);
            EXPECT_LT (onsetMax, steady * 2.0f) << what;

            // Measure in the steady middle of the stretched tone.
            const int mid = start + len / 2;
            const int span = 16384;
            ASSERT_GT (mid - span / 2, 0) << what;
            const float* seg = y.data() + mid - span / 2;
            EXPECT_NEAR (Cents (PeakFrequency (seg, span, fmt.rate, f0 * 0.97, f0 * 1.03), f0), 0.0, 2.0) << what;
            const double inRms = Rms (tone.data() + toneFrames / 4, toneFrames / 2);
            EXPECT_NEAR (20.0 * std::log10 (Rms (seg, span) / inRms), 0.0, 1.0) << what;
            EXPECT_GT (HarmonicCoherence (seg, span, f0, fmt.rate, 4, 4096, 1024), 0.9) << what;
        }
    }
}

// The pitch moves the fundamental by the factor and leaves the duration.
TEST (EfficientModeTest, PitchShiftMovesTheFundamental)
{
    for (const Format fmt : kFormats)
    {
        for (const float pitch : { 0.7f, 1.26f, 1.5f })
        {
            auto engine = MakeEngine (fmt.channels, fmt.rate);
            ASSERT_TRUE (engine);
            float p = pitch;
            ASSERT_EQ (engine->SetFactorsAdjustPitch (1.0f, &p, false), 0);
            const int toneFrames = static_cast<int> (fmt.rate * 1.5);
            const double f0 = 220.0;
            Channels in (static_cast<size_t> (fmt.channels), HarmonicTone (toneFrames, f0, fmt.rate, 5, 0.2));
            for (auto& ch : in)
                ch.resize (static_cast<size_t> (toneFrames + fmt.rate), 0.0f);
            Feeder feed (*engine, in);
            feed.RunThrough (static_cast<int> (fmt.rate / 2));
            const std::vector<float>& y = feed.out[fmt.channels - 1];
            const std::string what = std::to_string (static_cast<int> (fmt.rate)) + " Hz, pitch " + std::to_string (pitch);

            int start = 0;
            const int len = BurstLength (y, &start);
            EXPECT_NEAR (len, toneFrames, 4096 / 8) << what;
            const int span = 16384;
            const float* seg = y.data() + start + len / 2 - span / 2;
            const double expected = f0 * p;
            EXPECT_NEAR (Cents (PeakFrequency (seg, span, fmt.rate, expected * 0.97, expected * 1.03), f0 * pitch), 0.0, 2.0) << what;
        }
    }
}

// Stretch 0.5 with pitch 2 is a combined factor of exactly 1, where the
// vocoder passes its spectrum through; partials above the output Nyquist
// must still be removed before the resampler raises them, or they fold back.
TEST (EfficientModeTest, PassThroughWithRaisedPitchDoesNotAlias)
{
    auto engine = MakeEngine (1, 44100.0f);
    ASSERT_TRUE (engine);
    float s = 0.5f;
    ASSERT_EQ (engine->SetFactorsAdjustStretch (&s, 2.0f, false), 0);
    const int n = 44100 * 2;
    Channels in = { Sine (n, 1000.0, 44100.0, 0.3) };
    const auto high = Sine (n, 15000.0, 44100.0, 0.3);
    for (int i = 0; i < n; ++i)
        in[0][i] += high[i];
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

namespace
{
TrvError_t RefuseFft (CtrvfFFT_If** out, int, int, int)
{
    *out = nullptr;
    return kInvalidArgumentError;
}
} // namespace

// A vocoder whose transform cannot be made fails the engine's creation.
TEST (EfficientModeTest, CreationFailsWithoutTheFft)
{
    SetupVectorOps (-1);
    const auto saved = TrvfVectorOps.CreateFFT;
    TrvfVectorOps.CreateFFT = RefuseFft;
    CMorvatineProV3If* raw = nullptr;
    const TrvError_t status = CMorvatineProV3If::CreateEngine (&raw, kBlock, 2, 44100.0f, kModeEfficient, 0.1f);
    TrvfVectorOps.CreateFFT = saved;
    EXPECT_EQ (status, kMemAllocError);
    EXPECT_EQ (raw, nullptr);
}

// Each click of a click train comes out once, short, at stretch 2.
TEST (EfficientModeTest, ClicksStayClicksWhenStretched)
{
    for (const Format fmt : kFormats)
    {
        auto engine = MakeEngine (fmt.channels, fmt.rate);
        ASSERT_TRUE (engine);
        float s = 2.0f;
        ASSERT_EQ (engine->SetFactorsAdjustStretch (&s, 1.0f, false), 0);
        const int period = static_cast<int> (fmt.rate * 0.25);
        const int n = period * 8;
        Channels in (static_cast<size_t> (fmt.channels), ClickTrain (n, period, period / 2, 0.8f));
        Feeder feed (*engine, in);
        feed.RunThrough (static_cast<int> (fmt.rate));
        const std::vector<float>& y = feed.out[0];
        const float peak = static_cast<float> (PeakAbs (y.data(), static_cast<int> (y.size())));
        const auto clicks = FindClicks (y.data(), static_cast<int> (y.size()), 0.2f * peak, static_cast<int> (fmt.rate * 0.05));
        EXPECT_EQ (clicks.size(), 8u) << fmt.rate;
        for (size_t k = 1; k < clicks.size(); ++k)
            EXPECT_NEAR (clicks[k] - clicks[k - 1], 2 * period, 4096 / 8) << fmt.rate;
        // Each click's energy sits within about 10 ms.
        const int half = static_cast<int> (fmt.rate * 0.005);
        for (const int at : clicks)
        {
            double inside = 0.0;
            double around = 0.0;
            for (int i = std::max (0, at - period / 2); i < std::min (static_cast<int> (y.size()), at + period / 2); ++i)
            {
                const double e = static_cast<double> (y[i]) * y[i];
                around += e;
                if (std::abs (i - at) <= half)
                    inside += e;
            }
            EXPECT_GT (inside / around, 0.8) << fmt.rate << " click at " << at;
        }
    }
}

// The stereo coupling keeps identical channels identical and inverted ones inverted.
TEST (EfficientModeTest, StereoRelationsSurvive)
{
    for (const float sign : { 1.0f, -1.0f })
    {
        auto engine = MakeEngine (2, 44100.0f);
        ASSERT_TRUE (engine);
        SetFactors (*engine, 1.5f, 1.2f);
        const int n = 44100;
        Channels in = { HarmonicTone (n, 150.0, 44100.0, 6, 0.3), {} };
        const auto clicks = ClickTrain (n, 11025, 3000, 0.5f);
        for (int i = 0; i < n; ++i)
            in[0][i] += clicks[i];
        in[1] = in[0];
        for (float& v : in[1])
            v *= sign;
        Feeder feed (*engine, in);
        feed.RunThrough (0);
        double worst = 0.0;
        double peak = 0.0;
        for (size_t i = 0; i < feed.out[0].size(); ++i)
        {
            worst = std::max (worst, static_cast<double> (std::fabs (feed.out[1][i] - sign * feed.out[0][i])));
            peak = std::max (peak, static_cast<double> (std::fabs (feed.out[0][i])));
        }
        // The pair is coded as weighted sum and difference and each part is
        // rounded on its own, so the channels agree to rounding (-80 dB), not
        // bit for bit.
        EXPECT_GT (peak, 0.1);
        EXPECT_LT (worst, 1e-4 * peak) << "sign " << sign;
    }
}

// Factors changed every block across the whole range: no NaN, no runaway
// level and no click where the factors change.
TEST (EfficientModeTest, FactorsChangingEveryBlockStayClean)
{
    for (const Format fmt : kFormats)
    {
        auto engine = MakeEngine (fmt.channels, fmt.rate);
        ASSERT_TRUE (engine);
        const int n = static_cast<int> (fmt.rate * 4);
        Channels in (static_cast<size_t> (fmt.channels), Sine (n, 220.0, fmt.rate, 0.5));
        Feeder feed (*engine, in);
        std::mt19937 rng (7);
        std::uniform_real_distribution<float> logStretch (std::log (0.1f), std::log (10.0f));
        std::uniform_real_distribution<float> logPitch (std::log (0.25f), std::log (4.0f));
        SetFactors (*engine, 1.0f, 1.0f);
        // A slow sweep and random jumps, for about four seconds of output.
        for (int b = 0; b < static_cast<int> (fmt.rate * 4) / kBlock && feed.consumed < n; ++b)
        {
            float stretch = std::exp (logStretch (rng));
            float pitch = std::exp (logPitch (rng));
            if (b % 2 == 0)
            {
                const float t = static_cast<float> (b) * 0.01f;
                stretch = std::exp (std::log (0.1f) + (std::log (10.0f) - std::log (0.1f)) * (0.5f + 0.5f * std::sin (t)));
                pitch = std::exp (std::log (0.25f) + (std::log (4.0f) - std::log (0.25f)) * (0.5f + 0.5f * std::cos (0.7f * t)));
            }
            if (stretch * pitch < 0.1f)
                stretch = 0.1f / pitch * 1.01f;
            float p = pitch;
            ASSERT_EQ (engine->SetFactorsAdjustPitch (stretch, &p, false), 0) << stretch << " " << pitch;
            feed.Block();
        }
        for (int c = 0; c < fmt.channels; ++c)
        {
            const std::vector<float>& y = feed.out[c];
            double worstJump = 0.0;
            for (size_t i = 0; i < y.size(); ++i)
            {
                ASSERT_TRUE (std::isfinite (y[i])) << "sample " << i;
                ASSERT_LT (std::fabs (y[i]), 2.0f) << "sample " << i;
                if (i >= 2)
                    worstJump = std::max (worstJump, static_cast<double> (std::fabs (y[i] - 2.0f * y[i - 1] + y[i - 2])));
            }
            // A sine of 0.5 bends by at most 0.03 per sample at the highest
            // pitch (4, and up to twice that while the drift is worked off);
            // an abrupt pitch jump bends it by about as much again, while a
            // click would bend it by a large part of its amplitude.
            EXPECT_LT (worstJump, 0.1) << fmt.rate << " Hz, channel " << c;
        }
    }
}

// Nothing on the processing path allocates once the engine exists.
TEST (EfficientModeTest, ProcessingDoesNotAllocate)
{
    auto engine = MakeEngine (2, 44100.0f);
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
        feed.block.assign (2, std::vector<float> (kBlock, 0.0f));
        feed.Block();
    }
    EXPECT_EQ (hooks.Allocations(), 0);
}

// Freeze: no input is taken once it has begun and the frozen sound holds its
// pitch and level; it is refused while the hops are subdivided.
TEST (EfficientModeTest, FreezeHoldsTheSoundWithoutInput)
{
    for (const Format fmt : kFormats)
    {
        auto engine = MakeEngine (fmt.channels, fmt.rate);
        ASSERT_TRUE (engine);
        SetFactors (*engine, 1.0f, 1.0f);
        const int n = static_cast<int> (fmt.rate * 3);
        Channels in (static_cast<size_t> (fmt.channels), HarmonicTone (n, 261.6, fmt.rate, 4, 0.2));
        Feeder feed (*engine, in);
        for (int b = 0; b < 60; ++b)
            feed.Block();
        ASSERT_EQ (engine->SetVocoderFlags (true, false), 0);
        // The freeze takes at most the hop that was due; the prediction asks
        // for no more than that.
        long taken = 0;
        for (int b = 0; b < 4; ++b)
            taken += feed.Block();
        EXPECT_LE (taken, 4096 / 8) << fmt.rate;
        const size_t frozenFrom = feed.out[0].size();
        for (int b = 0; b < 200; ++b)
            EXPECT_EQ (feed.Block(), 0) << fmt.rate << " block " << b;
        const std::vector<float>& y = feed.out[0];
        const int span = 32768;
        const float* seg = y.data() + frozenFrom + 8192;
        ASSERT_LE (frozenFrom + 8192 + span, y.size());
        EXPECT_NEAR (Cents (PeakFrequency (seg, span, fmt.rate, 250.0, 270.0), 261.6), 0.0, 2.0) << fmt.rate;
        const double inRms = Rms (in[0].data() + 8192, span);
        EXPECT_NEAR (20.0 * std::log10 (Rms (seg, span) / inRms), 0.0, 1.0) << fmt.rate;

        // Unfrozen, input flows again.
        ASSERT_EQ (engine->SetVocoderFlags (false, false), 0);
        EXPECT_GT (feed.Block() + feed.Block(), 0);
    }

    auto engine = MakeEngine (1, 44100.0f);
    ASSERT_TRUE (engine);
    SetFactors (*engine, 8.0f, 1.0f);
    EXPECT_EQ (engine->SetVocoderFlags (true, true), kInvalidArgumentError);
}

// A flush while frozen ends: the frozen hops take no input, yet each one
// still counts towards the end of the flush.
TEST (EfficientModeTest, FlushWhileFrozenEnds)
{
    for (const bool runOn : { false, true })
        for (const int channels : { 1, 2 })
        {
            auto engine = MakeEngine (channels, 44100.0f);
            ASSERT_TRUE (engine);
            SetFactors (*engine, 1.0f, 1.0f);
            Channels in (static_cast<size_t> (channels), HarmonicTone (44100, 261.6, 44100.0, 4, 0.2));
            Feeder feed (*engine, in);
            for (int b = 0; b < 30; ++b)
                feed.Block();
            ASSERT_EQ (engine->SetVocoderFlags (true, runOn), 0);
            for (int b = 0; b < 10; ++b)
                feed.Block();
            std::vector<std::vector<float>> out (2, std::vector<float> (kBlock));
            float* outs[2] = { out[0].data(), out[1].data() };
            int calls = 0;
            while (engine->FlushOutput (outs) >= 0)
                ASSERT_LT (++calls, 1000) << "the flush never ends";
        }
}

// With the second flag the input runs on under the freeze: input is taken
// while the frozen sound plays, and after the freeze the output is where the
// input has got to (here: silence).
TEST (EfficientModeTest, FreezeWithRunningInputMovesOn)
{
    auto engine = MakeEngine (1, 44100.0f);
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

// The hop grid: the factors are fitted to whole hops and written back, and
// large factors are split into subdivided hops.
TEST (EfficientModeTest, FactorsAreFittedToTheHopGrid)
{
    struct Case
    {
        float stretch;
        float pitch;
        bool adjustPitch;
        int analysisHop;
        int synthesisHop;
        int subdivisions;
        float writtenBack; // the adjusted factor
    };
    const Case cases[] = {
        { 1.0f, 1.0f, false, 512, 512, 1, 1.0f },
        { 0.1f, 1.0f, false, 512, 51, 1, 51.0f / 512.0f },
        { 2.5f, 1.0f, false, 256, 640, 1, 2.5f },
        { 5.5f, 1.0f, false, 64, 352, 1, 5.5f },
        { 8.0f, 1.0f, false, 128, 341, 3, 3.0f * 341.0f / 128.0f },
        { 1.0f, 1.1f, true, 512, 563, 1, 563.0f / 512.0f },
    };
    for (const Case& tc : cases)
    {
        CMorvatineEffV3Core core (2, 44100.0f, 0.1f);
        ASSERT_EQ (core.Init(), 0);
        EXPECT_EQ (core.GetMaxInputFramesNeeded(), 26112);
        float s = tc.stretch;
        float p = tc.pitch;
        ASSERT_EQ (core.SetStretchPitch (&s, &p, tc.adjustPitch, false), 0);
        EXPECT_EQ (core.GetAnalysisHop(), tc.analysisHop) << tc.stretch;
        EXPECT_EQ (core.GetSynthesisHop(), tc.synthesisHop) << tc.stretch;
        EXPECT_EQ (core.GetSubdivisionCount(), tc.subdivisions) << tc.stretch;
        EXPECT_FLOAT_EQ (tc.adjustPitch ? p : s, tc.writtenBack) << tc.stretch;
    }

    CMorvatineEffV3Core core (1, 44100.0f, 0.1f);
    ASSERT_EQ (core.Init(), 0);
    for (const float bad : { 0.0f, -1.0f, std::nanf (""), INFINITY, 0.05f })
    {
        float s = bad;
        float p = 1.0f;
        EXPECT_EQ (core.SetStretchPitch (&s, &p, false, false), 2) << bad;
    }
}
