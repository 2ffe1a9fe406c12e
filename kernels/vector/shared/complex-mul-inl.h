// Complex multiply in place and the packed-spectrum product of one copy.
// Included inside the copy's namespace after stats-base-inl.h.

// (a + ib)(c + id) for two pairs: x from src, y from srcDst. Both products of
// each part are rounded before the one subtraction or addition, as the scalar
// formula (ar*br - ai*bi, ai*br + ar*bi) does, so every pair gets the same
// bits on the vector and the single-pair path.
static inline __m128 ComplexMulTwo (__m128 x, __m128 y)
{
    const __m128 c = _mm_moveldup_ps (y);
    const __m128 d = _mm_movehdup_ps (y);
    const __m128 swapped = _mm_shuffle_ps (x, x, _MM_SHUFFLE (2, 3, 0, 1));
    return _mm_addsub_ps (_mm_mul_ps (x, c), _mm_mul_ps (swapped, d));
}

// dst[k] = src[k] * other[k]; other may be dst (each pair is read before it
// is written).
static void ComplexMulAny (const float* src, const float* other, float* dst, int64_t n)
{
    for (; n >= 4; n -= 4, src += 8, other += 8, dst += 8)
    {
        const __m128 r0 = ComplexMulTwo (LoadU (src), _mm_loadu_ps (other));
        const __m128 r1 = ComplexMulTwo (LoadU (src + 4), _mm_loadu_ps (other + 4));
        _mm_storeu_ps (dst, r0);
        _mm_storeu_ps (dst + 4, r1);
    }
    for (; n > 0; --n, src += 2, other += 2, dst += 2)
    {
        const float ar = Ld (src), ai = Ld (src + 1), br = Ld (other), bi = Ld (other + 1);
        const float rr = ar * br, ii = ai * bi, ir = ai * br, ri = ar * bi;
        St (dst, rr - ii);
        St (dst + 1, ir + ri);
    }
}

static inline void ComplexMulInPlaceAny (const float* src, float* dst, int64_t n) { ComplexMulAny (src, dst, dst, n); }

// Element 0 (and element 1 when len is even) are real values; the rest are
// (re, im) pairs.
static void MulPackedSpectrumAny (const float* src, float* dst, int64_t len)
{
    St (dst, Ld (dst) * Ld (src));
    int64_t first = 1;
    if ((len & 1) == 0)
    {
        St (dst + 1, Ld (dst + 1) * Ld (src + 1));
        first = 2;
    }
    const int64_t pairs = (len - first) / 2;
    if (pairs > 0)
        ComplexMulInPlaceAny (src + first, dst + first, pairs);
}
