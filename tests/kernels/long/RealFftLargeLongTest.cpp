// Real FFTs of the large orders that the quick suite reaches only through
// small layouts: the SSE3 tiled bit reversal and split 6, the SSE4.1 split 8
// and the AVX chunked copy before an in-place permutation. Opt-in (label
// long): they take seconds and hundreds of megabytes.
#include "RealFft.h"
#include "RealFftLarge.h"

#include "ReferenceDft.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>
#include <ostream>
#include <random>
#include <vector>

namespace
{
struct Case
{
    const char* name;
    const char* feature;
    int order;
    bool reference; // against the double-precision DFT, else by the round trip only
    KernelStatus_t (*query) (int, int, int, int*, int*, int*);
    KernelStatus_t (*init) (RealFftPlan**, int, int, int, void*, void*);
    KernelStatus_t (*forward) (const float*, float*, const RealFftPlan*, void*);
    KernelStatus_t (*inverse) (const float*, float*, const RealFftPlan*, void*);
};

#define TRV_ENTRIES(S) RealFftQuerySizes##S, RealFftInitPlan##S, RealFftForwardToPacked##S, RealFftInverseFromPacked##S
const Case kCases[] = {
    { "Sse3Tiled", "sse3", 21, true, TRV_ENTRIES (_Sse3) },
    { "Sse3Split6", "sse3", 22, true, TRV_ENTRIES (_Sse3) },
    { "Sse41Split8", "sse4.1", 21, true, TRV_ENTRIES (_Sse41) },
    { "AvxChunkCopy", "avx", 24, false, TRV_ENTRIES (_Avx) },
};
#undef TRV_ENTRIES

bool Runs (const Case& c)
{
    const std::string f = c.feature;
    if (f == "avx")
        return __builtin_cpu_supports ("avx") != 0;
    if (f == "sse4.1")
        return __builtin_cpu_supports ("sse4.1") != 0;
    return __builtin_cpu_supports ("sse3") != 0;
}

class LargeOrderLong : public ::testing::TestWithParam<Case>
{
};

double RelativeError (const std::vector<float>& got, const std::vector<double>& want, double scale)
{
    double err = 0.0, ref = 0.0;
    for (size_t i = 0; i < want.size(); ++i)
    {
        const double d = got[i] - scale * want[i];
        err += d * d;
        ref += scale * scale * want[i] * want[i];
    }
    return std::sqrt (err / ref);
}

// Out of place forward, in place inverse: the two routes through the bit
// reversal. The bound is 2 eps per stage of the transform, as in the quick suite.
TEST_P (LargeOrderLong, ForwardAndRoundTrip)
{
    const Case& c = GetParam();
    if (! Runs (c))
        GTEST_SKIP();
    const int n = 1 << c.order;
    int planBytes = 0, initBytes = 0, workBytes = 0;
    ASSERT_EQ (c.query (c.order, 8, 1, &planBytes, &initBytes, &workBytes), kKernelOk);
    std::vector<unsigned char> plan (static_cast<size_t> (planBytes)), init (static_cast<size_t> (initBytes)), work (static_cast<size_t> (workBytes));
    RealFftPlan* p = nullptr;
    ASSERT_EQ (c.init (&p, c.order, 8, 1, plan.data(), init.data()), kKernelOk);

    std::mt19937 rng (7);
    std::uniform_real_distribution<float> u (-1.0f, 1.0f);
    std::vector<float> x (static_cast<size_t> (n)), y (static_cast<size_t> (n));
    for (auto& v : x)
        v = u (rng);
    ASSERT_EQ (c.forward (x.data(), y.data(), p, work.data()), kKernelOk);
    const double bound = 2.0 * FLT_EPSILON * c.order;
    if (c.reference)
    {
        EXPECT_LT (RelativeError (y, trvtest::ReferenceRealForward (x.data(), n), 1.0), bound);
    }
    ASSERT_EQ (c.inverse (y.data(), y.data(), p, work.data()), kKernelOk);
    EXPECT_LT (RelativeError (y, std::vector<double> (x.begin(), x.end()), double (n)), 2.0 * bound);
}

INSTANTIATE_TEST_SUITE_P (Orders, LargeOrderLong, ::testing::ValuesIn (kCases), [] (const auto& info) { return std::string (info.param.name); });
// A layout whose copy chunk holds the whole 2^28-value array: the out-of-place
// transform copies it (in pieces the byte copy can count) before permuting in
// place, so it gives the bits of the in-place transform. About 5.5 GB.
struct ChunkCase
{
    const char* name;
    const char* feature;
    const LargeOrderLayout* (*layout)();
    KernelStatus_t (*sizes) (int32_t, const LargeOrderLayout*, int32_t*, int32_t*, int32_t*);
    KernelStatus_t (*build) (LargeFftTables*, int32_t, const float*, int32_t, void*, const LargeFftBuilders*, const LargeOrderLayout*, void**);
    KernelStatus_t (*run) (const LargeFftTables*, const float*, float*, int32_t, float*, int32_t, const LargeOrderLayout*);
    float* (*sine) (int32_t, float*);
    float* (*radix) (int32_t, const float*, int32_t, float*);
};

#define TRV_LAYOUT_ENTRIES(S) LargeOrderLayout##S, LargeFftSizes##S, LargeFftBuildTables##S, LargeFftRun##S, FftBuildSineTable##S, FftBuildRadixTwiddles##S
const ChunkCase kChunkCases[] = {
    { "Avx", "avx", TRV_LAYOUT_ENTRIES (_Avx) },
    { "Sse41", "sse4.1", TRV_LAYOUT_ENTRIES (_Sse41) },
    { "Sse3", "sse3", TRV_LAYOUT_ENTRIES (_Sse3) },
};
#undef TRV_LAYOUT_ENTRIES

void PrintTo (const ChunkCase& c, std::ostream* os)
{
    *os << c.name;
}

class WholeArrayChunk : public ::testing::TestWithParam<ChunkCase>
{
};

TEST_P (WholeArrayChunk, CopiesBeforeThePermutation)
{
    const ChunkCase& c = GetParam();
    Case probe {};
    probe.feature = c.feature;
    if (! Runs (probe))
        GTEST_SKIP();
    const int k = 28;
    const size_t n = size_t (1) << k;
    LargeOrderLayout lay = *c.layout();
    lay.chunkValues = 1 << 28;
    int32_t planBytes = 0, initBytes = 0, workBytes = 0;
    ASSERT_EQ (c.sizes (k, &lay, &planBytes, &initBytes, &workBytes), kKernelOk);
    std::vector<float> sine (n / 4 + 64);
    c.sine (k, sine.data());
    std::unique_ptr<unsigned char[]> plan (new unsigned char[size_t (planBytes) + 32]);
    std::unique_ptr<float[]> work (new float[size_t (workBytes) / 4 + 8]);
    const LargeFftBuilders builders { c.radix, FftBuildBitReverseTable };
    LargeFftTables tables;
    void* alignedPlan = reinterpret_cast<void*> ((reinterpret_cast<uintptr_t> (plan.get()) + 31) & ~uintptr_t (31));
    ASSERT_EQ (c.build (&tables, k, sine.data(), k, alignedPlan, &builders, &lay, nullptr), kKernelOk);
    sine = {};

    std::unique_ptr<float[]> src (new float[2 * n]), dst (new float[2 * n]);
    std::mt19937 rng (28);
    std::uniform_real_distribution<float> u (-1.0f, 1.0f);
    for (size_t i = 0; i < 2 * n; ++i)
        src[i] = u (rng);
    std::memset (dst.get(), 0, 8 * n);
    float* w = reinterpret_cast<float*> ((reinterpret_cast<uintptr_t> (work.get()) + 31) & ~uintptr_t (31));
    ASSERT_EQ (c.run (&tables, src.get(), dst.get(), k, w, 0, &lay), kKernelOk);
    ASSERT_EQ (c.run (&tables, src.get(), src.get(), k, w, 0, &lay), kKernelOk);
    EXPECT_EQ (0, std::memcmp (src.get(), dst.get(), 8 * n));
}

INSTANTIATE_TEST_SUITE_P (Copies, WholeArrayChunk, ::testing::ValuesIn (kChunkCases), [] (const auto& info)
                          { return std::string (info.param.name); });
} // namespace
