// Real FFTs of the large orders that the quick suite reaches only through
// small layouts: the SSE3 tiled bit reversal and split 6, the SSE4.1 split 8
// and the AVX chunked copy before an in-place permutation. Opt-in (label
// long): they take seconds and hundreds of megabytes.
#include "RealFft.h"

#include "ReferenceDft.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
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
} // namespace
