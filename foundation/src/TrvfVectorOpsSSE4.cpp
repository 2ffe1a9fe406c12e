// The SSE4.2 level of the vector table: adapters over the SSE4.1 copy of the
// kernel library.

#if __has_include("CtrvfFFTSSE4.h")
#include "CtrvfFFTSSE4.h"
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

int InstallVectorOpsSSE4()
{
    using namespace TrvfKernelAdapters;
    TrvfVectorOps_t& t = TrvfVectorOps;
    t.AllocFloats = AllocFloatsAligned16;
    t.SetZero = InPlace<VecSetZero_Sse41>;
#if __has_include("VecStats.h")
    t.FindMax = FindMax<VecMaxWithIndex_Sse41>;
#endif
#if __has_include("VecStats.h")
    t.FindMin = FindMin<VecMinWithIndex_Sse41>;
#endif
#if __has_include("VecStats.h")
    t.ComputeMean = Mean<VecMean_Sse41>;
#endif
#if __has_include("VecStats.h")
    t.ComputeStdDev = StdDev<VecStandardDeviation_Sse41>;
#endif
#if __has_include("VecStats.h")
    t.ComputeRms = Rms<VecEuclideanNorm_Sse41>;
#endif
#if __has_include("VecStats.h")
    t.MaxInPlace = WithSource<VecMaxInPlace_Sse41>;
#endif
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
    t.MulScalar = WithConstant<VecMulConstInPlace_Sse41>;
#endif
#if __has_include("VecArith.h")
    t.DivInPlace = WithSource<VecDivInPlace_Sse41>;
#endif
#if __has_include("VecArith.h")
    t.AbsInPlace = InPlace<VecAbsInPlace_Sse41>;
#endif
#if __has_include("VecArith.h")
    t.ExpInPlace = InPlace<VecExpInPlace_Sse41>;
#endif
#if __has_include("VecArith.h")
    t.SqrtInPlace = InPlace<VecSqrtInPlace_Sse41>;
#endif
#if __has_include("VecArith.h")
    t.LogFloored = LogFloored<VecReplaceBelow_Sse41, VecLnInPlace_Sse41>;
#endif
#if __has_include("VecStats.h")
    t.DotProduct = Dot<VecDotProduct_Sse41>;
#endif
    t.ReplaceBelow = Threshold<VecReplaceBelow_Sse41>;
    t.ReplaceAbove = Threshold<VecReplaceAbove_Sse41>;
#if __has_include("VecStats.h")
    t.ComplexMulInPlace = ComplexMul<VecMulPackedSpectrumInPlace_Sse41>;
#endif
#if __has_include("VecStats.h")
    t.ComputePhase = Phase<VecComplexPhase_Sse41>;
#endif
#if __has_include("VecArith.h")
    t.ComputeMagnitude = Magnitude<VecComplexMagnitude_Sse41>;
#endif
    t.WrapPhase = WrapPhaseBlocksOf4;
#if __has_include("VecSineCosine.h")
    t.ComputeSinCos = SinCos<VecSineCosine_Sse41>;
#endif
#if __has_include("CtrvfFFTSSE4.h")
    t.CreateFFT = CreateFFTSSE4;
#endif
#if __has_include("CtrvfFFTSSE4.h")
    t.DestroyFFT = DestroyFFTSSE4;
#endif
    return kCpuLevelSSE42;
}
