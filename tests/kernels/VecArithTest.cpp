// Element-wise arithmetic of the kernel library in every copy the processor
// can run: add/multiply by a constant, add, subtract, multiply,
// multiply-accumulate and absolute value. These operations are exact per
// element (one rounding each, no FMA), so every copy, length and alignment
// must give the bits of a plain scalar loop.
#include "VecArith.h"
#include "VecSse2.h"
#include "GuardedBuffer.h"
#include "KernelCopyTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
using namespace kerneltest;

using ConstFn = KernelStatus_t (*) (float, float*, int);
using ArrayFn = KernelStatus_t (*) (const float*, float*, int);
using MulAccFn = KernelStatus_t (*) (const float*, const float*, float*, int);
using InPlaceFn = KernelStatus_t (*) (float*, int);

struct ArithCopy
{
    const char* name;
    const char* feature;
    ConstFn addConst, mulConst;
    ArrayFn add, sub, mul;
    MulAccFn mulAcc;
    InPlaceFn abs;
};

// The SSE3 level runs the SSE4.1 entries of add-constant, add, subtract,
// multiply and multiply-accumulate; its row names them so. The SSE2 level
// (processors without SSE3) runs the same with the SSE2 build of the
// absolute value.
const ArithCopy kCopies[] = {
    { "avx", "avx", VecAddConstInPlace_Avx, VecMulConstInPlace_Avx, VecAddInPlace_Avx, VecSubInPlace_Avx, VecMulInPlace_Avx, VecMulAccumulate_Avx, VecAbsInPlace_Avx },
    { "sse41", "sse4.1", VecAddConstInPlace_Sse41, VecMulConstInPlace_Sse41, VecAddInPlace_Sse41, VecSubInPlace_Sse41, VecMulInPlace_Sse41, VecMulAccumulate_Sse41, VecAbsInPlace_Sse41 },
    { "sse3", "sse3", VecAddConstInPlace_Sse41, VecMulConstInPlace_Sse3, VecAddInPlace_Sse41, VecSubInPlace_Sse41, VecMulInPlace_Sse41, VecMulAccumulate_Sse41, VecAbsInPlace_Sse3 },
    { "sse2", "sse2", VecAddConstInPlace_Sse41, VecMulConstInPlace_Sse3, VecAddInPlace_Sse41, VecSubInPlace_Sse41, VecMulInPlace_Sse41, VecMulAccumulate_Sse41, VecAbsInPlace_Sse2 },
};

// Deterministic values with mixed signs and magnitudes, and no specials.
float Value (int i, int salt)
{
    const uint32_t h = (static_cast<uint32_t> (i) * 2654435761u) ^ (static_cast<uint32_t> (salt) * 40503u);
    const float m = static_cast<float> (h % 20011u) / 1000.0f - 10.0f;
    return m * (1.0f + static_cast<float> (h % 7u));
}

class VecArithTest : public CopyTest<ArithCopy>
{
};

TEST_P (VecArithTest, RefusesNullPointersThenBadLengthsTouchingNothing)
{
    const ArithCopy& c = GetParam();
    std::vector<float> a (4, 7.0f), b (4, 7.0f), d (4, 7.0f);
    for (int len : { 4, 0, -1 })
    {
        const KernelStatus_t bad = len > 0 ? kKernelOk : kKernelBadLength;
        EXPECT_EQ (c.addConst (2.0f, nullptr, len), kKernelNullPointer);
        EXPECT_EQ (c.mulConst (2.0f, nullptr, len), kKernelNullPointer);
        EXPECT_EQ (c.abs (nullptr, len), kKernelNullPointer);
        for (ArrayFn f : { c.add, c.sub, c.mul })
        {
            EXPECT_EQ (f (nullptr, d.data(), len), kKernelNullPointer);
            EXPECT_EQ (f (a.data(), nullptr, len), kKernelNullPointer);
        }
        EXPECT_EQ (c.mulAcc (nullptr, b.data(), d.data(), len), kKernelNullPointer);
        EXPECT_EQ (c.mulAcc (a.data(), nullptr, d.data(), len), kKernelNullPointer);
        EXPECT_EQ (c.mulAcc (a.data(), b.data(), nullptr, len), kKernelNullPointer);
        if (len <= 0)
        {
            EXPECT_EQ (c.addConst (2.0f, d.data(), len), bad);
            EXPECT_EQ (c.mulConst (2.0f, d.data(), len), bad);
            EXPECT_EQ (c.mulConst (0.0f, d.data(), len), bad);
            EXPECT_EQ (c.abs (d.data(), len), bad);
            for (ArrayFn f : { c.add, c.sub, c.mul })
                EXPECT_EQ (f (a.data(), d.data(), len), bad);
            EXPECT_EQ (c.mulAcc (a.data(), b.data(), d.data(), len), bad);
        }
    }
    for (float x : d)
        EXPECT_EQ (x, 7.0f);
}

// Every operation against the scalar loop, bit for bit, over the lengths
// around each kernel's thresholds (11 for the SSE kernels, head + 16 for the
// AVX loops) and every float offset of the destination within 64 bytes, with
// the source at a different offset.
TEST_P (VecArithTest, MatchesScalarLoopAtEveryLengthAndAlignment)
{
    const ArithCopy& c = GetParam();
    enum Op
    {
        kAddConst,
        kMulConst,
        kAdd,
        kSub,
        kMul,
        kMulAcc,
        kAbs,
        kOps
    };
    for (int len : { 1, 2, 3, 7, 8, 10, 11, 12, 15, 16, 17, 23, 24, 31, 32, 33, 47, 63, 64, 70, 129 })
        for (size_t off = 0; off < 16; ++off)
            for (int op = 0; op < kOps; ++op)
            {
                SCOPED_TRACE (::testing::Message() << "len " << len << " offset " << off << " op " << op);
                GuardedBuffer<float> d (len, 0.0f, off), s1 (len, 0.0f, (off + 5) % 16), s2 (len, 0.0f, (off * 3) % 16);
                std::vector<float> want (len);
                for (int i = 0; i < len; ++i)
                {
                    d[i] = Value (i, 1), s1[i] = Value (i, 2), s2[i] = Value (i, 3);
                    const float x = d[i], a = s1[i], b = s2[i];
                    const float p = a * b; // rounded before the addition, as the kernels do
                    const float results[kOps] = { 1.75f + x, -0.375f * x, a + x, x - a, a * x, p + x, std::fabs (x) };
                    want[i] = results[op];
                }
                KernelStatus_t st = -1;
                switch (op)
                {
                    case kAddConst:
                        st = c.addConst (1.75f, d.data(), len);
                        break;
                    case kMulConst:
                        st = c.mulConst (-0.375f, d.data(), len);
                        break;
                    case kAdd:
                        st = c.add (s1.data(), d.data(), len);
                        break;
                    case kSub:
                        st = c.sub (s1.data(), d.data(), len);
                        break;
                    case kMul:
                        st = c.mul (s1.data(), d.data(), len);
                        break;
                    case kMulAcc:
                        st = c.mulAcc (s1.data(), s2.data(), d.data(), len);
                        break;
                    default:
                        st = c.abs (d.data(), len);
                        break;
                }
                ASSERT_EQ (st, kKernelOk);
                for (int i = 0; i < len; ++i)
                    ASSERT_EQ (Bits (d[i]), Bits (want[i])) << "element " << i;
                ASSERT_TRUE (d.GuardsIntact());
                ASSERT_TRUE (s1.GuardsIntact());
                ASSERT_TRUE (s2.GuardsIntact());
            }
}

// Arrays that do not start on a 4-byte boundary (offsets of 1 to 3 bytes, and
// 4-byte steps besides, the sources at other offsets): every operation gives
// the scalar loop's bits and writes nothing outside the destination. The
// floats are read and written through memcpy here, as they must be anywhere
// such an array is touched.
TEST_P (VecArithTest, ArraysAtAnyByteOffsetMatchTheScalarLoop)
{
    const ArithCopy& c = GetParam();
    const auto get = [] (const GuardedBuffer<unsigned char>& b, int i)
    {
        float x;
        std::memcpy (&x, b.data() + 4 * i, 4);
        return x;
    };
    const auto put = [] (GuardedBuffer<unsigned char>& b, int i, float x)
    { std::memcpy (b.data() + 4 * i, &x, 4); };
    for (int len : { 1, 2, 3, 7, 8, 10, 11, 12, 15, 16, 17, 23, 24, 31, 32, 33, 47, 63, 64, 70 })
        for (size_t off : { 1u, 2u, 3u, 5u, 6u, 7u, 13u, 17u, 30u, 0u })
            for (int op = 0; op < 7; ++op)
            {
                SCOPED_TRACE (::testing::Message() << "len " << len << " byte offset " << off << " op " << op);
                GuardedBuffer<unsigned char> d (4 * len, 0, off), s1 (4 * len, 0, (off + 2) % 32), s2 (4 * len, 0, (off * 3 + 1) % 32);
                std::vector<float> want (len);
                for (int i = 0; i < len; ++i)
                {
                    const float x = Value (i, 1), a = Value (i, 2), b = Value (i, 3);
                    put (d, i, x), put (s1, i, a), put (s2, i, b);
                    const float p = a * b;
                    const float results[7] = { 1.75f + x, -0.375f * x, a + x, x - a, a * x, p + x, std::fabs (x) };
                    want[i] = results[op];
                }
                auto* dst = reinterpret_cast<float*> (d.data());
                const auto* a = reinterpret_cast<const float*> (s1.data());
                const auto* b = reinterpret_cast<const float*> (s2.data());
                const KernelStatus_t st = op == 0   ? c.addConst (1.75f, dst, len)
                                          : op == 1 ? c.mulConst (-0.375f, dst, len)
                                          : op == 2 ? c.add (a, dst, len)
                                          : op == 3 ? c.sub (a, dst, len)
                                          : op == 4 ? c.mul (a, dst, len)
                                          : op == 5 ? c.mulAcc (a, b, dst, len)
                                                    : c.abs (dst, len);
                ASSERT_EQ (st, kKernelOk);
                for (int i = 0; i < len; ++i)
                    ASSERT_EQ (Bits (get (d, i)), Bits (want[i])) << "element " << i;
                ASSERT_TRUE (d.GuardsIntact());
                ASSERT_TRUE (s1.GuardsIntact());
                ASSERT_TRUE (s2.GuardsIntact());
            }
}

TEST_P (VecArithTest, ConstantShortcutsKeepTheirSpecialValues)
{
    const ArithCopy& c = GetParam();
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> in = { -0.0f, nan, inf, -inf, 3.0f, -2.5f, FromBits (0x7FA00001u), 1e-40f, 5.0f, 6.0f, -7.0f, 8.0f, 9.0f, -0.0f, 10.0f, 11.0f, 12.0f };
    const int n = static_cast<int> (in.size());

    // Multiplying by 1 or adding a zero of either sign returns at once: every
    // bit stays, -0.0 and NaN payloads included.
    {
        std::vector<float> d = in;
        ASSERT_EQ (c.mulConst (1.0f, d.data(), n), kKernelOk);
        for (int i = 0; i < n; ++i)
            EXPECT_EQ (Bits (d[i]), Bits (in[i]));
    }
    for (float zero : { 0.0f, -0.0f })
    {
        std::vector<float> d = in;
        ASSERT_EQ (c.addConst (zero, d.data(), n), kKernelOk);
        for (int i = 0; i < n; ++i)
            EXPECT_EQ (Bits (d[i]), Bits (in[i]));

        // A zero factor writes +0.0 everywhere, infinities and NaNs included.
        ASSERT_EQ (c.mulConst (zero, d.data(), n), kKernelOk);
        for (int i = 0; i < n; ++i)
            EXPECT_EQ (Bits (d[i]), 0u) << i;
    }
    std::vector<float> d = in;
    ASSERT_EQ (c.addConst (nan, d.data(), n), kKernelOk);
    for (float x : d)
        EXPECT_TRUE (std::isnan (x));
}

TEST_P (VecArithTest, SourceEqualToDestinationDoublesZeroesAndSquares)
{
    const ArithCopy& c = GetParam();
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> in (37);
    for (int i = 0; i < 37; ++i)
        in[i] = Value (i, 9);
    in[3] = inf, in[20] = nan, in[33] = -inf;
    const int n = static_cast<int> (in.size());

    std::vector<float> d = in;
    ASSERT_EQ (c.add (d.data(), d.data(), n), kKernelOk);
    for (int i = 0; i < n; ++i)
        EXPECT_EQ (Bits (d[i]), Bits (in[i] + in[i])) << i;
    d = in;
    ASSERT_EQ (c.sub (d.data(), d.data(), n), kKernelOk);
    for (int i = 0; i < n; ++i)
    {
        if (std::isfinite (in[i]))
            EXPECT_EQ (Bits (d[i]), 0u) << i;
        else
            EXPECT_TRUE (std::isnan (d[i])) << i;
    }
    d = in;
    ASSERT_EQ (c.mul (d.data(), d.data(), n), kKernelOk);
    for (int i = 0; i < n; ++i)
        EXPECT_EQ (Bits (d[i]), Bits (in[i] * in[i])) << i;
}

TEST_P (VecArithTest, AbsoluteValueClearsOnlyTheSignBit)
{
    const ArithCopy& c = GetParam();
    const uint32_t in[] = { 0x80000000u, 0xFFC00000u, 0xFF800000u, 0x80000001u, 0xC0490FDBu, 0x7FC00001u, 0x3F800000u };
    for (int len = 1; len <= 20; ++len)
        for (size_t off = 0; off < 8; ++off)
        {
            GuardedBuffer<float> d (len, 0.0f, off);
            for (int i = 0; i < len; ++i)
                d[i] = FromBits (in[i % 7]);
            ASSERT_EQ (c.abs (d.data(), len), kKernelOk);
            for (int i = 0; i < len; ++i)
                ASSERT_EQ (Bits (d[i]), in[i % 7] & 0x7FFFFFFFu) << len << " " << off << " " << i;
            ASSERT_TRUE (d.GuardsIntact());
        }
}

// Large arrays take the prefetching paths (above 1 MB of floats for the SSE
// constant kernels, above 32 KB of data for the AVX multiply-accumulate);
// prefetching must not change a bit.
TEST_P (VecArithTest, PrefetchingPathsGiveTheSameBits)
{
    const ArithCopy& c = GetParam();
    const int n = 300001;
    std::vector<float> a (n), b (n), d (n);
    for (int i = 0; i < n; ++i)
        a[i] = Value (i, 4), b[i] = Value (i, 5), d[i] = Value (i, 6);
    std::vector<float> want = d;
    for (int i = 0; i < n; ++i)
    {
        const float p = a[i] * b[i];
        want[i] = p + want[i];
    }
    ASSERT_EQ (c.mulAcc (a.data(), b.data(), d.data(), n), kKernelOk);
    for (int i = 0; i < n; ++i)
        ASSERT_EQ (Bits (d[i]), Bits (want[i])) << i;

    for (int i = 0; i < n; ++i)
        want[i] = -0.75f * want[i];
    ASSERT_EQ (c.mulConst (-0.75f, d.data(), n), kKernelOk);
    for (int i = 0; i < n; ++i)
        want[i] = 2.5f + want[i];
    ASSERT_EQ (c.addConst (2.5f, d.data(), n), kKernelOk);
    for (int i = 0; i < n; ++i)
        ASSERT_EQ (Bits (d[i]), Bits (want[i])) << i;
}

INSTANTIATE_TEST_SUITE_P (Copies, VecArithTest, ::testing::ValuesIn (kCopies), [] (const auto& info)
                          { return std::string (info.param.name); });

// The AVX multiply-accumulate loop with prefetching on and off, for every
// length up to 70 and every destination offset within 64 bytes: the same
// bits, only elements 0 .. len-1 written.
TEST (VecMulAccumulateLoopAvx, PrefetchOnOrOffAtEveryAlignmentMatchesScalar)
{
    if (! CpuRuns ("avx"))
        GTEST_SKIP() << "processor lacks avx";
    for (int distance : { 0, 256 })
        for (int len = 1; len <= 70; ++len)
            for (size_t off = 0; off < 16; ++off)
            {
                GuardedBuffer<float> d (len, 0.0f, off), a (len, 0.0f, (off + 3) % 8), b (len, 0.0f, off % 8);
                std::vector<float> want (len);
                for (int i = 0; i < len; ++i)
                {
                    a[i] = Value (i, 7), b[i] = Value (i, 8), d[i] = Value (i, 9);
                    const float p = a[i] * b[i];
                    want[i] = p + d[i];
                }
                VecMulAccumulateLoop_Avx (a.data(), b.data(), d.data(), len, distance, distance, distance);
                for (int i = 0; i < len; ++i)
                    ASSERT_EQ (Bits (d[i]), Bits (want[i])) << distance << " " << len << " " << off << " " << i;
                ASSERT_TRUE (d.GuardsIntact());
            }

    // 0 x infinity in a product gives NaN in that element only.
    float a[3] = { 0.0f, 2.0f, 1.0f }, b[3] = { std::numeric_limits<float>::infinity(), 3.0f, 1.0f }, d[3] = { 1.0f, 1.0f, 1.0f };
    VecMulAccumulateLoop_Avx (a, b, d, 3, 0, 0, 0);
    EXPECT_TRUE (std::isnan (d[0]));
    EXPECT_EQ (d[1], 7.0f);
    EXPECT_EQ (d[2], 2.0f);
}
} // namespace
