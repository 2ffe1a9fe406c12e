// Work buffer of a transform whose caller passed none.

#include "RealFft.h"

#include <stdint.h>
#include <stdlib.h>

void* FftAllocWorkBuffer (int32_t bytes)
{
    if (bytes <= 0)
        return nullptr;
    // 32-byte alignment by hand; the raw address sits just below the block.
    void* raw = malloc ((size_t) bytes + 40);
    if (raw == nullptr)
        return nullptr;
    const uintptr_t aligned = ((uintptr_t) raw + 39) & ~(uintptr_t) 31;
    ((void**) aligned)[-1] = raw;
    return (void*) aligned;
}

void FftFreeWorkBuffer (void* block)
{
    if (block != nullptr)
        free (((void**) block)[-1]);
}
