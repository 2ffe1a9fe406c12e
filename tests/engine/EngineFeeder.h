#pragma once

#include "CMorvatineProV3If.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

// Drives an engine through its public interface the way the demo does, for
// the signal tests of the modes.
namespace enginefeeder
{
constexpr int kBlock = 512;

struct EngineDeleter
{
    void operator() (CMorvatineProV3If* e) const { (void) CMorvatineProV3If::DestroyEngine (e); }
};
using EnginePtr = std::unique_ptr<CMorvatineProV3If, EngineDeleter>;

inline EnginePtr MakeEngine (MorvatineMode_t mode, int channels, float rate, float minFactor = 0.1f)
{
    CMorvatineProV3If* raw = nullptr;
    const TrvError_t status = CMorvatineProV3If::CreateEngine (&raw, kBlock, channels, rate, mode, minFactor);
    EXPECT_EQ (status, kNoError);
    return EnginePtr (raw);
}

using Channels = std::vector<std::vector<float>>;

struct Format
{
    float rate;
    int channels;
};
// The formats the signal tests run at: a mono and a stereo one, at both rates.
const Format kFormats[] = { { 44100.0f, 1 }, { 48000.0f, 2 } };

inline void SetFactors (CMorvatineProV3If& e, float stretch, float pitch)
{
    float p = pitch;
    ASSERT_EQ (e.SetFactorsAdjustPitch (stretch, &p, false), 0);
}

// Exactly the predicted input per 512-frame output block, zeros once the
// input has ended.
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
                staging[c][static_cast<size_t> (i)] = at < in[c].size() ? in[c][at] : 0.0f;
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

// Smoothed envelope: RMS over windows of `w` frames centred on each frame.
inline std::vector<float> Envelope (const std::vector<float>& x, int w)
{
    std::vector<double> cum (x.size() + 1, 0.0);
    for (size_t i = 0; i < x.size(); ++i)
        cum[i + 1] = cum[i] + static_cast<double> (x[i]) * x[i];
    std::vector<float> env (x.size(), 0.0f);
    for (size_t i = 0; i < x.size(); ++i)
    {
        const size_t a = i >= static_cast<size_t> (w / 2) ? i - static_cast<size_t> (w / 2) : 0;
        const size_t b = std::min (x.size(), i + static_cast<size_t> (w / 2));
        env[i] = static_cast<float> (std::sqrt ((cum[b] - cum[a]) / static_cast<double> (b - a)));
    }
    return env;
}

// Frames between the first and last crossings of half the envelope's peak.
inline int BurstLength (const std::vector<float>& x, int* start = nullptr)
{
    const auto env = Envelope (x, 1024);
    const float steady = *std::max_element (env.begin(), env.end());
    return testsignals::SpanAbove (env.data(), static_cast<int> (env.size()), 0.5f * steady, start);
}
} // namespace enginefeeder
