#include "GuardedBuffer.h"
#include "SelectVectorOpsLevel.h"
#include "TrvfVectorOps.h"
#include "VectorOpsLevels.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

namespace
{
const float kPi = 3.14159265358979323846f;
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// CPUID leaf 1 ECX/EDX bits and the feature-mask bits the selection reads.
constexpr uint32_t kSse3 = 1u << 0, kSsse3 = 1u << 9, kSse41 = 1u << 19, kSse42 = 1u << 20;
constexpr uint32_t kOsxsave = 1u << 27, kAvx = 1u << 28, kSse2 = 1u << 26;
constexpr uint64_t kMaskAvx = 0x100, kMaskAvxEnabled = 0x200;

TrvfCpuProbe_t Probe (uint32_t ecx, uint32_t edx, uint64_t mask, uint64_t xcr0)
{
    TrvfCpuProbe_t p;
    p.leaf1Ecx = ecx;
    p.leaf1Edx = edx;
    p.featureMask = mask;
    p.xcr0 = xcr0;
    return p;
}

const uint32_t kSseEcx = kSse3 | kSsse3 | kSse41 | kSse42;
const TrvfCpuProbe_t kAvxMachine = Probe (kSseEcx | kOsxsave | kAvx, kSse2, kMaskAvx | kMaskAvxEnabled, 0x7);
} // namespace

TEST (VectorOpsLevelSelection, PicksTheBestLevelTheProcessorCanRunWithinTheCap)
{
    const struct
    {
        const char* name;
        TrvfCpuProbe_t probe;
        int cap;
        TrvfCpuLevel_t expected;
    } cases[] = {
        { "AVX machine, no cap", kAvxMachine, -1, kCpuLevelAVX },
        { "any negative cap is no cap", kAvxMachine, -7, kCpuLevelAVX },
        { "cap 5", kAvxMachine, 5, kCpuLevelSSE42 },
        { "cap 4", kAvxMachine, 4, kCpuLevelSSE3 },
        { "cap 3", kAvxMachine, 3, kCpuLevelSSE2 },
        { "cap between levels", kAvxMachine, 2, kCpuLevelGeneric },
        { "cap 0", kAvxMachine, 0, kCpuLevelGeneric },
        { "cap above every level", kAvxMachine, 99, kCpuLevelAVX },
        // The operating system does not save the AVX registers.
        { "XCR0 without AVX state", Probe (kSseEcx | kOsxsave | kAvx, kSse2, kMaskAvx, 0x3), -1, kCpuLevelSSE42 },
        { "XCR0 without SSE state", Probe (kSseEcx | kOsxsave | kAvx, kSse2, kMaskAvx, 0x5), -1, kCpuLevelSSE42 },
        { "AVX without OSXSAVE", Probe (kSseEcx | kAvx, kSse2, kMaskAvx, 0), -1, kCpuLevelSSE42 },
        { "AVX bit without the feature query's", Probe (kSseEcx | kOsxsave | kAvx, kSse2, 0, 0x7), -1, kCpuLevelSSE42 },
        { "feature query alone", Probe (kSseEcx | kOsxsave, kSse2, kMaskAvx | kMaskAvxEnabled, 0x7), -1, kCpuLevelSSE42 },
        { "SSE4.2 machine", Probe (kSseEcx, kSse2, 0, 0), -1, kCpuLevelSSE42 },
        { "SSE4.2 without SSE4.1", Probe (kSse3 | kSsse3 | kSse42, kSse2, 0, 0), -1, kCpuLevelSSE3 },
        { "SSE4.2 without SSSE3", Probe (kSse3 | kSse41 | kSse42, kSse2, 0, 0), -1, kCpuLevelSSE3 },
        { "SSE3 machine", Probe (kSse3, kSse2, 0, 0), -1, kCpuLevelSSE3 },
        { "SSE2 machine", Probe (0, kSse2, 0, 0), -1, kCpuLevelSSE2 },
        { "SSE2 machine, cap 4", Probe (0, kSse2, 0, 0), 4, kCpuLevelSSE2 },
        { "nothing reported", Probe (0, 0, 0, 0), -1, kCpuLevelGeneric },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ChooseVectorOpsLevel (c.probe, c.cap), c.expected) << c.name;
}

TEST (VectorOpsLevelSelection, RealProcessorGetsOnlyALevelItSupports)
{
    const TrvfCpuLevel_t level = ChooseVectorOpsLevel (ReadProcessorProbe(), -1);
    if (level >= kCpuLevelAVX)
    {
        EXPECT_TRUE (__builtin_cpu_supports ("avx"));
    }
    if (level >= kCpuLevelSSE42)
    {
        EXPECT_TRUE (__builtin_cpu_supports ("sse4.2") && __builtin_cpu_supports ("sse4.1"));
    }
    if (level >= kCpuLevelSSE3)
    {
        EXPECT_TRUE (__builtin_cpu_supports ("sse3"));
    }
    // The best level is not left out either.
    if (__builtin_cpu_supports ("avx"))
    {
        EXPECT_EQ (level, kCpuLevelAVX);
    }
    else if (__builtin_cpu_supports ("sse4.2"))
    {
        EXPECT_EQ (level, kCpuLevelSSE42);
    }
}

namespace
{
TrvfCpuProbe_t Sse3Machine()
{
    return Probe (kSse3, kSse2, 0x8, 0);
}
TrvfCpuProbe_t NoSimdMachine()
{
    return TrvfCpuProbe_t();
}

// Swaps the processor probe for a test and installs the real table afterwards.
struct ScopedProbe
{
    explicit ScopedProbe (TrvfCpuProbeFn_t probe) : previous (SetVectorOpsCpuProbe (probe)) {}
    ~ScopedProbe()
    {
        SetVectorOpsCpuProbe (previous);
        SetupVectorOps (-2);
    }
    TrvfCpuProbeFn_t previous;
};
} // namespace

TEST (VectorOpsLevelSelection, SetupInstallsTheLevelOfTheProbedProcessor)
{
    {
        ScopedProbe probe (Sse3Machine);
        SetupVectorOps (-2);
        EXPECT_EQ (GetVectorOpsLevel(), kCpuLevelSSE3);
        SetupVectorOps (-1);
        EXPECT_EQ (GetVectorOpsLevel(), kCpuLevelSSE3);
    }
    {
        ScopedProbe probe (NoSimdMachine);
        SetupVectorOps (-2);
        EXPECT_EQ (GetVectorOpsLevel(), kCpuLevelGeneric);
        // No SIMD level: the generic table serves whatever the cap.
        float x[] = { 3 * kPi / 2 };
        TrvfVectorOps.WrapPhase (x, x, 1);
        EXPECT_NEAR (x[0], -kPi / 2, 1e-6);
    }
    EXPECT_EQ (GetVectorOpsLevel(), ChooseVectorOpsLevel (ReadProcessorProbe(), -1));
}

TEST (VectorOpsLevelSelection, ConcurrentInstallsEndAtOneLevelWithAWholeTable)
{
    // Engine parts built on several threads at once each run the set-up; the
    // installations must not interleave their writes to the table (a
    // ThreadSanitizer build reports the race when they do).
    SetupVectorOps (-2);
    const TrvfCpuLevel_t top = GetVectorOpsLevel();
    const TrvfVectorOps_t expected = TrvfVectorOps;
    std::atomic<int> waiting { 8 };
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back ([&waiting]
                              {
            // Start together, so that the installations overlap.
            waiting.fetch_sub (1);
            while (waiting.load() > 0)
                std::this_thread::yield();
            for (int k = 0; k < 50; ++k)
                SetupVectorOps (-2); });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ (GetVectorOpsLevel(), top);
    EXPECT_EQ (0, std::memcmp (&TrvfVectorOps, &expected, sizeof (expected)));
}

// ---------------------------------------------------------------------------
// Routines of the SIMD levels' own.

using VectorOpsLevelRoutines = VectorOpsLevelTest;

TEST_P (VectorOpsLevelRoutines, AllocFloatsAlignsForTheLevelsVectors)
{
    const uintptr_t alignment = GetParam() == kCpuLevelAVX ? 32 : GetParam() == kCpuLevelGeneric ? 8
                                                                                                 : 16;
    for (int n : { 0, 1, 7, 4096 })
    {
        float* p = TrvfVectorOps.AllocFloats (n);
        EXPECT_EQ (reinterpret_cast<uintptr_t> (p) % alignment, 0u) << n;
        void* handle = p;
        TrvfVectorOps.FreeFloats (&handle);
    }
}

TEST_P (VectorOpsLevelRoutines, WrapPhaseBlocksTakeOneTurnMoreAtExactlyPi)
{
    // Whole blocks (eight on AVX, four on the SSE levels) map pi to -pi; the
    // remainder and the generic level keep pi.
    const int block = GetParam() == kCpuLevelAVX ? 8 : GetParam() == kCpuLevelGeneric ? 0
                                                                                      : 4;
    const int n = block + 1;
    GuardedBuffer<float> angles (static_cast<size_t> (n), kPi);
    TrvfVectorOps.WrapPhase (angles.data(), angles.data(), n);
    for (int i = 0; i < n; ++i)
        EXPECT_EQ (angles[static_cast<size_t> (i)], i < block ? -kPi : kPi) << i;
    EXPECT_TRUE (angles.GuardsIntact());
}

TEST_P (VectorOpsLevelRoutines, WrapPhaseOfHugeAnglesAndNaN)
{
    // Beyond 2^31 turns the truncating rule has no integer for k; such
    // blocks wrap by floor. NaN stays NaN rather than becoming a finite phase.
    std::vector<float> in (16, 1.0f);
    in[1] = 3e10f;
    in[2] = -3e10f;
    in[9] = kNaN;
    in[10] = std::numeric_limits<float>::infinity();
    std::vector<float> out (in.size());
    TrvfVectorOps.WrapPhase (out.data(), in.data(), static_cast<int> (in.size()));
    for (size_t i = 0; i < in.size(); ++i)
    {
        if (std::isfinite (in[i]))
        {
            EXPECT_LE (out[i], kPi) << i;
            EXPECT_GE (out[i], -kPi) << i;
        }
        else
            EXPECT_TRUE (std::isnan (out[i])) << i;
    }
    EXPECT_NEAR (out[0], 1.0f, 1e-6);
}

INSTANTIATE_TEST_SUITE_P (Levels, VectorOpsLevelRoutines, ::testing::ValuesIn (AvailableVectorOpsLevels()), VectorOpsLevelName);

TEST_P (VectorOpsLevelRoutines, MagnitudeAndPhaseOnlyReadThePackedSpectrum)
{
    // Bin 0 is the real value at frequency 0 (its magnitude exact even where
    // its square would overflow); packed[1], the value at N/2, gets no bin.
    const float packed[] = { -3e30f, 4e30f, 3, 4, 0, -2, -1, 0 };
    GuardedBuffer<float> mag (4), phase (4);
    TrvfVectorOps.ComputeMagnitude (mag.data(), packed, 4);
    TrvfVectorOps.ComputePhase (phase.data(), packed, 4);
    const float expectedMag[] = { 3e30f, 5, 2, 1 };
    const float expectedPhase[] = { kPi, std::atan2 (4.0f, 3.0f), -kPi / 2, kPi };
    for (size_t k = 0; k < 4; ++k)
    {
        EXPECT_NEAR (mag[k], expectedMag[k], k == 0 ? 0.0f : 2e-6f) << k;
        EXPECT_NEAR (phase[k], expectedPhase[k], 2e-6f) << k;
    }
    EXPECT_TRUE (mag.GuardsIntact());
    EXPECT_TRUE (phase.GuardsIntact());
    EXPECT_EQ (packed[0], -3e30f);
    EXPECT_EQ (packed[1], 4e30f);

    // In place: the magnitudes overwrite the front, mag[1] being bin 1's.
    float inPlace[] = { -2, 9, 3, 4, 6, 8 };
    TrvfVectorOps.ComputeMagnitude (inPlace, inPlace, 3);
    EXPECT_EQ (inPlace[0], 2.0f);
    EXPECT_NEAR (inPlace[1], 5.0f, 4e-6f);
    EXPECT_NEAR (inPlace[2], 10.0f, 8e-6f);
    float phaseInPlace[] = { 5, 9, 0, 1 };
    TrvfVectorOps.ComputePhase (phaseInPlace, phaseInPlace, 2);
    EXPECT_EQ (phaseInPlace[0], kPi);
    EXPECT_NEAR (phaseInPlace[1], kPi / 2, 2e-6f);
}

TEST_P (VectorOpsLevelRoutines, StatisticsOfTooFewElementsAreWrittenAlike)
{
    // Where the kernels refuse a count, the adapters still write the generic
    // routines' values rather than leaving the caller's variable unset.
    const float p[] = { 4.0f, 5.0f };
    float value = -1;
    int index = -1;
    TrvfVectorOps.FindMax (p, &value, &index, 0);
    EXPECT_EQ (value, -1e37f);
    EXPECT_EQ (index, 0);
    index = -1;
    TrvfVectorOps.FindMin (p, &value, &index, -3);
    EXPECT_EQ (value, 1e37f);
    EXPECT_EQ (index, 0);
    const struct
    {
        const char* name;
        void (*run) (const float*, float*, int);
        int n;
    } cases[] = {
        { "mean", [] (const float* x, float* r, int n)
          { TrvfVectorOps.ComputeMean (x, r, n); },
          0 },
        { "rms", [] (const float* x, float* r, int n)
          { TrvfVectorOps.ComputeRms (x, r, n); },
          0 },
        { "stddev of one", [] (const float* x, float* r, int n)
          { TrvfVectorOps.ComputeStdDev (x, r, n); },
          1 },
        { "dot", [] (const float* x, float* r, int n)
          { TrvfVectorOps.DotProduct (x, x, r, n); },
          0 },
    };
    for (const auto& c : cases)
    {
        value = -1;
        c.run (p, &value, c.n);
        EXPECT_EQ (value, 0.0f) << c.name;
    }
}
