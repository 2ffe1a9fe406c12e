// The find-first kernels and the searches over them, on arrays that end where
// an inaccessible page begins, so a read past the end faults: positions by
// bit pattern (-0 and +0 differ, a NaN is found), nothing read past the
// block. And the value-only searches with NaN.
#include "GuardPageBuffer.h"
#include "KernelCopyTest.h"
#include "VecStatsTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{
using kerneltest::Bits;
using kerneltest::FromBits;

const float kNaN = std::numeric_limits<float>::quiet_NaN();

struct BlockCopy
{
    const char* name;
    const char* feature;
    int32_t (*find) (const float*, const float*);
    void (*blockMax) (const float*, int, float*);
    void (*blockMin) (const float*, int, float*);
};

const BlockCopy kBlockCopies[] = {
    { "sse41", "sse4.1", VecFindFirstEqual_Sse41, VecBlockMax_Sse41, VecBlockMin_Sse41 },
    { "sse3", "sse3", VecFindFirstKernel_Sse3, [] (const float* b, int n, float* r)
      { VecMaxBlockKernel_Sse3 (b, static_cast<uint32_t> (n), r); },
      [] (const float* b, int n, float* r)
      { VecMinBlockKernel_Sse3 (b, static_cast<uint32_t> (n), r); } },
    { "sse3_other_names", "sse3", VecFindFirstEqual_Sse3, VecBlockMax_Sse3, VecBlockMin_Sse3 },
};

class FindFirstTest : public kerneltest::CopyTest<BlockCopy>
{
};

// Blocks whose last element touches the guard page.
TEST_P (FindFirstTest, FindsTheFirstEqualBitPattern)
{
    const BlockCopy& c = GetParam();
    struct Case
    {
        const char* what;
        size_t count;
        std::vector<std::pair<size_t, uint32_t>> set; // (position, bits) over a block of 1.0
        uint32_t value;
        int32_t want;
    };
    const uint32_t one = 0x3F800000u, plusZero = 0u, minusZero = 0x80000000u, nan = 0x7FC00000u;
    const Case cases[] = {
        { "+0 after -0", 8, { { 0, minusZero }, { 1, plusZero } }, plusZero, 1 },
        { "-0 before +0", 8, { { 0, minusZero }, { 1, plusZero } }, minusZero, 0 },
        { "NaN as the very last element", 2048, { { 2047, nan } }, nan, 2047 },
        { "NaN of another payload first", 16, { { 3, 0x7FC00001u }, { 12, nan } }, nan, 12 },
        { "first of several, second group of four", 24, { { 5, 0x40400000u }, { 9, 0x40400000u }, { 23, 0x40400000u } }, 0x40400000u, 5 },
        { "the first element", 8, {}, one, 0 },
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE (k.what);
        GuardPageBuffer<float> block (k.count, 1.0f);
        ASSERT_EQ (reinterpret_cast<uintptr_t> (block.data()) % 16, 0u);
        for (const auto& [at, bits] : k.set)
            block[at] = FromBits (bits);
        const float value = FromBits (k.value);
        EXPECT_EQ (c.find (block.data(), &value), k.want);
    }
}

// The block kernels' result is always one of the block's elements bit for
// bit, so the find-first kernel finds it without leaving the block, whatever
// NaNs and signed zeros the block holds.
TEST_P (FindFirstTest, FindsTheBlockExtremeWithinTheBlock)
{
    const BlockCopy& c = GetParam();
    static const float pool[] = { -0.0f, 0.0f, 1.0f, -1.0f, kNaN, 2.0f, -2.0f };
    std::mt19937 rng (17);
    std::uniform_int_distribution<int> pick (0, 6);
    for (int count : { 8, 16, 24, 64, 2040, 2048 })
        for (int trial = 0; trial < 20; ++trial)
        {
            SCOPED_TRACE (::testing::Message() << "count " << count << " trial " << trial);
            GuardPageBuffer<float> block (static_cast<size_t> (count));
            for (int i = 0; i < count; ++i)
                block[i] = pool[pick (rng)];
            for (auto extreme : { c.blockMax, c.blockMin })
            {
                float m = 0.0f;
                extreme (block.data(), count, &m);
                const int32_t at = c.find (block.data(), &m);
                ASSERT_TRUE (at >= 0 && at < count);
                ASSERT_EQ (Bits (block[at]), Bits (m));
                for (int32_t i = 0; i < at; ++i)
                    ASSERT_NE (Bits (block[i]), Bits (m)) << i;
            }
        }
}

// The block extreme as a model: eight lanes, the first eight elements then
// each further group of eight by the comparison step, step (r, c) = r when r
// compares better than c, else c, with NaN passed over (a lane of NaN alone
// stays empty, the extreme's identity); then lanes i and i + 4, 0 with 2 and
// 1 with 3, and the two. An all-NaN block gives its first element.
float ModelBlockExtreme (const float* b, int count, bool isMax)
{
    const float none = isMax ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
    auto step = [isMax] (float r, float c)
    { return std::isnan (c) || (isMax ? r > c : r < c) ? r : c; };
    float m[8];
    for (int j = 0; j < 8; ++j)
        m[j] = step (none, b[j]);
    for (int i = 8; i < count; ++i)
        m[i % 8] = step (m[i % 8], b[i]);
    bool allNaN = true;
    for (int i = 0; i < count; ++i)
        allNaN = allNaN && std::isnan (b[i]);
    if (allNaN)
        return b[0];
    float v[4];
    for (int j = 0; j < 4; ++j)
        v[j] = step (m[j], m[j + 4]);
    return step (step (v[0], v[2]), step (v[1], v[3]));
}

// A NaN never becomes a block's extreme, as in the searches: one that shares
// a lane with the extreme cannot carry it off to a smaller later element of
// that lane (count 40, 5 at 5 and NaN at 21 gave 1). Elsewhere the result is
// the comparison step's bit for bit (the sign of a zero extreme follows the
// lanes), so the find-first kernel still finds it.
TEST_P (FindFirstTest, BlockExtremesPassOverNaN)
{
    const BlockCopy& c = GetParam();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* what;
        int count;
        std::vector<std::pair<int, float>> set; // over a block of 1.0
    };
    const Case cases[] = {
        { "extreme and NaN in one lane", 40, { { 5, 5.0f }, { 21, kNaN } } },
        { "extreme and NaN in one lane, minimum", 40, { { 5, -5.0f }, { 21, kNaN } } },
        { "NaN the last candidate of its lane", 8, { { 7, kNaN } } },
        { "NaN the first of its lane", 16, { { 0, kNaN }, { 8, 3.0f } } },
        { "NaN in the last group", 2048, { { 1000, 7.0f }, { 1001, -7.0f }, { 2040, kNaN }, { 2047, kNaN } } },
        { "NaN and -infinity", 8, { { 0, kNaN }, { 1, -inf }, { 2, -inf }, { 3, -inf }, { 4, kNaN }, { 5, -inf }, { 6, -inf }, { 7, -inf } } },
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE (k.what);
        GuardPageBuffer<float> block (static_cast<size_t> (k.count), 1.0f);
        for (const auto& [at, x] : k.set)
            block[at] = x;
        for (bool isMax : { true, false })
        {
            float want = isMax ? -inf : inf;
            for (int i = 0; i < k.count; ++i)
                if (! std::isnan (block[i]))
                    want = isMax ? std::fmax (want, block[i]) : std::fmin (want, block[i]);
            float m = 0.0f;
            (isMax ? c.blockMax : c.blockMin) (block.data(), k.count, &m);
            EXPECT_EQ (m, want) << (isMax ? "max" : "min");
        }
    }

    GuardPageBuffer<float> allNaN (24, kNaN);
    allNaN[0] = FromBits (0x7FC00001u);
    for (auto extreme : { c.blockMax, c.blockMin })
    {
        float m = 0.0f;
        extreme (allNaN.data(), 24, &m);
        EXPECT_EQ (Bits (m), 0x7FC00001u) << "an all-NaN block gives its first element";
    }

    static const float pool[] = { -0.0f, 0.0f, 1.0f, -1.0f, kNaN, 2.0f, -2.0f, -inf, inf };
    std::mt19937 rng (29);
    std::uniform_int_distribution<int> pick (0, 8);
    for (bool withNaN : { false, true })
        for (int count : { 8, 16, 24, 40, 64, 2048 })
            for (int trial = 0; trial < 30; ++trial)
            {
                GuardPageBuffer<float> block (static_cast<size_t> (count));
                for (int i = 0; i < count; ++i)
                {
                    const float x = pool[pick (rng)];
                    block[i] = std::isnan (x) && ! withNaN ? 0.0f : x;
                }
                for (bool isMax : { true, false })
                {
                    float m = 0.0f;
                    (isMax ? c.blockMax : c.blockMin) (block.data(), count, &m);
                    ASSERT_EQ (Bits (m), Bits (ModelBlockExtreme (block.data(), count, isMax)))
                        << (isMax ? "max" : "min") << ", count " << count << " trial " << trial << (withNaN ? " with NaN" : "");
                }
            }
}

INSTANTIATE_TEST_SUITE_P (Copies, FindFirstTest, ::testing::ValuesIn (kBlockCopies), [] (const auto& info)
                          { return std::string (info.param.name); });

class SearchGuardTest : public StatsCopyTest
{
};

// The searches with an index and the value-only searches of every copy on
// arrays that end at the guard page (every length sets another start
// alignment), the extreme, NaNs or signed zeros in the last elements.
TEST_P (SearchGuardTest, SearchesReadNothingPastTheArray)
{
    const StatsCopy& c = Copy();
    std::vector<int> lengths;
    for (int n = 1; n <= 70; ++n)
        lengths.push_back (n);
    for (int n : { 2047, 2048, 2049, 2055, 4096, 4101 })
        lengths.push_back (n);
    for (int len : lengths)
        for (int tailKind = 0; tailKind < 4; ++tailKind)
            for (size_t slack : { 0u, 1u, 3u })
            {
                SCOPED_TRACE (::testing::Message() << "len " << len << " tail " << tailKind << " slack " << slack);
                GuardPageBuffer<float> v (static_cast<size_t> (len), 0.0f, slack);
                for (int i = 0; i < len; ++i)
                    v.Set (i, static_cast<float> ((i * 37) % 11) - 5.0f);
                const int last = len - 1;
                if (tailKind == 0)
                    v.Set (last, 100.0f);
                else if (tailKind == 1)
                    v.Set (last, kNaN);
                else if (tailKind == 2)
                {
                    for (int i = 0; i < len; ++i)
                        v.Set (i, -1.0f);
                    v.Set (last, 0.0f);
                    if (len > 1)
                        v.Set (last - 1, -0.0f);
                }
                else
                {
                    for (int i = 0; i < len; ++i)
                        v.Set (i, kNaN);
                    v.Set (last, 7.0f);
                }
                float value = 0.0f;
                int index = -1;
                ASSERT_EQ (c.maxWithIndex (v.data(), len, &value, &index), kKernelOk);
                ASSERT_TRUE (index >= 0 && index < len);
                ASSERT_EQ (Bits (value), Bits (v.Get (index)));
                if (tailKind == 0)
                {
                    EXPECT_EQ (index, last);
                }
                if (tailKind == 2)
                {
                    EXPECT_EQ (index, len > 1 ? last - 1 : last) << "the first of the zeros";
                }
                if (tailKind == 3)
                {
                    EXPECT_EQ (index, last) << "NaN never wins in the searches with an index";
                }
                ASSERT_EQ (c.minWithIndex (v.data(), len, &value, &index), kKernelOk);
                ASSERT_TRUE (index >= 0 && index < len);
                float only = 0.0f;
                ASSERT_EQ (c.maxValue (v.data(), len, &only), kKernelOk);
                ASSERT_EQ (c.minValue (v.data(), len, &only), kKernelOk);
            }
}

// The value-only searches (entry point, kernel, and the search with a null
// index pointer) pass over NaN as the searches with an index do, so all
// report the same extreme: a NaN that shares an accumulator lane with the
// extreme cannot carry it off to a smaller later element of that lane (len
// 40 with 5 at index 5 and NaN at index 21 gave 1 from a 64-byte boundary).
TEST_P (SearchGuardTest, ValueOnlySearchesPassOverNaN)
{
    const StatsCopy& c = Copy();
    // The value-only kernels, in the order of the copies' table.
    using ValueKernel = void (*) (const float*, int64_t, float*);
    const ValueKernel maxKernels[] = { VecMaxValueKernel_Avx, VecMaxValueKernel_Sse41, VecMaxValueKernel_Sse3 };
    const ValueKernel minKernels[] = { VecMinValueKernel_Avx, VecMinValueKernel_Sse41, VecMinValueKernel_Sse3 };
    const ValueKernel maxKernel = maxKernels[GetParam()], minKernel = minKernels[GetParam()];
    struct Case
    {
        const char* what;
        std::vector<float> data;
    };
    std::vector<float> laneShared (40, 1.0f);
    laneShared[5] = 5.0f;
    laneShared[21] = kNaN;
    std::vector<float> laneSharedMin (40, 1.0f);
    laneSharedMin[5] = -5.0f;
    laneSharedMin[21] = kNaN;
    std::vector<float> leading (40);
    for (size_t i = 0; i < leading.size(); ++i)
        leading[i] = static_cast<float> ((i * 7) % 13) - 6.0f;
    leading[0] = kNaN;
    std::vector<float> sprinkled (300);
    std::mt19937 rng (7);
    std::uniform_real_distribution<float> dist (-50.0f, 50.0f);
    for (size_t i = 0; i < sprinkled.size(); ++i)
        sprinkled[i] = i % 3 == 1 ? kNaN : dist (rng);
    const std::vector<Case> cases = {
        { "NaN first", { kNaN, 1.0f } },
        { "NaN last", { 1.0f, kNaN } },
        { "extreme and NaN in one lane", laneShared },
        { "extreme and NaN in one lane, minimum", laneSharedMin },
        { "leading NaN", leading },
        { "every third NaN", sprinkled },
        { "all NaN", std::vector<float> (37, kNaN) },
    };
    for (const Case& k : cases)
        for (size_t offset = 0; offset < 36; ++offset)
            for (bool isMax : { true, false })
            {
                SCOPED_TRACE (::testing::Message() << k.what << ", offset " << offset << (isMax ? " max" : " min"));
                bool allNaN = true;
                float want = isMax ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
                for (float x : k.data)
                    if (! std::isnan (x))
                    {
                        allNaN = false;
                        want = isMax ? std::fmax (want, x) : std::fmin (want, x);
                    }
                PlacedFloats p (k.data, offset);
                const int len = static_cast<int> (k.data.size());
                float viaEntry = 0, viaKernel = 0, viaNullIndex = 0, viaIndex = 0;
                int index = -1;
                ASSERT_EQ ((isMax ? c.maxValue : c.minValue) (p.data(), len, &viaEntry), kKernelOk);
                ASSERT_EQ ((isMax ? c.maxWithIndex : c.minWithIndex) (p.data(), len, &viaNullIndex, nullptr), kKernelOk);
                ASSERT_EQ ((isMax ? c.maxWithIndex : c.minWithIndex) (p.data(), len, &viaIndex, &index), kKernelOk);
                (isMax ? maxKernel : minKernel) (p.data(), len, &viaKernel);
                for (float got : { viaEntry, viaKernel, viaNullIndex, viaIndex })
                {
                    if (allNaN)
                    {
                        EXPECT_TRUE (std::isnan (got));
                    }
                    else
                    {
                        EXPECT_EQ (got, want);
                    }
                }
            }
}

INSTANTIATE_TEST_SUITE_P (Copies, SearchGuardTest, ::testing::Range (0, 3), StatsCopyName);

} // namespace
