// The SSE3 level of the vector table, adapters over the SSE3 copy of the
// kernel library, and the SSE2 level built on it.

#include "CtrvfFFTSSE2.h"
#include "CtrvfFFTSSE3.h"
#include "TrvfKernelAdapters.h"
#include "TrvfVectorOps.h"
#include "TrvfVectorOpsLevels.h"
#include "VecArith.h"
#include "VecBasic.h"
#include "VecSineCosine.h"
#include "VecSse2.h"
#include "VecStats.h"

// The entries whose kernels use nothing beyond SSE2 (and are compiled for
// SSE2 alone): both levels install them. The SSE4.1 copy's entries of add,
// add-constant, subtract, multiply and multiply-accumulate are SSE2 code; the
// SSE3 copy has none of its own.
static void InstallSse2Entries (TrvfVectorOps_t& t)
{
    using namespace TrvfKernelAdapters;
    t.AllocFloats = AllocFloatsAligned16;
    t.SetZero = InPlace<VecSetZero_Sse3>;
    t.AddInPlace = WithSource<VecAddInPlace_Sse41>;
    t.AddScalar = WithConstant<VecAddConstInPlace_Sse41>;
    t.SubInPlace = WithSource<VecSubInPlace_Sse41>;
    t.MulInPlace = WithSource<VecMulInPlace_Sse41>;
    t.MulAddInPlace = MulAdd<VecMulAccumulate_Sse41>;
    t.MulScalar = WithConstant<VecMulConstInPlace_Sse3>;
    t.DivInPlace = WithSource<VecDivInPlace_Sse3>;
    t.ReplaceBelow = Threshold<VecReplaceBelow_Sse3>;
    t.ReplaceAbove = Threshold<VecReplaceAbove_Sse3>;
    t.ComputeMagnitude = Magnitude<VecComplexMagnitude_Sse3>;
    t.WrapPhase = WrapPhaseBlocksOf4;
}

int InstallVectorOpsSSE3()
{
    using namespace TrvfKernelAdapters;
    TrvfVectorOps_t& t = TrvfVectorOps;
    InstallSse2Entries (t);
    t.FindMax = FindMax<VecMaxWithIndex_Sse3>;
    t.FindMin = FindMin<VecMinWithIndex_Sse3>;
    t.ComputeMean = Mean<VecMean_Sse3>;
    t.ComputeStdDev = StdDev<VecStandardDeviation_Sse3>;
    t.ComputeRms = Rms<VecEuclideanNorm_Sse3>;
    t.MaxInPlace = WithSource<VecMaxInPlace_Sse3>;
    t.AbsInPlace = InPlace<VecAbsInPlace_Sse3>;
    t.ExpInPlace = InPlace<VecExpInPlace_Sse3>;
    t.SqrtInPlace = InPlace<VecSqrtInPlace_Sse3>;
    t.LogFloored = LogFloored<VecReplaceBelow_Sse3, VecLnInPlace_Sse3>;
    t.DotProduct = Dot<VecDotProduct_Sse3>;
    t.ComplexMulInPlace = ComplexMul<VecMulPackedSpectrumInPlace_Sse3>;
    t.ComputePhase = Phase<VecComplexPhase_Sse3>;
    t.ComputeSinCos = SinCos<VecSineCosine_Sse3>;
    t.CreateFFT = CreateFFTSSE3;
    t.DestroyFFT = DestroyFFTSSE3;
    return kCpuLevelSSE3;
}

// The SSE2 level serves processors without SSE3 with the SSE3 level's table
// and an FFT object of its own. Every kernel it reaches is compiled for SSE2
// alone: the SSE3 copy's kernels that need nothing more (the common entries
// above), and, where the SSE3 copy's kernel executes SSE3 instructions or is
// compiled with kernels that do (the extrema, statistics, dot product, phase,
// packed-spectrum product, absolute value, exponential, square root and
// logarithm), the SSE2 build of the same code, which gives the same results. The FFT object runs the SSE3 copy's
// transforms, which are SSE2 code throughout.
int InstallVectorOpsSSE2()
{
    using namespace TrvfKernelAdapters;
    TrvfVectorOps_t& t = TrvfVectorOps;
    InstallSse2Entries (t);
    t.FindMax = FindMax<VecMaxWithIndex_Sse2>;
    t.FindMin = FindMin<VecMinWithIndex_Sse2>;
    t.ComputeMean = Mean<VecMean_Sse2>;
    t.ComputeStdDev = StdDev<VecStandardDeviation_Sse2>;
    t.ComputeRms = Rms<VecEuclideanNorm_Sse2>;
    t.MaxInPlace = WithSource<VecMaxInPlace_Sse2>;
    t.AbsInPlace = InPlace<VecAbsInPlace_Sse2>;
    t.ExpInPlace = InPlace<VecExpInPlace_Sse2>;
    t.SqrtInPlace = InPlace<VecSqrtInPlace_Sse2>;
    t.LogFloored = LogFloored<VecReplaceBelow_Sse3, VecLnInPlace_Sse2>;
    t.DotProduct = Dot<VecDotProduct_Sse2>;
    t.ComplexMulInPlace = ComplexMul<VecMulPackedSpectrumInPlace_Sse2>;
    t.ComputePhase = Phase<VecComplexPhase_Sse2>;
    t.ComputeSinCos = SinCos<VecSineCosine_Sse3>;
    t.CreateFFT = CreateFFTSSE2;
    t.DestroyFFT = DestroyFFTSSE2;
    return kCpuLevelSSE2;
}
