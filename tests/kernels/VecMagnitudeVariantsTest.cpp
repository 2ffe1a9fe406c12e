// Complex magnitudes of every layout and element type, in every copy that holds
// them and the processor can run, against double-precision (or exact integer)
// results.
//
// Tolerances: float results come from the 12-bit reciprocal-square-root
// estimate refined by one Newton step, which leaves about 1.5 e^2 = 3.4 x
// 2^-24 relative (e <= 1.5 x 2^-12), plus the roundings of four steps: 5 ulps
// of the correctly rounded root of the float sum of squares. Double results
// take the exact root: bit for bit. Integer results are exact: the 16-bit
// ones against a 64-bit-mantissa root rounded to nearest, ties to even (a tie
// is exact in that precision, every other value lies at least 2^-36 relative
// away from one); the 32-bit ones against the double-precision computation
// they are defined by.
#include "VecMagnitudeVariants.h"
#include "GuardedBuffer.h"
#include "KernelCopyTest.h"
#include "VecArith.h"

#include <gtest/gtest.h>

#include <immintrin.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
using namespace kerneltest;

constexpr int64_t kEstimateUlps = 5;

uint32_t Hash (int i, int salt)
{
    return (static_cast<uint32_t> (i) * 2654435761u) ^ (static_cast<uint32_t> (salt) * 2246822519u);
}

// Values of mixed sign over many binades.
float Spread (int i, int salt)
{
    const uint32_t h = Hash (i, salt);
    const float m = 1.0f + static_cast<float> (h % 8388593u) / 8388608.0f;
    const float v = std::ldexp (m, static_cast<int> ((h >> 9) % 40u) - 20);
    return (h & 0x100u) != 0 ? -v : v;
}

int16_t SpreadInt16 (int i, int salt)
{
    const uint32_t h = Hash (i, salt);
    // Small values too, so that every scale factor meets rounding and ties.
    const int32_t v = (h & 0x10000u) != 0 ? static_cast<int32_t> (h % 65536u) - 32768 : static_cast<int32_t> (h % 17u) - 8;
    return static_cast<int16_t> (v);
}

double FloatSquares (float re, float im)
{
    return static_cast<double> (static_cast<float> (re * re) + static_cast<float> (im * im));
}

// sqrt(re^2 + im^2) 2^-sf rounded to nearest (ties to even), saturated.
int16_t Int16Reference (int re, int im, int sf)
{
    const long double x = static_cast<long double> (re) * re + static_cast<long double> (im) * im;
    const long double v = std::rint (std::ldexp (std::sqrt (x), -sf));
    return static_cast<int16_t> (v > 32767.0L ? 32767 : static_cast<int> (v));
}

// ------------------------------------------------------------------ float kernel

// The float kernel behind the entry points, now on arrays at any byte offset
// (none of them need start on a float boundary): every length from 1 to 40,
// within tolerance, nothing written outside dst; in place gives the same bits.
struct MagnitudeCopy
{
    const char* name;
    const char* feature;
    void (*kernel) (const float*, float*, int);
};

const MagnitudeCopy kMagnitudeCopies[] = {
    { "avx", "avx", VecComplexMagnitudeKernel_Avx },
    { "sse41", "sse4.1", VecComplexMagnitudeKernel_Sse41 },
    { "sse3", "sse3", VecComplexMagnitudeKernel_Sse3 },
};

class VecMagnitudeByteOffsetTest : public CopyTest<MagnitudeCopy>
{
};

TEST_P (VecMagnitudeByteOffsetTest, AnyByteOffsetAndLength)
{
    const MagnitudeCopy& c = GetParam();
    for (int len = 1; len <= 40; ++len)
        for (size_t srcOff : { 0, 1, 2, 3, 6, 13 })
            for (size_t dstOff : { 0, 1, 2, 3, 4, 9, 15 })
            {
                SCOPED_TRACE (::testing::Message() << "len " << len << " src +" << srcOff << " dst +" << dstOff);
                using Buf = GuardedBuffer<float>;
                Buf src (2 * len, 0.0f, Buf::ByteOffset { srcOff }), dst (len, 0.0f, Buf::ByteOffset { dstOff });
                Buf same (2 * len, 0.0f, Buf::ByteOffset { srcOff });
                for (int i = 0; i < 2 * len; ++i)
                {
                    src.Set (i, Spread (i, len));
                    same.Set (i, Spread (i, len));
                }
                c.kernel (src.data(), dst.data(), len);
                c.kernel (same.data(), same.data(), len);
                for (int i = 0; i < len; ++i)
                {
                    const double want = std::sqrt (FloatSquares (src.Get (2 * i), src.Get (2 * i + 1)));
                    ASSERT_LE (Ulps (dst.Get (i), want), kEstimateUlps) << i;
                    ASSERT_EQ (Bits (same.Get (i)), Bits (dst.Get (i))) << i;
                }
                ASSERT_TRUE (src.GuardsIntact() && dst.GuardsIntact() && same.GuardsIntact());
            }
}

INSTANTIATE_TEST_SUITE_P (Copies, VecMagnitudeByteOffsetTest, ::testing::ValuesIn (kMagnitudeCopies), [] (const auto& info)
                          { return std::string (info.param.name); });

// ----------------------------------------------- float results of other layouts

// The split float kernel and the 16-bit-to-float kernel share the estimate
// with its zero rule; one row per kernel and copy.
struct FloatVariant
{
    const char* name;
    const char* feature;
    void (*split) (const float*, const float*, float*, int);
    void (*int16) (const int16_t*, float*, int);
};

const FloatVariant kFloatVariants[] = {
    { "sse41_split", "sse4.1", ComplexMagnitudeSplitKernel_Sse41, nullptr },
    { "sse3_split", "sse3", VecComplexMagnitudeSplitKernel_Sse3, nullptr },
    { "sse41_int16", "sse4.1", nullptr, ComplexMagnitudeInt16ToFloatKernel_Sse41 },
    { "sse3_int16", "sse3", nullptr, VecComplexMagnitudeInt16Kernel_Sse3 },
};

class VecMagnitudeFloatVariantTest : public CopyTest<FloatVariant>
{
};

// Values with their rules: zeros give +0.0 exactly, a denormal or infinite
// square its exact root, NaN stays NaN; each alone, among the first eight
// (a vector step) and in the tail.
TEST_P (VecMagnitudeFloatVariantTest, SpecialValues)
{
    const FloatVariant& v = GetParam();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        float re, im;
        int16_t ire, iim;
    };
    const Case cases[] = {
        { 0.0f, 0.0f, 0, 0 },
        { -0.0f, -0.0f, 0, 0 },
        { 3.0f, 4.0f, 3, 4 },
        { 1e-20f, 1e-20f, -32768, -32768 }, // a denormal square; 16-bit: 2^31 wraps
        { 1e-30f, 0.0f, -32768, 0 },
        { inf, 1.0f, 32767, -32768 },
        { 3e19f, 0.0f, 1, -1 }, // the square overflows to infinity
        { std::numeric_limits<float>::quiet_NaN(), 1.0f, 0, 1 },
    };
    for (const Case& k : cases)
        for (int at : { 0, 5, 9 })
        {
            const int len = 11;
            std::vector<float> re (len), im (len), out (len, -1.0f);
            std::vector<int16_t> pairs (2 * len);
            for (int i = 0; i < len; ++i)
            {
                re[i] = Spread (i, 1), im[i] = Spread (i, 2);
                pairs[2 * i] = SpreadInt16 (i, 3), pairs[2 * i + 1] = SpreadInt16 (i, 4);
            }
            re[at] = k.re, im[at] = k.im, pairs[2 * at] = k.ire, pairs[2 * at + 1] = k.iim;
            if (v.split != nullptr)
                v.split (re.data(), im.data(), out.data(), len);
            else
                v.int16 (pairs.data(), out.data(), len);
            for (int i = 0; i < len; ++i)
            {
                SCOPED_TRACE (::testing::Message() << "case " << k.re << ", " << k.im << " at " << at << ", element " << i);
                const double s = v.split != nullptr ? FloatSquares (re[i], im[i])
                                                    : static_cast<double> (pairs[2 * i]) * pairs[2 * i] + static_cast<double> (pairs[2 * i + 1]) * pairs[2 * i + 1];
                const double want = std::sqrt (s);
                if (std::isnan (want))
                    EXPECT_TRUE (std::isnan (out[i]));
                else if (s == 0.0 || std::isinf (s) || s < 1.17549435e-38)
                    EXPECT_EQ (Bits (out[i]), Bits (static_cast<float> (want))) << "exact";
                else
                    EXPECT_LE (Ulps (out[i], want), kEstimateUlps) << out[i] << " want " << want;
            }
        }
}

// Every length from 1 to 40 at several byte offsets of each array.
TEST_P (VecMagnitudeFloatVariantTest, AnyByteOffsetAndLength)
{
    const FloatVariant& v = GetParam();
    for (int len = 1; len <= 40; ++len)
        for (size_t off : { 0, 1, 2, 3, 4, 7 })
        {
            SCOPED_TRACE (::testing::Message() << "len " << len << " offset " << off);
            using F = GuardedBuffer<float>;
            using I = GuardedBuffer<int16_t>;
            F re (len, 0.0f, F::ByteOffset { off }), im (len, 0.0f, F::ByteOffset { 3 - off % 4 });
            I pairs (2 * len, 0, I::ByteOffset { off });
            F dst (len, 0.0f, F::ByteOffset { (off * 5) % 16 });
            for (int i = 0; i < len; ++i)
            {
                re.Set (i, Spread (i, len)), im.Set (i, Spread (i, len + 50));
                pairs.Set (2 * i, SpreadInt16 (i, len)), pairs.Set (2 * i + 1, SpreadInt16 (i, len + 50));
            }
            if (v.split != nullptr)
                v.split (re.data(), im.data(), dst.data(), len);
            else
                v.int16 (pairs.data(), dst.data(), len);
            for (int i = 0; i < len; ++i)
            {
                const double a = v.split != nullptr ? re.Get (i) : pairs.Get (2 * i);
                const double b = v.split != nullptr ? im.Get (i) : pairs.Get (2 * i + 1);
                const double s = v.split != nullptr ? FloatSquares (re.Get (i), im.Get (i)) : a * a + b * b;
                if (s == 0.0)
                    ASSERT_EQ (Bits (dst.Get (i)), 0u) << i;
                else
                    ASSERT_LE (Ulps (dst.Get (i), std::sqrt (s)), kEstimateUlps) << i;
            }
            ASSERT_TRUE (dst.GuardsIntact());
        }
}

INSTANTIATE_TEST_SUITE_P (Kernels, VecMagnitudeFloatVariantTest, ::testing::ValuesIn (kFloatVariants), [] (const auto& info)
                          { return std::string (info.param.name); });

// ------------------------------------------------------------------ doubles

struct DoubleVariant
{
    const char* name;
    const char* feature;
    void (*interleaved) (const double*, double*, int);
    void (*split) (const double*, const double*, double*, int);
};

const DoubleVariant kDoubleVariants[] = {
    { "sse41", "sse4.1", ComplexMagnitudeDoubleKernel_Sse41, ComplexMagnitudeSplitDoubleKernel_Sse41 },
    { "sse3", "sse3", VecComplexMagnitudeDoubleKernel_Sse3, VecComplexMagnitudeSplitDoubleKernel_Sse3 },
};

class VecMagnitudeDoubleTest : public CopyTest<DoubleVariant>
{
};

// The exact root of the double sum of squares, bit for bit, both layouts, at
// every length from 1 to 40 and several byte offsets; specials included.
TEST_P (VecMagnitudeDoubleTest, ExactRootAtAnyByteOffsetAndLength)
{
    const DoubleVariant& v = GetParam();
    const double specials[] = { 0.0, -0.0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(), 1e-310, 1e200 };
    for (int len = 1; len <= 40; ++len)
        for (size_t off : { 0, 1, 3, 8, 13 })
        {
            SCOPED_TRACE (::testing::Message() << "len " << len << " offset " << off);
            using D = GuardedBuffer<double>;
            D src (2 * len, 0.0, D::ByteOffset { off }), re (len, 0.0, D::ByteOffset { off }), im (len, 0.0, D::ByteOffset { 16 - off });
            D out1 (len, 0.0, D::ByteOffset { (off * 3) % 16 }), out2 (len, 0.0, D::ByteOffset { off });
            for (int i = 0; i < len; ++i)
            {
                const double a = (Hash (i, len) % 7u) == 0 ? specials[Hash (i, 5) % 6u] : Spread (i, len) * 1e10;
                const double b = Spread (i, len + 1) * 3.25e-7;
                src.Set (2 * i, a), src.Set (2 * i + 1, b), re.Set (i, a), im.Set (i, b);
            }
            v.interleaved (src.data(), out1.data(), len);
            v.split (re.data(), im.data(), out2.data(), len);
            for (int i = 0; i < len; ++i)
            {
                const double a = re.Get (i), b = im.Get (i);
                const double want = std::sqrt (a * a + b * b);
                uint64_t w, g1, g2;
                const double got1 = out1.Get (i), got2 = out2.Get (i);
                std::memcpy (&w, &want, 8), std::memcpy (&g1, &got1, 8), std::memcpy (&g2, &got2, 8);
                if (std::isnan (want))
                {
                    ASSERT_TRUE (std::isnan (got1) && std::isnan (got2)) << i;
                }
                else
                {
                    ASSERT_EQ (g1, w) << i;
                    ASSERT_EQ (g2, w) << i;
                }
            }
            ASSERT_TRUE (out1.GuardsIntact() && out2.GuardsIntact());
        }
}

INSTANTIATE_TEST_SUITE_P (Copies, VecMagnitudeDoubleTest, ::testing::ValuesIn (kDoubleVariants), [] (const auto& info)
                          { return std::string (info.param.name); });

// ------------------------------------------------------------------ 16-bit results

struct Int16Variant
{
    const char* name;
    const char* feature;
    void (*interleaved) (const int16_t*, int16_t*, int, int);
    void (*split) (const int16_t*, const int16_t*, int16_t*, int, int);
};

const Int16Variant kInt16Variants[] = {
    { "avx", "avx", ComplexMagnitudeInt16Kernel_Avx, ComplexMagnitudeSplitInt16Kernel_Avx },
    { "sse41", "sse4.1", ComplexMagnitudeInt16Kernel_Sse41, ComplexMagnitudeSplitInt16Kernel_Sse41 },
};

class VecMagnitudeInt16Test : public CopyTest<Int16Variant>
{
};

TEST_P (VecMagnitudeInt16Test, RoundingTiesAndSaturation)
{
    const Int16Variant& v = GetParam();
    struct Case
    {
        int16_t re, im;
        int sf;
        int16_t want;
    };
    const Case cases[] = {
        { 3, 4, 0, 5 },
        { 1, 1, 0, 1 },
        { 0, 0, 0, 0 },
        { -32768, -32768, 0, 32767 },
        { -32768, 0, 0, 32767 },
        { 32767, 0, 0, 32767 },
        { 3, 4, 1, 2 }, // 2.5: a tie, to even
        { 0, 7, 1, 4 }, // 3.5: a tie, to even
        { 0, 5, 1, 2 }, // 2.5
        { 3, 4, -1, 10 },
        { 1, 0, -15, 32767 },
        { 1, 0, -14, 16384 },
        { 0, 0, -40, 0 },
        { 1, 0, -40, 32767 },
        { -32768, -32768, 16, 1 }, // 46340.95 / 65536 = 0.7071
        { -32768, -32768, 17, 0 },
        { -32768, -32768, 200, 0 },
        { 300, 400, 2, 125 },
        { 6, 8, 2, 2 }, // 10 / 4 = 2.5
        { 10, 24, 2, 6 }, // 26 / 4 = 6.5
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE (::testing::Message() << "(" << k.re << ", " << k.im << ") sf " << k.sf);
        const int16_t pair[2] = { k.re, k.im };
        int16_t out[2] = { 99, 99 };
        v.interleaved (pair, out, 1, k.sf);
        v.split (&k.re, &k.im, out + 1, 1, k.sf);
        EXPECT_EQ (out[0], k.want);
        EXPECT_EQ (out[1], k.want);
        EXPECT_EQ (Int16Reference (k.re, k.im, k.sf), k.want) << "reference";
    }
}

// Every scale factor that changes results, at every length from 1 to 40 and
// several byte offsets, against the exact reference; both layouts.
TEST_P (VecMagnitudeInt16Test, EveryScaleFactorLengthAndOffset)
{
    const Int16Variant& v = GetParam();
    using I = GuardedBuffer<int16_t>;
    for (int sf = -17; sf <= 17; ++sf)
        for (int len = 1; len <= 40; ++len)
        {
            const size_t off = static_cast<size_t> ((sf + len) % 5);
            SCOPED_TRACE (::testing::Message() << "sf " << sf << " len " << len << " offset " << off);
            I src (2 * len, 0, I::ByteOffset { off }), re (len, 0, I::ByteOffset { 1 }), im (len, 0, I::ByteOffset { off });
            I dst (len, 0, I::ByteOffset { 3 - off % 4 }), dst2 (len, 0, I::ByteOffset { off });
            for (int i = 0; i < len; ++i)
            {
                // Small parts make every scale factor meet its ties.
                const int16_t a = sf > 0 && (i & 1) ? static_cast<int16_t> (SpreadInt16 (i, len) / 8 * (1 << (sf / 2))) : SpreadInt16 (i, len);
                const int16_t b = SpreadInt16 (i, len + 99);
                src.Set (2 * i, a), src.Set (2 * i + 1, b), re.Set (i, a), im.Set (i, b);
            }
            v.interleaved (src.data(), dst.data(), len, sf);
            v.split (re.data(), im.data(), dst2.data(), len, sf);
            for (int i = 0; i < len; ++i)
            {
                const int16_t want = Int16Reference (re.Get (i), im.Get (i), sf);
                ASSERT_EQ (dst.Get (i), want) << "(" << re.Get (i) << ", " << im.Get (i) << ")";
                ASSERT_EQ (dst2.Get (i), want) << "(" << re.Get (i) << ", " << im.Get (i) << ")";
            }
            ASSERT_TRUE (dst.GuardsIntact() && dst2.GuardsIntact());
        }
}

INSTANTIATE_TEST_SUITE_P (Copies, VecMagnitudeInt16Test, ::testing::ValuesIn (kInt16Variants), [] (const auto& info)
                          { return std::string (info.param.name); });

// ------------------------------------------------------------------ 32-bit results

// The double-precision magnitude times 2^-sf, limited, to nearest even, under
// every rounding mode of the caller, which the kernel gives back.
TEST (VecMagnitudeInt32, ScaledRoundedLimitedUnderAnyRoundingMode)
{
    if (! CpuRuns ("sse4.1"))
        GTEST_SKIP() << "processor lacks sse4.1";
    const auto reference = [] (int32_t re, int32_t im, int sf)
    {
        double m = std::sqrt (static_cast<double> (re) * re + static_cast<double> (im) * im);
        m = std::ldexp (m, -sf);
        if (m > 2147483647.0)
            m = 2147483647.0;
        return static_cast<int32_t> (std::nearbyint (m)); // the test runs to nearest
    };
    struct Case
    {
        int32_t re, im;
        int sf;
        int32_t want;
    };
    const Case cases[] = {
        { 3, 4, 0, 5 },
        { 2147483647, 2147483647, 0, 2147483647 },
        { INT32_MIN, INT32_MIN, 1, 1518500250 },
        { 3, 4, 1, 2 }, // 2.5 to even
        { 0, 7, 1, 4 }, // 3.5 to even
        { 1, 0, -31, 2147483647 },
        { 1, 0, -30, 1073741824 },
        { 0, 0, -5000, 0 },
        { 5, 0, -5000, 2147483647 },
        { INT32_MIN, 0, 5000, 0 },
    };
    const unsigned int saved = _mm_getcsr();
    for (unsigned int mode : { 0x0000u, 0x2000u, 0x4000u, 0x6000u })
    {
        _mm_setcsr ((saved & ~0x6000u) | mode);
        std::vector<int32_t> out (2 * 40 + 1);
        for (const Case& k : cases)
        {
            const int32_t pair[2] = { k.re, k.im };
            ComplexMagnitudeInt32Kernel_Sse41 (pair, out.data(), 1, k.sf);
            EXPECT_EQ (out[0], k.want) << "(" << k.re << ", " << k.im << ") sf " << k.sf << " mode " << mode;
        }
        // Lengths 1 to 40 at byte offsets 0 to 3.
        for (int len = 1; len <= 40; ++len)
        {
            using I = GuardedBuffer<int32_t>;
            const int sf = len % 9 - 4;
            I src (2 * len, 0, I::ByteOffset { static_cast<size_t> (len % 4) }), dst (len, 0, I::ByteOffset { static_cast<size_t> (3 - len % 4) });
            for (int i = 0; i < 2 * len; ++i)
                src.Set (i, static_cast<int32_t> (Hash (i, len)) >> (Hash (i, 3) % 31u));
            ComplexMagnitudeInt32Kernel_Sse41 (src.data(), dst.data(), len, sf);
            const unsigned int after = _mm_getcsr();
            _mm_setcsr (saved);
            for (int i = 0; i < len; ++i)
                ASSERT_EQ (dst.Get (i), reference (src.Get (2 * i), src.Get (2 * i + 1), sf)) << "len " << len << " i " << i;
            ASSERT_TRUE (dst.GuardsIntact());
            ASSERT_EQ (after & 0x6000u, mode) << "rounding control not given back";
            _mm_setcsr ((saved & ~0x6000u) | mode);
        }
    }
    _mm_setcsr (saved);
}
} // namespace
