#pragma once

#include <cstddef>

// The kernel library's allocation hooks and its 32-byte aligned allocation.
//
// The library allocates in one place only: the work buffers of its real FFT,
// which must start on 32-byte boundaries. Every such block goes through
// AlignedAlloc / AlignedFree, which call the hooks below. The record is set
// statically to the C runtime's functions and nothing in the product writes
// it; tests swap it to count calls and to make allocation fail. Only
// mallocHook and freeHook are ever called.
//
// Threads: both functions are as thread-safe as the hooks; the record is only
// read. Nothing throws. This allocator is separate from the signal library's.

struct KernelAllocHooks_t
{
    void* (*mallocHook) (size_t bytes);
    void* (*callocHook) (size_t count, size_t bytes);
    void* (*reallocHook) (void* block, size_t bytes);
    void (*freeHook) (void* block);
};

// The process-wide hook record.
extern KernelAllocHooks_t KernelAllocHooks;

// A block of at least `bytes` bytes starting on a 32-byte boundary, or null
// for bytes <= 0 (no hook is called) or when mallocHook refuses. The raw block
// is bytes + 40 bytes (counted in 64 bits, so 2^31 - 1 does not wrap) and its
// address is kept in the 8 bytes before the returned one. Not cleared.
void* AlignedAlloc (int bytes);

// Releases a block of AlignedAlloc through freeHook; null does nothing.
void AlignedFree (void* block);
