/*
 * Runs one test body over several builds of the same vector kernels and checks exactly what they
 * wrote. StatsCopies() holds a function-pointer table with one row per build; a suite
 * parameterised by row index reads its row through StatsCopyTest, which skips the row when the
 * processor lacks the instruction set, and StatsCopyName labels the test from the same index. A
 * test builds PlacedFloats operands at an offset from StatsOffsets(), passes data() to one of the
 * row's pointers, then reads Values() and GuardsIntact(). FloatBits lets results be compared by
 * bit pattern.
 */
#pragma once

#include "VecSse2.h"
#include "VecStats.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

// The three instruction-set copies of the reductions, extrema, phase and
// packed-spectrum product as one table, so every test body runs over each
// copy this processor can execute; then the SSE2 build of the SSE3 copy
// (row kStatsSse2Row), which the vector table's SSE2 level runs on processors
// without SSE3. That build holds only the operations the table calls: its
// members for the others are null, and the suites that use them stop at the
// three copies (kStatsCopyCount).
struct StatsCopy
{
    const char* name;
    // Asked at run time, before a kernel of the row is called. The lambdas in the table capture
    // nothing, which is what lets them convert to this plain pointer.
    bool (*supported)();
    KernelStatus_t (*mean) (const float*, int, float*, int);
    KernelStatus_t (*stdDev) (const float*, int, float*, int);
    KernelStatus_t (*norm) (const float*, int, float*);
    KernelStatus_t (*dot) (const float*, const float*, int, float*);
    KernelStatus_t (*maxWithIndex) (const float*, int, float*, int*);
    KernelStatus_t (*minWithIndex) (const float*, int, float*, int*);
    KernelStatus_t (*maxValue) (const float*, int, float*);
    KernelStatus_t (*minValue) (const float*, int, float*);
    KernelStatus_t (*maxInPlace) (const float*, float*, int);
    KernelStatus_t (*phase) (const float*, float*, int);
    KernelStatus_t (*mulPacked) (const float*, float*, int);
    // Members no operation of the engine calls.
    void (*minInPlace) (const float*, float*, int);
    void (*phaseSplit) (const float*, const float*, float*, int);
    void (*complexMul) (const float*, const float*, float*, int);
    void (*normInfI16) (const int16_t*, int, int32_t*);
    void (*normL1I16) (const int16_t*, int, int32_t*);
    void (*normL2SqI16) (const int16_t*, int, int64_t*);
    void (*diffInfI16) (const int16_t*, const int16_t*, int, int64_t*);
    void (*diffL1I16) (const int16_t*, const int16_t*, int, int64_t*);
    void (*diffL2SqI16) (const int16_t*, const int16_t*, int, int64_t*);
    void (*normInf) (const float*, int, float*);
    void (*normL1) (const float*, int, float*);
    void (*diffInf) (const float*, const float*, int, float*);
    void (*diffL1) (const float*, const float*, int, float*);
    void (*diffL2Sq) (const float*, const float*, int, float*);
    void (*normInfD) (const double*, int, double*);
    void (*normL1D) (const double*, int, double*);
    void (*normL2SqD) (const double*, int, double*);
    void (*diffInfD) (const double*, const double*, int, double*);
    void (*diffL1D) (const double*, const double*, int, double*);
    void (*diffL2SqD) (const double*, const double*, int, double*);
};

// Expands to 17 initialisers that fill normInfI16 to diffL2SqD by position. Neighbours such as
// normInfI16 and normL1I16 share a type, so a swapped pair still compiles and shows up only as
// wrong results; keep this order equal to the member order.
#define TRV_TEST_NORMS(S)                                                                                            \
    VecNormInfInt16Kernel##S, VecNormL1Int16Kernel##S, VecNormL2SquaredInt16Kernel##S, VecNormDiffInfInt16Kernel##S, \
        VecNormDiffL1Int16Kernel##S, VecNormDiffL2SquaredInt16Kernel##S, VecNormInfKernel##S, VecNormL1Kernel##S,    \
        VecNormDiffInfKernel##S, VecNormDiffL1Kernel##S, VecNormDiffL2SquaredKernel##S, VecNormInfDoubleKernel##S,   \
        VecNormL1DoubleKernel##S, VecNormL2SquaredDoubleKernel##S, VecNormDiffInfDoubleKernel##S,                    \
        VecNormDiffL1DoubleKernel##S, VecNormDiffL2SquaredDoubleKernel##S

inline const std::vector<StatsCopy>& StatsCopies()
{
    // Built on the first call and kept until the program ends, so references into it stay valid.
    // kStatsCopyCount and kStatsSse2Row depend on the row order, so a row inserted before "Sse2"
    // changes both. The Sse3 lambdas give their kernels the exact member signature; the second
    // converts the int count to uint32_t.
    static const std::vector<StatsCopy> copies = {
        { "Avx", []
          { return __builtin_cpu_supports ("avx") != 0; },
          VecMean_Avx,
          VecStandardDeviation_Avx,
          VecEuclideanNorm_Avx,
          VecDotProduct_Avx,
          VecMaxWithIndex_Avx,
          VecMinWithIndex_Avx,
          VecMax_Avx,
          VecMin_Avx,
          VecMaxInPlace_Avx,
          VecComplexPhase_Avx,
          VecMulPackedSpectrumInPlace_Avx,
          VecMinInPlaceKernel_Avx,
          VecPhaseSplitKernel_Avx,
          VecComplexMulKernel_Avx,
          TRV_TEST_NORMS (_Avx) },
        { "Sse41", []
          { return __builtin_cpu_supports ("sse4.1") != 0; },
          VecMean_Sse41,
          VecStandardDeviation_Sse41,
          VecEuclideanNorm_Sse41,
          VecDotProduct_Sse41,
          VecMaxWithIndex_Sse41,
          VecMinWithIndex_Sse41,
          VecMax_Sse41,
          VecMin_Sse41,
          VecMaxInPlace_Sse41,
          VecComplexPhase_Sse41,
          VecMulPackedSpectrumInPlace_Sse41,
          VecMinInPlaceKernel_Sse41,
          VecPhaseSplitKernel_Sse41,
          VecComplexMulKernel_Sse41,
          TRV_TEST_NORMS (_Sse41) },
        { "Sse3", []
          { return __builtin_cpu_supports ("sse3") != 0; },
          VecMean_Sse3,
          VecStandardDeviation_Sse3,
          VecEuclideanNorm_Sse3,
          VecDotProduct_Sse3,
          VecMaxWithIndex_Sse3,
          VecMinWithIndex_Sse3,
          VecMaxValue_Sse3,
          VecMinValue_Sse3,
          VecMaxInPlace_Sse3,
          VecComplexPhase_Sse3,
          VecMulPackedSpectrumInPlace_Sse3,
          VecMinInPlaceKernel_Sse3,
          [] (const float* re, const float* im, float* dst, int len)
          { VecComplexPhaseSplitKernel_Sse3 (re, im, dst, len); },
          [] (const float* a, const float* b, float* dst, int n)
          { VecMulComplexKernel_Sse3 (a, b, dst, static_cast<uint32_t> (n)); },
          TRV_TEST_NORMS (_Sse3) },
        { "Sse2", []
          { return __builtin_cpu_supports ("sse2") != 0; },
          VecMean_Sse2,
          VecStandardDeviation_Sse2,
          VecEuclideanNorm_Sse2,
          VecDotProduct_Sse2,
          VecMaxWithIndex_Sse2,
          VecMinWithIndex_Sse2,
          VecMaxValue_Sse2,
          VecMinValue_Sse2,
          VecMaxInPlace_Sse2,
          VecComplexPhase_Sse2,
          VecMulPackedSpectrumInPlace_Sse2,
          nullptr, nullptr, nullptr,
          nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
          nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr },
    };
    return copies;
}

// A suite over rows 0 to 2 never meets a null member; one that includes row 3 may call only mean
// to mulPacked.
constexpr int kStatsCopyCount = 3;
constexpr int kStatsSse2Row = 3;

#undef TRV_TEST_NORMS

// Fixture parameterised by the index of a copy; skips copies the processor lacks.
class StatsCopyTest : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        // A skip raised in SetUp keeps the test body from running, so kernels the processor cannot
        // execute are not reached.
        if (! Copy().supported())
            GTEST_SKIP() << Copy().name << " is not supported by this processor";
    }
    // The parameter is an unchecked subscript, so suites must be instantiated with values from 0
    // to 3.
    const StatsCopy& Copy() const { return StatsCopies()[static_cast<size_t> (GetParam())]; }
};

inline std::string StatsCopyName (const ::testing::TestParamInfo<int>& info)
{
    // Row names become part of the test name, so they must stay unique and use only letters,
    // digits and underscores.
    return StatsCopies()[static_cast<size_t> (info.param)].name;
}

// Floats placed at any byte offset from a 64-byte boundary (including offsets
// that are not a multiple of 4), with sentinel bytes on both sides. Elements
// are read and written through memcpy because such addresses are misaligned.
class PlacedFloats
{
public:
    // Equal to the allocation's alignment, so adding it in front leaves byteOffset alone to decide
    // the alignment of the first element.
    static constexpr size_t kGuard = 64;

    PlacedFloats (const std::vector<float>& values, size_t byteOffset)
        : count (values.size()), offset (kGuard + byteOffset)
    {
        // aligned_alloc wants a size that is a multiple of the alignment, so the sum is rounded
        // up. Five floats at byte offset 4 start at 68 and end at 88; 88 + 64 + 63 = 215 becomes
        // 192, leaving 104 guard bytes behind them.
        total = (offset + count * sizeof (float) + kGuard + 63) / 64 * 64;
        storage = static_cast<unsigned char*> (std::aligned_alloc (64, total));
        if (storage == nullptr)
            throw std::bad_alloc();
        // Fills the whole block before the values go in, so the bytes outside them hold the
        // pattern GuardsIntact() looks for.
        std::memset (storage, 0xA5, total);
        // An empty vector may return a null data(), which memcpy must not receive even for zero
        // bytes.
        if (count > 0)
            std::memcpy (storage + offset, values.data(), count * sizeof (float));
    }
    ~PlacedFloats() { std::free (storage); }
    // The object owns its block; a copied pointer would be freed twice.
    PlacedFloats (const PlacedFloats&) = delete;
    PlacedFloats& operator= (const PlacedFloats&) = delete;

    // May be misaligned for float, so pass it to a kernel and read the elements back through
    // Values().
    float* data() { return reinterpret_cast<float*> (storage + offset); }

    std::vector<float> Values() const
    {
        std::vector<float> v (count);
        if (count > 0)
            std::memcpy (v.data(), storage + offset, count * sizeof (float));
        return v;
    }

    bool GuardsIntact() const
    {
        // Covers the rounding slack as well as the two guards, so the check reaches the end of the
        // block.
        for (size_t i = 0; i < total; ++i)
            if ((i < offset || i >= offset + count * sizeof (float)) && storage[i] != 0xA5)
                return false;
        return true;
    }

private:
    size_t count, offset, total = 0;
    unsigned char* storage = nullptr;
};

inline uint32_t FloatBits (float f)
{
    uint32_t u;
    // Copying the bits keeps apart values that == merges, such as 0.0f (0x00000000) and -0.0f
    // (0x80000000), and lets a NaN match itself.
    std::memcpy (&u, &f, sizeof u);
    return u;
}

// Byte offsets every test walks: each 4-byte position within a 32-byte
// boundary, and one that is not a multiple of 4.
inline const std::vector<size_t>& StatsOffsets()
{
    // At offset 1 no element is ever aligned, so stepping float by float towards a 16- or 32-byte
    // boundary never arrives there.
    static const std::vector<size_t> offsets = { 0, 4, 8, 12, 16, 20, 24, 28, 1 };
    return offsets;
}
