#include "resample/CFastResample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
std::vector<float> Signal (int frames)
{
    std::vector<float> x (static_cast<size_t> (frames));
    for (int i = 0; i < frames; ++i)
        x[static_cast<size_t> (i)] = std::sin (0.05f * static_cast<float> (i)) + 0.1f * static_cast<float> (i % 7);
    return x;
}
} // namespace

TEST (FastResampleTest, RateOneIsADelayOfTwo)
{
    CFastResample r (1, 4096, 1);
    ASSERT_EQ (r.Init (256), 0);
    auto x = Signal (512);
    std::vector<float> out (600, -1.0f);
    for (int call = 0; call < 2; ++call)
    {
        float* in = x.data() + call * 256;
        float* o = out.data() + call * 256;
        ASSERT_EQ (r.Process (&in, 256, &o, 1.0f), 256);
    }
    EXPECT_EQ (out[0], 0.0f);
    EXPECT_EQ (out[1], 0.0f);
    for (int i = 2; i < 512; ++i)
        ASSERT_EQ (out[static_cast<size_t> (i)], x[static_cast<size_t> (i - 2)]) << i;
}

TEST (FastResampleTest, OutputCountsFollowTheRate)
{
    CFastResample r (2, 4096, 1);
    ASSERT_EQ (r.Init (64), 0);
    std::vector<float> a (8, 1.0f), b (8, 2.0f), oa (64), ob (64);
    float* in[] = { a.data(), b.data() };
    float* out[] = { oa.data(), ob.data() };
    // Positions 0, 2, 4, 6.
    EXPECT_EQ (r.Process (in, 8, out, 2.0f), 4);
    r.Reset();
    EXPECT_EQ (r.Process (in, 4, out, 0.5f), 8);
    EXPECT_EQ (r.GetPosition(), 0.0);
}

// The position and the three history samples carry over, so chunks give what
// one call gives (to the rounding of the read position).
TEST (FastResampleTest, ChunkedProcessingMatchesOneCall)
{
    for (const int kind : { 1, 0 })
    {
        for (const float rate : { 0.73f, 1.0f, 1.91f })
        {
            SCOPED_TRACE (testing::Message() << "kind " << kind << " rate " << rate);
            auto x = Signal (1000);
            CFastResample whole (1, 4096, kind);
            ASSERT_EQ (whole.Init (1000), 0);
            std::vector<float> expected (2000);
            float* in = x.data();
            float* o = expected.data();
            const int n = whole.Process (&in, 1000, &o, rate);

            CFastResample chunked (1, 4096, kind);
            ASSERT_EQ (chunked.Init (100), 0);
            std::vector<float> got (2000);
            int done = 0;
            int produced = 0;
            for (int size = 1; done < 1000; size = size % 97 + 2)
            {
                const int frames = std::min (size, 1000 - done);
                float* ci = x.data() + done;
                float* co = got.data() + produced;
                produced += chunked.Process (&ci, frames, &co, rate);
                done += frames;
            }
            ASSERT_EQ (produced, n);
            for (int i = 0; i < n; ++i)
                ASSERT_NEAR (got[static_cast<size_t> (i)], expected[static_cast<size_t> (i)], 1e-5f) << i;
        }
    }
}

TEST (FastResampleTest, RefusesBlocksAndRatesItCannotServe)
{
    CFastResample notReady (1, 4096, 1);
    std::vector<float> x (300, 1.0f), out (4096, -7.0f);
    float* in = x.data();
    float* o = out.data();
    EXPECT_EQ (notReady.Process (&in, 10, &o, 1.0f), 0);

    CFastResample r (1, 4096, 1);
    ASSERT_EQ (r.Init (256), 0);
    const struct
    {
        int frames;
        float rate;
    } refused[] = {
        { 257, 1.0f },
        { -1, 1.0f },
        { 10, 0.0f },
        { 10, -1.0f },
        { 10, std::nanf ("") },
        { 10, INFINITY },
        { 10, 1.0e9f },
    };
    for (const auto& k : refused)
    {
        EXPECT_EQ (r.Process (&in, k.frames, &o, k.rate), 0) << k.frames << " at " << k.rate;
        EXPECT_EQ (r.GetPosition(), 0.0);
    }
    EXPECT_EQ (out[0], -7.0f);
    EXPECT_EQ (r.Process (&in, 256, &o, 1.0f), 256);
}

// Between input samples both kinds follow their curves: at read position p
// the cubic through x[i-3 .. i] (i = p truncated) or the Hermite segment
// from x[i-2] to x[i-1] with central-difference tangents, at fraction
// t = p - i. The reference is worked in double from the same positions;
// single-precision weights leave float rounding (measured up to 2.2e-6 on
// values near 1.7; a wrong weight errs by 1e-2 or more). Across two
// calls, so the carried history and position count too.
TEST (FastResampleTest, FractionalPositionsFollowEachKindsCurve)
{
    const double rate = 0.37;
    const auto x = Signal (200);
    for (const int kind : { 0, 1 })
    {
        SCOPED_TRACE (kind);
        CFastResample r (1, 4096, kind);
        ASSERT_EQ (r.Init (128), 0);
        std::vector<float> out;
        std::vector<float> block (512);
        for (int call = 0; call < 2; ++call)
        {
            float* in = const_cast<float*> (x.data()) + call * 100;
            float* o = block.data();
            const int n = r.Process (&in, 100, &o, static_cast<float> (rate));
            out.insert (out.end(), block.begin(), block.begin() + n);
        }
        ASSERT_EQ (out.size(), 541u);
        // Input sample k of the stream, with the zeroed history before it.
        auto at = [&x] (long k)
        { return k < 0 ? 0.0 : static_cast<double> (x[static_cast<size_t> (k)]); };
        double p = 0.0;
        int fractional = 0;
        for (size_t n = 0; n < out.size(); ++n, p += rate)
        {
            const long i = static_cast<long> (p);
            const double t = static_cast<double> (static_cast<float> (p - static_cast<double> (i)));
            fractional += t > 0.01 && t < 0.99;
            const double xm3 = at (i - 3), xm2 = at (i - 2), xm1 = at (i - 1), x0 = at (i);
            double want;
            if (kind == 1)
            {
                const double m0 = 0.5 * (xm1 - xm3), m1 = 0.5 * (x0 - xm2);
                const double t2 = t * t, t3 = t2 * t;
                want = xm2 * (2 * t3 - 3 * t2 + 1) + m0 * (t3 - 2 * t2 + t) + m1 * (t3 - t2) + xm1 * (3 * t2 - 2 * t3);
            }
            else
            {
                const double a0 = x0 - xm1 - xm3 + xm2, a1 = xm3 - xm2 - a0, a2 = xm1 - xm3, a3 = xm2;
                want = ((a0 * t + a1) * t + a2) * t + a3;
            }
            ASSERT_NEAR (out[n], want, 1e-5) << n;
        }
        EXPECT_GT (fractional, 400);
    }
}
