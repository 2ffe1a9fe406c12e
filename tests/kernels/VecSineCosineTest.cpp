/*
 * Checks each build of the sine and cosine kernel through two parameterised suites, one test run
 * per table row, skipping rows the processor cannot execute. The first suite drives whole arrays
 * and compares results with stored bit patterns, double-precision references or an earlier run of
 * the same copy. The second calls the pieces underneath: the one-value routine, the range
 * reduction and the flag raiser. Where the AVX and SSE copies are expected to differ, the row's
 * avx member selects the expected value. The tests share no state except the processor's
 * floating-point control and status bits, so those that depend on them clear or restore them.
 */
#include "VecSineCosine.h"
#include "GuardedBuffer.h"
#include "KernelCopyTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>
#include <xmmintrin.h>

namespace
{
// One build under test. The name serves as the test suffix and also selects the processor check in
// SetUp, so renaming a row can change which check it gets.
struct SinCosCopy
{
    const char* name;
    bool avx;
    // Source, sine output, cosine output, element count.
    KernelStatus_t (*fn) (const float*, float*, float*, int);
};

const SinCosCopy kCopies[] = {
    { "avx", true, &VecSineCosine_Avx },
    { "sse41", false, &VecSineCosine_Sse41 },
    { "sse3", false, &VecSineCosine_Sse3 },
};

// Runs every test once per row of kCopies. Run covers the usual call with separate arrays; tests
// of bad arguments, misalignment or aliasing call fn directly.
class SinCosTest : public ::testing::TestWithParam<SinCosCopy>
{
protected:
    // A skip here keeps the test body from running, so an unsupported copy never reaches an
    // illegal instruction. A row that is neither AVX nor named "sse41" falls through to the SSE2
    // check.
    void SetUp() override
    {
        __builtin_cpu_init();
        const bool runs = GetParam().avx                             ? __builtin_cpu_supports ("avx")
                          : std::string (GetParam().name) == "sse41" ? __builtin_cpu_supports ("sse4.1")
                                                                     : __builtin_cpu_supports ("sse2"); // the SSE3 copy needs only SSE2 here
        if (! runs)
            GTEST_SKIP() << "processor lacks " << GetParam().name;
    }

    // Runs the copy on xs as one array; returns the status.
    KernelStatus_t Run (const std::vector<float>& xs, std::vector<float>& s, std::vector<float>& c) const
    {
        // Sines and cosines lie within -1 to 1, so an element the kernel leaves at -5 cannot pass
        // for a result. The outputs must not be the vector passed as xs, because this fill would
        // destroy the input.
        s.assign (xs.size(), -5.0f);
        c.assign (xs.size(), -5.0f);
        return GetParam().fn (xs.data(), s.data(), c.data(), static_cast<int> (xs.size()));
    }
};

// The row name becomes part of the test name, so it has to be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P (Copies, SinCosTest, ::testing::ValuesIn (kCopies), [] (const auto& info)
                          { return std::string (info.param.name); });

using kerneltest::Bits;

// Distance to the double-precision reference in units of the float spacing
// at the reference's magnitude (so 0.5 is a correctly rounded result).
double UlpError (float got, double reference)
{
    // For a reference of 0.75 the exponent is -1 and the spacing 2^-24. Below 2^-126 floats are
    // subnormal and evenly spaced by 2^-149; that branch also takes a zero reference, for which
    // ilogb has no usable exponent. A NaN result yields NaN, which fails the ASSERT_LE checks.
    const double magnitude = std::fabs (reference);
    const double spacing = magnitude < 0x1p-126 ? 0x1p-149 : std::ldexp (1.0, std::ilogb (magnitude) - 23);
    return std::fabs (static_cast<double> (got) - reference) / spacing;
}

// ---- errors ----

TEST_P (SinCosTest, RefusesBadArgumentsWritingNothing)
{
    const auto& copy = GetParam();
    // The outputs start at 7, a value no sine or cosine can have, so the loop at the end detects a
    // write by any of the calls before it.
    GuardedBuffer<float> src (8, 1.0f), s (8, 7.0f), c (8, 7.0f);
    EXPECT_EQ (copy.fn (src.data(), s.data(), c.data(), 0), kKernelBadLength);
    EXPECT_EQ (copy.fn (src.data(), s.data(), c.data(), -1), kKernelBadLength);
    EXPECT_EQ (copy.fn (nullptr, s.data(), c.data(), 8), kKernelNullPointer);
    EXPECT_EQ (copy.fn (src.data(), nullptr, c.data(), 8), kKernelNullPointer);
    EXPECT_EQ (copy.fn (src.data(), s.data(), nullptr, 8), kKernelNullPointer);
    // The AVX copy tests the length first, the SSE copies the pointers.
    EXPECT_EQ (copy.fn (nullptr, s.data(), c.data(), 0), copy.avx ? kKernelBadLength : kKernelNullPointer);
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ (s[static_cast<size_t> (i)], 7.0f);
        EXPECT_EQ (c[static_cast<size_t> (i)], 7.0f);
    }
}

// ---- known values, in a block of eight (vector path) and alone (tail) ----

TEST_P (SinCosTest, KnownValuesOnBothPaths)
{
    const bool avx = GetParam().avx;
    struct Case
    {
        float x;
        float sine, cosine;
    };
    // The cosines of 1 are adjacent floats, one per family of copies. The third and fourth
    // arguments are the floats nearest pi/2 and pi, both slightly too large, which is why the
    // results there are tiny negative numbers and not zero.
    const Case cases[] = {
        { 0.0f, 0.0f, 1.0f },
        { 1.0f, 0.8414709568023682f, avx ? 0.5403023362159729f : 0.5403022766113281f },
        { 1.5707963705062866f, 1.0f, -4.371138828673793e-08f },
        { 3.1415927410125732f, -8.742277657347586e-08f, -1.0f },
        { 10000.0f, -0.3056143820285797f, -0.952155351638794f },
        { 20000.0f, 0.5819847583770752f, 0.8131996989250183f },
    };
    for (const auto& cs : cases)
        for (size_t len : { 8, 1 })
        {
            // Every element holds the same argument, so each vector lane must produce the same
            // bits as the single element.
            std::vector<float> xs (len, cs.x), s, c;
            ASSERT_EQ (Run (xs, s, c), kKernelOk);
            for (size_t i = 0; i < len; ++i)
            {
                EXPECT_EQ (Bits (s[i]), Bits (cs.sine)) << cs.x << " len " << len << " got " << s[i];
                EXPECT_EQ (Bits (c[i]), Bits (cs.cosine)) << cs.x << " len " << len << " got " << c[i];
            }
        }
}

TEST_P (SinCosTest, NegativeZeroKeepsItsSignOnlyInTheSseCopies)
{
    for (size_t len : { 8, 1 })
    {
        std::vector<float> xs (len, -0.0f), s, c;
        ASSERT_EQ (Run (xs, s, c), kKernelOk);
        // The sign is compared through the bits because 0.0f == -0.0f is true.
        EXPECT_EQ (Bits (s[0]), GetParam().avx ? 0u : 0x80000000u) << len;
        EXPECT_EQ (c[0], 1.0f);
    }
}

// ---- accuracy against double precision ----

TEST_P (SinCosTest, WithinOneUlpOverSmallAndHugeArguments)
{
    std::mt19937 rng (7);
    std::vector<float> xs;
    std::uniform_real_distribution<float> small (-10000.0f, 10000.0f);
    for (int i = 0; i < 20000; ++i)
        xs.push_back (small (rng));
    // Some of these angles fall next to zeros of the functions. At i = 500 the angle is pi/2
    // rounded to float, its cosine is about -4.4e-8, and one ulp there is only 2^-48, so a small
    // absolute error already fails.
    for (int i = 0; i < 2000; ++i) // window-table angles
        xs.push_back (static_cast<float> (2.0 * M_PI * i / 2000.0));
    // Every reduction range: up to 2^17, 2^23, 2^30 and beyond, up to the largest float.
    std::uniform_real_distribution<float> exponent (13.0f, 127.9f);
    // Drawing the exponent uniformly gives each power of two a similar share, where drawing the
    // value would put nearly all samples near the top. The limit of 127.9 keeps exp2 finite. Odd
    // indices are negative.
    for (int i = 0; i < 20000; ++i)
        xs.push_back ((i & 1 ? -1.0f : 1.0f) * std::exp2 (exponent (rng)));
    for (float edge : { 131072.0f, 8388608.0f, 1073741824.0f, std::nextafter (10000.0f, 1e9f), 3.4028235e38f, 1e-30f, 1e-45f })
        xs.push_back (edge);
    std::vector<float> s, c;
    // Order matters in this array. The first 22000 values stay within 10000 in magnitude and 22000
    // is a multiple of eight, so groups of eight counted from the start hold either only small
    // values or only later ones.
    ASSERT_EQ (Run (xs, s, c), kKernelOk);
    double worst = 0.0;
    for (size_t i = 0; i < xs.size(); ++i)
    {
        const double x = xs[i];
        const double es = UlpError (s[i], std::sin (x)), ec = UlpError (c[i], std::cos (x));
        ASSERT_LE (es, 1.0) << "sin of " << xs[i] << " = " << s[i];
        ASSERT_LE (ec, 1.0) << "cos of " << xs[i] << " = " << c[i];
        worst = std::max (worst, std::max (es, ec));
    }
    // Goes into the test report only; the limit is enforced in the loop.
    RecordProperty ("worst_ulp", std::to_string (worst));
}

// A large neighbour sends a block to the accurate route (element by element
// in double in the SSE copies, the single-precision wide path in the AVX
// copy); its small elements stay correctly rounded, and a tiny angle still
// gives itself and 1.
TEST_P (SinCosTest, BlockWithOneLargeElement)
{
    const std::vector<float> xs = { 0.1f, 1e-30f, -2.5f, 20000.0f, 3.0f, 0.7f, -0.0f, 6.2f };
    std::vector<float> s, c;
    ASSERT_EQ (Run (xs, s, c), kKernelOk);
    // Exact equality is right here: sin x differs from x by about x^3/6, near 1e-91, far below
    // half a float spacing at 1e-30.
    EXPECT_EQ (s[1], 1e-30f);
    EXPECT_EQ (c[1], 1.0f);
    EXPECT_EQ (s[3], 0.5819847583770752f);
    // A correctly rounded result is at most 0.5 ulp away; the extra 1e-6 absorbs the rounding of
    // the double reference itself.
    for (size_t i = 0; i < xs.size(); ++i)
    {
        EXPECT_LE (UlpError (s[i], std::sin (static_cast<double> (xs[i]))), 0.5 + 1e-6) << i;
        EXPECT_LE (UlpError (c[i], std::cos (static_cast<double> (xs[i]))), 0.5 + 1e-6) << i;
    }
}

// ---- special values ----

TEST_P (SinCosTest, InfinityGivesNanAndStatusNanGivesNanOnly)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Nine elements make a block of eight and one left over, sixteen make two blocks, and three
    // never fill a block.
    for (size_t len : { 9, 16, 3 })
        for (size_t at = 0; at < len; at += 2)
        {
            std::vector<float> xs (len, 0.5f), s, c;
            xs[at] = (at & 2) ? -inf : inf;
            // The exception flags are sticky, so they are cleared to tie the invalid flag checked
            // below to this call.
            _mm_setcsr (_mm_getcsr() & ~0x3Fu);
            ASSERT_EQ (Run (xs, s, c), kKernelInfiniteSinCos) << len << " " << at;
            EXPECT_NE (_mm_getcsr() & 0x1u, 0u) << "invalid-operation flag";
            for (size_t i = 0; i < len; ++i)
            {
                if (i == at)
                {
                    // The sign bit is set: this is the default NaN that x86 produces for an
                    // invalid operation.
                    EXPECT_EQ (Bits (s[i]), 0xFFC00000u);
                    EXPECT_EQ (Bits (c[i]), 0xFFC00000u);
                }
                else
                {
                    EXPECT_EQ (s[i], std::sin (0.5f)) << i;
                }
            }

            xs[at] = nan;
            ASSERT_EQ (Run (xs, s, c), kKernelOk);
            EXPECT_TRUE (std::isnan (s[at]) && std::isnan (c[at]));
            // The neighbour index wraps, so position 8 of 9 checks element 0.
            EXPECT_EQ (s[(at + 1) % len], std::sin (0.5f));
        }
}

// ---- arrays: alignment, aliasing ----

TEST_P (SinCosTest, MisalignedAndAliasedArraysGiveTheSameResults)
{
    const auto& copy = GetParam();
    // These thirteen lengths leave every remainder from 0 to 7 when divided by eight.
    for (int len = 1; len <= 37; len += 3)
    {
        std::vector<float> xs (static_cast<size_t> (len)), s, c;
        // From length 22 on, element 20 becomes about 50004.4, so the comparison also covers
        // arrays that mix small and large arguments.
        for (int i = 0; i < len; ++i)
            xs[static_cast<size_t> (i)] = 0.37f * static_cast<float> (i) - 3.0f + (i == 20 ? 5e4f : 0.0f);
        ASSERT_EQ (Run (xs, s, c), kKernelOk);
        for (size_t shift = 1; shift < 4; ++shift)
        {
            // With shifts of 1, 2 and 3 the sine buffer gets 2, 1 and 0, so it never shares the
            // shift of the other two.
            GuardedBuffer<float> src (xs.size(), 0.0f, shift), gs (xs.size(), 0.0f, 3 - shift), gc (xs.size(), 0.0f, shift);
            std::memcpy (src.data(), xs.data(), xs.size() * 4);
            ASSERT_EQ (copy.fn (src.data(), gs.data(), gc.data(), len), kKernelOk);
            EXPECT_TRUE (gs.GuardsIntact() && gc.GuardsIntact() && src.GuardsIntact());
            EXPECT_EQ (0, std::memcmp (gs.data(), s.data(), xs.size() * 4)) << len;
            EXPECT_EQ (0, std::memcmp (gc.data(), c.data(), xs.size() * 4)) << len;
        }
        // Writing over the source works only if the kernel has read an element before storing
        // either of its results. In the second call other still holds cosines, so a sine left
        // unwritten shows up.
        std::vector<float> inSin = xs, other (xs.size());
        ASSERT_EQ (copy.fn (inSin.data(), inSin.data(), other.data(), len), kKernelOk);
        EXPECT_EQ (inSin, s);
        EXPECT_EQ (other, c);
        std::vector<float> inCos = xs;
        ASSERT_EQ (copy.fn (inCos.data(), other.data(), inCos.data(), len), kKernelOk);
        EXPECT_EQ (other, s);
        EXPECT_EQ (inCos, c);
    }
}

// ---- floating-point environment ----

TEST_P (SinCosTest, CallerModesNeitherChangeResultsNorLeakOut)
{
    std::vector<float> xs;
    for (int i = 0; i < 203; ++i)
        xs.push_back (static_cast<float> (i) * 0.173f - 17.0f);
    // The array ends up with 205 elements, 25 groups of eight and five more, so both values added
    // here fall among the last five.
    xs.push_back (1e-39f); // a denormal, which flush modes would zero
    xs.push_back (3e5f);
    std::vector<float> s0, c0, s, c;
    const unsigned original = _mm_getcsr();
    ASSERT_EQ (Run (xs, s0, c0), kKernelOk);
    // Flush-to-zero and denormals-are-zero with each rounding mode.
    for (unsigned mode : { 0x8040u | 0x6000u, 0x8040u | 0x2000u, 0x4000u, 0x8040u })
    {
        // Clears flush-to-zero, denormals-are-zero, the rounding field and the sticky flags, then
        // applies the mode; the exception masks stay as they were.
        const unsigned caller = (original & ~0xE040u & ~0x3Fu) | mode;
        _mm_setcsr (caller);
        const KernelStatus_t status = Run (xs, s, c);
        const unsigned after = _mm_getcsr();
        // Restored before any assertion, since a failing ASSERT returns at once and would leave
        // the altered modes to later tests. The comparison with 1e-39f below also needs denormals
        // to be honoured.
        _mm_setcsr (original);
        ASSERT_EQ (status, kKernelOk);
        // Only the control bits must match, as the kernel may leave status flags such as inexact.
        EXPECT_EQ (after & ~0x3Fu, caller) << std::hex << mode;
        for (size_t i = 0; i < xs.size(); ++i)
        {
            // The AVX copy keeps the caller's flush settings, so only a
            // denormal input may differ there (and only by flushing).
            if (GetParam().avx && (mode & 0x8040u) && xs[i] == 1e-39f)
                continue;
            ASSERT_EQ (Bits (s[i]), Bits (s0[i])) << std::hex << mode << " x " << xs[i];
            ASSERT_EQ (Bits (c[i]), Bits (c0[i])) << std::hex << mode << " x " << xs[i];
        }
    }
}
} // namespace

// ---- the accurate path's pieces, called directly ----

namespace
{
struct ElementCopy
{
    const char* name;
    bool avx;
    int32_t (*reduce) (double, double*); // null in the AVX copy, whose reduction is internal
    void (*raise) (int32_t, int32_t, const float*, float*, float*, const char*);
};

const ElementCopy kElementCopies[] = {
    { "avx", true, nullptr, &VecRaiseFpFlag_Avx },
    { "sse41", false, &VecSineCosineReduceLarge_Sse41, &VecRaiseFpFlag_Sse41 },
    { "sse3", false, &VecSineCosineReduceLarge_Sse3, &VecRaiseFpFlag_Sse3 },
};

class SinCosElementTest : public ::testing::TestWithParam<ElementCopy>
{
protected:
    void SetUp() override
    {
        __builtin_cpu_init();
        const std::string name = GetParam().name;
        // The sse3 row always runs; only the other two depend on a processor check.
        const bool runs = name == "avx" ? __builtin_cpu_supports ("avx") : name == "sse41" ? __builtin_cpu_supports ("sse4.1")
                                                                                           : true;
        if (! runs)
            GTEST_SKIP() << "processor lacks " << name;
    }

    // The copy's element routine on one value; returns its code.
    int32_t Element (float x, float* s, float* c) const
    {
        const std::string name = GetParam().name;
        if (name == "avx")
            return VecSineCosineElement_Avx (&x, s, c);
        // Starts at 0, so a routine that leaves the status alone counts as success. The SSE
        // routines take an index into arrays, hence the value sits at index 1 with a neighbour on
        // each side to reveal a wrong index or a wide store.
        int32_t status = 0;
        const float src[3] = { 9.0f, x, 9.0f };
        float sd[3] = { -5.0f, -5.0f, -5.0f }, cd[3] = { -5.0f, -5.0f, -5.0f };
        (name == "sse41" ? VecSineCosineElement_Sse41 : VecSineCosineElement_Sse3) (1, src, sd, cd, &status);
        EXPECT_EQ (sd[0], -5.0f);
        EXPECT_EQ (sd[2], -5.0f);
        EXPECT_EQ (cd[0], -5.0f);
        EXPECT_EQ (cd[2], -5.0f);
        *s = sd[1];
        *c = cd[1];
        return status;
    }
};

INSTANTIATE_TEST_SUITE_P (Copies, SinCosElementTest, ::testing::ValuesIn (kElementCopies), [] (const auto& info)
                          { return std::string (info.param.name); });

// Every finite float from the smallest to the largest magnitude, across the
// reduction's three ranges (below 2^17 none, then pi/4 in four parts, in five
// parts, and through the pieces of 2/pi from 2^30 on): within 0.51 ulp of the
// correctly reduced double-precision sine and cosine.
TEST_P (SinCosElementTest, ElementIsAccurateInEveryRange)
{
    std::mt19937 rng (203);
    // Several of these are the last floats below a range limit, paired with the limit itself:
    // 8388607.5 and 2^23, or 1073741760 and 2^30, where floats just below are 64 apart.
    std::vector<float> xs = { 1e-30f, 0x1p-149f, 1.0f, 131071.99f, 131072.0f, 8388607.5f, 8388608.0f, 1073741760.0f, 1073741824.0f, 3.4028235e38f, 1e22f, 6.0e9f };
    for (int i = 0; i < 20000; ++i)
    {
        // Exponent fields 1 to 254 leave out zeros and subnormals (0) as well as infinities and
        // NaNs (255), so every pattern is a finite normal float.
        const int exponent = static_cast<int> (rng() % 254) + 1;
        const uint32_t bits = (static_cast<uint32_t> (exponent) << 23) | (rng() & 0x7FFFFF) | (rng() & 1 ? 0x80000000u : 0u);
        float x;
        std::memcpy (&x, &bits, 4);
        xs.push_back (x);
    }
    double worst = 0.0;
    for (const float x : xs)
        for (const float v : { x, -x })
        {
            float s = 0.0f, c = 0.0f;
            ASSERT_EQ (Element (v, &s, &c), 0) << v;
            worst = std::max (worst, std::max (UlpError (s, std::sin (static_cast<double> (v))), UlpError (c, std::cos (static_cast<double> (v)))));
            // Rounding to float alone can cost 0.5 ulp, which leaves 0.01 ulp for all error made
            // before it.
            ASSERT_LE (UlpError (s, std::sin (static_cast<double> (v))), 0.51) << v;
            ASSERT_LE (UlpError (c, std::cos (static_cast<double> (v))), 0.51) << v;
        }
    RecordProperty ("worst_ulp", std::to_string (worst));
}

TEST_P (SinCosElementTest, SpecialValues)
{
    float s = 0.0f, c = 0.0f;
    for (const float inf : { std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() })
    {
        std::feclearexcept (FE_ALL_EXCEPT);
        EXPECT_EQ (Element (inf, &s, &c), 19);
        EXPECT_TRUE (std::fetestexcept (FE_INVALID));
        EXPECT_EQ (Bits (s), 0xFFC00000u);
        EXPECT_EQ (Bits (c), 0xFFC00000u);
    }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ (Element (nan, &s, &c), 0);
    EXPECT_TRUE (std::isnan (s) && std::isnan (c));
    // The element routine keeps the sign of zero in every copy, the AVX one included, although the
    // AVX array function returns +0 for the same input.
    EXPECT_EQ (Element (-0.0f, &s, &c), 0);
    EXPECT_EQ (Bits (s), 0x80000000u);
    EXPECT_EQ (c, 1.0f);
    EXPECT_EQ (Element (20000.0f, &s, &c), 0);
    EXPECT_EQ (Bits (s), Bits (0.5819847583770752f));
    EXPECT_EQ (Bits (c), Bits (0.8131996989250183f));
}

// The reduction gives the quadrant and a remainder within pi/4 such that the
// quadrant's rotation of the remainder is the sine, to double precision.
TEST_P (SinCosElementTest, ReductionGivesQuadrantAndRemainder)
{
    if (GetParam().reduce == nullptr)
        return; // the AVX copy reduces inside its element routine (tested above)
    // Float arguments, as the element routine passes them.
    for (const float xf : { 131072.0f, -131072.0f, 8388608.0f, 1073741824.0f, -1073741824.0f, 1e10f, 3.4028235e38f, -7.5e25f, 123456789.0f, 1.5e30f })
    {
        const double x = xf;
        // The remainder comes back as a leading part and a small correction, whose sum is the
        // reduced angle.
        double rem[2] = { 0.0, 0.0 };
        const int32_t q = GetParam().reduce (x, rem);
        // These stop the test on failure because q indexes rotated below.
        ASSERT_GE (q, 0);
        ASSERT_LE (q, 3);
        EXPECT_LE (std::fabs (rem[0]), 0.7853981633974483 * (1.0 + 1e-15)) << x;
        EXPECT_LE (std::fabs (rem[1]), std::fabs (rem[0]) * 0x1p-52) << x;
        const double r = rem[0] + rem[1];
        // Entry q is sin(r + q * pi/2). For 131072, the nearest multiple of pi/2 is number 83443,
        // so q is 83443 mod 4 = 3, r is about 0.0421 and the sine is -cos(r), about -0.9991.
        const double rotated[4] = { std::sin (r), std::cos (r), -std::sin (r), -std::cos (r) };
        EXPECT_NEAR (rotated[q], std::sin (x), 1e-15) << x;
    }
}

TEST_P (SinCosElementTest, RaisesTheFlagOfEachCode)
{
    const struct
    {
        int32_t code;
        int flag;
    } cases[] = { { 12, FE_OVERFLOW }, { 17, FE_UNDERFLOW }, { 18, FE_DIVBYZERO }, { 19, FE_INVALID }, { 5, 0 }, { 0, 0 } };
    for (const auto& cs : cases)
    {
        std::feclearexcept (FE_ALL_EXCEPT);
        GetParam().raise (cs.code, 3, nullptr, nullptr, nullptr, "test");
        const int raised = std::fetestexcept (FE_OVERFLOW | FE_UNDERFLOW | FE_DIVBYZERO | FE_INVALID);
        EXPECT_EQ (raised & cs.flag, cs.flag) << cs.code;
        // Overflow and underflow are tolerated beside the requested flag, but a stray invalid or
        // divide-by-zero is not. Codes without a flag get the stricter check below, which allows
        // none of the four.
        EXPECT_EQ (raised & ~(cs.flag | FE_INEXACT | FE_OVERFLOW | FE_UNDERFLOW), 0) << cs.code;
        if (cs.flag == 0)
        {
            EXPECT_EQ (raised, 0) << cs.code;
        }
    }
    // Leaves no raised flags behind for tests that run later in the same thread.
    std::feclearexcept (FE_ALL_EXCEPT);
}
} // namespace
