#include "ReferenceDft.h"
#include "TrvfRealFft.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>
#include <vector>

namespace
{
// Caller-owned tables sized as the generic FFT class sizes them.
struct Tables
{
    explicit Tables (int n)
        : work ((std::size_t) std::sqrt (n * 0.5) + 2, 0),
          twiddles ((std::size_t) (5 * n / 4 + 1), 0.0f)
    {
    }
    std::vector<int> work;
    std::vector<float> twiddles;
};

std::vector<float> RandomSignal (int n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<float> x ((std::size_t) n);
    for (auto& v : x)
        v = dist (rng);
    return x;
}

// ||got - want|| / ||want||, in double.
double RelativeError (const std::vector<float>& got, const std::vector<double>& want, double scale = 1.0)
{
    double err = 0.0, ref = 0.0;
    for (std::size_t i = 0; i < got.size(); ++i)
    {
        const double e = scale * got[i] - want[i];
        err += e * e;
        ref += want[i] * want[i];
    }
    return std::sqrt (err / ref);
}

// A single-precision radix-4 FFT with single-precision twiddles reaches a
// relative RMS error near 0.1 * log2(n) * FLT_EPSILON; a wrong twiddle or a
// misplaced point gives errors of order one, so 0.5 * log2(n) * FLT_EPSILON
// separates the two with room for other compilers.
double Bound (int n)
{
    return 0.5 * std::log2 ((double) n) * FLT_EPSILON;
}
} // namespace

TEST (RealFft, FourPointsMatchTheClosedFormBothWays)
{
    const float cases[][4] = { { 1, 0, 0, 0 }, { 1, 2, 3, 4 }, { -3, 5, 0.5f, 7 } };
    for (const auto& x : cases)
    {
        std::vector<float> a (x, x + 4);
        Tables t (4);
        ComputeRealFFT (4, +1, a.data(), t.work.data(), t.twiddles.data());
        const std::vector<float> want { x[0] + x[1] + x[2] + x[3], x[0] - x[1] + x[2] - x[3], x[0] - x[2], x[3] - x[1] };
        EXPECT_EQ (a, want);

        ComputeRealFFT (4, -1, a.data(), t.work.data(), t.twiddles.data());
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (a[(std::size_t) i], 2.0f * x[i]) << "sample " << i;
    }
}

// The last radix-2 pass of the inverse conjugates the sum and the difference
// of each pair of points, so an imaginary part that cancels exactly is -0.
TEST (RealFft, InverseRadix2PassConjugatesTheSumAndTheDifference)
{
    struct Case
    {
        float in[4];
        float want[4];
    };
    const Case cases[] = {
        { { 3, 1, 5, -1 }, { 8, -0.0f, -2, -2 } },
        { { 0, 1, 0, -1 }, { 0, -0.0f, 0, -2 } },
        { { 0, 1, 0, 1 }, { 0, -2, 0, -0.0f } },
        { { 1, -2, 1, -2 }, { 2, 4, 0, -0.0f } },
    };
    const float unusedTwiddles[4] = {};
    for (const Case& c : cases)
    {
        float a[4] = { c.in[0], c.in[1], c.in[2], c.in[3] };
        ComplexFFTInverse (4, a, unusedTwiddles);
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ (a[i], c.want[i]) << "float " << i;
            EXPECT_EQ (std::signbit (a[i]), std::signbit (c.want[i])) << "sign of float " << i;
        }
    }
}

TEST (RealFft, ImpulseAtSampleOneGivesTheNegativeExponential)
{
    std::vector<float> a (8, 0.0f);
    a[1] = 1.0f;
    Tables t (8);
    ComputeRealFFT (8, +1, a.data(), t.work.data(), t.twiddles.data());
    EXPECT_FLOAT_EQ (a[0], 1.0f);
    EXPECT_FLOAT_EQ (a[1], -1.0f);
    const double pi = 3.14159265358979323846;
    for (int k = 1; k < 4; ++k)
    {
        EXPECT_NEAR (a[2 * (std::size_t) k], std::cos (2 * pi * k / 8), 1e-7) << "bin " << k;
        EXPECT_NEAR (a[2 * (std::size_t) k + 1], -std::sin (2 * pi * k / 8), 1e-7) << "bin " << k;
    }
}

TEST (RealFft, EverySizeMatchesTheReferenceBothWaysAndRoundTripsToHalfN)
{
    for (int n = 4; n <= 32768; n *= 2)
    {
        SCOPED_TRACE (n);
        const std::vector<float> x = RandomSignal (n, (unsigned) n);
        Tables t (n);

        std::vector<float> spectrum = x;
        ComputeRealFFT (n, +1, spectrum.data(), t.work.data(), t.twiddles.data());
        EXPECT_LT (RelativeError (spectrum, trvtest::ReferenceRealForward (x.data(), n)), Bound (n));

        // The inverse is checked on its own against the reference of the
        // spectrum it was given, then as a round trip back to the signal.
        std::vector<float> back = spectrum;
        ComputeRealFFT (n, -1, back.data(), t.work.data(), t.twiddles.data());
        EXPECT_LT (RelativeError (back, trvtest::ReferenceRealInverse (spectrum.data(), n), 2.0), Bound (n));

        std::vector<double> scaled (x.begin(), x.end());
        for (auto& v : scaled)
            v *= n / 2;
        EXPECT_LT (RelativeError (back, scaled), 2 * Bound (n));
    }
}

TEST (RealFft, TablesAreBuiltOnceAndRebuiltForALargerSize)
{
    Tables t (4096);
    std::vector<float> a = RandomSignal (256, 1);
    ComputeRealFFT (256, +1, a.data(), t.work.data(), t.twiddles.data());
    EXPECT_EQ (t.work[0], 64);
    EXPECT_EQ (t.work[1], 64);

    const std::vector<float> tablesBefore = t.twiddles;
    a = RandomSignal (256, 2);
    ComputeRealFFT (256, -1, a.data(), t.work.data(), t.twiddles.data());
    EXPECT_EQ (t.work[0], 64);
    EXPECT_EQ (t.work[1], 64);
    EXPECT_EQ (t.twiddles, tablesBefore);

    const std::vector<float> x = RandomSignal (4096, 3);
    a = x;
    ComputeRealFFT (4096, +1, a.data(), t.work.data(), t.twiddles.data());
    EXPECT_EQ (t.work[0], 1024);
    EXPECT_EQ (t.work[1], 1024);
    EXPECT_LT (RelativeError (a, trvtest::ReferenceRealForward (x.data(), 4096)), Bound (4096));
}

TEST (RealFft, SizesOutsideTheContractLeaveTheDataAlone)
{
    for (int n : { -4, 0, 1, 2, 12, 24 })
    {
        SCOPED_TRACE (n);
        std::vector<float> a = RandomSignal (32, 4);
        const std::vector<float> before = a;
        Tables t (32);
        ComputeRealFFT (n, +1, a.data(), t.work.data(), t.twiddles.data());
        ComputeRealFFT (n, -1, a.data(), t.work.data(), t.twiddles.data());
        EXPECT_EQ (a, before);
        EXPECT_EQ (t.work[0], 0);
    }
}

TEST (ReferenceDft, FastPathAgreesWithTheDirectSum)
{
    std::vector<std::complex<double>> x (64);
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = { std::sin (0.3 * (double) i), std::cos (1.7 * (double) (i * i)) };
    for (int sign : { -1, +1 })
    {
        auto fast = x;
        trvtest::ReferenceComplexDft (fast, sign);
        const auto direct = trvtest::DirectComplexDft (x, sign);
        for (std::size_t k = 0; k < x.size(); ++k)
            EXPECT_LT (std::abs (fast[k] - direct[k]), 1e-12) << "bin " << k;
    }
}

// Direction 0 is the forward transform without its last step: the same
// spectrum, but for the one value at n/2 + 1, whose sign the forward
// transform turns at the end.
TEST (RealFft, DirectionZeroIsTheForwardTransformBeforeItsLastSignTurn)
{
    for (const int n : { 4, 8, 64, 1024 })
    {
        SCOPED_TRACE (n);
        const std::vector<float> x = RandomSignal (n, (unsigned) n + 7u);
        std::vector<float> forward = x, zero = x;
        Tables a (n), b (n);
        ComputeRealFFT (n, 1, forward.data(), a.work.data(), a.twiddles.data());
        ComputeRealFFT (n, 0, zero.data(), b.work.data(), b.twiddles.data());
        for (int i = 0; i < n; ++i)
            EXPECT_EQ (zero[(std::size_t) i], i == n / 2 + 1 ? -forward[(std::size_t) i] : forward[(std::size_t) i]) << i;
        EXPECT_NE (forward[(std::size_t) (n / 2 + 1)], 0.0f);
    }
}
