// The SSE2 level's builds of the SSE3 copy's kernels (the same bodies with
// SSE2 stand-ins for the SSE3 instructions) against the SSE3 copy itself: the
// same results at every length and alignment the kernels branch on, and each
// stand-in against the instruction it replaces. Both need a processor with
// SSE3 to compare with.

#include "KernelCopyTest.h"
#include "VecArith.h"
#include "VecSse2.h"
#include "VecStats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <immintrin.h>
#include <limits>
#include <random>
#include <vector>

namespace standins
{
#include "vector/sse2/sse3-on-sse2-inl.h"
} // namespace standins

namespace
{
// One kernel run as out = f(a, b, n): in-place kernels work on out (a copy of
// a, or of b for the two-array ones); scalar results land in out[0], an index
// in out[1].
using Op = void (*) (const float* a, const float* b, float* out, int n);

// The kernel is a template argument, so each instantiation is an ordinary function whose address
// fits Op, with no captured state. The status the kernel returns is dropped here and in the
// adapters below: only what lands in out takes part in the comparison.
template <KernelStatus_t (*K) (float*, int)>
void Unary (const float* a, const float*, float* out, int n)
{
    std::memcpy (out, a, sizeof (float) * (size_t) n);
    (void) K (out, n);
}

// Both arrays matter here: the kernel reads a and updates out, which starts as b. The test passes
// b and out at the same offset, so source and destination alignment vary independently.
template <KernelStatus_t (*K) (const float*, float*, int)>
void IntoSecond (const float* a, const float* b, float* out, int n)
{
    std::memcpy (out, b, sizeof (float) * (size_t) n);
    (void) K (a, out, n);
}

// Treats n floats as n / 2 pairs, so an odd last float goes unused: n = 5 runs two pairs. With n =
// 1 there is no pair and the kernel is not called; out then keeps the caller's fill in both builds
// and still compares equal.
template <KernelStatus_t (*K) (const float*, float*, int)>
void Pairs (const float* a, const float*, float* out, int n)
{
    if (n >= 2)
        (void) K (a, out, n / 2);
}

// The hint is fixed at compile time because Op has no parameter for it. The table therefore lists
// a kernel once per hint value.
template <KernelStatus_t (*K) (const float*, int, float*, int), int kHint>
void Hinted (const float* a, const float*, float* out, int n)
{
    (void) K (a, n, out, kHint);
}

template <KernelStatus_t (*K) (const float*, int, float*)>
void Norm (const float* a, const float*, float* out, int n)
{
    (void) K (a, n, out);
}

template <KernelStatus_t (*K) (const float*, const float*, int, float*)>
void Dot (const float* a, const float* b, float* out, int n)
{
    (void) K (a, b, n, out);
}

template <KernelStatus_t (*K) (const float*, int, float*, int*)>
void Extremum (const float* a, const float*, float* out, int n)
{
    // A kernel that leaves the index unwritten yields -1 rather than an indeterminate value, so
    // the comparison stays repeatable.
    int index = -1;
    (void) K (a, n, out, &index);
    // The int's bytes are stored as they are, not converted, so out needs room for two floats even
    // when n is 1. A small index reads back as a tiny subnormal, not a NaN, and SameResult
    // therefore compares it exactly.
    std::memcpy (out + 1, &index, sizeof index);
}

// One kernel in its two builds. Both pointers must come from the same adapter with the same hint,
// or the test would compare different computations.
struct BuildPair
{
    // Also becomes the suffix of the generated test name, so it must be unique in the table and
    // hold only letters, digits and underscores.
    const char* name;
    Op sse3;
    Op sse2;
};

const BuildPair kPairs[] = {
    { "Abs", Unary<VecAbsInPlace_Sse3>, Unary<VecAbsInPlace_Sse2> },
    { "Exp", Unary<VecExpInPlace_Sse3>, Unary<VecExpInPlace_Sse2> },
    { "Sqrt", Unary<VecSqrtInPlace_Sse3>, Unary<VecSqrtInPlace_Sse2> },
    { "Ln", Unary<VecLnInPlace_Sse3>, Unary<VecLnInPlace_Sse2> },
    { "MaxInPlace", IntoSecond<VecMaxInPlace_Sse3>, IntoSecond<VecMaxInPlace_Sse2> },
    { "MulPackedSpectrum", IntoSecond<VecMulPackedSpectrumInPlace_Sse3>, IntoSecond<VecMulPackedSpectrumInPlace_Sse2> },
    { "Phase", Pairs<VecComplexPhase_Sse3>, Pairs<VecComplexPhase_Sse2> },
    { "MeanBlocks", Hinted<VecMean_Sse3, 1>, Hinted<VecMean_Sse2, 1> },
    { "MeanDouble", Hinted<VecMean_Sse3, 0>, Hinted<VecMean_Sse2, 0> },
    { "StdDevBlocks", Hinted<VecStandardDeviation_Sse3, 1>, Hinted<VecStandardDeviation_Sse2, 1> },
    { "StdDevDouble", Hinted<VecStandardDeviation_Sse3, 0>, Hinted<VecStandardDeviation_Sse2, 0> },
    { "EuclideanNorm", Norm<VecEuclideanNorm_Sse3>, Norm<VecEuclideanNorm_Sse2> },
    { "Dot", Dot<VecDotProduct_Sse3>, Dot<VecDotProduct_Sse2> },
    { "MaxWithIndex", Extremum<VecMaxWithIndex_Sse3>, Extremum<VecMaxWithIndex_Sse2> },
    { "MinWithIndex", Extremum<VecMinWithIndex_Sse3>, Extremum<VecMinWithIndex_Sse2> },
};

// Comparing bits rather than values tells -0 from +0, which == would not. Two NaNs match whatever
// their sign or payload, while a NaN against a number fails.
bool SameResult (float x, float y)
{
    return kerneltest::Bits (x) == kerneltest::Bits (y) || (std::isnan (x) && std::isnan (y));
}

// Random values, and with `specials` a NaN, an infinity, a signed zero or a
// subnormal in place of every seventh.
std::vector<float> Data (size_t n, unsigned seed, bool specials)
{
    // A fixed seed gives the same data on each run, so a reported element can be reproduced.
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-4.0f, 4.0f);
    const float special[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), -0.0f, 0.0f, 1e-40f, -1e-40f };
    std::vector<float> x (n);
    // Specials sit at i = 3, 10, 17 and so on and cycle through the table: i = 3 takes the NaN, i
    // = 10 the positive infinity, i = 45 the last subnormal, and i = 52 the NaN again. No random
    // number is drawn at those positions, so the ordinary values after the first special differ
    // from those of a run without specials.
    for (size_t i = 0; i < n; ++i)
        x[i] = specials && i % 7 == 3 ? special[(i / 7) % 7] : dist (rng);
    return x;
}

class Sse2Builds : public ::testing::TestWithParam<BuildPair>
{
protected:
    // Skipping in SetUp keeps the test body from running at all, so no SSE3 instruction is
    // executed on a processor without them.
    void SetUp() override
    {
        if (! kerneltest::CpuRuns ("sse3"))
            GTEST_SKIP() << "no SSE3 copy to compare with on this processor";
    }
};

TEST_P (Sse2Builds, GiveTheSse3CopysResults)
{
    const BuildPair& p = GetParam();
    // The largest length is three past 4096, so it ends in a remainder for blocks of 4, 8 or 16.
    // Arrays have eight spare floats: at offset 3 the longest run ends at element 4102 of 4107,
    // which leaves five elements behind it to catch stray writes.
    constexpr int kMax = 4099;
    // 16-byte aligned bases; the offsets walk the arrays through every start
    // alignment the kernels' heads and loads distinguish.
    alignas (16) static float a[kMax + 8], b[kMax + 8], out3[kMax + 8], out2[kMax + 8];
    for (bool specials : { false, true })
    {
        // Two seeds keep a and b different. The specials sit at the same indices in both, so equal
        // offsets pair special with special, while unequal ones, at most 3 apart, pair each
        // special with an ordinary value.
        const auto x = Data (kMax + 8, 11u, specials);
        const auto y = Data (kMax + 8, 12u, specials);
        std::memcpy (a, x.data(), sizeof a);
        std::memcpy (b, y.data(), sizeof b);
        // Lengths lie at and on either side of powers of two, so that vector loops end with no
        // remainder, with a small one, or never start.
        for (int n : { 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 40, 63, 64, 65, 257, 1000, 1031, kMax })
            for (int srcOffset : { 0, 1, 3 })
                for (int dstOffset : { 0, 1, 2, 3 })
                {
                    // Both outputs are refilled before each run, so nothing survives from the
                    // previous length. The fill is an ordinary finite number as a float, not a
                    // NaN, so SameResult checks it bit for bit.
                    std::memset (out3, 0x5A, sizeof out3);
                    std::memset (out2, 0x5A, sizeof out2);
                    p.sse3 (a + srcOffset, b + dstOffset, out3 + dstOffset, n);
                    p.sse2 (a + srcOffset, b + dstOffset, out2 + dstOffset, n);
                    // The whole buffer is compared, not just n results: a write before or after
                    // the range by one build alone shows up as a difference. The element in the
                    // message is relative to the destination start and can be negative, such as -3
                    // for i = 0 at offset 3.
                    for (int i = 0; i < kMax + 8; ++i)
                        ASSERT_TRUE (SameResult (out3[i], out2[i]))
                            << p.name << (specials ? " with special values" : "") << ", n " << n << ", offsets " << srcOffset
                            << "/" << dstOffset << ": element " << i - dstOffset << " " << out3[i] << " vs " << out2[i];
                }
    }
}

INSTANTIATE_TEST_SUITE_P (Kernels, Sse2Builds, ::testing::ValuesIn (kPairs), [] (const ::testing::TestParamInfo<BuildPair>& info)
                          { return std::string (info.param.name); });

// Each stand-in against its instruction, lane by lane, on operands that mix
// ordinary values with NaN, infinities and signed zeros (a NaN result may
// carry either operand's payload).
using LaneOp = void (*) (const float* a, const float* b, float* out);

// Defines two functions per intrinsic. Real_ carries the sse3 target so that the compiler accepts
// the instruction even when the rest is built for less; Stand_ has no such attribute and names the
// standins version explicitly, which keeps it apart from the intrinsic of the same name.
#define TRV_PS2(name)                                                                               \
    __attribute__ ((target ("sse3"))) void Real_##name (const float* a, const float* b, float* out) \
    {                                                                                               \
        _mm_storeu_ps (out, name (_mm_loadu_ps (a), _mm_loadu_ps (b)));                             \
    }                                                                                               \
    void Stand_##name (const float* a, const float* b, float* out)                                  \
    {                                                                                               \
        _mm_storeu_ps (out, standins::name (_mm_loadu_ps (a), _mm_loadu_ps (b)));                   \
    }
// One-operand form; the unused second parameter stays so that the functions still fit LaneOp.
#define TRV_PS1(name)                                                                             \
    __attribute__ ((target ("sse3"))) void Real_##name (const float* a, const float*, float* out) \
    {                                                                                             \
        _mm_storeu_ps (out, name (_mm_loadu_ps (a)));                                             \
    }                                                                                             \
    void Stand_##name (const float* a, const float*, float* out) { _mm_storeu_ps (out, standins::name (_mm_loadu_ps (a))); }
// Takes the 16 bytes behind each float pointer as two doubles, so operands must be written as
// doubles by the caller.
#define TRV_PD2(name)                                                                                                       \
    __attribute__ ((target ("sse3"))) void Real_##name (const float* a, const float* b, float* out)                         \
    {                                                                                                                       \
        _mm_storeu_pd ((double*) out, name (_mm_loadu_pd ((const double*) a), _mm_loadu_pd ((const double*) b)));           \
    }                                                                                                                       \
    void Stand_##name (const float* a, const float* b, float* out)                                                          \
    {                                                                                                                       \
        _mm_storeu_pd ((double*) out, standins::name (_mm_loadu_pd ((const double*) a), _mm_loadu_pd ((const double*) b))); \
    }

TRV_PS2 (_mm_hadd_ps)
TRV_PS2 (_mm_hsub_ps)
TRV_PS2 (_mm_addsub_ps)
TRV_PS1 (_mm_moveldup_ps)
TRV_PS1 (_mm_movehdup_ps)
TRV_PD2 (_mm_hadd_pd)
TRV_PD2 (_mm_hsub_pd)
TRV_PD2 (_mm_addsub_pd)

__attribute__ ((target ("sse3"))) void Real_movedup (const float* a, const float*, float* out)
{
    _mm_storeu_pd ((double*) out, _mm_movedup_pd (_mm_loadu_pd ((const double*) a)));
}
void Stand_movedup (const float* a, const float*, float* out) { _mm_storeu_pd ((double*) out, standins::_mm_movedup_pd (_mm_loadu_pd ((const double*) a))); }
// Reads just the first eight bytes of a, since the instruction loads one double and duplicates it.
__attribute__ ((target ("sse3"))) void Real_loaddup (const float* a, const float*, float* out)
{
    _mm_storeu_pd ((double*) out, _mm_loaddup_pd ((const double*) a));
}
void Stand_loaddup (const float* a, const float*, float* out) { _mm_storeu_pd ((double*) out, standins::_mm_loaddup_pd ((const double*) a)); }
// An integer load that moves 16 bytes unchanged; the test still views the result as four floats.
__attribute__ ((target ("sse3"))) void Real_lddqu (const float* a, const float*, float* out)
{
    _mm_storeu_si128 ((__m128i*) out, _mm_lddqu_si128 ((const __m128i*) a));
}
void Stand_lddqu (const float* a, const float*, float* out) { _mm_storeu_si128 ((__m128i*) out, standins::_mm_lddqu_si128 ((const __m128i*) a)); }

struct StandIn
{
    const char* name;
    // Selects how the test fills the operands and compares the results: two doubles when true,
    // four floats when false. It must agree with the lane width of the instruction.
    bool doubles;
    LaneOp real;
    LaneOp stand;
};

const StandIn kStandIns[] = {
    { "hadd_ps", false, Real__mm_hadd_ps, Stand__mm_hadd_ps },
    { "hsub_ps", false, Real__mm_hsub_ps, Stand__mm_hsub_ps },
    { "addsub_ps", false, Real__mm_addsub_ps, Stand__mm_addsub_ps },
    { "moveldup_ps", false, Real__mm_moveldup_ps, Stand__mm_moveldup_ps },
    { "movehdup_ps", false, Real__mm_movehdup_ps, Stand__mm_movehdup_ps },
    { "hadd_pd", true, Real__mm_hadd_pd, Stand__mm_hadd_pd },
    { "hsub_pd", true, Real__mm_hsub_pd, Stand__mm_hsub_pd },
    { "addsub_pd", true, Real__mm_addsub_pd, Stand__mm_addsub_pd },
    { "movedup_pd", true, Real_movedup, Stand_movedup },
    { "loaddup_pd", true, Real_loaddup, Stand_loaddup },
    { "lddqu_si128", false, Real_lddqu, Stand_lddqu },
};

TEST (Sse3StandIns, MatchTheInstructionsTheyReplace)
{
    if (! kerneltest::CpuRuns ("sse3"))
        GTEST_SKIP() << "no SSE3 instructions to compare with on this processor";
    // One generator serves the whole table, so inserting or moving a row changes the operands of
    // the rows after it.
    std::mt19937 rng (3);
    std::uniform_real_distribution<double> dist (-1e3, 1e3);
    const double specials[] = { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(), 0.0, -0.0, 1.0 };
    for (const StandIn& s : kStandIns)
        for (int trial = 0; trial < 2000; ++trial)
        {
            alignas (16) float a[4], b[4], real[4], stand[4];
            // Four lanes are drawn even for doubles, where the first two already fill all 16 bytes
            // and the other two are discarded.
            for (int lane = 0; lane < 4; ++lane)
            {
                // About a quarter of the lanes are special in each operand, chosen independently,
                // so special meets ordinary as well as special.
                const bool special = (rng() % 4) == 0;
                const double va = special ? specials[rng() % 6] : dist (rng);
                const double vb = (rng() % 4) == 0 ? specials[rng() % 6] : dist (rng);
                if (s.doubles && lane < 2)
                {
                    // Copying bytes avoids storing a double through an array declared as float;
                    // lane 1 lands on bytes 8 to 15, the place of a[2] and a[3].
                    std::memcpy (reinterpret_cast<double*> (a) + lane, &va, sizeof va);
                    std::memcpy (reinterpret_cast<double*> (b) + lane, &vb, sizeof vb);
                }
                else if (! s.doubles)
                {
                    // Narrowing keeps NaN, infinities and the sign of zero, so the same table of
                    // specials serves both widths.
                    a[lane] = static_cast<float> (va);
                    b[lane] = static_cast<float> (vb);
                }
            }
            s.real (a, b, real);
            s.stand (a, b, stand);
            if (s.doubles)
                for (int lane = 0; lane < 2; ++lane)
                {
                    double r, t;
                    // Each double spans two floats, hence the step of 2.
                    std::memcpy (&r, real + 2 * lane, sizeof r);
                    std::memcpy (&t, stand + 2 * lane, sizeof t);
                    // The same rule as SameResult, written out for doubles: passing them through
                    // its float parameters would round away differences in the low bits.
                    ASSERT_TRUE (std::memcmp (&r, &t, sizeof r) == 0 || (std::isnan (r) && std::isnan (t))) << s.name << " lane " << lane << ": " << r << " vs " << t;
                }
            else
                for (int lane = 0; lane < 4; ++lane)
                    ASSERT_TRUE (SameResult (real[lane], stand[lane])) << s.name << " lane " << lane << ": " << real[lane] << " vs " << stand[lane];
        }
}
} // namespace
