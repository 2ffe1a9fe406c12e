// The large-order FFT path, SSE4.1 copy.
#include "RealFftLarge.h"
#include "VecArith.h"

#include <cstdint>
#include <immintrin.h>

namespace kernels::sse41
{
#include "shared/large-vec-sse-inl.h"

// Radix-8 passes once the bits left are a multiple of three, radix-4 before.
static int BlockPassRadix (int m, int off) { return (m - off) % 3 == 0 ? 8 : 4; }

static constexpr LargeOrderLayout kLayout = {
    { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 4, 8, 8, 8, 8, 8, 8, 8, 8, 8 },
    { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 10, 10, 14, 14, 14, 14, 14, 14, 14, 14, 14 },
    17, // leaf limit
    19, // tiled bit reversal from
    22, // tiled copying permutation up to
    18, // plain copying permutation up to
    1 << 23, // copy chunk: 64 MB
};

static constexpr int64_t kCopyStreamFrom = 1024 * 1024;
static constexpr bool kCopyDividesByCores = false;
static constexpr int64_t kCopyReadAhead = 64;
static constexpr bool kCopyIsSse3 = false;
static inline __m128i LoadUnaligned128 (const unsigned char* p) { return _mm_loadu_si128 (reinterpret_cast<const __m128i*> (p)); }

// 64-byte blocks from aligned loads of a source Off bytes past a 16-byte
// boundary, each stored vector joining two neighbouring loads. Stops while
// every load still lies inside the source (a block's last load reaches 16 -
// Off bytes past it); returns the bytes copied. dst is 16-byte aligned.
template <int Off>
static int64_t CopyShifted (const unsigned char* s, unsigned char* d, int64_t n)
{
    const unsigned char* a = s - Off;
    __m128i prev = _mm_load_si128 (reinterpret_cast<const __m128i*> (a));
    int64_t done = 0;
    for (; n - done >= 80; done += 64)
        for (int j = 0; j < 64; j += 16)
        {
            const __m128i next = _mm_load_si128 (reinterpret_cast<const __m128i*> (a + done + j + 16));
            _mm_store_si128 (reinterpret_cast<__m128i*> (d + done + j), _mm_alignr_epi8 (next, prev, Off));
            prev = next;
        }
    return done;
}

static int64_t CopyShiftedBlocks (const unsigned char* s, unsigned char* d, int64_t n)
{
    switch (reinterpret_cast<uintptr_t> (s) & 15u)
    {
        case 4:
            return CopyShifted<4> (s, d, n);
        case 8:
            return CopyShifted<8> (s, d, n);
        default:
            return CopyShifted<12> (s, d, n);
    }
}

#include "shared/large-copy-inl.h"
static KernelStatus_t (*const MulConstInPlace) (float, float*, int) = VecMulConstInPlace_Sse41;

#include "shared/large-fft-inl.h"
#include "shared/large-permute-inl.h"
#include "shared/large-variants-inl.h"
} // namespace kernels::sse41

#define TRV_KSUFFIX _Sse41
#define TRV_KNS kernels::sse41
#include "shared/large-entries-inl.h"
#include "shared/large-variants-entries-inl.h"
#include "shared/large-sse-entries-inl.h"

// The two pieces of an 8n-point transform: four n-point sub-transforms of the
// decimated sequences, then the combining radix-8 pass.
void CplxFftForwardSubTransforms_Sse41 (const float* src, float* dst, int64_t n, const float* radixTwiddles, const int32_t* bitReverseTable,
                                        float* work)
{
    kernels::sse41::SubTransforms<false> (src, src + 1, 2, dst, n, radixTwiddles, bitReverseTable, work);
}

void CplxFftInverseSubTransforms_Sse41 (const float* src, float* dst, int64_t n, const float* radixTwiddles, const int32_t* bitReverseTable,
                                        float* work)
{
    kernels::sse41::SubTransforms<true> (src, src + 1, 2, dst, n, radixTwiddles, bitReverseTable, work);
}

void CplxFftForwardSubTransformsSplit_Sse41 (const float* srcRe, const float* srcIm, float* dst, int64_t n, const float* radixTwiddles,
                                             const int32_t* bitReverseTable)
{
    kernels::sse41::SubTransforms<false> (srcRe, srcIm, 1, dst, n, radixTwiddles, bitReverseTable, dst);
}

void CplxFftInverseSubTransformsSplit_Sse41 (const float* srcRe, const float* srcIm, float* dst, int64_t n, const float* radixTwiddles,
                                             const int32_t* bitReverseTable)
{
    kernels::sse41::SubTransforms<true> (srcRe, srcIm, 1, dst, n, radixTwiddles, bitReverseTable, dst);
}

void CplxFftForwardFinalRadix8_Sse41 (const float* src, float* dst, int64_t L, int64_t count, const float* twiddles)
{
    kernels::sse41::FinalRadix8<false> (src, dst, nullptr, true, L, count, twiddles);
}

void CplxFftInverseFinalRadix8_Sse41 (const float* src, float* dst, int64_t L, int64_t count, const float* twiddles)
{
    kernels::sse41::FinalRadix8<true> (src, dst, nullptr, true, L, count, twiddles);
}

void CplxFftForwardFinalRadix8Split_Sse41 (const float* src, float* dstRe, float* dstIm, int64_t L, int32_t count, const float* twiddles)
{
    kernels::sse41::FinalRadix8<false> (src, dstRe, dstIm, false, L, count, twiddles);
}

void CplxFftInverseFinalRadix8Split_Sse41 (const float* src, float* dstRe, float* dstIm, int64_t L, int32_t count, const float* twiddles)
{
    kernels::sse41::FinalRadix8<true> (src, dstRe, dstIm, false, L, count, twiddles);
}
