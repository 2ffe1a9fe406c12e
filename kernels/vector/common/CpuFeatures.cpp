/*
 * Reports which instruction sets the processor offers and how large its largest cache is. CPUID
 * and XGETBV are reached through a replaceable pair of function pointers, so a different probe can
 * stand in for the hardware. Features and cache size are each computed on first request and then
 * served from atomics, where the payload is stored before the word that announces it. Replacing
 * the probe resets both caches, so later requests compute afresh. The cache size comes from leaf 4
 * when the processor has it and otherwise from the leaf 2 descriptors and the table here.
 */
#include "CpuFeatures.h"

#include <atomic>
#include <cpuid.h>

namespace
{
// The record order is EAX, EBX, ECX, EDX, so r[1] is EBX and r[2] is ECX wherever a record is
// read. A replacement probe must fill four words in the same order.
void HardwareCpuid (int32_t* record, int32_t leaf, int32_t subLeaf)
{
    unsigned int a = 0, b = 0, c = 0, d = 0;
    __cpuid_count (static_cast<unsigned int> (leaf), static_cast<unsigned int> (subLeaf), a, b, c, d);
    record[0] = static_cast<int32_t> (a);
    record[1] = static_cast<int32_t> (b);
    record[2] = static_cast<int32_t> (c);
    record[3] = static_cast<int32_t> (d);
}

uint64_t HardwareXgetbv (uint32_t index)
{
    // Written out instead of the intrinsic: the intrinsic needs -mxsave, and
    // this file builds at the x86-64 baseline.
    uint32_t lo = 0, hi = 0;
    __asm__ volatile("xgetbv"
                     : "=a"(lo), "=d"(hi)
                     : "c"(index));
    // XGETBV returns its 64-bit result split over EDX (high half) and EAX (low half).
    return (static_cast<uint64_t> (hi) << 32) | lo;
}

std::atomic<void (*) (int32_t*, int32_t, int32_t)> probeCpuid { &HardwareCpuid };
std::atomic<uint64_t (*) (uint32_t)> probeXgetbv { &HardwareXgetbv };

// The feature cache: the mask is stored before the flag is published.
std::atomic<uint64_t> cachedFeatureMask { 0 };
std::atomic<int> cachedFeatureValid { 0 };

// The cache-size cache: status 1 means "not yet computed".
constexpr int32_t kCacheNotComputed = 1;
std::atomic<int32_t> largestCacheStatus { kCacheNotComputed };
std::atomic<int32_t> largestCacheBytes { 0 };

constexpr int32_t kVendorEbx = 0x756E6547;
constexpr int32_t kVendorEdx = 0x49656E69;
constexpr int32_t kVendorEcx = 0x6C65746E;

// The cast to unsigned keeps the shift free of sign extension when bit 31 is set.
inline bool Bit (int32_t word, int bit) { return ((static_cast<uint32_t> (word) >> bit) & 1u) != 0; }

// Builds the mask from leaf 1 by walking a table of register, bit and feature. A further flag from
// that leaf needs only a new row; features that depend on more than one bit are handled after the
// loop.
uint64_t ComputeFeatureMask()
{
    int32_t r[4];
    QueryCpuid (r, 1, 0);
    const int32_t ecx = r[2], edx = r[3];
    struct Source
    {
        bool fromEcx;
        int bit;
        uint64_t feature;
    };
    static const Source sources[] = {
        { false, 23, kCpuFeatureMmx },
        { false, 25, kCpuFeatureSse },
        { false, 26, kCpuFeatureSse2 },
        { true, 0, kCpuFeatureSse3 },
        { true, 9, kCpuFeatureSsse3 },
        { true, 22, kCpuFeatureMovbe },
        { true, 19, kCpuFeatureSse41 },
        { true, 20, kCpuFeatureSse42 },
        { true, 28, kCpuFeatureAvx },
        { true, 25, kCpuFeatureAes },
        { true, 1, kCpuFeaturePclmulqdq },
        { true, 30, kCpuFeatureRdrand },
        { true, 29, kCpuFeatureF16c },
    };
    uint64_t mask = 0;
    for (const auto& s : sources)
        if (Bit (s.fromEcx ? ecx : edx, s.bit))
            mask |= s.feature;
    // kCpuFeatureAvx says only that the processor has AVX; this flag also needs the operating
    // system to save the wide registers, so code about to run AVX must look at this one.
    if (Bit (ecx, 27) && Bit (ecx, 28) && IsAvxUsable() == 1)
        mask |= kCpuFeatureAvxEnabledByOs;
    // Bits 8-11 of EAX are the family, so 0x0B10 gives 0xB. The extra leaf is queried for that
    // family alone.
    if (((r[0] >> 8) & 0xF) == 0xB)
    {
        int32_t ext[4];
        QueryCpuid (ext, 0x20000001, 0);
        if (Bit (ext[3], 1))
            mask |= kCpuFeatureFamilyBVector;
    }
    return mask;
}

// (ways) x (partitions) x (line size) x (sets) of one leaf-4 cache, saturated
// to int32 so that a bogus report cannot wrap into a small or negative size.
int32_t Leaf4CacheBytes (const int32_t* r)
{
    // The hardware stores each field minus one. EBX = 0x01C0003F and ECX = 63 mean 8 ways, 1
    // partition, 64-byte lines and 64 sets: 8 * 1 * 64 * 64 = 32768 bytes.
    const uint32_t ebx = static_cast<uint32_t> (r[1]);
    const uint64_t ways = ((ebx >> 22) & 0x3FF) + 1;
    const uint64_t partitions = ((ebx >> 12) & 0x3FF) + 1;
    const uint64_t line = (ebx & 0xFFF) + 1;
    const uint64_t sets = static_cast<uint64_t> (static_cast<uint32_t> (r[2])) + 1;
    const uint64_t bytes = ways * partitions * line * sets;
    return bytes > 0x7FFFFFFFull ? 0x7FFFFFFF : static_cast<int32_t> (bytes);
}

// Both outputs are set before any check, so an early return still leaves a complete answer: not
// supported, zero bytes.
void ComputeLargestCacheSize (int32_t* status, int32_t* bytes)
{
    *status = kKernelCpuNotSupported;
    *bytes = 0;
    if (IsCpuidAvailable() == 0)
        return;
    const int32_t maxLeaf = GetMaxCpuidLeaf();
    if (maxLeaf < 2 || IsDescriptorVendor() == 0)
        return;
    if (maxLeaf >= 4)
    {
        // Leaf 4 alone when it exists: no fall-back to the descriptors.
        int32_t largest = 0;
        // Each sub-leaf describes one cache and type 0 ends the list. The limit of 32 ends the
        // loop even if a probe never reports type 0.
        for (int32_t sub = 0; sub < 32; ++sub)
        {
            int32_t r[4];
            QueryCpuid (r, 4, sub);
            const int type = r[0] & 0x1F;
            if (type == 0)
                break;
            if (type == 2) // instruction cache
                continue;
            const int32_t size = Leaf4CacheBytes (r);
            // Keeps the largest single cache, not a sum over the levels.
            if (size > largest)
                largest = size;
        }
        *status = largest > 0 ? kKernelOk : kKernelNoCacheSize;
        *bytes = largest;
        return;
    }
    // A negative result means that no descriptor matched or leaf 2 was unusable; it becomes a
    // status with size 0, so callers never see the -1.
    const int32_t size = GetCacheSizeFromDescriptors (CacheDescriptorTable);
    *status = size >= 0 ? kKernelOk : kKernelNoCacheSize;
    *bytes = size >= 0 ? size : 0;
}
} // namespace

// Rows run from the largest size to the smallest, and the lookup returns the first row that
// matches, so this order is what makes it find the largest cache. Insert new rows by size and keep
// the zero row last, since it ends the search.
const CacheDescriptorRow_t CacheDescriptorTable[56] = {
    { 0xEC, 25165824 },
    { 0xEB, 18874368 },
    { 0x4D, 16777216 },
    { 0xEA, 12582912 },
    { 0x4C, 12582912 },
    { 0xE4, 8388608 },
    { 0xDE, 8388608 },
    { 0x4B, 8388608 },
    { 0x47, 8388608 },
    { 0x4E, 6291456 },
    { 0x4A, 6291456 },
    { 0xE3, 4194304 },
    { 0xDD, 4194304 },
    { 0xD8, 4194304 },
    { 0x49, 4194304 },
    { 0x29, 4194304 },
    { 0x46, 4194304 },
    { 0x48, 3145728 },
    { 0xE2, 2097152 },
    { 0xDC, 2097152 },
    { 0xD7, 2097152 },
    { 0xD2, 2097152 },
    { 0x25, 2097152 },
    { 0x7D, 2097152 },
    { 0x85, 2097152 },
    { 0x45, 2097152 },
    { 0xD6, 1048576 },
    { 0xD1, 1048576 },
    { 0x23, 1048576 },
    { 0x87, 1048576 },
    { 0x7C, 1048576 },
    { 0x78, 1048576 },
    { 0x84, 1048576 },
    { 0x44, 1048576 },
    { 0xD0, 524288 },
    { 0x22, 524288 },
    { 0x7B, 524288 },
    { 0x80, 524288 },
    { 0x86, 524288 },
    { 0x3E, 524288 },
    { 0x7F, 524288 },
    { 0x83, 524288 },
    { 0x43, 524288 },
    { 0x3D, 393216 },
    { 0x21, 262144 },
    { 0x7A, 262144 },
    { 0x82, 262144 },
    { 0x3C, 262144 },
    { 0x3F, 262144 },
    { 0x42, 262144 },
    { 0x3A, 196608 },
    { 0x79, 131072 },
    { 0x39, 131072 },
    { 0x3B, 131072 },
    { 0x41, 131072 },
    { 0, 0 },
};

// Passing this pair to SetCpuProbe brings the real instructions back after a replacement.
CpuProbe_t HardwareCpuProbe() { return { &HardwareCpuid, &HardwareXgetbv }; }

// Installs a probe and returns the one in use before, so the caller can restore it. If either
// pointer is null nothing changes, and the current pair is still returned.
CpuProbe_t SetCpuProbe (CpuProbe_t probe)
{
    const CpuProbe_t previous { probeCpuid.load(), probeXgetbv.load() };
    if (probe.cpuid == nullptr || probe.xgetbv == nullptr)
        return previous;
    probeCpuid.store (probe.cpuid);
    probeXgetbv.store (probe.xgetbv);
    // The caches are dropped after the new pointers are in place; dropped earlier, they could be
    // refilled from the old probe by a query running in between.
    cachedFeatureValid.store (0);
    cachedFeatureMask.store (0);
    largestCacheBytes.store (0);
    largestCacheStatus.store (kCacheNotComputed);
    return previous;
}

void QueryCpuid (int32_t* record, int32_t leaf, int32_t subLeaf)
{
    probeCpuid.load (std::memory_order_relaxed) (record, leaf, subLeaf);
}

int IsCpuidAvailable() { return 1; }

int32_t GetMaxCpuidLeaf()
{
    int32_t r[4];
    QueryCpuid (r, 0, 0);
    return r[0];
}

// Leaf 1 is checked first because XGETBV faults unless the operating system has enabled it (bit
// 27).
int IsAvxUsable()
{
    int32_t r[4];
    QueryCpuid (r, 1, 0);
    if (! (Bit (r[2], 27) && Bit (r[2], 28)))
        return 0;
    const uint64_t xcr0 = probeXgetbv.load (std::memory_order_relaxed) (0);
    // Bits 1 and 2 say that the system saves the SSE and the AVX register state, and both are
    // needed: 7 passes, while 3 gives 2 and fails.
    return (xcr0 & 0x6) == 0x6 ? 1 : 0;
}

int IsDescriptorVendor()
{
    int32_t r[4];
    QueryCpuid (r, 0, 0);
    // The vendor text lies in EBX, EDX, ECX order, hence r[3] is compared before r[2].
    return (r[1] == kVendorEbx && r[3] == kVendorEdx && r[2] == kVendorEcx) ? 1 : 0;
}

// Looks up the leaf 2 descriptor bytes in a table ended by a zero descriptor. Returns the size of
// the first matching row, or -1 for a null table, a low byte of EAX other than 1, or no match.
int32_t GetCacheSizeFromDescriptors (const CacheDescriptorRow_t* table)
{
    if (table == nullptr)
        return -1;
    int32_t r[4];
    QueryCpuid (r, 2, 0);
    if ((r[0] & 0xFF) != 1)
        return -1;
    // Room for the most that can be collected: 3 bytes from EAX and 4 from each of the other three
    // registers.
    unsigned char bytes[15];
    int count = 0;
    for (int reg = 0; reg < 4; ++reg)
    {
        const uint32_t word = static_cast<uint32_t> (r[reg]);
        if ((word >> 31) != 0) // no valid descriptors in this register
            continue;
        for (int b = (reg == 0 ? 1 : 0); b < 4; ++b) // EAX's low byte is the run count
            bytes[count++] = static_cast<unsigned char> (word >> (8 * b));
    }
    // The table is the outer loop, so row order decides and not byte order: with 0x43 and 0x7D
    // both present, the 0x7D row comes first and 2097152 is returned. Zero bytes never match,
    // because the loop stops at the zero row.
    for (const CacheDescriptorRow_t* row = table; row->descriptor != 0; ++row)
        for (int i = 0; i < count; ++i)
            if (bytes[i] == static_cast<unsigned char> (row->descriptor))
                return row->bytes;
    return -1;
}

KernelStatus_t GetLargestCacheSize (int32_t* size)
{
    if (size == nullptr)
        return kKernelNullPointer;
    int32_t status = largestCacheStatus.load (std::memory_order_acquire);
    // Threads that arrive together may each do the computation; a failure status is cached just
    // like a success.
    if (status == kCacheNotComputed)
    {
        int32_t bytes = 0;
        ComputeLargestCacheSize (&status, &bytes);
        largestCacheBytes.store (bytes, std::memory_order_relaxed);
        // Released after the byte count, so a reader that acquires this status also sees the size
        // that belongs to it.
        largestCacheStatus.store (status, std::memory_order_release);
        *size = bytes;
        return status;
    }
    *size = largestCacheBytes.load (std::memory_order_relaxed);
    return status;
}

int DetectProcessorFeatures (uint64_t* out)
{
    if (out == nullptr)
        return 0;
    if (cachedFeatureValid.load (std::memory_order_acquire) != 0)
    {
        *out = cachedFeatureMask.load (std::memory_order_relaxed);
        return 1;
    }
    if (IsCpuidAvailable() == 0)
        return 0;
    const uint64_t mask = ComputeFeatureMask();
    cachedFeatureMask.store (mask, std::memory_order_relaxed);
    cachedFeatureValid.store (1, std::memory_order_release);
    *out = mask;
    return 1;
}

// The mask is both input and output: its old value chooses what goes into record, so the caller
// must set it before the call. A null record is allowed and asks for the mask only.
KernelStatus_t GetProcessorFeatures (uint64_t* mask, int32_t* record)
{
    uint64_t features = 0;
    if (DetectProcessorFeatures (&features) == 0)
        return kKernelCpuNotSupported;
    if (mask == nullptr)
        return kKernelNullPointer;
    const uint64_t previous = *mask;
    *mask = features;
    if (record == nullptr)
        return kKernelOk;
    // With the selector word, record[0] and record[2] are the leaf and sub-leaf to query. They are
    // passed by value, so the result can overwrite them in the same array.
    if (previous == kCpuidSelectorWord)
        QueryCpuid (record, record[0], record[2]);
    else
        QueryCpuid (record, 1, 0);
    return kKernelOk;
}
