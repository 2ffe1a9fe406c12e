// The SSE4.2 level of the vector table: adapters over the SSE4.1 copy of the
// kernel library.

#include "CtrvfFFTSSE4.h"
#include "TrvfKernelAdapters.h"
#include "TrvfVectorOps.h"
#include "TrvfVectorOpsLevels.h"
#include "VecArith.h"
#include "VecBasic.h"
#include "VecSineCosine.h"
#include "VecStats.h"

// Points table entries at SSE4.1 kernels, most of them wrapped in an adapter template that takes
// the kernel as its argument, so the kernel behind each entry is fixed at compile time. Nothing
// here tests the processor, so support must be established before the call. The entries are
// written one by one into the shared table without a lock, so installation has to finish before
// other threads call through it.
int InstallVectorOpsSSE4()
{
    using namespace TrvfKernelAdapters;
    TrvfVectorOps_t& t = TrvfVectorOps;
    t.AllocFloats = AllocFloatsAligned16;
    t.SetZero = InPlace<VecSetZero_Sse41>;
    t.FindMax = FindMax<VecMaxWithIndex_Sse41>;
    t.FindMin = FindMin<VecMinWithIndex_Sse41>;
    t.ComputeMean = Mean<VecMean_Sse41>;
    t.ComputeStdDev = StdDev<VecStandardDeviation_Sse41>;
    t.ComputeRms = Rms<VecEuclideanNorm_Sse41>;
    t.MaxInPlace = WithSource<VecMaxInPlace_Sse41>;
    t.AddInPlace = WithSource<VecAddInPlace_Sse41>;
    t.AddScalar = WithConstant<VecAddConstInPlace_Sse41>;
    t.SubInPlace = WithSource<VecSubInPlace_Sse41>;
    t.MulInPlace = WithSource<VecMulInPlace_Sse41>;
    t.MulAddInPlace = MulAdd<VecMulAccumulate_Sse41>;
    t.MulScalar = WithConstant<VecMulConstInPlace_Sse41>;
    t.DivInPlace = WithSource<VecDivInPlace_Sse41>;
    t.AbsInPlace = InPlace<VecAbsInPlace_Sse41>;
    t.ExpInPlace = InPlace<VecExpInPlace_Sse41>;
    t.SqrtInPlace = InPlace<VecSqrtInPlace_Sse41>;
    // This adapter combines two kernels, the threshold replacement and the logarithm.
    t.LogFloored = LogFloored<VecReplaceBelow_Sse41, VecLnInPlace_Sse41>;
    t.DotProduct = Dot<VecDotProduct_Sse41>;
    t.ReplaceBelow = Threshold<VecReplaceBelow_Sse41>;
    t.ReplaceAbove = Threshold<VecReplaceAbove_Sse41>;
    t.ComplexMulInPlace = ComplexMul<VecMulPackedSpectrumInPlace_Sse41>;
    t.ComputePhase = Phase<VecComplexPhase_Sse41>;
    t.ComputeMagnitude = Magnitude<VecComplexMagnitude_Sse41>;
    t.WrapPhase = WrapPhaseBlocksOf4;
    t.ComputeSinCos = SinCos<VecSineCosine_Sse41>;
    // The two FFT entries change together, so that an object is destroyed by the level that
    // created it.
    t.CreateFFT = CreateFFTSSE4;
    t.DestroyFFT = DestroyFFTSSE4;
    return kCpuLevelSSE42;
}
