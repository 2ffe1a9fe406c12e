// Dot product and sum of squares of one copy, single precision throughout
// (every product rounded before it is added). Included inside the copy's
// namespace after stats-base-inl.h.

// Lanes 1 + 3 and 0 + 2 of s, then (s1 + s3) + (s0 + s2).
static inline float ReduceFour (__m128 s)
{
    const __m128 t = _mm_add_ps (s, _mm_movehl_ps (s, s));
    return _mm_cvtss_f32 (_mm_add_ss (_mm_shuffle_ps (t, t, 1), t));
}

// Short arrays, and arrays that never reach a 16-byte boundary on the AVX and
// SSE4.1 copies: even products in one sum, odd ones in another, a last odd
// element joining the odd sum; result odd + even.
static inline float DotPairs (const float* a, const float* b, int64_t n)
{
    float even = 0.0f, odd = 0.0f;
    const int64_t pairs = n / 2;
    for (int64_t k = 0; k < pairs; ++k)
    {
        const float pe = Ld (a + 2 * k) * Ld (b + 2 * k);
        const float po = Ld (a + 2 * k + 1) * Ld (b + 2 * k + 1);
        even += pe;
        odd += po;
    }
    if ((n & 1) != 0)
    {
        const float pl = Ld (a + n - 1) * Ld (b + n - 1);
        odd += pl;
    }
    return odd + even;
}

// The rest of a vector loop: pairs into lanes 0 and 1 of acc, a last single
// product into lane 0.
static inline __m128 DotRest (const float* a, const float* b, int64_t n, __m128 acc)
{
    for (; n >= 2; n -= 2, a += 2, b += 2)
        acc = _mm_add_ps (acc, _mm_mul_ps (Load2 (a), Load2 (b)));
    if (n == 1)
        acc = _mm_add_ss (acc, _mm_mul_ss (Load1 (a), Load1 (b)));
    return acc;
}

// b on a 16-byte boundary, a anywhere: 16 products a step into four
// accumulators, then the rest into acc0.
static inline float DotFour (const float* a, const float* b, int64_t n, __m128 acc0)
{
    __m128 acc1 = _mm_setzero_ps(), acc2 = acc1, acc3 = acc1;
    const bool aligned = (Addr (a) & 15) == 0;
    for (; n >= 16; n -= 16, a += 16, b += 16)
    {
        const __m128 a0 = aligned ? _mm_load_ps (a) : LoadU (a);
        const __m128 a1 = aligned ? _mm_load_ps (a + 4) : LoadU (a + 4);
        const __m128 a2 = aligned ? _mm_load_ps (a + 8) : LoadU (a + 8);
        const __m128 a3 = aligned ? _mm_load_ps (a + 12) : LoadU (a + 12);
        acc0 = _mm_add_ps (acc0, _mm_mul_ps (a0, _mm_load_ps (b)));
        acc1 = _mm_add_ps (acc1, _mm_mul_ps (a1, _mm_load_ps (b + 4)));
        acc2 = _mm_add_ps (acc2, _mm_mul_ps (a2, _mm_load_ps (b + 8)));
        acc3 = _mm_add_ps (acc3, _mm_mul_ps (a3, _mm_load_ps (b + 12)));
    }
    acc0 = DotRest (a, b, n, acc0);
    return ReduceFour (_mm_add_ps (_mm_add_ps (acc0, acc1), _mm_add_ps (acc2, acc3)));
}

// Products one by one into lane 0 of acc until b reaches a 16-byte boundary.
static inline __m128 DotPeel (const float*& a, const float*& b, int64_t& n, __m128 acc)
{
    while ((Addr (b) & 15) != 0 && n > 0)
    {
        acc = _mm_add_ss (acc, _mm_mul_ss (Load1 (a), Load1 (b)));
        ++a;
        ++b;
        --n;
    }
    return acc;
}

static float DotAny (const float* a, const float* b, int64_t n)
{
    if (n < 16)
        return DotPairs (a, b, n);
    if (((Addr (a) | Addr (b)) & 15) == 0)
        return DotFour (a, b, n, _mm_setzero_ps());
#if defined(TRV_KCOPY_SSE3)
    // The array read with aligned loads is b, unless only b can never be aligned.
    if ((Addr (b) & 3) != 0 && (Addr (a) & 3) == 0)
    {
        const float* t = a;
        a = b;
        b = t;
    }
    __m128 acc0 = DotPeel (a, b, n, _mm_setzero_ps());
    if ((Addr (b) & 15) != 0)
        return ReduceFour (acc0);
    return DotFour (a, b, n, acc0);
#else
    if (((Addr (a) | Addr (b)) & 3) != 0)
        return DotPairs (a, b, n);
    if ((Addr (a) & 15) == 0)
    {
        const float* t = a;
        a = b;
        b = t;
    }
    __m128 acc0 = DotPeel (a, b, n, _mm_setzero_ps());
    if ((Addr (a) & 15) == 0)
        return DotFour (a, b, n, acc0);
    // a stays misaligned: one group of four, then 12 products a step in three
    // accumulators while 16 elements remain (a's loads read four ahead).
    __m128 acc1 = _mm_setzero_ps(), acc2 = acc1;
    if (n >= 4)
    {
        acc0 = _mm_add_ps (acc0, _mm_mul_ps (LoadU (a), _mm_load_ps (b)));
        a += 4;
        b += 4;
        n -= 4;
    }
    for (; n >= 16; n -= 12, a += 12, b += 12)
    {
        acc0 = _mm_add_ps (acc0, _mm_mul_ps (LoadU (a), _mm_load_ps (b)));
        acc1 = _mm_add_ps (acc1, _mm_mul_ps (LoadU (a + 4), _mm_load_ps (b + 4)));
        acc2 = _mm_add_ps (acc2, _mm_mul_ps (LoadU (a + 8), _mm_load_ps (b + 8)));
    }
    acc0 = DotRest (a, b, n, acc0);
    return ReduceFour (_mm_add_ps (_mm_add_ps (acc0, acc1), acc2));
#endif
}

// Sum of squares: the leading one to three elements before a 16-byte boundary
// (a pair into lanes 0 and 1, a single into lane 0) when more elements follow,
// then eight a step into two accumulators, then four, two and one.
static float SumOfSquaresAny (const float* p, int64_t n)
{
    __m128 a = _mm_setzero_ps(), b = a;
    const uintptr_t off = Addr (p) & 15;
    if ((off & 3) == 0 && off != 0)
    {
        const int64_t h = static_cast<int64_t> ((16 - off) / 4);
        if (n > h)
        {
            if (h >= 2)
            {
                const __m128 x = Load2 (p);
                a = _mm_add_ps (a, _mm_mul_ps (x, x));
                p += 2;
                n -= 2;
            }
            if ((h & 1) != 0)
            {
                const __m128 x = Load1 (p);
                a = _mm_add_ss (a, _mm_mul_ss (x, x));
                ++p;
                --n;
            }
        }
    }
    for (; n >= 8; n -= 8, p += 8)
    {
        const __m128 x0 = LoadU (p), x1 = LoadU (p + 4);
        a = _mm_add_ps (a, _mm_mul_ps (x0, x0));
        b = _mm_add_ps (b, _mm_mul_ps (x1, x1));
    }
    if (n >= 4)
    {
        const __m128 x = LoadU (p);
        a = _mm_add_ps (a, _mm_mul_ps (x, x));
        p += 4;
        n -= 4;
    }
    if (n >= 2)
    {
        const __m128 x = Load2 (p);
        a = _mm_add_ps (a, _mm_mul_ps (x, x));
        p += 2;
        n -= 2;
    }
    if (n == 1)
    {
        const __m128 x = Load1 (p);
        a = _mm_add_ss (a, _mm_mul_ss (x, x));
    }
    return ReduceFour (_mm_add_ps (a, b));
}
