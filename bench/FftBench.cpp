// The generic FFT object against FFTW3 (single precision, r2c/c2r,
// FFTW_MEASURE, one thread) for N = 512 .. 32768. Each size runs both
// libraries back to back in one process, so compare the pairs as ratios
// (Generic time / Fftw time); absolute times on a shared machine are noise.

#include "CtrvfFFTGen.h"
#include "TrvfVectorOps.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cstring>
#include <random>
#include <vector>

namespace
{
std::vector<float> Signal (int n)
{
    std::mt19937 rng (1);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<float> x ((std::size_t) n);
    for (auto& v : x)
        v = dist (rng);
    return x;
}

struct GenericFft
{
    explicit GenericFft (int n)
    {
        SetupVectorOps (-1);
        if (CreateFFTGen (&fft, n, 1, kWindowNone) != kNoError)
            fft = nullptr;
    }
    ~GenericFft()
    {
        if (fft != nullptr)
            (void) DestroyFFTGen (&fft);
    }
    CtrvfFFT_If* fft = nullptr;
};

void Generic_Forward (benchmark::State& state)
{
    const int n = (int) state.range (0);
    GenericFft g (n);
    const std::vector<float> x = Signal (n);
    std::vector<float> out ((std::size_t) n);
    for (auto _ : state)
    {
        g.fft->TransformForward (out.data(), x.data());
        benchmark::DoNotOptimize (out.data());
    }
}

void Generic_Inverse (benchmark::State& state)
{
    const int n = (int) state.range (0);
    GenericFft g (n);
    std::vector<float> spectrum ((std::size_t) n);
    g.fft->TransformForward (spectrum.data(), Signal (n).data());
    std::vector<float> out ((std::size_t) n);
    for (auto _ : state)
    {
        g.fft->TransformInverse (out.data(), spectrum.data());
        benchmark::DoNotOptimize (out.data());
    }
}

void Fftw_Forward (benchmark::State& state)
{
    const int n = (int) state.range (0);
    float* in = fftwf_alloc_real ((std::size_t) n);
    fftwf_complex* out = fftwf_alloc_complex ((std::size_t) n / 2 + 1);
    fftwf_plan plan = fftwf_plan_dft_r2c_1d (n, in, out, FFTW_MEASURE);
    const std::vector<float> x = Signal (n);
    std::memcpy (in, x.data(), (std::size_t) n * sizeof (float));
    for (auto _ : state)
    {
        fftwf_execute (plan);
        benchmark::DoNotOptimize (out);
    }
    fftwf_destroy_plan (plan);
    fftwf_free (out);
    fftwf_free (in);
}

// c2r overwrites its input, so every run starts from a fresh copy of the
// spectrum, as the generic inverse copies its input into its work frame.
void Fftw_Inverse (benchmark::State& state)
{
    const int n = (int) state.range (0);
    const std::size_t bins = (std::size_t) n / 2 + 1;
    fftwf_complex* spectrum = fftwf_alloc_complex (bins);
    fftwf_complex* in = fftwf_alloc_complex (bins);
    float* out = fftwf_alloc_real ((std::size_t) n);
    fftwf_plan inverse = fftwf_plan_dft_c2r_1d (n, in, out, FFTW_MEASURE);
    fftwf_plan forward = fftwf_plan_dft_r2c_1d (n, out, spectrum, FFTW_ESTIMATE);
    const std::vector<float> x = Signal (n);
    std::memcpy (out, x.data(), (std::size_t) n * sizeof (float));
    fftwf_execute (forward);
    for (auto _ : state)
    {
        std::memcpy (in, spectrum, bins * sizeof (fftwf_complex));
        fftwf_execute (inverse);
        benchmark::DoNotOptimize (out);
    }
    fftwf_destroy_plan (forward);
    fftwf_destroy_plan (inverse);
    fftwf_free (out);
    fftwf_free (in);
    fftwf_free (spectrum);
}

void Sizes (benchmark::internal::Benchmark* b)
{
    for (int n = 512; n <= 32768; n *= 2)
        b->Arg (n);
}
} // namespace

BENCHMARK (Generic_Forward)->Apply (Sizes);
BENCHMARK (Fftw_Forward)->Apply (Sizes);
BENCHMARK (Generic_Inverse)->Apply (Sizes);
BENCHMARK (Fftw_Inverse)->Apply (Sizes);
