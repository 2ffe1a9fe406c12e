// Zeroing shared by the SSE4.1 and SSE3 copies, and the small scalar stores
// every copy uses. Included inside a copy's namespace, after <immintrin.h>,
// <cstring>, <cstdint> and CpuFeatures.h: nothing here has external linkage.

// Stores of 8, 4 and 2 zero bytes at any alignment.
static inline void StoreZero8 (unsigned char* p)
{
    const uint64_t z = 0;
    std::memcpy (p, &z, 8);
}
static inline void StoreZero4 (unsigned char* p)
{
    const uint32_t z = 0;
    std::memcpy (p, &z, 4);
}
static inline void StoreZero2 (unsigned char* p)
{
    const uint16_t z = 0;
    std::memcpy (p, &z, 2);
}

// 1 to 15 bytes by two overlapping stores instead of a loop.
static inline void ShortZeroFill (unsigned char* p, int64_t r)
{
    if (r >= 8)
    {
        if (r > 8)
            StoreZero8 (p);
        StoreZero8 (p + r - 8);
    }
    else if (r >= 4)
    {
        if (r > 4)
            StoreZero4 (p);
        StoreZero4 (p + r - 4);
    }
    else
    {
        p[0] = 0;
        if (r > 1)
            p[1] = 0;
        if (r > 2)
            p[2] = 0;
    }
}

// Cache descriptors of CPUID leaf 2 (descriptor byte, size code) for caches of
// 512 KB and more, largest first; the size of code c is (c >> 4) << ((c & 15) + 18).
// Each copy holds its own instance of the descriptor table; a copy may give it
// the name it is known by (the SSE3 copy does).
#ifndef TRV_ZERO_CACHE_TABLE
#define TRV_ZERO_CACHE_TABLE ZeroFillCacheDescriptorTable
#endif
static const unsigned char TRV_ZERO_CACHE_TABLE[] = {
    0xEC,
    0xC3,
    0xEB,
    0x93,
    0x4D,
    0x16,
    0xEA,
    0x34,
    0x4C,
    0x34,
    0xE4,
    0x15,
    0xDE,
    0x15,
    0x4B,
    0x15,
    0x47,
    0x15,
    0x4E,
    0x33,
    0x4A,
    0x33,
    0xE3,
    0x14,
    0xDD,
    0x14,
    0xD8,
    0x14,
    0x49,
    0x14,
    0x29,
    0x14,
    0x46,
    0x14,
    0x48,
    0x32,
    0xE2,
    0x13,
    0xDC,
    0x13,
    0xD7,
    0x13,
    0xD2,
    0x13,
    0x25,
    0x13,
    0x7D,
    0x13,
    0x85,
    0x13,
    0x45,
    0x13,
    0xD6,
    0x12,
    0xD1,
    0x12,
    0x23,
    0x12,
    0x87,
    0x12,
    0x7C,
    0x12,
    0x78,
    0x12,
    0x84,
    0x12,
    0x44,
    0x12,
    0xD0,
    0x11,
    0x22,
    0x11,
    0x7B,
    0x11,
    0x80,
    0x11,
    0x86,
    0x11,
    0x3E,
    0x11,
    0x7F,
    0x11,
    0x83,
    0x11,
    0x43,
    0x11,
    0,
    0
};

// The fill size from which streaming pays: the largest cache that CPUID leaf 2
// lists, on the vendor whose leaf 2 carries descriptors; 0 for none. Asked
// anew on every large fill, so nothing is cached here.
[[maybe_unused]] static int64_t StreamingThreshold()
{
    int32_t r[4];
    QueryCpuid (r, 0, 0);
    if (r[1] != 0x756E6547 || r[3] != 0x49656E69 || r[2] != 0x6C65746E)
        return 0;
    QueryCpuid (r, 2, 0);
    if ((r[0] & 0xFF) != 1)
        return 0;
    unsigned char bytes[15];
    int count = 0;
    for (int reg = 0; reg < 4; ++reg)
    {
        const uint32_t word = static_cast<uint32_t> (r[reg]);
        if ((word >> 31) != 0)
            continue;
        for (int b = (reg == 0 ? 1 : 0); b < 4; ++b)
            bytes[count++] = static_cast<unsigned char> (word >> (8 * b));
    }
    for (int e = 0; TRV_ZERO_CACHE_TABLE[e] != 0; e += 2)
        for (int i = 0; i < count; ++i)
            if (bytes[i] == TRV_ZERO_CACHE_TABLE[e])
            {
                const unsigned code = TRV_ZERO_CACHE_TABLE[e + 1];
                return static_cast<int64_t> (code >> 4) << ((code & 15) + 18);
            }
    return 0;
}

// Zeroes count >= 1 bytes with aligned 16-byte stores after a short head;
// fills above 512 KB that reach the streaming threshold bypass the cache.
[[maybe_unused]] static void* ZeroBytesSse (void* dst, int count)
{
    // A count below 1 is outside every caller's contract; the short fill
    // would still write a byte, so nothing is done.
    if (count <= 0)
        return dst;
    unsigned char* p = static_cast<unsigned char*> (dst);
    int64_t n = count;
    if (n < 16)
    {
        ShortZeroFill (p, n);
        return dst;
    }
    const int64_t misalign = static_cast<int64_t> (reinterpret_cast<uintptr_t> (p) & 15);
    if (misalign != 0)
    {
        const int64_t h = 16 - misalign;
        if (h & 1)
            *p++ = 0;
        if (h & 2)
        {
            StoreZero2 (p);
            p += 2;
        }
        if (h & 4)
        {
            StoreZero4 (p);
            p += 4;
        }
        if (h & 8)
        {
            StoreZero8 (p);
            p += 8;
        }
        n -= h;
        if (n == 0)
            return dst;
    }
    const __m128i z = _mm_setzero_si128();
    if (n > 0x80000)
    {
        const int64_t threshold = StreamingThreshold();
        if (threshold > 0 && n >= threshold)
        {
            for (; n >= 16; n -= 16, p += 16)
                _mm_stream_si128 (reinterpret_cast<__m128i*> (p), z);
            _mm_sfence();
            if (n > 0)
                ShortZeroFill (p, n);
            return dst;
        }
    }
    for (; n >= 64; n -= 64, p += 64)
    {
        _mm_store_si128 (reinterpret_cast<__m128i*> (p), z);
        _mm_store_si128 (reinterpret_cast<__m128i*> (p + 16), z);
        _mm_store_si128 (reinterpret_cast<__m128i*> (p + 32), z);
        _mm_store_si128 (reinterpret_cast<__m128i*> (p + 48), z);
    }
    for (; n >= 16; n -= 16, p += 16)
        _mm_store_si128 (reinterpret_cast<__m128i*> (p), z);
    if (n > 0)
        ShortZeroFill (p, n);
    return dst;
}

// The largest float count whose byte count a kernel's int takes in one piece
// (a multiple of 16 floats, so every piece after the first stays aligned).
static constexpr int kMaxZeroFloatsPerCall = 1 << 28;

// VecSetZero of a copy: the byte count is formed per piece, so no length
// overflows the kernels' 32-bit count.
static inline KernelStatus_t SetZeroInPieces (float* dst, int len, void* (*zeroBytes) (void*, int) )
{
    if (dst == nullptr)
        return kKernelNullPointer;
    if (len <= 0)
        return kKernelBadLength;
    while (len > 0)
    {
        const int piece = len < kMaxZeroFloatsPerCall ? len : kMaxZeroFloatsPerCall;
        zeroBytes (dst, piece * 4);
        dst += piece;
        len -= piece;
    }
    return kKernelOk;
}
