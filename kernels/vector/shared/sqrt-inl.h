// Square-root kernel body shared by the SSE4.1 and SSE3 copies; included inside
// the copy's namespace by each copy's source file, which includes
// <immintrin.h> and <cstdint> first and defines
//   constexpr bool kSqrtPrefetchAlignedLoop  (the SSE3 copy prefetches in all
//   three block loops, the SSE4.1 copy only in the unaligned-source ones).
//
// Blocks of 16 positive normal finite numbers take the reciprocal-square-root
// estimate r with one Newton step, (x r (-0.5)) (r (x r) - 3), within a few
// units in the last place; anything else (the head, the tail, and a block
// holding a zero, denormal, negative, infinite or NaN element) takes the exact
// root. Negative elements (an ordered comparison: not -0.0, not NaN) give the
// default NaN and set the returned flag.

static inline __m128 SqrtEstimate (__m128 x)
{
    const __m128 r = _mm_rsqrt_ps (x);
    const __m128 y = _mm_mul_ps (x, r);
    const __m128 t = _mm_sub_ps (_mm_mul_ps (r, y), _mm_set1_ps (3.0f));
    const __m128 s = _mm_mul_ps (y, _mm_set1_ps (-0.5f));
    return _mm_mul_ps (t, s);
}

// All-ones where x is a positive normal finite number.
static inline __m128 SqrtNormalLanes (__m128 x)
{
    return _mm_and_ps (_mm_cmpge_ps (x, _mm_castsi128_ps (_mm_set1_epi32 (0x00800000))),
                       _mm_cmplt_ps (x, _mm_castsi128_ps (_mm_set1_epi32 (0x7F800000))));
}

static inline __m128 SqrtExact (__m128 x, int& negative)
{
    negative |= _mm_movemask_ps (_mm_cmplt_ps (x, _mm_setzero_ps()));
    return _mm_sqrt_ps (x);
}

// Single elements go through memcpy: the arrays need not start on a 4-byte
// boundary, and a plain float access there is undefined behaviour.
static inline void SqrtOne (const float* src, float* dst, int& negative)
{
    float x;
    __builtin_memcpy (&x, src, sizeof x);
    const float r = _mm_cvtss_f32 (SqrtExact (_mm_set_ss (x), negative));
    __builtin_memcpy (dst, &r, sizeof r);
}

// Two elements from and to any address (the 64-bit moves take unaligned
// pointers; a double* access would need 8-byte alignment).
static inline __m128 SqrtLoad2 (const float* p)
{
    return _mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (p)));
}

static inline void SqrtStore2 (float* p, __m128 v)
{
    _mm_storel_epi64 (reinterpret_cast<__m128i*> (p), _mm_castps_si128 (v));
}

template <int kLoad, bool kAlignedStore, bool kPrefetch>
static inline void SqrtBlocks (const float*& src, float*& dst, int& len, int& negative)
{
    // kLoad: 0 aligned, 1 lddqu, 2 unaligned.
    auto load = [] (const float* p)
    {
        if (kLoad == 0)
            return _mm_load_ps (p);
        if (kLoad == 1)
            return _mm_castsi128_ps (_mm_lddqu_si128 (reinterpret_cast<const __m128i*> (p)));
        return _mm_loadu_ps (p);
    };
    auto store = [] (float* p, __m128 v)
    {
        if (kAlignedStore)
            _mm_store_ps (p, v);
        else
            _mm_storeu_ps (p, v);
    };
    for (; len >= 16; len -= 16, src += 16, dst += 16)
    {
        if (kPrefetch)
            _mm_prefetch (reinterpret_cast<const char*> (src) + 96, _MM_HINT_T0);
        const __m128 x0 = load (src), x1 = load (src + 4), x2 = load (src + 8), x3 = load (src + 12);
        const __m128 ok = _mm_and_ps (_mm_and_ps (SqrtNormalLanes (x0), SqrtNormalLanes (x1)),
                                      _mm_and_ps (SqrtNormalLanes (x2), SqrtNormalLanes (x3)));
        if (_mm_movemask_ps (ok) == 0xF)
        {
            store (dst, SqrtEstimate (x0));
            store (dst + 4, SqrtEstimate (x1));
            store (dst + 8, SqrtEstimate (x2));
            store (dst + 12, SqrtEstimate (x3));
        }
        else
        {
            store (dst, SqrtExact (x0, negative));
            store (dst + 4, SqrtExact (x1, negative));
            store (dst + 8, SqrtExact (x2, negative));
            store (dst + 12, SqrtExact (x3, negative));
        }
    }
}

static int SqrtKernelBody (const float* src, float* dst, int len)
{
    // Nothing may trap inside: mask every exception for the call, then give
    // the caller back its masks, controls and invalid/divide-by-zero flags,
    // keeping the other flags the run raised. The flags are not cleared on
    // entry: the caller's earlier denormal, overflow or underflow flags must
    // still be set when it reads them after the call.
    const unsigned int entry = _mm_getcsr();
    if ((entry & 0x1F80u) != 0x1F80u)
        _mm_setcsr (entry | 0x1F80u);

    int negative = 0;
    while (len > 0 && (reinterpret_cast<uintptr_t> (dst) & 15u) >= 4)
    {
        SqrtOne (src++, dst++, negative);
        --len;
    }
    if (len > 0)
    {
        const bool dstAligned = (reinterpret_cast<uintptr_t> (dst) & 15u) == 0;
        const bool srcAligned = (reinterpret_cast<uintptr_t> (src) & 15u) == 0;
        if (dstAligned && srcAligned)
            SqrtBlocks<0, true, kSqrtPrefetchAlignedLoop> (src, dst, len, negative);
        else if (dstAligned)
            SqrtBlocks<1, true, true> (src, dst, len, negative);
        else
            SqrtBlocks<2, false, true> (src, dst, len, negative);

        for (int piece = 8; piece >= 4; piece /= 2)
            if (len >= piece)
            {
                for (int k = 0; k < piece; k += 4)
                    _mm_storeu_ps (dst + k, SqrtExact (_mm_loadu_ps (src + k), negative));
                src += piece, dst += piece, len -= piece;
            }
        if (len >= 2)
        {
            SqrtStore2 (dst, SqrtExact (SqrtLoad2 (src), negative));
            src += 2, dst += 2, len -= 2;
        }
        if (len == 1)
            SqrtOne (src, dst, negative);
    }

    const unsigned int now = _mm_getcsr();
    const unsigned int kept = 0x02u | 0x08u | 0x10u | 0x20u; // denormal, overflow, underflow, precision
    if (((now ^ entry) & ~0x20u) != 0)
        _mm_setcsr ((entry & ~kept) | (now & kept));
    return negative;
}
