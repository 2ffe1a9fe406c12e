// The SSE3 level of the vector table, and the SSE2 level built on it.

#include "TrvfVectorOps.h"
#include "TrvfVectorOpsLevels.h"

int InstallVectorOpsSSE3()
{
    TrvfVectorOps_t& t = TrvfVectorOps;
    t.AllocFloats = AllocFloatsAligned16;
    t.WrapPhase = WrapPhaseBlocksOf4;
    return kCpuLevelSSE3;
}

int InstallVectorOpsSSE2()
{
    InstallVectorOpsSSE3();
    return kCpuLevelSSE2;
}
