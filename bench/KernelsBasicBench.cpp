// VecSineCosine of each copy against a std::sin / std::cos loop over the same
// angles, and VecSetZero against memset. Every pair runs in one process, so
// compare them as ratios (loop time / kernel time); absolute times on a shared
// machine are noise. Angles: wrapped phases in [-pi, pi) as the phase vocoders
// pass them, and large arguments (up to 1e6) that take the accurate route.

#include "VecBasic.h"
#include "VecSineCosine.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace
{
// The fixed seed gives rows with equal n and range identical angles, so the std loop and the three
// copies work on the same data.
std::vector<float> Angles (int n, float range)
{
    std::mt19937 rng (3);
    std::uniform_real_distribution<float> dist (-range, range);
    std::vector<float> x (static_cast<size_t> (n));
    for (auto& v : x)
        v = dist (rng);
    return x;
}

// Maps a copy index to its processor test: 0 is AVX, 1 is SSE4.1, and other values fall to SSE3.
// The function tables and kNames are indexed by the same number, so their order must change
// together with this one.
bool Supported (int copy)
{
    __builtin_cpu_init();
    return copy == 0 ? __builtin_cpu_supports ("avx") : copy == 1 ? __builtin_cpu_supports ("sse4.1")
                                                                  : __builtin_cpu_supports ("sse3");
}

KernelStatus_t (*const kSinCos[]) (const float*, float*, float*, int) = { &VecSineCosine_Avx, &VecSineCosine_Sse41, &VecSineCosine_Sse3 };
const char* const kNames[] = { "avx", "sse41", "sse3" };

void BM_SinCosKernel (benchmark::State& state, int copy, float range)
{
    // The test has to come before the first kernel call, since running an instruction the
    // processor lacks ends the whole process and loses the remaining rows.
    if (! Supported (copy))
    {
        state.SkipWithError ("processor lacks this copy");
        return;
    }
    const int n = static_cast<int> (state.range (0));
    const auto x = Angles (n, range);
    std::vector<float> s (x.size()), c (x.size());
    for (auto _ : state)
    {
        // Consuming the returned status keeps the call alive, and the clobber after it does the
        // same for the writes to s and c.
        benchmark::DoNotOptimize (kSinCos[copy](x.data(), s.data(), c.data(), n));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (state.iterations() * n);
    state.SetLabel (kNames[copy]);
}

// Baseline for the kernel rows: one std::sin and one std::cos call per angle, writing two separate
// arrays just as the kernels do.
void BM_SinCosStdLoop (benchmark::State& state, float range)
{
    const int n = static_cast<int> (state.range (0));
    const auto x = Angles (n, range);
    std::vector<float> s (x.size()), c (x.size());
    for (auto _ : state)
    {
        for (size_t i = 0; i < x.size(); ++i)
        {
            s[i] = std::sin (x[i]);
            c[i] = std::cos (x[i]);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (state.iterations() * n);
}

void BM_SetZeroKernel (benchmark::State& state, int copy)
{
    KernelStatus_t (*const zero[]) (float*, int) = { &VecSetZero_Avx, &VecSetZero_Sse41, &VecSetZero_Sse3 };
    if (! Supported (copy))
    {
        state.SkipWithError ("processor lacks this copy");
        return;
    }
    const int n = static_cast<int> (state.range (0));
    // One spare element lets the zeroed range start at a.data() + 1 and still hold n floats. The
    // start is then 4 bytes past the allocation, so it is off any 16 or 32-byte boundary the
    // allocation begins on, and the copies are timed on an unaligned destination.
    std::vector<float> a (static_cast<size_t> (n) + 1);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize (zero[copy](a.data() + 1, n));
        benchmark::ClobberMemory();
    }
    // Four bytes per float: n = 2048 clears 8 KiB per pass and n = 1 << 18 clears 1 MiB. The
    // iteration count is 64 bits wide and comes first in the product, so the multiplication does
    // not overflow an int.
    state.SetBytesProcessed (state.iterations() * n * 4);
    state.SetLabel (kNames[copy]);
}

void BM_SetZeroMemset (benchmark::State& state)
{
    const int n = static_cast<int> (state.range (0));
    std::vector<float> a (static_cast<size_t> (n) + 1);
    for (auto _ : state)
    {
        // Uses the same one-float offset as the kernel rows, so both sides of the ratio write to
        // an equally shifted destination.
        std::memset (a.data() + 1, 0, static_cast<size_t> (n) * 4);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed (state.iterations() * n * 4);
}
} // namespace

BENCHMARK_CAPTURE (BM_SinCosStdLoop, phases, 3.14159265f)->Arg (1024);
// The number after the row name is the copy index and must agree with the suffix, because it
// selects both the processor test and the function. The range must equal that of the std row with
// the same prefix.
BENCHMARK_CAPTURE (BM_SinCosKernel, phases_avx, 0, 3.14159265f)->Arg (1024);
BENCHMARK_CAPTURE (BM_SinCosKernel, phases_sse41, 1, 3.14159265f)->Arg (1024);
BENCHMARK_CAPTURE (BM_SinCosKernel, phases_sse3, 2, 3.14159265f)->Arg (1024);
BENCHMARK_CAPTURE (BM_SinCosStdLoop, large, 1e6f)->Arg (1024);
BENCHMARK_CAPTURE (BM_SinCosKernel, large_avx, 0, 1e6f)->Arg (1024);
BENCHMARK_CAPTURE (BM_SinCosKernel, large_sse41, 1, 1e6f)->Arg (1024);
BENCHMARK_CAPTURE (BM_SinCosKernel, large_sse3, 2, 1e6f)->Arg (1024);
BENCHMARK (BM_SetZeroMemset)->Arg (2048)->Arg (1 << 18);
BENCHMARK_CAPTURE (BM_SetZeroKernel, avx, 0)->Arg (2048)->Arg (1 << 18);
BENCHMARK_CAPTURE (BM_SetZeroKernel, sse41, 1)->Arg (2048)->Arg (1 << 18);
BENCHMARK_CAPTURE (BM_SetZeroKernel, sse3, 2)->Arg (2048)->Arg (1 << 18);
