// Division at byte offsets that are not a multiple of the element size, and
// the division variants of the SSE copies (constant dividend, complex, double,
// complex double, scaled 32- and 16-bit integers) against double or exact
// integer references, at every length up to 40 and many start addresses, with
// sentinel bytes around every output.
#include "KernelCopyTest.h"
#include "VecArith.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <utility>
#include <vector>

namespace
{
using namespace kerneltest;

// n elements of T placed `byteOffset` bytes past a 64-byte boundary (any
// offset, also one that is not a multiple of sizeof (T)), sentinels around
// them. Elements are read and written through memcpy.
template <typename T>
class Placed
{
public:
    static constexpr size_t kGuard = 64;

    Placed (const std::vector<T>& values, size_t byteOffset) : count (values.size()), offset (kGuard + byteOffset)
    {
        total = (offset + count * sizeof (T) + kGuard + 63) / 64 * 64;
        storage = static_cast<unsigned char*> (std::aligned_alloc (64, total));
        if (storage == nullptr)
            throw std::bad_alloc();
        std::memset (storage, 0xA5, total);
        if (count > 0)
            std::memcpy (storage + offset, values.data(), count * sizeof (T));
    }
    ~Placed() { std::free (storage); }
    Placed (const Placed&) = delete;
    Placed& operator= (const Placed&) = delete;

    T* data() { return reinterpret_cast<T*> (storage + offset); }
    T at (size_t i) const
    {
        T v;
        std::memcpy (&v, storage + offset + i * sizeof (T), sizeof v);
        return v;
    }
    bool GuardsIntact() const
    {
        for (size_t i = 0; i < total; ++i)
            if ((i < offset || i >= offset + count * sizeof (T)) && storage[i] != 0xA5)
                return false;
        return true;
    }

private:
    size_t count, offset, total = 0;
    unsigned char* storage = nullptr;
};

// Deterministic values of mixed sign over many binades.
double Spread (int i, int salt)
{
    const uint32_t h = (static_cast<uint32_t> (i) * 2654435761u) ^ (static_cast<uint32_t> (salt) * 2246822519u);
    const double v = std::ldexp (1.0 + static_cast<double> (h % 8388593u) / 8388608.0, static_cast<int> ((h >> 8) % 40u) - 20);
    return (h & 1u) != 0 ? -v : v;
}

uint64_t Bits64 (double x)
{
    uint64_t b;
    std::memcpy (&b, &x, 8);
    return b;
}

// Byte offsets of the arrays: dst and the two sources at different ones.
struct Offsets
{
    size_t dst, divisor, dividend;
};

std::vector<Offsets> FloatOffsets()
{
    std::vector<Offsets> o;
    for (size_t d = 0; d < 32; d += 4)
        o.push_back ({ d, (d + 12) % 32, (d + 24) % 32 });
    for (size_t b = 1; b < 4; ++b)
        o.push_back ({ b, 16 + b, 8 });
    o.push_back ({ 8, 3, 2 });
    return o;
}

// ---- The division kernels of every copy at byte offsets 1 to 3 ----

struct DivKernelCopy
{
    const char* name;
    const char* feature;
    KernelStatus_t (*kernel) (const float*, const float*, float*, int);
};

class VecDivAnyOffsetTest : public CopyTest<DivKernelCopy>
{
};

// Every length up to 40 with the arrays at byte offsets 1 to 3 (and aligned
// ones): every quotient within 3 ulps (see VecDivSqrtTest), a zero divisor
// reported, nothing written outside dst.
TEST_P (VecDivAnyOffsetTest, DividesArraysAtAnyByteOffset)
{
    const DivKernelCopy& c = GetParam();
    for (int len = 1; len <= 40; ++len)
        for (const Offsets& o : FloatOffsets())
        {
            SCOPED_TRACE (::testing::Message() << "len " << len << " offsets " << o.dst << " " << o.divisor << " " << o.dividend);
            std::vector<float> d (static_cast<size_t> (len)), x (d.size());
            for (int i = 0; i < len; ++i)
                d[static_cast<size_t> (i)] = static_cast<float> (Spread (i, 1)), x[static_cast<size_t> (i)] = static_cast<float> (Spread (i, 2));
            const int zeroAt = len / 2;
            d[static_cast<size_t> (zeroAt)] = 0.0f;
            Placed<float> pd (d, o.divisor), px (x, o.dividend), out (std::vector<float> (d.size()), o.dst);
            ASSERT_EQ (c.kernel (pd.data(), px.data(), out.data(), len), kKernelDivByZero);
            for (int i = 0; i < len; ++i)
            {
                const size_t k = static_cast<size_t> (i);
                if (i == zeroAt)
                    ASSERT_EQ (out.at (k), x[k] > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity()) << i;
                else
                    ASSERT_LE (Ulps (out.at (k), static_cast<double> (x[k]) / d[k]), 3) << i;
            }
            ASSERT_TRUE (out.GuardsIntact() && pd.GuardsIntact() && px.GuardsIntact());
        }
}

const DivKernelCopy kDivKernels[] = {
    { "avx", "avx", VecDivKernel_Avx },
    { "sse41", "sse4.1", VecDivKernel_Sse41 },
    { "sse3", "sse2", VecDivKernel_Sse3 }, // SSE2 code: runs without SSE3
};

INSTANTIATE_TEST_SUITE_P (Copies, VecDivAnyOffsetTest, ::testing::ValuesIn (kDivKernels), [] (const auto& info)
                          { return std::string (info.param.name); });

// ---- Variants of the SSE copies ----

struct DivVariantsCopy
{
    const char* name;
    const char* feature;
    void (*fourLanes) (const float*, const float*, float*, int*);
    void (*complexFourLanes) (const float*, const float*, float*, int*);
    int (*constDiv) (const float*, const float*, float*, int);
    int (*complexDiv) (const float*, const float*, float*, int);
    int (*divDouble) (const double*, const double*, double*, int);
    int (*complexDivDouble) (const double*, const double*, double*, int);
    int (*divInt32) (const int32_t*, const int32_t*, int32_t*, int, int);
    int (*divInt16) (const int16_t*, const int16_t*, int16_t*, int, int);
    int (*constDivUint16) (const uint16_t*, uint16_t, uint16_t*, int);
    int (*divUint8) (const uint8_t*, const uint8_t*, uint8_t*, int, int);
    int (*divInt32ByInt16) (const int16_t*, const int32_t*, int16_t*, int, int);
    int (*complexDivInt16) (const int16_t*, const int16_t*, int16_t*, int, int);
    int (*divInt16ByConst) (const int16_t*, int16_t, int16_t*, int, int);
    int (*complexDivInt16ByConst) (const int16_t*, int32_t, int16_t*, int, int);
    int (*divUint8ByConst) (const uint8_t*, uint8_t, uint8_t*, int, int);
};

#define TRV_DIV_VARIANTS(S)                                                                                       \
    VecDivFourLanes##S, VecComplexDivFourLanes##S, VecConstDivLoop##S, VecComplexDivLoop##S, VecDivDoubleLoop##S, \
        VecComplexDivDoubleLoop##S, VecDivInt32ScaledLoop##S, VecDivInt16ScaledLoop##S, VecConstDivUint16Loop##S, \
        VecDivUint8ScaledLoop##S, VecDivInt32ByInt16ScaledLoop##S, VecComplexDivInt16ScaledLoop##S,               \
        VecDivInt16ByConstScaledKernel##S, VecComplexDivInt16ByConstScaledKernel##S, VecDivUint8ByConstScaledKernel##S

const DivVariantsCopy kVariants[] = {
    { "sse41", "sse4.1", TRV_DIV_VARIANTS (_Sse41) },
    { "sse3", "sse2", TRV_DIV_VARIANTS (_Sse3) }, // SSE2 code: runs without SSE3
};

#undef TRV_DIV_VARIANTS

class VecDivVariantsTest : public CopyTest<DivVariantsCopy>
{
};

const float kInf = std::numeric_limits<float>::infinity();

// c / divisor[i]: within 3 ulps; a zero divisor gives an infinity with the
// sign of c, or NaN for c = 0, and is reported.
TEST_P (VecDivVariantsTest, ConstantDividend)
{
    const DivVariantsCopy& c = GetParam();
    for (float value : { 3.5f, -0.25f, 0.0f })
        for (int len = 1; len <= 40; ++len)
            for (const Offsets& o : FloatOffsets())
            {
                SCOPED_TRACE (::testing::Message() << "c " << value << " len " << len << " dst offset " << o.dst << " divisor offset " << o.divisor);
                std::vector<float> d (static_cast<size_t> (len));
                for (int i = 0; i < len; ++i)
                    d[static_cast<size_t> (i)] = static_cast<float> (Spread (i, 3));
                const bool withZero = len % 3 == 0;
                if (withZero)
                    d[static_cast<size_t> (len - 1)] = -0.0f;
                Placed<float> pd (d, o.divisor), pc ({ value }, o.dividend % 4), out (std::vector<float> (d.size()), o.dst);
                ASSERT_EQ (c.constDiv (pd.data(), pc.data(), out.data(), len), withZero ? 1 : 0);
                for (size_t i = 0; i < d.size(); ++i)
                {
                    const float got = out.at (i);
                    if (d[i] != 0.0f)
                        ASSERT_LE (Ulps (got, static_cast<double> (value) / d[i]), 3) << i;
                    else if (value == 0.0f)
                        ASSERT_TRUE (std::isnan (got)) << i;
                    else
                        ASSERT_EQ (got, value > 0 ? kInf : -kInf) << i;
                }
                ASSERT_TRUE (out.GuardsIntact() && pd.GuardsIntact());
            }
}

// Complex quotients x / d of one element type against a wider reference:
// each part within `units` units of 2^-mantissa of the quotient's magnitude
// (products, one refined reciprocal or the double divisions, roundings). A
// zero denominator gives NaN in both parts and is reported; denominators far
// from 1 (beyond the float estimate's range, or near the double range's
// ends) still give the quotient.
template <typename T>
struct ComplexQuotientRow
{
    int (*kernel) (const T*, const T*, T*, int);
    int maxLen;
    std::vector<Offsets> offsets;
    int divisorSalt, dividendSalt;
    int (*zeroAt) (int len); // the pair set to a zero denominator, or -1
    int extremesFrom; // the extreme denominators from this length on
    std::vector<std::pair<size_t, T>> extremes; // (index into the divisor array, value)
    double units;
    int mantissa;
};

template <typename T, typename Wide>
void ExpectComplexQuotients (const ComplexQuotientRow<T>& row)
{
    for (int len = 1; len <= row.maxLen; ++len)
        for (const Offsets& o : row.offsets)
        {
            SCOPED_TRACE (::testing::Message() << "len " << len << " offsets " << o.dst << " " << o.divisor << " " << o.dividend);
            std::vector<T> d (2 * static_cast<size_t> (len)), x (d.size());
            for (size_t i = 0; i < d.size(); ++i)
                d[i] = static_cast<T> (Spread (static_cast<int> (i), row.divisorSalt)), x[i] = static_cast<T> (Spread (static_cast<int> (i), row.dividendSalt));
            const int zeroAt = row.zeroAt (len);
            if (zeroAt >= 0)
                d[2 * static_cast<size_t> (zeroAt)] = T (0), d[2 * static_cast<size_t> (zeroAt) + 1] = -T (0);
            if (len >= row.extremesFrom)
                for (const auto& e : row.extremes)
                    d[e.first] = e.second;
            Placed<T> pd (d, o.divisor), px (x, o.dividend), out (std::vector<T> (d.size()), o.dst);
            ASSERT_EQ (row.kernel (pd.data(), px.data(), out.data(), len), zeroAt >= 0 ? 1 : 0);
            for (int k = 0; k < len; ++k)
            {
                const size_t re = 2 * static_cast<size_t> (k), im = re + 1;
                if (k == zeroAt)
                {
                    ASSERT_TRUE (std::isnan (out.at (re)) && std::isnan (out.at (im))) << k;
                    continue;
                }
                const Wide cr = d[re], ci = d[im], a = x[re], b = x[im];
                const Wide den = cr * cr + ci * ci;
                const double wr = static_cast<double> ((a * cr + b * ci) / den), wi = static_cast<double> ((b * cr - a * ci) / den);
                const double tol = row.units * std::ldexp (std::hypot (wr, wi), -row.mantissa);
                ASSERT_NEAR (out.at (re), wr, tol) << k;
                ASSERT_NEAR (out.at (im), wi, tol) << k;
            }
            ASSERT_TRUE (out.GuardsIntact() && pd.GuardsIntact() && px.GuardsIntact());
        }
}

// Floats against double, within 4 units of 2^-24, at every length up to 40
// and the float offsets (divisor and dividend apart from dst), the last pair
// zero, tiny and huge denominators (1e-25, 3e19) from six pairs on. Doubles
// against long double, within 8 units of 2^-53, up to 12 pairs at three
// offsets, the second pair zero, a denominator of about 3e200 from four
// pairs on.
TEST_P (VecDivVariantsTest, ComplexQuotients)
{
    const DivVariantsCopy& c = GetParam();
    {
        SCOPED_TRACE ("float");
        ExpectComplexQuotients<float, double> ({ c.complexDiv, 40, FloatOffsets(), 4, 5, [] (int len) { return len > 2 ? len - 1 : -1; }, 6, { { 2, 1e-25f }, { 3, -2e-25f }, { 6, 3e19f }, { 7, 1e19f } }, 4.0, 24 });
    }
    {
        SCOPED_TRACE ("double");
        std::vector<Offsets> offsets;
        for (size_t off : { size_t (0), size_t (8), size_t (3) })
            offsets.push_back ({ off, off, 0 });
        ExpectComplexQuotients<double, long double> ({ c.complexDivDouble, 12, offsets, 10, 11, [] (int len) { return len >= 3 ? 1 : -1; }, 4, { { 6, 1e200 }, { 7, -3e200 } }, 8.0, 53 });
    }
}

// Double quotients within 8 ulps (products and reciprocals, then the bit
// pattern rounded to a multiple of 4); a whole step of eight from the shared
// division has its two lowest bits clear. Zero, denormal and huge divisors
// divide exactly: x / 0 an infinity of x's sign, 0 / 0 NaN.
TEST_P (VecDivVariantsTest, DoubleQuotients)
{
    const DivVariantsCopy& c = GetParam();
    for (int len = 1; len <= 40; ++len)
        for (size_t dstOff : { size_t (0), size_t (8), size_t (16), size_t (24), size_t (4), size_t (3) })
        {
            SCOPED_TRACE (::testing::Message() << "len " << len << " dst offset " << dstOff);
            std::vector<double> d (static_cast<size_t> (len)), x (d.size());
            for (size_t i = 0; i < d.size(); ++i)
                d[i] = Spread (static_cast<int> (i), 6), x[i] = Spread (static_cast<int> (i), 7);
            Placed<double> pd (d, dstOff == 3 ? 5 : 8), px (x, 0), out (std::vector<double> (d.size()), dstOff);
            ASSERT_EQ (c.divDouble (pd.data(), px.data(), out.data(), len), 0);
            for (size_t i = 0; i < d.size(); ++i)
            {
                const double want = x[i] / d[i];
                ASSERT_NEAR (out.at (i), want, std::fabs (want) * 8 * std::ldexp (1.0, -52)) << i;
            }
            ASSERT_TRUE (out.GuardsIntact());
        }
    // A 16-byte aligned step of eight comes from the shared division.
    std::vector<double> d (8), x (8);
    for (size_t i = 0; i < 8; ++i)
        d[i] = Spread (static_cast<int> (i), 8), x[i] = Spread (static_cast<int> (i), 9);
    Placed<double> pd (d, 0), px (x, 0), out (std::vector<double> (8), 0);
    ASSERT_EQ (c.divDouble (pd.data(), px.data(), out.data(), 8), 0);
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ (Bits64 (out.at (i)) & 3u, 0u) << i;
    // Special divisors, each in a step of eight and alone at the edge.
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        double divisor, dividend, want;
        int flag;
    };
    const Case cases[] = {
        { 0.0, 6.0, inf, 1 },
        { -0.0, 6.0, inf, 1 },
        { 0.0, -6.0, -inf, 1 },
        { 4.9e-324, 1e-300, 1e-300 / 4.9e-324, 0 },
        { 1e300, 3e300, 3.0, 0 },
        { 1e-300, 1e-10, 1e290, 0 },
        { inf, 5.0, 0.0, 0 },
    };
    for (const Case& k : cases)
        for (size_t at : { size_t (0), size_t (1), size_t (5), size_t (8) })
        {
            SCOPED_TRACE (::testing::Message() << k.dividend << " / " << k.divisor << " at " << at);
            std::vector<double> dd (9, 3.0), xx (9, 1.5);
            dd[at] = k.divisor, xx[at] = k.dividend;
            Placed<double> qd (dd, 0), qx (xx, 0), qo (std::vector<double> (9), 8);
            ASSERT_EQ (c.divDouble (qd.data(), qx.data(), qo.data(), 9), k.flag);
            if (std::isinf (k.want))
                EXPECT_EQ (qo.at (at), k.want);
            else
                EXPECT_NEAR (qo.at (at), k.want, std::fabs (k.want) * 1e-15);
            EXPECT_EQ (qo.at ((at + 1) % 9), 0.5);
        }
    std::vector<double> nd { 0.0, 0.0 }, nx { 0.0, std::nan ("") };
    Placed<double> qd (nd, 0), qx (nx, 0), qo (std::vector<double> (2), 0);
    ASSERT_EQ (c.divDouble (qd.data(), qx.data(), qo.data(), 2), 1);
    EXPECT_TRUE (std::isnan (qo.at (0)) && std::isnan (qo.at (1)));
}

// Round half to even of an exact rational p / q (q > 0), as an integer.
long long RoundRational (long double p, long double q)
{
    const long double v = p / q;
    long double f = std::floor (v);
    const long double twice = 2 * (p - f * q); // 2 x remainder, exact for these magnitudes
    if (twice > q || (twice == q && std::fmod (f, 2.0L) != 0))
        f += 1;
    return static_cast<long long> (f);
}

// 32-bit integers: dividend x 2^-s / divisor, rounded half to even, clamped;
// zero divisors give the largest value of the dividend's sign, or 0.
TEST_P (VecDivVariantsTest, ScaledInt32)
{
    const DivVariantsCopy& c = GetParam();
    const int32_t kMax = 2147483647, kMin = -kMax - 1;
    struct Case
    {
        int32_t divisor, dividend;
        int s;
        int32_t want;
    };
    const Case cases[] = {
        { 2, 7, 0, 4 },
        { 2, 5, 0, 2 },
        { 2, -5, 0, -2 },
        { 3, 1, -2, 1 },
        { 4, 3, 2, 0 },
        { 4, 6, 2, 0 },
        { 1, 6, 2, 2 },
        { 1, kMax, -1, kMax },
        { 1, kMin, -1, kMin },
        { -1, kMin, 0, kMax },
        { 7, 1, -40, kMax },
        { 0, 10, 0, kMax },
        { 0, -10, 0, kMin },
        { 0, 0, 5, 0 },
        { -3, 10, -1, -7 },
        { 5, 1, 1000, 0 },
        { 5, -1, -1000, kMin },
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE (::testing::Message() << k.dividend << " / " << k.divisor << " s " << k.s);
        int32_t out = 99;
        EXPECT_EQ (c.divInt32 (&k.divisor, &k.dividend, &out, 1, k.s), k.divisor == 0 ? 1 : 0);
        EXPECT_EQ (out, k.want);
    }
    // Every length to 40 at byte offsets, against the exact rational result.
    for (int s : { -3, 0, 2 })
        for (int len = 1; len <= 40; ++len)
            for (size_t off : { size_t (0), size_t (4), size_t (8), size_t (1), size_t (2), size_t (3) })
            {
                SCOPED_TRACE (::testing::Message() << "s " << s << " len " << len << " offset " << off);
                std::vector<int32_t> d (static_cast<size_t> (len)), x (d.size());
                for (size_t i = 0; i < d.size(); ++i)
                {
                    d[i] = static_cast<int32_t> (Spread (static_cast<int> (i), 12) * 3000.0);
                    x[i] = static_cast<int32_t> (Spread (static_cast<int> (i), 13) * 1e6);
                }
                Placed<int32_t> pd (d, (off + 2) % 4), px (x, off), out (std::vector<int32_t> (d.size()), off);
                c.divInt32 (pd.data(), px.data(), out.data(), len, s);
                for (size_t i = 0; i < d.size(); ++i)
                {
                    long double p = std::ldexp (static_cast<long double> (x[i]), -s), q = d[i];
                    if (q < 0)
                        p = -p, q = -q;
                    long long want = q == 0 ? (x[i] > 0 ? kMax : (x[i] < 0 ? kMin : 0)) : RoundRational (p, q);
                    want = want > kMax ? kMax : (want < kMin ? kMin : want);
                    ASSERT_EQ (out.at (i), want) << i;
                }
                ASSERT_TRUE (out.GuardsIntact());
            }
}

// 16-bit integers: dividend / divisor x 2^-s rounded to nearest, saturated.
// For s <= -6 the quotient is divided exactly (an exact half goes to even);
// for s > -6 it comes from the reciprocal estimate, where an exact half may
// go either way and every other quotient rounds to the nearest integer.
TEST_P (VecDivVariantsTest, ScaledInt16)
{
    const DivVariantsCopy& c = GetParam();
    for (int s : { -8, -6, -5, -1, 0, 1, 3, 20 })
        for (int len = 1; len <= 40; ++len)
            for (size_t off : { size_t (0), size_t (2), size_t (6), size_t (14), size_t (1), size_t (3) })
            {
                SCOPED_TRACE (::testing::Message() << "s " << s << " len " << len << " offset " << off);
                std::vector<int16_t> d (static_cast<size_t> (len)), x (d.size());
                for (size_t i = 0; i < d.size(); ++i)
                {
                    const uint32_t h = static_cast<uint32_t> (i) * 2654435761u + static_cast<uint32_t> (s + 50) * 40503u;
                    d[i] = static_cast<int16_t> (static_cast<int> (h % 513u) - 256);
                    x[i] = static_cast<int16_t> (static_cast<int> ((h >> 9) % 65536u) - 32768);
                }
                if (len > 3)
                    d[2] = 0, d[3] = 0, x[3] = 0;
                Placed<int16_t> pd (d, (off + 4) % 16), px (x, off), out (std::vector<int16_t> (d.size()), off);
                const int flag = c.divInt16 (pd.data(), px.data(), out.data(), len, s);
                bool anyZero = false;
                for (size_t i = 0; i < d.size(); ++i)
                {
                    const int got = out.at (i);
                    if (d[i] == 0)
                    {
                        anyZero = true;
                        ASSERT_EQ (got, x[i] > 0 ? 32767 : (x[i] < 0 ? -32768 : 0)) << i;
                        continue;
                    }
                    long double p = std::ldexp (static_cast<long double> (x[i]), -s), q = d[i];
                    if (q < 0)
                        p = -p, q = -q;
                    long long want = RoundRational (p, q);
                    const bool tie = std::fabs (p / q - std::floor (p / q) - 0.5L) == 0;
                    long long alt = tie ? static_cast<long long> (std::floor (p / q)) + (want == static_cast<long long> (std::floor (p / q)) ? 1 : 0) : want;
                    const auto sat = [] (long long v)
                    { return v > 32767 ? 32767 : (v < -32768 ? -32768 : v); };
                    want = sat (want), alt = sat (alt);
                    if (s <= -6)
                        ASSERT_EQ (got, want) << i;
                    else
                        ASSERT_TRUE (got == want || got == alt) << i << ": " << got << " for " << x[i] << " / " << d[i];
                }
                ASSERT_EQ (flag, anyZero ? 1 : 0);
                ASSERT_TRUE (out.GuardsIntact());
            }
    // The exact path at the switch: 5 / 128 x 2^6 = 2.5 goes to even.
    const int16_t d128 = 128, x5 = 5, d64 = 64;
    int16_t out = 0;
    c.divInt16 (&d128, &x5, &out, 1, -6);
    EXPECT_EQ (out, 2);
    // One step above it the estimate gives 2 or 3 for 5 / 64 x 2^5 = 2.5.
    c.divInt16 (&d64, &x5, &out, 1, -5);
    EXPECT_TRUE (out == 2 || out == 3);
}

// The four-lane steps: the loop's rule on four values, the flag raised (and
// never cleared) by a zero divisor.
TEST_P (VecDivVariantsTest, FourLaneSteps)
{
    const DivVariantsCopy& c = GetParam();
    const float d[4] = { 2.0f, 0.0f, -4.0f, 8.0f }, x[4] = { 1.0f, -3.0f, 2.0f, 0.0f };
    float out[4] = {};
    int flag = 0;
    c.fourLanes (d, x, out, &flag);
    EXPECT_EQ (flag, 1);
    EXPECT_EQ (out[0], 0.5f);
    EXPECT_EQ (out[1], -kInf);
    EXPECT_EQ (out[2], -0.5f);
    EXPECT_EQ (out[3], 0.0f);
    const float d2[4] = { 1.0f, 2.0f, 4.0f, 8.0f };
    flag = 7;
    c.fourLanes (d2, x, out, &flag);
    EXPECT_EQ (flag, 7);
    // (1 + 2i) / (1 - i) = (-1 + 3i) / 2; (4 + 0i) / (0 + 2i) = -2i; a zero denominator.
    const float cd[8] = { 1.0f, -1.0f, 0.0f, 2.0f, 0.0f, 0.0f, 2.0f, 0.0f };
    const float cx[8] = { 1.0f, 2.0f, 4.0f, 0.0f, 1.0f, 1.0f, 3.0f, -1.0f };
    float co[8] = {};
    flag = 0;
    c.complexFourLanes (cd, cx, co, &flag);
    EXPECT_EQ (flag, 1);
    EXPECT_NEAR (co[0], -0.5f, 1e-6f);
    EXPECT_NEAR (co[1], 1.5f, 1e-6f);
    EXPECT_NEAR (co[2], 0.0f, 1e-6f);
    EXPECT_NEAR (co[3], -2.0f, 1e-6f);
    EXPECT_TRUE (std::isnan (co[4]) && std::isnan (co[5]));
    EXPECT_NEAR (co[6], 1.5f, 1e-6f);
    EXPECT_NEAR (co[7], -0.5f, 1e-6f);
}

// The integer kernels of the family at byte offsets that are not a multiple
// of their element size, against the exact quotient; a zero element of the
// unsigned 16-bit division of a constant gives 65535, also for a constant 0.
TEST_P (VecDivVariantsTest, IntegerKernelsAtAnyByteOffset)
{
    const DivVariantsCopy& c = GetParam();
    for (size_t off = 0; off < 4; ++off)
        for (int len : { 1, 7, 19 })
        {
            SCOPED_TRACE (::testing::Message() << "offset " << off << " len " << len);
            const size_t n = static_cast<size_t> (len);
            std::vector<uint16_t> u (n);
            for (size_t i = 0; i < n; ++i)
                u[i] = static_cast<uint16_t> (i * 37u);
            for (uint16_t value : { uint16_t (0), uint16_t (1000) })
            {
                Placed<uint16_t> src (u, off), out (std::vector<uint16_t> (n), 3 - off);
                EXPECT_EQ (c.constDivUint16 (src.data(), value, out.data(), len), 1);
                for (size_t i = 0; i < n; ++i)
                    ASSERT_EQ (out.at (i), u[i] == 0 ? 65535 : static_cast<uint16_t> (RoundRational (value, u[i]))) << i;
                ASSERT_TRUE (out.GuardsIntact());
            }
            std::vector<uint8_t> d8 (n), x8 (n);
            std::vector<int16_t> d16 (n);
            std::vector<int32_t> x32 (n);
            for (size_t i = 0; i < n; ++i)
            {
                d8[i] = static_cast<uint8_t> (1 + i * 13 % 200);
                x8[i] = static_cast<uint8_t> (i * 29 % 256);
                d16[i] = static_cast<int16_t> (static_cast<int> (i * 311 % 600) - 300);
                x32[i] = static_cast<int32_t> (i * 104729u % 2000000u) - 1000000;
            }
            Placed<uint8_t> pd8 (d8, off), px8 (x8, (off + 1) % 4), out8 (std::vector<uint8_t> (n), (off + 2) % 4);
            c.divUint8 (pd8.data(), px8.data(), out8.data(), len, 0);
            Placed<int16_t> pd16 (d16, off), out16 (std::vector<int16_t> (n), (off + 3) % 4);
            Placed<int32_t> px32 (x32, (off + 1) % 4);
            c.divInt32ByInt16 (pd16.data(), px32.data(), out16.data(), len, 4);
            for (size_t i = 0; i < n; ++i)
            {
                const long long q8 = RoundRational (x8[i], d8[i]);
                ASSERT_EQ (out8.at (i), q8 > 255 ? 255 : q8) << i;
                if (d16[i] == 0)
                    continue;
                long double p = std::ldexp (static_cast<long double> (x32[i]), -4), q = d16[i];
                if (q < 0)
                    p = -p, q = -q;
                const long long q16 = RoundRational (p, q);
                ASSERT_EQ (out16.at (i), q16 > 32767 ? 32767 : (q16 < -32768 ? -32768 : q16)) << i;
            }
            ASSERT_TRUE (out8.GuardsIntact() && out16.GuardsIntact());
            // The complex and constant forms: (3 + 4i) / (1 + 2i) = (11 - 2i) / 5,
            // scaled by 2^1; 9 / 2 x 2^-1 = 2.25; 200 / 3 = 66.67.
            const size_t n2 = 2 * n;
            std::vector<int16_t> cd (n2), cx (n2), sx (n);
            for (size_t i = 0; i < n; ++i)
                cd[2 * i] = 1, cd[2 * i + 1] = 2, cx[2 * i] = 3, cx[2 * i + 1] = 4, sx[i] = 9;
            std::vector<uint8_t> ux (n, 200);
            Placed<int16_t> pcd (cd, off), pcx (cx, (off + 1) % 4), pco (std::vector<int16_t> (n2), (off + 3) % 4);
            EXPECT_EQ (c.complexDivInt16 (pcd.data(), pcx.data(), pco.data(), len, -1), 0);
            Placed<int16_t> psx (sx, off), pso (std::vector<int16_t> (n), (off + 1) % 4), pcco (std::vector<int16_t> (n2), (off + 2) % 4);
            c.divInt16ByConst (psx.data(), 2, pso.data(), len, 1);
            c.complexDivInt16ByConst (pcx.data(), 1 + (2 << 16), pcco.data(), len, -1);
            Placed<uint8_t> pux (ux, off), puo (std::vector<uint8_t> (n), (off + 3) % 4);
            c.divUint8ByConst (pux.data(), 3, puo.data(), len, 0);
            for (size_t i = 0; i < n; ++i)
            {
                ASSERT_EQ (pco.at (2 * i), 4) << i; // 4.4
                ASSERT_EQ (pco.at (2 * i + 1), -1) << i; // -0.8
                ASSERT_EQ (pcco.at (2 * i), 4) << i;
                ASSERT_EQ (pcco.at (2 * i + 1), -1) << i;
                ASSERT_EQ (pso.at (i), 2) << i;
                ASSERT_EQ (puo.at (i), 67) << i;
            }
            ASSERT_TRUE (pco.GuardsIntact() && pso.GuardsIntact() && pcco.GuardsIntact() && puo.GuardsIntact());
        }
}

INSTANTIATE_TEST_SUITE_P (Copies, VecDivVariantsTest, ::testing::ValuesIn (kVariants), [] (const auto& info)
                          { return std::string (info.param.name); });
} // namespace
