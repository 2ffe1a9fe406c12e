#include "KernelCopyTest.h"
#include "VecStatsTestHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

namespace
{
class VecExtremaTest : public StatsCopyTest
{
};

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// The reference rule: the first index whose element compares strictly better
// than every earlier non-NaN element; NaN never wins; an all-NaN array gives
// index 0.
size_t ReferenceIndex (const std::vector<float>& v, bool isMax)
{
    size_t best = 0;
    bool found = false;
    for (size_t i = 0; i < v.size(); ++i)
    {
        if (std::isnan (v[i]))
            continue;
        if (! found || (isMax ? v[i] > v[best] : v[i] < v[best]))
        {
            best = i;
            found = true;
        }
    }
    return best;
}

// Values drawn from a small set so ties, signed zeros and infinities are
// frequent; NaNs sprinkled in, sometimes at the start.
std::vector<float> TieHeavy (size_t n, unsigned seed, bool withNaN)
{
    static const float pool[] = { -3.0f, -1.0f, -0.0f, 0.0f, 1.0f, 2.0f, 2.0f, 5.0f, -kInf, kInf };
    std::mt19937 rng (seed);
    std::uniform_int_distribution<int> pick (0, 9);
    std::uniform_int_distribution<int> nanPick (0, 15);
    std::vector<float> v (n);
    for (auto& x : v)
        x = (withNaN && nanPick (rng) == 0) ? kNaN : pool[pick (rng)];
    return v;
}

std::vector<float> Distinct (size_t n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-100.0f, 100.0f);
    std::vector<float> v (n);
    for (auto& x : v)
        x = dist (rng);
    return v;
}

void ExpectSearch (const StatsCopy& c, const std::vector<float>& v, size_t offset)
{
    PlacedFloats src (v, offset);
    const int len = static_cast<int> (v.size());
    for (bool isMax : { true, false })
    {
        SCOPED_TRACE (isMax ? "max" : "min");
        const size_t ref = ReferenceIndex (v, isMax);
        float value = 0.0f;
        int index = -1;
        ASSERT_EQ ((isMax ? c.maxWithIndex : c.minWithIndex) (src.data(), len, &value, &index), kKernelOk);
        ASSERT_TRUE (index >= 0 && index < len);
        EXPECT_EQ (FloatBits (value), FloatBits (v[index])) << "the value is the element at the index";
        if (std::isnan (v[ref]))
            ASSERT_EQ (index, 0) << "all NaN";
        else
            ASSERT_EQ (value, v[ref]);
        // The first element with the value's bit pattern: the reference index
        // itself unless the extreme is a zero of both signs, where a block
        // search finds the first zero with the sign its block maximum carried.
        size_t firstBits = 0;
        while (FloatBits (v[firstBits]) != FloatBits (value))
            ++firstBits;
        ASSERT_EQ (static_cast<size_t> (index), firstBits);
        if (v[ref] != 0.0f)
        {
            ASSERT_EQ (index, static_cast<int> (ref));
        }
        // Value only: the same extreme (either zero of a tie of zeros), NaN
        // passed over as with an index.
        float only = 0.0f;
        ASSERT_EQ ((isMax ? c.maxValue : c.minValue) (src.data(), len, &only), kKernelOk);
        if (std::isnan (v[ref]))
        {
            EXPECT_TRUE (std::isnan (only));
        }
        else
        {
            EXPECT_EQ (only, v[ref]);
        }
        float viaNull = 0.0f;
        ASSERT_EQ ((isMax ? c.maxWithIndex : c.minWithIndex) (src.data(), len, &viaNull, nullptr), kKernelOk);
        EXPECT_EQ (FloatBits (viaNull), FloatBits (only));
    }
}

// Both paths (up to 33 elements and from 34 on), blocks of 2048 with partial
// head and tail, every start address: the first index of the extreme.
TEST_P (VecExtremaTest, FindsFirstIndexOfExtreme)
{
    std::vector<size_t> lengths;
    for (size_t n = 1; n <= 80; ++n)
        lengths.push_back (n);
    for (size_t n : { 2047u, 2048u, 2049u, 2056u, 4103u, 5000u })
        lengths.push_back (n);
    unsigned seed = 1;
    for (size_t len : lengths)
        for (size_t offset : StatsOffsets())
        {
            SCOPED_TRACE (testing::Message() << "len " << len << " offset " << offset);
            ExpectSearch (Copy(), TieHeavy (len, seed++, false), offset);
            ExpectSearch (Copy(), TieHeavy (len, seed++, true), offset);
            ExpectSearch (Copy(), Distinct (len, seed++), offset);
        }
}

TEST_P (VecExtremaTest, EdgeCases)
{
    struct Case
    {
        const char* what;
        std::vector<float> data;
    };
    std::vector<float> lateMax (3000, 1.0f);
    lateMax[2047] = 9.0f; // last element of a block
    lateMax[2900] = 9.0f; // the same maximum in a later block
    std::vector<float> nanBlock = Distinct (4100, 9u);
    for (size_t i = 2048; i < 4096; ++i)
        nanBlock[i] = kNaN; // a whole block of NaN between two ordinary ones
    nanBlock[4099] = 500.0f;
    std::vector<float> nanLead = Distinct (100, 10u);
    nanLead[0] = nanLead[1] = kNaN;
    const std::vector<Case> cases = {
        { "single", { 7.0f } },
        { "first of ties", { 1.0f, 5.0f, 5.0f, 2.0f } },
        { "5000 equal", std::vector<float> (5000, 3.0f) },
        { "all -inf", std::vector<float> (3001, -kInf) },
        { "all +inf", std::vector<float> (3001, kInf) },
        { "all NaN", std::vector<float> (40, kNaN) },
        { "maximum at a block end and again later", lateMax },
        { "NaN block", nanBlock },
        { "leading NaNs", nanLead },
    };
    for (const Case& k : cases)
        for (size_t offset : StatsOffsets())
        {
            SCOPED_TRACE (testing::Message() << k.what << ", offset " << offset);
            ExpectSearch (Copy(), k.data, offset);
        }
}

// The value-only search as a model: the comparison step, step (r, c) = r when
// r compares better than c, else c, with NaN candidates passed over and the
// lanes started from the first element that is not NaN; lanes, peeling,
// accumulators and fold by the start address as the kernels take them. The
// kernels must give its result bit for bit (the sign of a zero extreme
// depends on them).
float ModelValueExtreme (const float* p, int64_t n, bool isMax)
{
    auto step = [isMax] (float r, float c)
    { return std::isnan (c) || (isMax ? r > c : r < c) ? r : c; };
    auto addr = [] (const float* q)
    { return reinterpret_cast<uintptr_t> (q); };
    auto ld = [] (const float* q)
    {
        float v;
        std::memcpy (&v, q, 4);
        return v;
    };
    int64_t k = 0;
    while (k < n && std::isnan (ld (p + k)))
        ++k;
    if (k == n)
        return ld (p);
    const float s = ld (p + k);
    float r[4] = { s, s, s, s };
    auto group = [&] (float* acc, const float* q)
    {
        for (int j = 0; j < 4; ++j)
            acc[j] = step (acc[j], ld (q + j));
    };
    if ((addr (p) & 3) != 0)
    {
        for (; n >= 4; n -= 4, p += 4)
            group (r, p);
    }
    else
    {
        while ((addr (p) & 12) != 0)
        {
            r[0] = step (r[0], ld (p++));
            if (--n == 0)
                return r[0];
        }
        if ((addr (p) & 16) != 0)
        {
            if (n < 4)
            {
                float v = r[0];
                for (; n > 0; --n)
                    v = step (v, ld (p++));
                return v;
            }
            group (r, p);
            p += 4;
            n -= 4;
        }
        if (n >= 16)
        {
            float a[4][4];
            for (auto& acc : a)
                std::copy (r, r + 4, acc);
            for (; n >= 16; n -= 16, p += 16)
                for (int g = 0; g < 4; ++g)
                    group (a[g], p + 4 * g);
            for (int j = 0; j < 4; ++j)
                r[j] = step (step (a[0][j], a[2][j]), step (a[1][j], a[3][j]));
        }
        for (; n >= 4; n -= 4, p += 4)
            group (r, p);
    }
    float v = step (step (r[0], r[2]), step (r[1], r[3]));
    for (; n > 0; --n)
        v = step (v, ld (p++));
    return v;
}

TEST_P (VecExtremaTest, ValueOnlyFollowsTheComparisonStepBitForBit)
{
    unsigned seed = 500;
    for (size_t len = 1; len <= 70; ++len)
        for (size_t offset : StatsOffsets())
            for (bool withNaN : { false, true })
            {
                const std::vector<float> v = TieHeavy (len, seed++, withNaN);
                PlacedFloats src (v, offset);
                for (bool isMax : { true, false })
                {
                    float got = 0.0f;
                    ASSERT_EQ ((isMax ? Copy().maxValue : Copy().minValue) (src.data(), static_cast<int> (len), &got), kKernelOk);
                    const float want = ModelValueExtreme (src.data(), static_cast<int64_t> (len), isMax);
                    ASSERT_EQ (FloatBits (got), FloatBits (want)) << (isMax ? "max" : "min") << ", len " << len << " offset " << offset << " seed " << seed - 1;
                }
            }
}

// Float index lanes are exact only below 2^24 elements; longer arrays must
// still report the exact index.
TEST_P (VecExtremaTest, IndexExactBeyondFloatRange)
{
    const size_t len = (size_t (1) << 24) + 40;
    std::vector<float> v (len, 0.0f);
    v[len - 3] = 1.0f;
    v[len - 5] = -1.0f;
    float value = 0.0f;
    int index = 0;
    ASSERT_EQ (Copy().maxWithIndex (v.data(), static_cast<int> (len), &value, &index), kKernelOk);
    EXPECT_EQ (index, static_cast<int> (len - 3));
    ASSERT_EQ (Copy().minWithIndex (v.data(), static_cast<int> (len), &value, &index), kKernelOk);
    EXPECT_EQ (index, static_cast<int> (len - 5));
}

// srcDst takes src only where src compares greater: a NaN in src is ignored,
// a NaN in srcDst stays, +0 and -0 keep srcDst.
TEST_P (VecExtremaTest, ElementWiseMaximum)
{
    const std::vector<float> src0 = { 1.0f, kNaN, 3.0f, 0.0f, -0.0f };
    const std::vector<float> dst0 = { 2.0f, 2.0f, kNaN, -0.0f, 0.0f };
    auto expected = [] (const std::vector<float>& s, const std::vector<float>& d)
    {
        std::vector<float> e (d);
        for (size_t i = 0; i < e.size(); ++i)
            if (s[i] > d[i])
                e[i] = s[i];
        return e;
    };
    using MaxInPlaceKernel = void (*) (const float*, float*, uint32_t);
    const MaxInPlaceKernel maxKernels[] = { VecMaxInPlaceKernel_Avx, VecMaxInPlaceKernel_Sse41, VecMaxInPlaceKernel_Sse3 };
    const MaxInPlaceKernel maxKernel = maxKernels[GetParam()];
    std::vector<std::pair<std::vector<float>, std::vector<float>>> inputs = { { src0, dst0 } };
    for (size_t n = 1; n <= 70; ++n)
        inputs.push_back ({ TieHeavy (n, 100u + static_cast<unsigned> (n), true), TieHeavy (n, 300u + static_cast<unsigned> (n), true) });
    for (const auto& [s, d] : inputs)
        for (size_t os : { size_t (0), size_t (4), size_t (1) })
            for (size_t od : StatsOffsets())
            {
                PlacedFloats ps (s, os), pd (d, od);
                ASSERT_EQ (Copy().maxInPlace (ps.data(), pd.data(), static_cast<int> (s.size())), kKernelOk);
                const std::vector<float> got = pd.Values(), want = expected (s, d);
                for (size_t i = 0; i < got.size(); ++i)
                    ASSERT_EQ (FloatBits (got[i]), FloatBits (want[i])) << "len " << s.size() << " offsets " << os << ", " << od << " at " << i;
                EXPECT_TRUE (pd.GuardsIntact());
                // The kernel behind the entry point, with its unsigned count.
                PlacedFloats pk (d, od);
                maxKernel (ps.data(), pk.data(), static_cast<uint32_t> (s.size()));
                const std::vector<float> gotKernel = pk.Values();
                for (size_t i = 0; i < gotKernel.size(); ++i)
                    ASSERT_EQ (FloatBits (gotKernel[i]), FloatBits (want[i])) << "kernel, len " << s.size() << " at " << i;
                EXPECT_TRUE (pk.GuardsIntact());
                // The minimum (no engine operation calls it) mirrors the rule.
                PlacedFloats pm (d, od);
                Copy().minInPlace (ps.data(), pm.data(), static_cast<int> (s.size()));
                const std::vector<float> gotMin = pm.Values();
                for (size_t i = 0; i < gotMin.size(); ++i)
                {
                    const float w = s[i] < d[i] ? s[i] : d[i];
                    ASSERT_EQ (FloatBits (gotMin[i]), FloatBits (w)) << "min, len " << s.size() << " at " << i;
                }
                EXPECT_TRUE (pm.GuardsIntact());
            }
}

INSTANTIATE_TEST_SUITE_P (Copies, VecExtremaTest, ::testing::Range (0, 3), StatsCopyName);

// The block kernels of the SSE copies apply the comparison step lane by lane,
// NaN passed over; the find-first kernels find the first element.
TEST (VecExtremaBlockTest, BlockKernelsStepByLaneAndFindFirst)
{
    if (! __builtin_cpu_supports ("sse4.1"))
        GTEST_SKIP() << "calls the SSE4.1 copy";
    alignas (16) float block[24] = {};
    for (int i = 0; i < 24; ++i)
        block[i] = static_cast<float> (i % 5);
    block[0] = kNaN;
    block[13] = kNaN;
    float m = 0.0f;
    VecBlockMax_Sse41 (block, 24, &m);
    EXPECT_EQ (m, 4.0f);
    EXPECT_EQ (VecFindFirstEqual_Sse41 (block, &m), 4);
    VecMaxBlockKernel_Sse3 (block, 24, &m);
    EXPECT_EQ (m, 4.0f);
    VecMinBlockKernel_Sse3 (block, 16, &m);
    EXPECT_EQ (m, 0.0f);
    for (float& x : block)
        x = 1.0f;
    block[8] = 3.0f;
    block[12] = 3.0f;
    const float three = 3.0f;
    EXPECT_EQ (VecFindFirstKernel_Sse3 (block, &three), 8) << "the first element of the second group of four";
    EXPECT_EQ (VecFindFirstEqual_Sse41 (block, &three), 8);
    for (float& x : block)
        x = kNaN;
    VecMaxBlockKernel_Sse3 (block, 24, &m);
    EXPECT_TRUE (std::isnan (m)) << "an all-NaN block has no other candidate";
    for (float& x : block)
        x = 1.0f;
    block[0] = kNaN; // lane 0 starts from block[8]
    VecMaxBlockKernel_Sse3 (block, 16, &m);
    EXPECT_EQ (m, 1.0f);
    VecBlockMin_Sse41 (block, 16, &m);
    EXPECT_EQ (m, 1.0f);
    block[0] = 1.0f;
    block[7] = kNaN; // the last candidate of lane 7 does not win either
    VecMaxBlockKernel_Sse3 (block, 8, &m);
    EXPECT_EQ (m, 1.0f);
    VecBlockMax_Sse41 (block, 8, &m);
    EXPECT_EQ (m, 1.0f);
}

// The SSE3 copy's are SSE2 code and run without SSE3.
TEST (VecExtremaBlockTest, Int16BlockKernels)
{
    alignas (16) int16_t block[48];
    for (int16_t& x : block)
        x = 7;
    EXPECT_EQ (VecMaxBlockInt16Kernel_Sse3 (block, 16), 7);
    EXPECT_EQ (VecMinBlockInt16Kernel_Sse3 (block, 16), 7);
    block[8] = 9;
    block[40] = 9;
    block[29] = -32768;
    block[33] = 32767;
    EXPECT_EQ (VecFindFirstInt16Kernel_Sse3 (block, 9), 8) << "the first element of the second group of eight";
    EXPECT_EQ (VecMaxBlockInt16Kernel_Sse3 (block, 48), 32767);
    EXPECT_EQ (VecMinBlockInt16Kernel_Sse3 (block, 48), -32768);
    EXPECT_EQ (VecMaxBlockInt16Kernel_Sse3 (block, 32), 9) << "only the first 32 elements";
    EXPECT_EQ (VecFindFirstInt16Kernel_Sse3 (block, -32768), 29);
    EXPECT_EQ (VecFindFirstInt16Kernel_Sse3 (block, 0x10000 + 9), 8) << "only the low 16 bits of the value count";
    // The SSE4.1 copy's kernels are the same code.
    if (! __builtin_cpu_supports ("sse4.1"))
        return;
    EXPECT_EQ (VecBlockMaxInt16_Sse41 (block, 48), 32767);
    EXPECT_EQ (VecBlockMinInt16_Sse41 (block, 32), -32768);
    EXPECT_EQ (VecFindFirstEqualInt16_Sse41 (block, 32767), 33);
}

// The searches of doubles and 16-bit integers (no engine operation calls
// them) of every copy; the AVX copy has no search of doubles with an index.
struct VariantCopy
{
    const char* name;
    const char* feature;
    void (*maxD) (const double*, int, double*);
    void (*minD) (const double*, int, double*);
    void (*maxI) (const int16_t*, int, int16_t*);
    void (*minI) (const int16_t*, int, int16_t*);
    void (*maxIndexD) (const double*, int, double*, int32_t*);
    void (*minIndexD) (const double*, int, double*, int32_t*);
};

const VariantCopy kVariantCopies[] = {
    { "Avx", "avx", VecMaxValueDoubleKernel_Avx, VecMinValueDoubleKernel_Avx, VecMaxValueInt16Kernel_Avx, VecMinValueInt16Kernel_Avx, nullptr, nullptr },
    { "Sse41", "sse4.1", VecMaxValueDoubleKernel_Sse41, VecMinValueDoubleKernel_Sse41, VecMaxValueInt16Kernel_Sse41, VecMinValueInt16Kernel_Sse41, VecMaxWithIndexDoubleKernel_Sse41, VecMinWithIndexDoubleKernel_Sse41 },
    { "Sse3", "sse3", VecMaxValueDoubleKernel_Sse3, VecMinValueDoubleKernel_Sse3, VecMaxValueInt16Kernel_Sse3, VecMinValueInt16Kernel_Sse3, VecMaxWithIndexDoubleKernel_Sse3, VecMinWithIndexDoubleKernel_Sse3 },
};

class VecExtremaVariantsTest : public kerneltest::CopyTest<VariantCopy>
{
};

// Against the reference rule.
TEST_P (VecExtremaVariantsTest, DoubleAndInt16Searches)
{
    const VariantCopy& c = GetParam();
    std::mt19937 rng (77);
    std::uniform_int_distribution<int> i16 (-32768, 32767);
    for (size_t len : { 1u, 2u, 7u, 8u, 9u, 31u, 32u, 33u, 100u, 1001u })
    {
        const std::vector<float> f = TieHeavy (len, static_cast<unsigned> (len) * 3u, false);
        std::vector<double> d (f.begin(), f.end());
        std::vector<int16_t> w (len + 1);
        for (auto& x : w)
            x = static_cast<int16_t> (i16 (rng));
        for (bool isMax : { true, false })
        {
            const size_t ref = ReferenceIndex (f, isMax);
            double v = 0.0;
            (isMax ? c.maxD : c.minD) (d.data(), static_cast<int> (len), &v);
            if (std::isnan (d[ref]))
                EXPECT_TRUE (std::isnan (v));
            else
                EXPECT_EQ (v, d[ref]) << len;
            if (c.maxIndexD != nullptr)
            {
                // The first element with the value's 64-bit pattern: the
                // reference index but among zeros of both signs.
                int32_t index = -1;
                (isMax ? c.maxIndexD : c.minIndexD) (d.data(), static_cast<int> (len), &v, &index);
                EXPECT_EQ (v, d[ref]) << len;
                int32_t firstBits = 0;
                while (std::memcmp (&d[firstBits], &v, sizeof v) != 0)
                    ++firstBits;
                EXPECT_EQ (index, firstBits) << len;
                if (d[ref] != 0.0)
                {
                    EXPECT_EQ (index, static_cast<int32_t> (ref)) << len;
                }
            }
            for (size_t skew : { size_t (0), size_t (1) })
            {
                int16_t got = 0;
                (isMax ? c.maxI : c.minI) (w.data() + skew, static_cast<int> (len), &got);
                const auto first = w.begin() + static_cast<long> (skew), last = first + static_cast<long> (len);
                EXPECT_EQ (got, isMax ? *std::max_element (first, last) : *std::min_element (first, last)) << len;
            }
        }
    }
}

// The searches of doubles pass over NaN as those of floats do, by both
// routes: a NaN that shares an accumulator lane with the extreme cannot
// carry it off to a smaller later element of that lane (len 40 with 5 at
// index 5 and NaN at index 21 gave 1), and a NaN never becomes the extreme;
// an all-NaN array gives its first element, at index 0.
TEST_P (VecExtremaVariantsTest, DoubleSearchesPassOverNaN)
{
    const VariantCopy& c = GetParam();
    const double nan = std::nan ("");
    std::vector<double> laneShared (40, 1.0);
    laneShared[5] = 5.0;
    laneShared[21] = nan;
    std::vector<double> laneSharedMin (laneShared);
    laneSharedMin[5] = -5.0;
    std::vector<double> leading (40);
    for (size_t i = 0; i < leading.size(); ++i)
        leading[i] = static_cast<double> ((i * 7) % 13) - 6.0;
    leading[0] = leading[1] = nan;
    std::vector<double> sprinkled (300);
    std::mt19937 rng (11);
    std::uniform_real_distribution<double> dist (-50.0, 50.0);
    for (size_t i = 0; i < sprinkled.size(); ++i)
        sprinkled[i] = i % 3 == 1 ? nan : dist (rng);
    const std::pair<const char*, std::vector<double>> cases[] = {
        { "NaN first", { nan, 1.0 } },
        { "NaN last", { 1.0, nan } },
        { "extreme and NaN in one lane", laneShared },
        { "extreme and NaN in one lane, minimum", laneSharedMin },
        { "leading NaN", leading },
        { "every third NaN", sprinkled },
        { "all NaN", std::vector<double> (37, nan) },
    };
    alignas (64) double storage[304];
    for (const auto& [what, data] : cases)
        for (size_t skew : { size_t (0), size_t (1) }) // 8 bytes past a 16-byte boundary: one leading element
            for (bool isMax : { true, false })
            {
                SCOPED_TRACE (::testing::Message() << what << ", skew " << skew << (isMax ? " max" : " min"));
                double* p = storage + skew;
                std::copy (data.begin(), data.end(), p);
                const int len = static_cast<int> (data.size());
                bool allNaN = true;
                double want = isMax ? -kInf : kInf;
                for (double x : data)
                    if (! std::isnan (x))
                    {
                        allNaN = false;
                        want = isMax ? std::fmax (want, x) : std::fmin (want, x);
                    }
                double only = 0.0;
                (isMax ? c.maxD : c.minD) (p, len, &only);
                if (allNaN)
                {
                    EXPECT_TRUE (std::isnan (only));
                }
                else
                {
                    EXPECT_EQ (only, want);
                }
                if (c.maxIndexD == nullptr)
                    continue;
                double v = 0.0;
                int32_t index = -1;
                (isMax ? c.maxIndexD : c.minIndexD) (p, len, &v, &index);
                ASSERT_TRUE (index >= 0 && index < len);
                EXPECT_EQ (std::memcmp (&v, p + index, sizeof v), 0) << "the value is the element at the index";
                if (allNaN)
                {
                    EXPECT_EQ (index, 0);
                }
                else
                {
                    EXPECT_EQ (v, want);
                    EXPECT_EQ (p[index], want);
                    for (int32_t i = 0; i < index; ++i)
                        EXPECT_FALSE (p[i] == want) << "the first index of the extreme, not " << index;
                }
            }
}

// The searches of doubles as a model: the comparison step, step (r, c) = r
// when r compares better than c, else c (so of two equal values the
// candidate wins, which decides the sign of a zero extreme), NaN candidates
// passed over and the lanes started from the first element that is not NaN;
// one leading element when p lies 8 bytes past a 16-byte boundary, `ways`
// accumulators of two lanes (four for the value alone, two with the index),
// folded first with third and second with fourth, then the two, then lane 0
// with lane 1, and the rest one by one.
double ModelValueExtremeD (const double* p, int64_t n, bool isMax, int ways)
{
    auto step = [isMax] (double r, double c)
    { return std::isnan (c) || (isMax ? r > c : r < c) ? r : c; };
    int64_t k = 0;
    while (k < n && std::isnan (p[k]))
        ++k;
    if (k == n)
        return p[0];
    double v = p[k];
    if ((reinterpret_cast<uintptr_t> (p) & 15) == 8)
    {
        v = step (v, *p++);
        --n;
    }
    if (n >= 2 * ways)
    {
        double r[4][2] = { { v, v }, { v, v }, { v, v }, { v, v } };
        for (; n >= 2 * ways; n -= 2 * ways, p += 2 * ways)
            for (int a = 0; a < ways; ++a)
                for (int l = 0; l < 2; ++l)
                    r[a][l] = step (r[a][l], p[2 * a + l]);
        double f[2];
        for (int l = 0; l < 2; ++l)
            f[l] = ways == 4 ? step (step (r[0][l], r[2][l]), step (r[1][l], r[3][l])) : step (r[0][l], r[1][l]);
        v = step (f[0], f[1]);
    }
    for (; n > 0; --n)
        v = step (v, *p++);
    return v;
}

// Ties decide which zero is the extreme: the maximum of (+0, -0) is -0 at
// index 1 and of (-0, +0) +0 at index 1, the minimum the same; and every
// length, alignment and mix of zeros of both signs with smaller (larger)
// values, NaNs among them, gives the model's bits and the first index of
// those bits.
TEST_P (VecExtremaVariantsTest, DoubleSearchesFollowTheComparisonStepBitForBit)
{
    const VariantCopy& c = GetParam();
    alignas (16) double storage[130];
    auto bitsD = [] (double x)
    {
        uint64_t b;
        std::memcpy (&b, &x, sizeof b);
        return b;
    };
    // Value alone against wantBits; with the index (where the copy has it)
    // against the model's two-accumulator search and the first element with
    // those bits. Returns the index found (-1 without that variant).
    auto check = [&] (const double* p, int len, bool isMax, uint64_t wantBits)
    {
        double v = 1.0;
        (isMax ? c.maxD : c.minD) (p, len, &v);
        EXPECT_EQ (bitsD (v), wantBits) << "value only";
        int32_t index = -1;
        if (c.maxIndexD == nullptr)
            return index;
        v = 1.0;
        (isMax ? c.maxIndexD : c.minIndexD) (p, len, &v, &index);
        const uint64_t withIndex = bitsD (ModelValueExtremeD (p, len, isMax, 2));
        EXPECT_EQ (bitsD (v), withIndex) << "with the index";
        int32_t first = 0;
        while (first < len && bitsD (p[first]) != withIndex)
            ++first;
        EXPECT_EQ (index, first);
        return index;
    };
    for (size_t skew : { size_t (0), size_t (1) })
        for (bool isMax : { true, false })
            for (bool plusFirst : { true, false })
            {
                SCOPED_TRACE (::testing::Message() << (plusFirst ? "(+0, -0)" : "(-0, +0)") << (isMax ? " max" : " min") << ", skew " << skew);
                double* p = storage + skew;
                p[0] = plusFirst ? 0.0 : -0.0;
                p[1] = plusFirst ? -0.0 : 0.0;
                const int32_t index = check (p, 2, isMax, bitsD (p[1]));
                if (c.maxIndexD != nullptr)
                {
                    EXPECT_EQ (index, 1);
                }
            }

    std::mt19937 rng (41);
    std::uniform_int_distribution<int> pick (0, 15);
    for (int len = 1; len <= 128; len += len < 40 ? 1 : 11)
        for (size_t skew : { size_t (0), size_t (1) })
            for (bool isMax : { true, false })
                for (int round = 0; round < 4; ++round)
                {
                    // Zeros of both signs, values the zeros beat, now and then
                    // a NaN (from the second round on).
                    double* p = storage + skew;
                    const double lesser = isMax ? -1.0 : 1.0;
                    for (int i = 0; i < len; ++i)
                    {
                        const int r = pick (rng);
                        p[i] = r == 15 && round > 0 ? std::nan ("") : r < 6 ? 0.0 : r < 12 ? -0.0 : lesser;
                    }
                    SCOPED_TRACE (::testing::Message() << "len " << len << " skew " << skew << (isMax ? " max" : " min") << " round " << round);
                    check (p, len, isMax, bitsD (ModelValueExtremeD (p, len, isMax, 4)));
                }
}

INSTANTIATE_TEST_SUITE_P (Copies, VecExtremaVariantsTest, ::testing::ValuesIn (kVariantCopies), [] (const auto& info)
                          { return std::string (info.param.name); });

} // namespace
