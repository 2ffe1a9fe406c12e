#pragma once

#include "KernelStatus.h"
#include "RealFft.h"

#include <cstdint>

// The large-order path of the real FFT: complex transforms of 2^k interleaved
// single-precision values for the sub-orders that do not fit the medium
// transform (AVX 19..28, SSE4.1 18..28, SSE3 17..28), and the kernels it is
// built from, in the AVX (_Avx), SSE4.1 (_Sse41) and SSE3 (_Sse3) copies.
//
// How it works: the whole array is put into bit-reversed order (64 x 64 tiles
// through the work buffer from sub-order 19, or 20 in the SSE3 copy); then it
// is 2^s rows of 2^(k-s) values, each row a leaf transformed on its own by the
// block transform (or by one more level of the same scheme when the leaf is
// still too long); then the remaining s stages run column-wise on tiles of 2^t
// values gathered into the work buffer. Between the leaves and the last
// scatter the data is in split blocks of L values (L real parts, then L
// imaginary parts; L = 8 in the AVX copy, 4 in the SSE copies).
//
// Conventions: forward X_j = sum z_n exp(-2 pi i jn/M), inverse with +; no
// normalisation except the plan's scale factor, applied once per value on the
// innermost leaves. Every twiddle comes from tables built once with the plan;
// no transform computes a sine or cosine, allocates, locks or throws. Kernels
// check nothing (their callers validate); only the CopyBytes entries return a
// status. All functions are reentrant: one set of tables may serve several
// threads at once when each call has its own data and work buffer.
//
// Memory: the tables live in the caller's plan memory (sizes from
// LargeFftSizes_*), the transforms use only the caller's work buffer
// (workBytes, 32-byte aligned).

// Tables of one large-order transform, and what the drivers read of a plan.
struct LargeFftTables
{
    int32_t workBytes = 0; // bytes of work buffer a transform needs
    int32_t scaleForward = 0; // non-zero: the forward result is multiplied by scaleFactor
    int32_t scaleInverse = 0; // the same for the inverse
    float scaleFactor = 0.0f;
    int32_t* bitReverseTable = nullptr; // tile offsets + swap list, or the plain table below the tiled threshold
    float* radixTwiddles = nullptr; // radix twiddles of the innermost leaf's block transform
    float* levelTwiddles[3] = { nullptr, nullptr, nullptr }; // column twiddles per level depth (0 outermost)
};

// Table builders the large-order plan borrows from the medium path: the radix
// twiddle table of a 2^k-point block transform in the copy's pass schedule,
// and the plain bit-reversal table of sub-order k. Each returns the 32-byte
// aligned end of what it wrote.
struct LargeFftBuilders
{
    float* (*radixTwiddles) (int32_t k, const float* sineTable, int32_t sineOrder, float* dst) = nullptr;
    int32_t* (*bitReverseTable) (int32_t k, int32_t* dst) = nullptr;
};

// How a copy splits its sub-orders. Each copy has its own constant layout
// (LargeOrderLayout_*); tests pass smaller ones to reach the nested levels
// without gigabyte arrays.
struct LargeOrderLayout
{
    int8_t split[29]; // s by sub-order k: the bits done by the level's column passes (0: not on this path)
    int8_t tile[29]; // t by sub-order k: a column tile holds 2^t values
    int32_t leafLimit; // a block of at most this sub-order is a leaf
    int32_t tiledFrom; // first sub-order with the tiled bit reversal
    int32_t tiledCopyUpTo; // out of place, tiledFrom..this: tiled copying permutation; above: copy, then in place
    int32_t plainCopyUpTo; // out of place below tiledFrom, up to this: plain copying permutation; above: copy, then in place
    int32_t chunkValues; // values per chunk of the copy before an in-place permutation
};

// The split bits s and tile bits t of each sub-order k (entry[k][0], [k][1];
// 0, 0 where the copy's large path does not serve k): the same values as the
// copy's layout, which the size query, plan builder and drivers read.
struct LargeOrderSplitRows
{
    int32_t entry[29][2];
};

// ---------------------------------------------------------------------------
// Shared by all copies (baseline code).

// 2^(k - 2b) tile offsets (entry i = 2^b rev(i)), then the swap list of one
// 2^b x 2^b tile; returns the 32-byte aligned end. b is always 6.
int32_t* FftBuildBlockedBitReverseTables (int32_t k, int32_t b, int32_t* dst);
// Swap list of an a-bit reversal of 2^a values taken as 2 x 2^(a-2) x 2 (pairs
// (4j, 4 rev(j)) for j < rev(j), a 0, the fixed points 4j downward, a 0).
// a < 2 writes nothing and returns dst; else returns the aligned end after
// 2^(a-2) + 1 entries.
int32_t* FftBuildBitReverseSwapList (int32_t a, int32_t* dst);

// ---------------------------------------------------------------------------
// Per copy. The declarations are repeated with each suffix.
#define TRV_LARGE_FFT_DECLARE(S)                                                                                                                                                                                                 \
    /* Tiles: rows of cols values, row r at src + r * stride (values); cols a multiple of 16 (AVX) or 8. */                                                                                                                      \
    void FftGatherTile##S (const float* src, float* tile, int32_t stride, int32_t rows, int32_t cols);                                                                                                                           \
    /* interleave 1 turns split blocks into interleaved values while writing; 0 copies unchanged. */                                                                                                                             \
    void FftScatterTile##S (float* dst, const float* tile, int32_t stride, int32_t rows, int32_t cols, int32_t interleave);                                                                                                      \
    /* In-place column passes over a tile in split blocks: g groups of radix legs h values apart. */                                                                                                                             \
    void FftForwardRadix8Pass##S (float* data, float* data2, int32_t h, int32_t g, const float* twiddles);                                                                                                                       \
    void FftInverseRadix8Pass##S (float* data, float* data2, int32_t h, int32_t g, const float* twiddles);                                                                                                                       \
    /* g = 1: the last pass of a tile, with stored factors for the first half of its positions. */                                                                                                                               \
    void FftForwardRadix4Pass##S (float* data, float* data2, int32_t h, int32_t g, const float* twiddles);                                                                                                                       \
    void FftInverseRadix4Pass##S (float* data, float* data2, int32_t h, int32_t g, const float* twiddles);                                                                                                                       \
    /* 12-bit reversal of the 4096 values of a tile by the swap list of FftBuildBitReverseSwapList (12). */                                                                                                                      \
    void FftPermuteTileBySwapList##S (float* tile, int64_t n, const int32_t* list);                                                                                                                                              \
    /* Plain bit reversal of n >= 16 values with the table of the medium path (entry i = 2 rev(i), k - 2 bits). */                                                                                                               \
    void FftBitReversePermuteInPlace##S (float* data, int64_t n, const int32_t* table);                                                                                                                                          \
    void FftBitReversePermuteCopy##S (const float* src, float* dst, int64_t n, const int32_t* table);                                                                                                                            \
    /* Validating byte copy: -8 for a null pointer (tested first), -6 for byteCount <= 0, else 0. */                                                                                                                             \
    [[nodiscard]] KernelStatus_t CopyBytes##S (const void* src, void* dst, int32_t byteCount);                                                                                                                                   \
    /* The copy's layout, plan table sizes (bytes, each a multiple of 32 as the plan lays them out). */                                                                                                                          \
    const LargeOrderLayout* LargeOrderLayout##S();                                                                                                                                                                               \
    extern const LargeOrderSplitRows LargeOrderSplitTable##S;                                                                                                                                                                    \
    /* The three entries below refuse what the layout cannot run (-15: k outside 4..28, a split of 1, a leaf */                                                                                                                  \
    /* below 16 values, tiles narrower than two vectors or wider than the block, a split of 2 with tiles */                                                                                                                      \
    /* narrower than the block, more than three levels, the tiled bit reversal below 2^12 values, no copy */                                                                                                                     \
    /* chunk, plan or work sizes beyond 32 bits, or a sine table coarser than 2^k), -8 for null pointers. */                                                                                                                     \
    /* A split of 0 makes the level a radix-2 pass loop over the whole block (no leaves, no tiles). */                                                                                                                           \
    [[nodiscard]] KernelStatus_t LargeFftSizes##S (int32_t k, const LargeOrderLayout* layout, int32_t* planBytes, int32_t* initBytes, int32_t* workBytes);                                                                       \
    /* Builds the tables at dst (bit reversal, leaf radix twiddles, level twiddles) and sets tables' pointers */                                                                                                                 \
    /* and workBytes; *end (if not null) receives the aligned end. layout null: the copy's own. */                                                                                                                               \
    [[nodiscard]] KernelStatus_t LargeFftBuildTables##S (LargeFftTables* tables, int32_t k, const float* sineTable, int32_t sineOrder, void* dst, const LargeFftBuilders* builders, const LargeOrderLayout* layout, void** end); \
    /* The transform of 2^k values from src to dst (src may be dst); work holds workBytes, 32-byte aligned. */                                                                                                                   \
    [[nodiscard]] KernelStatus_t LargeFftRun##S (const LargeFftTables* tables, const float* src, float* dst, int32_t k, float* work, int32_t inverse, const LargeOrderLayout* layout);                                           \
    /* Radix-2 pass loops over n interleaved values in bit-reversed order, in place: twiddles are the n/2 pairs */                                                                                                               \
    /* (cos, -sin) of 2 pi j/n; form 1 leaves interleaved values, any other form split blocks (n >= L). Scalar; */                                                                                                               \
    /* an n that is not a power of two leaves data as it is. */                                                                                                                                                                  \
    void CplxFftForwardRadix2Passes##S (float* data, int64_t n, const float* twiddles, int32_t form);                                                                                                                            \
    void CplxFftInverseRadix2Passes##S (float* data, int64_t n, const float* twiddles, int32_t form);                                                                                                                            \
    /* Siblings of the permutations for elements of 4, 8 and 16 bytes (no arithmetic; n a power of two). By the */                                                                                                               \
    /* swap list of FftBuildBitReverseSwapList (log2 n): in place (n < 4 does nothing) or copying (n < 8 directly). */                                                                                                           \
    void FftPermuteTileBySwapListW4##S (float* data, int64_t n, const int32_t* swapList);                                                                                                                                        \
    void FftPermuteTileBySwapListW4Twin##S (float* data, int64_t n, const int32_t* swapList);                                                                                                                                    \
    void FftPermuteTileBySwapListW8Narrow##S (float* data, int64_t n, const int32_t* swapList);                                                                                                                                  \
    void FftPermuteTileBySwapListW8Wide##S (float* data, int64_t n, const int32_t* swapList);                                                                                                                                    \
    void FftPermuteTileBySwapListW16##S (float* data, int64_t n, const int32_t* swapList);                                                                                                                                       \
    void FftPermuteTileBySwapListCopyW4##S (const float* src, float* dst, int64_t n, const int32_t* swapList);                                                                                                                   \
    void FftPermuteTileBySwapListCopyW8##S (const float* src, float* dst, int64_t n, const int32_t* swapList);                                                                                                                   \
    /* By the medium path's bit-reversal table of log2 n (n = 8, or n >= 16). */                                                                                                                                                 \
    void FftBitReversePermuteInPlaceW4##S (float* data, int64_t n, const int32_t* table);                                                                                                                                        \
    void FftBitReversePermuteInPlaceW8##S (float* data, int64_t n, const int32_t* table);                                                                                                                                        \
    void FftBitReversePermuteInPlaceW16##S (float* data, int64_t n, const int32_t* table);                                                                                                                                       \
    void FftBitReversePermuteCopyW4##S (const float* src, float* dst, int64_t n, const int32_t* table);                                                                                                                          \
    void FftBitReversePermuteCopyW8##S (const float* src, float* dst, int64_t n, const int32_t* table);                                                                                                                          \
    void FftBitReversePermuteCopyW16##S (const float* src, float* dst, int64_t n, const int32_t* table);                                                                                                                         \
    /* What the real FFT's entry points call for the large orders (sub-order k = order - 1, k in the copy's range): */                                                                                                           \
    /* this path's share of the plan, init and work sizes (the entry adds the split tables and header; init is 0), */                                                                                                            \
    void RealFftLargeOrderSizes##S (int32_t k, int32_t* planBytes, int32_t* initBytes, int32_t* workBytes);                                                                                                                      \
    void RealFftLargeOrderSizesLevel##S (int32_t k, int32_t depth, int32_t* planBytes, int32_t* initBytes, int32_t* workBytes);                                                                                                  \
    /* the tables, built at dst (header start + 136), setting bitReverseTable, radixTwiddles, levelTwiddles and */                                                                                                               \
    /* workBytes; returns the aligned end, where the split twiddles go; initEnd is not used, */                                                                                                                                  \
    void* FftPlanLargeOrder##S (RealFftPlan* plan, int32_t k, const float* sineTable, int32_t sineOrder, void* dst, void* initEnd);                                                                                              \
    void* FftPlanLargeOrderLevel##S (RealFftPlan* plan, int32_t k, const float* sineTable, int32_t sineOrder, int32_t depth, void* dst, void* initEnd);                                                                          \
    /* and the transforms of 2^k values (src may be dst), scaled by the plan; a level works in place on a */                                                                                                                     \
    /* bit-reversed slice and leaves split blocks. */                                                                                                                                                                            \
    void CplxFftForwardLarge##S (const RealFftPlan* plan, const float* src, float* dst, int32_t k, float* work);                                                                                                                 \
    void CplxFftInverseLarge##S (const RealFftPlan* plan, const float* src, float* dst, int32_t k, float* work);                                                                                                                 \
    void CplxFftForwardLargeLevel##S (const RealFftPlan* plan, float* data, int32_t k, int32_t depth, float* work);                                                                                                              \
    void CplxFftInverseLargeLevel##S (const RealFftPlan* plan, float* data, int32_t k, int32_t depth, float* work);

TRV_LARGE_FFT_DECLARE (_Avx)
TRV_LARGE_FFT_DECLARE (_Sse41)
TRV_LARGE_FFT_DECLARE (_Sse3)
#undef TRV_LARGE_FFT_DECLARE

// Block transforms: n values (a power of two, at least 16) already in
// bit-reversed order, transformed in place with the copy's radix twiddle
// table of sub-order log2(n). interleavedOutput 1: interleaved natural-order
// result; any other value: split blocks (8 values in the AVX copy, 4 in the
// SSE copies). work (8 n bytes, 32-byte aligned) is used when data is not
// aligned to 32 (AVX) or 16 (SSE) bytes. Fewer than 16 values (a power of
// two) are transformed without table or work; a count that is not a power
// of two, or above 2^28, leaves data as it is.
void CplxFftForwardBlock_Avx (float* data, int64_t n, const float* radixTwiddles, float* work, int32_t interleavedOutput);
void CplxFftInverseBlock_Avx (float* data, int64_t n, const float* radixTwiddles, float* work, int32_t interleavedOutput);
void CplxFftForwardBlock_Sse41 (float* data, int64_t n, const float* radixTwiddles, float* work, int32_t interleavedOutput);
void CplxFftInverseBlock_Sse41 (float* data, int64_t n, const float* radixTwiddles, float* work, int32_t interleavedOutput);
// The SSE3 copy's twins (SSE3 pass schedule, split blocks of 4; nothing
// beyond SSE2).
void CplxFftForwardBlock_Sse3 (float* data, int64_t n, const float* radixTwiddles, float* work, int32_t interleavedOutput);
void CplxFftInverseBlock_Sse3 (float* data, int64_t n, const float* radixTwiddles, float* work, int32_t interleavedOutput);

// Split tiles of the SSE copies: for each row r and each 8 columns c, the
// tile holds A[c..c+3], B[c..c+3], A[c+4..c+7], B[c+4..c+7] of the rows
// srcA + r stride and srcB + r stride (stride in floats; cols a multiple of 8;
// tile 16-byte aligned). The scatter writes them back.
void FftGatherSplitTile_Sse41 (const float* srcA, const float* srcB, float* tile, int64_t stride, int32_t rows, int32_t cols);
void FftScatterSplitTile_Sse41 (float* dstA, float* dstB, const float* tile, int64_t stride, int32_t rows, int32_t cols);
void FftGatherSplitTile_Sse3 (const float* srcA, const float* srcB, float* tile, int64_t stride, int32_t rows, int32_t cols);
void FftScatterSplitTile_Sse3 (float* dstA, float* dstB, const float* tile, int64_t stride, int32_t rows, int32_t cols);

// Split-complex forms of the copies' transforms, with the medium path's
// tables of sub-order log2 n (radix twiddles of the copy's own schedule):
// MediumSplit: natural order in and out, n a power of two >= 8 in the SSE
// copies (8 directly, without tables or work) and 64 .. 262144 in the AVX
// copy, dst may be src, work 8n bytes 32-byte aligned; BlockSplit: in place,
// input in bit-reversed order, n >= 64 (AVX: n >= 4096). Powers of two below
// 8 (MediumSplit) or 16 (BlockSplit) are transformed directly, without tables
// or work; a count that is not a power of two, or above 2^28, leaves the
// arrays as they are.
#define TRV_LARGE_SPLIT_DECLARE(S)                                                                                                                                                              \
    void CplxFftForwardMediumSplit##S (const float* srcRe, const float* srcIm, float* dstRe, float* dstIm, int32_t n, const float* radixTwiddles, const int32_t* bitReverseTable, float* work); \
    void CplxFftInverseMediumSplit##S (const float* srcRe, const float* srcIm, float* dstRe, float* dstIm, int32_t n, const float* radixTwiddles, const int32_t* bitReverseTable, float* work); \
    void CplxFftForwardBlockSplit##S (float* re, float* im, int64_t n, const float* radixTwiddles, float* work);                                                                                \
    void CplxFftInverseBlockSplit##S (float* re, float* im, int64_t n, const float* radixTwiddles, float* work);
TRV_LARGE_SPLIT_DECLARE (_Avx)
TRV_LARGE_SPLIT_DECLARE (_Sse41)
TRV_LARGE_SPLIT_DECLARE (_Sse3)
#undef TRV_LARGE_SPLIT_DECLARE

// The pieces of an 8n-point transform (SSE4.1): SubTransforms writes block t
// (values t n .. t n + n - 1, split blocks of 4) = n-point transform of source
// values 8 l + t, t = 0 .. 3 (n >= 64; work 32n bytes when dst is not 16-byte
// aligned or is src; the Split form runs in dst, which must be aligned).
// FinalRadix8 combines eight such blocks B_r (block r at value r L):
// dst[k + q L] = sum_r exp(-+2 pi i r q/8) W^(r k) B_r[k] for k < count, W =
// exp(-2 pi i/(8L)), with the final-pass slice of the radix table of 8L.
void CplxFftForwardSubTransforms_Sse41 (const float* src, float* dst, int64_t n, const float* radixTwiddles, const int32_t* bitReverseTable, float* work);
void CplxFftInverseSubTransforms_Sse41 (const float* src, float* dst, int64_t n, const float* radixTwiddles, const int32_t* bitReverseTable, float* work);
void CplxFftForwardSubTransformsSplit_Sse41 (const float* srcRe, const float* srcIm, float* dst, int64_t n, const float* radixTwiddles, const int32_t* bitReverseTable);
void CplxFftInverseSubTransformsSplit_Sse41 (const float* srcRe, const float* srcIm, float* dst, int64_t n, const float* radixTwiddles, const int32_t* bitReverseTable);
void CplxFftForwardFinalRadix8_Sse41 (const float* src, float* dst, int64_t L, int64_t count, const float* twiddles);
void CplxFftInverseFinalRadix8_Sse41 (const float* src, float* dst, int64_t L, int64_t count, const float* twiddles);
void CplxFftForwardFinalRadix8Split_Sse41 (const float* src, float* dstRe, float* dstIm, int64_t L, int32_t count, const float* twiddles);
void CplxFftInverseFinalRadix8Split_Sse41 (const float* src, float* dstRe, float* dstIm, int64_t L, int32_t count, const float* twiddles);

// Cache-aware byte copies of the SSE copies: dst is returned; byteCount >= 1.
void* CopyBytesKernel_Sse41 (const void* src, void* dst, int32_t byteCount);
void* CopyBytesKernel_Sse3 (const void* src, void* dst, int32_t byteCount);

// Largest second- or third-level cache the processor reports through its leaf-2
// descriptors (0: none), divided by the cores of the package when asked. The
// processor query is replaceable so tests reach every branch; null restores
// CPUID. Returns the previous query.
using LargeCopyCpuidFn = void (*) (int32_t leaf, int32_t subLeaf, int32_t regs[4]);
int64_t LargeCopyCacheBytes (int32_t divideByCores);
LargeCopyCpuidFn LargeCopySetCpuid (LargeCopyCpuidFn fn);
