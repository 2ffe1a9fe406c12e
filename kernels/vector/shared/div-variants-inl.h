// Division variants of the SSE4.1 and SSE3 copies for a constant dividend and
// complex values, the same code in both copies (SSE2 instructions only).
// Included inside the copy's namespace after div-inl.h. No operation of the
// engine calls them.
//
// Each divides the second source by the first and returns 1 when it met a
// zero divisor (a zero denominator for complex values), else 0.

// ---- Complex single precision ----

// Four complex quotients from deinterleaved parts: divisor c + di, dividend
// a + bi, ((ac + bd) + (bc - ad)i) / (c^2 + d^2), the division done as a
// multiplication by the reciprocal estimate of the denominator refined once,
// r (2 - den r). A zero divisor (0 + 0i) gives NaN in both parts. Where the
// estimate cannot serve (a denominator below the normal range or from 2^126
// on, or a quotient that is not finite) the group is divided in double
// instead, so that no finite quotient turns into 0, infinity or NaN.
static inline void ComplexDivParts (__m128 c, __m128 d, __m128 a, __m128 b, __m128& re, __m128& im, int& flag)
{
    const __m128 den = _mm_add_ps (_mm_mul_ps (c, c), _mm_mul_ps (d, d));
    const __m128 numRe = _mm_add_ps (_mm_mul_ps (a, c), _mm_mul_ps (b, d));
    const __m128 numIm = _mm_sub_ps (_mm_mul_ps (b, c), _mm_mul_ps (a, d));
    const __m128 r0 = _mm_rcp_ps (den);
    const __m128 r = _mm_mul_ps (r0, _mm_sub_ps (_mm_set1_ps (2.0f), _mm_mul_ps (den, r0)));
    re = _mm_mul_ps (numRe, r);
    im = _mm_mul_ps (numIm, r);
    // A zero divisor, not a denominator that underflowed.
    const __m128 zeroDen = _mm_and_ps (_mm_cmpeq_ps (c, _mm_setzero_ps()), _mm_cmpeq_ps (d, _mm_setzero_ps()));
    const __m128 nan = _mm_castsi128_ps (_mm_set1_epi32 (0x7FC00000));
    const __m128 noSign = _mm_castsi128_ps (_mm_set1_epi32 (0x7FFFFFFF));
    const __m128 inf = _mm_castsi128_ps (_mm_set1_epi32 (0x7F800000));
    const __m128 ok = _mm_and_ps (_mm_and_ps (_mm_cmpge_ps (den, _mm_castsi128_ps (_mm_set1_epi32 (0x00800000))),
                                              _mm_cmplt_ps (den, _mm_castsi128_ps (_mm_set1_epi32 (0x7E800000)))),
                                  _mm_and_ps (_mm_cmplt_ps (_mm_and_ps (re, noSign), inf), _mm_cmplt_ps (_mm_and_ps (im, noSign), inf)));
    if (_mm_movemask_ps (_mm_or_ps (ok, zeroDen)) != 0xF)
    {
        alignas (16) float cc[4], dd[4], aa[4], bb[4], rr[4], ii[4];
        _mm_store_ps (cc, c);
        _mm_store_ps (dd, d);
        _mm_store_ps (aa, a);
        _mm_store_ps (bb, b);
        for (int k = 0; k < 4; ++k)
        {
            const double cd = cc[k], dd2 = dd[k], ad = aa[k], bd = bb[k];
            const double q = cd * cd + dd2 * dd2;
            rr[k] = static_cast<float> ((ad * cd + bd * dd2) / q);
            ii[k] = static_cast<float> ((bd * cd - ad * dd2) / q);
        }
        re = _mm_load_ps (rr);
        im = _mm_load_ps (ii);
    }
    if (_mm_movemask_ps (zeroDen) != 0)
    {
        flag = 1;
        re = DivSelect (zeroDen, nan, re);
        im = DivSelect (zeroDen, nan, im);
    }
}

// Four interleaved complex values (eight floats) from v0, v1 of each operand.
static inline void ComplexDivFour (__m128 d0, __m128 d1, __m128 x0, __m128 x1, __m128& out0, __m128& out1, int& flag)
{
    const __m128 c = _mm_shuffle_ps (d0, d1, _MM_SHUFFLE (2, 0, 2, 0));
    const __m128 d = _mm_shuffle_ps (d0, d1, _MM_SHUFFLE (3, 1, 3, 1));
    const __m128 a = _mm_shuffle_ps (x0, x1, _MM_SHUFFLE (2, 0, 2, 0));
    const __m128 b = _mm_shuffle_ps (x0, x1, _MM_SHUFFLE (3, 1, 3, 1));
    __m128 re, im;
    ComplexDivParts (c, d, a, b, re, im, flag);
    out0 = _mm_unpacklo_ps (re, im);
    out1 = _mm_unpackhi_ps (re, im);
}

// n (1 or 2) complex values through the four-value step, the spare lanes 2.0.
static inline void ComplexDivPartial (const float* d, const float* x, float* dst, int n, int& flag)
{
    alignas (16) float td[8] = { 2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f };
    alignas (16) float tx[8] = { 2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f };
    const size_t bytes = static_cast<size_t> (2 * n) * sizeof (float);
    __builtin_memcpy (td, d, bytes);
    __builtin_memcpy (tx, x, bytes);
    __m128 o0, o1;
    ComplexDivFour (_mm_load_ps (td), _mm_load_ps (td + 4), _mm_load_ps (tx), _mm_load_ps (tx + 4), o0, o1, flag);
    _mm_store_ps (td, o0);
    _mm_store_ps (td + 4, o1);
    __builtin_memcpy (dst, td, bytes);
}

// len complex values: one value when dst lies 8 bytes past a 16-byte
// boundary, four a step with aligned stores, then two and one. A dst that is
// not on an 8-byte boundary takes the steps of four with unaligned stores.
static int ComplexDivLoopBody (const float* d, const float* x, float* dst, int len)
{
    int flag = 0;
    const bool dstAligned8 = (reinterpret_cast<uintptr_t> (dst) & 7u) == 0;
    if (dstAligned8 && (reinterpret_cast<uintptr_t> (dst) & 8u) != 0 && len > 0)
    {
        ComplexDivPartial (d, x, dst, 1, flag);
        d += 2, x += 2, dst += 2, --len;
    }
    const bool store16 = (reinterpret_cast<uintptr_t> (dst) & 15u) == 0;
    for (; len >= 4; len -= 4, d += 8, x += 8, dst += 8)
    {
        __m128 o0, o1;
        ComplexDivFour (_mm_loadu_ps (d), _mm_loadu_ps (d + 4), _mm_loadu_ps (x), _mm_loadu_ps (x + 4), o0, o1, flag);
        if (store16)
        {
            _mm_store_ps (dst, o0);
            _mm_store_ps (dst + 4, o1);
        }
        else
        {
            _mm_storeu_ps (dst, o0);
            _mm_storeu_ps (dst + 4, o1);
        }
    }
    if (len >= 2)
    {
        ComplexDivPartial (d, x, dst, 2, flag);
        d += 4, x += 4, dst += 4, len -= 2;
    }
    if (len == 1)
        ComplexDivPartial (d, x, dst, 1, flag);
    return flag;
}
