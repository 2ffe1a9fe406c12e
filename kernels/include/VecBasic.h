#pragma once

#include "KernelStatus.h"

#include <cstdint>

// Zeroing, copying and threshold replacement of the kernel library, in the
// AVX (_Avx), SSE4.1 (_Sse41) and SSE3 (_Sse3) copies. The AVX and SSE4.1
// copies run only on processors with their instruction set; the SSE3 copy's
// routines here need only SSE2, so they serve every x86-64 processor.
//
// Entry points (VecSetZero, VecReplaceBelow, VecReplaceAbove) take float
// arrays of len elements with no alignment requirement, check the pointer
// (-8) and then the length (-6, len <= 0) before touching anything, and
// return 0 otherwise. Kernels check no pointers; the zero, fill and copy
// kernels do nothing for a count below 1 (the threshold kernels likewise for
// len below 1). No allocation, no locks, no exceptions; all are reentrant.
// The zero kernels read CPUID (through the CpuFeatures probe) only for fills
// large enough to consider non-temporal stores.

// dst[0 .. len-1] = +0.0.
[[nodiscard]] KernelStatus_t VecSetZero_Avx (float* dst, int len);
[[nodiscard]] KernelStatus_t VecSetZero_Sse41 (float* dst, int len);
[[nodiscard]] KernelStatus_t VecSetZero_Sse3 (float* dst, int len);

// Zero `count` bytes at dst (any alignment) and return dst.
// The AVX kernel uses 32-byte stores and never streams; the streaming one
// uses non-temporal stores (and a final store fence) when count exceeds 2 MB
// and the largest cache size, else behaves as the ordinary one. The SSE
// kernels stream above 512 KB when the fill is at least as large as the
// largest cache that CPUID leaf 2 describes.
void* ZeroBytesKernel_Avx (void* dst, int count);
void* ZeroBytesStreamingKernel_Avx (void* dst, int count);
void* ZeroBytesKernel_Sse41 (void* dst, int count);
void* ZeroBytesKernel_Sse3 (void* dst, int count);

// Fill `count` elements of 4, 2 or 1 bytes at dst with value, by the block
// scheme of ZeroBytesKernel_Avx; a dst not aligned to the element size is
// filled element by element. Nothing happens for count <= 0. Return dst.
void* FillInt32Kernel_Avx (int32_t value, void* dst, int count);
void* FillInt16Kernel_Avx (int16_t value, void* dst, int count);
void* FillBytesKernel_Avx (uint8_t value, void* dst, int count);

// Copy `count` bytes from src to dst, which must not overlap.
// CopyBytesKernel_Avx uses vector moves and returns dst; the string kernel
// uses the processor's string moves (for 32 KB and more) and leaves the
// direction flag as it found it.
void* CopyBytesKernel_Avx (const void* src, void* dst, int count);
void CopyBytesStringKernel_Avx (const void* src, void* dst, int count);

// Every element x that is not >= level (below it, a NaN, or any element under
// a NaN level) becomes value; an element equal to the level stays.
[[nodiscard]] KernelStatus_t VecReplaceBelow_Avx (float* srcDst, int len, float level, float value);
[[nodiscard]] KernelStatus_t VecReplaceBelow_Sse41 (float* srcDst, int len, float level, float value);
[[nodiscard]] KernelStatus_t VecReplaceBelow_Sse3 (float* srcDst, int len, float level, float value);

// Every element x > level becomes value; NaN elements stay, and a NaN level
// replaces nothing.
[[nodiscard]] KernelStatus_t VecReplaceAbove_Avx (float* srcDst, int len, float level, float value);
[[nodiscard]] KernelStatus_t VecReplaceAbove_Sse41 (float* srcDst, int len, float level, float value);
[[nodiscard]] KernelStatus_t VecReplaceAbove_Sse3 (float* srcDst, int len, float level, float value);

// The kernels behind them: dst may be src (each element is read
// before it is written), no other overlap. Level and value are read once.
void VecReplaceBelowKernel_Avx (const float* src, float* dst, int len, const float* level, const float* value);
void VecReplaceBelowKernel_Sse41 (const float* src, float* dst, int len, const float* level, const float* value);
void VecReplaceBelowKernel_Sse3 (const float* src, float* dst, int len, const float* level, const float* value);
void VecReplaceAboveKernel_Sse41 (const float* src, float* dst, int len, const float* level, const float* value);
void VecReplaceAboveKernel_Sse3 (const float* src, float* dst, int len, const float* level, const float* value);
