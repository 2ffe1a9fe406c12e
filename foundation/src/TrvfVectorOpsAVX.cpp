// The AVX level of the vector table: adapters over the AVX copy of the
// kernel library.

#if __has_include("CtrvfFFTAVX.h")
#include "CtrvfFFTAVX.h"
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

int InstallVectorOpsAVX()
{
    using namespace TrvfKernelAdapters;
    TrvfVectorOps_t& t = TrvfVectorOps;
    // Blocks aligned for the 32-byte loads of the AVX loops.
    t.AllocFloats = AllocFloatsAligned32;
    t.SetZero = InPlace<VecSetZero_Avx>;
#if __has_include("VecStats.h")
    t.FindMax = FindMax<VecMaxWithIndex_Avx>;
#endif
#if __has_include("VecStats.h")
    t.FindMin = FindMin<VecMinWithIndex_Avx>;
#endif
#if __has_include("VecStats.h")
    t.ComputeMean = Mean<VecMean_Avx>;
#endif
#if __has_include("VecStats.h")
    t.ComputeStdDev = StdDev<VecStandardDeviation_Avx>;
#endif
#if __has_include("VecStats.h")
    t.ComputeRms = Rms<VecEuclideanNorm_Avx>;
#endif
#if __has_include("VecStats.h")
    t.MaxInPlace = WithSource<VecMaxInPlace_Avx>;
#endif
#if __has_include("VecArith.h")
    t.AddInPlace = WithSource<VecAddInPlace_Avx>;
#endif
#if __has_include("VecArith.h")
    t.AddScalar = WithConstant<VecAddConstInPlace_Avx>;
#endif
#if __has_include("VecArith.h")
    t.SubInPlace = WithSource<VecSubInPlace_Avx>;
#endif
#if __has_include("VecArith.h")
    t.MulInPlace = WithSource<VecMulInPlace_Avx>;
#endif
#if __has_include("VecArith.h")
    t.MulAddInPlace = MulAdd<VecMulAccumulate_Avx>;
#endif
#if __has_include("VecArith.h")
    t.MulScalar = WithConstant<VecMulConstInPlace_Avx>;
#endif
#if __has_include("VecArith.h")
    t.DivInPlace = WithSource<VecDivInPlace_Avx>;
#endif
#if __has_include("VecArith.h")
    t.AbsInPlace = InPlace<VecAbsInPlace_Avx>;
#endif
#if __has_include("VecArith.h")
    t.ExpInPlace = InPlace<VecExpInPlace_Avx>;
#endif
#if __has_include("VecArith.h")
    t.SqrtInPlace = InPlace<VecSqrtInPlace_Avx>;
#endif
#if __has_include("VecArith.h")
    t.LogFloored = LogFloored<VecReplaceBelow_Avx, VecLnInPlace_Avx>;
#endif
#if __has_include("VecStats.h")
    t.DotProduct = Dot<VecDotProduct_Avx>;
#endif
    t.ReplaceBelow = Threshold<VecReplaceBelow_Avx>;
    t.ReplaceAbove = Threshold<VecReplaceAbove_Avx>;
#if __has_include("VecStats.h")
    t.ComplexMulInPlace = ComplexMul<VecMulPackedSpectrumInPlace_Avx>;
#endif
#if __has_include("VecStats.h")
    t.ComputePhase = Phase<VecComplexPhase_Avx>;
#endif
#if __has_include("VecArith.h")
    t.ComputeMagnitude = Magnitude<VecComplexMagnitude_Avx>;
#endif
    t.WrapPhase = WrapPhaseBlocksOf8;
#if __has_include("VecSineCosine.h")
    t.ComputeSinCos = SinCos<VecSineCosine_Avx>;
#endif
#if __has_include("CtrvfFFTAVX.h")
    t.CreateFFT = CreateFFTAVX;
#endif
#if __has_include("CtrvfFFTAVX.h")
    t.DestroyFFT = DestroyFFTAVX;
#endif
    return kCpuLevelAVX;
}
