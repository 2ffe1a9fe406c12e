#pragma once

#include "TrvfMemory.h"

#include <cstddef>
#include <mutex>
#include <unordered_map>

// Swaps the engine allocator's hooks for counting ones for its lifetime and
// restores the previous hooks on destruction. Only one may be alive at a time.
//
// Counts every allocation (allocate or reallocate request), the bytes asked
// for, and every free; tracks the blocks handed out while it is installed, so
// LiveBlocks() after a scope tells whether anything leaked. FailAt(k) makes the
// k-th allocation request from now on (1-based, allocate and reallocate both
// count) return null, which the allocator turns into std::bad_alloc.
//
// Typical failure sweep:
//     ScopedAllocHooks hooks;
//     { run the operation once; }  n = hooks.Allocations();
//     for (k = 1 .. n) { hooks.Reset(); hooks.FailAt (k); run; expect clean failure;
//                        clean up; EXPECT_EQ (hooks.LiveBlocks(), 0); }
class ScopedAllocHooks
{
public:
    ScopedAllocHooks();
    ~ScopedAllocHooks();

    ScopedAllocHooks (const ScopedAllocHooks&) = delete;
    ScopedAllocHooks& operator= (const ScopedAllocHooks&) = delete;

    // The k-th allocation request from now fails (k >= 1); 0 disarms.
    void FailAt (long k);
    // Fails every allocation request from now on (until FailAt(0) or Reset).
    void FailAll();
    // Zeroes the counters and disarms failures; live blocks stay tracked.
    void Reset();

    long Allocations() const;   // allocate + reallocate requests, failed ones included
    long Reallocations() const; // reallocate requests, failed ones included
    long Frees() const;         // free calls with a non-null pointer
    long Failures() const;      // requests that were made to fail
    size_t BytesRequested() const;
    // Blocks handed out while installed and not yet freed.
    long LiveBlocks() const;

private:
    static void* Allocate (size_t size, int alignment);
    static void* Reallocate (void* p, size_t size, int alignment);
    static void Free (void* p);
    bool ShouldFail(); // called with the mutex held

    TrvfMemoryHooks_t previous;
    mutable std::mutex mutex;
    long allocations = 0;
    long reallocations = 0;
    long frees = 0;
    long failures = 0;
    long failAt = 0;
    bool failAll = false;
    size_t bytes = 0;
    std::unordered_map<void*, size_t> live;
};
