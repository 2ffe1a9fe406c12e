// CPU time per second of output audio: the efficient and mobile modes against Rubber
// Band's real-time R2 ("faster") and R3 ("finer") engines, stereo, 44.1 kHz,
// 512-frame output blocks, at the same stretch and pitch. One iteration
// produces one second of output, so the reported time is the CPU time per
// second of audio; compare the rows of a case as ratios (the machine
// is shared). EngineMemory reports the bytes one engine allocates at
// creation, counted through the allocator hooks.

#include "BenchSupport.h"
#include "CMorvatineProV3If.h"

#include <benchmark/benchmark.h>
#include <rubberband/RubberBandStretcher.h>

#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace
{
constexpr int kBlock = 512;
constexpr int kChannels = 2;
constexpr double kRate = 44100.0;
constexpr int kBlocksPerSecond = 87; // 87 x 512 frames >= 1 s at 44.1 kHz

// Ten seconds of a stereo mix: two harmonic tones, a click every 0.3 s and
// a little noise, so that peaks, transients and noise bins all occur.
const std::vector<std::vector<float>>& Music()
{
    static const std::vector<std::vector<float>> music = []
    {
        const int n = static_cast<int> (kRate) * 10;
        std::vector<std::vector<float>> m (kChannels, std::vector<float> (static_cast<size_t> (n)));
        std::mt19937 rng (3);
        std::uniform_real_distribution<float> noise (-0.02f, 0.02f);
        const double twoPi = 6.283185307179586;
        for (int i = 0; i < n; ++i)
        {
            double a = 0.0;
            double b = 0.0;
            for (int k = 1; k <= 8; ++k)
            {
                a += std::sin (twoPi * 196.0 * k * i / kRate) / (k * 4.0);
                b += std::sin (twoPi * 293.7 * k * i / kRate + k) / (k * 4.0);
            }
            const float click = (i % 13230) == 0 ? 0.5f : 0.0f;
            m[0][i] = static_cast<float> (a * 0.7 + b * 0.3) + click + noise (rng);
            m[1][i] = static_cast<float> (a * 0.3 + b * 0.7) + click + noise (rng);
        }
        return m;
    }();
    return music;
}

// Made before a benchmark's timed loop, so that building the signal (once
// per program) falls outside every row's time.
struct Source
{
    // Copies frames of looping input into dst.
    void Read (std::vector<std::vector<float>>& dst, int frames)
    {
        const size_t len = m[0].size();
        for (int i = 0; i < frames; ++i)
        {
            for (int c = 0; c < kChannels; ++c)
                dst[c][i] = m[c][pos];
            pos = (pos + 1) % len;
        }
    }
    const std::vector<std::vector<float>>& m = Music();
    size_t pos = 0;
};

// One second of blocks per iteration at stretch a and the pitch; with b
// given, the stretch alternates between a and b every block.
void RunOurs (benchmark::State& state, MorvatineMode_t mode, float a, float b, float pitch)
{
    CMorvatineProV3If* engine = nullptr;
    if (CMorvatineProV3If::CreateEngine (&engine, kBlock, kChannels, static_cast<float> (kRate), mode, 0.1f) != kNoError)
    {
        state.SkipWithError ("CreateEngine failed");
        return;
    }
    const bool changing = b != a;
    float p = pitch;
    (void) engine->SetFactorsAdjustPitch (a, &p, false);
    const int maxIn = engine->GetMaxInputFramesNeeded();
    std::vector<std::vector<float>> in (kChannels, std::vector<float> (static_cast<size_t> (maxIn)));
    std::vector<std::vector<float>> out (kChannels, std::vector<float> (kBlock));
    float* inPtr[kChannels] = { in[0].data(), in[1].data() };
    float* outPtr[kChannels] = { out[0].data(), out[1].data() };
    Source source;
    bool second = false;
    for (auto _ : state)
    {
        for (int block = 0; block < kBlocksPerSecond; ++block)
        {
            if (changing)
            {
                second = ! second;
                p = pitch;
                (void) engine->SetFactorsAdjustPitch (second ? b : a, &p, false);
            }
            const int need = engine->GetInputFramesNeeded();
            source.Read (in, need);
            if (engine->ProcessBlock (inPtr, need, outPtr) != 0)
                state.SkipWithError ("ProcessBlock failed");
            benchmark::DoNotOptimize (out[0].data());
        }
    }
    CMorvatineProV3If::DestroyEngine (engine);
}

void Ours (benchmark::State& state, MorvatineMode_t mode)
{
    const float stretch = static_cast<float> (state.range (0)) / 100.0f;
    RunOurs (state, mode, stretch, stretch, static_cast<float> (state.range (1)) / 100.0f);
}

// The stretch alternating between two values every block (pitch 1): what the
// engine does to keep the input on the reported stretches across changes.
void OursChanging (benchmark::State& state, MorvatineMode_t mode)
{
    RunOurs (state, mode, static_cast<float> (state.range (0)) / 100.0f, static_cast<float> (state.range (1)) / 100.0f, 1.0f);
}

void RubberBand (benchmark::State& state, RubberBand::RubberBandStretcher::Options engineOption)
{
    using RB = RubberBand::RubberBandStretcher;
    const double stretch = static_cast<double> (state.range (0)) / 100.0;
    const double pitch = static_cast<double> (state.range (1)) / 100.0;
    RB rb (static_cast<size_t> (kRate), kChannels, RB::OptionProcessRealTime | engineOption, stretch, pitch);
    const int maxFeed = 8192;
    rb.setMaxProcessSize (maxFeed);
    std::vector<std::vector<float>> in (kChannels, std::vector<float> (maxFeed));
    std::vector<std::vector<float>> out (kChannels, std::vector<float> (kBlock));
    const float* inPtr[kChannels] = { in[0].data(), in[1].data() };
    float* outPtr[kChannels] = { out[0].data(), out[1].data() };
    Source source;
    for (auto _ : state)
    {
        for (int b = 0; b < kBlocksPerSecond; ++b)
        {
            while (rb.available() < kBlock)
            {
                size_t need = rb.getSamplesRequired();
                if (need == 0)
                    need = kBlock;
                if (need > static_cast<size_t> (maxFeed))
                    need = maxFeed;
                source.Read (in, static_cast<int> (need));
                rb.process (inPtr, need, false);
            }
            rb.retrieve (outPtr, kBlock);
            benchmark::DoNotOptimize (out[0].data());
        }
    }
}

void EngineMemory (benchmark::State& state)
{
    const float rate = static_cast<float> (state.range (0));
    size_t bytes = 0;
    for (auto _ : state)
    {
        benchsupport::ScopedByteCounter hooks;
        CMorvatineProV3If* engine = nullptr;
        if (CMorvatineProV3If::CreateEngine (&engine, kBlock, kChannels, rate, kModeEfficient, 0.1f) != kNoError)
        {
            state.SkipWithError ("CreateEngine failed");
            return;
        }
        bytes = hooks.BytesRequested();
        CMorvatineProV3If::DestroyEngine (engine);
    }
    state.counters["bytes"] = static_cast<double> (bytes);
}

// Registered case by case so that the three rows of a case run back to back.
const bool registered = []
{
    using RB = RubberBand::RubberBandStretcher;
    // Stretch 8 and 12 and pitch 8 run subdivided hop groups, where the
    // position keeping must cost nothing while the factors stay.
    const std::pair<int, int> cases[] = { { 50, 100 }, { 100, 100 }, { 200, 100 }, { 400, 100 }, { 100, 70 }, { 100, 150 },
                                          { 800, 100 }, { 1200, 100 }, { 100, 800 } };
    for (const auto& c : cases)
    {
        const std::string tag = "/stretch:" + std::to_string (c.first) + "%/pitch:" + std::to_string (c.second) + "%";
        benchmark::RegisterBenchmark (("Engine_Ours" + tag).c_str(), Ours, kModeEfficient)->Args ({ c.first, c.second })->Unit (benchmark::kMillisecond);
        benchmark::RegisterBenchmark (("Engine_OursMobile" + tag).c_str(), Ours, kModeMobile)->Args ({ c.first, c.second })->Unit (benchmark::kMillisecond);
        benchmark::RegisterBenchmark (("Engine_OursPro" + tag).c_str(), Ours, kModePro)->Args ({ c.first, c.second })->Unit (benchmark::kMillisecond);
        benchmark::RegisterBenchmark (("Engine_RubberBandR2" + tag).c_str(), RubberBand, RB::OptionEngineFaster)->Args ({ c.first, c.second })->Unit (benchmark::kMillisecond);
        benchmark::RegisterBenchmark (("Engine_RubberBandR3" + tag).c_str(), RubberBand, RB::OptionEngineFiner)->Args ({ c.first, c.second })->Unit (benchmark::kMillisecond);
    }
    const std::pair<int, int> changes[] = { { 80, 270 }, { 130, 800 }, { 25, 800 }, { 100, 400 } };
    for (const auto& c : changes)
    {
        const std::string tag = "/stretch:" + std::to_string (c.first) + "%<->" + std::to_string (c.second) + "%";
        benchmark::RegisterBenchmark (("Engine_OursChanging" + tag).c_str(), OursChanging, kModeEfficient)->Args ({ c.first, c.second })->Unit (benchmark::kMillisecond);
        benchmark::RegisterBenchmark (("Engine_OursChangingMobile" + tag).c_str(), OursChanging, kModeMobile)->Args ({ c.first, c.second })->Unit (benchmark::kMillisecond);
        benchmark::RegisterBenchmark (("Engine_OursChangingPro" + tag).c_str(), OursChanging, kModePro)->Args ({ c.first, c.second })->Unit (benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark ("Engine_Memory", EngineMemory)->Arg (44100)->Arg (96000)->Iterations (1);
    return true;
}();
} // namespace
