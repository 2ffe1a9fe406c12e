#include "VecStatsTestHelpers.h"

#include <cmath>
#include <functional>
#include <limits>
#include <random>

namespace
{
constexpr double kEps = 1.0 / 16777216.0; // 2^-24, half an ulp of 1 in single precision

class VecStatsTest : public StatsCopyTest
{
};

std::vector<float> Uniform (size_t n, float lo, float hi, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (lo, hi);
    std::vector<float> v (n);
    for (auto& x : v)
        x = dist (rng);
    return v;
}

const std::vector<int>& SumLengths()
{
    static const std::vector<int> lengths = [] {
        std::vector<int> l;
        for (int n = 1; n <= 40; ++n)
            l.push_back (n);
        for (int n : { 255, 256, 257, 1023, 1024, 1025, 2047, 2049, 8191, 8192, 8193, 32768, 32775, 70001 })
            l.push_back (n);
        return l;
    }();
    return lengths;
}

// Every entry with a null pointer (also together with a bad length) gives -8,
// with a bad length -6, and writes nothing either way.
TEST_P (VecStatsTest, ArgumentErrorsWriteNothing)
{
    const StatsCopy& c = Copy();
    float in[4] = { 1.0f, 2.0f, 3.0f, 4.0f };
    float out[4];
    int index = 77;
    const float kUntouched = -123.0f;
    struct Case
    {
        const char* what;
        std::function<KernelStatus_t (const float* src, float* dst, int len)> call;
    };
    const std::vector<Case> cases = {
        { "mean", [&] (const float* s, float* d, int n) { return c.mean (s, n, d, 1); } },
        { "stdDev", [&] (const float* s, float* d, int n) { return c.stdDev (s, n, d, 1); } },
        { "norm", [&] (const float* s, float* d, int n) { return c.norm (s, n, d); } },
        { "dot src1", [&] (const float* s, float* d, int n) { return c.dot (s, in, n, d); } },
        { "dot src2", [&] (const float* s, float* d, int n) { return c.dot (in, s, n, d); } },
        { "maxWithIndex", [&] (const float* s, float* d, int n) { return c.maxWithIndex (s, n, d, &index); } },
        { "minWithIndex", [&] (const float* s, float* d, int n) { return c.minWithIndex (s, n, d, &index); } },
        { "maxWithIndex, no index", [&] (const float* s, float* d, int n) { return c.maxWithIndex (s, n, d, nullptr); } },
        { "minValue", [&] (const float* s, float* d, int n) { return c.minValue (s, n, d); } },
        { "maxInPlace", [&] (const float* s, float* d, int n) { return c.maxInPlace (s, d, n); } },
        { "phase", [&] (const float* s, float* d, int n) { return c.phase (s, d, n); } },
        { "mulPacked", [&] (const float* s, float* d, int n) { return c.mulPacked (s, d, n); } },
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE (k.what);
        for (float& o : out)
            o = kUntouched;
        EXPECT_EQ (k.call (nullptr, out, 4), kKernelNullPointer);
        EXPECT_EQ (k.call (nullptr, out, 0), kKernelNullPointer);
        EXPECT_EQ (k.call (in, nullptr, 4), kKernelNullPointer);
        EXPECT_EQ (k.call (in, nullptr, -1), kKernelNullPointer);
        EXPECT_EQ (k.call (in, out, 0), kKernelBadLength);
        EXPECT_EQ (k.call (in, out, -1), kKernelBadLength);
        for (float o : out)
            EXPECT_EQ (o, kUntouched);
        EXPECT_EQ (index, 77);
    }
    // The sample deviation needs two elements.
    out[0] = kUntouched;
    EXPECT_EQ (c.stdDev (in, 1, out, 0), kKernelBadLength);
    EXPECT_EQ (out[0], kUntouched);
    EXPECT_EQ (c.dot (in, in, 4, nullptr), kKernelNullPointer);
}

// The mean against a double-precision sum. Tolerance: the result is rounded to
// float twice (the sum, then the quotient); the double path adds nothing more,
// while the blocked path lets one single-precision lane add up to 2048
// elements (plus a few leading ones), each addition off by at most 2^-24 of
// the running magnitude, which sum |x| bounds.
TEST_P (VecStatsTest, MeanMatchesDoubleReference)
{
    for (int len : SumLengths())
        for (size_t offset : StatsOffsets())
            for (int hint : { 0, 1 })
            {
                SCOPED_TRACE (testing::Message() << "len " << len << " offset " << offset << " hint " << hint);
                PlacedFloats src (Uniform (static_cast<size_t> (len), -1.0f, 3.0f, static_cast<unsigned> (len)), offset);
                double sum = 0.0, sumAbs = 0.0;
                for (float x : src.Values())
                {
                    sum += x;
                    sumAbs += std::fabs (x);
                }
                float mean = 0.0f;
                ASSERT_EQ (Copy().mean (src.data(), len, &mean, hint), kKernelOk);
                const double lanes = hint == 1 ? std::min (len, 2048) + 16.0 : 4.0;
                const double tol = (sumAbs * kEps * lanes + std::fabs (sum) * 2.0 * kEps) / len;
                EXPECT_NEAR (mean, sum / len, tol);
            }
}

TEST_P (VecStatsTest, MeanEdgeCases)
{
    const StatsCopy& c = Copy();
    const std::vector<float> quarter = { 1.0f, 2.0f, 3.0f, 4.0f };
    const float big = 33554432.0f; // 2^25
    const std::vector<float> rounding = { big, 5.0f, 2.0f, 2.0f, 1.0f };
    float mean = 0.0f;
    for (int hint : { 0, 1, 2, -1 })
    {
        SCOPED_TRACE (hint);
        ASSERT_EQ (c.mean (quarter.data(), 4, &mean, hint), kKernelOk);
        EXPECT_EQ (mean, 2.5f);
        const float negZero = -0.0f;
        ASSERT_EQ (c.mean (&negZero, 1, &mean, hint), kKernelOk);
        EXPECT_EQ (FloatBits (mean), 0u) << "-0 is added to accumulators that start at +0";
        const float nanIn[3] = { 1.0f, std::numeric_limits<float>::quiet_NaN(), 2.0f };
        ASSERT_EQ (c.mean (nanIn, 3, &mean, hint), kKernelOk);
        EXPECT_TRUE (std::isnan (mean));
    }
    // The sum is rounded to single precision before the division: 2^25 + 10
    // becomes 2^25 + 8. Every hint but 1 sums in double.
    for (int hint : { 0, 2, -1 })
    {
        ASSERT_EQ (c.mean (rounding.data(), 5, &mean, hint), kKernelOk);
        EXPECT_EQ (mean, static_cast<float> ((33554432.0 + 8.0) / 5.0)) << hint;
    }
}

// Zero-mean data, so the numerator n*Q - S*S does not cancel. Tolerance: the
// double path only rounds its result (1e-6 relative); the blocked path lets a
// single-precision lane add up to 256 squares (2^-24 each, 1.5e-5 of Q), which
// the square root halves.
TEST_P (VecStatsTest, StdDevMatchesDoubleReference)
{
    for (int len : SumLengths())
    {
        if (len < 2)
            continue;
        for (size_t offset : StatsOffsets())
            for (int hint : { 0, 1 })
            {
                SCOPED_TRACE (testing::Message() << "len " << len << " offset " << offset << " hint " << hint);
                PlacedFloats src (Uniform (static_cast<size_t> (len), -1.0f, 1.0f, 7u * static_cast<unsigned> (len)), offset);
                const std::vector<float> v = src.Values();
                double mean = 0.0;
                for (float x : v)
                    mean += x;
                mean /= len;
                double ss = 0.0;
                for (float x : v)
                    ss += (x - mean) * (x - mean);
                const double ref = std::sqrt (ss / (len - 1));
                float sd = 0.0f;
                ASSERT_EQ (Copy().stdDev (src.data(), len, &sd, hint), kKernelOk);
                EXPECT_NEAR (sd, ref, ref * (hint == 1 ? 1e-5 : 1e-6) + 1e-7);
            }
    }
}

TEST_P (VecStatsTest, StdDevEdgeCases)
{
    const StatsCopy& c = Copy();
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        std::vector<float> data;
        float expected;
    };
    const std::vector<Case> cases = {
        { { 1.0f, 3.0f }, 1.41421354f },
        { { 1.0f, 2.0f }, 0.707106769f },
        { { 5.0f, 5.0f }, 0.0f },
        { { 1.0f, nan, 3.0f, 4.0f, 5.0f }, 0.0f },
        { { 1.0f, inf, 3.0f }, 0.0f },
        { { -inf, 2.0f }, 0.0f },
    };
    for (const Case& k : cases)
        for (size_t offset : StatsOffsets())
            for (int hint : { 0, 1 })
            {
                SCOPED_TRACE (testing::Message() << "first " << k.data[0] << " offset " << offset << " hint " << hint);
                PlacedFloats src (k.data, offset);
                float sd = -1.0f;
                ASSERT_EQ (c.stdDev (src.data(), static_cast<int> (k.data.size()), &sd, hint), kKernelOk);
                EXPECT_EQ (sd, k.expected);
            }
    // A NaN deep in a long array, past the first blocks.
    std::vector<float> longData = Uniform (5000, -1.0f, 1.0f, 3u);
    longData[4321] = nan;
    for (int hint : { 0, 1 })
    {
        float sd = -1.0f;
        ASSERT_EQ (c.stdDev (longData.data(), 5000, &sd, hint), kKernelOk);
        EXPECT_EQ (sd, 0.0f);
    }
}

// Squares above the float range must not turn a finite deviation infinite:
// (2e19, 0) has the deviation 2e19 / sqrt 2 on every path and start address.
TEST_P (VecStatsTest, StdDevOfLargeValuesStaysFinite)
{
    for (size_t len : { size_t (2), size_t (40), size_t (9000) })
        for (size_t offset : StatsOffsets())
            for (int hint : { 0, 1 })
            {
                SCOPED_TRACE (testing::Message() << "len " << len << " offset " << offset << " hint " << hint);
                std::vector<float> v (len, 0.0f);
                v[len / 2] = 2e19f;
                double ref = 2e19 * std::sqrt (1.0 / len);
                PlacedFloats src (v, offset);
                float sd = 0.0f;
                ASSERT_EQ (Copy().stdDev (src.data(), static_cast<int> (len), &sd, hint), kKernelOk);
                EXPECT_NEAR (sd, ref, ref * 1e-6);
            }
}

// Tolerance: a float lane of the sum of squares adds at most len / 8 + 3
// squares, each addition off by 2^-24 of the total at most; the square root
// halves the relative error.
TEST_P (VecStatsTest, EuclideanNorm)
{
    const StatsCopy& c = Copy();
    struct Case
    {
        std::vector<float> data;
        float expected;
    };
    const std::vector<Case> cases = {
        { { 3.0f, 4.0f }, 5.0f },
        { { 1.0f, 2.0f, 3.0f }, 3.7416575f },
        { { 1e20f, 0.0f }, std::numeric_limits<float>::infinity() },
        { std::vector<float> (9, 1.0f), 3.0f },
    };
    for (const Case& k : cases)
        for (size_t offset : StatsOffsets())
        {
            PlacedFloats src (k.data, offset);
            float norm = 0.0f;
            ASSERT_EQ (c.norm (src.data(), static_cast<int> (k.data.size()), &norm), kKernelOk);
            EXPECT_EQ (norm, k.expected) << "offset " << offset;
        }
    for (int len : SumLengths())
        for (size_t offset : StatsOffsets())
        {
            PlacedFloats src (Uniform (static_cast<size_t> (len), -2.0f, 2.0f, 11u * static_cast<unsigned> (len)), offset);
            double ss = 0.0;
            for (float x : src.Values())
                ss += static_cast<double> (x) * x;
            float norm = 0.0f;
            ASSERT_EQ (c.norm (src.data(), len, &norm), kKernelOk);
            const double ref = std::sqrt (ss);
            EXPECT_NEAR (norm, ref, ref * kEps * (len / 8.0 + 6.0)) << "len " << len << " offset " << offset;
        }
}

// Small integers multiply and add exactly in single precision, so every
// summation order must give the exact sum, whatever the two start addresses.
TEST_P (VecStatsTest, DotProductIsExactForSmallIntegers)
{
    std::mt19937 rng (5);
    std::uniform_int_distribution<int> dist (-8, 8);
    const size_t offsets[] = { 0, 4, 8, 12, 1 };
    std::vector<int> lengths;
    for (int n = 1; n <= 40; ++n)
        lengths.push_back (n);
    lengths.push_back (100);
    lengths.push_back (1001);
    for (int len : lengths)
    {
        std::vector<float> a (static_cast<size_t> (len)), b (static_cast<size_t> (len));
        for (size_t i = 0; i < a.size(); ++i)
        {
            a[i] = static_cast<float> (dist (rng));
            b[i] = static_cast<float> (dist (rng));
        }
        double ref = 0.0;
        for (size_t i = 0; i < a.size(); ++i)
            ref += static_cast<double> (a[i]) * b[i];
        for (size_t oa : offsets)
            for (size_t ob : offsets)
            {
                PlacedFloats pa (a, oa), pb (b, ob);
                float dot = 0.0f;
                ASSERT_EQ (Copy().dot (pa.data(), pb.data(), len, &dot), kKernelOk);
                EXPECT_EQ (dot, static_cast<float> (ref)) << "len " << len << " offsets " << oa << ", " << ob;
            }
    }
}

// Tolerance: at most len / 12 + 16 single-precision additions reach one lane,
// each off by 2^-24 of the running magnitude, which sum |a b| bounds.
TEST_P (VecStatsTest, DotProductMatchesDoubleReference)
{
    for (int len : { 15, 16, 17, 63, 1000, 4099 })
        for (size_t oa : { size_t (0), size_t (4), size_t (8) })
            for (size_t ob : { size_t (0), size_t (12), size_t (1) })
            {
                PlacedFloats pa (Uniform (static_cast<size_t> (len), -1.0f, 1.0f, 1u), oa);
                PlacedFloats pb (Uniform (static_cast<size_t> (len), -1.0f, 1.0f, 2u), ob);
                const std::vector<float> a = pa.Values(), b = pb.Values();
                double ref = 0.0, absSum = 0.0;
                for (size_t i = 0; i < a.size(); ++i)
                {
                    ref += static_cast<double> (a[i]) * b[i];
                    absSum += std::fabs (static_cast<double> (a[i]) * b[i]);
                }
                float dot = 0.0f;
                ASSERT_EQ (Copy().dot (pa.data(), pb.data(), len, &dot), kKernelOk);
                EXPECT_NEAR (dot, ref, absSum * kEps * (len / 12.0 + 16.0)) << "len " << len << " offsets " << oa << ", " << ob;
            }
}

INSTANTIATE_TEST_SUITE_P (Copies, VecStatsTest, ::testing::Range (0, 3), StatsCopyName);

} // namespace
