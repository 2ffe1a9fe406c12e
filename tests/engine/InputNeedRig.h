#pragma once

#include "CMorvatineProV3If.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

// Two engines made alike and driven through the same calls, one fed exactly
// the input it asks for, the other the same signal with extra frames
// appended to every block. Queued input that no hop has taken yet changes
// nothing, so the two must give the same output block for block: where they
// differ, the first ran a hop on input it was never passed (a need asked too
// small, or capped). Measured through the public header only; shared by the
// fast engine tests and the long ones.
namespace inputneed
{
struct Twin
{
    CMorvatineProV3If* engines[2] = { nullptr, nullptr };
    int channels = 1;
    int block = 0;
    int maxInput = 0;
    float rate = 44100.0f;
    double toneHz = 440.0;
    int extra = 512;
    int64_t fed[2] = { 0, 0 };
    // Figures over the run.
    double largestDifference = 0.0;
    double peak = 0.0;
    long blocks = 0;
    long refused = 0;
    long needsAtMaximum = 0;
    long mismatchedResults = 0;
    int largestNeed = 0;
    std::vector<std::vector<float>> in[2];
    std::vector<std::vector<float>> out[2];
    std::vector<float> lastBlock;

    Twin (MorvatineMode_t mode, int maxFramesPerCall, int channelCount, float sampleRate, float minFactor, int extraFrames)
        : channels (channelCount),
          block (maxFramesPerCall),
          rate (sampleRate),
          extra (extraFrames)
    {
        for (CMorvatineProV3If*& e : engines)
            if (CMorvatineProV3If::CreateEngine (&e, maxFramesPerCall, channelCount, sampleRate, mode, minFactor) != kNoError)
                e = nullptr;
        if (! Created())
            return;
        maxInput = engines[0]->GetMaxInputFramesNeeded();
        for (int k = 0; k < 2; ++k)
        {
            in[k].assign (static_cast<size_t> (channels), std::vector<float> (static_cast<size_t> (maxInput + extra + 8192), 0.0f));
            out[k].assign (static_cast<size_t> (channels), std::vector<float> (static_cast<size_t> (std::max (maxFramesPerCall, 1)), 0.0f));
        }
    }
    ~Twin()
    {
        for (CMorvatineProV3If* e : engines)
            (void) CMorvatineProV3If::DestroyEngine (e);
    }
    Twin (const Twin&) = delete;
    Twin& operator= (const Twin&) = delete;

    bool Created() const { return engines[0] != nullptr && engines[1] != nullptr; }

    float Sample (int64_t n, int c) const
    {
        return static_cast<float> ((c == 0 ? 0.5 : 0.4) * std::sin (2.0 * M_PI * toneHz * static_cast<double> (n) / rate));
    }

    // Both setters return the same in both engines.
    int SetFactors (float stretch, float pitch, bool adjustPitch, bool sync)
    {
        int results[2];
        for (int k = 0; k < 2; ++k)
        {
            float s = stretch;
            float p = pitch;
            results[k] = adjustPitch ? engines[k]->SetFactorsAdjustPitch (s, &p, sync) : engines[k]->SetFactorsAdjustStretch (&s, p, sync);
        }
        mismatchedResults += results[0] != results[1] ? 1 : 0;
        return results[0];
    }
    int SetFlags (bool first, bool second)
    {
        const int a = engines[0]->SetVocoderFlags (first, second);
        mismatchedResults += a != engines[1]->SetVocoderFlags (first, second) ? 1 : 0;
        return a;
    }
    int SetBlockSize (int frames)
    {
        const int a = engines[0]->SetOutputBlockSize (frames);
        (void) engines[1]->SetOutputBlockSize (frames);
        if (a >= 0)
            block = frames;
        return a;
    }
    void Reset()
    {
        for (CMorvatineProV3If* e : engines)
            e->Reset();
        fed[0] = fed[1] = 0;
    }
    // One block: the first engine gets what it asks, the second that plus
    // extraNow frames (or, should its queue have no room for them, what it
    // asks). False when a block is refused.
    bool Run (int extraNow)
    {
        int status[2] = { 0, 0 };
        for (int k = 0; k < 2; ++k)
        {
            const int need = engines[k]->GetInputFramesNeeded();
            if (k == 0)
            {
                largestNeed = std::max (largestNeed, need);
                // A need at the maximum is one the maximum did not hold.
                needsAtMaximum += need >= maxInput ? 1 : 0;
            }
            int give = std::min (need + (k == 1 ? extraNow : 0), static_cast<int> (in[k][0].size()));
            std::vector<float*> inPtr;
            std::vector<float*> outPtr;
            for (int c = 0; c < channels; ++c)
            {
                for (int i = 0; i < give; ++i)
                    in[k][static_cast<size_t> (c)][static_cast<size_t> (i)] = Sample (fed[k] + i, c);
                inPtr.push_back (in[k][static_cast<size_t> (c)].data());
                outPtr.push_back (out[k][static_cast<size_t> (c)].data());
            }
            status[k] = engines[k]->ProcessBlock (inPtr.data(), give, outPtr.data());
            if (k == 1 && status[k] == kInvalidArgumentError && give > need)
            {
                give = need;
                status[k] = engines[k]->ProcessBlock (inPtr.data(), give, outPtr.data());
            }
            if (status[k] == kNoError)
                fed[k] += give;
        }
        if (status[0] != kNoError || status[1] != kNoError)
        {
            ++refused;
            return false;
        }
        ++blocks;
        lastBlock.assign (out[0][0].begin(), out[0][0].begin() + block);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < block; ++i)
            {
                const float a = out[0][static_cast<size_t> (c)][static_cast<size_t> (i)];
                const float b = out[1][static_cast<size_t> (c)][static_cast<size_t> (i)];
                largestDifference = std::max (largestDifference, static_cast<double> (std::fabs (a - b)));
                peak = std::max (peak, static_cast<double> (std::fabs (a)));
            }
        return true;
    }
    bool Run() { return Run (extra); }

    std::string Describe() const
    {
        return "difference " + std::to_string (largestDifference) + ", " + std::to_string (needsAtMaximum) + " needs at the maximum "
               + std::to_string (maxInput) + " (largest " + std::to_string (largestNeed) + "), " + std::to_string (refused)
               + " refused, " + std::to_string (blocks) + " blocks";
    }
};

// One random call sequence in modes 0 to 2: random rate, channels, block
// size and minimum factor (up to 24), then blocks with setters (pitch 0.125
// to 64, either setter, position kept in step or not), freezes with and
// without the input running on, block sizes 0 to the maximum and resets
// between them. Returns the twin's figures; config names the run.
struct RandomRun
{
    bool created = false;
    double largestDifference = 0.0;
    long needsAtMaximum = 0;
    long refused = 0;
    long mismatchedResults = 0;
    long blocks = 0;
    std::string config;
};

inline RandomRun RunRandomSequence (uint32_t seed, int blockCount)
{
    std::mt19937 rng (seed);
    const auto uniform = [&rng] (double a, double b)
    { return std::uniform_real_distribution<double> (a, b) (rng); };
    const auto logUniform = [&uniform] (double a, double b)
    { return std::exp (uniform (std::log (a), std::log (b))); };
    const float rates[] = { 22050.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f };
    const MorvatineMode_t mode = static_cast<MorvatineMode_t> (rng() % 3);
    const float rate = rates[rng() % 5];
    const int channels = 1 + static_cast<int> (rng() % 2);
    const int maxFrames = 1 + static_cast<int> (rng() % 1024);
    const float minFactor = static_cast<float> (rng() % 3 == 0 ? logUniform (0.05, 24.0) : logUniform (0.05, 1.5));
    const int extra = 1 + static_cast<int> (rng() % 700);
    RandomRun result;
    result.config = "seed " + std::to_string (seed) + ": mode " + std::to_string (mode) + ", " + std::to_string (static_cast<int> (rate))
                    + " Hz, " + std::to_string (channels) + " channels, maxFramesPerCall " + std::to_string (maxFrames) + ", minimum "
                    + std::to_string (minFactor);
    Twin twin (mode, maxFrames, channels, rate, minFactor, extra);
    if (! twin.Created())
        return result;
    result.created = true;
    twin.toneHz = logUniform (50.0, 2000.0);
    for (int b = 0; b < blockCount; ++b)
    {
        const int calls = static_cast<int> (rng() % 3);
        for (int i = 0; i < calls; ++i)
        {
            const unsigned kind = rng() % 10;
            if (kind < 5)
            {
                const float pitch = static_cast<float> (logUniform (0.125, 64.0));
                float stretch = static_cast<float> (logUniform (std::max (0.01, static_cast<double> (minFactor)), 64.0));
                stretch = std::max ({ stretch, minFactor * 1.01f, minFactor / pitch * 1.01f });
                const bool adjustPitch = rng() % 2 == 0;
                const bool sync = rng() % 4 == 0;
                (void) twin.SetFactors (stretch, pitch, adjustPitch, sync);
            }
            else if (kind < 7)
                (void) twin.SetBlockSize (rng() % 5 == 0 ? 0 : 1 + static_cast<int> (rng() % static_cast<unsigned> (maxFrames)));
            else if (kind < 9)
            {
                const bool first = rng() % 2 == 0;
                const bool second = rng() % 2 == 0;
                (void) twin.SetFlags (first, second);
            }
            else if (rng() % 4 == 0)
                twin.Reset();
        }
        (void) twin.Run();
    }
    result.largestDifference = twin.largestDifference;
    result.needsAtMaximum = twin.needsAtMaximum;
    result.refused = twin.refused;
    result.mismatchedResults = twin.mismatchedResults;
    result.blocks = twin.blocks;
    return result;
}
} // namespace inputneed
