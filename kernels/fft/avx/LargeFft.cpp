// The large-order FFT path, AVX copy.
#include "RealFftLarge.h"
#include "VecArith.h"
#include "VecBasic.h"

#include <cstdint>
#include <immintrin.h>

namespace kernels::avx
{
#include "shared/large-vec-avx-inl.h"

// Radix-4 passes, with one radix-8 pass at position 4 for odd sub-orders (and
// radix-8 where exactly three bits are left, or in the middle of the small
// transforms of at most 2^11 values).
static int BlockPassRadix (int m, int off)
{
    const int r = m - off;
    if (r == 3)
        return 8;
    if (r <= 4 || off <= 2 || m > 11)
        return (off == 4 && (m & 1) != 0) ? 8 : 4;
    return 8;
}

static constexpr LargeOrderLayout kLayout = {
    { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 8, 8 },
    { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 10, 10, 10, 10, 14, 14, 14, 14, 14, 14 },
    18, // leaf limit
    19, // tiled bit reversal from
    22, // tiled copying permutation up to
    18, // (no sub-order below the tiled threshold)
    1 << 23, // copy chunk: 64 MB
};

static KernelStatus_t CopyBytesChecked (const void* src, void* dst, int32_t byteCount)
{
    if (src == nullptr || dst == nullptr)
        return kKernelNullPointer;
    if (byteCount <= 0)
        return kKernelBadLength;
    // String moves pay off from 32 KB; below, the vector copy is faster.
    if (byteCount < 32768)
        CopyBytesKernel_Avx (src, dst, byteCount);
    else
        CopyBytesStringKernel_Avx (src, dst, byteCount);
    return kKernelOk;
}

// The copy counts bytes in 32 bits: a chunk of 2^28 values or more (a
// layout's own choice) goes through it in pieces of 2^27 values.
static void CopyValues (const float* src, float* dst, int64_t values, int64_t chunk)
{
    constexpr int64_t kMaxPiece = int64_t (1) << 27;
    if (chunk > kMaxPiece)
        chunk = kMaxPiece;
    for (int64_t v = 0; v < values; v += chunk)
    {
        const int64_t n = values - v < chunk ? values - v : chunk;
        (void) CopyBytesChecked (src + 2 * v, dst + 2 * v, int32_t (8 * n));
    }
}

static KernelStatus_t (*const MulConstInPlace) (float, float*, int) = VecMulConstInPlace_Avx;

#include "shared/large-fft-inl.h"
#include "shared/large-permute-inl.h"
#include "shared/large-variants-inl.h"
} // namespace kernels::avx

#define TRV_KSUFFIX _Avx
#define TRV_KNS kernels::avx
#include "shared/large-entries-inl.h"

void CplxFftForwardBlock_Avx (float* data, int64_t n, const float* radixTwiddles, float* work, int32_t interleavedOutput)
{
    kernels::avx::BlockTransformAnyCount<false> (data, n, radixTwiddles, work, interleavedOutput);
    _mm256_zeroupper();
}

void CplxFftInverseBlock_Avx (float* data, int64_t n, const float* radixTwiddles, float* work, int32_t interleavedOutput)
{
    kernels::avx::BlockTransformAnyCount<true> (data, n, radixTwiddles, work, interleavedOutput);
    _mm256_zeroupper();
}

// Split-complex forms: the same transforms as the medium and block paths on
// separate arrays of real and imaginary parts (no caller in the library).
void CplxFftForwardMediumSplit_Avx (const float* srcRe, const float* srcIm, float* dstRe, float* dstIm, int32_t n, const float* radixTwiddles, const int32_t* bitReverseTable, float* work)
{
    kernels::avx::MediumSplit<false> (srcRe, srcIm, dstRe, dstIm, n, radixTwiddles, bitReverseTable, work);
    _mm256_zeroupper();
}

void CplxFftInverseMediumSplit_Avx (const float* srcRe, const float* srcIm, float* dstRe, float* dstIm, int32_t n, const float* radixTwiddles, const int32_t* bitReverseTable, float* work)
{
    kernels::avx::MediumSplit<true> (srcRe, srcIm, dstRe, dstIm, n, radixTwiddles, bitReverseTable, work);
    _mm256_zeroupper();
}

void CplxFftForwardBlockSplit_Avx (float* re, float* im, int64_t n, const float* radixTwiddles, float* work)
{
    kernels::avx::BlockSplit<false> (re, im, n, radixTwiddles, work);
    _mm256_zeroupper();
}

void CplxFftInverseBlockSplit_Avx (float* re, float* im, int64_t n, const float* radixTwiddles, float* work)
{
    kernels::avx::BlockSplit<true> (re, im, n, radixTwiddles, work);
    _mm256_zeroupper();
}
