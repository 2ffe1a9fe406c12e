/*
 * Estimates the size of the processor's outer cache from CPUID descriptor bytes, optionally as a
 * share per core. Every query goes through one atomic function pointer, which can be exchanged to
 * supply other register values. A result of 0 means that the size could not be determined, so
 * callers must handle it.
 */
#include "RealFftLarge.h"

#include <atomic>
#include <cpuid.h>

namespace
{
void CpuidQuery (int32_t leaf, int32_t subLeaf, int32_t regs[4])
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    __cpuid_count (unsigned (leaf), unsigned (subLeaf), a, b, c, d);
    regs[0] = int32_t (a);
    regs[1] = int32_t (b);
    regs[2] = int32_t (c);
    regs[3] = int32_t (d);
}

std::atomic<LargeCopyCpuidFn> gCpuid { &CpuidQuery };

// Leaf-2 descriptors of second- and third-level caches from 512 KB to 24 MB,
// largest first; size = (code >> 4) * 2^((code & 15) + 18) bytes.
const unsigned char CacheDescriptorSizes[][2] = {
    { 0xEC, 0x35 }, // 24 MB
    { 0xEB, 0x93 }, // 18 MB
    { 0x4D, 0x16 }, // 16 MB
    { 0xEA, 0x34 }, { 0x4C, 0x34 }, // 12 MB
    { 0xE4, 0x15 }, { 0xDE, 0x15 }, { 0x4B, 0x15 }, { 0x47, 0x15 }, // 8 MB
    { 0x4E, 0x33 }, { 0x4A, 0x33 }, // 6 MB
    { 0xE3, 0x14 }, { 0xDD, 0x14 }, { 0xD8, 0x14 }, { 0x49, 0x14 }, { 0x29, 0x14 }, { 0x46, 0x14 }, // 4 MB
    { 0x48, 0x32 }, // 3 MB
    { 0xE2, 0x13 }, { 0xDC, 0x13 }, { 0xD7, 0x13 }, { 0xD2, 0x13 }, { 0x25, 0x13 }, { 0x7D, 0x13 }, { 0x85, 0x13 }, { 0x45, 0x13 }, // 2 MB
    { 0xD6, 0x12 }, { 0xD1, 0x12 }, { 0x23, 0x12 }, { 0x87, 0x12 }, { 0x7C, 0x12 }, { 0x78, 0x12 }, { 0x84, 0x12 }, { 0x44, 0x12 }, // 1 MB
    { 0xD0, 0x11 }, { 0x22, 0x11 }, { 0x7B, 0x11 }, { 0x80, 0x11 }, { 0x86, 0x11 }, { 0x3E, 0x11 }, { 0x7F, 0x11 }, { 0x83, 0x11 }, { 0x43, 0x11 }, // 512 KB
    { 0, 0 },
};
} // namespace

LargeCopyCpuidFn LargeCopySetCpuid (LargeCopyCpuidFn fn)
{
    // Null restores the built-in query; the previous function is returned so that the caller can
    // put it back.
    return gCpuid.exchange (fn != nullptr ? fn : &CpuidQuery);
}

int64_t LargeCopyCacheBytes (int32_t divideByCores)
{
    // Loaded once, so all queries of this call use the same function even if another thread
    // exchanges it meanwhile.
    const LargeCopyCpuidFn cpuid = gCpuid.load();
    int32_t r[4];
    cpuid (0, 0, r);
    const int32_t highestLeaf = r[0];
    if (uint32_t (r[1]) != 0x756E6547u || uint32_t (r[3]) != 0x49656E69u || uint32_t (r[2]) != 0x6C65746Eu)
        return 0;
    if (highestLeaf < 2)
        return 0;
    cpuid (2, 0, r);
    if ((r[0] & 0xFF) != 1)
        return 0;

    // At most 15 bytes are stored: three from the first register and four from each of the others.
    unsigned char bytes[16];
    int count = 0;
    for (int reg = 0; reg < 4; ++reg)
    {
        const uint32_t v = uint32_t (r[reg]);
        // A set top bit marks a register that holds no valid descriptors.
        if ((v & 0x80000000u) != 0 || v == 0)
            continue;
        for (int b = (reg == 0 ? 1 : 0); b < 4; ++b)
            bytes[count++] = (unsigned char) (v >> (8 * b));
    }

    int64_t size = 0;
    // The table order decides, not the register order, so the largest listed cache wins when
    // several descriptors match.
    for (int e = 0; CacheDescriptorSizes[e][0] != 0 && size == 0; ++e)
        for (int i = 0; i < count; ++i)
            if (bytes[i] == CacheDescriptorSizes[e][0])
            {
                const unsigned code = CacheDescriptorSizes[e][1];
                // Code 0x35 gives 3 << 23, which is 25165824 bytes.
                size = int64_t (code >> 4) << ((code & 15) + 18);
                break;
            }
    if (size == 0 || divideByCores == 0)
        return size;

    int64_t cores = 1;
    if (highestLeaf >= 4)
    {
        cpuid (4, 0, r);
        // The six-bit field holds the count minus one, so the divisor lies between 1 and 64 and is
        // never zero.
        cores = int64_t ((uint32_t (r[0]) >> 26) & 63u) + 1;
    }
    return size / cores;
}
