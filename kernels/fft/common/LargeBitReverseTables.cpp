/*
 * Builds the index tables for a bit-reversal permutation in storage the caller supplies. The
 * blocked form writes a table of tile offsets, then has the other builder append a swap list. Each
 * returns the position where the next table can start.
 */
#include "RealFftLarge.h"

#include <cstdint>

namespace
{
uint32_t ReverseBits (uint32_t value, int bits)
{
    uint32_t r = 0;
    for (int i = 0; i < bits; ++i)
    {
        r = (r << 1) | (value & 1u);
        value >>= 1;
    }
    return r;
}

int32_t* AlignUp32 (int32_t* p)
{
    const uintptr_t a = (reinterpret_cast<uintptr_t> (p) + 31u) & ~uintptr_t (31);
    return reinterpret_cast<int32_t*> (a);
}
} // namespace

int32_t* FftBuildBitReverseSwapList (int32_t a, int32_t* dst)
{
    if (a < 2)
        return dst;
    const int bits = a - 2;
    const int32_t n = int32_t (1) << bits;
    int32_t next = 0;
    int32_t last = n - 1;
    for (int32_t j = 1; j < n; ++j)
    {
        const int32_t rho = int32_t (ReverseBits (uint32_t (j), bits));
        // Taking only j < rho lists each exchange once; a second swap would undo the first. With a
        // = 5 the finished list is 4, 16, 12, 24, 0, 28, 20, 8, 0.
        if (j < rho)
        {
            dst[next] = 4 * j;
            dst[next + 1] = 4 * rho;
            next += 2;
        }
        else if (j == rho)
        {
            dst[last--] = 4 * j;
        }
    }
    // The pairs' terminator doubles as the fixed point 0; the fixed points
    // fill the slots between it and the closing 0 exactly.
    dst[next] = 0;
    dst[n] = 0;
    return AlignUp32 (dst + n + 1);
}

int32_t* FftBuildBlockedBitReverseTables (int32_t k, int32_t b, int32_t* dst)
{
    const int bits = k - 2 * b;
    const int32_t tiles = int32_t (1) << bits;
    // With k = 10 and b = 3, entry 1 reverses to 8 over four bits and is stored as 64.
    for (int32_t i = 0; i < tiles; ++i)
        dst[i] = int32_t (ReverseBits (uint32_t (i), bits)) << b;
    return FftBuildBitReverseSwapList (2 * b, dst + tiles);
}
