#pragma once

#include "KernelStatus.h"

#include <cmath>

// Adapters from the vector table's argument order to the kernel library's.
// Each is a template over one kernel entry point, so that every level's table
// gets its own instance for its own instruction-set copy and most instances
// compile to a single jump. The kernels' statuses are dropped: every caller
// of the table passes valid arrays, and a refused call writes nothing.
//
// Where a kernel refuses a count (0 or less; below 2 for the standard
// deviation) and so would leave a scalar result unwritten, the adapter writes
// the value the generic routine gives, so that no level hands back an
// uninitialised result.
namespace TrvfKernelAdapters
{
constexpr float kPi = 3.14159265358979323846f;
constexpr float kFindStart = 1e37f;

using InPlaceKernel = KernelStatus_t (*) (float* srcDst, int len);
using SourceKernel = KernelStatus_t (*) (const float* src, float* srcDst, int len);
using ConstKernel = KernelStatus_t (*) (float value, float* srcDst, int len);
using MulAccumulateKernel = KernelStatus_t (*) (const float* src1, const float* src2, float* srcDst, int len);
using ThresholdKernel = KernelStatus_t (*) (float* srcDst, int len, float level, float value);
using ExtremumKernel = KernelStatus_t (*) (const float* src, int len, float* value, int* index);
using HintedStatKernel = KernelStatus_t (*) (const float* src, int len, float* result, int hint);
using NormKernel = KernelStatus_t (*) (const float* src, int len, float* result);
using DotKernel = KernelStatus_t (*) (const float* src1, const float* src2, int len, float* result);
using ComplexKernel = KernelStatus_t (*) (const float* src, float* dst, int len);
using SinCosKernel = KernelStatus_t (*) (const float* src, float* sinDst, float* cosDst, int len);

// (p, n): SetZero, AbsInPlace, ExpInPlace, SqrtInPlace.
template <InPlaceKernel K>
void InPlace (float* p, int n)
{
    (void) K (p, n);
}

// (dst, src, n) -> (src, dst, n): MaxInPlace, AddInPlace, SubInPlace,
// MulInPlace, DivInPlace.
template <SourceKernel K>
void WithSource (float* dst, const float* src, int n)
{
    (void) K (src, dst, n);
}

// (dst, c, n) -> (c, dst, n): AddScalar, MulScalar.
template <ConstKernel K>
void WithConstant (float* dst, float c, int n)
{
    (void) K (c, dst, n);
}

template <MulAccumulateKernel K>
void MulAdd (float* acc, const float* a, const float* b, int n)
{
    (void) K (a, b, acc, n);
}

// (p, threshold, value, n) -> (p, n, threshold, value): ReplaceBelow, ReplaceAbove.
template <ThresholdKernel K>
void Threshold (float* p, float threshold, float value, int n)
{
    (void) K (p, n, threshold, value);
}

// The floor replaces NaN elements too, so the logarithm never sees one.
template <ThresholdKernel ReplaceBelowK, InPlaceKernel LnK>
void LogFloored (float* p, float threshold, float value, int n)
{
    (void) ReplaceBelowK (p, n, threshold, value);
    (void) LnK (p, n);
}

// The table promises that NaN never wins, which the kernel library's searches
// keep; the table reports the index too, so these always pass an index pointer.
template <ExtremumKernel K>
void FindMax (const float* p, float* maxValue, int* maxIndex, int n)
{
    if (n <= 0)
    {
        *maxValue = -kFindStart;
        *maxIndex = 0;
        return;
    }
    (void) K (p, n, maxValue, maxIndex);
}

template <ExtremumKernel K>
void FindMin (const float* p, float* minValue, int* minIndex, int n)
{
    if (n <= 0)
    {
        *minValue = kFindStart;
        *minIndex = 0;
        return;
    }
    (void) K (p, n, minValue, minIndex);
}

// Hint 1: single-precision partial sums in blocks folded into double.
template <HintedStatKernel K>
void Mean (const float* p, float* mean, int n)
{
    if (n <= 0)
    {
        *mean = 0.0f;
        return;
    }
    (void) K (p, n, mean, 1);
}

template <HintedStatKernel K>
void StdDev (const float* p, float* stdDev, int n)
{
    if (n < 2)
    {
        *stdDev = 0.0f;
        return;
    }
    (void) K (p, n, stdDev, 1);
}

// The Euclidean norm over the root of the count.
template <NormKernel K>
void Rms (const float* p, float* rms, int n)
{
    if (n <= 0)
    {
        *rms = 0.0f;
        return;
    }
    float norm = 0.0f;
    (void) K (p, n, &norm);
    *rms = norm / std::sqrt (static_cast<float> (n));
}

template <DotKernel K>
void Dot (const float* a, const float* b, float* result, int n)
{
    if (n <= 0)
    {
        *result = 0.0f;
        return;
    }
    (void) K (a, b, n, result);
}

// The kernel multiplies packed spectra of 2 * nBins floats directly.
template <SourceKernel K>
void ComplexMul (float* dst, const float* src, int nBins)
{
    (void) K (src, dst, 2 * nBins);
}

// The kernel takes the value at frequency 0 and the one at N/2 as bin 0's
// real and imaginary parts; bin 0's own answer is written afterwards. The
// packed input is only read, so several threads may share it.
template <ComplexKernel K>
void Phase (float* phase, const float* packed, int nBins)
{
    if (nBins <= 0)
        return;
    (void) K (packed, phase, nBins);
    phase[0] = kPi;
}

template <ComplexKernel K>
void Magnitude (float* mag, const float* packed, int nBins)
{
    if (nBins <= 0)
        return;
    // Read before the kernel writes: mag may be the packed array itself.
    const float dc = packed[0];
    (void) K (packed, mag, nBins);
    mag[0] = std::fabs (dc);
}

template <SinCosKernel K>
void SinCos (float* sinOut, float* cosOut, const float* x, int n)
{
    (void) K (x, sinOut, cosOut, n);
}
} // namespace TrvfKernelAdapters
