/*
 * Aligned blocks are cut out of larger malloc blocks, and the functions below reach them through a
 * replaceable table of three hooks. AllocateMemory and ReallocateMemory turn a null from a hook
 * into std::bad_alloc, so their callers get no null. The default free and reallocate hooks read
 * the header that DefaultAllocate wrote, so the three belong together, and a block must return to
 * the set that made it.
 */
#include "TrvfMemory.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{
// Every block carries a header just below its aligned start: the pointer that
// malloc returned and the requested size, so that free and an aligned
// reallocation work without the caller telling the old size.
struct BlockHeader
{
    void* raw;
    size_t size;
};

constexpr size_t kHeaderSpace = 16;
static_assert (sizeof (BlockHeader) <= kHeaderSpace, "header fits below the block");

BlockHeader* HeaderOf (void* p)
{
    return reinterpret_cast<BlockHeader*> (static_cast<unsigned char*> (p) - kHeaderSpace);
}
} // namespace

void* DefaultAllocate (size_t size, int alignment)
{
    // The rounding mask below works for powers of two only.
    if (alignment <= 0 || (alignment & (alignment - 1)) != 0)
        return nullptr;
    const size_t align = alignment < 16 ? 16 : static_cast<size_t> (alignment);
    const size_t extra = kHeaderSpace + align - 1;
    // Without this test size + extra could wrap, and malloc would return a block that is too
    // small.
    if (size > SIZE_MAX - extra)
        return nullptr;

    void* raw = std::malloc (size + extra);
    if (raw == nullptr)
        return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t> (raw) + kHeaderSpace;
    // With raw = 1024 and align = 32, start is 1040 and the block lands at 1056; its header at
    // 1040 still lies inside the malloc block.
    void* block = reinterpret_cast<void*> ((start + align - 1) & ~static_cast<uintptr_t> (align - 1));
    BlockHeader header { raw, size };
    std::memcpy (HeaderOf (block), &header, sizeof header);
    return block;
}

void* DefaultReallocate (void* p, size_t size, int alignment)
{
    if (p == nullptr)
        return DefaultAllocate (size, alignment);
    void* block = DefaultAllocate (size, alignment);
    if (block == nullptr)
        return nullptr; // the old block stays valid, as with realloc
    BlockHeader header;
    std::memcpy (&header, HeaderOf (p), sizeof header);
    // The smaller size limits the copy: shrinking 100 bytes to 40 copies 40.
    std::memcpy (block, p, header.size < size ? header.size : size);
    std::free (header.raw);
    return block;
}

void DefaultFree (void* p)
{
    if (p == nullptr)
        return;
    BlockHeader header;
    std::memcpy (&header, HeaderOf (p), sizeof header);
    std::free (header.raw);
}

TrvfMemoryHooks_t TrvfMemoryHooks = { DefaultAllocate, DefaultReallocate, DefaultFree };

void* AllocateMemory (size_t size, int alignment)
{
    void* p = TrvfMemoryHooks.allocateHook (size, alignment);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}

void* ReallocateMemory (void* p, size_t size, int alignment)
{
    void* q = TrvfMemoryHooks.reallocateHook (p, size, alignment);
    if (q == nullptr)
        throw std::bad_alloc();
    return q;
}

void FreeMemory (void* p)
{
    TrvfMemoryHooks.freeHook (p);
}

void TrvfOperatorDelete (void* p)
{
    FreeMemory (p);
}

int NextPowerOfTwo (int n)
{
    if (n <= 1)
        return 1;
    // Doubling past 2^30 would overflow int, so 0 reports that no power fits; 5 gives 8.
    if (n > (1 << 30))
        return 0;
    int p = 1;
    while (p < n)
        p <<= 1;
    return p;
}
