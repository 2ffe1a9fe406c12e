#include "KernelAlloc.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

KernelAllocHooks_t KernelAllocHooks = { &std::malloc, &std::calloc, &std::realloc, &std::free };

namespace
{
// Room for the worst alignment gap (31 bytes) and the stored raw pointer (8).
constexpr int64_t kAlignSlack = 40;
} // namespace

void* AlignedAlloc (int bytes)
{
    if (bytes <= 0)
        return nullptr;
    void* raw = KernelAllocHooks.mallocHook (static_cast<size_t> (static_cast<int64_t> (bytes) + kAlignSlack));
    if (raw == nullptr)
        return nullptr;
    // The largest multiple of 32 not above raw + 39: 8 to 39 bytes in, which
    // always leaves the 8 bytes for the raw pointer in front of the block.
    const uintptr_t aligned = (reinterpret_cast<uintptr_t> (raw) + 39) & ~static_cast<uintptr_t> (31);
    std::memcpy (reinterpret_cast<void*> (aligned - sizeof (void*)), &raw, sizeof (void*));
    return reinterpret_cast<void*> (aligned);
}

void AlignedFree (void* block)
{
    if (block == nullptr)
        return;
    void* raw = nullptr;
    std::memcpy (&raw, static_cast<unsigned char*> (block) - sizeof (void*), sizeof (void*));
    KernelAllocHooks.freeHook (raw);
}
