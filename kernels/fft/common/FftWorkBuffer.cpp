// Work buffer of a transform whose caller passed none, through the kernel
// library's aligned allocation (and so through its replaceable hooks).

#include "KernelAlloc.h"
#include "RealFft.h"

void* FftAllocWorkBuffer (int32_t bytes)
{
    if (bytes <= 0)
        return nullptr;
    return AlignedAlloc (bytes);
}

void FftFreeWorkBuffer (void* block) { AlignedFree (block); }
