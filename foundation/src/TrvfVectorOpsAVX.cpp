// The AVX level of the vector table: adapters over the AVX copy of the
// kernel library.

#include "CtrvfFFTAVX.h"
#include "TrvfKernelAdapters.h"
#include "TrvfVectorOps.h"
#include "TrvfVectorOpsLevels.h"
#include "VecArith.h"
#include "VecBasic.h"
#include "VecSineCosine.h"
#include "VecStats.h"

// Replaces only part of the table. FreeFloats, the spectrum packing, ComplexAddInPlace,
// ComplexMulAddInPlace and ConjugateInPlace, among others, keep their earlier values, so
// InstallVectorOpsGen has to run first, as it does in SetupVectorOps. Running it afterwards would
// put the generic routines back.
int InstallVectorOpsAVX()
{
    using namespace TrvfKernelAdapters;
    TrvfVectorOps_t& t = TrvfVectorOps;
    // Blocks aligned for the 32-byte loads of the AVX loops.
    t.AllocFloats = AllocFloatsAligned32;
    t.SetZero = InPlace<VecSetZero_Avx>;
    t.FindMax = FindMax<VecMaxWithIndex_Avx>;
    t.FindMin = FindMin<VecMinWithIndex_Avx>;
    t.ComputeMean = Mean<VecMean_Avx>;
    t.ComputeStdDev = StdDev<VecStandardDeviation_Avx>;
    t.ComputeRms = Rms<VecEuclideanNorm_Avx>;
    t.MaxInPlace = WithSource<VecMaxInPlace_Avx>;
    // The generic ComplexAddInPlace calls this entry through the table, so complex addition
    // changes to the AVX kernel as well.
    t.AddInPlace = WithSource<VecAddInPlace_Avx>;
    t.AddScalar = WithConstant<VecAddConstInPlace_Avx>;
    t.SubInPlace = WithSource<VecSubInPlace_Avx>;
    t.MulInPlace = WithSource<VecMulInPlace_Avx>;
    t.MulAddInPlace = MulAdd<VecMulAccumulate_Avx>;
    t.MulScalar = WithConstant<VecMulConstInPlace_Avx>;
    t.DivInPlace = WithSource<VecDivInPlace_Avx>;
    t.AbsInPlace = InPlace<VecAbsInPlace_Avx>;
    t.ExpInPlace = InPlace<VecExpInPlace_Avx>;
    t.SqrtInPlace = InPlace<VecSqrtInPlace_Avx>;
    t.LogFloored = LogFloored<VecReplaceBelow_Avx, VecLnInPlace_Avx>;
    t.DotProduct = Dot<VecDotProduct_Avx>;
    t.ReplaceBelow = Threshold<VecReplaceBelow_Avx>;
    t.ReplaceAbove = Threshold<VecReplaceAbove_Avx>;
    t.ComplexMulInPlace = ComplexMul<VecMulPackedSpectrumInPlace_Avx>;
    t.ComputePhase = Phase<VecComplexPhase_Avx>;
    t.ComputeMagnitude = Magnitude<VecComplexMagnitude_Avx>;
    t.WrapPhase = WrapPhaseBlocksOf8;
    t.ComputeSinCos = SinCos<VecSineCosine_Avx>;
    // Creation and destruction are replaced as a pair, so that an FFT object goes back to the
    // level that made it; one still alive across a change of level would not.
    t.CreateFFT = CreateFFTAVX;
    t.DestroyFFT = DestroyFFTAVX;
    return kCpuLevelAVX;
}
