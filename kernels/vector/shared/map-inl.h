#pragma once

// An element-wise map over arrays of 2-, 4-, 8- or 16-byte units, written
// once as an operation on one 16-byte vector (a functor taking and returning
// __m128i). Included inside a copy's namespace after <immintrin.h>, <cstring>
// and <cstdint>; needs nothing beyond SSE2.
//
// Each unit of the result depends only on the same unit of the source, so dst
// may be src. The single units of the head and the tail go through the same
// vector operation in a vector of their own, so a result never depends on
// where the unit lies; scalar accesses go through memcpy, so no array needs
// any alignment.

// The head and tail: `count` units (fewer than one vector) through the vector
// operation. The unused lanes repeat the first unit, so they raise no
// floating-point flag that the real elements would not.
template <size_t kUnit, typename Op>
static inline void MapPartial (const unsigned char* src, unsigned char* dst, int64_t count, const Op& op)
{
    alignas (16) unsigned char lanes[16];
    for (size_t k = 0; k < 16; k += kUnit)
        std::memcpy (lanes + k, src, kUnit);
    std::memcpy (lanes + kUnit, src + kUnit, static_cast<size_t> (count - 1) * kUnit);
    _mm_store_si128 (reinterpret_cast<__m128i*> (lanes), op (_mm_load_si128 (reinterpret_cast<const __m128i*> (lanes))));
    std::memcpy (dst, lanes, static_cast<size_t> (count) * kUnit);
}

template <bool kAlignedSrc, bool kAlignedDst, typename Op>
static inline int64_t MapBody (const unsigned char* src, unsigned char* dst, int64_t bytes, const Op& op)
{
    int64_t b = 0;
    for (; bytes - b >= 32; b += 32)
    {
        const auto* s = reinterpret_cast<const __m128i*> (src + b);
        auto* d = reinterpret_cast<__m128i*> (dst + b);
        const __m128i x0 = kAlignedSrc ? _mm_load_si128 (s) : _mm_loadu_si128 (s);
        const __m128i x1 = kAlignedSrc ? _mm_load_si128 (s + 1) : _mm_loadu_si128 (s + 1);
        if (kAlignedDst)
        {
            _mm_store_si128 (d, op (x0));
            _mm_store_si128 (d + 1, op (x1));
        }
        else
        {
            _mm_storeu_si128 (d, op (x0));
            _mm_storeu_si128 (d + 1, op (x1));
        }
    }
    return b;
}

// len units of kUnit bytes (2, 4, 8 or 16): a head of single units until dst
// reaches a 16-byte boundary (when its start is a multiple of the unit size,
// so that it can), a body of two vectors per step in one of three versions
// chosen once, then one vector and a partial one as the rest needs.
template <size_t kUnit, typename Op>
static inline void Map (const void* srcVoid, void* dstVoid, int len, const Op& op)
{
    const auto* src = static_cast<const unsigned char*> (srcVoid);
    auto* dst = static_cast<unsigned char*> (dstVoid);
    const int64_t bytes = static_cast<int64_t> (len) * static_cast<int64_t> (kUnit);
    int64_t b = 0;
    const auto dstAddress = reinterpret_cast<uintptr_t> (dst);
    if (dstAddress % kUnit == 0)
    {
        while (b < bytes && ((dstAddress + static_cast<uintptr_t> (b)) & 15u) != 0)
        {
            MapPartial<kUnit> (src + b, dst + b, 1, op);
            b += static_cast<int64_t> (kUnit);
        }
    }
    if (bytes - b >= 32)
    {
        const bool dstAligned = ((dstAddress + static_cast<uintptr_t> (b)) & 15u) == 0;
        const bool srcAligned = ((reinterpret_cast<uintptr_t> (src) + static_cast<uintptr_t> (b)) & 15u) == 0;
        if (dstAligned && srcAligned)
            b += MapBody<true, true> (src + b, dst + b, bytes - b, op);
        else if (dstAligned)
            b += MapBody<false, true> (src + b, dst + b, bytes - b, op);
        else
            b += MapBody<false, false> (src + b, dst + b, bytes - b, op);
    }
    if (bytes - b >= 16)
    {
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (dst + b), op (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (src + b))));
        b += 16;
    }
    if (b < bytes)
        MapPartial<kUnit> (src + b, dst + b, (bytes - b) / static_cast<int64_t> (kUnit), op);
}

static inline __m128i Select (__m128i take, __m128i a, __m128i b)
{
    return _mm_or_si128 (_mm_and_si128 (take, a), _mm_andnot_si128 (take, b));
}
