// Forward then inverse real FFT of 2^18 to 2^22 points: the kernel library's
// copies (medium path up to order 19 in the AVX copy, 18 in the SSE4.1 copy
// and 17 in the SSE3 copy, the large-order path above) beside FFTW's r2c and
// c2r plans (FFTW_MEASURE). Compare the rows of one run: the machine is shared.
#include "RealFft.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
// Keeps the four entry points of one copy together, so that a plan is sized, built and run by
// functions of the same copy.
struct Entries
{
    const char* feature;
    KernelStatus_t (*query) (int, int, int, int*, int*, int*);
    KernelStatus_t (*init) (RealFftPlan**, int, int, int, void*, void*);
    KernelStatus_t (*forward) (const float*, float*, const RealFftPlan*, void*);
    KernelStatus_t (*inverse) (const float*, float*, const RealFftPlan*, void*);
};

// The position in this table is the copy number that the processor test in KernelRoundTrip and the
// wrappers below rely on: 0 AVX, 1 SSE4.1, 2 SSE3.
const Entries kEntries[] = {
    { "avx", RealFftQuerySizes_Avx, RealFftInitPlan_Avx, RealFftForwardToPacked_Avx, RealFftInverseFromPacked_Avx },
    { "sse4.1", RealFftQuerySizes_Sse41, RealFftInitPlan_Sse41, RealFftForwardToPacked_Sse41, RealFftInverseFromPacked_Sse41 },
    { "sse3", RealFftQuerySizes_Sse3, RealFftInitPlan_Sse3, RealFftForwardToPacked_Sse3, RealFftInverseFromPacked_Sse3 },
};

// A linear congruential generator that wraps modulo 2^32. The top 24 bits, which a float holds
// exactly, are divided by 2^24 and shifted to the range [-0.5, 0.5). The first step from 12345
// gives s = 87628868, then 342300 after the shift, then 0.0204 - 0.5 = -0.4796.
std::vector<float> Signal (int n)
{
    std::vector<float> x ((std::size_t) n);
    uint32_t s = 12345;
    for (auto& v : x)
    {
        s = s * 1664525u + 1013904223u;
        v = (float) (s >> 8) / 16777216.0f - 0.5f;
    }
    return x;
}

void KernelRoundTrip (benchmark::State& state, int copy)
{
    const Entries& e = kEntries[copy];
    const bool runs = copy == 0 ? __builtin_cpu_supports ("avx") : (copy == 1 ? __builtin_cpu_supports ("sse4.1") : __builtin_cpu_supports ("sse3"));
    const int order = (int) state.range (0);
    int planBytes = 0, initBytes = 0, workBytes = 0;
    // The processor test stands first so that the short circuit keeps even the size query of a
    // copy from running where its instructions are lacking.
    if (! runs || e.query (order, 8, 1, &planBytes, &initBytes, &workBytes) != kKernelOk)
    {
        state.SkipWithError ("copy not supported");
        return;
    }
    // The extra byte keeps init and work from being empty, so data() is a real address even if the
    // query reports a size of 0.
    std::vector<unsigned char> plan ((std::size_t) planBytes), init ((std::size_t) initBytes + 1), work ((std::size_t) workBytes + 1);
    RealFftPlan* p = nullptr;
    if (e.init (&p, order, 8, 1, plan.data(), init.data()) != kKernelOk)
    {
        state.SkipWithError ("plan failed");
        return;
    }
    const int n = 1 << order;
    const std::vector<float> x = Signal (n);
    std::vector<float> spectrum ((std::size_t) n), y ((std::size_t) n);
    // The transforms write to separate arrays and x is const, so each pass starts from the same
    // signal and values cannot grow from one iteration to the next.
    for (auto _ : state)
    {
        (void) e.forward (x.data(), spectrum.data(), p, work.data());
        (void) e.inverse (spectrum.data(), y.data(), p, work.data());
        benchmark::DoNotOptimize (y.data());
    }
}

void Avx_RoundTrip (benchmark::State& state) { KernelRoundTrip (state, 0); }
void Sse41_RoundTrip (benchmark::State& state) { KernelRoundTrip (state, 1); }
void Sse3_RoundTrip (benchmark::State& state) { KernelRoundTrip (state, 2); }

void Fftw_RoundTrip (benchmark::State& state)
{
    // The benchmark argument is the order, not the length: 18 means 262144 points.
    const int n = 1 << (int) state.range (0);
    float* x = fftwf_alloc_real ((std::size_t) n);
    float* y = fftwf_alloc_real ((std::size_t) n);
    // A real transform of n points has n / 2 + 1 distinct complex bins, counting both DC and
    // Nyquist.
    fftwf_complex* spectrum = fftwf_alloc_complex ((std::size_t) n / 2 + 1);
    fftwf_plan forward = fftwf_plan_dft_r2c_1d (n, x, spectrum, FFTW_MEASURE);
    fftwf_plan inverse = fftwf_plan_dft_c2r_1d (n, spectrum, y, FFTW_MEASURE);
    const std::vector<float> s = Signal (n);
    // FFTW_MEASURE overwrites the arrays while it times candidate plans, so the signal can be
    // copied in only after both plans exist.
    std::memcpy (x, s.data(), (std::size_t) n * sizeof (float));
    for (auto _ : state)
    {
        fftwf_execute (forward);
        fftwf_execute (inverse); // c2r overwrites the spectrum; forward makes it again
        benchmark::DoNotOptimize (y);
    }
    fftwf_destroy_plan (inverse);
    fftwf_destroy_plan (forward);
    fftwf_free (spectrum);
    fftwf_free (y);
    fftwf_free (x);
}
} // namespace

// The dense range yields orders 18, 20 and 22. Order 19 is added as the last one on the medium
// path of this copy, so 19 and 20 lie on either side of the switch.
BENCHMARK (Avx_RoundTrip)->DenseRange (18, 22, 2)->Arg (19)->Unit (benchmark::kMillisecond);
BENCHMARK (Sse41_RoundTrip)->DenseRange (18, 22, 2)->Arg (19)->Unit (benchmark::kMillisecond);
// Order 17 is the last medium one for this copy, so the added row shows the path before the
// switch, and 18 the first one after it.
BENCHMARK (Sse3_RoundTrip)->DenseRange (18, 22, 2)->Arg (17)->Unit (benchmark::kMillisecond);
BENCHMARK (Fftw_RoundTrip)->DenseRange (18, 22, 2)->Arg (19)->Unit (benchmark::kMillisecond);
