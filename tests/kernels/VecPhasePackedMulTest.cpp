#include "VecStatsTestHelpers.h"

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace
{
class VecPhasePackedMulTest : public StatsCopyTest
{
};

// Members the SSE2 build does not have: the three copies only.
class VecPhaseVariantsTest : public StatsCopyTest
{
};

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();
const float kPi = 3.14159274f;
const float kHalfPi = 1.57079637f;

float NaNBits (uint32_t bits)
{
    float f;
    std::memcpy (&f, &bits, sizeof f);
    return f;
}

// A NaN result is the NaN input it comes from with the sign bit cleared, its
// payload kept: exactly the expected bits (tolerance or not).
void ExpectPhase (float got, float expected, float tol)
{
    if (std::isnan (expected))
        EXPECT_EQ (FloatBits (got), FloatBits (expected)) << "the NaN input with its sign bit cleared";
    else if (tol == 0.0f)
        EXPECT_EQ (FloatBits (got), FloatBits (expected)) << got;
    else
        EXPECT_NEAR (got, expected, tol);
}

// Phase of every pair, each placed at every position of groups of one to
// five pairs between ordinary neighbours, so the vector step, the partial
// last group and the special-value path all answer it; through the
// interleaved kernel and the split one alike.
void ExpectPhaseEverywhere (const StatsCopy& c, float re, float im, float expected, float tol)
{
    for (int len = 1; len <= 5; ++len)
        for (int at = 0; at < len; ++at)
        {
            std::vector<float> pairs, reParts, imParts;
            for (int k = 0; k < len; ++k)
            {
                reParts.push_back (k == at ? re : 1.0f + static_cast<float> (k));
                imParts.push_back (k == at ? im : 0.5f);
                pairs.push_back (reParts.back());
                pairs.push_back (imParts.back());
            }
            SCOPED_TRACE (testing::Message() << "(" << re << ", " << im << ") len " << len << " at " << at);
            PlacedFloats src (pairs, 4), dst (std::vector<float> (static_cast<size_t> (len), -9.0f), 8);
            ASSERT_EQ (c.phase (src.data(), dst.data(), len), kKernelOk);
            ExpectPhase (dst.Values()[static_cast<size_t> (at)], expected, tol);
            EXPECT_TRUE (dst.GuardsIntact());

            if (c.phaseSplit == nullptr) // the SSE2 build has the interleaved kernel only
                continue;
            PlacedFloats reSrc (reParts, 4), imSrc (imParts, 12), splitDst (std::vector<float> (static_cast<size_t> (len), -9.0f), 8);
            c.phaseSplit (reSrc.data(), imSrc.data(), splitDst.data(), len);
            {
                SCOPED_TRACE ("split");
                ExpectPhase (splitDst.Values()[static_cast<size_t> (at)], expected, tol);
            }
            EXPECT_TRUE (splitDst.GuardsIntact());
        }
}

TEST_P (VecPhasePackedMulTest, PhaseSpecialValues)
{
    const float negNaN = -kNaN;
    struct Case
    {
        float re, im, expected, tol;
    };
    const std::vector<Case> cases = {
        { 1.0f, 0.0f, 0.0f, 0.0f },
        { 1.0f, -0.0f, -0.0f, 0.0f },
        { -1.0f, 0.0f, kPi, 0.0f },
        { -1.0f, -0.0f, -kPi, 0.0f },
        { 0.0f, 1.0f, kHalfPi, 0.0f },
        { 0.0f, -1.0f, -kHalfPi, 0.0f },
        { -0.0f, -1.0f, -kHalfPi, 0.0f },
        { 0.0f, 0.0f, 0.0f, 0.0f },
        { -0.0f, -0.0f, 0.0f, 0.0f },
        { kInf, 5.0f, 0.0f, 0.0f },
        { kInf, -5.0f, 0.0f, 0.0f },
        { kInf, -kInf, -0.785398185f, 0.0f },
        { -kInf, kInf, 2.3561945f, 0.0f },
        { -kInf, -kInf, -2.3561945f, 0.0f },
        { kInf, kInf, 0.785398185f, 0.0f },
        { kInf, 0.0f, 0.0f, 0.0f },
        { kInf, -0.0f, 0.0f, 0.0f },
        // An infinite negative real part gives pi with the sign of the
        // imaginary part, a zero's sign included.
        { -kInf, 5.0f, kPi, 0.0f },
        { -kInf, -5.0f, -kPi, 0.0f },
        { -kInf, 1.0f, kPi, 0.0f },
        { -kInf, -1.0f, -kPi, 0.0f },
        { -kInf, 0.0f, kPi, 0.0f },
        { -kInf, -0.0f, -kPi, 0.0f },
        { -kInf, 3e38f, kPi, 0.0f },
        { -kInf, -1e-40f, -kPi, 0.0f },
        // An infinite imaginary part over a finite real part of either sign,
        // zero included: pi/2 with the sign of the imaginary part.
        { 3.0f, kInf, kHalfPi, 0.0f },
        { 3.0f, -kInf, -kHalfPi, 0.0f },
        { -3.0f, kInf, kHalfPi, 0.0f },
        { -3.0f, -kInf, -kHalfPi, 0.0f },
        { 0.0f, kInf, kHalfPi, 0.0f },
        { -0.0f, -kInf, -kHalfPi, 0.0f },
        { -0.0f, 1.0f, kHalfPi, 0.0f },
        { 0.0f, -0.0f, 0.0f, 0.0f },
        { -0.0f, 0.0f, 0.0f, 0.0f },
        { -kInf, kNaN, kNaN, 0.0f },
        { kNaN, -kInf, kNaN, 0.0f },
        { negNaN, 1.0f, kNaN, 0.0f },
        { 1.0f, negNaN, kNaN, 0.0f },
        { kInf, kNaN, kNaN, 0.0f },
        { 0.0f, negNaN, kNaN, 0.0f },
        { 1.0f, 1.0f, 0.785398185f, 2e-7f },
        { -1.0f, 1.0f, 2.3561945f, 4e-7f },
        // Out of the estimates' range: a subnormal real part, and a ratio
        // beyond the float range. These answer as atan2 does.
        { 1e-40f, 1.0f, kHalfPi, 2e-7f },
        { -1e-40f, -1.0f, -kHalfPi, 2e-7f },
        { 1e-40f, 1e-40f, 0.785398185f, 2e-7f },
        { -3e-39f, 1e-39f, static_cast<float> (std::atan2 (1e-39, -3e-39)), 4e-7f },
        { 1e-30f, 1e30f, kHalfPi, 2e-7f },
        { -1e-30f, -1e30f, -kHalfPi, 2e-7f },
        { 2e36f, 1e36f, static_cast<float> (std::atan2 (1e36, 2e36)), 2e-7f },
        // Real parts from 9.99999962e+35 up are divided exactly: from about
        // 8.5e37 up the reciprocal estimate of the real part is subnormal and
        // flushed to zero, which would give every such pair the phase 0 or pi.
        { 3e38f, 3e38f, 0.785398185f, 2e-7f },
        { -1e38f, 2e37f, static_cast<float> (std::atan2 (2e37, -1e38)), 4e-7f },
        { 1e38f, -3e38f, static_cast<float> (std::atan2 (-3e38, 1e38)), 2e-7f },
        { -3.4e38f, -3.4e38f, -2.3561945f, 4e-7f },
        { 2e38f, 1.0f, static_cast<float> (std::atan2 (1.0, 2e38)), 3e-45f },
        { -2e38f, -5e37f, static_cast<float> (std::atan2 (-5e37, -2e38)), 4e-7f },
        // NaN results keep the payload of the NaN they come from, the real
        // part's before the imaginary part's, quiet or signalling.
        { NaNBits (0xFFC0BEEFu), 1.0f, NaNBits (0x7FC0BEEFu), 0.0f },
        { NaNBits (0x7FA00001u), -kInf, NaNBits (0x7FA00001u), 0.0f },
        { NaNBits (0x7FC12345u), NaNBits (0xFFD00002u), NaNBits (0x7FC12345u), 0.0f },
        { 1.0f, NaNBits (0xFFC0BEEFu), NaNBits (0x7FC0BEEFu), 0.0f },
        { -0.0f, NaNBits (0xFFE00003u), NaNBits (0x7FE00003u), 0.0f },
        { -kInf, NaNBits (0x7F800005u), NaNBits (0x7F800005u), 0.0f },
        { 3e38f, NaNBits (0xFFC00007u), NaNBits (0x7FC00007u), 0.0f },
    };
    for (const Case& k : cases)
        ExpectPhaseEverywhere (Copy(), k.re, k.im, k.expected, k.tol);
}

// A group holding a zero real part next to infinite and NaN ones.
TEST_P (VecPhasePackedMulTest, PhaseMixedSpecialGroup)
{
    const std::vector<float> pairs = { 0.0f, 3.0f, 1.0f, 3.0f, 2.0f, 3.0f, kInf, 3.0f, kNaN, 2.0f, -0.0f, -2.0f };
    float dst[6];
    ASSERT_EQ (Copy().phase (pairs.data(), dst, 6), kKernelOk);
    EXPECT_EQ (dst[0], kHalfPi);
    EXPECT_NEAR (dst[1], std::atan2 (3.0, 1.0), 2e-7);
    EXPECT_NEAR (dst[2], std::atan2 (3.0, 2.0), 2e-7);
    EXPECT_EQ (FloatBits (dst[3]), 0u);
    EXPECT_EQ (FloatBits (dst[4]), FloatBits (kNaN));
    EXPECT_EQ (dst[5], -kHalfPi);
}

// Accuracy against double-precision atan2 over magnitudes from 1e-30 to 1e30
// in both parts and all four quadrants: within 5e-7 radians, two ulps of pi
// (the rational function is within 2e-9 of atan; its single-precision
// evaluation, the refined reciprocal estimates and the octant corrections
// near pi add the rest; 3.7e-7 is the worst seen).
TEST_P (VecPhasePackedMulTest, PhaseAccuracyAgainstAtan2)
{
    std::mt19937 rng (17);
    std::uniform_real_distribution<float> mant (-1.0f, 1.0f);
    std::uniform_int_distribution<int> expo (-30, 30);
    const int n = 20001;
    std::vector<float> src (2 * n);
    for (auto& x : src)
        x = mant (rng) * std::pow (10.0f, static_cast<float> (expo (rng) % 4 == 0 ? expo (rng) : 0));
    for (int k = 0; k < 2000; ++k)
        src[2 * static_cast<size_t> (k) + 1] = src[2 * static_cast<size_t> (k)] * mant (rng); // near the real axis
    std::vector<float> dst (n);
    ASSERT_EQ (Copy().phase (src.data(), dst.data(), n), kKernelOk);
    double worst = 0.0;
    for (int k = 0; k < n; ++k)
    {
        const double ref = std::atan2 (static_cast<double> (src[2 * k + 1]), static_cast<double> (src[2 * k]));
        worst = std::max (worst, std::fabs (dst[static_cast<size_t> (k)] - ref));
    }
    EXPECT_LT (worst, 5e-7);
}

// The phase of ordinary pairs modelled step by step from the algorithm, one
// float operation at a time in its order, with this processor's reciprocal
// estimate (the only thing left to the processor): steps of four pairs from
// the first, the last one to three completed with (1, 1); a step divides
// exactly when any of its real parts is 9.99999962e+35 (0x7B4097CE) or more,
// and multiplies by the refined estimate of 1 / |re| otherwise.
float ModelRcp (float x)
{
    const float r = _mm_cvtss_f32 (_mm_rcp_ss (_mm_set_ss (x)));
    return r * (2.0f - x * r);
}

std::vector<float> PhaseModel (const std::vector<float>& pairs, float exactFrom = NaNBits (0x7B4097CEu))
{
    const size_t n = pairs.size() / 2;
    std::vector<float> out (n);
    for (size_t k0 = 0; k0 < n; k0 += 4)
    {
        float re[4] = { 1.0f, 1.0f, 1.0f, 1.0f }, im[4] = { 1.0f, 1.0f, 1.0f, 1.0f };
        bool exact = false;
        for (size_t l = 0; l < 4 && k0 + l < n; ++l)
        {
            re[l] = pairs[2 * (k0 + l)];
            im[l] = pairs[2 * (k0 + l) + 1];
        }
        for (const float r : re)
            exact = exact || std::fabs (r) >= exactFrom;
        for (size_t l = 0; l < 4 && k0 + l < n; ++l)
        {
            const float a = std::fabs (re[l]), b = std::fabs (im[l]);
            const float t = exact ? b / a : b * ModelRcp (a);
            const bool inverted = t > 1.0f;
            const float u = inverted ? ModelRcp (t) : t;
            const float z = u * u;
            const float num = u * (((NaNBits (0x3C0C443Bu) * z + NaNBits (0x3E8F9E4Bu)) * z + NaNBits (0x3F8F63D4u)) * z + 1.0f);
            const float den = ((NaNBits (0x3D48C6ABu) * z + NaNBits (0x3F10A5DFu)) * z + NaNBits (0x3FBA0E7Du)) * z + 1.0f;
            float v = ModelRcp (den) * num;
            if (inverted)
                v = kHalfPi - v;
            if (re[l] < 0.0f)
                v = kPi - v;
            out[k0 + l] = std::signbit (im[l]) ? -v : v;
        }
    }
    return out;
}

// Bit for bit the model, through the interleaved and the split kernel, for
// steps whose real parts lie at and above the exact-division threshold (up to
// 8e37), steps just below it, and ordinary pairs sharing a step with one
// large real part (divided exactly with it). Lengths leave one to three pairs
// for the last step. Dividing the other way would change 13-19% of these
// results here, by up to 5 ulps; at least 2.5% must change.
TEST_P (VecPhasePackedMulTest, PhaseStepsFollowTheExactDivisionThreshold)
{
    std::mt19937 rng (41);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    auto logUniform = [&] (float lo, float hi) { return lo * std::pow (hi / lo, unit (rng)); };
    auto sign = [&] { return unit (rng) < 0.5f ? -1.0f : 1.0f; };
    const float threshold = NaNBits (0x7B4097CEu);
    struct Range
    {
        const char* name;
        float lo, hi; // real parts of the step's large lanes
        int largeLanes; // 4: every lane; 1: one lane in four, the others of order 1
    };
    const Range ranges[] = {
        { "at and above the threshold", threshold, 8e37f, 4 },
        { "just below the threshold", 1e35f, NaNBits (0x7B4097CDu), 4 },
        { "one large real part in each step", threshold, 8e37f, 1 },
        { "one real part just below in each step", 1e35f, NaNBits (0x7B4097CDu), 1 },
    };
    for (const Range& r : ranges)
        for (const int len : { 4000, 4001, 4002, 4003 })
        {
            SCOPED_TRACE (testing::Message() << r.name << ", len " << len);
            std::vector<float> pairs (2 * static_cast<size_t> (len)), reParts (static_cast<size_t> (len)), imParts (reParts.size());
            for (size_t k = 0; k < reParts.size(); ++k)
            {
                const bool large = r.largeLanes == 4 || k % 4 == 2;
                const float re = sign() * (large ? logUniform (r.lo, r.hi) : logUniform (0.1f, 10.0f));
                const float im = sign() * std::fabs (re) * logUniform (1e-3f, std::min (1e3f, 3e38f / std::fabs (re)));
                reParts[k] = pairs[2 * k] = re;
                imParts[k] = pairs[2 * k + 1] = im;
            }
            const std::vector<float> want = PhaseModel (pairs);
            // The data must tell division from estimate in these steps, or a
            // moved threshold would pass.
            const std::vector<float> otherWay = PhaseModel (pairs, r.lo >= threshold ? kInf : 0.0f);
            size_t differ = 0;
            for (size_t k = 0; k < want.size(); ++k)
                differ += FloatBits (want[k]) != FloatBits (otherWay[k]) ? 1 : 0;
            ASSERT_GE (differ, want.size() / 40) << "the probe pairs do not separate division from estimate";
            std::vector<float> got (want.size(), -9.0f);
            ASSERT_EQ (Copy().phase (pairs.data(), got.data(), len), kKernelOk);
            for (size_t k = 0; k < want.size(); ++k)
                ASSERT_EQ (FloatBits (got[k]), FloatBits (want[k])) << "pair " << k << " (" << pairs[2 * k] << ", " << pairs[2 * k + 1] << "): " << got[k] << " against " << want[k];
            if (Copy().phaseSplit == nullptr) // the SSE2 build has the interleaved kernel only
                continue;
            std::vector<float> split (want.size(), -9.0f);
            Copy().phaseSplit (reParts.data(), imParts.data(), split.data(), len);
            for (size_t k = 0; k < want.size(); ++k)
                ASSERT_EQ (FloatBits (split[k]), FloatBits (want[k])) << "split, pair " << k;
        }
}

// Results written over the source equal those written elsewhere.
TEST_P (VecPhasePackedMulTest, PhaseInPlace)
{
    std::mt19937 rng (3);
    std::uniform_real_distribution<float> dist (-2.0f, 2.0f);
    for (int len : { 1, 3, 4, 7, 33 })
    {
        std::vector<float> src (2 * static_cast<size_t> (len));
        for (auto& x : src)
            x = dist (rng);
        src[0] = 0.0f; // a special value in the first group
        std::vector<float> apart (static_cast<size_t> (len)), inPlace (src);
        ASSERT_EQ (Copy().phase (src.data(), apart.data(), len), kKernelOk);
        ASSERT_EQ (Copy().phase (inPlace.data(), inPlace.data(), len), kKernelOk);
        for (int k = 0; k < len; ++k)
            EXPECT_EQ (FloatBits (inPlace[static_cast<size_t> (k)]), FloatBits (apart[static_cast<size_t> (k)])) << len << " " << k;
    }
}

// The estimates raise invalid-operation and underflow internally; both are
// cleared on return, other flags and the control bits are kept.
TEST_P (VecPhasePackedMulTest, PhaseClearsInvalidAndUnderflowFlags)
{
    const unsigned saved = _mm_getcsr();
    const std::vector<float> pairs = { 0.0f, 0.0f, kInf, kInf, kNaN, 1.0f, 1e-40f, 1.0f, 1e-30f, 1e30f };
    float dst[5];
    _mm_setcsr ((saved & ~0x3Fu) | 0x04u | 0x01u); // divide-by-zero and invalid set beforehand
    ASSERT_EQ (Copy().phase (pairs.data(), dst, 5), kKernelOk);
    const unsigned after = _mm_getcsr();
    _mm_setcsr (saved);
    EXPECT_EQ (after & 0x11u, 0u);
    EXPECT_EQ (after & 0x04u, 0x04u);
    EXPECT_EQ (after & ~0x3Fu, saved & ~0x3Fu);
}

// The phase of split arrays and the out-of-place complex product (members no
// engine operation calls) give exactly what their interleaved and in-place
// relatives give.
TEST_P (VecPhaseVariantsTest, SplitPhaseAndOutOfPlaceProduct)
{
    std::mt19937 rng (29);
    std::uniform_real_distribution<float> dist (-3.0f, 3.0f);
    for (int len : { 1, 2, 3, 4, 5, 9, 64 })
    {
        const size_t n = static_cast<size_t> (len);
        std::vector<float> pairs (2 * n), other (2 * n), re (n), im (n);
        for (size_t k = 0; k < n; ++k)
        {
            re[k] = pairs[2 * k] = k % 4 == 1 ? 0.0f : dist (rng);
            im[k] = pairs[2 * k + 1] = k % 6 == 2 ? kInf : dist (rng);
            other[2 * k] = dist (rng);
            other[2 * k + 1] = dist (rng);
        }
        std::vector<float> viaPairs (n), viaSplit (n);
        ASSERT_EQ (Copy().phase (pairs.data(), viaPairs.data(), len), kKernelOk);
        Copy().phaseSplit (re.data(), im.data(), viaSplit.data(), len);
        for (size_t k = 0; k < n; ++k)
            EXPECT_EQ (FloatBits (viaSplit[k]), FloatBits (viaPairs[k])) << len << " " << k;

        std::vector<float> product (2 * n, -7.0f), inPlace (other);
        Copy().complexMul (pairs.data(), other.data(), product.data(), len);
        // In place through the packed multiply: an odd length of 2n + 1 with a real value first.
        std::vector<float> packedSrc (1, 1.0f), packedDst (1, 1.0f);
        packedSrc.insert (packedSrc.end(), pairs.begin(), pairs.end());
        packedDst.insert (packedDst.end(), other.begin(), other.end());
        ASSERT_EQ (Copy().mulPacked (packedSrc.data(), packedDst.data(), 2 * len + 1), kKernelOk);
        for (size_t i = 0; i < 2 * n; ++i)
            EXPECT_EQ (FloatBits (product[i]), FloatBits (packedDst[i + 1])) << len << " " << i;
    }
}

// The reference product of two packed spectra: the real values as reals, the
// pairs by (ar*br - ai*bi, ai*br + ar*bi) with every product rounded first,
// the formula of the foundation's generic routine.
std::vector<float> PackedReference (const std::vector<float>& a, const std::vector<float>& b)
{
    std::vector<float> r (b);
    const size_t len = b.size();
    r[0] = b[0] * a[0];
    size_t first = 1;
    if (len % 2 == 0)
    {
        r[1] = b[1] * a[1];
        first = 2;
    }
    for (size_t k = first; k + 1 < len; k += 2)
    {
        const float rr = a[k] * b[k], ii = a[k + 1] * b[k + 1];
        const float ir = a[k + 1] * b[k], ri = a[k] * b[k + 1];
        r[k] = rr - ii;
        r[k + 1] = ir + ri;
    }
    return r;
}

// Every length from 1 to 40 (odd and even, pairs through the four-pair step
// and the single-pair step) at every start address: bit for bit the reference.
TEST_P (VecPhasePackedMulTest, PackedSpectrumMultiply)
{
    std::mt19937 rng (23);
    std::uniform_real_distribution<float> dist (-3.0f, 3.0f);
    for (size_t len = 1; len <= 40; ++len)
    {
        std::vector<float> a (len), b (len);
        for (size_t i = 0; i < len; ++i)
        {
            a[i] = dist (rng);
            b[i] = dist (rng);
        }
        const std::vector<float> want = PackedReference (a, b);
        for (size_t oa : { size_t (0), size_t (4), size_t (1) })
            for (size_t ob : StatsOffsets())
            {
                PlacedFloats pa (a, oa), pb (b, ob);
                ASSERT_EQ (Copy().mulPacked (pa.data(), pb.data(), static_cast<int> (len)), kKernelOk);
                const std::vector<float> got = pb.Values();
                for (size_t i = 0; i < len; ++i)
                    ASSERT_EQ (FloatBits (got[i]), FloatBits (want[i])) << "len " << len << " offsets " << oa << ", " << ob << " at " << i;
                EXPECT_TRUE (pb.GuardsIntact());
            }
    }
    // (1 + 2i)(3 + 4i) = -5 + 10i behind the two real values.
    float src[4] = { 2.0f, 3.0f, 1.0f, 2.0f }, dst[4] = { 5.0f, 7.0f, 3.0f, 4.0f };
    ASSERT_EQ (Copy().mulPacked (src, dst, 4), kKernelOk);
    EXPECT_EQ (dst[0], 10.0f);
    EXPECT_EQ (dst[1], 21.0f);
    EXPECT_EQ (dst[2], -5.0f);
    EXPECT_EQ (dst[3], 10.0f);
    // The same spectrum as both operands squares it.
    float same[3] = { 2.0f, 1.0f, 2.0f };
    ASSERT_EQ (Copy().mulPacked (same, same, 3), kKernelOk);
    EXPECT_EQ (same[0], 4.0f);
    EXPECT_EQ (same[1], -3.0f);
    EXPECT_EQ (same[2], 4.0f);
}

// Reference: sqrt(re^2 + im^2) * 2^-sf to nearest, ties to even, in long
// double (a 64-bit mantissa holds every such value that is not a tie far
// enough from the half-way point), saturated to [lo, hi].
long long ReferenceMagnitude (long long re, long long im, int sf, long long hi)
{
    const long double y = std::sqrt (static_cast<long double> (re * re + im * im)) * std::ldexp (1.0L, -sf);
    const long double t = std::floor (y);
    long double r = t;
    if (y - t > 0.5L || (y - t == 0.5L && std::fmod (t, 2.0L) != 0.0L))
        r = t + 1.0L;
    return r > static_cast<long double> (hi) ? hi : static_cast<long long> (r);
}

TEST (VecFixedMagnitudeTest, Int16EdgeCasesAndReference)
{
    struct Case
    {
        int16_t re, im;
        int sf;
        int16_t expected;
    };
    const std::vector<Case> cases = {
        { 3, 4, 0, 5 },
        { 1, 1, 0, 1 },
        { 0, 0, 0, 0 },
        { -32768, -32768, 0, 32767 },
        { -32768, 0, 0, 32767 },
        { 3, 4, 1, 2 }, // 2.5 is a tie and goes to the even 2
        { 0, 7, 1, 4 }, // 3.5 goes to 4
        { 3, 4, -1, 10 },
        { 5, 12, 3, 2 }, // 13 / 8 = 1.625
        { 300, 400, -7, 32767 },
        { 32767, 32767, 80, 0 },
        { 1, 0, -80, 32767 },
    };
    for (const Case& k : cases)
    {
        const int16_t pair[2] = { k.re, k.im };
        int16_t out = -1, outSplit = -1;
        VecComplexMagnitudeInt16ScaledKernel_Sse3 (pair, &out, 1, k.sf);
        VecComplexMagnitudeSplitInt16ScaledKernel_Sse3 (&k.re, &k.im, &outSplit, 1, k.sf);
        EXPECT_EQ (out, k.expected) << k.re << ", " << k.im << " sf " << k.sf;
        EXPECT_EQ (outSplit, k.expected) << k.re << ", " << k.im << " sf " << k.sf;
    }
    std::mt19937 rng (31);
    std::uniform_int_distribution<int> dist (-32768, 32767);
    const int n = 4001;
    std::vector<int16_t> src (2 * n), re (n), im (n), dst (n), dstSplit (n);
    for (int k = 0; k < n; ++k)
    {
        re[static_cast<size_t> (k)] = src[2 * static_cast<size_t> (k)] = static_cast<int16_t> (dist (rng) >> (k % 12));
        im[static_cast<size_t> (k)] = src[2 * static_cast<size_t> (k) + 1] = static_cast<int16_t> (dist (rng) >> (k % 9));
    }
    for (int sf : { -3, -1, 0, 1, 2, 5 })
    {
        VecComplexMagnitudeInt16ScaledKernel_Sse3 (src.data(), dst.data(), n, sf);
        VecComplexMagnitudeSplitInt16ScaledKernel_Sse3 (re.data(), im.data(), dstSplit.data(), n, sf);
        for (size_t k = 0; k < static_cast<size_t> (n); ++k)
        {
            const long long want = ReferenceMagnitude (re[k], im[k], sf, 32767);
            ASSERT_EQ (dst[k], want) << re[k] << ", " << im[k] << " sf " << sf;
            ASSERT_EQ (dstSplit[k], want) << re[k] << ", " << im[k] << " sf " << sf;
        }
    }
}

TEST (VecFixedMagnitudeTest, Int32KeepsRoundingModeAndClamps)
{
    const int32_t src[6] = { 3, 4, 2147483647, 2147483647, 5, 12 };
    int32_t dst[3] = {};
    const unsigned saved = _mm_getcsr();
    _mm_setcsr ((saved & ~0x6000u) | 0x6000u); // round toward zero
    VecComplexMagnitudeInt32ScaledKernel_Sse3 (src, dst, 3, 0);
    EXPECT_EQ (_mm_getcsr() & 0x6000u, 0x6000u);
    _mm_setcsr (saved);
    EXPECT_EQ (dst[0], 5);
    EXPECT_EQ (dst[1], 2147483647);
    EXPECT_EQ (dst[2], 13);
    VecComplexMagnitudeInt32ScaledKernel_Sse3 (src, dst, 3, 1);
    EXPECT_EQ (dst[0], 2); // 2.5 to the even 2
    EXPECT_EQ (dst[1], static_cast<int32_t> (ReferenceMagnitude (2147483647, 2147483647, 1, 2147483647)));
    EXPECT_EQ (dst[2], 6); // 6.5 to the even 6
}

INSTANTIATE_TEST_SUITE_P (Copies, VecPhasePackedMulTest, ::testing::Range (0, kStatsSse2Row + 1), StatsCopyName);
INSTANTIATE_TEST_SUITE_P (Copies, VecPhaseVariantsTest, ::testing::Range (0, kStatsCopyCount), StatsCopyName);

} // namespace
