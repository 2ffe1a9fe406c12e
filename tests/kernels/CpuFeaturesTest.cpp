/*
 * Checks processor detection, the largest-cache query, the identification record and the routines
 * for the SSE and x87 control and status registers. The detection tests give a FakeCpuProbe its
 * CPUID answers with Set (leaf, sub-leaf, eax, ebx, ecx, edx); the routine under test reads them,
 * and the probe's counters tell whether it asked at all. The feature mask and the cache size are
 * kept after the first query, so the table-driven tests build a new probe for each row. Tests that
 * change a control register work on the real one and put the original value back.
 */
#include "CpuFeatures.h"
#include "FakeCpuProbe.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace
{
constexpr int kEcx = 2, kEdx = 3;

// Goes through the cached detection, so a second call under the same probe returns the first
// answer even if the probe's leaves have changed.
uint64_t Mask()
{
    uint64_t mask = 0;
    EXPECT_EQ (DetectProcessorFeatures (&mask), 1);
    return mask;
}

TEST (CpuFeatures, EachLeafOneBitGivesItsFeatureAlone)
{
    // Each row sets one bit of leaf 1 and compares the whole mask, so a feature that needed a
    // second bit, or a bit that set two features, would fail. ECX = 1 << 20, for instance, must
    // give kCpuFeatureSse42 alone.
    const struct
    {
        int reg;
        int bit;
        uint64_t feature;
    } table[] = {
        { kEdx, 23, kCpuFeatureMmx },
        { kEdx, 25, kCpuFeatureSse },
        { kEdx, 26, kCpuFeatureSse2 },
        { kEcx, 0, kCpuFeatureSse3 },
        { kEcx, 9, kCpuFeatureSsse3 },
        { kEcx, 22, kCpuFeatureMovbe },
        { kEcx, 19, kCpuFeatureSse41 },
        { kEcx, 20, kCpuFeatureSse42 },
        { kEcx, 28, kCpuFeatureAvx },
        { kEcx, 25, kCpuFeatureAes },
        { kEcx, 1, kCpuFeaturePclmulqdq },
        { kEcx, 30, kCpuFeatureRdrand },
        { kEcx, 29, kCpuFeatureF16c },
        { kEdx, 4, 0 }, // TSC: no bit of its own
        { kEcx, 27, 0 }, // OSXSAVE alone
        { kEcx, 12, 0 }, // FMA: no bit of its own
    };
    for (const auto& t : table)
    {
        FakeCpuProbe cpu;
        int32_t regs[4] = { 0, 0, 0, 0 };
        regs[t.reg] = static_cast<int32_t> (1u << t.bit);
        cpu.Set (1, 0, regs[0], regs[1], regs[2], regs[3]);
        EXPECT_EQ (Mask(), t.feature) << "register " << t.reg << " bit " << t.bit;
    }
}

TEST (CpuFeatures, AvxStateNeedsOsxsaveAvxAndBothXcr0Bits)
{
    // XCR0 bit 1 covers the SSE state and bit 2 the AVX state, and both must be set: 0x6 is
    // enough, while 0x3 lacks bit 2 and 0x5 lacks bit 1. Bit 0, the x87 state, plays no part.
    const int32_t osxsaveAvx = static_cast<int32_t> ((1u << 27) | (1u << 28));
    const struct
    {
        int32_t ecx;
        uint64_t xcr0;
        uint64_t expected;
        int xgetbvCalls;
    } table[] = {
        { osxsaveAvx, 0x7, kCpuFeatureAvx | kCpuFeatureAvxEnabledByOs, 1 },
        { osxsaveAvx, 0x6, kCpuFeatureAvx | kCpuFeatureAvxEnabledByOs, 1 },
        { osxsaveAvx, 0x3, kCpuFeatureAvx, 1 }, // the OS does not save the AVX state
        { osxsaveAvx, 0x5, kCpuFeatureAvx, 1 },
        { static_cast<int32_t> (1u << 28), 0x7, kCpuFeatureAvx, 0 }, // no OSXSAVE: XGETBV would fault
    };
    for (const auto& t : table)
    {
        FakeCpuProbe cpu;
        cpu.Set (1, 0, 0, 0, t.ecx, 0);
        cpu.xcr0 = t.xcr0;
        EXPECT_EQ (Mask(), t.expected) << std::hex << t.ecx << " " << t.xcr0;
        EXPECT_EQ (cpu.xgetbvCalls, t.xgetbvCalls);
        cpu.xgetbvCalls = 0;
        EXPECT_EQ (IsAvxUsable(), t.expected & kCpuFeatureAvxEnabledByOs ? 1 : 0);
    }
}

TEST (CpuFeatures, FamilyBVectorBitComesFromItsOwnLeafOnlyOnFamilyB)
{
    {
        FakeCpuProbe cpu;
        // Bits 8 to 11 of EAX hold the family: 0xB00 gives 0xB, and 0x600 in the second block
        // gives 6.
        cpu.Set (1, 0, 0xB00, 0, 0, 0);
        cpu.Set (0x20000001, 0, 0, 0, 0, 0x2);
        EXPECT_EQ (Mask(), kCpuFeatureFamilyBVector);
    }
    {
        FakeCpuProbe cpu;
        cpu.Set (1, 0, 0x600, 0, 0, 0);
        cpu.Set (0x20000001, 0, 0, 0, 0, 0x2);
        EXPECT_EQ (Mask(), 0u);
        // The leaf is programmed as before, so the zero mask must come from the family check; the
        // count shows that the leaf is not even asked for.
        EXPECT_EQ (cpu.Calls (0x20000001), 0);
    }
}

TEST (CpuFeatures, MaskIsComputedOnceAndThenCached)
{
    FakeCpuProbe cpu;
    cpu.Set (1, 0, 0, 0, 1, 1 << 26);
    const uint64_t first = Mask();
    // Without this check, the zero count at the end could just mean that the probe is never
    // consulted.
    EXPECT_GT (cpu.TotalCalls(), 0);
    cpu.ResetCounts();
    cpu.Set (1, 0, 0, 0, 0, 0); // a changed answer would show if it were asked again
    EXPECT_EQ (Mask(), first);
    uint64_t mask = 0;
    EXPECT_EQ (GetProcessorFeatures (&mask, nullptr), kKernelOk);
    EXPECT_EQ (mask, first);
    EXPECT_EQ (cpu.TotalCalls(), 0);
}

TEST (CpuFeatures, GetProcessorFeaturesRecordAndSelector)
{
    FakeCpuProbe cpu;
    cpu.Set (1, 0, 0x906EA, 0x11, 0x1, 0x4000000);
    cpu.Set (4, 1, 0x41, 0x42, 0x43, 0x44);
    const uint64_t features = kCpuFeatureSse3 | kCpuFeatureSse2;

    // Null mask: -8 and the record stays as it was.
    int32_t record[4] = { 7, 7, 7, 7 };
    EXPECT_EQ (GetProcessorFeatures (nullptr, record), kKernelNullPointer);
    EXPECT_EQ (record[0], 7);
    EXPECT_EQ (record[3], 7);

    // Any previous content but the selector: leaf 1 into the record.
    uint64_t mask = 12345;
    EXPECT_EQ (GetProcessorFeatures (&mask, record), kKernelOk);
    EXPECT_EQ (mask, features);
    EXPECT_EQ (record[0], 0x906EA);
    EXPECT_EQ (record[2], 0x1);
    EXPECT_EQ (record[3], 0x4000000);

    // The selector word: leaf record[0], sub-leaf record[2]; the selector is consumed.
    mask = kCpuidSelectorWord;
    // Leaf 4, sub-leaf 1, matching the second Set above. The 99s sit in slots that are not read as
    // input and must be overwritten with EBX and EDX.
    int32_t query[4] = { 4, 99, 1, 99 };
    EXPECT_EQ (GetProcessorFeatures (&mask, query), kKernelOk);
    EXPECT_EQ (mask, features);
    EXPECT_EQ (query[0], 0x41);
    EXPECT_EQ (query[1], 0x42);
    EXPECT_EQ (query[2], 0x43);
    EXPECT_EQ (query[3], 0x44);

    EXPECT_EQ (DetectProcessorFeatures (nullptr), 0);
}

TEST (CpuFeatures, RealProcessorAgreesWithTheCompiler)
{
    // No probe is in place here, so the real processor answers and the compiler's built-in check
    // serves as a second opinion.
    uint64_t mask = 0;
    ASSERT_EQ (GetProcessorFeatures (&mask, nullptr), kKernelOk);
    EXPECT_EQ ((mask & kCpuFeatureSse2) != 0, __builtin_cpu_supports ("sse2") != 0);
    EXPECT_EQ ((mask & kCpuFeatureSse3) != 0, __builtin_cpu_supports ("sse3") != 0);
    EXPECT_EQ ((mask & kCpuFeatureSse41) != 0, __builtin_cpu_supports ("sse4.1") != 0);
    EXPECT_EQ ((mask & kCpuFeatureSse42) != 0, __builtin_cpu_supports ("sse4.2") != 0);
    // The compiler's "avx" already includes the operating system's consent.
    EXPECT_EQ ((mask & kCpuFeatureAvxEnabledByOs) != 0, __builtin_cpu_supports ("avx") != 0);
    EXPECT_EQ (IsAvxUsable(), __builtin_cpu_supports ("avx") ? 1 : 0);
    EXPECT_EQ (mask & ~static_cast<uint64_t> (0x7FFF), 0u);
}

// ---- largest cache size ----

int32_t leaf4Ebx (int ways, int partitions, int line) { return ((ways - 1) << 22) | ((partitions - 1) << 12) | (line - 1); }

// A leaf 4 size is ways times partitions times line size times sets, each stored minus one, with
// the sets in ECX. The largest entry below is 16 * 1 * 64 * 8192 = 8388608.
TEST (LargestCacheSize, AnswersByVendorLeafFourAndDescriptors)
{
    struct Case
    {
        const char* name;
        void (*setup) (FakeCpuProbe&);
        KernelStatus_t status;
        int32_t bytes;
    };
    // The argument of the vendor calls is the highest leaf reported: 1 gives no cache information,
    // 2 and 3 lead to the descriptors of leaf 2, and from 4 up leaf 4 decides alone.
    const Case cases[] = {
        { "other vendor", [] (FakeCpuProbe& c)
          { c.SetOtherVendor (0x10); },
          kKernelCpuNotSupported,
          0 },
        { "highest leaf 1", [] (FakeCpuProbe& c)
          { c.SetDescriptorVendor (1); },
          kKernelCpuNotSupported,
          0 },
        { "descriptors 43 and 29", [] (FakeCpuProbe& c)
          {
             c.SetDescriptorVendor (2);
             // The low byte of EAX is the number of runs leaf 2 needs, here 1, and not a
             // descriptor. That leaves 0x43 in EAX and 0x29 in EBX; 0x43 alone gives 524288 in a
             // later test, so the larger size wins.
             c.Set (2, 0, 0x00430001, 0x29, 0, 0); },
          kKernelOk,
          4194304 },
        { "leaf 2 needs two runs", [] (FakeCpuProbe& c)
          {
             c.SetDescriptorVendor (3);
             c.Set (2, 0, 0x00430002, 0x29, 0, 0); },
          kKernelNoCacheSize,
          0 },
        { "unknown descriptors", [] (FakeCpuProbe& c)
          {
             c.SetDescriptorVendor (2);
             c.Set (2, 0, 0x01020301, 0x05060708, 0, 0); },
          kKernelNoCacheSize,
          0 },
        { "bit 31 hides a register", [] (FakeCpuProbe& c)
          {
             c.SetDescriptorVendor (2);
             // Bit 31 of EBX marks that register as holding no valid descriptors. Its 0x29 would
             // have given 4194304, so 524288 shows that only the 0x43 in ECX counted.
             c.Set (2, 0, 0x00000001, static_cast<int32_t> (0x80000029), 0x43, 0); },
          kKernelOk,
          524288 },
        { "leaf 4 caches", [] (FakeCpuProbe& c)
          {
             c.SetDescriptorVendor (0x16);
             c.Set (4, 0, 1, leaf4Ebx (8, 1, 64), 63, 0);       // 32 KB data
             c.Set (4, 1, 2, leaf4Ebx (8, 1, 64), 63, 0);       // 32 KB instruction
             c.Set (4, 2, 3, leaf4Ebx (4, 1, 64), 1023, 0);     // 256 KB unified
             c.Set (4, 3, 3, leaf4Ebx (16, 1, 64), 8191, 0);    // 8 MB unified
             c.Set (2, 0, 0x00EC0001, 0, 0, 0); }, // ignored when leaf 4 exists
          kKernelOk,
          8388608 },
        { "leaf 4 reports nothing", [] (FakeCpuProbe& c)
          {
             c.SetDescriptorVendor (4);
             c.Set (2, 0, 0x00EC0001, 0, 0, 0); },
          kKernelNoCacheSize,
          0 },
        { "leaf 4 instruction cache only", [] (FakeCpuProbe& c)
          {
             c.SetDescriptorVendor (4);
             // Type 2 is an instruction cache, which does not count, so a readable 32 KB entry
             // still ends in no size.
             c.Set (4, 0, 2, leaf4Ebx (8, 1, 64), 63, 0); },
          kKernelNoCacheSize,
          0 },
    };
    for (const auto& c : cases)
    {
        FakeCpuProbe cpu;
        c.setup (cpu);
        // Starts at -1 so that the zero expected of the failing cases has to be written by the
        // call.
        int32_t bytes = -1;
        EXPECT_EQ (GetLargestCacheSize (&bytes), c.status) << c.name;
        EXPECT_EQ (bytes, c.bytes) << c.name;

        // Kept for the process: no CPUID on later calls, the same answer.
        cpu.ResetCounts();
        bytes = -1;
        // Failures are kept as well: a row with an error status must return it again without
        // asking CPUID.
        EXPECT_EQ (GetLargestCacheSize (&bytes), c.status) << c.name;
        EXPECT_EQ (bytes, c.bytes) << c.name;
        EXPECT_EQ (cpu.TotalCalls(), 0) << c.name;
    }
}

TEST (LargestCacheSize, NullIsRefusedBeforeAndAfterTheCacheIsFilled)
{
    FakeCpuProbe cpu;
    cpu.SetDescriptorVendor (2);
    cpu.Set (2, 0, 0x00430001, 0, 0, 0);
    EXPECT_EQ (GetLargestCacheSize (nullptr), kKernelNullPointer);
    EXPECT_EQ (cpu.TotalCalls(), 0);
    int32_t bytes = 0;
    EXPECT_EQ (GetLargestCacheSize (&bytes), kKernelOk);
    // With the size already kept, a shortcut that wrote it before checking the pointer would crash
    // here.
    EXPECT_EQ (GetLargestCacheSize (nullptr), kKernelNullPointer);
    EXPECT_EQ (GetLargestCacheSize (&bytes), kKernelOk);
    EXPECT_EQ (bytes, 524288);
}

TEST (LargestCacheSize, ABogusLeafFourSizeSaturatesInsteadOfWrapping)
{
    FakeCpuProbe cpu;
    cpu.SetDescriptorVendor (4);
    // All ones in EBX mean 1024 ways, 1024 partitions and lines of 4096 bytes, and ECX means 2^31
    // sets. The product, 2^63, does not even fit a signed 64-bit integer.
    cpu.Set (4, 0, 3, static_cast<int32_t> (0xFFFFFFFF), 0x7FFFFFFF, 0);
    int32_t bytes = 0;
    EXPECT_EQ (GetLargestCacheSize (&bytes), kKernelOk);
    EXPECT_EQ (bytes, INT32_MAX);
}

TEST (CacheDescriptors, TableEndsWithItsTerminatorAndRunsLargestFirst)
{
    int rows = 0;
    while (CacheDescriptorTable[rows].descriptor != 0)
    {
        if (rows > 0)
        {
            // Equal sizes may follow each other, but a larger one may not come later: a scan from
            // the top that stops at its first match then has the largest.
            EXPECT_LE (CacheDescriptorTable[rows].bytes, CacheDescriptorTable[rows - 1].bytes);
        }
        ++rows;
    }
    EXPECT_EQ (rows, 55);
    EXPECT_EQ (GetCacheSizeFromDescriptors (nullptr), -1);
}
} // namespace

namespace
{
TEST (CpuIdentification, SingleFeatureTestsAndTheRecordReadTheProbe)
{
    FakeCpuProbe cpu;
    cpu.SetDescriptorVendor (4);
    // Family 6, model 0xA, stepping 9, type 1, extended model 9, extended family 0x12.
    const int32_t eax = (0x12 << 20) | (9 << 16) | (1 << 12) | (6 << 8) | (0xA << 4) | 9;
    const int32_t ebx = 2 << 16; // two logical processors
    // SSE3, SSE4.1, MOVBE and OSXSAVE are set here, and TSC, MMX, SSE2 and hyper-threading in EDX.
    // SSE stays clear although SSE2 is set, so HasSse has to read its own bit.
    const int32_t ecx = (1 << 0) | (1 << 19) | (1 << 22) | (1 << 27);
    const int32_t edx = (1 << 4) | (1 << 23) | (1 << 26) | (1 << 28);
    cpu.Set (1, 0, eax, ebx, ecx, edx);
    cpu.Set (2, 0, 0x00430001, 0, 0, 0x29);
    // Bits 26 to 31 hold the cores per package minus one: 7 gives 8.
    cpu.Set (4, 0, 7 << 26, 0, 0, 0);
    // The highest extended leaf has to reach 0x80000001 before the long mode bit there, EDX bit
    // 29, may be used.
    cpu.Set (static_cast<int32_t> (0x80000000u), 0, static_cast<int32_t> (0x80000008u), 0, 0, 0);
    cpu.Set (static_cast<int32_t> (0x80000001u), 0, 0, 0, 0, 1 << 29);

    const int expected[][2] = {
        { HasTsc(), 1 }, { HasMmx(), 1 }, { HasSse(), 0 }, { HasSse2(), 1 }, { HasSse3(), 1 }, { HasSsse3(), 0 }, { HasSse41(), 1 }, { HasSse42(), 0 }, { HasMovbe(), 1 }, { HasHyperThreading(), 1 }, { HasLongMode(), 1 }, { GetCoresPerPackage(), 8 }
    };
    for (size_t i = 0; i < sizeof (expected) / sizeof (expected[0]); ++i)
        EXPECT_EQ (expected[i][0], expected[i][1]) << "routine " << i;

    CpuRecord_t record;
    // The pattern exposes what FillCpuRecord writes: a flag it skipped would not read as 0 or 1,
    // and the unused field must keep its 0x55 bytes.
    std::memset (&record, 0x55, sizeof (record));
    FillCpuRecord (&record);
    EXPECT_EQ (record.family, 6);
    EXPECT_EQ (record.stepping, 9);
    // The base fields are stored without merging in the extended ones: the model is 0xA, not 0x9A.
    EXPECT_EQ (record.model, 0xA);
    EXPECT_EQ (record.type, 1);
    EXPECT_EQ (record.featureEdx, edx);
    EXPECT_EQ (record.leaf2Eax, 0x00430001);
    EXPECT_EQ (record.leaf2Edx, 0x29);
    EXPECT_EQ (record.unused, 0x55555555);
    EXPECT_EQ (record.sse + record.ssse3 + record.sse42 + record.avx, 0);
    EXPECT_EQ (record.mmx + record.sse2 + record.sse3 + record.sse41 + record.movbe + record.osxsave, 6);
    EXPECT_EQ (record.hyperThreading, 1);
    EXPECT_EQ (record.longMode, 1);
    EXPECT_EQ (record.coresPerPackage, 8);
    EXPECT_EQ (record.extendedFamily, 0x12);
    EXPECT_EQ (record.extendedModel, 9);
    FillCpuRecord (nullptr);

    // One logical processor is no hyper-threading; old leaves give the defaults.
    cpu.Set (1, 0, eax, 1 << 16, ecx, edx);
    // With 2 as the highest leaf, leaf 4 is out of reach and the core count falls back to 1. The
    // changed answers also show that these routines do not keep earlier results.
    cpu.SetDescriptorVendor (2);
    cpu.Set (static_cast<int32_t> (0x80000000u), 0, static_cast<int32_t> (0x80000000u), 0, 0, 0);
    EXPECT_EQ (HasHyperThreading(), 0);
    EXPECT_EQ (GetCoresPerPackage(), 1);
    EXPECT_EQ (HasLongMode(), 0);
}

TEST (CpuIdentification, DoubleClassification)
{
    const double inf = std::numeric_limits<double>::infinity();
    // An infinity is neither NaN nor finite, so the two answers are not simple opposites. The
    // denormal 4.9e-324 must count as finite.
    const struct
    {
        double value;
        int nan, finite;
    } table[] = {
        { 0.0, 0, 1 },
        { -1e308, 0, 1 },
        { 4.9e-324, 0, 1 },
        { inf, 0, 0 },
        { -inf, 0, 0 },
        { std::numeric_limits<double>::quiet_NaN(), 1, 0 },
        { std::numeric_limits<double>::signaling_NaN(), 1, 0 },
    };
    for (const auto& t : table)
    {
        EXPECT_EQ (IsNanDouble (t.value), t.nan) << t.value;
        EXPECT_EQ (IsFiniteDouble (t.value), t.finite) << t.value;
    }
}

TEST (CpuIdentification, MxcsrRoutinesChangeOnlyWhatTheyAreAskedTo)
{
    const uint32_t original = GetMxcsr();
    EXPECT_EQ (ResetMxcsr(), original);
    // The low six bits are sticky exception flags that ordinary arithmetic may raise, so the
    // comparisons leave them out. 0x1F80 masks all six exceptions and rounds to nearest.
    EXPECT_EQ (GetMxcsr() & ~0x3Fu, 0x1F80u);
    (void) SetMxcsrBits (0x8040, 0x8040); // flush-to-zero and denormals-are-zero
    EXPECT_EQ (GetMxcsr() & ~0x3Fu, 0x9FC0u);
    (void) SetMxcsrRounding (0x6000);
    EXPECT_EQ (GetMxcsr() & ~0x3Fu, 0xFFC0u);
    (void) SetMxcsrRounding (0x12000); // bits outside the rounding field are ignored
    // Of 0x12000 only 0x2000 lies in the rounding field 0x6000, and it replaces that field in
    // 0xFFC0, which gives 0xBFC0.
    EXPECT_EQ (GetMxcsr() & ~0x3Fu, 0xBFC0u);
    SetMxcsr (0xFFFF0000u | 0x1F80u); // reserved bits would fault; they are dropped
    EXPECT_EQ (GetMxcsr() & ~0x3Fu, 0x1F80u);
    // The register belongs to the whole thread and would alter the arithmetic of later tests if
    // left changed.
    SetMxcsr (original);
    EXPECT_EQ (GetMxcsr(), original);
}
} // namespace

namespace
{
TEST (CpuIdentification, TimeStampCounterAdvancesAndDazIsReportedHere)
{
    const uint64_t first = ReadTimeStampCounter();
    EXPECT_GT (ReadTimeStampCounter(), first);
    // Every processor with SSE2 since the early 2000s supports denormals-are-zero.
    EXPECT_EQ (IsDazSupported(), 1);
}

TEST (CpuIdentification, X87ControlWordRoutinesAndTheirPortableEncoding)
{
    const uint32_t original = GetX87ControlWord();
    // Precision 53 bits (PC = 2), rounding toward zero (RC = 3).
    EXPECT_EQ (SetX87ControlBits (0x0E00, 0x0F00), original);
    // Mask 0x0300 is the precision field and 0x0C00 the rounding field: 2 << 8 together with 3 <<
    // 10 is 0x0E00.
    EXPECT_EQ (GetX87ControlWord() & 0x0F00, 0x0E00u);
    // A zero mask changes nothing and just reads the word in the portable encoding, where 53 bits
    // is 0x10000 and rounding toward zero is 0x300.
    EXPECT_EQ (ControlX87Flags (0, 0) & 0x30300, 0x10300u);
    EXPECT_EQ (SetX87ControlBitsIfChanged (0x0C00, 0x0C00), (original & ~0x0F00u) | 0x0E00u); // unchanged
    EXPECT_EQ (GetX87ControlWord() & 0x0F00, 0x0E00u);

    // Portable: 24-bit precision and rounding down; then the 0x30000 code also means 24 bits.
    EXPECT_EQ (ControlX87Flags (0x20100, 0x30300) & 0x30300, 0x20100u);
    EXPECT_EQ (GetX87ControlWord() & 0x0F00, 0x0400u);
    // The precision code 0x30000 reads back as 0x20000, the regular one for 24 bits. 0x40000 is
    // the infinity control, which is bit 12, 0x1000, in the x87 word.
    EXPECT_EQ (ControlX87Flags (0x30000 | 0x40000, 0x70000) & 0x70000, 0x60000u);
    EXPECT_EQ (GetX87ControlWord() & 0x1300, 0x1000u);
    // The exception masks come back in the portable encoding (all masked).
    EXPECT_EQ (ControlX87Flags (0, 0) & 0x8001F, 0x8001Fu);

    SetX87ControlWord (original);
    EXPECT_EQ (GetX87ControlWord(), original);
}

TEST (CpuIdentification, X87StatusFlagsReportAndClearADivisionByZero)
{
    (void) ClearX87StatusWord();
    // Volatile keeps the compiler from folding the division, which has to run on the x87 unit to
    // raise the flag.
    volatile long double one = 1.0L, zero = 0.0L;
    volatile long double quotient = one / zero;
    (void) quotient;
    EXPECT_NE (GetX87StatusWord() & 0x4, 0u);
    // Division by zero is 0x4 in the hardware status word but 0x8 in the portable flags.
    EXPECT_NE (GetX87StatusFlags() & 0x8, 0u);
    EXPECT_NE (ClearX87StatusFlags() & 0x8, 0u);
    EXPECT_EQ (GetX87StatusFlags(), 0u);
}
} // namespace
