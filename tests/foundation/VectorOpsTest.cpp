/*
 * Checks the routines reached through the global table TrvfVectorOps, first its installation, then
 * the behaviour shared by the levels this processor has, then particulars of the generic level.
 * Inputs come from seeded random data or small hand-made cases, results are compared with
 * references computed mostly in double, and guarded buffers reveal writes outside the output. The
 * table and its level are state shared by the whole process. A test that lowers the level
 * therefore has to install the best one again with a cap of -2, because -1 leaves a lowered table
 * as it is.
 */
#include "GuardedBuffer.h"
#include "TrvfVectorOps.h"
#include "VectorOpsLevels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <vector>

namespace
{
// Rounded to float this is about 3.14159274, slightly more than pi. The range checks on phases
// compare with this float, not with the exact value.
const float kPi = 3.14159265358979323846f;
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();
// The lengths lie around multiples of 4 and 16, so that runs end with no remainder (16), one
// element over (17, 33) or one short (3, 15). Length 0 covers the empty array.
const std::vector<int> kLengths = { 0, 1, 3, 4, 15, 16, 17, 33, 1000 };

// The fixed seed makes a failing case repeatable with the same standard library.
std::vector<float> RandomFloats (int n, float lo, float hi, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (lo, hi);
    std::vector<float> v (static_cast<size_t> (n));
    for (float& x : v)
        x = dist (rng);
    return v;
}

// Within `ulps` units in the last place of the expected value (NaN matches NaN).
::testing::AssertionResult NearUlps (double expected, float actual, double ulps)
{
    // NaN compares unequal to everything, itself included, so the distance test below could not
    // accept a matching pair.
    if (std::isnan (expected) && std::isnan (actual))
        return ::testing::AssertionSuccess();
    if (std::isinf (expected) && static_cast<double> (actual) == expected)
        return ::testing::AssertionSuccess();
    // One unit is the spacing of floats at the expected value: for 5, ilogb gives 2 and the unit
    // is 2^-21, about 4.8e-7. The lower limit of 1e-30 keeps ilogb away from zero, where it has no
    // usable exponent. With ulps 0 the values must be equal.
    const double unit = std::ldexp (1.0, std::ilogb (std::max (std::fabs (expected), 1e-30)) - 23);
    if (std::fabs (static_cast<double> (actual) - expected) <= ulps * unit)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual << " is not within " << ulps << " ulps of " << expected;
}

::testing::AssertionResult SameBits (float expected, float actual)
{
    // Comparing bytes tells -0 from +0, which == treats as equal.
    if (std::memcmp (&expected, &actual, sizeof (float)) == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual << " differs from " << expected;
}
} // namespace

// ---------------------------------------------------------------------------
// Set-up and level cap.

TEST (VectorOpsSetup, InstallsOnceAndReinstallsOnlyUnderALowerCap)
{
    SetupVectorOps (-1);
    // The calls with -2 further down are expected to return to this level, so the test needs the
    // best level to be in force when it starts.
    const TrvfCpuLevel_t top = GetVectorOpsLevel();
    EXPECT_GE (top, kCpuLevelGeneric);
    // Reading the table as an array of pointers holds only while each of its members is a function
    // pointer of the size of void*. A member of another kind would break this loop.
    const auto* entries = reinterpret_cast<void* const*> (&TrvfVectorOps);
    for (size_t i = 0; i < sizeof (TrvfVectorOps) / sizeof (void*); ++i)
        EXPECT_NE (entries[i], nullptr) << "entry " << i;

    // A later uncapped call returns at once: a clobbered entry stays clobbered.
    auto saved = TrvfVectorOps.NoOperation;
    // The null entry is a marker: it survives as long as no installation rewrites the table.
    // Nothing may call NoOperation until the call with -2 has put it back.
    TrvfVectorOps.NoOperation = nullptr;
    SetupVectorOps (-1);
    EXPECT_EQ (TrvfVectorOps.NoOperation, nullptr);
    SetupVectorOps (top); // within the cap: nothing to do either
    EXPECT_EQ (TrvfVectorOps.NoOperation, nullptr);

    // Any negative cap other than -1 installs again, uncapped.
    SetupVectorOps (-2);
    EXPECT_EQ (TrvfVectorOps.NoOperation, saved);
    EXPECT_EQ (GetVectorOpsLevel(), top);

    // A cap below the installed level installs the capped level, which then
    // stays through uncapped calls.
    if (top > kCpuLevelGeneric)
    {
        SetupVectorOps (kCpuLevelGeneric);
        EXPECT_EQ (GetVectorOpsLevel(), kCpuLevelGeneric);
        SetupVectorOps (-1);
        EXPECT_EQ (GetVectorOpsLevel(), kCpuLevelGeneric);
        SetupVectorOps (-2);
        EXPECT_EQ (GetVectorOpsLevel(), top);
    }
}

TEST (VectorOpsSetup, IndexFunctionsAddressInterleavedBins)
{
    SetupVectorOps (-1);
    EXPECT_EQ (TrvfVectorOps.RealIndex (0), 0);
    // Bin k has its real part at 2k and its imaginary part at 2k + 1, so bin 5 lies at 10 and 11.
    EXPECT_EQ (TrvfVectorOps.ImagIndex (0), 1);
    EXPECT_EQ (TrvfVectorOps.RealIndex (5), 10);
    EXPECT_EQ (TrvfVectorOps.ImagIndex (5), 11);
    TrvfVectorOps.NoOperation();
}

// ---------------------------------------------------------------------------
// Behaviour every level shares, run on each level this processor has.

using VectorOps = VectorOpsLevelTest;

TEST_P (VectorOps, AllocFloatsGivesAlignedBlocksAndFreeFloatsClearsThePointer)
{
    for (int n : { 0, 1, 1000 })
    {
        float* p = TrvfVectorOps.AllocFloats (n);
        // A count of zero must give a real block too, not null.
        ASSERT_NE (p, nullptr);
        // Eight bytes is what all levels promise. Levels with wider vectors align more strictly.
        EXPECT_EQ (reinterpret_cast<uintptr_t> (p) % 8, 0u);
        TrvfVectorOps.SetZero (p, n);
        // FreeFloats clears the pointer it is given through a void**, so a void* copy is needed. p
        // itself keeps the old address and must not be used afterwards.
        void* handle = p;
        TrvfVectorOps.FreeFloats (&handle);
        EXPECT_EQ (handle, nullptr);
        TrvfVectorOps.FreeFloats (&handle); // null: harmless
    }
}

namespace
{
// An element-wise routine over dst (and up to two sources), against a double
// reference of one element. ulps is what the levels may differ by: the SIMD
// levels divide, take square roots and exponentials through 12-bit estimates
// refined by Newton steps, and their logarithm's series rounds at every step,
// within a few ulps rather than correctly rounded.
struct ElementwiseCase
{
    const char* name;
    // Routines that need fewer arrays ignore the rest; a scalar operand is fixed inside the
    // lambda.
    std::function<void (float* dst, const float* a, const float* b, int n)> run;
    // Gets the value dst had before the call, since the routines work in place.
    std::function<double (double dst, double a, double b)> reference;
    // The range applies to dst and to both sources. Division uses 0.5 to 5 to keep the divisor
    // away from zero, and the multiply-add uses it so that no sum cancels and magnifies the
    // rounding error.
    float lo, hi; // input range
    // Zero demands the exact value, as for copies and comparisons; 0.5 allows one correct
    // rounding.
    double ulps;
};

// The lambdas refer to the global table and not to a copy, so each call runs the routine installed
// at that moment. New routines join the shared checks by a row here.
std::vector<ElementwiseCase> ElementwiseCases()
{
    const TrvfVectorOps_t& t = TrvfVectorOps;
    return {
        { "SetZero", [&t] (float* d, const float*, const float*, int n) { t.SetZero (d, n); }, [] (double, double, double) { return 0.0; }, -5, 5, 0 },
        { "MaxInPlace", [&t] (float* d, const float* a, const float*, int n) { t.MaxInPlace (d, a, n); }, [] (double d, double a, double) { return d > a ? d : a; }, -5, 5, 0 },
        { "AddInPlace", [&t] (float* d, const float* a, const float*, int n) { t.AddInPlace (d, a, n); }, [] (double d, double a, double) { return d + a; }, -5, 5, 0.5 },
        { "AddScalar", [&t] (float* d, const float*, const float*, int n) { t.AddScalar (d, 0.375f, n); }, [] (double d, double, double) { return d + 0.375; }, -5, 5, 0.5 },
        { "SubInPlace", [&t] (float* d, const float* a, const float*, int n) { t.SubInPlace (d, a, n); }, [] (double d, double a, double) { return d - a; }, -5, 5, 0.5 },
        { "MulInPlace", [&t] (float* d, const float* a, const float*, int n) { t.MulInPlace (d, a, n); }, [] (double d, double a, double) { return d * a; }, -5, 5, 0.5 },
        { "MulScalar", [&t] (float* d, const float*, const float*, int n) { t.MulScalar (d, -1.75f, n); }, [] (double d, double, double) { return d * -1.75; }, -5, 5, 0.5 },
        { "DivInPlace", [&t] (float* d, const float* a, const float*, int n) { t.DivInPlace (d, a, n); }, [] (double d, double a, double) { return d / a; }, 0.5f, 5, 3 },
        // The product is rounded before the sum; allow both roundings.
        { "MulAddInPlace", [&t] (float* d, const float* a, const float* b, int n) { t.MulAddInPlace (d, a, b, n); }, [] (double d, double a, double b) { return d + static_cast<double> (static_cast<float> (a * b)); }, 0.5f, 5, 0.5 },
        { "AbsInPlace", [&t] (float* d, const float*, const float*, int n) { t.AbsInPlace (d, n); }, [] (double d, double, double) { return std::fabs (d); }, -5, 5, 0 },
        { "ExpInPlace", [&t] (float* d, const float*, const float*, int n) { t.ExpInPlace (d, n); }, [] (double d, double, double) { return std::exp (d); }, -20, 20, 5 },
        { "SqrtInPlace", [&t] (float* d, const float*, const float*, int n) { t.SqrtInPlace (d, n); }, [] (double d, double, double) { return std::sqrt (d); }, 0, 100, 6 },
        { "LogFloored", [&t] (float* d, const float*, const float*, int n) { t.LogFloored (d, 1.0f, 0.5f, n); }, [] (double d, double, double) { return std::log (d < 1.0 ? 0.5 : d); }, 0, 100, 4 },
        { "ReplaceBelow", [&t] (float* d, const float*, const float*, int n) { t.ReplaceBelow (d, 0.25f, -9.0f, n); }, [] (double d, double, double) { return d < 0.25 ? -9.0 : d; }, -1, 1, 0 },
        { "ReplaceAbove", [&t] (float* d, const float*, const float*, int n) { t.ReplaceAbove (d, 0.25f, 9.0f, n); }, [] (double d, double, double) { return d > 0.25 ? 9.0 : d; }, -1, 1, 0 },
    };
}
} // namespace

TEST_P (VectorOps, ElementwiseRoutinesMatchAScalarReferenceAndStayInBounds)
{
    for (const ElementwiseCase& c : ElementwiseCases())
        for (int n : kLengths)
            for (size_t misalign : { 0u, 1u })
            {
                SCOPED_TRACE (::testing::Message() << c.name << " n=" << n << " misalign=" << misalign);
                // The offsets of 1000 and 2000 give the three arrays different data for the same
                // length.
                const auto d0 = RandomFloats (n, c.lo, c.hi, 1u + static_cast<unsigned> (n));
                const auto a0 = RandomFloats (n, c.lo, c.hi, 1000u + static_cast<unsigned> (n));
                const auto b0 = RandomFloats (n, c.lo, c.hi, 2000u + static_cast<unsigned> (n));
                // dst and a are shifted together while b stays put, so in the shifted runs b is
                // aligned differently from the other two.
                GuardedBuffer<float> dst (static_cast<size_t> (n), 0.0f, misalign);
                GuardedBuffer<float> a (static_cast<size_t> (n), 0.0f, misalign);
                GuardedBuffer<float> b (static_cast<size_t> (n), 0.0f, 0);
                for (int i = 0; i < n; ++i)
                {
                    dst[static_cast<size_t> (i)] = d0[static_cast<size_t> (i)];
                    a[static_cast<size_t> (i)] = a0[static_cast<size_t> (i)];
                    b[static_cast<size_t> (i)] = b0[static_cast<size_t> (i)];
                }
                c.run (dst.data(), a.data(), b.data(), n);
                for (int i = 0; i < n; ++i)
                {
                    const size_t k = static_cast<size_t> (i);
                    // The reference is fed from d0, a0 and b0, because dst has been overwritten by
                    // now.
                    ASSERT_TRUE (NearUlps (c.reference (d0[k], a0[k], b0[k]), dst[k], c.ulps)) << "element " << i;
                }
                EXPECT_TRUE (dst.GuardsIntact());
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ (a[static_cast<size_t> (i)], a0[static_cast<size_t> (i)]) << "source changed";
            }

    // A negative count does nothing.
    for (const ElementwiseCase& c : ElementwiseCases())
    {
        // The count of -3 must not be taken as a huge unsigned length, so the first element has to
        // keep its 2.
        GuardedBuffer<float> dst (4, 2.0f), src (4, 3.0f);
        c.run (dst.data(), src.data(), src.data(), -3);
        EXPECT_EQ (dst[0], 2.0f) << c.name;
        EXPECT_TRUE (dst.GuardsIntact()) << c.name;
    }
}

TEST_P (VectorOps, SpecialValuesOfElementwiseRoutines)
{
    // Dividing by zero has to follow the IEEE rules on every level. A plain Newton step on the
    // infinite estimate of 1/0 would multiply infinity by zero and give NaN, so this case is
    // easily lost when a kernel changes.
    float div[] = { 1.0f, -1.0f, 0.0f };
    const float zeros[] = { 0.0f, 0.0f, 0.0f };
    TrvfVectorOps.DivInPlace (div, zeros, 3);
    EXPECT_EQ (div[0], kInf);
    EXPECT_EQ (div[1], -kInf);
    EXPECT_TRUE (std::isnan (div[2]));

    float abs[] = { -0.0f, -kInf, -3.5f };
    TrvfVectorOps.AbsInPlace (abs, 3);
    // The sign bit has to be cleared as well, and a comparison with == would accept -0 here.
    EXPECT_TRUE (SameBits (0.0f, abs[0]));
    EXPECT_EQ (abs[1], kInf);
    EXPECT_EQ (abs[2], 3.5f);

    // A root formed as x times an estimate of 1/sqrt(x) would give NaN for both 0 and infinity, so
    // these two need care beside the negative input.
    float sqrtIn[] = { -4.0f, 0.0f, kInf };
    TrvfVectorOps.SqrtInPlace (sqrtIn, 3);
    EXPECT_TRUE (std::isnan (sqrtIn[0]));
    EXPECT_EQ (sqrtIn[1], 0.0f);
    EXPECT_EQ (sqrtIn[2], kInf);

    // Elements below the floor are replaced before the logarithm.
    float logIn[] = { 0.0f, -1.0f, 1e-12f, std::exp (2.0f) };
    // The first three elements lie below 1e-6 and become log(1e-6), about -13.8, so neither minus
    // infinity nor NaN comes out. The last is e squared and gives 2.
    TrvfVectorOps.LogFloored (logIn, 1e-6f, 1e-6f, 4);
    EXPECT_TRUE (NearUlps (std::log (1e-6), logIn[0], 2));
    EXPECT_TRUE (NearUlps (std::log (1e-6), logIn[1], 2));
    EXPECT_TRUE (NearUlps (std::log (1e-6), logIn[2], 2));
    EXPECT_TRUE (NearUlps (2.0, logIn[3], 2));
}

TEST_P (VectorOps, FindMaxAndFindMinScanInIndexOrder)
{
    // On a tie the lowest index wins: in 5, -2, 7, -2, 7 the maximum is reported at 2 and the
    // minimum at 1. An empty array leaves the starting values, -1e37 and 1e37, with index 0.
    const struct
    {
        std::vector<float> p;
        float max;
        int maxIndex;
        float min;
        int minIndex;
    } cases[] = {
        { { 1, 3, 3 }, 3, 1, 1, 0 },
        { { 5, -2, 7, -2, 7 }, 7, 2, -2, 1 },
        // The generic routine starts from -1e37 and finds nothing above it;
        // the kernel library's searches, on every SIMD level, report the true
        // largest element.
        { { -2e37f, -3e37f }, GetParam() >= kCpuLevelSSE2 ? -2e37f : -1e37f, 0, -3e37f, 1 },
        { {}, -1e37f, 0, 1e37f, 0 },
        // NaN never wins, on every level: neither in the middle nor first.
        { { 1, kNaN, 3 }, 3, 2, 1, 0 },
        { { kNaN, 2, 1 }, 2, 1, 1, 2 },
    };
    for (const auto& c : cases)
    {
        float value = 0;
        int index = -1;
        TrvfVectorOps.FindMax (c.p.data(), &value, &index, static_cast<int> (c.p.size()));
        EXPECT_EQ (value, c.max);
        EXPECT_EQ (index, c.maxIndex);
        TrvfVectorOps.FindMin (c.p.data(), &value, &index, static_cast<int> (c.p.size()));
        EXPECT_EQ (value, c.min);
        EXPECT_EQ (index, c.minIndex);
    }

    // The length 1001 is 125 blocks of eight plus one element, so the search has to join the
    // result of its blocks with a remainder.
    const auto big = RandomFloats (1001, -100, 100, 7);
    float value = 0;
    int index = -1;
    TrvfVectorOps.FindMax (big.data(), &value, &index, 1001);
    // max_element and min_element return the first of equal elements, which is the same tie rule.
    const auto maxIt = std::max_element (big.begin(), big.end());
    EXPECT_EQ (value, *maxIt);
    EXPECT_EQ (index, maxIt - big.begin());
    TrvfVectorOps.FindMin (big.data(), &value, &index, 1001);
    const auto minIt = std::min_element (big.begin(), big.end());
    EXPECT_EQ (value, *minIt);
    EXPECT_EQ (index, minIt - big.begin());

    // A NaN beside the largest element, long enough for the kernels' block
    // searches: the block still reports its maximum.
    auto withNaN = RandomFloats (5000, -100, 100, 8);
    // The value 150 is above the random range, so it is the only maximum. Counted from the start
    // of the array, indices 3000 to 3002 share a block of four and also one of eight, because 3000
    // is divisible by both.
    withNaN[3001] = 150.0f;
    withNaN[3000] = kNaN;
    withNaN[3002] = kNaN;
    TrvfVectorOps.FindMax (withNaN.data(), &value, &index, 5000);
    EXPECT_EQ (value, 150.0f);
    EXPECT_EQ (index, 3001);
}

TEST_P (VectorOps, StatisticsMatchADoubleReference)
{
    const float stdIn[] = { 1, 2, 3, 4 };
    float result = 0;
    TrvfVectorOps.ComputeStdDev (stdIn, &result, 4);
    // The mean is 2.5 and the squared deviations add up to 2.25 + 0.25 + 0.25 + 2.25 = 5. Dividing
    // by n - 1 = 3 shows that this is the sample deviation, not the one that divides by n.
    EXPECT_TRUE (NearUlps (std::sqrt (5.0 / 3.0), result, 2));

    for (int n : { 1, 2, 17, 1000 })
    {
        SCOPED_TRACE (n);
        const auto a = RandomFloats (n, -1, 1, 11u + static_cast<unsigned> (n));
        const auto b = RandomFloats (n, -1, 1, 99u + static_cast<unsigned> (n));
        double sum = 0, sumSq = 0, dot = 0, absSum = 0;
        for (int i = 0; i < n; ++i)
        {
            const double x = a[static_cast<size_t> (i)];
            sum += x;
            sumSq += x * x;
            dot += x * b[static_cast<size_t> (i)];
            absSum += std::fabs (x * b[static_cast<size_t> (i)]);
        }
        const double mean = sum / n;
        // The deviation takes a second pass over the data, since it needs the finished mean.
        double dev = 0;
        for (float x : a)
            dev += (x - mean) * (x - mean);
        // Single-precision sums over n terms: an error bound of n units of the
        // largest partial sum, loose enough for any summation order.
        const double sumError = n * 6e-8;
        float value = 0;
        TrvfVectorOps.ComputeMean (a.data(), &value, n);
        // For 1000 elements the tolerance is 1000 * 6e-8 = 6e-5.
        EXPECT_NEAR (value, mean, sumError);
        TrvfVectorOps.ComputeRms (a.data(), &value, n);
        EXPECT_NEAR (value, std::sqrt (sumSq / n), sumError);
        TrvfVectorOps.DotProduct (a.data(), b.data(), &value, n);
        // The error of a dot product grows with the size of its terms and not with the result,
        // which may nearly cancel. The bound therefore scales with the sum of absolute products,
        // and the added 1 keeps it usable when that sum is tiny.
        EXPECT_NEAR (value, dot, (absSum + 1) * sumError);
        // A single element has no sample deviation, as n - 1 would be zero.
        if (n >= 2)
        {
            TrvfVectorOps.ComputeStdDev (a.data(), &value, n);
            EXPECT_NEAR (value, std::sqrt (dev / (n - 1)), sumError);
        }
    }

    // Starting from -1 shows that an empty product writes its zero.
    float dot = -1;
    TrvfVectorOps.DotProduct (stdIn, stdIn, &dot, 0);
    EXPECT_EQ (dot, 0.0f);
}

TEST_P (VectorOps, PackAndUnpackSpectrum)
{
    const float re[] = { 10, 11, 12, 13, 14 }; // bins 0 .. 4 of N = 8
    const float im[] = { 21, 22, 23 };         // bins 1 .. 3
    GuardedBuffer<float> packed (8, -1.0f);
    TrvfVectorOps.PackSpectrum (packed.data(), re, im, 8);
    // Slots 0 and 1 take the real values of bins 0 and N/2, here 10 and 14, which have no
    // imaginary part. Bin k follows at 2k and 2k + 1, so bin 2 puts 12 and 22 into slots 4 and 5.
    const float expected[] = { 10, 14, 11, 21, 12, 22, 13, 23 };
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (packed[static_cast<size_t> (i)], expected[i]) << i;
    EXPECT_TRUE (packed.GuardsIntact());

    // Unpacking N = 8 gives N/2 + 1 = 5 real parts and N/2 - 1 = 3 imaginary ones.
    GuardedBuffer<float> reOut (5, -1.0f), imOut (3, -1.0f);
    TrvfVectorOps.UnpackSpectrum (reOut.data(), imOut.data(), packed.data(), 8);
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ (reOut[static_cast<size_t> (k)], re[k]);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ (imOut[static_cast<size_t> (k)], im[k]);
    EXPECT_TRUE (reOut.GuardsIntact());
    EXPECT_TRUE (imOut.GuardsIntact());

    // Too short for bins: only the two real values; below two floats nothing.
    for (int n : { 0, 1, 2, 3 })
    {
        GuardedBuffer<float> small (static_cast<size_t> (n), -1.0f);
        TrvfVectorOps.PackSpectrum (small.data(), re, im, n);
        EXPECT_TRUE (small.GuardsIntact()) << n;
        if (n >= 2)
        {
            EXPECT_EQ (small[0], re[0]);
            // With n = 2 or 3 the bin at n/2 is bin 1, hence re[1] and not re[4].
            EXPECT_EQ (small[1], re[1]);
        }
    }
}

namespace
{
// Three random packed spectra of nBins bins, which take two floats per bin: two factors and an
// accumulator.
struct Spectra
{
    // Uses seed, seed + 1 and seed + 2. The caller passes 3 * nBins, so the seeds of different
    // sizes do not overlap.
    explicit Spectra (int nBins, unsigned seed)
        : a (RandomFloats (2 * nBins, -2, 2, seed)), b (RandomFloats (2 * nBins, -2, 2, seed + 1)),
          acc (RandomFloats (2 * nBins, -2, 2, seed + 2))
    {
    }
    std::vector<float> a, b, acc;
};
} // namespace

TEST_P (VectorOps, PackedSpectrumArithmetic)
{
    // One bin means just the two real values, so the loop over complex bins has nothing to do.
    for (int nBins : { 1, 2, 8, 17, 512 })
    {
        SCOPED_TRACE (nBins);
        const Spectra s (nBins, 3u * static_cast<unsigned> (nBins));
        const size_t floats = static_cast<size_t> (2 * nBins);

        GuardedBuffer<float> mul (floats), mulAdd (floats), add (floats);
        for (size_t i = 0; i < floats; ++i)
        {
            // The routines work in place, so mul and add start as the first factor and mulAdd as
            // the accumulator, while s keeps the inputs for the reference.
            mul[i] = s.a[i];
            mulAdd[i] = s.acc[i];
            add[i] = s.a[i];
        }
        TrvfVectorOps.ComplexMulInPlace (mul.data(), s.b.data(), nBins);
        TrvfVectorOps.ComplexMulAddInPlace (mulAdd.data(), s.a.data(), s.b.data(), nBins);
        TrvfVectorOps.ComplexAddInPlace (add.data(), s.b.data(), nBins);

        // The two real values multiply as reals.
        EXPECT_TRUE (NearUlps (double (s.a[0]) * s.b[0], mul[0], 0.5));
        // Slot 1 is the real value at N/2. Treating slots 0 and 1 as one complex number would mix
        // the two products, giving a0 * b0 - a1 * b1 in slot 0.
        EXPECT_TRUE (NearUlps (double (s.a[1]) * s.b[1], mul[1], 0.5));
        EXPECT_NEAR (mulAdd[1], double (s.acc[1]) + double (s.a[1]) * s.b[1], 1e-6);
        for (int k = 1; k < nBins; ++k)
        {
            const size_t r = static_cast<size_t> (2 * k), i = r + 1;
            // The products are formed in double, so the reference adds no noticeable rounding of
            // its own.
            const double pr = double (s.a[r]) * s.b[r] - double (s.a[i]) * s.b[i];
            const double pi = double (s.a[r]) * s.b[i] + double (s.a[i]) * s.b[r];
            // Two rounded products and a rounded sum: a few units of 4.
            ASSERT_NEAR (mul[r], pr, 2e-6) << k;
            ASSERT_NEAR (mul[i], pi, 2e-6) << k;
            // The sum can reach 2 + 8 = 10, where neighbouring floats are about 1e-6 apart, so it
            // gets more room than the product alone.
            ASSERT_NEAR (mulAdd[r], s.acc[r] + pr, 4e-6) << k;
            ASSERT_NEAR (mulAdd[i], s.acc[i] + pi, 4e-6) << k;
        }
        // Addition needs no special case for slots 0 and 1, and one float addition has one
        // correctly rounded result, so equality is exact.
        for (size_t i = 0; i < floats; ++i)
            ASSERT_EQ (add[i], s.a[i] + s.b[i]);
        EXPECT_TRUE (mul.GuardsIntact());
        EXPECT_TRUE (mulAdd.GuardsIntact());
        EXPECT_TRUE (add.GuardsIntact());
    }
}

TEST_P (VectorOps, MagnitudeAndConjugateOfPackedSpectra)
{
    const float packed[] = { -3, 5, 3, 4 };
    GuardedBuffer<float> mag (2);
    TrvfVectorOps.ComputeMagnitude (mag.data(), packed, 2);
    // Bin 0 is real, so its magnitude is the absolute value of -3. The 5 beside it belongs to N/2
    // and appears nowhere in the output.
    EXPECT_EQ (mag[0], 3.0f);
    EXPECT_TRUE (NearUlps (5.0, mag[1], 2));
    EXPECT_TRUE (mag.GuardsIntact());

    // In place: the magnitudes overwrite the front of the packed array.
    auto spectrum = RandomFloats (66, -3, 3, 5);
    // The copy is needed because the call overwrites the first 33 of the 66 floats.
    const auto original = spectrum;
    TrvfVectorOps.ComputeMagnitude (spectrum.data(), spectrum.data(), 33);
    EXPECT_EQ (spectrum[0], std::fabs (original[0]));
    for (size_t k = 1; k < 33; ++k)
        ASSERT_TRUE (NearUlps (std::hypot (double (original[2 * k]), double (original[2 * k + 1])), spectrum[k], 2)) << k;

    // Two floats hold no complex bin, and a third has no partner, so the values after slot 0 must
    // stay as they are.
    for (int n : { 2, 3 })
    {
        float small[] = { 1, 2, 3 };
        TrvfVectorOps.ConjugateInPlace (small, n);
        EXPECT_EQ (small[1], 2.0f);
        EXPECT_EQ (small[2], 3.0f);
    }
    GuardedBuffer<float> conj (8);
    for (size_t i = 0; i < 8; ++i)
        conj[i] = static_cast<float> (i + 1);
    // Imaginary parts sit in the odd slots from 3 on. Slot 1 is real and keeps its sign, so the 2
    // stays while 4, 6 and 8 are negated.
    TrvfVectorOps.ConjugateInPlace (conj.data(), 8);
    const float expected[] = { 1, 2, 3, -4, 5, -6, 7, -8 };
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ (conj[i], expected[i]) << i;
    EXPECT_TRUE (conj.GuardsIntact());
}

TEST_P (VectorOps, PhaseOfPackedBins)
{
    // (re, im) of bin 1; phase[0] is pi whatever the value at frequency 0.
    const struct
    {
        // A zero real part leaves im / re without a finite value, and a negative one needs a shift
        // by half a turn. The rows cover both, for example -1, -1, which lies at -3 pi / 4 and not
        // at pi / 4.
        float re, im, phase;
    } cases[] = {
        { 0, 1, kPi / 2 },
        { 0, -1, -kPi / 2 }, // the sign of im, as atan2 gives it
        { -0.0f, -2, -kPi / 2 },
        { 1, 0, 0 },
        { -1, 0, kPi },
        { 1, 1, kPi / 4 },
        { -1, -1, -3 * kPi / 4 },
    };
    for (const auto& c : cases)
    {
        const float packed[] = { 7.0f, 1.0f, c.re, c.im };
        float phase[2] = { 0, 0 };
        TrvfVectorOps.ComputePhase (phase, packed, 2);
        EXPECT_EQ (phase[0], kPi);
        EXPECT_TRUE (NearUlps (c.phase, phase[1], 2)) << "re " << c.re << " im " << c.im;
    }

    const auto packed = RandomFloats (2 * 300, -4, 4, 21);
    GuardedBuffer<float> phase (300);
    TrvfVectorOps.ComputePhase (phase.data(), packed.data(), 300);
    // Starts at 1 because phase[0] is a fixed value and follows no angle.
    for (size_t k = 1; k < 300; ++k)
        ASSERT_NEAR (phase[k], std::atan2 (double (packed[2 * k + 1]), double (packed[2 * k])), 1e-6) << k;
    EXPECT_TRUE (phase.GuardsIntact());
}

TEST_P (VectorOps, WrapPhaseBringsAnglesIntoTheHalfOpenInterval)
{
    const struct
    {
        // The expected angle is the input plus whole turns: 3 pi / 2 less one turn is -pi / 2, 7
        // pi less three turns is pi, and -7.5 pi plus four turns is pi / 2. Of the two ends, -pi
        // moves to pi and pi stays.
        float in, out;
    } cases[] = {
        { 3 * kPi / 2, -kPi / 2 },
        { 4.0f, 4.0f - 2 * kPi },
        { -kPi, kPi },
        { kPi, kPi },
        { 0.0f, 0.0f },
        { 7 * kPi, kPi },
        { -7.5f * kPi, kPi / 2 },
    };
    for (const auto& c : cases)
    {
        float out = 0;
        // One angle per call is part of the check. Whole blocks on the SIMD levels turn exactly pi
        // into -pi, so the rows that expect pi would not hold if the angles were passed as one
        // array.
        TrvfVectorOps.WrapPhase (&out, &c.in, 1);
        EXPECT_NEAR (out, c.out, 4e-6) << c.in;
        EXPECT_LE (out, kPi);
        EXPECT_GT (out, -kPi);
    }

    // In place over a range of many turns: the result is the input plus a
    // whole number of turns.
    auto angles = RandomFloats (1000, -100, 100, 8);
    const auto original = angles;
    TrvfVectorOps.WrapPhase (angles.data(), angles.data(), 1000);
    for (size_t i = 0; i < angles.size(); ++i)
    {
        ASSERT_LE (angles[i], kPi);
        ASSERT_GT (angles[i], -kPi);
        // The difference must be a whole number of turns. An input of 100 is about 16 turns, and
        // float rounding at that size disturbs the quotient by around 1e-6, far below the
        // tolerance of 1e-4.
        const double turns = (double (original[i]) - angles[i]) / (2 * M_PI);
        ASSERT_NEAR (turns, std::round (turns), 1e-4) << original[i];
    }
}

TEST_P (VectorOps, SineAndCosineOfArrays)
{
    for (int n : kLengths)
    {
        // The angles span about eight turns to each side, so the routines have to reduce them to
        // one turn first.
        const auto x = RandomFloats (n, -50, 50, 31u + static_cast<unsigned> (n));
        GuardedBuffer<float> s (static_cast<size_t> (n)), c (static_cast<size_t> (n));
        TrvfVectorOps.ComputeSinCos (s.data(), c.data(), x.data(), n);
        for (size_t i = 0; i < static_cast<size_t> (n); ++i)
        {
            // The tolerance is absolute because sine and cosine pass through zero, where an error
            // counted in ulps would be unreasonably strict.
            ASSERT_NEAR (s[i], std::sin (double (x[i])), 2e-6) << x[i];
            ASSERT_NEAR (c[i], std::cos (double (x[i])), 2e-6) << x[i];
        }
        EXPECT_TRUE (s.GuardsIntact());
        EXPECT_TRUE (c.GuardsIntact());
    }
}

TEST_P (VectorOps, CreateFFTRefusesAWindowTypeOutOfRange)
{
    // The address of the variable itself serves as a non-null start value, which shows that the
    // refusal clears the pointer. It is not a usable object.
    CtrvfFFT_If* fft = reinterpret_cast<CtrvfFFT_If*> (&fft); // not null before the call
    EXPECT_EQ (TrvfVectorOps.CreateFFT (&fft, 1024, 1, 8), kInvalidArgumentError);
    EXPECT_EQ (fft, nullptr);
    EXPECT_EQ (TrvfVectorOps.DestroyFFT (&fft), kInvalidArgumentError);
}

// Without this the TEST_P bodies above would run at no level.
INSTANTIATE_TEST_SUITE_P (Levels, VectorOps, ::testing::ValuesIn (AvailableVectorOpsLevels()), VectorOpsLevelName);

// ---------------------------------------------------------------------------
// Particulars of the generic routines.

class GenericVectorOps : public ::testing::Test
{
protected:
    void SetUp() override { SetupVectorOps (kCpuLevelGeneric); }
    // A cap of -1 would leave the generic table in force for whatever runs next.
    void TearDown() override { SetupVectorOps (-2); }
};

TEST_F (GenericVectorOps, NaNHandlingOfComparisons)
{
    const float nans[] = { kNaN, kNaN };
    float value = 0;
    int index = -1;
    // Comparisons with NaN are false, so neither element replaces the starting value. The index
    // starts at -1 to show that 0 is written.
    TrvfVectorOps.FindMax (nans, &value, &index, 2);
    EXPECT_EQ (value, -1e37f);
    EXPECT_EQ (index, 0);

    // The source wins unless dst is strictly greater, so a NaN on either side
    // gives the source.
    float dst[] = { kNaN, 1.0f, 2.0f };
    const float src[] = { 1.0f, kNaN, 1.0f };
    TrvfVectorOps.MaxInPlace (dst, src, 3);
    EXPECT_EQ (dst[0], 1.0f);
    EXPECT_TRUE (std::isnan (dst[1]));
    EXPECT_EQ (dst[2], 2.0f);

    float replaced[] = { kNaN, -1.0f, kNaN, 5.0f };
    // Each call gets one half of the array. NaN is neither below nor above the limit and stays,
    // while -1 and 5 are replaced by 0.
    TrvfVectorOps.ReplaceBelow (replaced, 0.0f, 0.0f, 2);
    TrvfVectorOps.ReplaceAbove (replaced + 2, 0.0f, 0.0f, 2);
    EXPECT_TRUE (std::isnan (replaced[0]));
    EXPECT_EQ (replaced[1], 0.0f);
    EXPECT_TRUE (std::isnan (replaced[2]));
    EXPECT_EQ (replaced[3], 0.0f);

    float logNaN[] = { kNaN };
    // NaN is not below the floor either, so it is not replaced and passes through the logarithm.
    TrvfVectorOps.LogFloored (logNaN, 1.0f, 1.0f, 1);
    EXPECT_TRUE (std::isnan (logNaN[0]));
}

TEST_F (GenericVectorOps, StatisticsOfTooFewElementsGiveZero)
{
    const float one[] = { 4.0f };
    float value = -1;
    TrvfVectorOps.ComputeMean (one, &value, 0);
    EXPECT_EQ (value, 0.0f);
    TrvfVectorOps.ComputeRms (one, &value, 0);
    EXPECT_EQ (value, 0.0f);
    // Set back to -1, since the call before has left 0 here and a routine that wrote nothing would
    // pass unnoticed.
    value = -1;
    TrvfVectorOps.ComputeStdDev (one, &value, 1);
    EXPECT_EQ (value, 0.0f);
}

TEST_F (GenericVectorOps, SinCosReadsEachAngleOnce)
{
    // sinOut sharing storage with x still gives the cosine of the angle.
    float x[] = { 0.5f, 2.0f };
    float c[2];
    // The sine overwrites the angle in x, so a routine that read x again for the cosine would
    // return cos(sin(0.5)), about 0.887, instead of cos(0.5), about 0.878.
    TrvfVectorOps.ComputeSinCos (x, c, x, 2);
    EXPECT_FLOAT_EQ (x[0], std::sin (0.5f));
    EXPECT_FLOAT_EQ (c[0], std::cos (0.5f));
    EXPECT_FLOAT_EQ (c[1], std::cos (2.0f));
}

TEST_F (GenericVectorOps, PhaseOfAPurelyImaginaryNaNBin)
{
    const float packed[] = { 0, 0, 0.0f, kNaN, 0.0f, 0.0f };
    float phase[3];
    TrvfVectorOps.ComputePhase (phase, packed, 3);
    // Calling atan2 with a NaN would give NaN. The result pi / 2 shows that a zero real part is
    // handled before the imaginary part is looked at in full, and that NaN falls on the positive
    // side.
    EXPECT_FLOAT_EQ (phase[1], kPi / 2);
    EXPECT_EQ (phase[2], 0.0f); // both zero: atan2(0, 0)
}
