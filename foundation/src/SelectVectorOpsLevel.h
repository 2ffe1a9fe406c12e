#pragma once

#include "TrvfVectorOps.h"

// Installs the best SIMD level the processor offers within maxLevel (negative:
// no cap) over the generic table and returns the level installed; returns
// kCpuLevelGeneric and leaves the generic table when no level fits.
TrvfCpuLevel_t SelectVectorOpsLevel (int maxLevel);
