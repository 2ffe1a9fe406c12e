/*
 * Checks vectorised statistics kernels (mean, standard deviation, norms, dot products, sums)
 * against references that the tests compute themselves with plain scalar loops. The parameterised
 * tests reach the kernels through the function table that Copy() returns, so one test body runs
 * once per build of the kernels, while the two plain tests name the SSE3 and SSE4.1 functions
 * directly and check the processor themselves. Inputs come from seeded generators and are placed
 * at several start offsets, because alignment decides which elements share a vector lane. Results
 * are compared exactly where the arithmetic allows it, and otherwise within a tolerance built from
 * the number of roundings and the sum of the magnitudes.
 */
#include "VecStatsTestHelpers.h"

#include <xmmintrin.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>

namespace
{
constexpr double kEps = 1.0 / 16777216.0; // 2^-24, half an ulp of 1 in single precision

// A fixture of its own so that it can be instantiated over a different range of copies than the
// norm tests: this one also runs on the SSE2 row.
class VecStatsTest : public StatsCopyTest
{
};

// The norm family, which the SSE2 build does not hold: the three copies only.
class VecStatsNormTest : public StatsCopyTest
{
};

// The generator is local and freshly seeded, so the same arguments give the same data on every
// call. Callers rely on that when they build the same input again for each offset and hint.
std::vector<float> Uniform (size_t n, float lo, float hi, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (lo, hi);
    std::vector<float> v (n);
    for (auto& x : v)
        x = dist (rng);
    return v;
}

// Lengths 1 to 40 reach each short remainder after a vector loop. The longer ones sit on or beside
// powers of two, where block boundaries are likely, and 32775 and 70001 leave odd remainders after
// many blocks. The list is built on the first call and lives until the program ends, so the
// returned reference stays valid.
const std::vector<int>& SumLengths()
{
    static const std::vector<int> lengths = []
    {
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
    // A sentinel shared by the two entries that report an index. It is never reset, so the check
    // after each case also catches a write made by an earlier one.
    int index = 77;
    const float kUntouched = -123.0f;
    struct Case
    {
        const char* what;
        // Brings the different signatures down to one shape, source, destination and length, so
        // the same six calls can be made on each entry.
        std::function<KernelStatus_t (const float* src, float* dst, int len)> call;
    };
    // The lambdas capture c, in and index by reference and are therefore valid only inside this
    // test. The two dot cases put the null pointer into the first and the second source in turn,
    // since one case alone would leave the other argument unchecked.
    const std::vector<Case> cases = {
        { "mean", [&] (const float* s, float* d, int n)
          { return c.mean (s, n, d, 1); } },
        { "stdDev", [&] (const float* s, float* d, int n)
          { return c.stdDev (s, n, d, 1); } },
        { "norm", [&] (const float* s, float* d, int n)
          { return c.norm (s, n, d); } },
        { "dot src1", [&] (const float* s, float* d, int n)
          { return c.dot (s, in, n, d); } },
        { "dot src2", [&] (const float* s, float* d, int n)
          { return c.dot (in, s, n, d); } },
        { "maxWithIndex", [&] (const float* s, float* d, int n)
          { return c.maxWithIndex (s, n, d, &index); } },
        { "minWithIndex", [&] (const float* s, float* d, int n)
          { return c.minWithIndex (s, n, d, &index); } },
        { "maxWithIndex, no index", [&] (const float* s, float* d, int n)
          { return c.maxWithIndex (s, n, d, nullptr); } },
        { "minValue", [&] (const float* s, float* d, int n)
          { return c.minValue (s, n, d); } },
        { "maxInPlace", [&] (const float* s, float* d, int n)
          { return c.maxInPlace (s, d, n); } },
        { "phase", [&] (const float* s, float* d, int n)
          { return c.phase (s, d, n); } },
        { "mulPacked", [&] (const float* s, float* d, int n)
          { return c.mulPacked (s, d, n); } },
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE (k.what);
        // Refilled for each case, so that a stray write is reported under the entry that made it
        // and not under the ones that follow.
        for (float& o : out)
            o = kUntouched;
        EXPECT_EQ (k.call (nullptr, out, 4), kKernelNullPointer);
        // Null pointer and bad length together: the pointer error must win, which fixes the order
        // of the two checks inside a kernel.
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
                // Seeding with the length gives each length its own data, while all offsets and
                // hints at that length see the same values. The range -1 to 3 has a mean near 1,
                // so the sum grows with the length and does not hover around zero.
                PlacedFloats src (Uniform (static_cast<size_t> (len), -1.0f, 3.0f, static_cast<unsigned> (len)), offset);
                double sum = 0.0, sumAbs = 0.0;
                for (float x : src.Values())
                {
                    sum += x;
                    // The magnitudes are summed apart from the signed values because rounding
                    // errors grow with the size of what is added, even where positive and negative
                    // elements cancel in the sum.
                    sumAbs += std::fabs (x);
                }
                float mean = 0.0f;
                ASSERT_EQ (Copy().mean (src.data(), len, &mean, hint), kKernelOk);
                // An upper bound on the single-precision additions that one lane makes. With hint
                // 1 and 70001 elements it is 2048 + 16 = 2064, and with 5 elements it is 21. The
                // double path gets a flat 4 at any length.
                const double lanes = hint == 1 ? std::min (len, 2048) + 16.0 : 4.0;
                // The first term covers the additions, the second the two final roundings, and
                // dividing by len turns an error of the sum into one of the mean. For a single
                // element x with hint 0 this is (4 + 2) * 2^-24 * |x|.
                const double tol = (sumAbs * kEps * lanes + std::fabs (sum) * 2.0 * kEps) / len;
                EXPECT_NEAR (mean, sum / len, tol);
            }
}

TEST_P (VecStatsTest, MeanEdgeCases)
{
    const StatsCopy& c = Copy();
    const std::vector<float> quarter = { 1.0f, 2.0f, 3.0f, 4.0f };
    const float big = 33554432.0f; // 2^25
    // Floats near 2^25 are 4 apart, so 2^25 + 10 lies midway between + 8 and + 12 and goes to the
    // even neighbour, + 8. The quotient is then 6710888. Dividing the unrounded sum would give
    // 6710888.4, which rounds to 6710888.5 as a float, so the check shows whether the sum was
    // rounded first.
    const std::vector<float> rounding = { big, 5.0f, 2.0f, 2.0f, 1.0f };
    float mean = 0.0f;
    // The inputs in this loop are small enough that the choice of kernel must not matter, so hint
    // 1 and the others share one set of expectations.
    for (int hint : { 0, 1, 2, -1 })
    {
        SCOPED_TRACE (hint);
        ASSERT_EQ (c.mean (quarter.data(), 4, &mean, hint), kKernelOk);
        EXPECT_EQ (mean, 2.5f);
        const float negZero = -0.0f;
        ASSERT_EQ (c.mean (&negZero, 1, &mean, hint), kKernelOk);
        // Compared as bits because -0 == +0 holds for floats, and a plain comparison would accept
        // either sign.
        EXPECT_EQ (FloatBits (mean), 0u) << "-0 is added to accumulators that start at +0";
        const float nanIn[3] = { 1.0f, std::numeric_limits<float>::quiet_NaN(), 2.0f };
        ASSERT_EQ (c.mean (nanIn, 3, &mean, hint), kKernelOk);
        EXPECT_TRUE (std::isnan (mean));
    }
    // The sum is rounded to single precision before the division: 2^25 + 10
    // becomes 2^25 + 8.
    for (int hint : { 0, 2, -1 })
    {
        ASSERT_EQ (c.mean (rounding.data(), 5, &mean, hint), kKernelOk);
        EXPECT_EQ (mean, static_cast<float> ((33554432.0 + 8.0) / 5.0)) << hint;
    }
    // Every hint but 1 sums in double: 2^24 among 1023 ones sums to
    // 2^24 + 1023 exactly, 2^24 + 1024 in single precision, mean 16385; the
    // blocked kernel's single-precision lane that holds 2^24 drops the ones
    // it adds after it, so its mean differs.
    std::vector<float> ones (1024, 1.0f);
    // Floats from 2^24 upward are 2 apart, so 2^24 + 1 is a tie that falls back to 2^24. A
    // single-precision lane that already holds this value therefore never grows by adding ones,
    // however many follow.
    ones[500] = 16777216.0f;
    // Eight starts one float apart cover each float position within 32 bytes. Moving the start
    // changes which elements share a lane with the large one and where the leading elements end.
    for (size_t offset : { 0, 4, 8, 12, 16, 20, 24, 28 })
    {
        SCOPED_TRACE (::testing::Message() << "offset " << offset);
        PlacedFloats p (ones, offset);
        ASSERT_EQ (c.mean (p.data(), 1024, &mean, 1), kKernelOk);
        // A check on the example itself. If the blocked kernel also gave 16385 at some offset, the
        // comparisons below would pass whichever kernel had run.
        ASSERT_NE (mean, 16385.0f) << "the blocked kernel must tell itself apart here";
        for (int hint : { 0, 2, -1 })
        {
            ASSERT_EQ (c.mean (p.data(), 1024, &mean, hint), kKernelOk);
            EXPECT_EQ (mean, 16385.0f) << "hint " << hint;
        }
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
        // A single element has no sample deviation and is refused with an error status, which the
        // argument test covers.
        if (len < 2)
            continue;
        for (size_t offset : StatsOffsets())
            for (int hint : { 0, 1 })
            {
                SCOPED_TRACE (testing::Message() << "len " << len << " offset " << offset << " hint " << hint);
                PlacedFloats src (Uniform (static_cast<size_t> (len), -1.0f, 1.0f, 7u * static_cast<unsigned> (len)), offset);
                const std::vector<float> v = src.Values();
                // The reference takes two passes, first the mean and then the squared distances
                // from it. It thus shares neither the formula n*Q - S*S nor its cancellation with
                // the kernels it judges.
                double mean = 0.0;
                for (float x : v)
                    mean += x;
                mean /= len;
                double ss = 0.0;
                for (float x : v)
                    ss += (x - mean) * (x - mean);
                // Division by len - 1, the sample deviation. Dividing by len would be far outside
                // the tolerance at short lengths: for two elements the result would be smaller by
                // a factor of sqrt 2.
                const double ref = std::sqrt (ss / (len - 1));
                float sd = 0.0f;
                ASSERT_EQ (Copy().stdDev (src.data(), len, &sd, hint), kKernelOk);
                // The absolute 1e-7 keeps the tolerance from vanishing when the deviation is tiny,
                // as it can be for two elements that happen to lie close together.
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
    // The results are compared exactly. For (1, 3), n*Q - S*S is 2*10 - 16 = 4, and 4 / (2*1) = 2
    // gives sqrt 2. A NaN or an infinity in the input yields 0 with a success status, so a caller
    // can't tell such data from a constant array by the result alone.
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
                // Starts at -1, which no deviation can be, so a kernel that returns success
                // without storing anything does not pass for one that stored 0.
                float sd = -1.0f;
                ASSERT_EQ (c.stdDev (src.data(), static_cast<int> (k.data.size()), &sd, hint), kKernelOk);
                EXPECT_EQ (sd, k.expected);
            }
    // A NaN deep in a long array, past the first blocks.
    std::vector<float> longData = Uniform (5000, -1.0f, 1.0f, 3u);
    // The short cases above may never leave the code for leading or trailing elements. Here the
    // NaN has to survive from the middle of the main loop to the end for the result to become 0.
    longData[4321] = nan;
    for (int hint : { 0, 1 })
    {
        float sd = -1.0f;
        ASSERT_EQ (c.stdDev (longData.data(), 5000, &sd, hint), kKernelOk);
        EXPECT_EQ (sd, 0.0f);
    }
    // Every hint but 1 takes the double kernel: 0, then 4096 among ones. Both
    // kernels subtract the first element before squaring; the square 2^24
    // makes the blocked kernel's single-precision lane drop the squares of the
    // ones added after it, so only the double kernel's result is the same for
    // hints 0, 2 and -1.
    std::vector<float> ones (1024, 1.0f);
    // With a first element of 0 the subtraction changes nothing, so the ones keep the square 1 and
    // 4096 keeps the square 2^24. Were the first element 1 as well, the other ones would become 0
    // and no lane would have anything to lose.
    ones[0] = 0.0f;
    ones[500] = 4096.0f;
    for (size_t offset : { 0, 4, 8, 12, 16, 20, 24, 28 })
    {
        SCOPED_TRACE (::testing::Message() << "offset " << offset);
        PlacedFloats p (ones, offset);
        float viaDouble = 0.0f, viaBlocks = 0.0f;
        ASSERT_EQ (c.stdDev (p.data(), 1024, &viaDouble, 0), kKernelOk);
        ASSERT_EQ (c.stdDev (p.data(), 1024, &viaBlocks, 1), kKernelOk);
        // Guards the example as in the mean test: if both kernels gave the same value, the
        // comparison of hints 2 and -1 with hint 0 would prove nothing.
        ASSERT_NE (viaDouble, viaBlocks) << "the example must tell the two kernels apart";
        for (int hint : { 2, -1 })
        {
            float sd = 0.0f;
            ASSERT_EQ (c.stdDev (p.data(), 1024, &sd, hint), kKernelOk);
            // Bit equality is fair here because the same kernel on the same data at the same
            // address must repeat its result exactly. A tolerance could hide a switch to the
            // blocked kernel.
            EXPECT_EQ (FloatBits (sd), FloatBits (viaDouble)) << "hint " << hint;
        }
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
                // The square, 4e38, is above the largest float, about 3.4e38. The value stands in
                // the middle and not first, so subtracting the first element, which is 0, leaves
                // it at full size.
                v[len / 2] = 2e19f;
                // One value v among n - 1 zeros has the mean v / n and the squared distances
                // v*v*(1 - 1/n) in total. Divided by n - 1 that is v*v / n, hence v / sqrt n.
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
    // Unlike the deviation, the norm is expected to overflow: 1e20 squared exceeds the float
    // range, and the result is infinity with a success status. The other cases have small whole
    // squares, so each summation order gives the same exact total before the root.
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
            // The bound is relative and grows with the length. At 8 elements it is 7 * 2^-24 of
            // the norm, which leaves room above the halved error of the sum for the root and the
            // final rounding.
            EXPECT_NEAR (norm, ref, ref * kEps * (len / 8.0 + 6.0)) << "len " << len << " offset " << offset;
        }
}

// Small integers multiply and add exactly in single precision, so every
// summation order must give the exact sum, whatever the two start addresses.
TEST_P (VecStatsTest, DotProductIsExactForSmallIntegers)
{
    std::mt19937 rng (5);
    // A product is at most 64 in magnitude, so 1001 of them stay within 64064, far below 2^24,
    // where floats stop holding every integer. No partial sum in any lane can round.
    std::uniform_int_distribution<int> dist (-8, 8);
    // The first four starts are one float apart, and the last puts the floats off their natural
    // alignment. All 25 pairs are tried because the two operands may need different loads:
    // aligning one says nothing about the other.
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
                // A different seed from the first operand's. With equal seeds each product would
                // be a square, the sum could not cancel, and sign errors would go unnoticed.
                PlacedFloats pb (Uniform (static_cast<size_t> (len), -1.0f, 1.0f, 2u), ob);
                const std::vector<float> a = pa.Values(), b = pb.Values();
                double ref = 0.0, absSum = 0.0;
                for (size_t i = 0; i < a.size(); ++i)
                {
                    ref += static_cast<double> (a[i]) * b[i];
                    // The signed products may nearly cancel, so a tolerance relative to ref could
                    // shrink to almost nothing while the rounding errors do not.
                    absSum += std::fabs (static_cast<double> (a[i]) * b[i]);
                }
                float dot = 0.0f;
                ASSERT_EQ (Copy().dot (pa.data(), pb.data(), len, &dot), kKernelOk);
                EXPECT_NEAR (dot, ref, absSum * kEps * (len / 12.0 + 16.0)) << "len " << len << " offsets " << oa << ", " << ob;
            }
}

// The norm family nothing in the engine calls: 16-bit results exact (the
// square of -32768 and differences up to 65535 included), the largest
// absolute values exact, sums within the single-precision (float) or double
// rounding of len additions of the magnitudes.
TEST_P (VecStatsNormTest, NormFamily)
{
    const StatsCopy& c = Copy();
    std::mt19937 rng (41);
    std::uniform_int_distribution<int> i16 (-32768, 32767);
    std::uniform_real_distribution<double> real (-4.0, 4.0);
    std::vector<int> lengths;
    for (int n = 1; n <= 20; ++n)
        lengths.push_back (n);
    lengths.push_back (1001);
    for (int len : lengths)
    {
        SCOPED_TRACE (len);
        const size_t n = static_cast<size_t> (len);
        // One element more than the length, so that the pass starting one element later still has
        // n valid elements.
        std::vector<int16_t> a (n + 1), b (n + 1);
        std::vector<float> fa (n), fb (n);
        std::vector<double> da (n), db (n);
        for (size_t i = 0; i <= n; ++i)
        {
            // The two patterns meet first at i = 31, where 31 % 7 is 3 and 31 % 5 is 1. There the
            // difference is -32768 - 32767 = -65535, and its square, 4294836225, exceeds a signed
            // 32-bit integer. Only the length 1001 gets that far; the short lengths still meet
            // -32768 alone from i = 3 on.
            a[i] = static_cast<int16_t> (i % 7 == 3 ? -32768 : i16 (rng));
            b[i] = static_cast<int16_t> (i % 5 == 1 ? 32767 : i16 (rng));
        }
        for (size_t i = 0; i < n; ++i)
        {
            da[i] = real (rng);
            db[i] = real (rng);
            fa[i] = static_cast<float> (da[i]);
            fb[i] = static_cast<float> (db[i]);
        }
        // Start 2 bytes past the vectors' alignment as well.
        for (size_t skew : { size_t (0), size_t (1) })
        {
            const int16_t* pa = a.data() + skew;
            const int16_t* pb = b.data() + skew;
            long long maxAbs = 0, sumAbs = 0, sumSq = 0, dMax = 0, dAbs = 0, dSq = 0;
            for (size_t i = 0; i < n; ++i)
            {
                // Widened before the arithmetic, since neither |-32768| nor a difference of two
                // 16-bit values need fit in 16 bits.
                const long long x = pa[i], d = static_cast<long long> (pa[i]) - pb[i];
                maxAbs = std::max (maxAbs, std::llabs (x));
                sumAbs += std::llabs (x);
                sumSq += x * x;
                dMax = std::max (dMax, std::llabs (d));
                dAbs += std::llabs (d);
                dSq += d * d;
            }
            int32_t r32 = -1;
            int64_t r64 = -1;
            c.normInfI16 (pa, len, &r32);
            EXPECT_EQ (r32, maxAbs);
            c.normL1I16 (pa, len, &r32);
            // Compared as unsigned 32-bit values. The largest possible sum at these lengths is
            // 1001 * 32768 = 32800768, so nothing wraps here.
            EXPECT_EQ (static_cast<uint32_t> (r32), static_cast<uint32_t> (sumAbs));
            c.normL2SqI16 (pa, len, &r64);
            EXPECT_EQ (r64, sumSq);
            c.diffInfI16 (pa, pb, len, &r64);
            EXPECT_EQ (r64, dMax);
            c.diffL1I16 (pa, pb, len, &r64);
            EXPECT_EQ (r64, dAbs);
            c.diffL2SqI16 (pa, pb, len, &r64);
            EXPECT_EQ (r64, dSq);
        }
        // The names are close: dMax, dAbs and dSq belong to the differences of the float arrays,
        // dmaxAbs, dsumAbs and dsumSq to the double array itself, and ddMax, ddAbs and ddSq to the
        // differences of the double arrays.
        double maxAbs = 0, sumAbs = 0, dMax = 0, dAbs = 0, dSq = 0, dmaxAbs = 0, dsumAbs = 0, dsumSq = 0, ddMax = 0, ddAbs = 0, ddSq = 0;
        for (size_t i = 0; i < n; ++i)
        {
            // The float difference is rounded to single precision before it is widened. A
            // reference subtracted in double could differ from the kernel's largest difference in
            // the last bits, and that one is compared exactly.
            const double x = fa[i], d = static_cast<double> (fa[i] - fb[i]);
            maxAbs = std::max (maxAbs, std::fabs (x));
            sumAbs += std::fabs (x);
            dMax = std::max (dMax, std::fabs (d));
            dAbs += std::fabs (d);
            dSq += d * d;
            dmaxAbs = std::max (dmaxAbs, std::fabs (da[i]));
            dsumAbs += std::fabs (da[i]);
            dsumSq += da[i] * da[i];
            const double dd = da[i] - db[i];
            ddMax = std::max (ddMax, std::fabs (dd));
            ddAbs += std::fabs (dd);
            ddSq += dd * dd;
        }
        const double fTol = kEps * (len + 2);
        // 1e-15 is about nine times 2^-53, the rounding error of one double addition, so this
        // leaves more slack per addition than the float tolerance does.
        const double dTol = 1e-15 * (len + 2);
        float rf = -1.0f;
        c.normInf (fa.data(), len, &rf);
        EXPECT_EQ (rf, maxAbs);
        c.normL1 (fa.data(), len, &rf);
        EXPECT_NEAR (rf, sumAbs, sumAbs * fTol);
        c.diffInf (fa.data(), fb.data(), len, &rf);
        EXPECT_EQ (rf, dMax);
        c.diffL1 (fa.data(), fb.data(), len, &rf);
        EXPECT_NEAR (rf, dAbs, dAbs * fTol);
        c.diffL2Sq (fa.data(), fb.data(), len, &rf);
        EXPECT_NEAR (rf, dSq, dSq * fTol * 2);
        double rd = -1.0;
        c.normInfD (da.data(), len, &rd);
        EXPECT_EQ (rd, dmaxAbs);
        c.normL1D (da.data(), len, &rd);
        EXPECT_NEAR (rd, dsumAbs, dsumAbs * dTol);
        c.normL2SqD (da.data(), len, &rd);
        EXPECT_NEAR (rd, dsumSq, dsumSq * dTol);
        c.diffInfD (da.data(), db.data(), len, &rd);
        EXPECT_EQ (rd, ddMax);
        c.diffL1D (da.data(), db.data(), len, &rd);
        EXPECT_NEAR (rd, ddAbs, ddAbs * dTol);
        c.diffL2SqD (da.data(), db.data(), len, &rd);
        EXPECT_NEAR (rd, ddSq, ddSq * dTol);
    }
}

// The SSE3 copy's dot products of other types and layouts (no engine
// operation calls them): 16-bit sums exact (the pair sum 2^31 of two
// (-32768)^2 products included), double sums within 1e-15 of the magnitudes
// per addition, single-precision complex sums within 2^-24 per addition, and
// the scaled integer forms rounded to nearest (ties to even) and saturated
// under any rounding mode of the caller.
TEST (VecDotVariantsTest, Sse3DotProductFamily)
{
    // These kernels are called by name, without the table of copies, so the test itself must keep
    // SSE3 instructions off a processor that lacks them.
    if (! __builtin_cpu_supports ("sse3"))
        GTEST_SKIP();
    std::mt19937 rng (61);
    std::uniform_int_distribution<int> i16 (-32768, 32767);
    std::uniform_real_distribution<float> f (-2.0f, 2.0f);
    for (uint32_t len : { 1u, 5u, 6u, 7u, 8u, 9u, 16u, 17u, 1000u })
    {
        SCOPED_TRACE (len);
        const size_t n = len;
        std::vector<int16_t> a (2 * n + 1), b (2 * n + 1);
        for (size_t i = 0; i < a.size(); ++i)
        {
            // At multiples of 3 both operands are -32768 and their product is 2^30. A 32-bit
            // running sum could hold only one such product before overflowing on the second.
            a[i] = static_cast<int16_t> (i % 3 == 0 ? -32768 : i16 (rng));
            b[i] = static_cast<int16_t> (i % 3 == 0 ? -32768 : i16 (rng));
        }
        // Three readings of the same arrays. The plain dot product uses the first n elements of
        // each, the real by complex form pairs n elements of a with n interleaved pairs of b, and
        // the complex form takes pairs from both. The complex product is a*b without conjugating
        // either side: (p + qi)(r + si) = (pr - qs) + (ps + qr)i.
        long long dot = 0, rcRe = 0, rcIm = 0, cRe = 0, cIm = 0;
        for (size_t i = 0; i < n; ++i)
        {
            dot += static_cast<long long> (a[i]) * b[i];
            rcRe += static_cast<long long> (a[i]) * b[2 * i];
            rcIm += static_cast<long long> (a[i]) * b[2 * i + 1];
            cRe += static_cast<long long> (a[2 * i]) * b[2 * i] - static_cast<long long> (a[2 * i + 1]) * b[2 * i + 1];
            cIm += static_cast<long long> (a[2 * i]) * b[2 * i + 1] + static_cast<long long> (a[2 * i + 1]) * b[2 * i];
        }
        int64_t r64[2] = {};
        VecDotProductInt16ToInt64Kernel_Sse3 (a.data(), b.data(), len, r64);
        EXPECT_EQ (r64[0], dot);
        VecDotProductInt16ToInt64AltKernel_Sse3 (a.data(), b.data(), len, r64);
        EXPECT_EQ (r64[0], dot);
        VecDotProductRealComplexInt16ToInt64Kernel_Sse3 (a.data(), b.data(), len, r64);
        EXPECT_EQ (r64[0], rcRe);
        EXPECT_EQ (r64[1], rcIm);
        VecDotProductComplexInt16ToInt64Kernel_Sse3 (a.data(), b.data(), len, r64);
        EXPECT_EQ (r64[0], cRe);
        EXPECT_EQ (r64[1], cIm);

        std::vector<float> x (2 * n), y (2 * n);
        for (size_t i = 0; i < 2 * n; ++i)
        {
            x[i] = f (rng);
            y[i] = f (rng);
        }
        long double fd = 0, fdAbs = 0, rr = 0, ri = 0, cr = 0, ci = 0, mag = 0;
        for (size_t i = 0; i < n; ++i)
        {
            const long double xr = x[2 * i], xi = x[2 * i + 1], yr = y[2 * i], yi = y[2 * i + 1];
            fd += static_cast<long double> (x[i]) * y[i];
            fdAbs += std::fabs (static_cast<long double> (x[i]) * y[i]);
            rr += static_cast<long double> (x[i]) * yr;
            ri += static_cast<long double> (x[i]) * yi;
            cr += xr * yr - xi * yi;
            ci += xr * yi + xi * yr;
            mag += std::fabs (xr * yr) + std::fabs (xi * yi) + std::fabs (xr * yi) + std::fabs (xi * yr);
        }
        // One tolerance serves the real and the complex forms, taken from the magnitudes of both.
        // It uses magnitudes because the real part of a complex product is a difference and may
        // cancel.
        const double dTol = static_cast<double> (mag + fdAbs) * 1e-15 * (len + 2);
        const double fTol = static_cast<double> (mag + fdAbs) * kEps * (len + 2);
        double d[2] = {};
        // This kernel reads floats but is held to the double tolerance, so converting to double
        // only after summing in single precision would fail at the longer lengths.
        VecDotProductToDoubleKernel_Sse3 (x.data(), y.data(), len, d);
        EXPECT_NEAR (d[0], static_cast<double> (fd), dTol);
        VecDotProductRealComplexToDoubleKernel_Sse3 (x.data(), y.data(), len, d);
        EXPECT_NEAR (d[0], static_cast<double> (rr), dTol);
        EXPECT_NEAR (d[1], static_cast<double> (ri), dTol);
        VecDotProductComplexToDoubleKernel_Sse3 (x.data(), y.data(), len, d);
        EXPECT_NEAR (d[0], static_cast<double> (cr), dTol);
        EXPECT_NEAR (d[1], static_cast<double> (ci), dTol);
        float r[2] = {};
        VecDotProductRealComplexKernel_Sse3 (x.data(), y.data(), len, r);
        EXPECT_NEAR (r[0], static_cast<double> (rr), fTol);
        EXPECT_NEAR (r[1], static_cast<double> (ri), fTol);
        VecDotProductComplexKernel_Sse3 (x.data(), y.data(), len, r);
        EXPECT_NEAR (r[0], static_cast<double> (cr), fTol);
        EXPECT_NEAR (r[1], static_cast<double> (ci), fTol);
        // Widening a float to double is exact, so the references computed above hold for the
        // double kernels without being summed again.
        std::vector<double> xd (x.begin(), x.end()), yd (y.begin(), y.end());
        VecDotProductDoubleKernel_Sse3 (xd.data(), yd.data(), len, d);
        EXPECT_NEAR (d[0], static_cast<double> (fd), dTol);
        VecDotProductRealComplexDoubleKernel_Sse3 (xd.data(), yd.data(), len, d);
        EXPECT_NEAR (d[0], static_cast<double> (rr), dTol);
        EXPECT_NEAR (d[1], static_cast<double> (ri), dTol);
        VecDotProductComplexDoubleKernel_Sse3 (xd.data(), yd.data(), len, d);
        EXPECT_NEAR (d[0], static_cast<double> (cr), dTol);
        EXPECT_NEAR (d[1], static_cast<double> (ci), dTol);
    }
    // Scaled integer forms: 2.5 goes to 2 and 3.5 to 4 even when the caller
    // rounds toward zero; sums beyond the range saturate.
    const int32_t ia[4] = { 5, 7, 2147483647, 2147483647 };
    const int32_t ib[4] = { 1, 1, 2, 2 };
    const int16_t ha[2] = { 7, -3 };
    int32_t out[2] = {};
    const double half = 0.5;
    // The rounding mode belongs to the thread, not to this test, so it is saved here and put back
    // at the end. The checks in between must stay EXPECT: a failing ASSERT would return early and
    // leave later tests rounding toward zero.
    const unsigned saved = _mm_getcsr();
    // Both rounding-control bits of MXCSR set means round toward zero, under which a kernel
    // relying on the caller's mode would truncate.
    _mm_setcsr ((saved & ~0x6000u) | 0x6000u);
    VecDotProductInt32ScaledKernel_Sse3 (ia, ib, 1, out, &half);
    EXPECT_EQ (out[0], 2);
    // 7 * 1 * 0.5 = 3.5 is the telling case, since truncation would give 3. The 2.5 before it
    // becomes 2 either way, but it rules out rounding halves upward.
    VecDotProductInt32ScaledKernel_Sse3 (ia + 1, ib, 1, out, &half);
    EXPECT_EQ (out[0], 4);
    // (2147483647 * 2 + 2147483647 * 2) * 0.5 = 4294967294, about twice the largest 32-bit value,
    // so the result must clamp and not wrap.
    VecDotProductInt32ScaledKernel_Sse3 (ia + 2, ib + 2, 2, out, &half);
    EXPECT_EQ (out[0], 2147483647);
    VecDotProductInt16Int32ScaledKernel_Sse3 (ha, ib, 2, out, &half);
    EXPECT_EQ (out[0], 2); // (7 - 3) / 2
    // The exact values are 12.5 and 17.5, two ties that go to the even neighbours 12 and 18.
    // Truncation would give 12 and 17.
    VecDotProductRealComplexInt32ScaledKernel_Sse3 (ia, ia, 1, out, &half); // 5 * (5, 7) / 2
    EXPECT_EQ (out[0], 12);
    EXPECT_EQ (out[1], 18);
    // The real part is (25 - 49) / 2 = -12 and the imaginary part 2 * 35 / 2 = 35, both exact, so
    // only signs and pairing are at stake here.
    VecDotProductComplexInt32ScaledKernel_Sse3 (ia, ia, 1, out, &half); // (5 + 7i)^2 / 2
    EXPECT_EQ (out[0], -12);
    EXPECT_EQ (out[1], 35);
    // The kernels have to hand the caller's rounding mode back after rounding in their own.
    EXPECT_EQ (_mm_getcsr() & 0x6000u, 0x6000u);
    _mm_setcsr (saved);
}

// Sums and deviations of other types (no engine operation calls them), in the
// two SSE copies: 16-bit sums exact, double ones within 1e-15 per addition,
// the blocked complex sum within 2^-24 per single-precision addition.
TEST (VecStatsVariantsTest, SumsAndDeviationsOfOtherTypes)
{
    // One row per build. The rows below are filled by position, so their order must follow the
    // fields. The signatures are not uniform: some take the length before the result and others
    // after it.
    struct Copy
    {
        const char* name;
        bool supported;
        void (*sumD) (const double*, int, double*);
        void (*sumI16) (const int16_t*, double*, int);
        void (*sumCI16) (const int16_t*, double*, int);
        void (*sumC) (const float*, int, double*);
        void (*sumCBlocked) (const float*, int, double*);
        void (*sumCD) (const double*, int, double*);
        int32_t (*convert) (double, int);
        void (*convertPair) (const double*, int32_t*, int);
        void (*stdDevD) (const double*, int, double*);
        void (*stdDevI16) (const int16_t*, int, int32_t*, int);
    };
    const Copy copies[] = {
        { "Sse41", __builtin_cpu_supports ("sse4.1") != 0, VecSumDoubleArrayKernel_Sse41, VecSumInt16Kernel_Sse41, VecSumComplexInt16Kernel_Sse41, VecSumComplexKernel_Sse41, VecSumComplexBlockedKernel_Sse41, VecSumComplexDoubleKernel_Sse41, VecConvertDoubleToInt32Scaled_Sse41, VecConvertDoublePairToInt32Scaled_Sse41, VecStandardDeviationDoubleArrayKernel_Sse41, VecStandardDeviationInt16ScaledKernel_Sse41 },
        { "Sse3", __builtin_cpu_supports ("sse3") != 0, VecSumDoubleArrayKernel_Sse3, VecSumInt16Kernel_Sse3, VecSumComplexInt16Kernel_Sse3, VecSumComplexKernel_Sse3, VecSumComplexBlockedKernel_Sse3, VecSumComplexDoubleKernel_Sse3, VecConvertDoubleToInt32Scaled_Sse3, VecConvertDoublePairToInt32Scaled_Sse3, VecStandardDeviationDoubleArrayKernel_Sse3, VecStandardDeviationInt16ScaledKernel_Sse3 },
    };
    std::mt19937 rng (71);
    std::uniform_int_distribution<int> i16 (-32768, 32767);
    for (const Copy& c : copies)
    {
        // Only this row is skipped, so a processor with SSE3 but without SSE4.1 still tests the
        // SSE3 copy.
        if (! c.supported)
            continue;
        SCOPED_TRACE (c.name);
        for (int len : { 2, 3, 5, 17, 40000, 140000 })
        {
            SCOPED_TRACE (len);
            const size_t n = static_cast<size_t> (len);
            std::vector<int16_t> w (2 * n);
            // At the longest length each element is -32768, so the sum is -4587520000, below the
            // 32-bit minimum of -2147483648. The real and imaginary sums reach the same value, so
            // a kernel that never widens its 32-bit partial sums must fail here.
            for (auto& x : w)
                x = static_cast<int16_t> (len == 140000 ? -32768 : i16 (rng));
            const std::vector<float> f = Uniform (2 * n, -1.0f, 3.0f, static_cast<unsigned> (len));
            // An exact widening of the float data, which lets one set of references judge the
            // float and the double sums alike.
            const std::vector<double> d (f.begin(), f.end());
            long long si = 0, sre = 0, sim = 0;
            long double sd = 0, sdAbs = 0, cre = 0, cim = 0, mean = 0;
            for (size_t i = 0; i < n; ++i)
            {
                // The plain sums cover only the first n of the 2n elements, while the complex ones
                // walk all of them as interleaved pairs.
                si += w[i];
                sre += w[2 * i];
                sim += w[2 * i + 1];
                sd += d[i];
                sdAbs += std::fabs (d[i]);
                cre += d[2 * i];
                cim += d[2 * i + 1];
            }
            mean = sd / len;
            long double ss = 0;
            for (size_t i = 0; i < n; ++i)
                ss += (d[i] - mean) * (d[i] - mean);
            double r[2] = {};
            c.sumI16 (w.data(), r, len);
            EXPECT_EQ (r[0], static_cast<double> (si));
            c.sumCI16 (w.data(), r, len);
            EXPECT_EQ (r[0], static_cast<double> (sre));
            EXPECT_EQ (r[1], static_cast<double> (sim));
            const double dTol = static_cast<double> (sdAbs) * 2 * 1e-15 * (len + 2);
            c.sumD (d.data(), len, r);
            EXPECT_NEAR (r[0], static_cast<double> (sd), dTol);
            c.sumCD (d.data(), len, r);
            EXPECT_NEAR (r[0], static_cast<double> (cre), dTol);
            EXPECT_NEAR (r[1], static_cast<double> (cim), dTol);
            // Float input, but held to the double tolerance: this form has to accumulate in
            // double, unlike the blocked one below.
            c.sumC (f.data(), len, r);
            EXPECT_NEAR (r[0], static_cast<double> (cre), dTol);
            EXPECT_NEAR (r[1], static_cast<double> (cim), dTol);
            c.sumCBlocked (f.data(), len, r);
            // The same lane bound as for the blocked mean: up to 2048 elements and a few more,
            // each addition off by at most 2^-24 of the magnitude.
            EXPECT_NEAR (r[0], static_cast<double> (cre), static_cast<double> (sdAbs) * 2 * kEps * (std::min (len, 2048) + 16));
            EXPECT_NEAR (r[1], static_cast<double> (cim), static_cast<double> (sdAbs) * 2 * kEps * (std::min (len, 2048) + 16));
            c.stdDevD (d.data(), len, r);
            const double refSd = static_cast<double> (std::sqrt (ss / (len - 1)));
            EXPECT_NEAR (r[0], refSd, refSd * 1e-12);
        }
        // 16-bit deviation scaled by 2^-s: (0, 2000) has 1414.21..., halved 707.1.
        const int16_t pair[2] = { 0, 2000 };
        int32_t sdI = -1;
        c.stdDevI16 (pair, 2, &sdI, 0);
        EXPECT_EQ (sdI, 1414);
        c.stdDevI16 (pair, 2, &sdI, 1);
        EXPECT_EQ (sdI, 707);
        // A negative shift multiplies: 1414.2 * 2^30 is far above the 32-bit range, so the result
        // clamps to the maximum.
        c.stdDevI16 (pair, 2, &sdI, -30);
        EXPECT_EQ (sdI, 2147483647);
        // Conversions: 2^-s scaling, clamping, the current rounding mode.
        EXPECT_EQ (c.convert (10.0, 1), 5);
        EXPECT_EQ (c.convert (5.0, -2), 20);
        EXPECT_EQ (c.convert (1e300, 0), 2147483647);
        EXPECT_EQ (c.convert (-1e300, 0), -2147483647 - 1);
        EXPECT_EQ (c.convert (5.0, 1), 2) << "2.5 to even under round to nearest";
        const double values[2] = { 7.0, -7.0 };
        int32_t pairOut[2] = {};
        c.convertPair (values, pairOut, 1);
        // 7 / 2 = 3.5 and -7 / 2 = -3.5 are ties that go to the even neighbours 4 and -4.
        // Truncation would give 3 and -3.
        EXPECT_EQ (pairOut[0], 4);
        EXPECT_EQ (pairOut[1], -4);
    }
}

// Range leaves out its end value, so the + 1 is what brings the SSE2 row in. The norm tests stop
// before kStatsCopyCount, as their entries have no SSE2 build to call.
INSTANTIATE_TEST_SUITE_P (Copies, VecStatsTest, ::testing::Range (0, kStatsSse2Row + 1), StatsCopyName);
INSTANTIATE_TEST_SUITE_P (Copies, VecStatsNormTest, ::testing::Range (0, kStatsCopyCount), StatsCopyName);

} // namespace
