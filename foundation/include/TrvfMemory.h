#pragma once

#include <cstddef>
#include <new>

// The allocator of the signal library and the engine.
//
// Every heap block of the library and the engine goes through the three
// function pointers of TrvfMemoryHooks; a block obtained from AllocateMemory or
// ReallocateMemory is released with FreeMemory and nothing else. The hooks are
// set statically to the platform defaults and nothing in the product changes
// them; tests swap them to count allocations and to inject failures.
//
// AllocateMemory and ReallocateMemory never return null: a refused request
// throws std::bad_alloc. A request of 0 bytes gives a valid, unique block.
// Sizes are byte counts in size_t, so callers multiply element counts in size_t.
// No locks, no threads; the hooks may be called from any thread.

struct TrvfMemoryHooks_t
{
    void* (*allocateHook) (size_t size, int alignment);
    void* (*reallocateHook) (void* p, size_t size, int alignment);
    void (*freeHook) (void* p);
};

// The process-wide hook record.
extern TrvfMemoryHooks_t TrvfMemoryHooks;

// Platform defaults: aligned allocation, aligned reallocation that keeps the
// content up to the smaller size, and aligned free (null allowed). An
// alignment that is not a power of two is refused (null); alignments below 16
// are raised to 16. They return null on failure and never throw.
void* DefaultAllocate (size_t size, int alignment);
void* DefaultReallocate (void* p, size_t size, int alignment);
void DefaultFree (void* p);

// Throws std::bad_alloc when the hook returns null.
void* AllocateMemory (size_t size, int alignment);
// Throws std::bad_alloc when the hook returns null; the old block then stays valid.
void* ReallocateMemory (void* p, size_t size, int alignment);
// Null allowed.
void FreeMemory (void* p);

// The class-level operator delete of the library's heap classes.
void TrvfOperatorDelete (void* p);

// n when n is a power of two, else the smallest power of two above n, for
// 1 <= n <= 2^30. Below 1 gives 1; above 2^30 no int power of two exists and
// the result is 0, which callers must treat as a refusal.
int NextPowerOfTwo (int n);

// Class-level allocation of the heap classes: storage from AllocateMemory(size, 8)
// (more for over-aligned types), returned through TrvfOperatorDelete. Put the
// macro in a class body, or derive from TrvfHeapObject.
#define TRVF_DECLARE_HEAP_OPERATORS                                                      \
    static void* operator new (std::size_t size) { return AllocateMemory (size, 8); }     \
    static void* operator new (std::size_t size, std::align_val_t alignment)              \
    {                                                                                     \
        return AllocateMemory (size, alignment > std::align_val_t (8)                     \
                                         ? static_cast<int> (alignment)                   \
                                         : 8);                                            \
    }                                                                                     \
    static void* operator new (std::size_t, void* where) noexcept { return where; }       \
    static void operator delete (void* p) noexcept { TrvfOperatorDelete (p); }            \
    static void operator delete (void* p, std::align_val_t) noexcept { TrvfOperatorDelete (p); } \
    static void operator delete (void*, void*) noexcept {}

struct TrvfHeapObject
{
    TRVF_DECLARE_HEAP_OPERATORS
};
