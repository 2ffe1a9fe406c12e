/*
 * Checks cross-correlation through CtrvfCcf_If against a direct sum in double precision, along
 * with normalisation, argument checks and heap use. Tests get an object from MakeCcf, which puts
 * the factory's raw pointer into an owning CcfPtr, and pass it with two signals and their lengths
 * to ComputeCrossCorrelation. For lengths lx and ly the output holds lx + ly - 1 lags in rising
 * order, so lag 0 sits at index ly - 1. Random inputs come from fixed seeds, so a failure repeats
 * on the next run.
 */
#include "CtrvfCcf_If.h"
#include "GuardedBuffer.h"
#include "ScopedAllocHooks.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{
struct CcfDeleter
{
    void operator() (CtrvfCcf_If* p) const { delete p; }
};
using CcfPtr = std::unique_ptr<CtrvfCcf_If, CcfDeleter>;

// Creation is checked with EXPECT_EQ because ASSERT_EQ can only return from a void function. After
// a failure the caller still receives whatever pointer the factory left behind.
CcfPtr MakeCcf (int maxLength, bool normalise)
{
    CtrvfCcf_If* p = nullptr;
    EXPECT_EQ (CreateCcf (&p, maxLength, normalise), kNoError);
    return CcfPtr (p);
}

std::vector<float> RandomSignal (int n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<float> x ((std::size_t) n);
    for (auto& v : x)
        v = dist (rng);
    return x;
}

// Direct sum r(j) = sum x[n + j] y[n] for lags -(ly - 1) .. lx - 1, in double.
std::vector<double> DirectCorrelation (const std::vector<float>& x, const std::vector<float>& y)
{
    const int lx = (int) x.size(), ly = (int) y.size();
    std::vector<double> r;
    // For x = y = {1, 2, 3} the lags run from -2 to 2. Lag -2 pairs only x[0] with y[2] and gives
    // 3; lag -1 gives 1 * 2 + 2 * 3 = 8.
    for (int lag = -(ly - 1); lag <= lx - 1; ++lag)
    {
        double sum = 0.0;
        for (int n = 0; n < ly; ++n)
            if (n + lag >= 0 && n + lag < lx)
                sum += (double) x[(std::size_t) (n + lag)] * y[(std::size_t) n];
        r.push_back (sum);
    }
    return r;
}

// Divides by n - 1, so it needs at least two samples; a single one would give 0 / 0.
double SampleStdDev (const std::vector<float>& v)
{
    double mean = 0.0, sum = 0.0;
    for (float s : v)
        mean += s;
    mean /= (double) v.size();
    for (float s : v)
        sum += (s - mean) * (s - mean);
    return std::sqrt (sum / (double) (v.size() - 1));
}

// By the Cauchy-Schwarz inequality no lag can exceed Norm (x) * Norm (y) in magnitude, which makes
// that product the scale for the error bound.
double Norm (const std::vector<float>& v)
{
    double sum = 0.0;
    for (float s : v)
        sum += (double) s * s;
    return std::sqrt (sum);
}
} // namespace

TEST (Ccf, FactorySizesTheTransformAndRefusesBadLengths)
{
    CcfPtr ccf = MakeCcf (100, false);
    ASSERT_NE (ccf, nullptr);
    // Two sequences of 100 give 199 lags, and the next power of two is 256. Likewise a maximum of
    // 2 gives 3 lags and 4 points.
    EXPECT_EQ (ccf->GetFftLength(), 256);
    EXPECT_EQ (MakeCcf (2, false)->GetFftLength(), 4);

    ScopedAllocHooks hooks;
    // The last value would need 2^30 + 1 lags, which round up to 2^31 points, more than a 32-bit
    // int can hold.
    for (int maxLength : { 0, 1, -3, (1 << 29) + 1 })
    {
        auto* p = reinterpret_cast<CtrvfCcf_If*> (&hooks); // any non-null value
        EXPECT_EQ (CreateCcf (&p, maxLength, false), kInvalidArgumentError) << maxLength;
        // The pointer started out non-null, so null here shows that the factory cleared it even
        // though it refused the call.
        EXPECT_EQ (p, nullptr);
    }
    EXPECT_EQ (CreateCcf (nullptr, 100, false), kInvalidArgumentError);
    EXPECT_EQ (hooks.Allocations(), 0);
}

TEST (Ccf, ShortSequenceWithItself)
{
    CcfPtr ccf = MakeCcf (3, false);
    const float x[] = { 1, 2, 3 };
    const int lengths[2] = { 3, 3 };
    GuardedBuffer<float> out (5);
    ASSERT_EQ (ComputeCrossCorrelation (ccf.get(), out.data(), x, x, lengths), kNoError);
    const float want[] = { 3, 8, 14, 8, 3 };
    for (int k = 0; k < 5; ++k)
        EXPECT_NEAR (out[(std::size_t) k], want[k], 14 * 4 * FLT_EPSILON) << "lag " << k - 2;
    EXPECT_TRUE (out.GuardsIntact());
}

TEST (Ccf, RandomSequencesMatchTheDirectSumForEqualAndUnequalLengths)
{
    const int maxLength = 100;
    CcfPtr ccf = MakeCcf (maxLength, false);
    // One object serves all pairs, so samples left over from the 100-point call would spoil the 5
    // and 17 point call after it. Swapped pairs exercise both a longer x and a longer y.
    const int cases[][2] = { { 100, 100 }, { 5, 17 }, { 17, 5 }, { 1, 1 }, { 1, 100 }, { 100, 1 }, { 64, 37 }, { 37, 64 } };
    unsigned seed = 1;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "lengths " << c[0] << ", " << c[1]);
        const std::vector<float> x = RandomSignal (c[0], seed++);
        const std::vector<float> y = RandomSignal (c[1], seed++);
        const std::vector<double> want = DirectCorrelation (x, y);

        // The buffer has room for the lags alone, 21 of them for lengths 5 and 17, so copying out
        // all 256 transform points would hit the guards.
        GuardedBuffer<float> out (want.size(), 0.0f, 1);
        ASSERT_EQ (ComputeCrossCorrelation (ccf.get(), out.data(), x.data(), y.data(), c), kNoError);
        EXPECT_TRUE (out.GuardsIntact());
        // Each lag is a sum of at most min(lx, ly) products; the error of three
        // single-precision FFTs of 256 points stays well within a few ulps of
        // |x| |y| per log2 of the size.
        const double bound = 4 * 8 * FLT_EPSILON * Norm (x) * Norm (y);
        for (std::size_t k = 0; k < want.size(); ++k)
            ASSERT_NEAR (out[k], want[k], bound) << "lag " << (int) k - (c[1] - 1);
    }
}

TEST (Ccf, NormalisationDividesByLengthAndDeviationsAndNeverGivesNaN)
{
    const int maxLength = 64;
    CcfPtr ccf = MakeCcf (maxLength, true);
    {
        const std::vector<float> x = RandomSignal (50, 3);
        const std::vector<float> y = RandomSignal (40, 4);
        const int lengths[2] = { 50, 40 };
        // Every lag is divided by the same number, built from the shorter length 40, whatever the
        // overlap at that lag.
        const double divisor = 40 * SampleStdDev (x) * SampleStdDev (y);
        const std::vector<double> want = DirectCorrelation (x, y);
        std::vector<float> out (want.size());
        ASSERT_EQ (ComputeCrossCorrelation (ccf.get(), out.data(), x.data(), y.data(), lengths), kNoError);
        for (std::size_t k = 0; k < want.size(); ++k)
            ASSERT_NEAR (out[k], want[k] / divisor, 1e-5) << "index " << k;
    }

    // No deviation to divide by: a single sample, silence, a constant.
    const std::vector<std::vector<float>> degenerate = { { 0.5f }, std::vector<float> (20, 0.0f), std::vector<float> (20, 0.25f) };
    // A single sample leaves n - 1 = 0, and silence or a constant has zero deviation. y is an
    // ordinary random signal, so the zeros expected below are due to x alone.
    for (const auto& x : degenerate)
    {
        const std::vector<float> y = RandomSignal (10, 5);
        const int lengths[2] = { (int) x.size(), 10 };
        // Prefilled with -1 so that a slot the call skips cannot pass for a computed zero. The
        // size is lx + 10 - 1.
        std::vector<float> out (x.size() + 9, -1.0f);
        ASSERT_EQ (ComputeCrossCorrelation (ccf.get(), out.data(), x.data(), y.data(), lengths), kNoError);
        for (float v : out)
            ASSERT_EQ (v, 0.0f) << "length " << x.size();
    }
}

TEST (Ccf, RefusedCallsWriteNothing)
{
    CcfPtr ccf = MakeCcf (8, false);
    const std::vector<float> x (16, 1.0f);
    // Each pair breaks the range 1 to 8 on one side only, so both lengths must be checked
    // separately.
    const int bad[][2] = { { 9, 8 }, { 8, 9 }, { 0, 4 }, { 4, 0 }, { -1, 4 } };
    GuardedBuffer<float> out (32, 7.0f);
    for (const auto& lengths : bad)
        EXPECT_EQ (ComputeCrossCorrelation (ccf.get(), out.data(), x.data(), x.data(), lengths), kInvalidArgumentError)
            << lengths[0] << ", " << lengths[1];
    const int good[2] = { 8, 8 };
    EXPECT_EQ (ComputeCrossCorrelation (nullptr, out.data(), x.data(), x.data(), good), kInvalidArgumentError);
    EXPECT_EQ (ComputeCrossCorrelation (ccf.get(), out.data(), nullptr, x.data(), good), kInvalidArgumentError);
    EXPECT_EQ (ComputeCrossCorrelation (ccf.get(), out.data(), x.data(), nullptr, good), kInvalidArgumentError);
    EXPECT_EQ (ComputeCrossCorrelation (ccf.get(), out.data(), x.data(), x.data(), nullptr), kInvalidArgumentError);
    for (std::size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ (out[i], 7.0f);
    EXPECT_TRUE (out.GuardsIntact());

    // Without an output array the call runs and writes nowhere.
    EXPECT_EQ (ComputeCrossCorrelation (ccf.get(), nullptr, x.data(), x.data(), good), kNoError);
}

TEST (Ccf, EveryAllocationFailureThrowsAndLeaksNothingAndComputingNeverAllocates)
{
    ScopedAllocHooks hooks;
    long total = 0;
    {
        // The scope destroys the object before the live blocks are counted. The allocations of
        // this one creation set the range of the failure loop below.
        CcfPtr ccf = MakeCcf (100, true);
        total = hooks.Allocations();
        hooks.Reset();
        // These vectors are made after Reset, so the expected count of zero relies on the hooks
        // not counting std::vector storage.
        const std::vector<float> x = RandomSignal (100, 9);
        std::vector<float> out (199);
        const int lengths[2] = { 100, 100 };
        ASSERT_EQ (ComputeCrossCorrelation (ccf.get(), out.data(), x.data(), x.data(), lengths), kNoError);
        EXPECT_EQ (hooks.Allocations(), 0);
    }
    EXPECT_EQ (hooks.LiveBlocks(), 0);
    // With a total of zero the loop below would never run and the test would pass without checking
    // a failure.
    ASSERT_GT (total, 3);

    // Fails the first, second and so on up to the last allocation of a creation. The arguments
    // must match those of the counted creation above, or total would not cover every failure
    // point.
    for (long k = 1; k <= total; ++k)
    {
        SCOPED_TRACE (k);
        hooks.Reset();
        hooks.FailAt (k);
        auto* p = reinterpret_cast<CtrvfCcf_If*> (&hooks);
        EXPECT_THROW ((void) CreateCcf (&p, 100, true), std::bad_alloc);
        EXPECT_EQ (p, nullptr);
        EXPECT_EQ (hooks.LiveBlocks(), 0);
    }
}
