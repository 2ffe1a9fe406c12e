#pragma once

#include "CMorvatineProV3If.h"

class CMorvatineCoreBase;

// Signature of a core factory: writes a new core (constructed, not yet
// initialised) for the mode to *out, or null with a non-zero status.
using MorvatineCoreFactory_t = TrvError_t (*)(CMorvatineCoreBase** out,
                                              MorvatineMode_t mode,
                                              int channels,
                                              float sampleRate,
                                              float minCombinedFactor);

// The one place that chooses the processing core by mode: pro (0), efficient
// (1), mobile (2 and every value outside 0 to 4). Writes null first; returns
// 0, or 1000001 when the mode has no core in this build or memory runs out.
// Never throws.
[[nodiscard]] TrvError_t CreateMorvatineCore(CMorvatineCoreBase** out,
                                             MorvatineMode_t mode,
                                             int channels,
                                             float sampleRate,
                                             float minCombinedFactor);

// Test seam: while a factory is installed CreateMorvatineCore calls it (with
// the mode already mapped to 0, 1 or 2) instead of constructing a core
// itself; null restores the built-in choice.
void SetMorvatineCoreFactoryForTesting(MorvatineCoreFactory_t factory);
