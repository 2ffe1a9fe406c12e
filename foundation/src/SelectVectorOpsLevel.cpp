#include "SelectVectorOpsLevel.h"

TrvfCpuLevel_t SelectVectorOpsLevel (int /*maxLevel*/)
{
    // No SIMD level is built yet: the generic table serves every processor.
    return kCpuLevelGeneric;
}
