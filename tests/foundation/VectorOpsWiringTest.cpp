// Which routine each entry of each level's table is. The copies of the kernel
// library agree in value, so a table that installs another copy's kernel (or a
// kernel the level's processor cannot run) passes every numeric test on a
// processor that has that copy; only the addresses tell.

#include "CtrvfFFTAVX.h"
#include "CtrvfFFTSSE2.h"
#include "CtrvfFFTSSE3.h"
#include "CtrvfFFTSSE4.h"
#include "TrvfKernelAdapters.h"
#include "TrvfVectorOps.h"
#include "TrvfVectorOpsLevels.h"
#include "VecArith.h"
#include "VecBasic.h"
#include "VecSineCosine.h"
#include "VecSse2.h"
#include "VecStats.h"
#include "VectorOpsLevels.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// Slot i of the table is labelled with name i when the test below reads the table as an array, so
// this order has to follow the member order of TrvfVectorOps_t. The names only reach failure
// messages: a swapped pair would mislabel a mismatch, not hide it.
const char* const kEntryNames[] = {
    "AllocFloats",
    "FreeFloats",
    "SetZero",
    "FindMax",
    "FindMin",
    "ComputeMean",
    "ComputeStdDev",
    "ComputeRms",
    "MaxInPlace",
    "AddInPlace",
    "AddScalar",
    "SubInPlace",
    "MulInPlace",
    "MulScalar",
    "DivInPlace",
    "MulAddInPlace",
    "AbsInPlace",
    "ExpInPlace",
    "SqrtInPlace",
    "LogFloored",
    "DotProduct",
    "ReplaceBelow",
    "ReplaceAbove",
    "PackSpectrum",
    "UnpackSpectrum",
    "ComplexAddInPlace",
    "ComplexMulInPlace",
    "NoOperation",
    "ComputePhase",
    "ComplexMulAddInPlace",
    "ComputeMagnitude",
    "ConjugateInPlace",
    "WrapPhase",
    "ComputeSinCos",
    "RealIndex",
    "ImagIndex",
    "CreateFFT",
    "DestroyFFT",
};
constexpr int kEntries = sizeof (kEntryNames) / sizeof (kEntryNames[0]);
// Holds only if the struct has the size of kEntries function pointers, which the test relies on
// when it copies the table into arrays of that length. It catches a missing name, not a wrong
// order.
static_assert (sizeof (TrvfVectorOps_t) == kEntries * sizeof (void (*)()), "one name per entry");

// The entries every SIMD level takes from one copy, by the copy's suffix.
#define TRV_COPY_ENTRIES(t, S)                                        \
    t.SetZero = InPlace<VecSetZero##S>;                               \
    t.FindMax = FindMax<VecMaxWithIndex##S>;                          \
    t.FindMin = FindMin<VecMinWithIndex##S>;                          \
    t.ComputeMean = Mean<VecMean##S>;                                 \
    t.ComputeStdDev = StdDev<VecStandardDeviation##S>;                \
    t.ComputeRms = Rms<VecEuclideanNorm##S>;                          \
    t.MaxInPlace = WithSource<VecMaxInPlace##S>;                      \
    t.MulScalar = WithConstant<VecMulConstInPlace##S>;                \
    t.DivInPlace = WithSource<VecDivInPlace##S>;                      \
    t.AbsInPlace = InPlace<VecAbsInPlace##S>;                         \
    t.ExpInPlace = InPlace<VecExpInPlace##S>;                         \
    t.SqrtInPlace = InPlace<VecSqrtInPlace##S>;                       \
    t.LogFloored = LogFloored<VecReplaceBelow##S, VecLnInPlace##S>;   \
    t.DotProduct = Dot<VecDotProduct##S>;                             \
    t.ReplaceBelow = Threshold<VecReplaceBelow##S>;                   \
    t.ReplaceAbove = Threshold<VecReplaceAbove##S>;                   \
    t.ComplexMulInPlace = ComplexMul<VecMulPackedSpectrumInPlace##S>; \
    t.ComputePhase = Phase<VecComplexPhase##S>;                       \
    t.ComputeMagnitude = Magnitude<VecComplexMagnitude##S>;           \
    t.ComputeSinCos = SinCos<VecSineCosine##S>;

// Add, add-constant, subtract, multiply and multiply-accumulate.
#define TRV_ARITH_ENTRIES(t, S)                        \
    t.AddInPlace = WithSource<VecAddInPlace##S>;       \
    t.AddScalar = WithConstant<VecAddConstInPlace##S>; \
    t.SubInPlace = WithSource<VecSubInPlace##S>;       \
    t.MulInPlace = WithSource<VecMulInPlace##S>;       \
    t.MulAddInPlace = MulAdd<VecMulAccumulate##S>;

// Copies the generic table by value, because TrvfVectorOps is one shared table that the next
// set-up overwrites. SetupVectorOps (-2) goes before each request for a level, since a repeated
// plain set-up keeps the level already there.
TrvfVectorOps_t GenericTable()
{
    SetupVectorOps (-2);
    SetupVectorOps (kCpuLevelGeneric);
    const TrvfVectorOps_t t = TrvfVectorOps;
    SetupVectorOps (-2);
    return t;
}

// The table each level must install: the generic routines where the level
// keeps them, else the adapter over the named kernel entry point.
TrvfVectorOps_t ExpectedTable (int level)
{
    using namespace TrvfKernelAdapters;
    // Entries the switch leaves alone, such as FreeFloats, PackSpectrum, ConjugateInPlace and
    // RealIndex, are thereby expected to stay generic at every level.
    TrvfVectorOps_t t = GenericTable();
    switch (level)
    {
        // A 256-bit register holds 8 floats, or 32 bytes, which matches the allocator and the
        // phase-wrapping block expected here.
        case kCpuLevelAVX:
            TRV_COPY_ENTRIES (t, _Avx)
            TRV_ARITH_ENTRIES (t, _Avx)
            t.AllocFloats = AllocFloatsAligned32;
            t.WrapPhase = WrapPhaseBlocksOf8;
            // Create and destroy change together in each case, so an FFT object goes back to the
            // copy that made it.
            t.CreateFFT = CreateFFTAVX;
            t.DestroyFFT = DestroyFFTAVX;
            break;
        case kCpuLevelSSE42:
            TRV_COPY_ENTRIES (t, _Sse41)
            TRV_ARITH_ENTRIES (t, _Sse41)
            t.AllocFloats = AllocFloatsAligned16;
            t.WrapPhase = WrapPhaseBlocksOf4;
            t.CreateFFT = CreateFFTSSE4;
            t.DestroyFFT = DestroyFFTSSE4;
            break;
        // Both levels take the arithmetic group from the _Sse41 copy and the other group from
        // _Sse3; keeping the groups in separate macros is what allows this mix.
        case kCpuLevelSSE3:
        case kCpuLevelSSE2:
            TRV_COPY_ENTRIES (t, _Sse3)
            TRV_ARITH_ENTRIES (t, _Sse41)
            t.AllocFloats = AllocFloatsAligned16;
            t.WrapPhase = WrapPhaseBlocksOf4;
            t.CreateFFT = CreateFFTSSE3;
            t.DestroyFFT = DestroyFFTSSE3;
            // These assignments must follow the macros, since they overwrite what those stored.
            // SetZero, MulScalar, DivInPlace, both Replace entries, ComputeMagnitude and
            // ComputeSinCos are not overwritten and stay on the _Sse3 copy.
            if (level == kCpuLevelSSE2)
            {
                // The SSE3 copy's kernels of these entries execute SSE3
                // instructions: the SSE2 level runs their SSE2 builds.
                t.FindMax = FindMax<VecMaxWithIndex_Sse2>;
                t.FindMin = FindMin<VecMinWithIndex_Sse2>;
                t.ComputeMean = Mean<VecMean_Sse2>;
                t.ComputeStdDev = StdDev<VecStandardDeviation_Sse2>;
                t.ComputeRms = Rms<VecEuclideanNorm_Sse2>;
                t.MaxInPlace = WithSource<VecMaxInPlace_Sse2>;
                t.AbsInPlace = InPlace<VecAbsInPlace_Sse2>;
                t.ExpInPlace = InPlace<VecExpInPlace_Sse2>;
                t.SqrtInPlace = InPlace<VecSqrtInPlace_Sse2>;
                // Only the logarithm changes copy here; the floor stays with _Sse3, as the
                // ReplaceBelow entry does. Each pair of kernels is its own template instance, so
                // the pair has to match exactly.
                t.LogFloored = LogFloored<VecReplaceBelow_Sse3, VecLnInPlace_Sse2>;
                t.DotProduct = Dot<VecDotProduct_Sse2>;
                t.ComplexMulInPlace = ComplexMul<VecMulPackedSpectrumInPlace_Sse2>;
                t.ComputePhase = Phase<VecComplexPhase_Sse2>;
                t.CreateFFT = CreateFFTSSE2;
                t.DestroyFFT = DestroyFFTSSE2;
            }
            break;
        // The generic level ends up here and expects the generic table untouched.
        default:
            break;
    }
    return t;
}

using VectorOpsWiring = VectorOpsLevelTest;

TEST_P (VectorOpsWiring, EveryEntryIsTheRoutineOfItsLevel)
{
    const TrvfVectorOps_t expected = ExpectedTable (GetParam());
    // Building the expectation installed other levels: cap the table again.
    SetupVectorOps (-2);
    SetupVectorOps (GetParam());
    ASSERT_EQ (GetVectorOpsLevel(), GetParam());
    const TrvfVectorOps_t& actual = TrvfVectorOps;
    // The members have different function types and cannot be indexed, so their bytes are copied
    // into arrays of one pointer type. The pointers are only compared, never called through that
    // type.
    void (*want[kEntries])();
    void (*got[kEntries])();
    std::memcpy (want, &expected, sizeof want);
    std::memcpy (got, &actual, sizeof got);
    for (int i = 0; i < kEntries; ++i)
    {
        // Entries expected to stay generic are compared with what the same set-up function
        // installed, so a null there would equal itself; this separate check catches it.
        EXPECT_NE (got[i], nullptr) << "entry " << i << " " << kEntryNames[i];
        EXPECT_EQ (got[i], want[i]) << "entry " << i << " " << kEntryNames[i];
    }
}

INSTANTIATE_TEST_SUITE_P (Levels, VectorOpsWiring, ::testing::ValuesIn (AvailableVectorOpsLevels()), VectorOpsLevelName);

} // namespace
