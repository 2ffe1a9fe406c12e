// The SSE3 level of the vector table, adapters over the SSE3 copy of the
// kernel library, and the SSE2 level built on it.

#if __has_include("CtrvfFFTSSE2.h")
#include "CtrvfFFTSSE2.h"
#endif
#if __has_include("CtrvfFFTSSE3.h")
#include "CtrvfFFTSSE3.h"
#endif
#include "TrvfKernelAdapters.h"
#include "TrvfVectorOps.h"
#include "TrvfVectorOpsLevels.h"
#if __has_include("VecArith.h")
#include "VecArith.h"
#endif
#include "VecBasic.h"
#if __has_include("VecSineCosine.h")
#include "VecSineCosine.h"
#endif
#if __has_include("VecStats.h")
#include "VecStats.h"
#endif

int InstallVectorOpsSSE3()
{
    using namespace TrvfKernelAdapters;
    TrvfVectorOps_t& t = TrvfVectorOps;
    t.AllocFloats = AllocFloatsAligned16;
    t.SetZero = InPlace<VecSetZero_Sse3>;
#if __has_include("VecStats.h")
    t.FindMax = FindMax<VecMaxWithIndex_Sse3>;
#endif
#if __has_include("VecStats.h")
    t.FindMin = FindMin<VecMinWithIndex_Sse3>;
#endif
#if __has_include("VecStats.h")
    t.ComputeMean = Mean<VecMean_Sse3>;
#endif
#if __has_include("VecStats.h")
    t.ComputeStdDev = StdDev<VecStandardDeviation_Sse3>;
#endif
#if __has_include("VecStats.h")
    t.ComputeRms = Rms<VecEuclideanNorm_Sse3>;
#endif
#if __has_include("VecStats.h")
    t.MaxInPlace = WithSource<VecMaxInPlace_Sse3>;
#endif
    // The SSE4.1 copy's entries of these five use nothing beyond SSE2; the
    // SSE3 copy has none of its own.
#if __has_include("VecArith.h")
    t.AddInPlace = WithSource<VecAddInPlace_Sse41>;
#endif
#if __has_include("VecArith.h")
    t.AddScalar = WithConstant<VecAddConstInPlace_Sse41>;
#endif
#if __has_include("VecArith.h")
    t.SubInPlace = WithSource<VecSubInPlace_Sse41>;
#endif
#if __has_include("VecArith.h")
    t.MulInPlace = WithSource<VecMulInPlace_Sse41>;
#endif
#if __has_include("VecArith.h")
    t.MulAddInPlace = MulAdd<VecMulAccumulate_Sse41>;
#endif
#if __has_include("VecArith.h")
    t.MulScalar = WithConstant<VecMulConstInPlace_Sse3>;
#endif
#if __has_include("VecArith.h")
    t.DivInPlace = WithSource<VecDivInPlace_Sse3>;
#endif
#if __has_include("VecArith.h")
    t.AbsInPlace = InPlace<VecAbsInPlace_Sse3>;
#endif
#if __has_include("VecArith.h")
    t.ExpInPlace = InPlace<VecExpInPlace_Sse3>;
#endif
#if __has_include("VecArith.h")
    t.SqrtInPlace = InPlace<VecSqrtInPlace_Sse3>;
#endif
#if __has_include("VecArith.h")
    t.LogFloored = LogFloored<VecReplaceBelow_Sse3, VecLnInPlace_Sse3>;
#endif
#if __has_include("VecStats.h")
    t.DotProduct = Dot<VecDotProduct_Sse3>;
#endif
    t.ReplaceBelow = Threshold<VecReplaceBelow_Sse3>;
    t.ReplaceAbove = Threshold<VecReplaceAbove_Sse3>;
#if __has_include("VecStats.h")
    t.ComplexMulInPlace = ComplexMul<VecMulPackedSpectrumInPlace_Sse3>;
#endif
#if __has_include("VecStats.h")
    t.ComputePhase = Phase<VecComplexPhase_Sse3>;
#endif
#if __has_include("VecArith.h")
    t.ComputeMagnitude = Magnitude<VecComplexMagnitude_Sse3>;
#endif
    t.WrapPhase = WrapPhaseBlocksOf4;
#if __has_include("VecSineCosine.h")
    t.ComputeSinCos = SinCos<VecSineCosine_Sse3>;
#endif
#if __has_include("CtrvfFFTSSE3.h")
    t.CreateFFT = CreateFFTSSE3;
#endif
#if __has_include("CtrvfFFTSSE3.h")
    t.DestroyFFT = DestroyFFTSSE3;
#endif
    return kCpuLevelSSE3;
}

// The SSE2 level serves processors without SSE3: the SSE3 level's table,
// except the entries whose SSE3-copy kernels execute SSE3 instructions, which
// keep the generic routines.
int InstallVectorOpsSSE2()
{
    InstallVectorOpsGen();
    const TrvfVectorOps_t generic = TrvfVectorOps;
    InstallVectorOpsSSE3();
    TrvfVectorOps_t& t = TrvfVectorOps;
    t.FindMax = generic.FindMax;
    t.ComputeStdDev = generic.ComputeStdDev;
    t.AbsInPlace = generic.AbsInPlace;
    t.ExpInPlace = generic.ExpInPlace;
    t.ComplexMulInPlace = generic.ComplexMulInPlace;
    t.CreateFFT = generic.CreateFFT;
    t.DestroyFFT = generic.DestroyFFT;
    return kCpuLevelSSE2;
}
