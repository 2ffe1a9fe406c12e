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

// ---- identification routines that the library itself does not call ----
// The feature tests run CPUID through the probe.

// 1 when the named bit of CPUID leaf 1 is set, else 0.
int HasTsc(); // EDX bit 4
int HasMmx(); // EDX bit 23
int HasSse(); // EDX bit 25
int HasSse2(); // EDX bit 26
int HasSse3(); // ECX bit 0
int HasSsse3(); // ECX bit 9
int HasSse41(); // ECX bit 19
int HasSse42(); // ECX bit 20
int HasMovbe(); // ECX bit 22
// EDX bit 28 and more than one logical processor in EBX bits 16-23.
int HasHyperThreading();
// EDX bit 29 of leaf 0x80000001; 0 when the highest extended leaf is below it.
int HasLongMode();
// 1 + EAX bits 26-31 of leaf 4, sub-leaf 0, when leaf 4 exists; else 1.
int GetCoresPerPackage();

// A processor record (all flags 0 or 1). FillCpuRecord writes every field
// but `unused`, which it leaves as it was.
struct CpuRecord_t
{
    int32_t family; // leaf 1 EAX bits 8-11
    int32_t stepping; // bits 0-3
    int32_t model; // bits 4-7
    int32_t type; // bits 12-13
    int32_t featureEdx; // leaf 1 EDX
    int32_t leaf2Eax;
    int32_t leaf2Edx;
    int32_t mmx;
    int32_t unused;
    int32_t sse;
    int32_t sse2;
    int32_t hyperThreading;
    int32_t sse3;
    int32_t longMode;
    int32_t ssse3;
    int32_t coresPerPackage;
    int32_t sse41;
    int32_t sse42;
    int32_t extendedFamily; // leaf 1 EAX bits 20-27
    int32_t extendedModel; // bits 16-19
    int32_t movbe;
    int32_t avx; // ECX bit 28
    int32_t osxsave; // ECX bit 27
};
// Does nothing for a null record.
void FillCpuRecord (CpuRecord_t* record);

// 1 for a NaN (exponent all ones, mantissa not zero), else 0.
int IsNanDouble (double value);
// 0 for an infinity or NaN, else 1.
int IsFiniteDouble (double value);

// The SIMD control and status register of the calling thread. Loads keep
// only the architectural bits 0-15, so no value can fault the processor.
uint32_t GetMxcsr();
void SetMxcsr (uint32_t value);
// Loads 0x1F80 (exceptions masked, round to nearest, no flushing); returns the old value.
uint32_t ResetMxcsr();
// Loads (old & ~mask) | (value & mask); returns the old value.
uint32_t SetMxcsrBits (uint32_t value, uint32_t mask);
// Sets the rounding control to `rounding` (bits within 0x6000) when it
// differs; returns the old value.
uint32_t SetMxcsrRounding (uint32_t rounding);

// The processor's time-stamp counter.
uint64_t ReadTimeStampCounter();
// 1 when the MXCSR mask that FXSAVE reports is non-zero and allows
// denormals-are-zero (bit 6), else 0.
int IsDazSupported();

// x87 control and status words (16-bit values, zero-extended).
uint32_t GetX87ControlWord();
void SetX87ControlWord (uint32_t value);
// Loads (old & ~mask) | (value & mask); returns the old word.
uint32_t SetX87ControlBits (uint32_t value, uint32_t mask);
// Loads (old & ~mask) | value only when old & mask differs from value;
// returns the old word.
uint32_t SetX87ControlBitsIfChanged (uint32_t value, uint32_t mask);
uint32_t GetX87StatusWord();
// Returns the status word, then clears its exception flags.
uint32_t ClearX87StatusWord();

// The same in a portable flag encoding: exceptions invalid 0x10, denormal
// 0x80000, divide-by-zero 0x8, overflow 0x4, underflow 0x2, inexact 0x1;
// rounding to nearest 0x000, down 0x100, up 0x200, toward zero 0x300;
// precision 24 bits 0x20000, 53 bits 0x10000, 64 bits 0; infinity
// control 0x40000.
uint32_t GetX87StatusFlags();
// Returns the flags, then clears them.
uint32_t ClearX87StatusFlags();
// Replaces the control flags selected by mask with those of value (exception
// masks, rounding, precision, infinity control), loads the control word and
// returns the new flags. A precision code of 0x30000 selects 24 bits.
uint32_t ControlX87Flags (uint32_t value, uint32_t mask);
