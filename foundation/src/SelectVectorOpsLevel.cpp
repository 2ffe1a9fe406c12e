/*
 * Turns a processor probe into a SIMD level and installs that level's functions. The choice is a
 * pure function of probe and cap, so it can be run on made-up processors; only
 * SelectVectorOpsLevel reads the active probe and changes the table.
 */
#include "SelectVectorOpsLevel.h"

#include "TrvfVectorOpsLevels.h"

namespace
{
constexpr uint64_t kFeatureAvx = 0x100;
constexpr uint64_t kFeatureAvxEnabled = 0x200;

constexpr uint32_t kEcxSse3 = 1u << 0;
constexpr uint32_t kEcxSsse3 = 1u << 9;
constexpr uint32_t kEcxSse41 = 1u << 19;
constexpr uint32_t kEcxSse42 = 1u << 20;
constexpr uint32_t kEcxOsxsave = 1u << 27;
constexpr uint32_t kEcxAvx = 1u << 28;
constexpr uint32_t kEdxSse2 = 1u << 26;
constexpr uint64_t kXcr0SseAndAvxState = 0x6;

bool Has (uint32_t reg, uint32_t bits)
{
    // Demands all the given bits, not just one of them.
    return (reg & bits) == bits;
}
} // namespace

TrvfCpuLevel_t ChooseVectorOpsLevel (const TrvfCpuProbe_t& probe, int maxLevel)
{
    const int cap = maxLevel < 0 ? kCpuLevelAVX : maxLevel;
    const uint32_t ecx = probe.leaf1Ecx;

    // Either mask bit will do, but CPUID and XCR0 must agree as well: an xcr0 of 0x7 passes, while
    // 0x3 lacks the AVX state and fails.
    const bool avxUsable = (probe.featureMask & (kFeatureAvx | kFeatureAvxEnabled)) != 0
                           && Has (ecx, kEcxAvx | kEcxOsxsave)
                           && (probe.xcr0 & kXcr0SseAndAvxState) == kXcr0SseAndAvxState;
    // The SSE4.2 level runs the copy built for SSE4.1, which may use SSSE3 too;
    // a virtual processor may report SSE4.2 without them.
    const bool sse42 = Has (ecx, kEcxSse42 | kEcxSse41 | kEcxSsse3 | kEcxSse3);
    const bool sse3 = Has (ecx, kEcxSse3);
    const bool sse2 = Has (probe.leaf1Edx, kEdxSse2);

    // Tested from the highest level down, so the first match is the best one allowed. An AVX
    // machine capped at kCpuLevelSSE3 skips two tests and gets SSE3.
    if (avxUsable && cap >= kCpuLevelAVX)
        return kCpuLevelAVX;
    if (sse42 && cap >= kCpuLevelSSE42)
        return kCpuLevelSSE42;
    if (sse3 && cap >= kCpuLevelSSE3)
        return kCpuLevelSSE3;
    if (sse2 && cap >= kCpuLevelSSE2)
        return kCpuLevelSSE2;
    return kCpuLevelGeneric;
}

TrvfCpuLevel_t SelectVectorOpsLevel (int maxLevel)
{
    switch (ChooseVectorOpsLevel (RunCpuProbe(), maxLevel))
    {
        case kCpuLevelAVX:
            return static_cast<TrvfCpuLevel_t> (InstallVectorOpsAVX());
        case kCpuLevelSSE42:
            return static_cast<TrvfCpuLevel_t> (InstallVectorOpsSSE4());
        case kCpuLevelSSE3:
            return static_cast<TrvfCpuLevel_t> (InstallVectorOpsSSE3());
        case kCpuLevelSSE2:
            return static_cast<TrvfCpuLevel_t> (InstallVectorOpsSSE2());
        default:
            // No installer runs, so the table stays as the caller left it.
            return kCpuLevelGeneric;
    }
}
