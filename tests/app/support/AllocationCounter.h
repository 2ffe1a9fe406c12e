#pragma once

// Counts heap allocations made by the calling thread while a scope is open.
// The counting global operator new lives in AllocationCounter.cpp; link that
// file only into a test program that wants it.
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();
    long count() const;

    ScopedAllocationCounter (const ScopedAllocationCounter&) = delete;
    ScopedAllocationCounter& operator= (const ScopedAllocationCounter&) = delete;
};
