#pragma once

#include <cstdint>

// What the level selection reads of the processor: the kernel library's
// feature mask (CpuFeature_t bits), the ECX and EDX registers of CPUID leaf 1
// and the extended control register XCR0. Tests replace the probe to run every
// branch of the selection on any machine.
struct TrvfCpuProbe_t
{
    uint64_t featureMask = 0;
    uint32_t leaf1Ecx = 0;
    uint32_t leaf1Edx = 0;
    // XGETBV(0); read only when leaf1Ecx has OSXSAVE (bit 27), since the
    // instruction faults otherwise; 0 when not read.
    uint64_t xcr0 = 0;
};

using TrvfCpuProbeFn_t = TrvfCpuProbe_t (*)();

// Reads the processor this code runs on. Never faults: XGETBV only runs when
// the operating system announces it, and a non-x86 build reports nothing.
TrvfCpuProbe_t ReadProcessorProbe();

// The probe that the selection calls; ReadProcessorProbe unless replaced.
TrvfCpuProbe_t RunCpuProbe();

// Replaces the probe (null restores ReadProcessorProbe) and returns the one it
// replaces. For tests only; not meant to race with SetupVectorOps.
TrvfCpuProbeFn_t SetVectorOpsCpuProbe (TrvfCpuProbeFn_t probe);
