/*
 * Checks the aligned allocator by replacing its global malloc and free hooks with recorders that
 * hand out a chosen address, so block placement, requested size and the pointer given back to free
 * can be compared exactly. The fixture saves the hooks, clears the recorder's static state before
 * each test and restores the hooks afterwards. The last test runs without the fixture, on the
 * hooks installed by default.
 */
#include "KernelAlloc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace
{
// Hands out a fixed raw block (or null) and records what it was asked.
struct RecordingHooks
{
    static inline unsigned char* rawBlock = nullptr;
    static inline size_t askedBytes = 0;
    static inline int mallocCalls = 0;
    static inline void* freed = nullptr;
    static inline int freeCalls = 0;

    static void* Malloc (size_t bytes)
    {
        ++mallocCalls;
        askedBytes = bytes;
        return rawBlock;
    }
    static void Free (void* p)
    {
        ++freeCalls;
        freed = p;
    }
};

class KernelAllocTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved = KernelAllocHooks;
        KernelAllocHooks.mallocHook = &RecordingHooks::Malloc;
        KernelAllocHooks.freeHook = &RecordingHooks::Free;
        RecordingHooks::rawBlock = nullptr;
        RecordingHooks::askedBytes = 0;
        RecordingHooks::mallocCalls = 0;
        RecordingHooks::freed = nullptr;
        RecordingHooks::freeCalls = 0;
    }
    void TearDown() override { KernelAllocHooks = saved; }

    KernelAllocHooks_t saved {};
    // The 64-byte alignment makes an offset into the arena equal the raw pointer's distance from a
    // 32-byte boundary.
    alignas (64) unsigned char arena[256] {};
};

TEST_F (KernelAllocTest, RefusedSizesCallNoHook)
{
    for (int bytes : { 0, -5, INT32_MIN })
        EXPECT_EQ (AlignedAlloc (bytes), nullptr) << bytes;
    EXPECT_EQ (RecordingHooks::mallocCalls, 0);
}

TEST_F (KernelAllocTest, AsksForFortyMoreBytesWithoutWrapping)
{
    (void) AlignedAlloc (1);
    EXPECT_EQ (RecordingHooks::askedBytes, 41u);
    (void) AlignedAlloc (INT32_MAX);
    // The expected sum is formed in size_t, since INT32_MAX + 40 does not fit in 32-bit signed
    // arithmetic.
    EXPECT_EQ (RecordingHooks::askedBytes, static_cast<size_t> (INT32_MAX) + 40u);
}

TEST_F (KernelAllocTest, BlockIsAlignedAndRemembersTheRawPointer)
{
    // Raw offset from a 32-byte boundary -> where the block starts after it.
    const struct
    {
        int rawOffset;
        int expectedGap;
    } cases[] = { { 0, 32 }, { 16, 16 }, { 1, 31 }, { 24, 8 }, { 25, 39 }, { 31, 33 } };
    // The block is the first 32-byte boundary at least 8 bytes past the raw pointer, which leaves
    // room to store that pointer. Offset 24 reaches 32, a gap of 8; offset 25 needs 33 and so
    // moves to 64, a gap of 39, within the 40 extra bytes.
    for (const auto& c : cases)
    {
        RecordingHooks::rawBlock = arena + c.rawOffset;
        void* block = AlignedAlloc (100);
        ASSERT_NE (block, nullptr);
        EXPECT_EQ (reinterpret_cast<uintptr_t> (block) % 32, 0u) << c.rawOffset;
        EXPECT_EQ (static_cast<unsigned char*> (block) - RecordingHooks::rawBlock, c.expectedGap) << c.rawOffset;
        void* stored = nullptr;
        std::memcpy (&stored, static_cast<unsigned char*> (block) - 8, 8);
        EXPECT_EQ (stored, RecordingHooks::rawBlock);

        AlignedFree (block);
        EXPECT_EQ (RecordingHooks::freed, RecordingHooks::rawBlock);
    }
}

TEST_F (KernelAllocTest, FailureGivesNullAndFreeOfNullCallsNothing)
{
    RecordingHooks::rawBlock = nullptr;
    EXPECT_EQ (AlignedAlloc (64), nullptr);
    AlignedFree (nullptr);
    EXPECT_EQ (RecordingHooks::freeCalls, 0);
}

TEST (KernelAllocDefaults, RealBlocksAreUsableAndReleased)
{
    for (int bytes : { 1, 31, 32, 4096, 1 << 20 })
    {
        auto* block = static_cast<unsigned char*> (AlignedAlloc (bytes));
        ASSERT_NE (block, nullptr);
        EXPECT_EQ (reinterpret_cast<uintptr_t> (block) % 32, 0u);
        std::memset (block, 0x5A, static_cast<size_t> (bytes)); // the sanitizers check the extent
        AlignedFree (block);
    }
}
} // namespace
