// The AVX level of the vector table.

#include "TrvfVectorOps.h"
#include "TrvfVectorOpsLevels.h"

int InstallVectorOpsAVX()
{
    TrvfVectorOps_t& t = TrvfVectorOps;
    // Blocks aligned for the 32-byte loads of the AVX loops.
    t.AllocFloats = AllocFloatsAligned32;
    t.WrapPhase = WrapPhaseBlocksOf8;
    return kCpuLevelAVX;
}
