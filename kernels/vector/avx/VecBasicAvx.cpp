/*
 * Zeroes, copies and fills memory with AVX and SSE stores, choosing a method by byte count and
 * alignment. Runs below 256 bytes are split into powers of two; longer ones use one unaligned
 * vector to reach a 32-byte boundary, go on with aligned stores, and beyond a size threshold work
 * from the end back to the start. Zeroing a float array is cut into pieces, each passed to
 * ordinary or cache-bypassing stores. Fills widen one element to a 32-byte pattern and reuse the
 * block scheme of zeroing. One copy uses string instructions instead and has to hand the direction
 * flag back as it found it.
 */
#include "CpuFeatures.h"
#include "VecBasic.h"

#include <cstdint>
#include <cstring>
#include <immintrin.h>

namespace kernels::avx
{
#include "shared/basic-inl.h"

// Zeroes n < 256 bytes by the powers of two that n holds, largest first.
static inline void ZeroSmall (unsigned char* p, int64_t n)
{
    const __m256 z = _mm256_setzero_ps();
    float* f = nullptr;
    // Only the low eight bits of n are looked at, hence the limit of 255. For n = 100 the steps
    // taken are 64, 32 and 4; for n = 0 nothing is written.
    if (n & 128)
    {
        f = reinterpret_cast<float*> (p);
        _mm256_storeu_ps (f, z);
        _mm256_storeu_ps (f + 8, z);
        _mm256_storeu_ps (f + 16, z);
        _mm256_storeu_ps (f + 24, z);
        p += 128;
    }
    if (n & 64)
    {
        f = reinterpret_cast<float*> (p);
        _mm256_storeu_ps (f, z);
        _mm256_storeu_ps (f + 8, z);
        p += 64;
    }
    if (n & 32)
    {
        _mm256_storeu_ps (reinterpret_cast<float*> (p), z);
        p += 32;
    }
    if (n & 16)
    {
        _mm_storeu_ps (reinterpret_cast<float*> (p), _mm_setzero_ps());
        p += 16;
    }
    if (n & 8)
    {
        StoreZero8 (p);
        p += 8;
    }
    if (n & 4)
    {
        StoreZero4 (p);
        p += 4;
    }
    if (n & 2)
    {
        StoreZero2 (p);
        p += 2;
    }
    if (n & 1)
        *p = 0;
}

// Copies n < 256 bytes by its powers of two; each step loads before it stores.
static inline void CopySmall (const unsigned char* s, unsigned char* d, int64_t n)
{
    // No step reads or writes past n, so this also serves buffers that end right after the data. A
    // length of 77 goes as 64 + 8 + 4 + 1.
    if (n & 128)
    {
        const float* sf = reinterpret_cast<const float*> (s);
        const __m256 a = _mm256_loadu_ps (sf), b = _mm256_loadu_ps (sf + 8);
        const __m256 c = _mm256_loadu_ps (sf + 16), e = _mm256_loadu_ps (sf + 24);
        float* df = reinterpret_cast<float*> (d);
        _mm256_storeu_ps (df, a);
        _mm256_storeu_ps (df + 8, b);
        _mm256_storeu_ps (df + 16, c);
        _mm256_storeu_ps (df + 24, e);
        s += 128;
        d += 128;
    }
    if (n & 64)
    {
        const float* sf = reinterpret_cast<const float*> (s);
        const __m256 a = _mm256_loadu_ps (sf), b = _mm256_loadu_ps (sf + 8);
        float* df = reinterpret_cast<float*> (d);
        _mm256_storeu_ps (df, a);
        _mm256_storeu_ps (df + 8, b);
        s += 64;
        d += 64;
    }
    if (n & 32)
    {
        _mm256_storeu_ps (reinterpret_cast<float*> (d), _mm256_loadu_ps (reinterpret_cast<const float*> (s)));
        s += 32;
        d += 32;
    }
    if (n & 16)
    {
        _mm_storeu_ps (reinterpret_cast<float*> (d), _mm_loadu_ps (reinterpret_cast<const float*> (s)));
        s += 16;
        d += 16;
    }
    if (n & 8)
    {
        std::memcpy (d, s, 8);
        s += 8;
        d += 8;
    }
    if (n & 4)
    {
        std::memcpy (d, s, 4);
        s += 4;
        d += 4;
    }
    if (n & 2)
    {
        std::memcpy (d, s, 2);
        s += 2;
        d += 2;
    }
    if (n & 1)
        *d = *s;
}

// Large copies run from the end of the region towards its start, 64 bytes a
// pass with aligned stores; dst is 32-byte aligned on entry.
static inline void CopyLargeBackward (const unsigned char* s, unsigned char* d, int64_t n, bool alignedLoads)
{
    // The odd tail is covered by one unaligned 64-byte copy that ends at the last byte, so n must
    // be at least 64 here. The bytes it shares with the last full block are copied twice. With n =
    // 16394 it moves bytes 16330 to 16393 and leaves n = 16384.
    if (n & 63)
    {
        const float* sf = reinterpret_cast<const float*> (s + n - 64);
        const __m256 a = _mm256_loadu_ps (sf), b = _mm256_loadu_ps (sf + 8);
        float* df = reinterpret_cast<float*> (d + n - 64);
        _mm256_storeu_ps (df, a);
        _mm256_storeu_ps (df + 8, b);
        n &= ~static_cast<int64_t> (63);
    }
    while (n > 0)
    {
        // n is lowered first and then serves as the offset of the block. As it stays a multiple of
        // 64, d + n keeps the alignment of d, which the aligned stores need, and the last pass
        // lands exactly on offset 0.
        n -= 64;
        const float* sf = reinterpret_cast<const float*> (s + n);
        float* df = reinterpret_cast<float*> (d + n);
        __m128 a, b, c, e;
        // The caller may pass true only if s is aligned as well; _mm_load_ps faults on an address
        // that is not a multiple of 16.
        if (alignedLoads)
        {
            a = _mm_load_ps (sf);
            b = _mm_load_ps (sf + 4);
            c = _mm_load_ps (sf + 8);
            e = _mm_load_ps (sf + 12);
        }
        else
        {
            a = _mm_loadu_ps (sf);
            b = _mm_loadu_ps (sf + 4);
            c = _mm_loadu_ps (sf + 8);
            e = _mm_loadu_ps (sf + 12);
        }
        _mm_store_ps (df, a);
        _mm_store_ps (df + 4, b);
        _mm_store_ps (df + 8, c);
        _mm_store_ps (df + 12, e);
    }
}

// The zero kernel's block scheme with a repeating pattern; every store starts
// a whole number of elements after dst, so the pattern stays in phase.
static void PatternFill (unsigned char* p, int64_t n, const unsigned char* pattern32)
{
    const __m256 v = _mm256_loadu_ps (reinterpret_cast<const float*> (pattern32));
    const __m128 v4 = _mm_loadu_ps (reinterpret_cast<const float*> (pattern32));
    // Writes m < 256 bytes from a position in phase with the pattern. Steps go from large to
    // small, so each starts at a multiple of its own size and can take its bytes from the start of
    // the pattern. Eleven 4-byte elements, m = 44, go as 32 + 8 + 4; steps smaller than an element
    // do not occur, as m is a multiple of the element size.
    auto small = [&] (unsigned char* q, int64_t m)
    {
        for (int64_t step = 128; step >= 32; step >>= 1)
            if (m & step)
            {
                for (int64_t k = 0; k < step; k += 32)
                    _mm256_storeu_ps (reinterpret_cast<float*> (q + k), v);
                q += step;
            }
        if (m & 16)
        {
            _mm_storeu_ps (reinterpret_cast<float*> (q), v4);
            q += 16;
        }
        for (int64_t step = 8; step >= 1; step >>= 1)
            if (m & step)
            {
                std::memcpy (q, pattern32, static_cast<size_t> (step));
                q += step;
            }
    };
    if (n < 256)
    {
        small (p, n);
        return;
    }
    // The first store writes 32 bytes but p moves only to the next boundary, and the following
    // store overwrites the rest. This stays in phase only if p is a multiple of the element size:
    // at misalign = 20, p moves 12 bytes, or three 4-byte elements.
    const int64_t misalign = static_cast<int64_t> (reinterpret_cast<uintptr_t> (p) & 31);
    if (misalign != 0)
    {
        _mm256_storeu_ps (reinterpret_cast<float*> (p), v);
        p += 32 - misalign;
        n -= 32 - misalign;
    }
    if (n < 32768)
    {
        for (; n >= 256; n -= 256, p += 256)
            for (int k = 0; k < 256; k += 32)
                _mm256_store_ps (reinterpret_cast<float*> (p + k), v);
        small (p, n);
        return;
    }
    // n is still a whole number of elements, so n - 64 and n - 32 are too, and the pattern can
    // start there unshifted.
    if (n & 63)
    {
        _mm256_storeu_ps (reinterpret_cast<float*> (p + n - 64), v);
        _mm256_storeu_ps (reinterpret_cast<float*> (p + n - 32), v);
        n &= ~static_cast<int64_t> (63);
    }
    while (n > 0)
    {
        n -= 64;
        for (int k = 0; k < 64; k += 16)
            _mm_store_ps (reinterpret_cast<float*> (p + n + k), v4);
    }
}

// Shared body of the typed fills. The size has to be a power of two that divides 32, since it is
// used as an alignment mask and as the stride that builds the pattern. It returns dst as passed
// in, also when count is zero or negative and nothing is written.
static void* FillElements (void* dst, int count, const void* value, int size)
{
    if (count <= 0)
        return dst;
    unsigned char* p = static_cast<unsigned char*> (dst);
    // An address that is not a multiple of the element size would reach the 32-byte boundary in
    // the middle of an element. A 4-byte element at an address ending in 2 would need 30 bytes to
    // get there, so such runs are written one element at a time.
    if ((reinterpret_cast<uintptr_t> (p) & static_cast<uintptr_t> (size - 1)) != 0)
    {
        for (int i = 0; i < count; ++i)
            std::memcpy (p + static_cast<int64_t> (i) * size, value, static_cast<size_t> (size));
        return dst;
    }
    unsigned char pattern[32];
    for (int k = 0; k < 32; k += size)
        std::memcpy (pattern + k, value, static_cast<size_t> (size));
    // The product is formed in 64 bits because count * size can exceed an int: 1,000,000,000
    // elements of 4 bytes are 4,000,000,000 bytes.
    PatternFill (p, static_cast<int64_t> (count) * size, pattern);
    return dst;
}
} // namespace kernels::avx

using namespace kernels::avx;

void* ZeroBytesKernel_Avx (void* dst, int count)
{
    // A count below 1 is outside every caller's contract; doing nothing is
    // the safe answer (the block scheme would read it as a huge size).
    if (count <= 0)
        return dst;
    unsigned char* p = static_cast<unsigned char*> (dst);
    int64_t n = count;
    if (n < 256)
    {
        ZeroSmall (p, n);
        return dst;
    }
    const __m256 z = _mm256_setzero_ps();
    // One unaligned store covers the bytes up to the next 32-byte boundary and some beyond, which
    // are zeroed again later. It fits because n is at least 256 here.
    const int64_t misalign = static_cast<int64_t> (reinterpret_cast<uintptr_t> (p) & 31);
    if (misalign != 0)
    {
        _mm256_storeu_ps (reinterpret_cast<float*> (p), z);
        p += 32 - misalign;
        n -= 32 - misalign;
    }
    // The threshold applies to what is left after aligning. That can be below 256, in which case
    // the loop is skipped: 256 bytes at misalign = 4 leave 228, which ZeroSmall handles alone.
    if (n < 32768)
    {
        for (; n >= 256; n -= 256, p += 256)
        {
            float* f = reinterpret_cast<float*> (p);
            for (int k = 0; k < 64; k += 8)
                _mm256_store_ps (f + k, z);
        }
        ZeroSmall (p, n);
        return dst;
    }
    // Clears the last 64 bytes unaligned so that the backward loop works on whole blocks. With n =
    // 40010 this covers 39946 to 40009, and n drops to 40000.
    if (n & 63)
    {
        _mm256_storeu_ps (reinterpret_cast<float*> (p + n - 64), z);
        _mm256_storeu_ps (reinterpret_cast<float*> (p + n - 32), z);
        n &= ~static_cast<int64_t> (63);
    }
    const __m128 z4 = _mm_setzero_ps();
    while (n > 0)
    {
        n -= 64;
        float* f = reinterpret_cast<float*> (p + n);
        _mm_store_ps (f, z4);
        _mm_store_ps (f + 4, z4);
        _mm_store_ps (f + 8, z4);
        _mm_store_ps (f + 12, z4);
    }
    return dst;
}

// Zeroes large runs with non-temporal stores, which do not displace the cache contents. It turns
// to ZeroBytesKernel_Avx for runs up to 2097152 bytes, for runs that fit the largest cache, and
// when the cache size can't be obtained or isn't positive.
void* ZeroBytesStreamingKernel_Avx (void* dst, int count)
{
    constexpr int kStreamAbove = 2097152;
    if (count <= kStreamAbove)
        return ZeroBytesKernel_Avx (dst, count);
    int32_t cacheBytes = 0;
    if (GetLargestCacheSize (&cacheBytes) != kKernelOk || cacheBytes <= 0 || count <= cacheBytes)
        return ZeroBytesKernel_Avx (dst, count);

    unsigned char* p = static_cast<unsigned char*> (dst);
    int64_t n = count;
    // Distance to the next 64-byte boundary; the outer mask turns 64 into 0 for an aligned p. An
    // address with low bits 20 gives h = 44. The head then stores a full 64 bytes but advances by
    // h only, which the large count leaves room for.
    const int64_t h = (64 - static_cast<int64_t> (reinterpret_cast<uintptr_t> (p) & 63)) & 63;
    if (h > 0)
    {
        const __m128 z4 = _mm_setzero_ps();
        float* f = reinterpret_cast<float*> (p);
        _mm_storeu_ps (f, z4);
        _mm_storeu_ps (f + 4, z4);
        _mm_storeu_ps (f + 8, z4);
        _mm_storeu_ps (f + 12, z4);
        p += h;
        n -= h;
    }
    const __m256 z = _mm256_setzero_ps();
    // Streaming stores fault on unaligned addresses. p is a multiple of 64 here and stays so,
    // which also covers the 32-byte and 16-byte steps after the loop.
    for (; n >= 64; n -= 64, p += 64)
    {
        _mm256_stream_ps (reinterpret_cast<float*> (p), z);
        _mm256_stream_ps (reinterpret_cast<float*> (p + 32), z);
    }
    if (n & 32)
    {
        _mm256_stream_ps (reinterpret_cast<float*> (p), z);
        p += 32;
    }
    if (n & 16)
    {
        _mm_stream_ps (reinterpret_cast<float*> (p), _mm_setzero_ps());
        p += 16;
    }
    // The 32-byte and 16-byte steps moved p without lowering n, so only the low four bits are
    // still to be done.
    ZeroSmall (p, n & 15);
    // The streamed stores must be ordered before whatever the caller does next.
    _mm_sfence();
    return dst;
}

// Checks the pointer before the length, so a null dst with a bad length reports the null pointer.
KernelStatus_t VecSetZero_Avx (float* dst, int len)
{
    if (dst == nullptr)
        return kKernelNullPointer;
    if (len <= 0)
        return kKernelBadLength;
    // Up to 2 MB with ordinary stores; beyond, the streaming kernel decides.
    // The byte count is formed per piece so that no length overflows it.
    while (len > 0)
    {
        const int piece = len < kMaxZeroFloatsPerCall ? len : kMaxZeroFloatsPerCall;
        const int bytes = piece * 4;
        // 524288 floats are exactly 2097152 bytes and still take the ordinary kernel.
        if (bytes <= 2097152)
            ZeroBytesKernel_Avx (dst, bytes);
        else
            ZeroBytesStreamingKernel_Avx (dst, bytes);
        dst += piece;
        len -= piece;
    }
    return kKernelOk;
}

void* CopyBytesKernel_Avx (const void* src, void* dst, int count)
{
    // A count below 1 is outside every caller's contract; doing nothing is
    // the safe answer (the block scheme would read it as a huge size).
    if (count <= 0)
        return dst;
    const unsigned char* s = static_cast<const unsigned char*> (src);
    unsigned char* d = static_cast<unsigned char*> (dst);
    int64_t n = count;
    if (n < 256)
    {
        CopySmall (s, d, n);
        return dst;
    }
    // Only the destination is brought to a boundary; the source moves by the same amount and may
    // end up at any alignment, which then picks the loop below.
    const int64_t misalign = static_cast<int64_t> (reinterpret_cast<uintptr_t> (d) & 31);
    if (misalign != 0)
    {
        _mm256_storeu_ps (reinterpret_cast<float*> (d), _mm256_loadu_ps (reinterpret_cast<const float*> (s)));
        s += 32 - misalign;
        d += 32 - misalign;
        n -= 32 - misalign;
    }
    constexpr int64_t kLarge = 16384;
    const uintptr_t srcBits = reinterpret_cast<uintptr_t> (s);
    if ((srcBits & 31) == 0)
    {
        // Both pointers are now multiples of 32, so aligned loads are allowed here and in the
        // forward loop.
        if (n >= kLarge)
        {
            CopyLargeBackward (s, d, n, true);
            return dst;
        }
        for (; n >= 256; n -= 256, s += 256, d += 256)
        {
            const float* sf = reinterpret_cast<const float*> (s);
            float* df = reinterpret_cast<float*> (d);
            for (int k = 0; k < 64; k += 8)
                _mm256_store_ps (df + k, _mm256_load_ps (sf + k));
        }
        CopySmall (s, d, n);
        return dst;
    }
    if (n >= kLarge)
    {
        CopyLargeBackward (s, d, n, false);
        return dst;
    }
    if ((srcBits & 15) == 0)
    {
        for (; n >= 256; n -= 256, s += 256, d += 256)
        {
            const float* sf = reinterpret_cast<const float*> (s);
            float* df = reinterpret_cast<float*> (d);
            for (int k = 0; k < 64; k += 8)
                _mm256_store_ps (df + k, _mm256_loadu_ps (sf + k));
        }
    }
    else
    {
        // Moves 16 bytes at a time for a source that isn't even 16-byte aligned. Fewer than 64
        // bytes are left for CopySmall.
        for (; n >= 64; n -= 64, s += 64, d += 64)
        {
            const float* sf = reinterpret_cast<const float*> (s);
            float* df = reinterpret_cast<float*> (d);
            const __m128 a = _mm_loadu_ps (sf), b = _mm_loadu_ps (sf + 4);
            const __m128 c = _mm_loadu_ps (sf + 8), e = _mm_loadu_ps (sf + 12);
            _mm_store_ps (df, a);
            _mm_store_ps (df + 4, b);
            _mm_store_ps (df + 8, c);
            _mm_store_ps (df + 12, e);
        }
    }
    CopySmall (s, d, n);
    return dst;
}

void CopyBytesStringKernel_Avx (const void* src, void* dst, int count)
{
    if (count <= 0)
        return;
    // Save the direction flag and clear it so that the string moves run
    // upwards. The flags go through the stack below the red zone, which the
    // compiler may be using at this point.
    uint64_t savedFlags = 0;
    __asm__ volatile("sub $128, %%rsp\n\t"
                     "pushfq\n\t"
                     "popq %0\n\t"
                     "add $128, %%rsp\n\t"
                     "cld"
                     : "=r"(savedFlags)
                     :
                     : "cc", "memory");

    const unsigned char* s = static_cast<const unsigned char*> (src);
    unsigned char* d = static_cast<unsigned char*> (dst);
    uint64_t n = static_cast<uint64_t> (static_cast<int64_t> (count));
    // The move unit is the alignment that source and destination share.
    const uintptr_t shared = reinterpret_cast<uintptr_t> (s) ^ reinterpret_cast<uintptr_t> (d);
    // Equal low bits cancel in the exclusive or, so zeros there mean both pointers reach a
    // boundary together. Addresses ending in 3 and 0xB differ by bit 3 only and give unit 8;
    // endings 1 and 5 give unit 4.
    const uint64_t unit = (shared & 7) == 0 ? 8 : (shared & 3) == 0 ? 4
                                              : (shared & 1) == 0   ? 2
                                                                    : 1;
    if (unit > 1)
    {
        // Bytes until d is a multiple of unit, or 0 if it already is: d ending in 5 with unit 8
        // gives 3. The clamp keeps a short copy inside its length, and the later steps then find n
        // = 0.
        uint64_t head = (unit - (reinterpret_cast<uintptr_t> (d) & (unit - 1))) & (unit - 1);
        if (head > n)
            head = n;
        // Smallest step first, so that each move is aligned: from an address ending in 5, one byte
        // leads to 6 and two more lead to 8.
        for (uint64_t step = 1; step < unit; step <<= 1)
            if (head & step)
            {
                std::memcpy (d, s, step);
                s += step;
                d += step;
            }
        n -= head;
        uint64_t units = n / unit;
        n -= units * unit;
        // The instruction advances d and s itself, and the read-write operands carry the new
        // values to the tail code. With units = 0 it moves nothing.
        if (unit == 8)
            __asm__ volatile("rep movsq"
                             : "+D"(d), "+S"(s), "+c"(units)
                             :
                             : "memory");
        else if (unit == 4)
            __asm__ volatile("rep movsl"
                             : "+D"(d), "+S"(s), "+c"(units)
                             :
                             : "memory");
        else
            __asm__ volatile("rep movsw"
                             : "+D"(d), "+S"(s), "+c"(units)
                             :
                             : "memory");
        // Fewer than unit bytes remain, at most 7, so the steps 4, 2 and 1 suffice.
        for (uint64_t step = 4; step >= 1; step >>= 1)
            if (n & step)
            {
                std::memcpy (d, s, step);
                s += step;
                d += step;
            }
    }
    else
    {
        __asm__ volatile("rep movsb"
                         : "+D"(d), "+S"(s), "+c"(n)
                         :
                         : "memory");
    }

    // 0x400 is the direction flag. It is set again only if the caller had it set, after the last
    // string move.
    if (savedFlags & 0x400)
        __asm__ volatile("std"
                         :
                         :
                         : "cc");
    // Clears the upper register halves, which spares later SSE code a transition penalty on some
    // processors.
    _mm256_zeroupper();
}

// The value is passed by address and copied as raw bytes, so the size argument must match the
// parameter's type.
void* FillInt32Kernel_Avx (int32_t value, void* dst, int count) { return FillElements (dst, count, &value, 4); }
void* FillInt16Kernel_Avx (int16_t value, void* dst, int count) { return FillElements (dst, count, &value, 2); }
void* FillBytesKernel_Avx (uint8_t value, void* dst, int count) { return FillElements (dst, count, &value, 1); }
