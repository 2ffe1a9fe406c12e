// Absolute value kernel body shared by the SSE4.1 and SSE3 copies; included
// inside the copy's namespace by each copy's source file (which includes
// <immintrin.h>, <cstring> and <cstdint> first). Needs SSE3 (lddqu).

static inline __m128 AbsMask()
{
    return _mm_castsi128_ps (_mm_srli_epi32 (_mm_set1_epi32 (-1), 1));
}

// Single elements and pairs go through memcpy and the unaligned 64-bit moves:
// an array need not start on a 4-byte boundary, and a plain float (or double)
// access there is undefined.
static inline void AbsOne (const float* src, float* dst, __m128 mask)
{
    float x;
    std::memcpy (&x, src, 4);
    x = _mm_cvtss_f32 (_mm_and_ps (_mm_set_ss (x), mask));
    std::memcpy (dst, &x, 4);
}

// Clearing bit 31 is exact, so the head, body and tail give the same bits.
static void AbsKernelBody (const float* src, float* dst, int len)
{
    const __m128 mask = AbsMask();
    while (len > 0 && (reinterpret_cast<uintptr_t> (dst) & 12u) != 0)
    {
        AbsOne (src++, dst++, mask);
        --len;
    }
    if (len >= 16)
    {
        const bool dstAligned = (reinterpret_cast<uintptr_t> (dst) & 15u) == 0;
        const bool srcAligned = (reinterpret_cast<uintptr_t> (src) & 15u) == 0;
        if (dstAligned && srcAligned)
        {
            for (; len >= 16; len -= 16, src += 16, dst += 16)
                for (int k = 0; k < 16; k += 4)
                    _mm_store_ps (dst + k, _mm_and_ps (_mm_load_ps (src + k), mask));
        }
        else if (dstAligned)
        {
            for (; len >= 16; len -= 16, src += 16, dst += 16)
                for (int k = 0; k < 16; k += 4)
                {
                    const __m128 v = _mm_castsi128_ps (_mm_lddqu_si128 (reinterpret_cast<const __m128i*> (src + k)));
                    _mm_store_ps (dst + k, _mm_and_ps (v, mask));
                }
        }
        else
        {
            for (; len >= 16; len -= 16, src += 16, dst += 16)
                for (int k = 0; k < 16; k += 4)
                    _mm_storeu_ps (dst + k, _mm_and_ps (_mm_loadu_ps (src + k), mask));
        }
    }
    if (len >= 8)
    {
        _mm_storeu_ps (dst, _mm_and_ps (_mm_loadu_ps (src), mask));
        _mm_storeu_ps (dst + 4, _mm_and_ps (_mm_loadu_ps (src + 4), mask));
        src += 8, dst += 8, len -= 8;
    }
    if (len >= 4)
    {
        _mm_storeu_ps (dst, _mm_and_ps (_mm_loadu_ps (src), mask));
        src += 4, dst += 4, len -= 4;
    }
    if (len >= 2)
    {
        const __m128 v = _mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (src)));
        _mm_storel_epi64 (reinterpret_cast<__m128i*> (dst), _mm_castps_si128 (_mm_and_ps (v, mask)));
        src += 2, dst += 2, len -= 2;
    }
    if (len >= 1)
        AbsOne (src, dst, mask);
}
