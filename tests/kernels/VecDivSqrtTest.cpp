// Division, square root and complex magnitude of the kernel library in every
// copy the processor can run, against double-precision results.
//
// Tolerances, in units in the last place of the correctly rounded result. All
// three operations refine the processor's 12-bit estimate (relative error
// e <= 1.5 x 2^-12) by one step. Division forms x r (1 + e + e^2), leaving
// about e^3, far below an ulp: what remains are the roundings of five steps,
// 3 ulps. The square-root step leaves about 1.5 e^2 = 3.4 x 2^-24 relative on
// a processor whose estimate uses its whole error bound, up to 3.4 ulps, plus
// the roundings of four steps: 5 ulps. Where an exact path is taken (zeros,
// denormals, special groups) the result is the correctly rounded one.
#include "GuardedBuffer.h"
#include "KernelCopyTest.h"
#include "VecArith.h"
#include "VecSse2.h"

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

constexpr int64_t kDivUlps = 3;
constexpr int64_t kSqrtUlps = 5;

using DivInPlaceFn = KernelStatus_t (*) (const float*, float*, int);
using DivKernelFn = KernelStatus_t (*) (const float*, const float*, float*, int);
using InPlaceFn = KernelStatus_t (*) (float*, int);
using MagnitudeFn = KernelStatus_t (*) (const float*, float*, int);
using SqrtKernelFn = int (*) (const float*, float*, int);

struct DivSqrtCopy
{
    const char* name;
    const char* feature;
    DivInPlaceFn div;
    DivKernelFn divKernel;
    uint32_t zeroDivNan; // the NaN a zero or NaN dividend over a zero divisor gives
    InPlaceFn sqrt;
    SqrtKernelFn sqrtKernel;
    int sqrtBlock; // elements per estimate block
    int sqrtAlign; // bytes the head aligns the destination to
    MagnitudeFn magnitude;
};

const DivSqrtCopy kCopies[] = {
    { "avx", "avx", VecDivInPlace_Avx, VecDivKernel_Avx, 0x7FBFFFFFu, VecSqrtInPlace_Avx, VecSqrtLoop_Avx, 32, 32, VecComplexMagnitude_Avx },
    { "sse41", "sse4.1", VecDivInPlace_Sse41, VecDivKernel_Sse41, 0x7FC00000u, VecSqrtInPlace_Sse41, VecSqrtLoop_Sse41, 16, 16, VecComplexMagnitude_Sse41 },
    { "sse3", "sse3", VecDivInPlace_Sse3, VecDivKernel_Sse3, 0x7FC00000u, VecSqrtInPlace_Sse3, VecSqrtLoop_Sse3, 16, 16, VecComplexMagnitude_Sse3 },
    // What the SSE2 level runs: the SSE3 copy's division and magnitude (SSE2
    // code) and the SSE2 build of its square root.
    { "sse2", "sse2", VecDivInPlace_Sse3, VecDivKernel_Sse3, 0x7FC00000u, VecSqrtInPlace_Sse2, VecSqrtLoop_Sse2, 16, 16, VecComplexMagnitude_Sse3 },
};

// Deterministic values of mixed sign over many binades, no specials.
float Spread (int i, int salt, bool positive = false)
{
    const uint32_t h = (static_cast<uint32_t> (i) * 2654435761u) ^ (static_cast<uint32_t> (salt) * 2246822519u);
    const float mantissa = 1.0f + static_cast<float> (h % 8388593u) / 8388608.0f;
    const int exponent = static_cast<int> ((h >> 8) % 40u) - 20;
    const float v = std::ldexp (mantissa, exponent);
    return (! positive && (h & 1u) != 0) ? -v : v;
}

class VecDivSqrtTest : public CopyTest<DivSqrtCopy>
{
};

TEST_P (VecDivSqrtTest, RefusesNullPointersThenBadLengthsTouchingNothing)
{
    const DivSqrtCopy& c = GetParam();
    std::vector<float> a (4, 2.0f), d (4, 7.0f);
    for (int len : { 4, 0, -1 })
    {
        EXPECT_EQ (c.div (nullptr, d.data(), len), kKernelNullPointer);
        EXPECT_EQ (c.div (a.data(), nullptr, len), kKernelNullPointer);
        EXPECT_EQ (c.divKernel (nullptr, d.data(), d.data(), len), kKernelNullPointer);
        EXPECT_EQ (c.divKernel (a.data(), nullptr, d.data(), len), kKernelNullPointer);
        EXPECT_EQ (c.divKernel (a.data(), d.data(), nullptr, len), kKernelNullPointer);
        EXPECT_EQ (c.sqrt (nullptr, len), kKernelNullPointer);
        EXPECT_EQ (c.magnitude (nullptr, d.data(), len), kKernelNullPointer);
        EXPECT_EQ (c.magnitude (a.data(), nullptr, len), kKernelNullPointer);
    }
    for (int len : { 0, -1 })
    {
        EXPECT_EQ (c.div (a.data(), d.data(), len), kKernelBadLength);
        EXPECT_EQ (c.divKernel (a.data(), d.data(), d.data(), len), kKernelBadLength);
        EXPECT_EQ (c.sqrt (d.data(), len), kKernelBadLength);
        EXPECT_EQ (c.magnitude (a.data(), d.data(), len), kKernelBadLength);
    }
    for (float x : d)
        EXPECT_EQ (x, 7.0f);
}

// Every length up to 40 at every destination offset within 32 bytes, the
// sources at other offsets; in place and into a separate destination.
TEST_P (VecDivSqrtTest, DivisionIsWithinToleranceAtEveryLengthAndAlignment)
{
    const DivSqrtCopy& c = GetParam();
    for (int len = 1; len <= 40; ++len)
        for (size_t off = 0; off < 8; ++off)
        {
            SCOPED_TRACE (::testing::Message() << "len " << len << " offset " << off);
            GuardedBuffer<float> div (len, 0.0f, (off + 3) % 8), x (len, 0.0f, off), dst (len, 0.0f, (off + 6) % 8);
            for (int i = 0; i < len; ++i)
                div[i] = Spread (i, 1), x[i] = Spread (i, 2);
            ASSERT_EQ (c.divKernel (div.data(), x.data(), dst.data(), len), kKernelOk);
            ASSERT_EQ (c.div (div.data(), x.data(), len), kKernelOk);
            for (int i = 0; i < len; ++i)
            {
                const double want = static_cast<double> (Spread (i, 2)) / static_cast<double> (div[i]);
                ASSERT_LE (Ulps (x[i], want), kDivUlps) << i;
                ASSERT_LE (Ulps (dst[i], want), kDivUlps) << i;
            }
            ASSERT_TRUE (div.GuardsIntact() && x.GuardsIntact() && dst.GuardsIntact());
        }
}

// Each special divisor or dividend, at every position of a 40-element array
// (head, body and tail), among ordinary neighbours that must still be divided.
TEST_P (VecDivSqrtTest, DivisionSpecialValuesAtEveryPosition)
{
    const DivSqrtCopy& c = GetParam();
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float denormal = 1e-40f;
    struct Case
    {
        float dividend, divisor;
        KernelStatus_t status;
        double want; // NaN: the copy's zero-divisor NaN bits; else the value
        bool anyNan;
    };
    const Case cases[] = {
        { 6.0f, 0.0f, kKernelDivByZero, inf, false },
        { -6.0f, 0.0f, kKernelDivByZero, -inf, false },
        { 6.0f, -0.0f, kKernelDivByZero, inf, false },
        { inf, 0.0f, kKernelDivByZero, inf, false },
        { 0.0f, 0.0f, kKernelDivByZero, std::nan (""), false },
        { -0.0f, -0.0f, kKernelDivByZero, std::nan (""), false },
        { nan, 0.0f, kKernelDivByZero, std::nan (""), false },
        { 6.0f, nan, kKernelOk, std::nan (""), true },
        // Divisors the reciprocal estimate cannot take still divide correctly.
        { 6.0f, inf, kKernelOk, 0.0, false },
        { -6.0f, inf, kKernelOk, -0.0, false },
        { 1e-30f, denormal, kKernelOk, 1e-30 / static_cast<double> (denormal), false },
        { 3.0f, 1.5e38f, kKernelOk, 3.0 / 1.5e38, false },
        { inf, 2.0f, kKernelOk, inf, false },
        { -inf, 3.0f, kKernelOk, -inf, false },
        { 3e38f, 0.5f, kKernelOk, inf, false },
    };
    const int len = 40;
    for (const Case& k : cases)
        for (size_t off : { 0, 1, 3 })
            for (int at = 0; at < len; ++at)
            {
                SCOPED_TRACE (::testing::Message() << k.dividend << " / " << k.divisor << " at " << at << " offset " << off);
                GuardedBuffer<float> div (len, 0.0f, off), x (len, 0.0f, off);
                for (int i = 0; i < len; ++i)
                    div[i] = Spread (i, 3), x[i] = Spread (i, 4);
                div[at] = k.divisor, x[at] = k.dividend;
                ASSERT_EQ (c.div (div.data(), x.data(), len), k.status);
                if (k.anyNan)
                    ASSERT_TRUE (std::isnan (x[at]));
                else if (std::isnan (k.want))
                    ASSERT_EQ (Bits (x[at]), c.zeroDivNan);
                else if (k.want == 0.0 || std::isinf (k.want))
                    ASSERT_EQ (Bits (x[at]), Bits (static_cast<float> (k.want)));
                else
                    ASSERT_LE (Ulps (x[at], k.want), kDivUlps);
                for (int i = 0; i < len; ++i)
                {
                    if (i != at)
                    {
                        ASSERT_LE (Ulps (x[i], static_cast<double> (Spread (i, 4)) / static_cast<double> (div[i])), kDivUlps) << i;
                    }
                }
                ASSERT_TRUE (x.GuardsIntact());
            }
}

TEST_P (VecDivSqrtTest, SquareRootSpecialValues)
{
    const DivSqrtCopy& c = GetParam();
    const float inf = std::numeric_limits<float>::infinity();
    float a[] = { 4.0f, -1.0f, -0.0f, inf };
    EXPECT_EQ (c.sqrt (a, 4), kKernelSqrtOfNegative);
    EXPECT_EQ (a[0], 2.0f);
    EXPECT_EQ (Bits (a[1]), 0xFFC00000u);
    EXPECT_EQ (Bits (a[2]), 0x80000000u);
    EXPECT_EQ (a[3], inf);

    float z[] = { 0.0f, -0.0f };
    EXPECT_EQ (c.sqrt (z, 2), kKernelOk);
    EXPECT_EQ (Bits (z[0]), 0u);
    EXPECT_EQ (Bits (z[1]), 0x80000000u);

    // NaNs of either sign are not negative numbers, wherever they fall.
    for (uint32_t nanBits : { 0x7FC00000u, 0xFFC00000u, 0x7FA00000u })
        for (int len : { 1, 3, 40, 70 })
        {
            std::vector<float> v (len, 9.0f);
            v[len - 1] = FromBits (nanBits);
            v[0] = FromBits (nanBits);
            EXPECT_EQ (c.sqrt (v.data(), len), kKernelOk) << len;
            EXPECT_TRUE (std::isnan (v[0]) && std::isnan (v[len - 1]));
        }
}

// Positive values over many binades (denormals included) at every length up
// to 80 and every destination offset within 32 bytes: within tolerance, the
// denormals exactly rounded; in place equal to out of place.
TEST_P (VecDivSqrtTest, SquareRootIsWithinToleranceAtEveryLengthAndAlignment)
{
    const DivSqrtCopy& c = GetParam();
    for (int len = 1; len <= 80; ++len)
        for (size_t off = 0; off < 8; ++off)
        {
            SCOPED_TRACE (::testing::Message() << "len " << len << " offset " << off);
            GuardedBuffer<float> v (len, 0.0f, off), src (len, 0.0f, (off + 8) % 16), dst (len, 0.0f, off);
            for (int i = 0; i < len; ++i)
                v[i] = src[i] = (i % 37 == 36) ? std::ldexp (Spread (i, 5, true), -130) : Spread (i, 5, true);
            ASSERT_EQ (c.sqrt (v.data(), len), kKernelOk);
            ASSERT_EQ (c.sqrtKernel (src.data(), dst.data(), len), 0);
            for (int i = 0; i < len; ++i)
            {
                const double want = std::sqrt (static_cast<double> (src[i]));
                if (src[i] < std::numeric_limits<float>::min())
                {
                    ASSERT_EQ (v[i], static_cast<float> (want)) << i;
                }
                ASSERT_LE (Ulps (v[i], want), kSqrtUlps) << i;
                ASSERT_EQ (Bits (v[i]), Bits (dst[i])) << i;
            }
            ASSERT_TRUE (v.GuardsIntact() && dst.GuardsIntact());
        }
}

// A negative element in the head, a block or the tail gives the default NaN
// there and status 3; every other element is still computed.
TEST_P (VecDivSqrtTest, SquareRootReportsANegativeAnywhere)
{
    const DivSqrtCopy& c = GetParam();
    const int len = 2 * c.sqrtBlock + 13;
    for (size_t off : { 0, 1, 5 })
        for (int at = 0; at < len; ++at)
            for (float neg : { -1.0f, -std::numeric_limits<float>::infinity(), -1e-40f })
            {
                GuardedBuffer<float> v (len, 0.0f, off);
                for (int i = 0; i < len; ++i)
                    v[i] = Spread (i, 6, true);
                v[at] = neg;
                ASSERT_EQ (c.sqrt (v.data(), len), kKernelSqrtOfNegative) << at << " " << off;
                ASSERT_EQ (Bits (v[at]), 0xFFC00000u);
                for (int i = 0; i < len; ++i)
                {
                    if (i != at)
                    {
                        ASSERT_LE (Ulps (v[i], std::sqrt (static_cast<double> (Spread (i, 6, true)))), kSqrtUlps) << i;
                    }
                }
            }
}

// One zero in an estimate block sends the whole block to the exact root.
TEST_P (VecDivSqrtTest, SquareRootBlockWithAZeroIsExact)
{
    const DivSqrtCopy& c = GetParam();
    const int block = c.sqrtBlock;
    GuardedBuffer<float> v (2 * block);
    for (int i = 0; i < 2 * block; ++i)
        v[i] = Spread (i, 7, true);
    v[5] = 0.0f;
    ASSERT_EQ (c.sqrt (v.data(), 2 * block), kKernelOk);
    for (int i = 0; i < block; ++i)
        EXPECT_EQ (v[i], i == 5 ? 0.0f : std::sqrt (Spread (i, 7, true))) << i;
}

// The caller's floating-point environment survives: an unmasked invalid
// exception does not trap, and the invalid flag that negative elements raise
// is not left behind.
TEST_P (VecDivSqrtTest, SquareRootKeepsTheCallersFloatingPointControls)
{
    const DivSqrtCopy& c = GetParam();
    const unsigned int saved = _mm_getcsr();
    for (unsigned int control : { 0x1F80u, 0x1F80u & ~0x80u })
    {
        _mm_setcsr (control);
        std::vector<float> v (50, -2.0f);
        const KernelStatus_t st = c.sqrt (v.data(), 50);
        const unsigned int after = _mm_getcsr();
        _mm_setcsr (saved);
        EXPECT_EQ (st, kKernelSqrtOfNegative);
        EXPECT_EQ (after & 0xFF80u, control) << std::hex << after;
        EXPECT_EQ (after & 0x1u, 0u) << "invalid flag left set";
    }
}

TEST_P (VecDivSqrtTest, MagnitudeSpecialPairs)
{
    const DivSqrtCopy& c = GetParam();
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float re, im;
        double want; // NaN: any NaN
    };
    const Case cases[] = {
        { 3.0f, 4.0f, 5.0 },
        { 0.0f, 0.0f, 0.0 },
        { -0.0f, -0.0f, 0.0 },
        { 1e-20f, 1e-20f, std::sqrt (static_cast<double> (static_cast<float> (1e-40f) + static_cast<float> (1e-40f))) },
        { nan, 1.0f, std::nan ("") },
        { inf, 1.0f, inf },
        { -3.0f, inf, inf },
    };
    // Each case alone, in the head, inside a block of eight and in the tail.
    for (const Case& k : cases)
        for (size_t dstOff : { 0, 1 })
            for (int at : { 0, 1, 8, 12, 18 })
            {
                const int len = 19;
                GuardedBuffer<float> src (2 * len), dst (len, 0.0f, dstOff);
                for (int i = 0; i < len; ++i)
                    src[2 * i] = Spread (i, 8), src[2 * i + 1] = Spread (i, 9);
                src[2 * at] = k.re, src[2 * at + 1] = k.im;
                ASSERT_EQ (c.magnitude (src.data(), dst.data(), len), kKernelOk);
                SCOPED_TRACE (::testing::Message() << k.re << ", " << k.im << " at " << at);
                if (std::isnan (k.want))
                    EXPECT_TRUE (std::isnan (dst[at]));
                else if (k.want == 0.0 || std::isinf (k.want) || k.want < 1e-19)
                    EXPECT_EQ (Bits (dst[at]), Bits (static_cast<float> (k.want)));
                else
                    EXPECT_LE (Ulps (dst[at], k.want), kSqrtUlps);
            }
}

// 1 to 17 pairs at every float offset of src and dst within 16 bytes: exactly
// len floats written, each within tolerance; in place (dst = src) gives the same
// values in the first len floats.
TEST_P (VecDivSqrtTest, MagnitudeAtEveryLengthAndAlignment)
{
    const DivSqrtCopy& c = GetParam();
    for (int len = 1; len <= 17; ++len)
        for (size_t srcOff = 0; srcOff < 4; ++srcOff)
            for (size_t dstOff = 0; dstOff < 4; ++dstOff)
            {
                SCOPED_TRACE (::testing::Message() << "len " << len << " src " << srcOff << " dst " << dstOff);
                GuardedBuffer<float> src (2 * len, 0.0f, srcOff), dst (len, 0.0f, dstOff), same (2 * len, 0.0f, srcOff);
                for (int i = 0; i < 2 * len; ++i)
                    src[i] = same[i] = Spread (i, 10);
                ASSERT_EQ (c.magnitude (src.data(), dst.data(), len), kKernelOk);
                ASSERT_EQ (c.magnitude (same.data(), same.data(), len), kKernelOk);
                for (int i = 0; i < len; ++i)
                {
                    const double re = src[2 * i], im = src[2 * i + 1];
                    const double want = std::sqrt (static_cast<double> (static_cast<float> (re * re) + static_cast<float> (im * im)));
                    ASSERT_LE (Ulps (dst[i], want), kSqrtUlps) << i;
                    ASSERT_EQ (Bits (same[i]), Bits (dst[i])) << i;
                }
                ASSERT_TRUE (src.GuardsIntact() && dst.GuardsIntact() && same.GuardsIntact());
            }
}

INSTANTIATE_TEST_SUITE_P (Copies, VecDivSqrtTest, ::testing::ValuesIn (kCopies), [] (const auto& info)
                          { return std::string (info.param.name); });
// The scaled integer division kernels of the SSE copies: rounding to nearest
// (ties to even), saturation, scale factors of both signs and zero divisors.
TEST (VecDivScaledIntegers, RoundSaturateAndReportZeroDivisors)
{
    struct Copy
    {
        const char* feature;
        decltype (&VecDivInt32ByInt16ScaledLoop_Sse41) int32ByInt16;
        decltype (&VecDivUint8ScaledLoop_Sse41) uint8;
        decltype (&VecConstDivUint16Loop_Sse41) constUint16;
        decltype (&VecDivInt16ByConstScaledKernel_Sse41) int16ByConst;
        decltype (&VecDivUint8ByConstScaledKernel_Sse41) uint8ByConst;
        decltype (&VecComplexDivInt16ScaledLoop_Sse41) complex;
        decltype (&VecComplexDivInt16ByConstScaledKernel_Sse41) complexByConst;
    };
    const Copy copies[] = {
        { "sse4.1", VecDivInt32ByInt16ScaledLoop_Sse41, VecDivUint8ScaledLoop_Sse41, VecConstDivUint16Loop_Sse41, VecDivInt16ByConstScaledKernel_Sse41, VecDivUint8ByConstScaledKernel_Sse41, VecComplexDivInt16ScaledLoop_Sse41, VecComplexDivInt16ByConstScaledKernel_Sse41 },
        // The SSE3 copy's are SSE2 code and run without SSE3.
        { "sse2", VecDivInt32ByInt16ScaledLoop_Sse3, VecDivUint8ScaledLoop_Sse3, VecConstDivUint16Loop_Sse3, VecDivInt16ByConstScaledKernel_Sse3, VecDivUint8ByConstScaledKernel_Sse3, VecComplexDivInt16ScaledLoop_Sse3, VecComplexDivInt16ByConstScaledKernel_Sse3 },
    };
    for (const Copy& c : copies)
    {
        if (! CpuRuns (c.feature))
            continue;
        SCOPED_TRACE (c.feature);
        {
            const int16_t div[] = { 3, -2, 0, 0, 0, 1, 7, 3 };
            const int32_t x[] = { 10, 5, 9, -9, 0, 100000, 7, -10 };
            struct
            {
                int s;
                std::vector<int16_t> want;
            } cases[] = {
                { 0, { 3, -2, 32767, -32768, 0, 32767, 1, -3 } },
                { 2, { 1, -1, 32767, -32768, 0, 25000, 0, -1 } },
                { -1, { 7, -5, 32767, -32768, 0, 32767, 2, -7 } },
                { 5000, { 0, 0, 32767, -32768, 0, 0, 0, 0 } },
            };
            for (const auto& k : cases)
            {
                int16_t out[8];
                EXPECT_NE (c.int32ByInt16 (div, x, out, 8, k.s), 0);
                EXPECT_EQ (std::vector<int16_t> (out, out + 8), k.want) << "s " << k.s;
            }
            int16_t two[2];
            EXPECT_EQ (c.int32ByInt16 (div, x, two, 2, 0), 0) << "no zero divisor among the first two";
        }
        {
            const uint8_t div[] = { 2, 0, 0, 3, 1 }, x[] = { 5, 7, 0, 200, 200 };
            uint8_t out[5];
            EXPECT_NE (c.uint8 (div, x, out, 5, 0), 0);
            EXPECT_EQ (std::vector<uint8_t> (out, out + 5), (std::vector<uint8_t> { 2, 255, 0, 67, 200 }));
            EXPECT_NE (c.uint8 (div, x, out, 5, -1), 0);
            EXPECT_EQ (std::vector<uint8_t> (out, out + 5), (std::vector<uint8_t> { 5, 255, 0, 133, 255 }));
            EXPECT_EQ (c.uint8 (div, x, out, 1, 1), 0);
            EXPECT_EQ (out[0], 1);
        }
        {
            const uint16_t src[] = { 3, 0, 2000, 1 };
            uint16_t out[4];
            EXPECT_NE (c.constUint16 (src, 1000, out, 4), 0);
            EXPECT_EQ (std::vector<uint16_t> (out, out + 4), (std::vector<uint16_t> { 333, 65535, 0, 1000 }));
        }
        {
            const int16_t src[] = { 9, -10, 32767, 0 };
            int16_t out[4];
            EXPECT_EQ (c.int16ByConst (src, -3, out, 4, 0), 0);
            EXPECT_EQ (std::vector<int16_t> (out, out + 4), (std::vector<int16_t> { -3, 3, -10922, 0 }));
            EXPECT_EQ (c.int16ByConst (src, -3, out, 4, -20), 0);
            EXPECT_EQ (std::vector<int16_t> (out, out + 4), (std::vector<int16_t> { -32768, 32767, -32768, 0 }));
            EXPECT_NE (c.int16ByConst (src, 0, out, 4, 0), 0);
            EXPECT_EQ (std::vector<int16_t> (out, out + 4), (std::vector<int16_t> { 32767, -32768, 32767, 0 }));
            const uint8_t bytes[] = { 9, 10, 255 };
            uint8_t b[3];
            EXPECT_EQ (c.uint8ByConst (bytes, 4, b, 3, -2), 0);
            EXPECT_EQ (std::vector<uint8_t> (b, b + 3), (std::vector<uint8_t> { 9, 10, 255 }));
            EXPECT_NE (c.uint8ByConst (bytes, 0, b, 3, 0), 0);
            EXPECT_EQ (b[0], 255);
        }
        {
            // (4 + 2i) / (1 + i) = 3 - i; a zero divisor gives 0 + 0i.
            const int16_t div[] = { 1, 1, 0, 0 }, x[] = { 4, 2, 5, 5 };
            int16_t out[4];
            EXPECT_NE (c.complex (div, x, out, 2, 0), 0);
            EXPECT_EQ (std::vector<int16_t> (out, out + 4), (std::vector<int16_t> { 3, -1, 0, 0 }));
            EXPECT_EQ (c.complexByConst (x, 0x00010001, out, 2, -1), 0);
            EXPECT_EQ (std::vector<int16_t> (out, out + 4), (std::vector<int16_t> { 6, -2, 10, 0 }));
            EXPECT_NE (c.complexByConst (x, 0, out, 1, 0), 0);
            EXPECT_EQ (out[0], 0);
            EXPECT_EQ (out[1], 0);
        }
    }
}
} // namespace
