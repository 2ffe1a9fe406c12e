// The vector table's operations and its FFT object at every level this
// processor runs (Generic = 0, SSE2 = 3, SSE3 = 4, SSE4.2 = 5, AVX = 6), on the
// sizes the engine uses (a 2048-point frame: 2048 floats, 1024 bins). Each
// benchmark is run once per level in the same process; compare a level with
// the generic level of the same benchmark as a ratio, since absolute times on
// a shared machine are noise (--benchmark_enable_random_interleaving=true
// --benchmark_repetitions=9 steadies the medians). A level the processor
// lacks is skipped.

#include "CtrvfFFT_If.h"
#include "TrvfVectorOps.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace
{
constexpr int kFrame = 2048;

std::vector<float> Signal (int n, float lo, float hi, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (lo, hi);
    std::vector<float> x ((size_t) n);
    for (auto& v : x)
        v = dist (rng);
    return x;
}

// Caps the table at the benchmark's level; false (and the run skipped) when
// the processor does not reach it.
bool UseLevel (benchmark::State& state)
{
    const int level = (int) state.range (0);
    SetupVectorOps (-2);
    SetupVectorOps (level);
    if (GetVectorOpsLevel() != level)
    {
        state.SkipWithError ("level not available on this processor");
        return false;
    }
    return true;
}

void Levels (benchmark::internal::Benchmark* b)
{
    for (int level : { kCpuLevelGeneric, kCpuLevelSSE2, kCpuLevelSSE3, kCpuLevelSSE42, kCpuLevelAVX })
        b->Arg (level);
    b->ArgName ("level");
}

void Level_MulInPlace (benchmark::State& state)
{
    if (! UseLevel (state))
        return;
    // Factors of exactly +-1 keep the values from drifting into denormals.
    auto a = Signal (kFrame, -1, 1, 1), b = Signal (kFrame, -1, 1, 2);
    for (auto& v : b)
        v = v < 0 ? -1.0f : 1.0f;
    for (auto _ : state)
    {
        TrvfVectorOps.MulInPlace (a.data(), b.data(), kFrame);
        benchmark::ClobberMemory();
    }
}

void Level_MulAddInPlace (benchmark::State& state)
{
    if (! UseLevel (state))
        return;
    auto acc = Signal (kFrame, -1, 1, 1), a = Signal (kFrame, -1, 1, 2), b = Signal (kFrame, -1e-3f, 1e-3f, 3);
    for (auto _ : state)
    {
        TrvfVectorOps.MulAddInPlace (acc.data(), a.data(), b.data(), kFrame);
        benchmark::ClobberMemory();
    }
}

void Level_ComputeMagnitude (benchmark::State& state)
{
    if (! UseLevel (state))
        return;
    const auto packed = Signal (kFrame, -1, 1, 1);
    std::vector<float> mag (kFrame / 2);
    for (auto _ : state)
    {
        TrvfVectorOps.ComputeMagnitude (mag.data(), packed.data(), kFrame / 2);
        benchmark::ClobberMemory();
    }
}

void Level_ComputePhase (benchmark::State& state)
{
    if (! UseLevel (state))
        return;
    const auto packed = Signal (kFrame, -1, 1, 1);
    std::vector<float> phase (kFrame / 2);
    for (auto _ : state)
    {
        TrvfVectorOps.ComputePhase (phase.data(), packed.data(), kFrame / 2);
        benchmark::ClobberMemory();
    }
}

void Level_WrapPhase (benchmark::State& state)
{
    if (! UseLevel (state))
        return;
    const auto angles = Signal (kFrame / 2, -100, 100, 1);
    std::vector<float> out (kFrame / 2);
    for (auto _ : state)
    {
        TrvfVectorOps.WrapPhase (out.data(), angles.data(), kFrame / 2);
        benchmark::ClobberMemory();
    }
}

void Level_SinCos (benchmark::State& state)
{
    if (! UseLevel (state))
        return;
    const auto x = Signal (kFrame / 2, -4, 4, 1);
    std::vector<float> s (kFrame / 2), c (kFrame / 2);
    for (auto _ : state)
    {
        TrvfVectorOps.ComputeSinCos (s.data(), c.data(), x.data(), kFrame / 2);
        benchmark::ClobberMemory();
    }
}

void Level_ExpInPlace (benchmark::State& state)
{
    if (! UseLevel (state))
        return;
    const auto x = Signal (kFrame, -10, 10, 1);
    std::vector<float> y (x);
    for (auto _ : state)
    {
        state.PauseTiming();
        y = x;
        state.ResumeTiming();
        TrvfVectorOps.ExpInPlace (y.data(), kFrame);
        benchmark::ClobberMemory();
    }
}

void Level_LogFloored (benchmark::State& state)
{
    if (! UseLevel (state))
        return;
    const auto x = Signal (kFrame, -1, 100, 1);
    std::vector<float> y (x);
    for (auto _ : state)
    {
        state.PauseTiming();
        y = x;
        state.ResumeTiming();
        TrvfVectorOps.LogFloored (y.data(), 1e-6f, 1e-6f, kFrame);
        benchmark::ClobberMemory();
    }
}

void Level_FindMax (benchmark::State& state)
{
    if (! UseLevel (state))
        return;
    const auto x = Signal (kFrame / 2, 0, 1, 1);
    float value = 0;
    int index = 0;
    for (auto _ : state)
    {
        TrvfVectorOps.FindMax (x.data(), &value, &index, kFrame / 2);
        benchmark::DoNotOptimize (value);
        benchmark::DoNotOptimize (index);
    }
}

void Level_DotProduct (benchmark::State& state)
{
    if (! UseLevel (state))
        return;
    const auto a = Signal (kFrame, -1, 1, 1), b = Signal (kFrame, -1, 1, 2);
    float result = 0;
    for (auto _ : state)
    {
        TrvfVectorOps.DotProduct (a.data(), b.data(), &result, kFrame);
        benchmark::DoNotOptimize (result);
    }
}

// A forward and an inverse transform of N points, as a vocoder hop runs them.
void Level_FftRoundTrip (benchmark::State& state)
{
    if (! UseLevel (state))
        return;
    const int n = (int) state.range (1);
    CtrvfFFT_If* fft = nullptr;
    if (TrvfVectorOps.CreateFFT (&fft, n, 1, kWindowNone) != kNoError)
    {
        state.SkipWithError ("FFT creation failed");
        return;
    }
    const auto x = Signal (n, -1, 1, 1);
    std::vector<float> spectrum ((size_t) n), back ((size_t) n);
    for (auto _ : state)
    {
        fft->TransformForward (spectrum.data(), x.data());
        fft->TransformInverse (back.data(), spectrum.data());
        benchmark::ClobberMemory();
    }
    (void) TrvfVectorOps.DestroyFFT (&fft);
}

void FftLevels (benchmark::internal::Benchmark* b)
{
    for (int n : { 2048, 8192 })
        for (int level : { kCpuLevelGeneric, kCpuLevelSSE2, kCpuLevelSSE3, kCpuLevelSSE42, kCpuLevelAVX })
            b->Args ({ level, n });
    b->ArgNames ({ "level", "n" });
}
} // namespace

BENCHMARK (Level_MulInPlace)->Apply (Levels);
BENCHMARK (Level_MulAddInPlace)->Apply (Levels);
BENCHMARK (Level_ComputeMagnitude)->Apply (Levels);
BENCHMARK (Level_ComputePhase)->Apply (Levels);
BENCHMARK (Level_WrapPhase)->Apply (Levels);
BENCHMARK (Level_SinCos)->Apply (Levels);
BENCHMARK (Level_ExpInPlace)->Apply (Levels);
BENCHMARK (Level_LogFloored)->Apply (Levels);
BENCHMARK (Level_FindMax)->Apply (Levels);
BENCHMARK (Level_DotProduct)->Apply (Levels);
BENCHMARK (Level_FftRoundTrip)->Apply (FftLevels);
