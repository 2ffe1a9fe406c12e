/*
 * Runs the zeroing, copying, filling and threshold kernels at several instruction-set levels and
 * compares their output with simple reference rules, byte for byte or bit for bit. The
 * parameterised tests send one row of kCopies at a time through the same checks, and Runs decides
 * whether the processor can execute it. Most tests place the kernel's target in a ByteRegion, call
 * the kernel, then ask FirstFault about the target and the sentinels around it. FirstFault knows a
 * single expected byte, so a test with varied output must compare the contents first and blank
 * them before asking. The streaming tests create a FakeCpuProbe before the kernel call and read
 * its call counts afterwards.
 */
#include "VecBasic.h"
#include "FakeCpuProbe.h"
#include "KernelCopyTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
// ---- the copies this processor can run ----

struct BasicCopy
{
    // Becomes the suffix of the generated test name. GoogleTest accepts only letters, digits and
    // underscores there, hence "sse41" here beside "sse4.1" in the feature field.
    const char* name;
    const char* feature;
    KernelStatus_t (*setZero) (float*, int);
    void* (*zeroBytes) (void*, int);
    // Both threshold entries take the array, its length, the level to compare with and the value
    // to store, and they work in place.
    KernelStatus_t (*below) (float*, int, float, float);
    KernelStatus_t (*above) (float*, int, float, float);
};

const BasicCopy kCopies[] = {
    { "avx", "avx", &VecSetZero_Avx, &ZeroBytesKernel_Avx, &VecReplaceBelow_Avx, &VecReplaceAbove_Avx },
    { "sse41", "sse4.1", &VecSetZero_Sse41, &ZeroBytesKernel_Sse41, &VecReplaceBelow_Sse41, &VecReplaceAbove_Sse41 },
    { "sse3", "sse3", &VecSetZero_Sse3, &ZeroBytesKernel_Sse3, &VecReplaceBelow_Sse3, &VecReplaceAbove_Sse3 },
};

bool Runs (const char* feature)
{
    // The SSE3 copy's zeroing and thresholds need only SSE2, and the SSE2
    // level relies on that: they run (and are tested) on any x86-64.
    return kerneltest::CpuRuns (std::strcmp (feature, "sse3") == 0 ? "sse2" : feature);
}

class BasicCopyTest : public ::testing::TestWithParam<BasicCopy>
{
protected:
    void SetUp() override
    {
        // A skip raised in SetUp also keeps the test body from running, so no body calls a kernel
        // the processor cannot execute.
        if (! Runs (GetParam().feature))
            GTEST_SKIP() << "processor lacks " << GetParam().feature;
    }
};

INSTANTIATE_TEST_SUITE_P (Copies, BasicCopyTest, ::testing::ValuesIn (kCopies), [] (const auto& info)
                          { return std::string (info.param.name); });

// Bytes with sentinels on both sides; the region starts `offset` bytes past a
// 64-byte boundary, so any start alignment (also not a multiple of 4) is reachable.
class ByteRegion
{
public:
    static constexpr size_t kGuard = 64;
    static constexpr unsigned char kSentinel = 0xA5;

    // The extra 64 bytes pay for rounding the start up to a boundary, which uses at most 63 of
    // them. At least 65 sentinel bytes therefore remain behind the region, and at least 64 plus
    // the offset lie in front of it.
    ByteRegion (size_t bytes, size_t offset, unsigned char fill)
        : storage (kGuard + offset + bytes + kGuard + 64, kSentinel), size (bytes)
    {
        // Adding 63 and clearing the low six bits rounds up to a multiple of 64. Storage at 0x1010
        // gives base 0x1040, and with offset 3 the region starts at 0x1083.
        const uintptr_t base = (reinterpret_cast<uintptr_t> (storage.data()) + 63) & ~uintptr_t (63);
        start = reinterpret_cast<unsigned char*> (base) + kGuard + offset;
        std::memset (start, fill, bytes);
    }
    unsigned char* data() { return start; }
    // The first byte index (relative to data) that differs from `expected`
    // inside, or a sentinel outside, or -1 when all is as it should be.
    long FirstFault (unsigned char expected) const
    {
        for (const unsigned char* p = storage.data(); p < start; ++p)
            if (*p != kSentinel)
                return static_cast<long> (p - start);
        // The contents are examined only after the front sentinels, so an index from 0 to size - 1
        // means a byte in the region was left unwritten or got the wrong value.
        for (size_t i = 0; i < size; ++i)
            if (start[i] != expected)
                return static_cast<long> (i);
        // A result of size or more counts from the region's start: for a 4-byte region, an
        // overwritten first sentinel behind it returns 4.
        for (const unsigned char* p = start + size; p < storage.data() + storage.size(); ++p)
            if (*p != kSentinel)
                return static_cast<long> (p - start);
        return -1;
    }

private:
    std::vector<unsigned char> storage;
    size_t size;
    // Points into storage, so an object has to be used where it was built: a copied vector gets
    // its own buffer while this pointer would still refer to the old one.
    unsigned char* start = nullptr;
};

// ---- entry checks ----

TEST_P (BasicCopyTest, EntryPointsRefuseNullAndBadLengthsTouchingNothing)
{
    const auto& c = GetParam();
    float data[4] = { -1.0f, 2.0f, 3.0f, 4.0f };
    // The smallest int is included because it has no positive counterpart and overflows when
    // multiplied by the element size, so the length has to be refused before any such arithmetic.
    for (int len : { 0, -1, std::numeric_limits<int>::min() })
    {
        EXPECT_EQ (c.setZero (data, len), kKernelBadLength);
        // Level 10 lies above all four values and level -10 in the next call lies below them, so a
        // kernel that processed an element despite the bad length would turn it into 0.
        EXPECT_EQ (c.below (data, len, 10.0f, 0.0f), kKernelBadLength);
        EXPECT_EQ (c.above (data, len, -10.0f, 0.0f), kKernelBadLength);
        // The pointer is checked first.
        EXPECT_EQ (c.setZero (nullptr, len), kKernelNullPointer);
        EXPECT_EQ (c.below (nullptr, len, 0.0f, 0.0f), kKernelNullPointer);
        EXPECT_EQ (c.above (nullptr, len, 0.0f, 0.0f), kKernelNullPointer);
    }
    EXPECT_EQ (c.setZero (nullptr, 4), kKernelNullPointer);
    EXPECT_EQ (c.below (nullptr, 4, 0.0f, 0.0f), kKernelNullPointer);
    EXPECT_EQ (c.above (nullptr, 4, 0.0f, 0.0f), kKernelNullPointer);
    EXPECT_EQ (data[0], -1.0f);
    EXPECT_EQ (data[3], 4.0f);
}

// ---- zeroing ----

TEST_P (BasicCopyTest, SetZeroClearsExactlyTheArrayAtEveryAlignment)
{
    const auto& c = GetParam();
    for (size_t offset = 0; offset < 36; ++offset) // every float offset within 32 bytes, and odd bytes
        for (int len = 1; len <= 300; ++len)
        {
            // The region is measured in bytes, four for each float. The fill is non-zero, so an
            // element the kernel skips shows up as a fault.
            ByteRegion region (static_cast<size_t> (len) * 4, offset, 0x7F);
            ASSERT_EQ (c.setZero (reinterpret_cast<float*> (region.data()), len), kKernelOk);
            ASSERT_EQ (region.FirstFault (0), -1) << "offset " << offset << " len " << len;
        }
}

// Byte counts around every switch of the kernels (short fills, the head, the
// 64- and 256-byte blocks, the backward passes from 32 KB).
std::vector<int> ZeroCounts()
{
    // Gives every count from 1 to 300 and then each edge with its two neighbours, for example
    // 32767, 32768 and 32769. Adjacent edges produce some counts twice, which only repeats a
    // check. The largest count is 70001.
    std::vector<int> counts;
    for (int n = 1; n <= 300; ++n)
        counts.push_back (n);
    for (int edge : { 511, 512, 16383, 16384, 16385, 32767, 32768, 32769, 32831, 65536, 70000 })
        for (int d = -1; d <= 1; ++d)
            counts.push_back (edge + d);
    return counts;
}

TEST_P (BasicCopyTest, ZeroBytesKernelWritesExactlyItsBytes)
{
    const auto& c = GetParam();
    // Small counts try all 64 starts. Larger ones step by 7 to save time, and the ten starts 0, 7,
    // 14 up to 63 still cover every remainder modulo 8.
    for (int n : ZeroCounts())
        for (size_t offset = 0; offset < 64; offset += (n > 300 ? 7 : 1))
        {
            ByteRegion region (static_cast<size_t> (n), offset, 0x3C);
            void* dst = region.data();
            // The kernel must hand back its destination pointer, as memset does.
            ASSERT_EQ (c.zeroBytes (dst, n), dst);
            ASSERT_EQ (region.FirstFault (0), -1) << "n " << n << " offset " << offset;
        }
}

TEST (ZeroBytesStreaming, BelowTheCacheSizeBehavesAsTheOrdinaryKernel)
{
    if (! Runs ("avx"))
        GTEST_SKIP();
    // No count here exceeds 70001 bytes. The step of 9 gives eight starts, each with a different
    // remainder modulo 8.
    for (int n : ZeroCounts())
        for (size_t offset = 0; offset < 64; offset += 9)
        {
            ByteRegion region (static_cast<size_t> (n), offset, 0x3C);
            ASSERT_EQ (ZeroBytesStreamingKernel_Avx (region.data(), n), region.data());
            ASSERT_EQ (region.FirstFault (0), -1) << "n " << n << " offset " << offset;
        }
}

// The streaming decision: SetZero_Avx asks the cache size only above 2 MB,
// and streams (here: a 1 MB largest cache) with exact extents at any start.
TEST (ZeroBytesStreaming, AvxSwitchesAboveTwoMegabytes)
{
    if (! Runs ("avx"))
        GTEST_SKIP();
    FakeCpuProbe cpu;
    cpu.SetDescriptorVendor (2);
    cpu.Set (2, 0, 0x00440001, 0, 0, 0); // a 1 MB cache
    {
        // 524288 floats are exactly 2097152 bytes, the last size that must not ask for the cache
        // size. The zero call count pins the limit as exclusive.
        ByteRegion region (2097152, 4, 0x11);
        ASSERT_EQ (VecSetZero_Avx (reinterpret_cast<float*> (region.data()), 524288), kKernelOk);
        EXPECT_EQ (region.FirstFault (0), -1);
        EXPECT_EQ (cpu.TotalCalls(), 0);
    }
    // The starts are all multiples of 4 and include 60, one float short of a 64-byte boundary. The
    // extra floats add 4, 12, 32, 48 or 64 bytes, so the lengths end at different distances from a
    // full block.
    for (size_t offset : { 0, 4, 36, 60 })
        for (int extra : { 1, 3, 8, 12, 16 })
        {
            const int len = 524288 + extra;
            ByteRegion region (static_cast<size_t> (len) * 4, offset, 0x11);
            ASSERT_EQ (VecSetZero_Avx (reinterpret_cast<float*> (region.data()), len), kKernelOk);
            EXPECT_EQ (region.FirstFault (0), -1) << offset << " " << extra;
        }
    // The bytes written look the same whether or not the kernel streamed, so the probe's count is
    // the evidence that the size question was asked. The exact number of queries is left open.
    EXPECT_GT (cpu.Calls (2), 0);
}

// The SSE kernels ask CPUID only above 512 KB, and only the descriptor vendor's leaf 2.
TEST (ZeroBytesStreaming, SseKernelsConsultTheDescriptorsAboveHalfAMegabyte)
{
    // The two kernels share one signature, which lets the braced list deduce a single pointer
    // type. Each inner block builds its own probe, so the counts of one vendor case do not run
    // into the other.
    for (auto kernel : { &ZeroBytesKernel_Sse41, &ZeroBytesKernel_Sse3 })
    {
        {
            FakeCpuProbe cpu;
            cpu.SetDescriptorVendor (2);
            cpu.Set (2, 0, 0x00430001, 0x29, 0, 0); // 512 KB and 4 MB: streams from 4 MB
            // 0x80000 is exactly 512 KB and must still be cleared without a CPUID query; 0x80001
            // below is the first size allowed to ask.
            ByteRegion small (0x80000, 0, 0x22);
            kernel (small.data(), 0x80000);
            EXPECT_EQ (small.FirstFault (0), -1);
            EXPECT_EQ (cpu.TotalCalls(), 0);
            // These sizes sit just above the query limit, one byte under the 4 MB streaming point,
            // and past it by 16 and 21 bytes. The 21 leaves a tail of 5 bytes after a whole
            // 16-byte step.
            for (int n : { 0x80001, 4194304 - 1, 4194304 + 16, 4194304 + 21 })
                for (size_t offset : { 0, 1, 15 })
                {
                    ByteRegion region (static_cast<size_t> (n), offset, 0x22);
                    kernel (region.data(), n);
                    EXPECT_EQ (region.FirstFault (0), -1) << n << " " << offset;
                }
            EXPECT_GT (cpu.Calls (2), 0);
        }
        {
            FakeCpuProbe cpu;
            cpu.SetOtherVendor (0x10);
            cpu.Set (2, 0, 0x00430001, 0x29, 0, 0);
            // The size has to be above 512 KB, or the kernel would not ask anything and the counts
            // below would prove nothing.
            ByteRegion region (4194304 + 5, 3, 0x22);
            kernel (region.data(), 4194304 + 5);
            EXPECT_EQ (region.FirstFault (0), -1);
            // One kernel call asks leaf 0, which identifies the vendor, once. With another vendor
            // it must stop there, although the probe has leaf 2 data ready.
            EXPECT_EQ (cpu.Calls (0), 1);
            EXPECT_EQ (cpu.Calls (2), 0);
        }
    }
}

// ---- copying (AVX copy) ----

void ExpectCopy (void (*copy) (const void*, void*, int), int n, size_t srcOffset, size_t dstOffset)
{
    ByteRegion src (static_cast<size_t> (n), srcOffset, 0);
    // The i / 251 term breaks the 256-byte period of i * 7. Byte 0 is 1 while byte 256 is 2, so a
    // block taken from 256 bytes away does not pass as correct.
    for (int i = 0; i < n; ++i)
        src.data()[i] = static_cast<unsigned char> (i * 7 + 1 + i / 251);
    ByteRegion dst (static_cast<size_t> (n), dstOffset, 0);
    copy (src.data(), dst.data(), n);
    // A failed ASSERT leaves only this helper, so the calling loops go on to their next
    // combination; the message therefore carries the count and both offsets.
    ASSERT_EQ (std::memcmp (src.data(), dst.data(), static_cast<size_t> (n)), 0) << "n " << n << " src+" << srcOffset << " dst+" << dstOffset;
    // Outside the copy only sentinels: check by zeroing the copied bytes.
    std::memset (dst.data(), 0, static_cast<size_t> (n));
    ASSERT_EQ (dst.FirstFault (0), -1) << "n " << n << " src+" << srcOffset << " dst+" << dstOffset;
}

// Drops the kernel's return value so that it fits the function type ExpectCopy takes. The copy
// tests consequently do not check that value.
void VectorCopy (const void* s, void* d, int n) { (void) CopyBytesKernel_Avx (s, d, n); }

TEST (CopyBytes, VectorKernelCopiesExactlyAtEveryAlignment)
{
    if (! Runs ("avx"))
        GTEST_SKIP();
    // Source starts are sampled, while the destination tries all 64 starts for counts up to 300
    // and every fifth one beyond that.
    for (int n : ZeroCounts())
        for (size_t srcOffset : { 0, 1, 4, 16, 17, 32, 48 })
            for (size_t dstOffset = 0; dstOffset < 64; dstOffset += (n > 300 ? 5 : 1))
                ExpectCopy (&VectorCopy, n, srcOffset, dstOffset);
}

TEST (CopyBytes, StringKernelCopiesExactlyForEverySharedAlignment)
{
    if (! Runs ("avx"))
        GTEST_SKIP();
    // The two inner loops form all 64 pairs of offsets modulo 8, so source and destination are
    // tried both equally and differently aligned.
    for (int n : { 1, 2, 3, 7, 8, 9, 15, 16, 17, 100, 32768, 32768 + 13, 70001 })
        for (size_t srcOffset = 0; srcOffset < 8; ++srcOffset)
            for (size_t dstOffset = 0; dstOffset < 8; ++dstOffset)
                ExpectCopy (&CopyBytesStringKernel_Avx, n, srcOffset, dstOffset);
}

// Reads the processor flags through the stack. The stack pointer first moves down 128 bytes
// because the x86-64 System V ABI lets a function keep data in that space without reserving it,
// and pushfq would overwrite it. The result goes to a register, since a stack-relative operand
// would be wrong while the pointer is moved.
bool DirectionFlagSet()
{
    uint64_t flags = 0;
    __asm__ volatile("sub $128, %%rsp\n\tpushfq\n\tpopq %0\n\tadd $128, %%rsp"
                     : "=r"(flags)
                     :
                     : "memory");
    // Bit 10 of the flags register is the direction flag; when set, string instructions step
    // towards lower addresses.
    return (flags & 0x400) != 0;
}

#if ! defined(__SANITIZE_ADDRESS__)
// Calls the string kernel with the direction flag set (outside the ABI, which
// is why this needs assembly) and returns the flags it left behind.
uint64_t FlagsAfterStringCopyWithDirectionSet (const void* src, void* dst, int n)
{
    void (*fn) (const void*, void*, int) = &CopyBytesStringKernel_Avx;
    uint64_t flags = 0;
    const void* s = src;
    void* d = dst;
    long count = n;
    // The old stack pointer waits in r12 and the function address in rbx, both of which a callee
    // must preserve. The stack is aligned to 16 bytes for the call, and the flags are captured
    // directly after it. Only then does cld restore the clear flag that compiled code relies on.
    // The argument registers are listed as read and written because the callee may change them.
    __asm__ volatile("mov %%rsp, %%r12\n\t"
                     "sub $128, %%rsp\n\t" // keep off the red zone
                     "and $-16, %%rsp\n\t"
                     "std\n\t"
                     "call *%[fn]\n\t"
                     "pushfq\n\t"
                     "popq %%rax\n\t"
                     "cld\n\t"
                     "mov %%r12, %%rsp"
                     : "=a"(flags), "+D"(s), "+S"(d), "+d"(count)
                     : [fn] "b"(fn)
                     : "rcx", "r8", "r9", "r10", "r11", "r12", "memory", "cc", "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10", "xmm11", "xmm12", "xmm13", "xmm14", "xmm15");
    return flags;
}

TEST (CopyBytes, StringKernelKeepsASetDirectionFlagAndStillCopiesUpwards)
{
    if (! Runs ("avx"))
        GTEST_SKIP();
    for (int n : { 1, 13, 64, 32768 + 5 })
    {
        // The copy goes to dst + 3, which leaves three zero bytes in front and thirteen behind;
        // the checks below look at the nearest one on each side.
        std::vector<unsigned char> src (static_cast<size_t> (n)), dst (static_cast<size_t> (n) + 16, 0);
        for (int i = 0; i < n; ++i)
            src[static_cast<size_t> (i)] = static_cast<unsigned char> (i * 3 + 1);
        const uint64_t flags = FlagsAfterStringCopyWithDirectionSet (src.data(), dst.data() + 3, n);
        // The kernel has to return with the caller's flag still set, even though the bytes must
        // have been copied in ascending order.
        EXPECT_NE (flags & 0x400, 0u) << n;
        EXPECT_EQ (0, std::memcmp (src.data(), dst.data() + 3, static_cast<size_t> (n))) << n;
        EXPECT_EQ (dst[2], 0);
        EXPECT_EQ (dst[static_cast<size_t> (n) + 3], 0);
    }
}
#endif

TEST (CopyBytes, StringKernelLeavesTheDirectionFlagClear)
{
    if (! Runs ("avx"))
        GTEST_SKIP();
    unsigned char src[64] = { 1, 2, 3 }, dst[64] = {};
    // Here the flag is clear on entry, as the ABI requires, and is read immediately after the
    // kernel returns.
    CopyBytesStringKernel_Avx (src, dst, 64);
    EXPECT_FALSE (DirectionFlagSet());
    EXPECT_EQ (dst[2], 3);
}

// ---- thresholds ----

using kerneltest::Bits;

// The direction of the comparison decides what NaN does: level <= x is false for a NaN on either
// side, so the value is stored. Writing it as x < level ? value : x would keep a NaN element. An x
// equal to the level stays, and with level 0.0 a -0.0 keeps its sign.
float ScalarBelow (float x, float level, float value) { return level <= x ? x : value; }
// A NaN element or a NaN level makes the comparison false, so x is kept, the opposite of
// ScalarBelow. An element equal to the level also stays.
float ScalarAbove (float x, float level, float value) { return level < x ? value : x; }

TEST_P (BasicCopyTest, ThresholdRulesOnSignedZerosInfinitiesAndNaN)
{
    const auto& c = GetParam();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        bool above;
        float level, value;
        std::vector<float> in, out;
    };
    // With a NaN level the below rule replaces all five elements, infinity included, while the
    // above rule changes nothing. In the first row, -1 and NaN become 1e-20 and both zeros keep
    // their signs.
    const Case cases[] = {
        { false, 0.0f, 1e-20f, { -1.0f, 0.0f, -0.0f, nan, 2.0f }, { 1e-20f, 0.0f, -0.0f, 1e-20f, 2.0f } },
        { false, 0.0f, 1.0f, { -1.0f, -0.0f, 0.0f, nan, 2.0f }, { 1.0f, -0.0f, 0.0f, 1.0f, 2.0f } },
        { false, nan, 5.0f, { -1.0f, 0.0f, inf, nan, 2.0f }, { 5.0f, 5.0f, 5.0f, 5.0f, 5.0f } },
        { true, 1.0f, 1.0f, { 0.5f, 1.0f, 2.0f, inf, nan }, { 0.5f, 1.0f, 1.0f, 1.0f, nan } },
        { true, 0.0f, -1.0f, { -1.0f, 0.0f, nan, 2.0f }, { -1.0f, 0.0f, nan, -1.0f } },
        { true, nan, 5.0f, { -1.0f, 0.0f, inf, nan, 2.0f }, { -1.0f, 0.0f, inf, nan, 2.0f } },
    };
    // Seven repeats make 35 elements from a five-element pattern. As 5 is not a multiple of 4 or
    // 8, each value also moves through different vector lanes.
    for (const auto& cs : cases)
        for (size_t repeat : { 1, 7 }) // short arrays run scalar; repeated ones reach the vector body
        {
            std::vector<float> data, expected;
            for (size_t r = 0; r < repeat; ++r)
            {
                data.insert (data.end(), cs.in.begin(), cs.in.end());
                expected.insert (expected.end(), cs.out.begin(), cs.out.end());
            }
            const int len = static_cast<int> (data.size());
            ASSERT_EQ ((cs.above ? c.above : c.below) (data.data(), len, cs.level, cs.value), kKernelOk);
            for (size_t i = 0; i < data.size(); ++i)
            {
                // NaN results are tested only for being NaN. Other results are compared as bits,
                // because as floats 0.0 and -0.0 would count as equal.
                if (std::isnan (expected[i]))
                    EXPECT_TRUE (std::isnan (data[i])) << i;
                else
                    EXPECT_EQ (Bits (data[i]), Bits (expected[i])) << (cs.above ? "above " : "below ") << i;
            }
        }
}

// Every length 1..40 at every byte offset 0..35 matches the scalar rule
// bit for bit and writes nothing outside the array.
TEST_P (BasicCopyTest, ThresholdsMatchTheScalarRuleAtEveryAlignment)
{
    const auto& c = GetParam();
    // The value -7.5 lies outside the sine's range of -1 to 1, so a replaced element cannot be
    // mistaken for a kept one.
    const float level = 0.25f, value = -7.5f;
    for (bool above : { false, true })
        for (size_t offset = 0; offset < 36; ++offset)
            for (int len = 1; len <= 40; ++len)
            {
                // Every fifth element from index 3 is NaN, and adding the offset to the sine's
                // argument gives each start different data.
                std::vector<float> in (static_cast<size_t> (len));
                for (int i = 0; i < len; ++i)
                    in[static_cast<size_t> (i)] = (i % 5 == 3) ? std::numeric_limits<float>::quiet_NaN()
                                                               : std::sin (static_cast<float> (i) * 1.7f + static_cast<float> (offset));
                ByteRegion region (static_cast<size_t> (len) * 4, offset, 0);
                // Most starts are not on a 4-byte boundary, so the test moves the floats in and
                // out with memcpy and uses the float pointer only as the kernel's argument.
                std::memcpy (region.data(), in.data(), in.size() * 4);
                auto* data = reinterpret_cast<float*> (region.data());
                ASSERT_EQ ((above ? c.above : c.below) (data, len, level, value), kKernelOk);
                std::vector<float> out (in.size());
                std::memcpy (out.data(), region.data(), in.size() * 4);
                for (size_t i = 0; i < in.size(); ++i)
                {
                    const float want = above ? ScalarAbove (in[i], level, value) : ScalarBelow (in[i], level, value);
                    // Comparing bits also covers NaN: the above kernel must leave a NaN element's
                    // payload unchanged.
                    ASSERT_EQ (Bits (out[i]), Bits (want)) << (above ? "above" : "below") << " offset " << offset << " len " << len << " i " << i;
                }
                // Sentinels: the array itself is checked above; blank it for the guard check.
                std::memset (region.data(), 0, in.size() * 4);
                ASSERT_EQ (region.FirstFault (0), -1) << "offset " << offset << " len " << len;
            }
}

TEST (ThresholdKernels, OutOfPlaceKernelsLeaveTheSourceAndAgreeAcrossCopies)
{
    using Kernel = void (*) (const float*, float*, int, const float*, const float*);
    struct K
    {
        const char* feature;
        Kernel kernel;
        bool above;
    };
    const K kernels[] = {
        { "avx", &VecReplaceBelowKernel_Avx, false },
        { "sse4.1", &VecReplaceBelowKernel_Sse41, false },
        { "sse3", &VecReplaceBelowKernel_Sse3, false },
        { "sse4.1", &VecReplaceAboveKernel_Sse41, true },
        { "sse3", &VecReplaceAboveKernel_Sse3, true },
    };
    // The values cycle through -5 to 5, so the level 0 itself occurs and exercises the equal case,
    // while the replacement 9 never appears in the source.
    std::vector<float> src (77);
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = static_cast<float> (i % 11) - 5.0f;
    const float level = 0.0f, value = 9.0f;
    for (const auto& k : kernels)
    {
        if (! Runs (k.feature))
            continue;
        for (size_t srcShift = 0; srcShift < 4; ++srcShift)
        {
            std::vector<float> dst (src.size() + 4, -1.0f);
            const std::vector<float> before = src;
            // 70 elements from a shift of at most 3 stay within the 77 in src. Writing from dst +
            // 1 fills indexes 1 to 70 and leaves 0 and 71 as markers; the level and value are
            // passed by address.
            k.kernel (src.data() + srcShift, dst.data() + 1, 70, &level, &value);
            EXPECT_EQ (src, before);
            EXPECT_EQ (dst[0], -1.0f);
            EXPECT_EQ (dst[71], -1.0f);
            for (size_t i = 0; i < 70; ++i)
            {
                const float x = src[i + srcShift];
                ASSERT_EQ (dst[i + 1], k.above ? ScalarAbove (x, level, value) : ScalarBelow (x, level, value)) << i;
            }
        }
    }
}
} // namespace

namespace
{
// The fill kernels: exact extents at every start, also off the element size.
TEST (FillKernels, FillExactlyTheirElementsAtEveryAlignment)
{
    if (! Runs ("avx"))
        GTEST_SKIP();
    struct Fill
    {
        // The element size in bytes. The count passed to fill is in elements, so the region needs
        // n * size bytes.
        int size;
        void* (*fill) (void*, int);
    };
    // Lambdas without captures convert to plain function pointers, which gives the three element
    // types one signature.
    const Fill fills[] = {
        { 4, [] (void* d, int n)
          { return FillInt32Kernel_Avx (static_cast<int32_t> (0x81A2C3E4), d, n); } },
        { 2, [] (void* d, int n)
          { return FillInt16Kernel_Avx (static_cast<int16_t> (0xB1C2), d, n); } },
        { 1, [] (void* d, int n)
          { return FillBytesKernel_Avx (0x5E, d, n); } },
    };
    // Row f lists the bytes of fills[f] in memory order, lowest byte first on x86: 0x81A2C3E4 is
    // stored as E4 C3 A2 81. The bytes within a row differ, so a pattern shifted by one byte is
    // noticed.
    const unsigned char values[3][4] = { { 0xE4, 0xC3, 0xA2, 0x81 }, { 0xC2, 0xB1 }, { 0x5E } };
    for (int f = 0; f < 3; ++f)
    {
        const int size = fills[f].size;
        std::vector<int> counts;
        for (int n = 1; n <= 80; ++n)
            counts.push_back (n);
        // The division rounds down to whole elements: 257 bytes become 64 four-byte elements, or
        // 256 bytes, but 128 two-byte elements and 257 single bytes.
        for (int bytes : { 255, 256, 257, 4096, 32767, 32768, 32769, 40000 })
            counts.push_back (bytes / size);
        for (int n : counts)
            for (size_t offset = 0; offset < 40; offset += (n > 80 ? 3 : 1))
            {
                const size_t bytes = static_cast<size_t> (n) * static_cast<size_t> (size);
                ByteRegion region (bytes, offset, 0);
                ASSERT_EQ (fills[f].fill (region.data(), n), region.data());
                for (size_t i = 0; i < bytes; ++i)
                    ASSERT_EQ (region.data()[i], values[f][i % static_cast<size_t> (size)]) << "size " << size << " n " << n << " offset " << offset << " byte " << i;
                std::memset (region.data(), 0, bytes);
                ASSERT_EQ (region.FirstFault (0), -1) << "size " << size << " n " << n << " offset " << offset;
            }
        unsigned char untouched = 9;
        // Zero and negative counts must return without writing, so a one-byte target is enough
        // here.
        fills[f].fill (&untouched, 0);
        fills[f].fill (&untouched, -3);
        EXPECT_EQ (untouched, 9);
    }
}
} // namespace

namespace
{
TEST (BasicKernels, CountsBelowOneTouchNothing)
{
    // The wrappers give all kernels one signature. The two copy entries read at d and write at d +
    // 300, so both places lie inside the 600-byte region.
    std::vector<std::pair<const char*, void (*) (void*, int)>> kernels = {
        { "sse4.1", [] (void* d, int n)
          { (void) ZeroBytesKernel_Sse41 (d, n); } },
        { "sse3", [] (void* d, int n)
          { (void) ZeroBytesKernel_Sse3 (d, n); } },
        { "avx", [] (void* d, int n)
          { (void) ZeroBytesKernel_Avx (d, n); } },
        { "avx", [] (void* d, int n)
          { (void) ZeroBytesStreamingKernel_Avx (d, n); } },
        { "avx", [] (void* d, int n)
          { (void) CopyBytesKernel_Avx (d, static_cast<unsigned char*> (d) + 300, n); } },
        { "avx", [] (void* d, int n)
          { CopyBytesStringKernel_Avx (d, static_cast<unsigned char*> (d) + 300, n); } },
    };
    for (const auto& k : kernels)
    {
        if (! Runs (k.first))
            continue;
        for (int n : { 0, -1, -17, std::numeric_limits<int>::min() })
        {
            // The fill is non-zero, so a zeroing kernel that took a bad count for a length would
            // leave visible zeros. Offset 3 makes the start unaligned, which brings in any code
            // that aligns the destination first.
            ByteRegion region (600, 3, 0x6B);
            k.second (region.data(), n);
            ASSERT_EQ (region.FirstFault (0x6B), -1) << k.first << " " << n;
        }
    }
}
} // namespace
