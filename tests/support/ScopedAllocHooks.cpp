/*
 * Puts three static functions into the global hook table; they find the installed object through
 * the file-level pointer and pass requests on to the saved hooks. Each allocation or reallocation
 * is counted first, then either refused or forwarded, and successful blocks are recorded by
 * address. One mutex guards the counters, the failure settings and the block map.
 */
#include "ScopedAllocHooks.h"

#include <cstdio>
#include <cstdlib>

namespace
{
ScopedAllocHooks* active = nullptr;
}

ScopedAllocHooks::ScopedAllocHooks() : previous (TrvfMemoryHooks)
{
    if (active != nullptr)
    {
        std::fprintf (stderr, "ScopedAllocHooks: only one may be installed at a time\n");
        std::abort();
    }
    // Set before the table is replaced, because the hooks dereference this pointer as soon as they
    // can be called.
    active = this;
    TrvfMemoryHooks = { Allocate, Reallocate, Free };
}

ScopedAllocHooks::~ScopedAllocHooks()
{
    TrvfMemoryHooks = previous;
    active = nullptr;
}

void ScopedAllocHooks::FailAt (long k)
{
    std::lock_guard<std::mutex> lock (mutex);
    failAll = false;
    // Stored as an absolute request number: after 7 requests, FailAt (3) refuses the 10th and
    // later ones pass again.
    failAt = k > 0 ? allocations + k : 0;
}

void ScopedAllocHooks::FailAll()
{
    std::lock_guard<std::mutex> lock (mutex);
    failAll = true;
}

void ScopedAllocHooks::Reset()
{
    std::lock_guard<std::mutex> lock (mutex);
    allocations = reallocations = frees = failures = failAt = 0;
    failAll = false;
    bytes = 0;
}

long ScopedAllocHooks::Allocations() const
{
    std::lock_guard<std::mutex> lock (mutex);
    return allocations;
}

long ScopedAllocHooks::Reallocations() const
{
    std::lock_guard<std::mutex> lock (mutex);
    return reallocations;
}

long ScopedAllocHooks::Frees() const
{
    std::lock_guard<std::mutex> lock (mutex);
    return frees;
}

long ScopedAllocHooks::Failures() const
{
    std::lock_guard<std::mutex> lock (mutex);
    return failures;
}

size_t ScopedAllocHooks::BytesRequested() const
{
    std::lock_guard<std::mutex> lock (mutex);
    return bytes;
}

long ScopedAllocHooks::LiveBlocks() const
{
    std::lock_guard<std::mutex> lock (mutex);
    return static_cast<long> (live.size());
}

bool ScopedAllocHooks::ShouldFail()
{
    // Counted before the comparison, so request numbers start at 1 and 0 can mean disarmed.
    ++allocations;
    if (failAll || (failAt != 0 && allocations == failAt))
    {
        ++failures;
        return true;
    }
    return false;
}

void* ScopedAllocHooks::Allocate (size_t size, int alignment)
{
    ScopedAllocHooks& self = *active;
    std::lock_guard<std::mutex> lock (self.mutex);
    // Adds the full size asked for, even if refused. Allocating 100 bytes and reallocating to 150
    // gives 250.
    self.bytes += size;
    if (self.ShouldFail())
        return nullptr;
    void* p = self.previous.allocateHook (size, alignment);
    if (p != nullptr)
        self.live[p] = size;
    return p;
}

void* ScopedAllocHooks::Reallocate (void* p, size_t size, int alignment)
{
    ScopedAllocHooks& self = *active;
    std::lock_guard<std::mutex> lock (self.mutex);
    ++self.reallocations;
    self.bytes += size;
    // Refused before the previous hook sees p, so the old block stays valid and tracked.
    if (self.ShouldFail())
        return nullptr;
    void* q = self.previous.reallocateHook (p, size, alignment);
    if (q != nullptr)
    {
        // Erase comes before insert: when the block is resized in place q equals p, and the
        // reverse order would drop the live entry.
        self.live.erase (p);
        self.live[q] = size;
    }
    return q;
}

void ScopedAllocHooks::Free (void* p)
{
    ScopedAllocHooks& self = *active;
    std::lock_guard<std::mutex> lock (self.mutex);
    if (p != nullptr)
    {
        ++self.frees;
        // Does nothing for a block obtained before installation, though that free is still
        // counted.
        self.live.erase (p);
    }
    self.previous.freeHook (p);
}
