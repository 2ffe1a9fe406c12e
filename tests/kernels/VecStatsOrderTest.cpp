// Deviations of data on an offset, and the summation orders of the sums, the
// sum of squares and the dot product, pinned bit for bit: every case mixes 1
// with values that vanish when added to 1 alone but count once several of them
// have been added together, so any other grouping changes the result.
#include "KernelCopyTest.h"
#include "VecStatsTestHelpers.h"

#include <cmath>
#include <random>
#include <string>

namespace
{
class VecStatsOrderTest : public StatsCopyTest
{
};

// The deviation of data around a large offset, against a double reference.
struct OffsetCase
{
    const char* name;
    std::vector<float> data;
};

std::vector<OffsetCase> OffsetCases()
{
    std::vector<OffsetCase> cases;
    std::vector<float> hum (2048);
    for (size_t i = 0; i < hum.size(); ++i)
        hum[i] = static_cast<float> (0.5 + 1e-4 * std::sin (0.1 * static_cast<double> (i)));
    cases.push_back ({ "dc plus small sine", hum });
    cases.push_back ({ "two close values", { 2.079463f, 2.081322f } });
    std::mt19937 rng (5);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<float> far (3001);
    for (auto& x : far)
        x = 1000.0f + dist (rng);
    cases.push_back ({ "uniform around 1000", far });
    std::vector<float> neg (40);
    for (auto& x : neg)
        x = -300.0f + 0.01f * dist (rng);
    cases.push_back ({ "short, around -300", neg });
    return cases;
}

double ReferenceStdDev (const std::vector<float>& v)
{
    long double mean = 0;
    for (float x : v)
        mean += x;
    mean /= static_cast<long double> (v.size());
    long double ss = 0;
    for (float x : v)
        ss += (x - mean) * (x - mean);
    return static_cast<double> (std::sqrt (ss / static_cast<long double> (v.size() - 1)));
}

// Tolerances as for data around 0: the double path only rounds its result; a
// single-precision lane of the blocked path adds up to 128 squares.
TEST_P (VecStatsOrderTest, StdDevOfDataOnAnOffsetMatchesDoubleReference)
{
    for (const OffsetCase& k : OffsetCases())
    {
        const double ref = ReferenceStdDev (k.data);
        for (size_t offset : StatsOffsets())
            for (int hint : { 0, 1 })
            {
                SCOPED_TRACE (testing::Message() << k.name << " offset " << offset << " hint " << hint);
                PlacedFloats src (k.data, offset);
                float sd = -1.0f;
                ASSERT_EQ (Copy().stdDev (src.data(), static_cast<int> (k.data.size()), &sd, hint), kKernelOk);
                EXPECT_NEAR (sd, ref, ref * (hint == 1 ? 2e-5 : 1e-6));
                EXPECT_TRUE (src.GuardsIntact());
            }
    }
}

// The SSE copies' blocked deviation (hint 1) modelled from its description,
// not from its code: deviations from the first element; elements up to the
// first 16-byte boundary one by one in double into lane 0 (all of them when
// the array is not on a float boundary); then blocks of at most 1024 elements
// in four single-precision lanes for elements 0-3 of each eight and four for
// elements 4-7 (squares rounded to float), a last four, two and one into the
// first lanes; each block folded as ((a0 + a1) + (a2 + a3), (b0 + b1) + (b2 +
// b3)) into two double lanes, or summed again in double when a fold
// overflows; sqrt(max(N Q - S S, 0) / (N (N - 1))) in double, rounded once.
float SseBlockedStdDevModel (const std::vector<float>& x, uintptr_t address, size_t blockLength = 1024)
{
    const size_t n = x.size();
    const float k = x[0];
    double s[2] = { 0.0, 0.0 }, q[2] = { 0.0, 0.0 };
    auto oneByOne = [&] (size_t from, size_t to)
    {
        for (size_t i = from; i < to; ++i)
        {
            const double d = static_cast<double> (x[i]) - static_cast<double> (k);
            s[0] += d;
            q[0] += d * d;
        }
    };
    auto block = [&] (size_t from, size_t count)
    {
        float sa[4] = {}, sb[4] = {}, qa[4] = {}, qb[4] = {};
        size_t i = from, c = count;
        for (; c >= 8; c -= 8, i += 8)
            for (size_t l = 0; l < 4; ++l)
            {
                const float d0 = x[i + l] - k, d1 = x[i + 4 + l] - k;
                sa[l] += d0;
                qa[l] += d0 * d0;
                sb[l] += d1;
                qb[l] += d1 * d1;
            }
        for (const size_t part : { size_t (4), size_t (2), size_t (1) })
            if (c >= part)
            {
                for (size_t l = 0; l < part; ++l)
                {
                    const float d = x[i + l] - k;
                    sa[l] += d;
                    qa[l] += d * d;
                }
                i += part;
                c -= part;
            }
        const float s0 = (sa[0] + sa[1]) + (sa[2] + sa[3]), s1 = (sb[0] + sb[1]) + (sb[2] + sb[3]);
        const float q0 = (qa[0] + qa[1]) + (qa[2] + qa[3]), q1 = (qb[0] + qb[1]) + (qb[2] + qb[3]);
        if (std::isfinite (s0) && std::isfinite (s1) && std::isfinite (q0) && std::isfinite (q1))
        {
            s[0] += s0;
            s[1] += s1;
            q[0] += q0;
            q[1] += q1;
        }
        else
            oneByOne (from, from + count);
    };
    size_t i = 0;
    for (; i < n && ((address + 4 * i) & 12) != 0; ++i)
        oneByOne (i, i + 1);
    if (((address + 4 * i) & 15) != 0)
        oneByOne (i, n);
    else
    {
        for (; n - i >= blockLength; i += blockLength)
            block (i, blockLength);
        block (i, n - i);
    }
    const double N = static_cast<double> (n), S = s[0] + s[1], Q = q[0] + q[1];
    const double num = N * Q - S * S;
    return static_cast<float> (std::sqrt ((num > 0.0 ? num : 0.0) / (N * (N - 1.0))));
}

// The SSE copies only (the AVX copy sums in its own blocks).
class VecSseStdDevTest : public StatsCopyTest
{
};

// Bit for bit the model on lengths below, at and past one, two and several
// blocks, at every start from a 16-byte boundary (zero to three leading
// elements) and off the float boundary: data around an offset, whose
// single-precision lanes round differently with another block length (blocks
// of 4096 would change 21 of these 80 results; at least 10 must change).
TEST_P (VecSseStdDevTest, BlockedDeviationFollowsItsBlocksBitForBit)
{
    std::mt19937 rng (43);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    int blockSensitive = 0;
    for (const int len : { 1000, 1024, 1025, 2049, 3001, 4096, 5003, 9000 })
        for (const float centre : { 100.0f, -7.5f })
        {
            std::vector<float> x (static_cast<size_t> (len));
            for (auto& v : x)
                v = centre + dist (rng) * (1.0f + 0.5f * dist (rng));
            for (size_t offset : { size_t (0), size_t (4), size_t (8), size_t (12), size_t (1) })
            {
                SCOPED_TRACE (testing::Message() << "len " << len << " around " << centre << " offset " << offset);
                PlacedFloats src (x, offset);
                const uintptr_t address = reinterpret_cast<uintptr_t> (src.data());
                const float want = SseBlockedStdDevModel (x, address);
                blockSensitive += want != SseBlockedStdDevModel (x, address, 4096) ? 1 : 0;
                float sd = -1.0f;
                ASSERT_EQ (Copy().stdDev (src.data(), len, &sd, 1), kKernelOk);
                EXPECT_EQ (FloatBits (sd), FloatBits (want)) << sd << " against " << want;
                EXPECT_TRUE (src.GuardsIntact());
            }
        }
    // The data must tell the block lengths apart, or a moved one would pass.
    EXPECT_GE (blockSensitive, 10);
}

INSTANTIATE_TEST_SUITE_P (Copies, VecSseStdDevTest, ::testing::Range (1, kStatsSse2Row + 1), StatsCopyName);

// The SSE copies' deviation kernels behind the hint, and their deviation of
// doubles, on the same data.
TEST (VecStatsKernelsTest, DeviationKernelsOfDataOnAnOffset)
{
    struct Copy
    {
        const char* name;
        bool supported;
        void (*dbl) (const float*, int, float*);
        void (*blocked) (const float*, int, float*);
        void (*ofDoubles) (const double*, int, double*);
    };
    const Copy copies[] = {
        { "Sse41", __builtin_cpu_supports ("sse4.1") != 0, VecStdDevDoubleKernel_Sse41, VecStdDevBlockedKernel_Sse41, VecStandardDeviationDoubleArrayKernel_Sse41 },
        { "Sse3", __builtin_cpu_supports ("sse3") != 0, VecStdDevDoubleKernel_Sse3, VecStdDevBlockedKernel_Sse3, VecStandardDeviationDoubleArrayKernel_Sse3 },
        // The same SSE4.1 kernels under their other names.
        { "Sse41 (other names)", __builtin_cpu_supports ("sse4.1") != 0, VecStandardDeviationDoubleKernel_Sse41, VecStandardDeviationBlockKernel_Sse41, VecStandardDeviationDoubleArrayKernel_Sse41 },
    };
    for (const Copy& c : copies)
    {
        if (! c.supported)
            continue;
        for (const OffsetCase& k : OffsetCases())
        {
            SCOPED_TRACE (testing::Message() << c.name << " " << k.name);
            const int len = static_cast<int> (k.data.size());
            const double ref = ReferenceStdDev (k.data);
            float sd = -1.0f;
            c.dbl (k.data.data(), len, &sd);
            EXPECT_NEAR (sd, ref, ref * 1e-6);
            c.blocked (k.data.data(), len, &sd);
            EXPECT_NEAR (sd, ref, ref * 2e-5);
            // Doubles: each start parity of the 16-byte boundary, and a spread
            // of 1e-3 on an offset of 1e6.
            std::vector<double> d (k.data.size() + 1);
            for (size_t start : { size_t (0), size_t (1) })
            {
                for (size_t i = 0; i < k.data.size(); ++i)
                    d[start + i] = 1e6 + 1e-3 * (static_cast<double> (k.data[i]) - static_cast<double> (k.data[0]));
                std::vector<float> spread (k.data.size());
                long double mean = 0, ss = 0;
                for (size_t i = 0; i < k.data.size(); ++i)
                    mean += d[start + i];
                mean /= len;
                for (size_t i = 0; i < k.data.size(); ++i)
                    ss += (d[start + i] - mean) * (d[start + i] - mean);
                const double refD = static_cast<double> (std::sqrt (ss / (len - 1)));
                double sdD = -1.0;
                c.ofDoubles (d.data() + start, len, &sdD);
                EXPECT_NEAR (sdD, refD, refD * 1e-9) << "start " << start;
            }
        }
    }
}

// The block summer: sixteen lanes over groups of 16, then fours, a pair and a
// single; its two halves, and the position left after the block.
TEST (VecStatsKernelsTest, BlockSummerHalvesAndPosition)
{
    struct Copy
    {
        const char* name;
        bool supported;
        void (*any) (const float**, int64_t, float*);
        void (*aligned) (const float**, int64_t, float*);
    };
    const Copy copies[] = {
        { "Sse41", __builtin_cpu_supports ("sse4.1") != 0, VecSumBlockFloat_Sse41, VecSumBlockFloatAligned_Sse41 },
        { "Sse3", __builtin_cpu_supports ("sse3") != 0, VecSumBlockFloat_Sse3, VecSumBlockFloatAligned_Sse3 },
    };
    alignas (16) float v[48];
    for (int i = 0; i < 48; ++i)
        v[i] = static_cast<float> (i + 1);
    for (const Copy& c : copies)
    {
        if (! c.supported)
            continue;
        for (int64_t count : { 0, 1, 2, 3, 5, 16, 19, 47 })
        {
            SCOPED_TRACE (testing::Message() << c.name << " count " << count);
            // Lanes 0 and 2 hold elements 0, 2 mod 4 (and the pair, the single),
            // lanes 1 and 3 the others: two sums of small integers, exact.
            double even = 0.0, odd = 0.0;
            const int64_t full = count / 4 * 4;
            for (int64_t i = 0; i < full; ++i)
                ((i % 2) == 0 ? even : odd) += v[i];
            for (int64_t i = full; i < count; ++i)
                ((i - full) == 1 ? odd : even) += v[i];
            for (auto* fn : { c.any, c.aligned })
            {
                const float* pos = v;
                float sums[2] = { -1.0f, -1.0f };
                fn (&pos, count, sums);
                EXPECT_EQ (sums[0], even);
                EXPECT_EQ (sums[1], odd);
                EXPECT_EQ (pos, v + count);
            }
            const float* pos = v + 1;
            float sums[2] = {};
            c.any (&pos, count, sums);
            EXPECT_EQ (pos, v + 1 + count);
        }
    }
}

// Summation orders, bit for bit. Elements are 1 and e: a sum kernel's data
// starts 4 bytes past a 32-byte boundary (seven leading elements before it in
// the AVX kernels, three before a 16-byte boundary in the SSE ones).
TEST (VecStatsKernelsTest, SumOrdersAreFixed)
{
    struct Kernel
    {
        const char* feature;
        void (*fn) (const float*, int, double*);
        const char* family;
    };
    const Kernel kernels[] = {
        { "avx", VecSumDoubleKernel_Avx, "AvxDouble" },
        { "sse4.1", VecSumDoubleKernel_Sse41, "SseDouble" },
        { "sse3", VecSumDoubleKernel_Sse3, "SseDouble" },
        { "avx", VecSumBlockedKernel_Avx, "AvxBlocked" },
        { "sse4.1", VecSumBlockedKernel_Sse41, "SseBlocked" },
        { "sse3", VecSumBlockedKernel_Sse3, "SseBlocked" },
    };
    struct Case
    {
        const char* family;
        int len;
        bool oneFirst; // 1, e, e, ... or e, ..., e, 1
        double ulps; // the sum is 1 + ulps * 2^-52 (double) or 1 + ulps * 2^-23 (blocked)
    };
    // AVX double: len 14 is summed one by one (fewer than the seven leading
    // elements plus eight), len 15 takes one eight-element step.
    const Case cases[] = {
        { "AvxDouble", 14, true, 0.0 },
        { "AvxDouble", 14, false, 6.0 },
        { "AvxDouble", 15, true, 3.0 },
        { "AvxDouble", 15, false, 6.0 },
        { "SseDouble", 14, true, 5.0 },
        { "SseDouble", 14, false, 7.0 },
        { "SseDouble", 15, true, 6.0 },
        { "SseDouble", 15, false, 8.0 },
        { "AvxBlocked", 14, true, 3.5 },
        { "AvxBlocked", 14, false, 6.5 },
        { "AvxBlocked", 15, true, 4.0 },
        { "AvxBlocked", 15, false, 7.0 },
        { "SseBlocked", 14, true, 6.5 },
        { "SseBlocked", 14, false, 7.0 },
        { "SseBlocked", 15, true, 7.0 },
        { "SseBlocked", 15, false, 6.5 },
    };
    for (const Kernel& k : kernels)
    {
        if (! kerneltest::CpuRuns (k.feature))
            continue;
        const bool blocked = std::string (k.family).find ("Blocked") != std::string::npos;
        const double e = blocked ? std::ldexp (1.0, -23) : std::ldexp (1.0, -52);
        const float small = static_cast<float> (blocked ? std::ldexp (1.0, -24) : std::ldexp (1.0, -53));
        for (const Case& c : cases)
        {
            if (std::string (c.family) != k.family)
                continue;
            SCOPED_TRACE (testing::Message() << k.family << " (" << k.feature << ") len " << c.len << (c.oneFirst ? ", 1 first" : ", 1 last"));
            std::vector<float> v (static_cast<size_t> (c.len), small);
            v[c.oneFirst ? 0 : v.size() - 1] = 1.0f;
            PlacedFloats src (v, 4);
            double sum = -1.0;
            k.fn (src.data(), c.len, &sum);
            EXPECT_EQ (sum, 1.0 + c.ulps * e);
        }
    }
}

// Sum of squares 4 bytes past a 16-byte boundary: the three leading squares
// go as a pair into lanes 0 and 1 and a single into lane 0, then eight a step.
// Elements are 1 and 2^-12 (square 2^-24); `one` is the position of the 1.
TEST (VecStatsKernelsTest, SumOfSquaresOrderIsFixed)
{
    struct Kernel
    {
        const char* feature;
        void (*fn) (const float*, int, float*);
    };
    const Kernel kernels[] = {
        { "avx", VecSumOfSquaresKernel_Avx },
        { "sse4.1", VecSumOfSquaresKernel_Sse41 },
        { "sse3", [] (const float* p, int n, float* r)
          { VecEuclideanNormKernel_Sse3 (p, static_cast<uint32_t> (n), r); } },
        { "sse3", VecSumOfSquaresKernel_Sse3 },
    };
    struct Case
    {
        int len, one, ulps; // the sum is 1 + ulps * 2^-23
    };
    const Case cases[] = { { 4, 3, 2 }, { 5, 2, 1 }, { 12, 3, 6 }, { 13, 0, 4 } };
    for (const Kernel& k : kernels)
    {
        if (! kerneltest::CpuRuns (k.feature))
            continue;
        for (const Case& c : cases)
        {
            SCOPED_TRACE (testing::Message() << k.feature << " len " << c.len << " one at " << c.one);
            std::vector<float> v (static_cast<size_t> (c.len), std::ldexp (1.0f, -12));
            v[static_cast<size_t> (c.one)] = 1.0f;
            PlacedFloats src (v, 4);
            float sum = -1.0f;
            k.fn (src.data(), c.len, &sum);
            EXPECT_EQ (sum, 1.0f + static_cast<float> (c.ulps) * std::ldexp (1.0f, -23));
        }
    }
}

// Dot products of 1, e, e, ... with ones (e = 2^-24): below 16 elements the
// even products and the odd ones (with a last odd-count product) are two sums,
// odd + even; len 3 is (p1 + p2) + p0. From 16 on, four accumulators of four
// lanes, folded (acc0 + acc1) + (acc2 + acc3), then lanes (1 + 3) + (0 + 2).
TEST_P (VecStatsOrderTest, DotProductOrderIsFixed)
{
    struct Case
    {
        int len, ulps; // the dot product is 1 + ulps * 2^-23
        size_t offset;
    };
    const Case cases[] = { { 3, 1, 0 }, { 3, 1, 4 }, { 15, 4, 0 }, { 15, 4, 4 }, { 16, 7, 0 }, { 17, 7, 0 } };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "len " << c.len << " offset " << c.offset);
        std::vector<float> a (static_cast<size_t> (c.len), std::ldexp (1.0f, -24));
        a[0] = 1.0f;
        PlacedFloats x (a, c.offset), ones (std::vector<float> (a.size(), 1.0f), c.offset);
        float r = -1.0f;
        ASSERT_EQ (Copy().dot (x.data(), ones.data(), c.len, &r), kKernelOk);
        EXPECT_EQ (r, 1.0f + static_cast<float> (c.ulps) * std::ldexp (1.0f, -23));
    }
}
INSTANTIATE_TEST_SUITE_P (Copies, VecStatsOrderTest, ::testing::Range (0, kStatsSse2Row + 1), StatsCopyName);
} // namespace
