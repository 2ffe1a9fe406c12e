/*
 * Times two kernels, the phase of interleaved complex pairs and the search for a maximum with its
 * index, in their AVX, SSE4.1 and SSE3 copies against plain scalar loops. Input comes from one
 * generator with a fixed seed, so the rows for one operation work on identical data. Each kernel
 * benchmark is a template on a copy number, which first goes through the processor check and then
 * indexes a table of function pointers. The tables, the check and the registered row names
 * therefore have to agree on the order of the copies. Results are handed to the benchmark library
 * so that the compiler cannot drop the work.
 */
#include "VecStats.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
// 1024 complex pairs: the bins of a 2048-point frame, the engine's usual size.
constexpr int kPairs = 1024;

// Returns 2 * pairs floats, each pair taking two neighbouring elements. The search benchmarks use
// it as a flat array, asking for 2048 pairs to get 4096 values.
std::vector<float> RandomPairs (int pairs)
{
    std::mt19937 rng (1);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<float> v (2 * static_cast<size_t> (pairs));
    for (auto& x : v)
        x = dist (rng);
    return v;
}

void PhaseAtan2Loop (benchmark::State& state)
{
    const std::vector<float> src = RandomPairs (kPairs);
    std::vector<float> dst (kPairs);
    for (auto _ : state)
    {
        // The odd element is the imaginary part and goes first, as atan2 expects y before x: pair
        // 3 reads src[7] and then src[6].
        for (int k = 0; k < kPairs; ++k)
            dst[static_cast<size_t> (k)] = std::atan2 (src[2 * static_cast<size_t> (k) + 1], src[2 * static_cast<size_t> (k)]);
        benchmark::DoNotOptimize (dst.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (state.iterations() * kPairs);
}
BENCHMARK (PhaseAtan2Loop);

// The AVX copy is benchmarked only on processors that have AVX.
bool Runnable (int copy, benchmark::State& state)
{
    if (copy == 0 && ! __builtin_cpu_supports ("avx"))
    {
        state.SkipWithError ("processor lacks AVX");
        return false;
    }
    return true;
}

// Index 0 must stay the AVX copy, because that is the one index Runnable tests.
KernelStatus_t (*const kPhase[]) (const float*, float*, int) = { VecComplexPhase_Avx, VecComplexPhase_Sse41, VecComplexPhase_Sse3 };

// The copy is a template argument, so each registration below produces its own function; Name
// replaces the template spelling in the report with a readable one.
template <int Copy>
void PhaseKernel (benchmark::State& state)
{
    if (! Runnable (Copy, state))
        return;
    const std::vector<float> src = RandomPairs (kPairs);
    std::vector<float> dst (kPairs);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize (kPhase[Copy](src.data(), dst.data(), kPairs));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (state.iterations() * kPairs);
}
BENCHMARK_TEMPLATE (PhaseKernel, 0)->Name ("PhaseKernel/Avx");
BENCHMARK_TEMPLATE (PhaseKernel, 1)->Name ("PhaseKernel/Sse41");
BENCHMARK_TEMPLATE (PhaseKernel, 2)->Name ("PhaseKernel/Sse3");

constexpr int kSearchLen = 4096;

void MaxIndexScalarLoop (benchmark::State& state)
{
    std::vector<float> src = RandomPairs (kSearchLen / 2);
    for (auto _ : state)
    {
        float best = src[0];
        int index = 0;
        // The search starts from element 0, so the loop begins at 1. The strict comparison keeps
        // the first of several equal maxima: 1, 3, 3 gives index 1.
        for (int i = 1; i < kSearchLen; ++i)
            if (src[static_cast<size_t> (i)] > best)
            {
                best = src[static_cast<size_t> (i)];
                index = i;
            }
        benchmark::DoNotOptimize (best);
        benchmark::DoNotOptimize (index);
    }
    state.SetItemsProcessed (state.iterations() * kSearchLen);
}
BENCHMARK (MaxIndexScalarLoop);

KernelStatus_t (*const kSearch[]) (const float*, int, float*, int*) = { VecMaxWithIndex_Avx, VecMaxWithIndex_Sse41, VecMaxWithIndex_Sse3 };

template <int Copy>
void MaxIndexKernel (benchmark::State& state)
{
    if (! Runnable (Copy, state))
        return;
    std::vector<float> src = RandomPairs (kSearchLen / 2);
    for (auto _ : state)
    {
        float best = 0.0f;
        int index = 0;
        benchmark::DoNotOptimize (kSearch[Copy](src.data(), kSearchLen, &best, &index));
        benchmark::DoNotOptimize (index);
    }
    state.SetItemsProcessed (state.iterations() * kSearchLen);
}
BENCHMARK_TEMPLATE (MaxIndexKernel, 0)->Name ("MaxIndexKernel/Avx");
BENCHMARK_TEMPLATE (MaxIndexKernel, 1)->Name ("MaxIndexKernel/Sse41");
BENCHMARK_TEMPLATE (MaxIndexKernel, 2)->Name ("MaxIndexKernel/Sse3");

} // namespace
