// Square-root kernels: the float kernel's floating-point environment and
// arrays at any byte address, and the variants of other element types in the
// SSE4.1 and SSE3 copies, against long-double references.
//
// Integer results are the exactly rounded root: the reference takes the root
// in long double (64-bit mantissa, exact for every source value here) and
// rounds it to nearest, ties to even; a tie only occurs when the root is
// exact, so the long double settles every case. Doubles from the estimate
// path come within 2 ulps (two Newton steps on the reciprocal leave about
// 2^-43, the last step on the root brings that under the final roundings).
#include "GuardPageBuffer.h"
#include "GuardedBuffer.h"
#include "KernelCopyTest.h"
#include "VecArith.h"
#include "VecSqrtVariants.h"

#include <gtest/gtest.h>

#include <immintrin.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{
using namespace kerneltest;

// ---------------------------------------------------------------------------
// The float kernel of every copy.

struct FloatSqrtCopy
{
    const char* name;
    const char* feature;
    KernelStatus_t (*inPlace) (float*, int);
    int (*kernel) (const float*, float*, int);
};

using OutOfPlaceSqrt = int (*) (const float*, float*, int);

const FloatSqrtCopy kFloatCopies[] = {
    { "avx", "avx", VecSqrtInPlace_Avx, static_cast<OutOfPlaceSqrt> (VecSqrtKernel_Avx) },
    { "sse41", "sse4.1", VecSqrtInPlace_Sse41, static_cast<OutOfPlaceSqrt> (VecSqrtKernel_Sse41) },
    { "sse3", "sse3", VecSqrtInPlace_Sse3, static_cast<OutOfPlaceSqrt> (VecSqrtKernel_Sse3) },
};

class FloatSqrtTest : public CopyTest<FloatSqrtCopy>
{
};

float Positive (int i)
{
    const uint32_t h = static_cast<uint32_t> (i) * 2654435761u;
    return std::ldexp (1.0f + static_cast<float> (h % 8388593u) / 8388608.0f, static_cast<int> ((h >> 8) % 40u) - 20);
}

// Flags raised before the call survive it, with an exception unmasked or not;
// the masks come back as they were; the invalid flag is the caller's own.
TEST_P (FloatSqrtTest, KeepsTheCallersEarlierFlags)
{
    const FloatSqrtCopy& c = GetParam();
    const unsigned int saved = _mm_getcsr();
    const unsigned int denormal = 0x02u, overflow = 0x08u, underflow = 0x10u, invalid = 0x01u;
    struct Case
    {
        unsigned int control; // masks and controls on entry
        unsigned int flags; // flags set before the call
        float fill;
    };
    const Case cases[] = {
        { 0x1F80u & ~0x0800u, denormal, 4.0f }, // underflow unmasked
        { 0x1F80u & ~0x0800u, denormal | overflow, -4.0f }, // with negatives
        { 0x1F80u & ~0x0080u, underflow | invalid, -4.0f }, // invalid unmasked and already raised
        { 0x1F80u, denormal | underflow, 9.0f }, // everything masked
    };
    for (const Case& k : cases)
        for (int len : { 1, 7, 50 })
        {
            std::vector<float> v (len, k.fill);
            _mm_setcsr (k.control | k.flags);
            const KernelStatus_t st = c.inPlace (v.data(), len);
            const unsigned int after = _mm_getcsr();
            _mm_setcsr (saved);
            SCOPED_TRACE (::testing::Message() << std::hex << "control " << k.control << " flags " << k.flags << " after " << after << std::dec << " len " << len);
            EXPECT_EQ (st, k.fill < 0.0f ? kKernelSqrtOfNegative : kKernelOk);
            EXPECT_EQ (after & 0xFF80u, k.control);
            EXPECT_EQ (after & k.flags, k.flags) << "an earlier flag was cleared";
            EXPECT_EQ (after & invalid, k.flags & invalid) << "the invalid flag is the caller's";
        }
}

// Arrays starting 1 to 3 bytes past a 4-byte boundary, in place and out of
// place, every length through two blocks and a tail: the roots within the
// estimate's tolerance, negatives reported, nothing written outside, nothing
// read past the source (which ends at a guard page).
TEST_P (FloatSqrtTest, ArraysAtAnyByteAddress)
{
    const FloatSqrtCopy& c = GetParam();
    for (size_t srcOff : { 1u, 2u, 3u })
        for (size_t dstOff : { 0u, 3u, 1u })
            for (int len = 1; len <= 80; ++len)
            {
                SCOPED_TRACE (::testing::Message() << "src +" << srcOff << " dst +" << dstOff << " len " << len);
                const size_t bytes = static_cast<size_t> (len) * 4;
                GuardedBuffer<unsigned char> src (bytes + 3, 0, srcOff), dst (bytes + 3, 0, dstOff);
                GuardPageBuffer<float> atPageEnd (static_cast<size_t> (len), 0.0f, 4 - srcOff);
                std::vector<float> want (len);
                for (int i = 0; i < len; ++i)
                {
                    const float x = (len > 20 && i == len - 2) ? -2.0f : Positive (i + len);
                    want[i] = x;
                    std::memcpy (src.data() + 4 * i, &x, 4);
                    atPageEnd.Set (static_cast<size_t> (i), x);
                }
                ASSERT_EQ (reinterpret_cast<uintptr_t> (atPageEnd.data()) % 4, srcOff);
                const int negative = c.kernel (atPageEnd.data(), reinterpret_cast<float*> (dst.data()), len);
                ASSERT_EQ (negative != 0, len > 20);
                ASSERT_EQ (c.inPlace (reinterpret_cast<float*> (src.data()), len), len > 20 ? kKernelSqrtOfNegative : kKernelOk);
                for (int i = 0; i < len; ++i)
                {
                    float got, gotInPlace;
                    std::memcpy (&got, dst.data() + 4 * i, 4);
                    std::memcpy (&gotInPlace, src.data() + 4 * i, 4);
                    if (want[i] < 0.0f)
                    {
                        ASSERT_EQ (Bits (got), 0xFFC00000u) << i;
                        ASSERT_EQ (Bits (gotInPlace), 0xFFC00000u) << i;
                        continue;
                    }
                    ASSERT_LE (Ulps (got, std::sqrt (static_cast<double> (want[i]))), 5) << i;
                    ASSERT_LE (Ulps (gotInPlace, std::sqrt (static_cast<double> (want[i]))), 5) << i;
                }
                ASSERT_TRUE (dst.GuardsIntact() && src.GuardsIntact());
            }
}

INSTANTIATE_TEST_SUITE_P (Copies, FloatSqrtTest, ::testing::ValuesIn (kFloatCopies), [] (const auto& info)
                          { return std::string (info.param.name); });

// ---------------------------------------------------------------------------
// The variants of the SSE4.1 and SSE3 copies.

struct VariantCopy
{
    const char* name;
    const char* feature;
    decltype (&VecSqrtDoubleKernel_Sse3) sqrtDouble;
    decltype (&VecComplexSqrtKernel_Sse3) complexFloat;
    decltype (&VecComplexSqrtDoubleKernel_Sse3) complexDouble;
    decltype (&VecSqrtInt16ScaledKernel_Sse3) int16;
    decltype (&VecSqrtUint16ScaledKernel_Sse3) uint16;
    decltype (&VecSqrtInt32ToInt16ScaledKernel_Sse3) int32;
    decltype (&VecSqrtInt64ToInt16ScaledKernel_Sse3) int64;
    decltype (&VecComplexSqrtInt16Kernel_Sse3) complexInt16;
    decltype (&VecComplexSqrtInt16ScaledKernel_Sse3) complexInt16Scaled;
    decltype (&VecComplexSqrtInt16ScaledDivKernel_Sse3) complexInt16ScaledDiv;
    decltype (&VecLookupBytesKernel_Sse3) lookup;
};

#define TRV_VARIANT_ROW(name, feature, S)                                                                         \
    {                                                                                                             \
        name, feature, VecSqrtDoubleKernel##S, VecComplexSqrtKernel##S, VecComplexSqrtDoubleKernel##S,            \
            VecSqrtInt16ScaledKernel##S, VecSqrtUint16ScaledKernel##S, VecSqrtInt32ToInt16ScaledKernel##S,        \
            VecSqrtInt64ToInt16ScaledKernel##S, VecComplexSqrtInt16Kernel##S, VecComplexSqrtInt16ScaledKernel##S, \
            VecComplexSqrtInt16ScaledDivKernel##S, VecLookupBytesKernel##S                                        \
    }

const VariantCopy kVariantCopies[] = {
    TRV_VARIANT_ROW ("sse41", "sse4.1", _Sse41),
    TRV_VARIANT_ROW ("sse3", "sse3", _Sse3),
};

class SqrtVariantTest : public CopyTest<VariantCopy>
{
};

// round (sqrt (x) x 2^-sf), ties to even, saturated to [0, cap].
long ScaledRoot (long double x, int sf, long cap)
{
    const long double r = std::sqrt (x) * std::ldexp (1.0L, -sf);
    if (r >= static_cast<long double> (cap))
        return cap;
    return static_cast<long> (std::nearbyint (r));
}

// The scale factors of every inner range: 0, 1, 2 and above, -1 to -3, -4 to
// -8, and -9 and below, where the shifted value would leave 32 bits.
const int kScales[] = { 0, 1, 2, 3, 7, 16, 30, 40, -1, -2, -3, -4, -7, -8, -9, -10, -16, -31, -40 };

// Every 16-bit value at every scale range: rounded, saturated, negatives
// (-32768 among them) 0 and reported; the outputs start one element past an
// aligned address and nothing around them is written.
TEST_P (SqrtVariantTest, SixteenBitRootsAtEveryScale)
{
    const VariantCopy& c = GetParam();
    const int n = 65536;
    GuardPageBuffer<int16_t> s16 (n);
    GuardPageBuffer<uint16_t> u16 (n);
    for (int i = 0; i < n; ++i)
    {
        s16[i] = static_cast<int16_t> (i - 32768);
        u16[i] = static_cast<uint16_t> (i);
    }
    for (int sf : kScales)
    {
        SCOPED_TRACE (::testing::Message() << "sf " << sf);
        GuardedBuffer<int16_t> d16 (n, 0, 1);
        GuardedBuffer<uint16_t> du (n, 0, 1);
        EXPECT_NE (c.int16 (s16.data(), d16.data(), n, sf), 0);
        c.uint16 (u16.data(), du.data(), n, sf);
        for (int i = 0; i < n; ++i)
        {
            const long want16 = s16[i] < 0 ? 0 : ScaledRoot (s16[i], sf, 32767);
            ASSERT_EQ (d16[i], want16) << "x " << s16[i];
            ASSERT_EQ (du[i], ScaledRoot (u16[i], sf, 65535)) << "x " << u16[i];
        }
        EXPECT_TRUE (d16.GuardsIntact() && du.GuardsIntact());
        // Without negatives nothing is reported.
        EXPECT_EQ (c.int16 (s16.data() + 32768, d16.data(), 32768, sf), 0);
        EXPECT_NE (c.int16 (s16.data(), d16.data(), 1, sf), 0) << "-32768 alone";
    }
    // Exact halves round to even: sqrt (1) / 2 = 0.5 gives 0, sqrt (9) / 2 = 1.5 gives 2.
    const int16_t halves[] = { 1, 9, 25, 49 };
    int16_t out[4] = {};
    EXPECT_EQ (c.int16 (halves, out, 4, 1), 0);
    EXPECT_EQ (out[0], 0);
    EXPECT_EQ (out[1], 2);
    EXPECT_EQ (out[2], 2);
    EXPECT_EQ (out[3], 4);
}

// 32- and 64-bit sources to 16-bit roots: extremes, squares and their
// neighbours, random values, at every scale range; negatives 0 and reported.
TEST_P (SqrtVariantTest, WideSourcesToSixteenBitRoots)
{
    const VariantCopy& c = GetParam();
    std::vector<int64_t> values = { 0, 1, 2, 3, 4, 1073741824, 2147483647, -1, -2147483647 - 1, 9223372036854775807ll, -9223372036854775807ll - 1, 4611686014132420609ll /* (2^31 - 1)^2 */ };
    for (int64_t r : { 181ll, 46340ll, 65535ll, 1ll << 20, 3037000499ll })
        for (int64_t d : { -1, 0, 1 })
            values.push_back (r * r + d);
    std::mt19937_64 rng (11);
    for (int i = 0; i < 400; ++i)
    {
        const uint64_t u = rng();
        values.push_back (static_cast<int64_t> (u >> (u % 62)));
    }
    std::vector<int32_t> v32;
    for (int64_t v : values)
        if (v >= INT32_MIN && v <= INT32_MAX)
            v32.push_back (static_cast<int32_t> (v));
    for (int sf : kScales)
    {
        SCOPED_TRACE (::testing::Message() << "sf " << sf);
        GuardedBuffer<int16_t> d64 (values.size(), 0, 1), d32 (v32.size(), 0, 3);
        GuardPageBuffer<int64_t> in64 (values.size());
        GuardPageBuffer<int32_t> in32 (v32.size());
        std::memcpy (in64.data(), values.data(), values.size() * sizeof (int64_t));
        std::memcpy (in32.data(), v32.data(), v32.size() * sizeof (int32_t));
        EXPECT_NE (c.int64 (in64.data(), d64.data(), static_cast<int> (values.size()), sf), 0);
        EXPECT_NE (c.int32 (in32.data(), d32.data(), static_cast<int> (v32.size()), sf), 0);
        for (size_t i = 0; i < values.size(); ++i)
            ASSERT_EQ (d64[i], values[i] < 0 ? 0 : ScaledRoot (static_cast<long double> (values[i]), sf, 32767)) << values[i];
        for (size_t i = 0; i < v32.size(); ++i)
            ASSERT_EQ (d32[i], v32[i] < 0 ? 0 : ScaledRoot (v32[i], sf, 32767)) << v32[i];
        EXPECT_TRUE (d64.GuardsIntact() && d32.GuardsIntact());
        const int32_t positive[] = { 5, 7 };
        const int64_t positive64[] = { 5, 7 };
        int16_t out[2];
        EXPECT_EQ (c.int32 (positive, out, 2, sf), 0);
        EXPECT_EQ (c.int64 (positive64, out, 2, sf), 0);
    }
}

int64_t UlpsD (double got, double want)
{
    int64_t a, b;
    std::memcpy (&a, &got, 8);
    std::memcpy (&b, &want, 8);
    if ((a < 0) != (b < 0))
        return std::numeric_limits<int64_t>::max();
    return a > b ? a - b : b - a;
}

// Doubles over the whole exponent range, every length to 21 at two
// alignments: positive normal blocks within 2 ulps, anything else exact;
// negatives give the default NaN and are reported.
TEST_P (SqrtVariantTest, DoubleRoots)
{
    const VariantCopy& c = GetParam();
    std::mt19937_64 rng (5);
    for (int len = 1; len <= 21; ++len)
        for (size_t off : { 0u, 1u })
        {
            SCOPED_TRACE (::testing::Message() << "len " << len << " offset " << off);
            // The source ends at a guard page (its start alternates between
            // 16-byte aligned and 8 bytes past with the length).
            GuardPageBuffer<double> src (static_cast<size_t> (len));
            GuardedBuffer<double> dst (len, 0.0, off);
            for (int i = 0; i < len; ++i)
            {
                const uint64_t h = rng();
                src[i] = std::ldexp (1.0 + static_cast<double> (h % 1000003u) / 1000003.0, static_cast<int> ((h >> 20) % 2040u) - 1020);
            }
            if (len > 9)
                src[len / 2] = 4e-320; // a denormal sends its block to the exact root
            ASSERT_EQ (c.sqrtDouble (src.data(), dst.data(), len), 0);
            for (int i = 0; i < len; ++i)
                ASSERT_LE (UlpsD (dst[i], std::sqrt (src[i])), 2) << src[i];
            ASSERT_TRUE (dst.GuardsIntact());
        }
    const double inf = std::numeric_limits<double>::infinity();
    double special[] = { 4.0, -1.0, -0.0, 0.0, inf, -inf, std::numeric_limits<double>::quiet_NaN(), 2.0, 9.0 };
    EXPECT_NE (c.sqrtDouble (special, special, 9), 0);
    EXPECT_EQ (special[0], 2.0);
    uint64_t bits;
    std::memcpy (&bits, &special[1], 8);
    EXPECT_EQ (bits, 0xFFF8000000000000ull);
    EXPECT_TRUE (std::signbit (special[2]) && special[2] == 0.0);
    EXPECT_EQ (special[4], inf);
    std::memcpy (&bits, &special[5], 8);
    EXPECT_EQ (bits, 0xFFF8000000000000ull);
    EXPECT_TRUE (std::isnan (special[6]));
    EXPECT_EQ (special[8], 3.0);
    double quiet[] = { 4.0, 9.0, -0.0, std::numeric_limits<double>::quiet_NaN(), 16.0 };
    EXPECT_EQ (c.sqrtDouble (quiet, quiet, 5), 0) << "-0 and NaN are not negative";
}

// Principal roots of float and double complex values: the branch cut, the
// sign of b (zero included), zero, extremes that would overflow a plain |z|.
TEST_P (SqrtVariantTest, ComplexFloatingRoots)
{
    const VariantCopy& c = GetParam();
    struct Case
    {
        double a, b, re, im;
    };
    const Case cases[] = {
        { 4, 0, 2, 0 },
        { -4, 0, 0, 2 },
        { -4, -0.0, 0, -2 },
        { 0, 2, 1, 1 },
        { 0, -2, 1, -1 },
        { 3, 4, 2, 1 },
        { -3, 4, 1, 2 },
        { -3, -4, 1, -2 },
        { 0, 0, 0, 0 },
        { 1e30, 1e30, 1.09868411346781e15, 4.55089860562227e14 },
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE (::testing::Message() << k.a << " + i" << k.b);
        GuardedBuffer<float> f (2, 0.0f, 1), fo (2, 0.0f, 1);
        f[0] = static_cast<float> (k.a);
        f[1] = static_cast<float> (k.b);
        c.complexFloat (f.data(), fo.data(), 1);
        EXPECT_LE (Ulps (fo[0], k.re), 1);
        EXPECT_LE (Ulps (fo[1], k.im), 1);
        EXPECT_TRUE (fo.GuardsIntact());
        double d[2] = { k.a, k.b }, dout[2];
        c.complexDouble (d, dout, 1);
        EXPECT_NEAR (dout[0], k.re, 1e-13 * (std::fabs (k.re) + 1e-300));
        EXPECT_NEAR (dout[1], k.im, 1e-13 * (std::fabs (k.im) + 1e-300));
        EXPECT_EQ (std::signbit (dout[1]), std::signbit (k.im));
    }
    // Parts near the top of the double range: |z| itself would overflow.
    double big[2] = { -1.5e308, 1.5e308 }, bigOut[2];
    c.complexDouble (big, bigOut, 1);
    const std::complex<long double> want = std::sqrt (std::complex<long double> (big[0], big[1]));
    EXPECT_NEAR (bigOut[0] / static_cast<double> (want.real()), 1.0, 1e-15);
    EXPECT_NEAR (bigOut[1] / static_cast<double> (want.imag()), 1.0, 1e-15);
    // Random values against the long-double principal root, in place.
    std::mt19937 rng (3);
    std::uniform_real_distribution<double> u (-1000.0, 1000.0);
    std::vector<float> v (2 * 37);
    std::vector<double> w (2 * 37);
    for (size_t i = 0; i < v.size(); ++i)
        w[i] = v[i] = static_cast<float> (u (rng));
    std::vector<double> wIn = w;
    std::vector<float> vIn = v;
    c.complexFloat (v.data(), v.data(), 37);
    c.complexDouble (w.data(), w.data(), 37);
    for (size_t k = 0; k < 37; ++k)
    {
        const std::complex<long double> r = std::sqrt (std::complex<long double> (wIn[2 * k], wIn[2 * k + 1]));
        EXPECT_LE (Ulps (v[2 * k], static_cast<double> (r.real())), 1) << k;
        EXPECT_LE (Ulps (v[2 * k + 1], static_cast<double> (r.imag())), 1) << k;
        EXPECT_NEAR (w[2 * k], static_cast<double> (r.real()), 1e-14 * std::fabs (static_cast<double> (r.real())));
        EXPECT_NEAR (w[2 * k + 1], static_cast<double> (r.imag()), 1e-14 * std::fabs (static_cast<double> (r.imag())));
    }
}

// Complex 16-bit roots: the integer form by its rounding rules (|z| rounded,
// halvings rounded up), -32768 parts included.
TEST_P (SqrtVariantTest, ComplexInt16Roots)
{
    const VariantCopy& c = GetParam();
    struct Case
    {
        int16_t a, b, re, im;
    };
    const Case cases[] = {
        { 3, 4, 2, 1 }, // |z| 5: sqrt (4), sqrt (1)
        { -3, 4, 1, 2 }, // sqrt (1), sqrt (4)
        { -3, -4, 1, -2 }, // the imaginary part takes the sign of b
        { 0, -2, 1, -1 }, // halvings (2 + 0 + 1) / 2 = 1 rounded up
        { 1, 0, 1, 0 }, // (1 - 1 + 1) / 2 = 0
        { 0, 0, 0, 0 }, //
        { -32768, 0, 0, 181 }, // sqrt (32768) = 181.02
        { -32768, -32768, 82, -199 }, // |z| 46341: sqrt (6787) = 82.4, sqrt (39555) = 198.9
        { 32767, 32767, 199, 82 }, // |z| 46340: sqrt (39554) = 198.9, sqrt (6787) = 82.4
    };
    GuardPageBuffer<int16_t> src (2 * std::size (cases));
    GuardedBuffer<int16_t> dst (2 * std::size (cases), 0, 1);
    for (size_t k = 0; k < std::size (cases); ++k)
    {
        src[2 * k] = cases[k].a;
        src[2 * k + 1] = cases[k].b;
    }
    c.complexInt16 (src.data(), dst.data(), static_cast<int> (std::size (cases)));
    for (size_t k = 0; k < std::size (cases); ++k)
    {
        EXPECT_EQ (dst[2 * k], cases[k].re) << cases[k].a << " + i" << cases[k].b;
        EXPECT_EQ (dst[2 * k + 1], cases[k].im) << cases[k].a << " + i" << cases[k].b;
    }
    EXPECT_TRUE (dst.GuardsIntact());
}

// The two scaled complex 16-bit forms: the principal root times 2^-sf,
// rounded to a nearest integer and saturated, at every scale range.
TEST_P (SqrtVariantTest, ComplexInt16ScaledRoots)
{
    const VariantCopy& c = GetParam();
    std::vector<int16_t> src = { 3, 4, -3, 4, -3, -4, 0, 0, -32768, 0, -32768, -32768, 32767, -32768, 1, 0, 0, -1, 5, 0 };
    std::mt19937 rng (9);
    std::uniform_int_distribution<int> u (-32768, 32767);
    for (int i = 0; i < 200; ++i)
        src.push_back (static_cast<int16_t> (u (rng)));
    const int n = static_cast<int> (src.size() / 2);
    GuardPageBuffer<int16_t> in (src.size());
    std::memcpy (in.data(), src.data(), src.size() * sizeof (int16_t));
    for (int sf : { 0, 1, 3, 9, -1, -3, -4, -8, -9, -12 })
        for (auto kernel : { c.complexInt16Scaled, c.complexInt16ScaledDiv })
        {
            SCOPED_TRACE (::testing::Message() << "sf " << sf << (kernel == c.complexInt16Scaled ? " halves" : " division"));
            GuardedBuffer<int16_t> dst (src.size(), 0, 1);
            kernel (in.data(), dst.data(), n, sf);
            for (int k = 0; k < n; ++k)
            {
                const std::complex<long double> r = std::sqrt (std::complex<long double> (src[2 * k], src[2 * k + 1])) * std::ldexp (1.0L, -sf);
                for (int part = 0; part < 2; ++part)
                {
                    long double want = part == 0 ? r.real() : r.imag();
                    if (src[2 * k + 1] < 0 && part == 1 && want > 0)
                        want = -want;
                    const int got = dst[2 * k + part];
                    if (want >= 32767.0L)
                        ASSERT_EQ (got, 32767) << k;
                    else if (want <= -32768.0L)
                        ASSERT_EQ (got, -32768) << k;
                    else
                        ASSERT_LE (std::fabs (static_cast<long double> (got) - want), 0.5L + 1e-9L) << k << " part " << part;
                }
            }
            EXPECT_TRUE (dst.GuardsIntact());
        }
}

TEST_P (SqrtVariantTest, ByteLookup)
{
    const VariantCopy& c = GetParam();
    uint8_t table[256];
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<uint8_t> (255 - i) ^ 0x5A;
    for (int len : { 1, 15, 16, 17, 256, 300 })
    {
        GuardPageBuffer<uint8_t> src (static_cast<size_t> (len));
        GuardedBuffer<uint8_t> dst (len, 0, 1);
        for (int i = 0; i < len; ++i)
            src[i] = static_cast<uint8_t> (i * 7 + 3);
        c.lookup (src.data(), dst.data(), len, table);
        for (int i = 0; i < len; ++i)
            ASSERT_EQ (dst[i], table[src[i]]) << i;
        EXPECT_TRUE (dst.GuardsIntact());
    }
}

// The floating-point variants keep the caller's environment like the float
// kernel: an unmasked invalid exception does not trap on a negative double.
TEST_P (SqrtVariantTest, FloatingVariantsKeepTheCallersControls)
{
    const VariantCopy& c = GetParam();
    const unsigned int saved = _mm_getcsr();
    const unsigned int control = 0x1F80u & ~0x0080u & ~0x1000u; // invalid and precision unmasked
    double d[5] = { -4.0, 2.0, 3.0, 5.0, -1.0 };
    float f[2] = { -2.0f, 3.0f };
    int16_t s[4] = { -3, 4, 7, 7 };
    _mm_setcsr (control | 0x02u);
    const int negative = c.sqrtDouble (d, d, 5);
    c.complexFloat (f, f, 1);
    c.complexInt16Scaled (s, s, 2, 1);
    const unsigned int after = _mm_getcsr();
    _mm_setcsr (saved);
    EXPECT_NE (negative, 0);
    EXPECT_EQ (after & 0xFF80u, control);
    EXPECT_EQ (after & 0x03u, 0x02u) << std::hex << after;
}

INSTANTIATE_TEST_SUITE_P (Copies, SqrtVariantTest, ::testing::ValuesIn (kVariantCopies), [] (const auto& info)
                          { return std::string (info.param.name); });

} // namespace
