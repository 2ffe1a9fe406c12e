// The large-order FFT path, SSE3 copy (also the SSE2 level: nothing here goes
// beyond SSE2).
#include "RealFftLarge.h"
#include "VecArith.h"

#include <cstdint>
#include <immintrin.h>

namespace kernels::sse3
{
#include "shared/large-vec-sse-inl.h"

// Radix of the block pass at position off (bits done) of a 2^m-point block.
static int BlockPassRadix (int m, int off)
{
    const int r = m - off;
    if (r == 3 || (r >= 5 && off >= 3))
        return 8;
    if (off == 2 && ((0x6C80 >> m) & 1) != 0)
        return 8;
    return 4;
}

static constexpr LargeOrderLayout kLayout = {
    // split s by sub-order
    { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 4, 4, 4, 6, 8, 8, 8, 8, 8, 8, 8 },
    // tile t by sub-order
    { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 10, 10, 10, 13, 15, 15, 15, 15, 15, 15, 15 },
    16, // leaf limit
    20, // tiled bit reversal from
    19, // never the tiled copying permutation
    17, // plain copying permutation up to
    1 << 20, // copy chunk: 8 MB
};

static constexpr int64_t kCopyStreamFrom = 512 * 1024;
static constexpr bool kCopyDividesByCores = true;
static constexpr int64_t kCopyReadAhead = 128;
static constexpr bool kCopyIsSse3 = true;
// Plain SSE2 unaligned loads, not LDDQU: this copy also serves processors
// with SSE2 only (the SSE2 level's FFT runs it), where LDDQU would fault.
static inline __m128i LoadUnaligned128 (const unsigned char* p) { return _mm_loadu_si128 (reinterpret_cast<const __m128i*> (p)); }
// The SSE3 copy loads misaligned sources unaligned: no shifted blocks.
static int64_t CopyShiftedBlocks (const unsigned char*, unsigned char*, int64_t) { return 0; }

#include "shared/large-copy-inl.h"
static KernelStatus_t (*const MulConstInPlace) (float, float*, int) = VecMulConstInPlace_Sse3;

#include "shared/large-fft-inl.h"
#include "shared/large-permute-inl.h"
#include "shared/large-variants-inl.h"
} // namespace kernels::sse3

#define TRV_KSUFFIX _Sse3
#define TRV_KNS kernels::sse3
#include "shared/large-entries-inl.h"
#include "shared/large-variants-entries-inl.h"
#include "shared/large-sse-entries-inl.h"
