// Exponential and natural logarithm of the kernel library in every copy the
// processor can run, against double-precision std::exp and std::log.
//
// Tolerances, in units in the last place of the correctly rounded result: the
// exponential's (3,3) Pade approximant on |r| <= ln2 / 2 errs by under 0.1
// ulp; the roundings of its single-precision steps add up through N / D to 3
// ulps, and its 1 / D, the 12-bit reciprocal estimate (relative error e <=
// 1.5 x 2^-12) refined by one Newton step, keeps e^2 = 2.25 x 2^-24 relative,
// up to 2.25 ulps more on a processor whose estimate uses its whole error
// bound: 6 ulps (5 seen over every float input on the development machine).
// The logarithm's series is accurate to well under an ulp of ln f; the
// roundings of s, the series and the sum with e ln 2 (ln 2 itself rounded to
// float) leave up to 3 ulps of the result. It uses no estimate instruction, so its bits are the
// same on every processor.
#include "GuardedBuffer.h"
#include "KernelCopyTest.h"
#include "LnPathModel.h"
#include "VecArith.h"
#include "VecSse2.h"

#include <gtest/gtest.h>

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
using namespace kerneltest;

constexpr int64_t kExpUlps = 6;
constexpr int64_t kLnUlps = 3;

using InPlaceFn = KernelStatus_t (*) (float*, int);

struct ExpLnCopy
{
    const char* name;
    const char* feature;
    InPlaceFn exp;
    InPlaceFn ln;
};

const ExpLnCopy kCopies[] = {
    { "avx", "avx", VecExpInPlace_Avx, VecLnInPlace_Avx },
    { "sse41", "sse4.1", VecExpInPlace_Sse41, VecLnInPlace_Sse41 },
    { "sse3", "sse3", VecExpInPlace_Sse3, VecLnInPlace_Sse3 },
    // The SSE2 level's build of the SSE3 copy.
    { "sse2", "sse2", VecExpInPlace_Sse2, VecLnInPlace_Sse2 },
};

uint32_t Hash (int i, int salt)
{
    return (static_cast<uint32_t> (i) * 2654435761u) ^ (static_cast<uint32_t> (salt) * 2246822519u);
}

class VecExpLnTest : public CopyTest<ExpLnCopy>
{
};

TEST_P (VecExpLnTest, RefusesNullPointersThenBadLengthsTouchingNothing)
{
    const ExpLnCopy& c = GetParam();
    std::vector<float> d (4, 7.0f);
    for (InPlaceFn f : { c.exp, c.ln })
    {
        for (int len : { 4, 0, -1 })
            EXPECT_EQ (f (nullptr, len), kKernelNullPointer);
        for (int len : { 0, -1 })
            EXPECT_EQ (f (d.data(), len), kKernelBadLength);
    }
    for (float x : d)
        EXPECT_EQ (x, 7.0f);
}

TEST_P (VecExpLnTest, ExponentialLimitsAndSpecialValues)
{
    const ExpLnCopy& c = GetParam();
    const float inf = std::numeric_limits<float>::infinity();
    const float high = FromBits (0x42AE3333u); // 87.1: the largest input with a finite result
    const float low = FromBits (0xC2AEAC4Au); // -87.3365: at or below it the result is +0.0
    struct Case
    {
        float x;
        uint32_t wantBits; // 0xFFFFFFFF: a finite value within tolerance of e^x
    };
    const uint32_t finite = 0xFFFFFFFFu;
    const Case cases[] = {
        { 0.0f, finite },
        { 1.0f, finite },
        { -1.0f, finite },
        { high, finite },
        { std::nextafter (high, inf), 0x7F800000u },
        { 87.2f, 0x7F800000u },
        { 88.5f, 0x7F800000u },
        { -87.33f, finite },
        { std::nextafter (low, 0.0f), finite },
        { low, 0u },
        { -87.34f, 0u },
        { -inf, 0u },
        { inf, 0x7F800000u },
        { FromBits (0x7FC00000u), 0x7FC00000u },
        { FromBits (0x7FC12345u), 0x7FC00000u },
    };
    // Alone, and among ordinary values in every lane of a group.
    for (const Case& k : cases)
        for (int at = 0; at < 9; ++at)
        {
            std::vector<float> v (9);
            for (int i = 0; i < 9; ++i)
                v[i] = 0.25f * static_cast<float> (i) - 1.0f;
            v[at] = k.x;
            ASSERT_EQ (c.exp (v.data(), 9), kKernelOk);
            SCOPED_TRACE (::testing::Message() << k.x << " at " << at);
            if (k.wantBits == finite)
            {
                EXPECT_LE (Ulps (v[at], std::exp (static_cast<double> (k.x))), kExpUlps);
                EXPECT_GE (v[at], std::numeric_limits<float>::min()) << "result fell below the normal range";
            }
            else
            {
                EXPECT_EQ (Bits (v[at]), k.wantBits);
            }
            for (int i = 0; i < 9; ++i)
            {
                if (i != at)
                {
                    EXPECT_LE (Ulps (v[i], std::exp (0.25 * i - 1.0)), kExpUlps) << i;
                }
            }
        }

    // A NaN with the sign bit set comes out NaN.
    float n[1] = { FromBits (0xFFC00000u) };
    ASSERT_EQ (c.exp (n, 1), kKernelOk);
    EXPECT_TRUE (std::isnan (n[0]));
}

// Inputs across the whole finite range, at lengths 1 to 40 (the partial last
// group) and 1000, and every byte offset within 16 (arrays that do not start on a float
// boundary included): within tolerance, exactly len elements written.
TEST_P (VecExpLnTest, ExponentialIsWithinTolerance)
{
    const ExpLnCopy& c = GetParam();
    std::vector<int> lens (40);
    for (int i = 0; i < 40; ++i)
        lens[i] = i + 1;
    lens.push_back (1000);
    for (int len : lens)
        for (size_t off = 0; off < 16; ++off)
        {
            GuardedBuffer<float> v (len, 0.0f, GuardedBuffer<float>::ByteOffset { off });
            std::vector<float> in (len);
            for (int i = 0; i < len; ++i)
                v.Set (i, in[i] = static_cast<float> (Hash (i, len) % 174000u) / 1000.0f - 87.0f);
            ASSERT_EQ (c.exp (v.data(), len), kKernelOk);
            for (int i = 0; i < len; ++i)
                ASSERT_LE (Ulps (v.Get (i), std::exp (static_cast<double> (in[i]))), kExpUlps) << in[i] << " offset " << off;
            ASSERT_TRUE (v.GuardsIntact());
        }
}

TEST_P (VecExpLnTest, ExponentialLeavesTheExceptionFlagsClear)
{
    const ExpLnCopy& c = GetParam();
    const unsigned int saved = _mm_getcsr();
    _mm_setcsr (saved | 0x3Fu); // every flag raised before the call
    float v[5] = { 100.0f, -100.0f, 1.0f, 2.0f, 3.0f };
    const KernelStatus_t st = c.exp (v, 5);
    const unsigned int after = _mm_getcsr();
    _mm_setcsr (saved);
    EXPECT_EQ (st, kKernelOk);
    EXPECT_EQ (after & 0x1Fu, 0u) << std::hex << after;
    EXPECT_EQ (after & ~0x3Fu, saved & ~0x3Fu) << "controls changed";
}

TEST_P (VecExpLnTest, LogarithmValuesAndSpecials)
{
    const ExpLnCopy& c = GetParam();
    const float inf = std::numeric_limits<float>::infinity();
    float v[] = { 1.0f, 2.7182817f, 0.5f, 2.0f, 1024.0f, 0.125f };
    ASSERT_EQ (c.ln (v, 6), kKernelOk);
    EXPECT_EQ (Bits (v[0]), 0u) << "ln 1 is exactly +0.0";
    EXPECT_LE (Ulps (v[1], std::log (static_cast<double> (2.7182817f))), kLnUlps);
    EXPECT_EQ (v[2], -FromBits (0x3F317218u));
    EXPECT_EQ (v[3], FromBits (0x3F317218u));
    EXPECT_EQ (v[4], 10.0f * FromBits (0x3F317218u));
    EXPECT_EQ (v[5], -3.0f * FromBits (0x3F317218u));

    // Positive NaNs stay NaN (quiet ones bit for bit, signalling ones quieted
    // with their payload kept), +infinity stays +infinity and denormals get
    // their true logarithm: no status for any of them.
    float s[] = { FromBits (0x7FC01234u), FromBits (0x7F800001u), inf, 1e-40f, FromBits (1u), 3.0f };
    ASSERT_EQ (c.ln (s, 6), kKernelOk);
    EXPECT_EQ (Bits (s[0]), 0x7FC01234u);
    EXPECT_EQ (Bits (s[1]), 0x7FC00001u);
    EXPECT_EQ (s[2], inf);
    EXPECT_LE (Ulps (s[3], std::log (static_cast<double> (1e-40f))), kLnUlps);
    EXPECT_LE (Ulps (s[4], std::log (static_cast<double> (FromBits (1u)))), kLnUlps);

    // A signalling NaN at every position of arrays that run the eight-wide
    // path (on a 16-byte boundary) and the four-wide one only (4 bytes past
    // it, and too short): it comes back with its quiet bit set and nothing
    // else changed, and every other element is untouched by it.
    for (const uint32_t nan : { 0x7F800001u, 0x7FA00000u, 0x7FBFFFFFu })
        for (const int len : { 40, 5 })
            for (const size_t off : { size_t (0), size_t (4) })
                for (int at = 0; at < len; ++at)
                {
                    SCOPED_TRACE (::testing::Message() << std::hex << nan << std::dec << " len " << len << " offset " << off << " at " << at);
                    GuardedBuffer<float> v (static_cast<size_t> (len), 2.0f, GuardedBuffer<float>::ByteOffset { off });
                    v.Set (static_cast<size_t> (at), FromBits (nan));
                    ASSERT_EQ (c.ln (v.data(), len), kKernelOk);
                    for (int i = 0; i < len; ++i)
                        ASSERT_EQ (Bits (v.Get (static_cast<size_t> (i))), i == at ? (nan | 0x00400000u) : 0x3F317218u) << i;
                    ASSERT_TRUE (v.GuardsIntact());
                }
}

// The first zero-or-negative element of the whole array decides the status;
// every element is still computed.
TEST_P (VecExpLnTest, LogarithmStatusFollowsTheFirstZeroOrNegative)
{
    const ExpLnCopy& c = GetParam();
    const float ln2 = FromBits (0x3F317218u);
    struct Case
    {
        std::vector<float> in;
        KernelStatus_t status;
    };
    const Case cases[] = {
        { { 2.0f, 0.0f, -1.0f }, kKernelLnOfZero },
        { { 2.0f, -1.0f, 0.0f }, kKernelLnOfNegative },
        { { -0.0f }, kKernelLnOfNegative },
        { { 0.0f, -1.0f }, kKernelLnOfZero },
        { { -1.0f, 0.0f }, kKernelLnOfNegative },
        { { FromBits (0xFFC00000u), 0.0f }, kKernelLnOfNegative },
        { { -std::numeric_limits<float>::infinity(), 0.0f }, kKernelLnOfNegative },
    };
    for (const Case& k : cases)
    {
        std::vector<float> v = k.in;
        EXPECT_EQ (c.ln (v.data(), static_cast<int> (v.size())), k.status);
        for (size_t i = 0; i < v.size(); ++i)
        {
            const uint32_t b = Bits (k.in[i]);
            if (b == 0)
            {
                EXPECT_EQ (Bits (v[i]), 0xFF800000u);
            }
            else if ((b & 0x80000000u) != 0)
            {
                EXPECT_EQ (Bits (v[i]), 0xFFC00000u);
            }
            else
            {
                EXPECT_EQ (v[i], ln2);
            }
        }
    }

    // Three chunks of 256: the only zero in the second one, or a negative in
    // the first and a zero in the third; all chunks computed either way.
    for (int firstBad : { -1, 10 })
    {
        std::vector<float> v (600, 2.0f);
        v[300] = 0.0f;
        if (firstBad >= 0)
            v[firstBad] = -5.0f;
        v[590] = firstBad >= 0 ? 0.0f : 2.0f;
        EXPECT_EQ (c.ln (v.data(), 600), firstBad >= 0 ? kKernelLnOfNegative : kKernelLnOfZero);
        EXPECT_EQ (v[0], ln2);
        EXPECT_EQ (v[299], ln2);
        EXPECT_EQ (Bits (v[300]), 0xFF800000u);
        EXPECT_EQ (v[599], ln2);
    }
}

// Lengths and offsets that take every path of the chunk kernel (four-wide
// only, aligning head, eight-wide body, tail; several chunks; arrays that do
// not start on a float boundary), every length from 1 to 40 among them:
// within tolerance.
TEST_P (VecExpLnTest, LogarithmIsWithinToleranceOnEveryPath)
{
    const ExpLnCopy& c = GetParam();
    std::vector<int> lens (40);
    for (int i = 0; i < 40; ++i)
        lens[i] = i + 1;
    for (int len : { 255, 256, 257, 600 })
        lens.push_back (len);
    for (int len : lens)
        for (size_t off = 0; off < 16; ++off)
        {
            GuardedBuffer<float> v (len, 0.0f, GuardedBuffer<float>::ByteOffset { off });
            std::vector<float> in (len);
            for (int i = 0; i < len; ++i)
            {
                const uint32_t h = Hash (i, len);
                v.Set (i, in[i] = std::ldexp (1.0f + static_cast<float> (h % 8388593u) / 8388608.0f, static_cast<int> ((h >> 7) % 200u) - 100));
            }
            ASSERT_EQ (c.ln (v.data(), len), kKernelOk);
            for (int i = 0; i < len; ++i)
                ASSERT_LE (Ulps (v.Get (i), std::log (static_cast<double> (in[i]))), kLnUlps) << len << " " << off << " " << in[i];
            ASSERT_TRUE (v.GuardsIntact());
        }
}

// Which path each element takes, pinned by its bits: the shared division of
// the eight-wide path and the plain one of the four-wide path round s
// differently, so an element on the wrong path (a moved length threshold, a
// head or tail of the wrong size, a block paired differently, a chunk cut
// elsewhere) comes out with other bits. Lengths around the eight-wide path's
// threshold of 32 and the tails of 0 to 7 after it, around the entry's
// chunks of 256 (a last chunk of 31, 32 or 33), at every byte offset from a
// 16-byte boundary (heads of 0 to 3 elements; no float boundary: four-wide
// throughout).
TEST_P (VecExpLnTest, LogarithmPathFollowsLengthAndAddressBitForBit)
{
    const ExpLnCopy& c = GetParam();
    std::vector<int> lens;
    for (int len = 28; len <= 44; ++len)
        lens.push_back (len);
    for (int len : { 1, 3, 8, 63, 64, 65, 255, 256, 257, 256 + 31, 256 + 32, 256 + 33, 256 + 39, 512 + 32, 600 })
        lens.push_back (len);
    for (int len : lens)
        for (size_t off = 0; off < 16; ++off)
        {
            SCOPED_TRACE (::testing::Message() << "len " << len << " at byte offset " << off);
            const std::vector<float> in = LnPathProbe (static_cast<size_t> (len), static_cast<uint32_t> (len * 16 + static_cast<int> (off)));
            GuardedBuffer<float> v (static_cast<size_t> (len), 0.0f, GuardedBuffer<float>::ByteOffset { off });
            for (int i = 0; i < len; ++i)
                v.Set (static_cast<size_t> (i), in[static_cast<size_t> (i)]);
            const std::vector<float> want = LnModelEntry (in, reinterpret_cast<uintptr_t> (v.data()));

            // The inputs must tell the paths apart in every chunk that runs
            // the eight-wide path, or this case could not see a path move.
            std::vector<float> allFourWide (in.size());
            for (size_t i = 0; i < in.size(); ++i)
                allFourWide[i] = LnModelGroup (in[i]);
            for (size_t chunk = 0; chunk < in.size(); chunk += 256)
            {
                const size_t end = std::min (in.size(), chunk + 256);
                bool pathsDiffer = false;
                for (size_t i = chunk; i < end; ++i)
                    pathsDiffer = pathsDiffer || Bits (want[i]) != Bits (allFourWide[i]);
                ASSERT_EQ (pathsDiffer, (off & 3) == 0 && end - chunk >= 32) << "the probe values do not separate the paths in the chunk at " << chunk;
            }

            ASSERT_EQ (c.ln (v.data(), len), kKernelOk);
            for (int i = 0; i < len; ++i)
                ASSERT_EQ (Bits (v.Get (static_cast<size_t> (i))), Bits (want[static_cast<size_t> (i)]))
                    << "element " << i << " took the other path (" << (Bits (v.Get (static_cast<size_t> (i))) == Bits (allFourWide[static_cast<size_t> (i)]) ? "four-wide" : "neither") << ")";
            ASSERT_TRUE (v.GuardsIntact());
        }
}

INSTANTIATE_TEST_SUITE_P (Copies, VecExpLnTest, ::testing::ValuesIn (kCopies), [] (const auto& info)
                          { return std::string (info.param.name); });
} // namespace
