// Forward then inverse real FFT of 2^9 to 2^14 and 2^18 to 2^22 points (the
// medium orders the engine runs, and the orders around the switches to the
// large-order path): each copy of the
// kernel library's real FFT (unscaled, with its work buffer, as the
// foundation's SIMD FFT classes run it), the foundation's generic FFT object
// and FFTW3 (r2c then c2r, FFTW_MEASURE, one thread). All run in one process:
// compare the rows of one size as ratios (copy time / generic time, copy time
// / FFTW time); absolute times on a shared machine are noise.

#include "CtrvfFFTGen.h"
#include "RealFft.h"
#include "TrvfVectorOps.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cstring>
#include <random>
#include <vector>

namespace
{
std::vector<float> KernelSignal (int n)
{
    std::mt19937 rng (2);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<float> x ((std::size_t) n);
    for (auto& v : x)
        v = dist (rng);
    return x;
}

int Order (int n)
{
    int order = 0;
    while ((1 << order) < n)
        ++order;
    return order;
}

template <KernelStatus_t (*Query) (int, int, int, int*, int*, int*), KernelStatus_t (*Init) (RealFftPlan**, int, int, int, void*, void*), KernelStatus_t (*Forward) (const float*, float*, const RealFftPlan*, void*), KernelStatus_t (*Inverse) (const float*, float*, const RealFftPlan*, void*)>
void KernelRoundTrip (benchmark::State& state)
{
    const int n = (int) state.range (0);
    const int order = Order (n);
    int planBytes = 0, initBytes = 0, workBytes = 0;
    if (Query (order, 8, 1, &planBytes, &initBytes, &workBytes) != kKernelOk)
    {
        state.SkipWithError ("size query refused");
        return;
    }
    std::vector<unsigned char> plan ((std::size_t) planBytes), init ((std::size_t) initBytes + 1), work ((std::size_t) workBytes + 1);
    RealFftPlan* p = nullptr;
    if (Init (&p, order, 8, 1, plan.data(), init.data()) != kKernelOk)
    {
        state.SkipWithError ("plan refused");
        return;
    }
    const std::vector<float> x = KernelSignal (n);
    std::vector<float> spectrum ((std::size_t) n), out ((std::size_t) n);
    for (auto _ : state)
    {
        (void) Forward (x.data(), spectrum.data(), p, work.data());
        (void) Inverse (spectrum.data(), out.data(), p, work.data());
        benchmark::DoNotOptimize (out.data());
    }
}

void GenericRoundTrip (benchmark::State& state)
{
    const int n = (int) state.range (0);
    SetupVectorOps (-1);
    CtrvfFFT_If* fft = nullptr;
    if (CreateFFTGen (&fft, n, 1, kWindowNone) != kNoError)
    {
        state.SkipWithError ("generic FFT refused");
        return;
    }
    const std::vector<float> x = KernelSignal (n);
    std::vector<float> spectrum ((std::size_t) n), out ((std::size_t) n);
    for (auto _ : state)
    {
        fft->TransformForward (spectrum.data(), x.data());
        fft->TransformInverse (out.data(), spectrum.data());
        benchmark::DoNotOptimize (out.data());
    }
    (void) DestroyFFTGen (&fft);
}

void FftwRoundTrip (benchmark::State& state)
{
    const int n = (int) state.range (0);
    float* in = fftwf_alloc_real ((std::size_t) n);
    float* out = fftwf_alloc_real ((std::size_t) n);
    fftwf_complex* spectrum = fftwf_alloc_complex ((std::size_t) n / 2 + 1);
    fftwf_plan forward = fftwf_plan_dft_r2c_1d (n, in, spectrum, FFTW_MEASURE);
    fftwf_plan inverse = fftwf_plan_dft_c2r_1d (n, spectrum, out, FFTW_MEASURE);
    const std::vector<float> x = KernelSignal (n);
    std::memcpy (in, x.data(), (std::size_t) n * sizeof (float));
    for (auto _ : state)
    {
        fftwf_execute (forward);
        fftwf_execute (inverse); // c2r overwrites the spectrum; the next forward rewrites it
        benchmark::DoNotOptimize (out);
    }
    fftwf_destroy_plan (inverse);
    fftwf_destroy_plan (forward);
    fftwf_free (spectrum);
    fftwf_free (out);
    fftwf_free (in);
}

void KernelSizes (benchmark::internal::Benchmark* b)
{
    for (int order : { 9, 10, 11, 12, 13, 14, 18, 19, 20, 21, 22 })
        b->Arg (1 << order);
}

bool HasAvx()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx");
}

void KernelAvxRoundTrip (benchmark::State& state)
{
    if (! HasAvx())
    {
        state.SkipWithError ("no AVX");
        return;
    }
    KernelRoundTrip<RealFftQuerySizes_Avx, RealFftInitPlan_Avx, RealFftForwardToPacked_Avx, RealFftInverseFromPacked_Avx> (state);
}

void KernelSse41RoundTrip (benchmark::State& state)
{
    KernelRoundTrip<RealFftQuerySizes_Sse41, RealFftInitPlan_Sse41, RealFftForwardToPacked_Sse41, RealFftInverseFromPacked_Sse41> (state);
}

void KernelSse3RoundTrip (benchmark::State& state)
{
    KernelRoundTrip<RealFftQuerySizes_Sse3, RealFftInitPlan_Sse3, RealFftForwardToPacked_Sse3, RealFftInverseFromPacked_Sse3> (state);
}
} // namespace

BENCHMARK (KernelAvxRoundTrip)->Apply (KernelSizes);
BENCHMARK (KernelSse41RoundTrip)->Apply (KernelSizes);
BENCHMARK (KernelSse3RoundTrip)->Apply (KernelSizes);
BENCHMARK (GenericRoundTrip)->Apply (KernelSizes);
BENCHMARK (FftwRoundTrip)->Apply (KernelSizes);
