#pragma once

#include "KernelStatus.h"

#include <stdint.h>

// Real-input FFT of N = 2^order floats, in an AVX, an SSE4.1 and an SSE3 copy.
//
// Use: RealFftQuerySizes_* reports three byte counts (plan memory, init buffer,
// work buffer; each already holds 32 bytes of slack, because every block is
// used from its first 32-byte boundary). The caller allocates them,
// RealFftInitPlan_* builds the plan inside the plan memory, and then
// RealFftForwardToPacked_* / RealFftInverseFromPacked_* run on every hop.
//
// Layout: the forward transform writes a packed real spectrum of N floats:
// X(0), X(N/2), Re X(1), Im X(1), ..., Re X(N/2-1), Im X(N/2-1), with
// X(j) = sum x(n) exp(-2 pi i jn/N). The inverse reads that layout. Under
// scaling flag 8 (the foundation's choice) neither direction is normalised, so
// a forward and an inverse transform return N times the input.
//
// Ownership and threads: the plan lives in caller memory and is only read by
// the transforms; one plan may serve several threads at once when each call
// has its own dst and work buffer. The init buffer is needed only while the
// plan of an order above 10 is built. Nothing here locks or throws. The
// transforms allocate only when the plan needs a work buffer and the caller
// passes none (the foundation always passes one), so the audio path never
// allocates.
//
// Instruction sets: each copy uses only its own set; the SSE3 copy's codelets,
// passes and medium transforms use nothing above SSE2 (they are compiled for
// SSE2), so they also serve processors without SSE3.
//
// Statuses: 0 done; -8 null pointer; -9 a needed work buffer could not be
// allocated; -15 order outside the range this build serves; -16 scaling flag
// other than 1, 2, 4, 8; -17 the plan memory holds no ready plan of this copy.
//
// Orders served: 0 to 29 in every copy. Up to 19 (AVX), 18 (SSE4.1) and 17
// (SSE3) the codelet and medium paths run; above, the large-order path of
// RealFftLarge.h, plugged in at one call point per entry point (the functions
// LargeOrder* in each copy's RealFft_*.cpp); the size query adds the two split
// tables, the header and the slack to that path's share of the sizes.

// Scaling flag given to the size query and the plan initialisation.
using RealFftScaling_t = int32_t;
enum : RealFftScaling_t
{
    kRealFftScaleForward = 1, // forward multiplied by 1/N
    kRealFftScaleInverse = 2, // inverse multiplied by 1/N
    kRealFftScaleSymmetric = 4, // both multiplied by about 1/sqrt(N)
    kRealFftNoScaling = 8, // neither: the foundation's choice
};

// The plan header, 136 bytes at the first 32-byte boundary of the plan memory,
// followed by the tables it points to. Opaque to the foundation (it only holds
// the pointer); written once by RealFftInitPlan_* and only read afterwards.
struct RealFftPlan
{
    int32_t kindTag; // 6 for a ready plan; the transforms refuse any other value
    int32_t order; // 0 .. 29
    int32_t scaleForward; // 1 when the forward result is multiplied by scaleFactor
    int32_t scaleInverse; // 1 when the inverse result is multiplied by scaleFactor
    float scaleFactor; // 1/N (flags 1, 2), about 1/sqrt(N) (flag 4), 0 (flag 8)
    int32_t hint; // the caller's hint, kept and never read
    int32_t workBytes; // bytes of work buffer a transform needs (0 on the codelet paths)
    int32_t copyTag; // the copy that built the plan; each copy refuses the others' plans
    void* zeroSlot;
    int32_t* bitReverseTable; // medium orders: the bit-reversal table of order - 1
    float* radixTwiddles; // medium orders: twiddles of the complex passes of order - 1
    void* zeroSlots1[2];
    float* forwardSplitTwiddles; // read by the forward real-signal pass
    float* inverseSplitTwiddles; // read by the inverse real-signal pass
    void* zeroSlots2[3];
    float* levelTwiddles[3]; // large orders only
};
static_assert (sizeof (RealFftPlan) == 136, "the plan header is 136 bytes");

constexpr int32_t kRealFftPlanKindTag = 6;
// copyTag of a ready plan: its tables and paths differ by copy (an AVX plan of
// a large order has level twiddles the SSE3 copy does not build), so a plan
// serves only the copy that built it.
constexpr int32_t kRealFftPlanCopyTagAvx = 1;
constexpr int32_t kRealFftPlanCopyTagSse41 = 2;
constexpr int32_t kRealFftPlanCopyTagSse3 = 3;

// ---------------------------------------------------------------------------
// Entry points (the foundation's SIMD FFT classes call these).

[[nodiscard]] KernelStatus_t RealFftQuerySizes_Avx (int order, int scalingFlag, int hint, int* planBytes, int* initBytes, int* workBytes);
[[nodiscard]] KernelStatus_t RealFftInitPlan_Avx (RealFftPlan** plan, int order, int scalingFlag, int hint, void* planMemory, void* initBuffer);
[[nodiscard]] KernelStatus_t RealFftForwardToPacked_Avx (const float* src, float* dst, const RealFftPlan* plan, void* workBuffer);
[[nodiscard]] KernelStatus_t RealFftInverseFromPacked_Avx (const float* src, float* dst, const RealFftPlan* plan, void* workBuffer);

[[nodiscard]] KernelStatus_t RealFftQuerySizes_Sse41 (int order, int scalingFlag, int hint, int* planBytes, int* initBytes, int* workBytes);
[[nodiscard]] KernelStatus_t RealFftInitPlan_Sse41 (RealFftPlan** plan, int order, int scalingFlag, int hint, void* planMemory, void* initBuffer);
[[nodiscard]] KernelStatus_t RealFftForwardToPacked_Sse41 (const float* src, float* dst, const RealFftPlan* plan, void* workBuffer);
[[nodiscard]] KernelStatus_t RealFftInverseFromPacked_Sse41 (const float* src, float* dst, const RealFftPlan* plan, void* workBuffer);

[[nodiscard]] KernelStatus_t RealFftQuerySizes_Sse3 (int order, int scalingFlag, int hint, int* planBytes, int* initBytes, int* workBytes);
[[nodiscard]] KernelStatus_t RealFftInitPlan_Sse3 (RealFftPlan** plan, int order, int scalingFlag, int hint, void* planMemory, void* initBuffer);
[[nodiscard]] KernelStatus_t RealFftForwardToPacked_Sse3 (const float* src, float* dst, const RealFftPlan* plan, void* workBuffer);
[[nodiscard]] KernelStatus_t RealFftInverseFromPacked_Sse3 (const float* src, float* dst, const RealFftPlan* plan, void* workBuffer);

// ---------------------------------------------------------------------------
// Kernels under the entry points, shared with the large-order path and the
// tests. None of them checks its arguments: the entry points have.

// Small transforms: real ones of 2^j samples between samples and the packed
// spectrum; complex ones of 2^j interleaved values, forward exp(-2 pi i/2^j),
// inverse exp(+2 pi i/2^j), unnormalised. Any 4-byte alignment; dst may equal
// src. Scaled ones multiply by scale once per float.
using FftCodeletFn = void (*) (const float* src, float* dst);
using FftScaledCodeletFn = void (*) (const float* src, float* dst, float scale);

// One constant array of codelet addresses per copy and direction, four
// sub-arrays in a row: real entries by order 0..5 (5 is never selected: order
// 5 runs the half-size complex path), real scaled ones, then complex and
// complex scaled entries by complex order 0..ComplexOrders-1 (7 in the AVX
// copy: 26 entries; 6 in the SSE copies: 24 entries, complex scaled entry c
// at flat position 18 + c). The entry points select real[order] for orders up
// to 4 and complex[order - 1] for the small orders above.
template <int ComplexOrders>
struct FftCodeletTable
{
    FftCodeletFn real[6];
    FftScaledCodeletFn realScaled[6];
    FftCodeletFn complex[ComplexOrders];
    FftScaledCodeletFn complexScaled[ComplexOrders];
};
using FftCodeletTableAvx = FftCodeletTable<7>;
using FftCodeletTableSse = FftCodeletTable<6>;

extern const FftCodeletTableAvx FftForwardCodeletTable_Avx;
extern const FftCodeletTableAvx FftInverseCodeletTable_Avx;
extern const FftCodeletTableSse FftForwardCodeletTable_Sse41;
extern const FftCodeletTableSse FftInverseCodeletTable_Sse41;
extern const FftCodeletTableSse FftForwardCodeletTable_Sse3;
extern const FftCodeletTableSse FftInverseCodeletTable_Sse3;

// Shared by every copy: they only copy.
void RealFftOrder0 (const float* src, float* dst);
void CplxFftOrder0 (const float* src, float* dst);

// sin(2 pi i / 1024) for i = 0 .. 256 in single precision: the quarter-wave
// table of every plan up to order 10.
extern const float SineTable1024[257];

// Bit-reversal table of sub-order k >= 2: entry i = 2 rev(i) over k - 2 bits
// for i < 2^(k-2), then a terminating 0. Returns the 32-byte aligned end.
int32_t* FftBuildBitReverseTable (int32_t k, int32_t* dst);

// Work buffer of a transform called without one: 32-byte aligned, at least
// bytes long, null for bytes <= 0 or when memory is exhausted.
void* FftAllocWorkBuffer (int32_t bytes);
void FftFreeWorkBuffer (void* block);

// Per copy: plan builders, the medium-order complex transforms, the
// real-signal passes and the header zero fill (Avx, Sse41, Sse3).
#define TRV_REALFFT_DECLARE_COPY(S)                                                                                                                   \
    [[nodiscard]] KernelStatus_t ZeroBytes_##S (void* dst, int32_t bytes);                                                                            \
    float* FftBuildSineTable_##S (int32_t order, float* dst);                                                                                         \
    float* FftBuildForwardSplitTwiddles_##S (int32_t order, const float* sineTable, int32_t sineOrder, float* dst);                                   \
    float* FftBuildInverseSplitTwiddles_##S (int32_t order, const float* sineTable, int32_t sineOrder, float* dst);                                   \
    float* FftBuildRadixTwiddles_##S (int32_t k, const float* sineTable, int32_t sineOrder, float* dst);                                              \
    void CplxFftForwardMedium_##S (const float* src, float* dst, int64_t n, const float* radixTwiddles, const int32_t* bitReverseTable, float* work); \
    void CplxFftInverseMedium_##S (const float* src, float* dst, int64_t n, const float* radixTwiddles, const int32_t* bitReverseTable, float* work); \
    void RealFftForwardPostProcess_##S (float* data, int32_t halfN, int32_t direction, const float* forwardSplitTwiddles);                            \
    void RealFftInversePreProcess_##S (const float* src, float* dst, int32_t halfN, int32_t direction, const float* inverseSplitTwiddles);

TRV_REALFFT_DECLARE_COPY (Avx)
TRV_REALFFT_DECLARE_COPY (Sse41)
TRV_REALFFT_DECLARE_COPY (Sse3)
#undef TRV_REALFFT_DECLARE_COPY
