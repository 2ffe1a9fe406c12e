#pragma once

#include "KernelStatus.h"

#include <cstdint>

// Processor identification of the kernel library: the feature mask that the
// signal foundation's level selection reads, raw CPUID results, and the
// largest-cache-size query that decides when zero fills stream past the cache.
//
// Every CPUID and XGETBV goes through one replaceable probe (CpuProbe_t), so
// tests can present any processor: a vendor without cache descriptors, an AVX
// processor whose operating system does not save the AVX state, and so on.
//
// Caches: the feature mask and the largest cache size are computed on their
// first call and kept for the process. Both are published with release/acquire
// ordering, so concurrent first calls are safe (they store the same values).
// SetCpuProbe clears both caches, since they described the previous probe's
// processor; it is for tests, while no other thread queries the processor.
//
// Nothing here allocates, locks or throws.

// Bits of the 64-bit feature mask; no other bit is ever set.
enum CpuFeature_t : uint64_t
{
    kCpuFeatureMmx = 0x1,
    kCpuFeatureSse = 0x2,
    kCpuFeatureSse2 = 0x4,
    kCpuFeatureSse3 = 0x8,
    kCpuFeatureSsse3 = 0x10,
    kCpuFeatureMovbe = 0x20,
    kCpuFeatureSse41 = 0x40,
    kCpuFeatureSse42 = 0x80,
    kCpuFeatureAvx = 0x100,
    kCpuFeatureAvxEnabledByOs = 0x200,
    kCpuFeatureAes = 0x400,
    kCpuFeaturePclmulqdq = 0x800,
    kCpuFeatureFamilyBVector = 0x1000, // only on processors of family 0xB
    kCpuFeatureRdrand = 0x2000,
    kCpuFeatureF16c = 0x4000,
};

// Written into the mask word before GetProcessorFeatures, this word asks for
// the CPUID leaf record[0], sub-leaf record[2] instead of leaf 1 (bytes
// "cpuidany" in memory order).
constexpr uint64_t kCpuidSelectorWord = 0x796E616469757063ull;

// The probe: cpuid fills record (EAX, EBX, ECX, EDX) for a leaf and sub-leaf;
// xgetbv returns extended control register `index`. It is only called after
// CPUID leaf 1 has reported OSXSAVE.
struct CpuProbe_t
{
    void (*cpuid) (int32_t* record, int32_t leaf, int32_t subLeaf);
    uint64_t (*xgetbv) (uint32_t index);
};

// The probe that runs the real instructions.
CpuProbe_t HardwareCpuProbe();
// Installs a probe, clears the feature and cache-size caches, returns the
// previous probe. For tests; a probe with a null member is refused (nothing
// changes, the current probe is returned).
CpuProbe_t SetCpuProbe (CpuProbe_t probe);

// Runs CPUID with EAX = leaf, ECX = subLeaf into record[0..3] (EAX, EBX, ECX, EDX).
void QueryCpuid (int32_t* record, int32_t leaf, int32_t subLeaf);

// Writes the feature mask to *mask. When record is not null it also receives
// CPUID leaf 1 (or, when *mask held kCpuidSelectorWord before the call, the
// leaf record[0], sub-leaf record[2]). Statuses: 0; -8 for a null mask (record
// untouched); 36 when the processor has no CPUID (nothing written).
[[nodiscard]] KernelStatus_t GetProcessorFeatures (uint64_t* mask, int32_t* record);

// The feature mask into *out and 1; 0 without CPUID (nothing written).
// Computed once, then answered from the cache without CPUID.
int DetectProcessorFeatures (uint64_t* out);

// 1: every x86-64 processor has CPUID.
int IsCpuidAvailable();
// EAX of CPUID leaf 0: the highest standard leaf.
int32_t GetMaxCpuidLeaf();
// 1 when CPUID leaf 1 reports OSXSAVE and AVX and XCR0 enables the SSE and
// AVX states (bits 1 and 2), else 0.
int IsAvxUsable();
// 1 when CPUID leaf 0 names the vendor whose leaf 2 lists cache descriptors.
int IsDescriptorVendor();

// One row of a cache-descriptor table: the low byte of descriptor is compared
// with the descriptor bytes of CPUID leaf 2; a descriptor of 0 ends the table.
struct CacheDescriptorRow_t
{
    int32_t descriptor;
    int32_t bytes;
};

// 55 rows, largest cache first, then the ending row.
extern const CacheDescriptorRow_t CacheDescriptorTable[56];

// The size of the largest cache that CPUID leaf 2 lists and the table knows,
// or -1 (leaf 2 must be run more than once, or no descriptor is known).
int32_t GetCacheSizeFromDescriptors (const CacheDescriptorRow_t* table);

// The size in bytes of the largest data or unified cache into *size.
// Statuses: 0; -8 for a null size (nothing computed or cached); 36 for a
// processor without CPUID leaf 2 or of another vendor; 37 when no size is
// found (size 0). Worked out on the first call and kept.
[[nodiscard]] KernelStatus_t GetLargestCacheSize (int32_t* size);
