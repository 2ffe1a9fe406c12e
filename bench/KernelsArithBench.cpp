// Element-wise kernels of every copy the processor runs beside a plain
// std:: loop over the same 4096 floats (a typical spectrum), refilled before
// each pass so that every pass sees the same inputs.
#include "VecArith.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
constexpr int kLen = 4096;

// Builds the same list on each call, so a std row and the kernel rows given the same range compute
// on equal data. The multiplication runs in unsigned arithmetic and wraps modulo 2^32; the
// remainder lies in 0 to 65520, so results start at lo and stay below hi. With lo 0.5 and hi 4, i
// = 0 gives 0.5, and i = 1 leaves remainder 49009, which gives 0.5 + 3.5 * 0.748 = 3.118.
std::vector<float> Inputs (float lo, float hi)
{
    std::vector<float> v (kLen);
    for (int i = 0; i < kLen; ++i)
        v[i] = lo + (hi - lo) * static_cast<float> ((i * 2654435761u) % 65521u) / 65521.0f;
    return v;
}

// The builtin takes a string literal, not a variable, hence one branch per name. A name other than
// the first two is answered with the SSE3 test, so a copy for another instruction set needs its
// own branch here.
bool Has (const char* feature)
{
    __builtin_cpu_init();
    if (std::strcmp (feature, "avx") == 0)
        return __builtin_cpu_supports ("avx");
    if (std::strcmp (feature, "sse4.1") == 0)
        return __builtin_cpu_supports ("sse4.1");
    return __builtin_cpu_supports ("sse3");
}

// The refill is inside the timed loop, so each row pays for the same 16 KiB copy, which pulls the
// ratios slightly towards 1.
template <typename Fn>
void RunInPlace (benchmark::State& state, const std::vector<float>& in, Fn fn)
{
    std::vector<float> v (kLen);
    for (auto _ : state)
    {
        // Without the refill an in-place function would feed on its own output: exp (20) is about
        // 4.9e8, and exp of that is already infinity in a float.
        std::memcpy (v.data(), in.data(), kLen * sizeof (float));
        fn (v.data());
        // Passing the pointer out and then clobbering memory makes the compiler treat the buffer
        // as read, so the stores of fn must really happen.
        benchmark::DoNotOptimize (v.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (state.iterations() * kLen);
}

using InPlaceFn = KernelStatus_t (*) (float*, int);

// Serves exp, ln and sqrt, whose copies share one signature. The range comes from the registration
// and has to equal that of the matching std row, or the ratio compares different inputs.
void Kernel (benchmark::State& state, const char* feature, InPlaceFn fn, float lo, float hi)
{
    if (! Has (feature))
    {
        state.SkipWithError ("processor lacks the copy's instruction set");
        return;
    }
    RunInPlace (state, Inputs (lo, hi), [fn] (float* p)
                { benchmark::DoNotOptimize (fn (p, kLen)); });
}

void ExpLoop (float* p)
{
    for (int i = 0; i < kLen; ++i)
        p[i] = std::exp (p[i]);
}

void LogLoop (float* p)
{
    for (int i = 0; i < kLen; ++i)
        p[i] = std::log (p[i]);
}

void SqrtLoop (float* p)
{
    for (int i = 0; i < kLen; ++i)
        p[i] = std::sqrt (p[i]);
}

void StdExp (benchmark::State& state) { RunInPlace (state, Inputs (-20.0f, 20.0f), ExpLoop); }
void StdLog (benchmark::State& state) { RunInPlace (state, Inputs (0.001f, 1000.0f), LogLoop); }
void StdSqrt (benchmark::State& state) { RunInPlace (state, Inputs (0.001f, 1000.0f), SqrtLoop); }

void StdDiv (benchmark::State& state)
{
    // Being static, the divisor can be used in the lambda below without a capture. Its range
    // starts at 0.5, so no element divides by zero.
    static const std::vector<float> divisor = Inputs (0.5f, 4.0f);
    RunInPlace (state, Inputs (-1000.0f, 1000.0f), [] (float* p)
                {
                    for (int i = 0; i < kLen; ++i)
                        p[i] = p[i] / divisor[i]; });
}

// Division has its own runner because the kernel takes a second array: the divisor goes first, and
// the dividend is overwritten with the quotient.
void KernelDiv (benchmark::State& state, const char* feature, KernelStatus_t (*fn) (const float*, float*, int))
{
    if (! Has (feature))
    {
        state.SkipWithError ("processor lacks the copy's instruction set");
        return;
    }
    const std::vector<float> divisor = Inputs (0.5f, 4.0f);
    RunInPlace (state, Inputs (-1000.0f, 1000.0f), [&divisor, fn] (float* p)
                { benchmark::DoNotOptimize (fn (divisor.data(), p, kLen)); });
}
} // namespace

BENCHMARK (StdExp);
BENCHMARK_CAPTURE (Kernel, ExpAvx, "avx", VecExpInPlace_Avx, -20.0f, 20.0f);
BENCHMARK_CAPTURE (Kernel, ExpSse41, "sse4.1", VecExpInPlace_Sse41, -20.0f, 20.0f);
BENCHMARK_CAPTURE (Kernel, ExpSse3, "sse3", VecExpInPlace_Sse3, -20.0f, 20.0f);
BENCHMARK (StdLog);
BENCHMARK_CAPTURE (Kernel, LnAvx, "avx", VecLnInPlace_Avx, 0.001f, 1000.0f);
BENCHMARK_CAPTURE (Kernel, LnSse41, "sse4.1", VecLnInPlace_Sse41, 0.001f, 1000.0f);
BENCHMARK_CAPTURE (Kernel, LnSse3, "sse3", VecLnInPlace_Sse3, 0.001f, 1000.0f);
BENCHMARK (StdSqrt);
BENCHMARK_CAPTURE (Kernel, SqrtAvx, "avx", VecSqrtInPlace_Avx, 0.001f, 1000.0f);
BENCHMARK_CAPTURE (Kernel, SqrtSse41, "sse4.1", VecSqrtInPlace_Sse41, 0.001f, 1000.0f);
BENCHMARK_CAPTURE (Kernel, SqrtSse3, "sse3", VecSqrtInPlace_Sse3, 0.001f, 1000.0f);
BENCHMARK (StdDiv);
BENCHMARK_CAPTURE (KernelDiv, DivAvx, "avx", VecDivInPlace_Avx);
BENCHMARK_CAPTURE (KernelDiv, DivSse41, "sse4.1", VecDivInPlace_Sse41);
BENCHMARK_CAPTURE (KernelDiv, DivSse3, "sse3", VecDivInPlace_Sse3);
