/*
 * Reads the processor's features and lets a replacement stand in for that reading. The active
 * probe is one atomic function pointer, shared by all callers.
 */
#include "TrvfCpuProbe.h"

#include "CpuFeatures.h"

#include <atomic>

namespace
{
std::atomic<TrvfCpuProbeFn_t> activeProbe { ReadProcessorProbe };

constexpr uint32_t kOsxsaveBit = 1u << 27;

uint64_t ReadXcr0()
{
#if defined(__x86_64__) || defined(__i386__)
    // ECX 0 selects XCR0, which comes back split over EDX and EAX.
    uint32_t lo = 0, hi = 0;
    // XGETBV, encoded as bytes so that this file needs no -mxsave.
    __asm__ volatile(".byte 0x0f, 0x01, 0xd0"
                     : "=a"(lo), "=d"(hi)
                     : "c"(0));
    return (static_cast<uint64_t> (hi) << 32) | lo;
#else
    return 0;
#endif
}
} // namespace

TrvfCpuProbe_t ReadProcessorProbe()
{
    // Starts all zero, so a failed query reports no features and the selection falls back to
    // generic.
    TrvfCpuProbe_t probe;
    uint64_t mask = 0;
    int32_t leaf1[4] = { 0, 0, 0, 0 };
    // The kernel library's query gives the feature mask and CPUID leaf 1.
    if (GetProcessorFeatures (&mask, leaf1) != kKernelOk)
        return probe;
    probe.featureMask = mask;
    probe.leaf1Ecx = static_cast<uint32_t> (leaf1[2]);
    probe.leaf1Edx = static_cast<uint32_t> (leaf1[3]);
    if (probe.leaf1Ecx & kOsxsaveBit)
        probe.xcr0 = ReadXcr0();
    return probe;
}

TrvfCpuProbe_t RunCpuProbe()
{
    return activeProbe.load (std::memory_order_acquire)();
}

TrvfCpuProbeFn_t SetVectorOpsCpuProbe (TrvfCpuProbeFn_t probe)
{
    // Null is never stored, which is why RunCpuProbe can call the pointer unchecked.
    return activeProbe.exchange (probe != nullptr ? probe : ReadProcessorProbe, std::memory_order_acq_rel);
}
