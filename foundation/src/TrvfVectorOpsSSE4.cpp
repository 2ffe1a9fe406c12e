// The SSE4.2 level of the vector table.

#include "TrvfVectorOps.h"
#include "TrvfVectorOpsLevels.h"

int InstallVectorOpsSSE4()
{
    TrvfVectorOps_t& t = TrvfVectorOps;
    t.AllocFloats = AllocFloatsAligned16;
    t.WrapPhase = WrapPhaseBlocksOf4;
    return kCpuLevelSSE42;
}
