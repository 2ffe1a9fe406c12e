#pragma once

#include "KernelStatus.h"

#include <cstdint>

// SSE2 builds of those SSE3-copy operations whose kernels use SSE3
// instructions (lddqu, haddps, haddpd, addsubps, movsldup, movshdup): the same
// code and parameters as the _Sse3 entry points, with those instructions done
// in SSE2, so each gives the _Sse3 entry point's results on processors that
// have SSE2 only. They serve the SSE2 level of the vector table. Contracts,
// statuses and argument orders are those of the _Sse3 entry points
// (VecArith.h, VecStats.h).

[[nodiscard]] KernelStatus_t VecAbsInPlace_Sse2 (float* srcDst, int len);
[[nodiscard]] KernelStatus_t VecSqrtInPlace_Sse2 (float* srcDst, int len);
[[nodiscard]] KernelStatus_t VecExpInPlace_Sse2 (float* srcDst, int len);
[[nodiscard]] KernelStatus_t VecLnInPlace_Sse2 (float* srcDst, int len);
void VecAbsKernel_Sse2 (const float* src, float* dst, int len);
int VecSqrtLoop_Sse2 (const float* src, float* dst, int len);
int VecSqrtKernel_Sse2 (const float* src, float* dst, int len);
int VecSqrtKernel_Sse2 (float* srcDst, int len);
int VecSqrtInPlaceKernel_Sse2 (float* srcDst, int len);
void VecExpKernel_Sse2 (const float* src, float* dst, int len);
int VecLnInPlaceKernel_Sse2 (float* srcDst, int64_t count, void* scratch);

[[nodiscard]] KernelStatus_t VecMean_Sse2 (const float* src, int len, float* mean, int hint);
[[nodiscard]] KernelStatus_t VecStandardDeviation_Sse2 (const float* src, int len, float* result, int hint);
[[nodiscard]] KernelStatus_t VecEuclideanNorm_Sse2 (const float* src, int len, float* result);
[[nodiscard]] KernelStatus_t VecDotProduct_Sse2 (const float* src1, const float* src2, int len, float* result);
[[nodiscard]] KernelStatus_t VecMaxWithIndex_Sse2 (const float* src, int len, float* max, int* index);
[[nodiscard]] KernelStatus_t VecMinWithIndex_Sse2 (const float* src, int len, float* min, int* index);
[[nodiscard]] KernelStatus_t VecMaxValue_Sse2 (const float* src, int len, float* max);
[[nodiscard]] KernelStatus_t VecMinValue_Sse2 (const float* src, int len, float* min);
[[nodiscard]] KernelStatus_t VecMaxInPlace_Sse2 (const float* src, float* srcDst, int len);
[[nodiscard]] KernelStatus_t VecComplexPhase_Sse2 (const float* src, float* dst, int len);
[[nodiscard]] KernelStatus_t VecMulPackedSpectrumInPlace_Sse2 (const float* src, float* srcDst, int len);
