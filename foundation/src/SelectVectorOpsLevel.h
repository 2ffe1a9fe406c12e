#pragma once

#include "TrvfCpuProbe.h"
#include "TrvfVectorOps.h"

// The SIMD level a processor can run within maxLevel (negative: no cap), or
// kCpuLevelGeneric. A level is chosen only when every instruction set its
// kernel copy uses is reported: AVX needs the AVX state enabled by the
// operating system (XCR0 bits 1 and 2), SSE4.2 the SSE4.1 and SSSE3 that its
// copy is compiled for, SSE3 the SSE3 bit, SSE2 the SSE2 bit.
TrvfCpuLevel_t ChooseVectorOpsLevel (const TrvfCpuProbe_t& probe, int maxLevel);

// Runs the probe, installs the chosen SIMD level over the generic table and
// returns it; returns kCpuLevelGeneric and leaves the generic table when no
// level fits. Called by SetupVectorOps after the generic installer.
TrvfCpuLevel_t SelectVectorOpsLevel (int maxLevel);
