// Cache-aware byte copy of the SSE copies, included inside kernels::sse41 or
// kernels::sse3 after large-vec-sse-inl.h. The copy defines kCopyIsSse3 (its
// strategy), kCopyStreamFrom (bytes from which streaming is considered),
// kCopyDividesByCores (the cache size is shared by the package's cores),
// kCopyReadAhead (bytes between the read-ahead touches), LoadUnaligned128 and
// CopyShiftedBlocks (the SSE4.1 copy's 64-byte blocks from aligned loads of a
// source 4, 8 or 12 bytes past a 16-byte boundary). Source and destination
// must not overlap; every path copies the same bytes.

typedef unsigned char Byte;

static inline void Move16 (const Byte* s, Byte* d) { _mm_storeu_si128 (reinterpret_cast<__m128i*> (d), LoadUnaligned128 (s)); }
static inline void Move16Aligned (const Byte* s, Byte* d)
{
    _mm_store_si128 (reinterpret_cast<__m128i*> (d), _mm_load_si128 (reinterpret_cast<const __m128i*> (s)));
}
static inline void Move8 (const Byte* s, Byte* d) { __builtin_memcpy (d, s, 8); }

// Fewer than 64 bytes.
static inline void CopySmall (const Byte* s, Byte* d, int64_t n)
{
    if (kCopyIsSse3)
    {
        if (n < 8)
        {
            for (int64_t i = n - 1; i >= 0; --i)
                d[i] = s[i];
            return;
        }
        // The last 8 bytes, then 8-byte units downward ending on the
        // destination's 8-byte boundaries, then the first 8 (overlapping).
        Move8 (s + n - 8, d + n - 8);
        int64_t e = int64_t ((reinterpret_cast<uintptr_t> (d) + uintptr_t (n)) & ~uintptr_t (7)) - int64_t (reinterpret_cast<uintptr_t> (d));
        for (; e >= 8; e -= 8)
            Move8 (s + e - 8, d + e - 8);
        if (e > 0)
            Move8 (s, d);
        return;
    }
    // Blocks of 32, 16, 8 and 4 bytes as the bits of n say, then the last 0
    // to 3 bytes one by one from the end.
    if (n & 32)
    {
        Move16 (s, d);
        Move16 (s + 16, d + 16);
        s += 32;
        d += 32;
    }
    if (n & 16)
    {
        Move16 (s, d);
        s += 16;
        d += 16;
    }
    if (n & 8)
    {
        Move8 (s, d);
        s += 8;
        d += 8;
    }
    if (n & 4)
    {
        __builtin_memcpy (d, s, 4);
        s += 4;
        d += 4;
    }
    for (int64_t i = (n & 3) - 1; i >= 0; --i)
        d[i] = s[i];
}

// Streams n bytes (dst 16-byte aligned) past the cache: each 256 KB chunk is
// first read one line at a time so that its loads hit the cache while the
// non-temporal stores go straight to memory.
static void CopyStreaming (const Byte* s, Byte* d, int64_t n)
{
    constexpr int64_t kChunk = 256 * 1024;
    unsigned sink = 0;
    while (n >= kChunk)
    {
        for (int64_t i = 0; i < kChunk; i += kCopyReadAhead)
            sink += *(const volatile Byte*) (s + i);
        for (int64_t i = 0; i < kChunk; i += 16)
            _mm_stream_si128 (reinterpret_cast<__m128i*> (d + i), LoadUnaligned128 (s + i));
        s += kChunk;
        d += kChunk;
        n -= kChunk;
    }
    if (n > 0)
    {
        for (int64_t i = n - 1; i >= 0; i -= kCopyReadAhead)
            sink += *(const volatile Byte*) (s + i);
        const int64_t whole = n & ~int64_t (15);
        for (int64_t i = 0; i < whole; i += 16)
            _mm_stream_si128 (reinterpret_cast<__m128i*> (d + i), LoadUnaligned128 (s + i));
        _mm_sfence();
        CopySmall (s + whole, d + whole, n - whole);
    }
    else
    {
        _mm_sfence();
    }
    (void) sink;
}

// 64-byte blocks from the start (dst aligned); returns the bytes copied.
static inline int64_t CopyBlocksForward (const Byte* s, Byte* d, int64_t n, bool srcAligned)
{
    const int64_t blocks = n & ~int64_t (63);
    for (int64_t i = 0; i < blocks; i += 64)
        for (int j = 0; j < 64; j += 16)
        {
            if (srcAligned)
                Move16Aligned (s + i + j, d + i + j);
            else
                _mm_store_si128 (reinterpret_cast<__m128i*> (d + i + j), LoadUnaligned128 (s + i + j));
        }
    return blocks;
}

// Both pointers aligned: peel 1, 2, 4, 8, 16 and 32 bytes from the end as the
// bits of n say, then 64-byte blocks from the end down.
static inline void CopyBackwardAligned (const Byte* s, Byte* d, int64_t n)
{
    int64_t e = n;
    if (n & 1)
    {
        e -= 1;
        d[e] = s[e];
    }
    if (n & 2)
    {
        e -= 2;
        __builtin_memcpy (d + e, s + e, 2);
    }
    if (n & 4)
    {
        e -= 4;
        __builtin_memcpy (d + e, s + e, 4);
    }
    if (n & 8)
    {
        e -= 8;
        Move8 (s + e, d + e);
    }
    if (n & 16)
    {
        e -= 16;
        Move16Aligned (s + e, d + e);
    }
    if (n & 32)
    {
        e -= 32;
        Move16Aligned (s + e + 16, d + e + 16);
        Move16Aligned (s + e, d + e);
    }
    for (e -= 64; e >= 0; e -= 64)
        for (int j = 48; j >= 0; j -= 16)
            Move16Aligned (s + e + j, d + e + j);
}

static void* CopyBytesKernel (const void* src, void* dst, int32_t byteCount)
{
    const Byte* s = static_cast<const Byte*> (src);
    Byte* d = static_cast<Byte*> (dst);
    int64_t n = byteCount;
    if (n < 64)
    {
        CopySmall (s, d, n);
        return dst;
    }
    const uintptr_t mis = reinterpret_cast<uintptr_t> (d) & 15u;
    if (mis != 0)
    {
        // One unaligned head of 16 bytes, then on from the destination's
        // first aligned byte (the two overlap).
        Move16 (s, d);
        const int64_t adv = int64_t (16 - mis);
        s += adv;
        d += adv;
        n -= adv;
        if (n < 64)
        {
            CopySmall (s, d, n);
            return dst;
        }
    }
    if (n >= kCopyStreamFrom)
    {
        const int64_t cache = LargeCopyCacheBytes (kCopyDividesByCores ? 1 : 0);
        if (cache > 0 && n >= cache / 2)
        {
            CopyStreaming (s, d, n);
            return dst;
        }
    }

    const uintptr_t srcMis = reinterpret_cast<uintptr_t> (s) & 15u;
    if (kCopyIsSse3)
    {
        int64_t done = CopyBlocksForward (s, d, n, srcMis == 0);
        if (srcMis == 0)
            for (; n - done >= 16; done += 16)
                Move16Aligned (s + done, d + done);
        CopySmall (s + done, d + done, n - done);
        return dst;
    }

    if (srcMis == 0)
    {
        // The direction that keeps loads and stores from aliasing within a
        // page (4 KB offsets) as the processor sees them.
        const int64_t delta = int64_t (reinterpret_cast<uintptr_t> (s) & 4095u) - int64_t (reinterpret_cast<uintptr_t> (d) & 4095u);
        if (delta == 0 || delta > 160 || (delta >= -3936 && delta < 0))
        {
            CopyBackwardAligned (s, d, n);
        }
        else
        {
            const int64_t done = CopyBlocksForward (s, d, n, true);
            CopySmall (s + done, d + done, n - done);
        }
        return dst;
    }
    if ((srcMis & 3u) == 0)
    {
        Move16 (s, d);
        s += 16;
        d += 16;
        n -= 16;
        const int64_t done = CopyShiftedBlocks (s, d, n);
        s += done;
        d += done;
        n -= done;
        if (n < 64)
        {
            CopySmall (s, d, n);
            return dst;
        }
    }
    const int64_t done = CopyBlocksForward (s, d, n, false);
    CopySmall (s + done, d + done, n - done);
    return dst;
}

static KernelStatus_t CopyBytesChecked (const void* src, void* dst, int32_t byteCount)
{
    if (src == nullptr || dst == nullptr)
        return kKernelNullPointer;
    if (byteCount <= 0)
        return kKernelBadLength;
    CopyBytesKernel (src, dst, byteCount);
    return kKernelOk;
}

// The out-of-place transforms copy their source in chunks before permuting in
// place. The copy kernel counts bytes in 32 bits: a chunk of 2^28 values or
// more (a layout's own choice) goes through it in pieces of 2^27 values.
static void CopyValues (const float* src, float* dst, int64_t values, int64_t chunk)
{
    constexpr int64_t kMaxPiece = int64_t (1) << 27;
    if (chunk > kMaxPiece)
        chunk = kMaxPiece;
    for (int64_t v = 0; v < values; v += chunk)
    {
        const int64_t n = values - v < chunk ? values - v : chunk;
        CopyBytesKernel (src + 2 * v, dst + 2 * v, int32_t (8 * n));
    }
}
