/*
 * Checks power-of-two rounding, the raw allocate, reallocate and free calls, heap classes that go
 * through them, and the channel buffer that stores its samples that way. Where blocks are counted,
 * a ScopedAllocHooks object is built before whatever it watches, tallies requests, frees and live
 * blocks, and can make a chosen later request fail. The watched object usually sits in an inner
 * scope, so that its destructor has run by the time the live count is expected to be zero.
 */
#include "CTBuffer.h"
#include "ScopedAllocHooks.h"
#include "TrvfMemory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>

namespace
{
// Takes the address as an integer and tests the remainder, so alignment must not be zero; an
// alignment of 1 accepts every pointer.
bool IsAligned (const void* p, size_t alignment)
{
    return reinterpret_cast<uintptr_t> (p) % alignment == 0;
}
} // namespace

TEST (NextPowerOfTwo, RoundsUpToAPowerOfTwo)
{
    const struct
    {
        // Exact powers must map to themselves and the value just above one must double: 1024 stays
        // 1024, 1025 gives 2048. The largest rounding step ends at 2^30.
        int n, expected;
    } cases[] = {
        { 1, 1 }, { 2, 2 }, { 3, 4 }, { 4, 4 }, { 5, 8 }, { 6, 8 }, { 1000, 1024 }, { 1024, 1024 }, { 1025, 2048 }, { (1 << 29) + 1, 1 << 30 }, { 1 << 30, 1 << 30 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (NextPowerOfTwo (c.n), c.expected) << "n = " << c.n;
}

TEST (NextPowerOfTwo, OutOfRangeGivesNoOverflow)
{
    // Zero and negative sizes give 1, the smallest power of two, so only a result of 0 signals a
    // refusal.
    EXPECT_EQ (NextPowerOfTwo (0), 1);
    EXPECT_EQ (NextPowerOfTwo (-5), 1);
    // No int power of two lies above 2^30: a refusal, not an overflowing loop.
    EXPECT_EQ (NextPowerOfTwo ((1 << 30) + 1), 0);
    EXPECT_EQ (NextPowerOfTwo (INT32_MAX), 0);
}

TEST (Allocator, BlocksAreAlignedAndZeroBytesGiveDistinctValidBlocks)
{
    for (int alignment : { 1, 8, 16, 32, 64, 4096 })
    {
        void* p = AllocateMemory (100, alignment);
        EXPECT_TRUE (IsAligned (p, static_cast<size_t> (alignment))) << alignment;
        // Writing all 100 requested bytes lets a block that is too short show up as heap damage or
        // under a memory checker.
        std::memset (p, 0x5A, 100);
        FreeMemory (p);
    }
    // Zero-byte blocks are requested by classes whose buffers may be empty.
    void* a = AllocateMemory (0, 32);
    void* b = AllocateMemory (0, 32);
    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);
    // Both blocks are still live here, so equal addresses would mean that two owners share one
    // block.
    EXPECT_NE (a, b);
    FreeMemory (a);
    FreeMemory (b);
    // Freeing null must do nothing, so owners need no check of their own.
    FreeMemory (nullptr);
}

TEST (Allocator, ReallocationKeepsContentUpToTheSmallerSizeAndTheAlignment)
{
    auto* p = static_cast<unsigned char*> (AllocateMemory (64, 32));
    for (int i = 0; i < 64; ++i)
        p[i] = static_cast<unsigned char> (i);
    // The old pointer is dead once this succeeds, hence the assignment back to p. Only the first
    // 64 bytes have known content afterwards.
    p = static_cast<unsigned char*> (ReallocateMemory (p, 4096, 32));
    EXPECT_TRUE (IsAligned (p, 32));
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ (p[i], i);
    // Shrinks and raises the alignment from 32 to 64 in one call: the block may have to move, yet
    // the 10 bytes that still fit must survive.
    p = static_cast<unsigned char*> (ReallocateMemory (p, 10, 64));
    EXPECT_TRUE (IsAligned (p, 64));
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ (p[i], i);
    FreeMemory (p);

    // With no old block, reallocation acts as a plain allocation.
    void* fresh = ReallocateMemory (nullptr, 16, 16);
    EXPECT_TRUE (IsAligned (fresh, 16));
    FreeMemory (fresh);
}

TEST (Allocator, RefusedRequestsThrowBadAlloc)
{
    // Sizes beyond the address space are refused by the platform, not wrapped.
    EXPECT_THROW (AllocateMemory (SIZE_MAX - 8, 32), std::bad_alloc);
    EXPECT_THROW (AllocateMemory (16, 24), std::bad_alloc); // not a power of two

    ScopedAllocHooks hooks;
    void* p = AllocateMemory (16, 8);
    // The count starts at this call, so 1 means the very next request; the allocation above is not
    // included.
    hooks.FailAt (1);
    EXPECT_THROW (ReallocateMemory (p, 32, 8), std::bad_alloc);
    // A refused reallocation leaves the old block valid and owned by the caller.
    EXPECT_EQ (hooks.LiveBlocks(), 1);
    // The throw skipped any new pointer, so p still names the old block and has to be freed here.
    FreeMemory (p);
    EXPECT_EQ (hooks.LiveBlocks(), 0);
}

namespace
{
// The virtual destructor makes the object larger than its payload, so the byte count below is
// compared with sizeof and not with 3 doubles.
struct HeapThing : TrvfHeapObject
{
    virtual ~HeapThing() = default;
    double payload[3] = {};
};

// Asks for more alignment than plain new guarantees on common platforms, so the allocation has to
// honour the type's own alignment.
struct alignas (64) OverAligned : TrvfHeapObject
{
    float lane[16] = {};
};
} // namespace

TEST (Allocator, HeapClassesUseTheEngineAllocator)
{
    ScopedAllocHooks hooks;
    HeapThing* thing = new HeapThing;
    EXPECT_EQ (hooks.Allocations(), 1);
    EXPECT_EQ (hooks.BytesRequested(), sizeof (HeapThing));
    delete thing;
    EXPECT_EQ (hooks.LiveBlocks(), 0);

    auto* wide = new OverAligned;
    EXPECT_TRUE (IsAligned (wide, 64));
    delete wide;

    hooks.FailAt (1);
    // The allocation throws before the constructor runs, so there is no object to delete and no
    // block may stay live.
    EXPECT_THROW (new HeapThing, std::bad_alloc);
    EXPECT_EQ (hooks.LiveBlocks(), 0);
}

TEST (CTBuffer, ResizeGivesZeroedChannelsAndOffsetViews)
{
    CTBuffer<float> buffer;
    buffer.Resize (2, 512, true);
    ASSERT_EQ (buffer.channelCount, 2);
    ASSERT_EQ (buffer.length, 512);
    for (int c = 0; c < 2; ++c)
    {
        EXPECT_TRUE (IsAligned (buffer.channels[c], 8));
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (buffer.channels[c][i], 0.0f);
    }

    float** views = buffer.GetOffsetPointers (0);
    ASSERT_NE (views, nullptr);
    EXPECT_EQ (views[0], buffer.channels[0]);
    EXPECT_EQ (views[1], buffer.channels[1]);
    views = buffer.GetOffsetPointers (100);
    EXPECT_EQ (views[1], buffer.channels[1] + 100);
    // An offset equal to the length is allowed and gives one-past-the-end pointers, which may be
    // formed but not read; 513 is the first offset refused.
    EXPECT_EQ (buffer.GetOffsetPointers (512)[0], buffer.channels[0] + 512);
    EXPECT_EQ (buffer.GetOffsetPointers (513), nullptr);
    EXPECT_EQ (buffer.GetOffsetPointers (-1), nullptr);

    buffer.channels[1][7] = 3.0f;
    buffer.Clear();
    EXPECT_EQ (buffer.channels[1][7], 0.0f);
}

TEST (CTBuffer, ResizeAlwaysReallocatesAndFreeIsIdempotent)
{
    ScopedAllocHooks hooks;
    {
        // The inner scope makes the destructor run before the final live-block check.
        CTBuffer<int> buffer;
        buffer.Free(); // empty: harmless
        EXPECT_EQ (hooks.Frees(), 0);

        buffer.Resize (3, 16, false);
        // Channel and view arrays, then one block per channel.
        EXPECT_EQ (hooks.Allocations(), 5);
        EXPECT_EQ (hooks.Frees(), 0); // an empty buffer is not freed first

        // Restarts the allocation and free counts only. The five blocks held here must stay in the
        // live count, or their later release would leave it below zero at the end.
        hooks.Reset();
        buffer.Resize (3, 16, false);
        EXPECT_EQ (hooks.Frees(), 5);
        EXPECT_EQ (hooks.Allocations(), 5);

        buffer.Free();
        // The second call finds an empty buffer and must not free the same blocks again.
        buffer.Free();
        EXPECT_EQ (buffer.channels, nullptr);
        EXPECT_EQ (buffer.views, nullptr);
        EXPECT_EQ (buffer.channelCount, 0);
        EXPECT_EQ (buffer.length, 0);
        EXPECT_EQ (buffer.GetOffsetPointers (0), nullptr);
        buffer.Clear();

        buffer.Resize (0, 16, true);
        EXPECT_EQ (buffer.channelCount, 0);
        // This relies on zero-byte requests returning real blocks, so a channel pointer is
        // non-null even with no samples.
        buffer.Resize (1, 0, true); // empty channels still get valid pointers
        ASSERT_EQ (buffer.channelCount, 1);
        EXPECT_NE (buffer.channels[0], nullptr);
    }
    EXPECT_EQ (hooks.LiveBlocks(), 0);
}

TEST (CTBuffer, MoveTransfersOwnership)
{
    ScopedAllocHooks hooks;
    {
        CTBuffer<float> a;
        a.Resize (2, 8, true);
        float* first = a.channels[0];
        CTBuffer<float> b (std::move (a));
        // The source must let go of its arrays, or both destructors would free the same blocks.
        EXPECT_EQ (a.channels, nullptr);
        EXPECT_EQ (b.channels[0], first);
        CTBuffer<float> c;
        c.Resize (1, 4, false);
        // c already owns a channel of its own; those blocks must also be released by the end of
        // the scope, or the live count below would not reach zero.
        c = std::move (b);
        EXPECT_EQ (c.channelCount, 2);
        EXPECT_EQ (c.channels[0], first);
    }
    EXPECT_EQ (hooks.LiveBlocks(), 0);
}

TEST (CTBuffer, EveryAllocationFailureOfResizeThrowsAndLeaksNothing)
{
    ScopedAllocHooks hooks;
    {
        CTBuffer<float> probe;
        probe.Resize (4, 100, true);
    }
    // A run without failures tells how many requests one Resize makes: two arrays and four
    // channels, 6 in all. The loop then fails each of them in turn.
    const long n = hooks.Allocations();
    ASSERT_EQ (n, 6);
    for (long k = 1; k <= n; ++k)
    {
        hooks.Reset();
        {
            CTBuffer<float> buffer;
            buffer.Resize (2, 8, true); // an earlier, good content
            // Armed after the first Resize, so k counts only the requests of the second: 1 and 2
            // hit the pointer arrays, 3 to 6 the channel blocks.
            hooks.FailAt (k);
            EXPECT_THROW (buffer.Resize (4, 100, true), std::bad_alloc) << "failing allocation " << k;
            // Whatever is held is consistent: clearing and freeing touch only real channels.
            buffer.Clear();
        }
        EXPECT_EQ (hooks.LiveBlocks(), 0) << "failing allocation " << k;
    }
}
