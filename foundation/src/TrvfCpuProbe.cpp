#include "TrvfCpuProbe.h"

#include <atomic>

#if defined(__x86_64__) || defined(__i386__)
    #include <cpuid.h>
#endif

namespace
{
std::atomic<TrvfCpuProbeFn_t> activeProbe { ReadProcessorProbe };

#if defined(__x86_64__) || defined(__i386__)
constexpr uint32_t kOsxsaveBit = 1u << 27;
constexpr uint32_t kAvxBit = 1u << 28;

uint64_t ReadXcr0()
{
    uint32_t lo = 0, hi = 0;
    // Encoded as bytes so that no -mxsave flag is needed for this one file.
    __asm__ volatile (".byte 0x0f, 0x01, 0xd0" : "=a"(lo), "=d"(hi) : "c"(0));
    return (static_cast<uint64_t> (hi) << 32) | lo;
}

// The CpuFeature_t bits the selection looks at, from the same registers the
// kernel library's query reads.
uint64_t FeatureMaskFrom (uint32_t ecx, uint32_t edx, uint64_t xcr0)
{
    uint64_t mask = 0;
    if (edx & (1u << 23)) mask |= 0x1;
    if (edx & (1u << 25)) mask |= 0x2;
    if (edx & (1u << 26)) mask |= 0x4;
    if (ecx & (1u << 0)) mask |= 0x8;
    if (ecx & (1u << 9)) mask |= 0x10;
    if (ecx & (1u << 19)) mask |= 0x40;
    if (ecx & (1u << 20)) mask |= 0x80;
    if (ecx & kAvxBit) mask |= 0x100;
    if ((ecx & kOsxsaveBit) && (ecx & kAvxBit) && (xcr0 & 6) == 6) mask |= 0x200;
    return mask;
}
#endif
} // namespace

TrvfCpuProbe_t ReadProcessorProbe()
{
    TrvfCpuProbe_t probe;
#if defined(__x86_64__) || defined(__i386__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid (1, &eax, &ebx, &ecx, &edx) == 0)
        return probe;
    probe.leaf1Ecx = ecx;
    probe.leaf1Edx = edx;
    if (ecx & kOsxsaveBit)
        probe.xcr0 = ReadXcr0();
    probe.featureMask = FeatureMaskFrom (ecx, edx, probe.xcr0);
#endif
    return probe;
}

TrvfCpuProbe_t RunCpuProbe()
{
    return activeProbe.load (std::memory_order_acquire)();
}

TrvfCpuProbeFn_t SetCpuProbe (TrvfCpuProbeFn_t probe)
{
    return activeProbe.exchange (probe != nullptr ? probe : ReadProcessorProbe, std::memory_order_acq_rel);
}
