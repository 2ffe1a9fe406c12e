// Cache-aware byte copy of the SSE copies, included inside kernels::sse41 or
// kernels::sse3 after large-vec-sse-inl.h. The copy defines kCopyStreamFrom
// (bytes from which streaming is considered), kCopyDividesByCores (the cache
// size is shared by the package's cores) and kCopyReadAhead (bytes between the
// read-ahead touches). Source and destination must not overlap.

static inline void CopySmall (const unsigned char* s, unsigned char* d, int64_t n)
{
    // n < 64: blocks of 32, 16, 8 and 4 bytes as the bits of n say, then the
    // last 0 to 3 bytes one by one from the end.
    if (n & 32)
    {
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (d), _mm_loadu_si128 (reinterpret_cast<const __m128i*> (s)));
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (d + 16), _mm_loadu_si128 (reinterpret_cast<const __m128i*> (s + 16)));
        s += 32;
        d += 32;
    }
    if (n & 16)
    {
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (d), _mm_loadu_si128 (reinterpret_cast<const __m128i*> (s)));
        s += 16;
        d += 16;
    }
    if (n & 8)
    {
        __builtin_memcpy (d, s, 8);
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
static void CopyStreaming (const unsigned char* s, unsigned char* d, int64_t n)
{
    constexpr int64_t kChunk = 256 * 1024;
    unsigned sink = 0;
    while (n >= kChunk)
    {
        for (int64_t i = 0; i < kChunk; i += kCopyReadAhead)
            sink += *(const volatile unsigned char*) (s + i);
        for (int64_t i = 0; i < kChunk; i += 16)
            _mm_stream_si128 (reinterpret_cast<__m128i*> (d + i), _mm_loadu_si128 (reinterpret_cast<const __m128i*> (s + i)));
        s += kChunk;
        d += kChunk;
        n -= kChunk;
    }
    if (n > 0)
    {
        for (int64_t i = n - 1; i >= 0; i -= kCopyReadAhead)
            sink += *(const volatile unsigned char*) (s + i);
        const int64_t whole = n & ~int64_t (15);
        for (int64_t i = 0; i < whole; i += 16)
            _mm_stream_si128 (reinterpret_cast<__m128i*> (d + i), _mm_loadu_si128 (reinterpret_cast<const __m128i*> (s + i)));
        _mm_sfence();
        CopySmall (s + whole, d + whole, n - whole);
    }
    else
    {
        _mm_sfence();
    }
    (void) sink;
}

static void* CopyBytesKernel (const void* src, void* dst, int32_t byteCount)
{
    const unsigned char* s = static_cast<const unsigned char*> (src);
    unsigned char* d = static_cast<unsigned char*> (dst);
    int64_t n = byteCount;
    if (n < 64)
    {
        CopySmall (s, d, n);
        return dst;
    }
    const uintptr_t mis = reinterpret_cast<uintptr_t> (d) & 15u;
    if (mis != 0)
    {
        // One unaligned head of 16 bytes, then on from the first aligned byte
        // (the head and the body overlap by design).
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (d), _mm_loadu_si128 (reinterpret_cast<const __m128i*> (s)));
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
    const bool srcAligned = (reinterpret_cast<uintptr_t> (s) & 15u) == 0;
    const int64_t blocks = n & ~int64_t (63);
    if (srcAligned)
    {
        for (int64_t i = 0; i < blocks; i += 64)
        {
            const __m128i a = _mm_load_si128 (reinterpret_cast<const __m128i*> (s + i));
            const __m128i b = _mm_load_si128 (reinterpret_cast<const __m128i*> (s + i + 16));
            const __m128i c = _mm_load_si128 (reinterpret_cast<const __m128i*> (s + i + 32));
            const __m128i e = _mm_load_si128 (reinterpret_cast<const __m128i*> (s + i + 48));
            _mm_store_si128 (reinterpret_cast<__m128i*> (d + i), a);
            _mm_store_si128 (reinterpret_cast<__m128i*> (d + i + 16), b);
            _mm_store_si128 (reinterpret_cast<__m128i*> (d + i + 32), c);
            _mm_store_si128 (reinterpret_cast<__m128i*> (d + i + 48), e);
        }
    }
    else
    {
        for (int64_t i = 0; i < blocks; i += 64)
        {
            const __m128i a = LoadUnaligned128 (s + i);
            const __m128i b = LoadUnaligned128 (s + i + 16);
            const __m128i c = LoadUnaligned128 (s + i + 32);
            const __m128i e = LoadUnaligned128 (s + i + 48);
            _mm_store_si128 (reinterpret_cast<__m128i*> (d + i), a);
            _mm_store_si128 (reinterpret_cast<__m128i*> (d + i + 16), b);
            _mm_store_si128 (reinterpret_cast<__m128i*> (d + i + 32), c);
            _mm_store_si128 (reinterpret_cast<__m128i*> (d + i + 48), e);
        }
    }
    CopySmall (s + blocks, d + blocks, n - blocks);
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

// The out-of-place transforms copy their source in chunks before permuting in place.
static void CopyValues (const float* src, float* dst, int64_t values, int64_t chunk)
{
    for (int64_t v = 0; v < values; v += chunk)
    {
        const int64_t n = values - v < chunk ? values - v : chunk;
        CopyBytesKernel (src + 2 * v, dst + 2 * v, int32_t (8 * n));
    }
}
