// Division variants of the SSE4.1 and SSE3 copies for other layouts and types
// (a constant dividend, complex, double, complex double), the same code in
// both copies (SSE2 instructions only). Included inside the copy's namespace
// after div-inl.h. No operation of the engine calls them.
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

// ---- Double precision ----

static inline double DivLdD (const double* p)
{
    double v;
    __builtin_memcpy (&v, p, sizeof v);
    return v;
}

static inline void DivStD (double* p, double v) { __builtin_memcpy (p, &v, sizeof v); }

// One quotient divided exactly: a zero divisor gives an infinity with the
// dividend's sign, or NaN for a zero or NaN dividend, and raises the flag.
static inline double DivExactD (double d, double x, int& flag)
{
    if (d == 0.0)
    {
        flag = 1;
        if (x > 0.0)
            return __builtin_inf();
        if (x < 0.0)
            return -__builtin_inf();
        return __builtin_nan ("");
    }
    return x / d;
}

// All-ones in the lanes whose exponent field is neither all zeros (zero,
// denormal) nor all ones (infinity, NaN).
static inline __m128d DivNormalD (__m128d v)
{
    const __m128d a = _mm_and_pd (v, _mm_castsi128_pd (_mm_set1_epi64x (0x7FFFFFFFFFFFFFFFll)));
    return _mm_and_pd (_mm_cmpge_pd (a, _mm_castsi128_pd (_mm_set1_epi64x (0x0010000000000000ll))),
                       _mm_cmple_pd (a, _mm_castsi128_pd (_mm_set1_epi64x (0x7FEFFFFFFFFFFFFFll))));
}

// The quotient's bit pattern rounded to a multiple of 4: add 2, clear the two
// lowest bits.
static inline __m128d DivRound4D (__m128d q)
{
    const __m128i b = _mm_add_epi64 (_mm_castpd_si128 (q), _mm_set1_epi64x (2));
    return _mm_castsi128_pd (_mm_and_si128 (b, _mm_set1_epi64x (~3ll)));
}

// Eight quotients: the divisors d0, d4, d2, d6 (lane 0 of each pair) and d1,
// d5, d3, d7 (lane 1) share one division each, the reciprocal R of their
// product; every reciprocal is then formed by multiplications:
// 1/(d0 d4) = (d2 d6) R, 1/d0 = d4 (1/(d0 d4)), 1/d4 = d0 (1/(d0 d4)).
// A step where a product, or one of the reciprocals formed from it, leaves the
// normal range (a zero, denormal, infinite or NaN divisor among them, or an
// overflow or underflow on the way) divides exactly, element by element.
template <bool kStore16>
static inline void DivDoubleEight (const double* d, const double* x, double* dst, int& flag)
{
    const __m128d d01 = _mm_loadu_pd (d), d23 = _mm_loadu_pd (d + 2);
    const __m128d d45 = _mm_loadu_pd (d + 4), d67 = _mm_loadu_pd (d + 6);
    const __m128d p04 = _mm_mul_pd (d01, d45), p26 = _mm_mul_pd (d23, d67);
    const __m128d prod = _mm_mul_pd (p04, p26);
    const __m128d rr = _mm_div_pd (_mm_set1_pd (1.0), prod);
    const __m128d i04 = _mm_mul_pd (p26, rr), i26 = _mm_mul_pd (p04, rr);
    const __m128d r01 = _mm_mul_pd (d45, i04), r45 = _mm_mul_pd (d01, i04);
    const __m128d r23 = _mm_mul_pd (d67, i26), r67 = _mm_mul_pd (d23, i26);
    const __m128d ok = _mm_and_pd (_mm_and_pd (_mm_and_pd (DivNormalD (p04), DivNormalD (p26)), _mm_and_pd (DivNormalD (prod), DivNormalD (rr))),
                                   _mm_and_pd (_mm_and_pd (DivNormalD (r01), DivNormalD (r45)), _mm_and_pd (DivNormalD (r23), DivNormalD (r67))));
    if (_mm_movemask_pd (ok) != 3)
    {
        for (int i = 0; i < 8; ++i)
            DivStD (dst + i, DivExactD (DivLdD (d + i), DivLdD (x + i), flag));
        return;
    }
    const __m128d q[4] = { DivRound4D (_mm_mul_pd (_mm_loadu_pd (x), r01)), DivRound4D (_mm_mul_pd (_mm_loadu_pd (x + 2), r23)), DivRound4D (_mm_mul_pd (_mm_loadu_pd (x + 4), r45)), DivRound4D (_mm_mul_pd (_mm_loadu_pd (x + 6), r67)) };
    for (int k = 0; k < 4; ++k)
    {
        if (kStore16)
            _mm_store_pd (dst + 2 * k, q[k]);
        else
            _mm_storeu_pd (dst + 2 * k, q[k]);
    }
}

// One element when dst lies 8 bytes past a 16-byte boundary, eight a step,
// the rest one by one, exactly.
static int DivDoubleLoopBody (const double* d, const double* x, double* dst, int len)
{
    int flag = 0;
    const bool dstAligned8 = (reinterpret_cast<uintptr_t> (dst) & 7u) == 0;
    if (dstAligned8 && (reinterpret_cast<uintptr_t> (dst) & 8u) != 0 && len > 0)
    {
        DivStD (dst, DivExactD (DivLdD (d), DivLdD (x), flag));
        ++d, ++x, ++dst, --len;
    }
    const bool store16 = (reinterpret_cast<uintptr_t> (dst) & 15u) == 0;
    for (; len >= 8; len -= 8, d += 8, x += 8, dst += 8)
    {
        if (store16)
            DivDoubleEight<true> (d, x, dst, flag);
        else
            DivDoubleEight<false> (d, x, dst, flag);
    }
    for (int i = 0; i < len; ++i)
        DivStD (dst + i, DivExactD (DivLdD (d + i), DivLdD (x + i), flag));
    return flag;
}

// ---- Complex double precision ----

// One complex quotient divided exactly; a zero divisor gives NaN in both
// parts. A denominator that overflows or underflows is formed from the
// divisor scaled by its larger part instead.
static inline void ComplexDivExactD (const double* dv, const double* xv, double* out, int& flag)
{
    double c = DivLdD (dv), d = DivLdD (dv + 1);
    const double a = DivLdD (xv), b = DivLdD (xv + 1);
    if (c == 0.0 && d == 0.0)
    {
        flag = 1;
        DivStD (out, __builtin_nan (""));
        DivStD (out + 1, __builtin_nan (""));
        return;
    }
    double den = c * c + d * d;
    double post = 1.0;
    if (! (den >= 2.2250738585072014e-308 && den <= 1.7976931348623157e308))
    {
        const double ac = c < 0.0 ? -c : c, ad = d < 0.0 ? -d : d;
        const double m = ac > ad ? ac : ad;
        if (m - m == 0.0) // finite: otherwise the plain formula's result stands
        {
            c /= m, d /= m;
            den = c * c + d * d;
            post = m;
        }
    }
    DivStD (out, (a * c + b * d) / den / post);
    DivStD (out + 1, (b * c - a * d) / den / post);
}

// Two complex values a step with one division for both denominators:
// R = 1 / (den0 den1), 1/den0 = den1 R, 1/den1 = den0 R. A step where the
// product or a reciprocal leaves the normal range divides each value exactly.
static int ComplexDivDoubleLoopBody (const double* dv, const double* xv, double* dst, int len)
{
    int flag = 0;
    for (; len >= 2; len -= 2, dv += 4, xv += 4, dst += 4)
    {
        const __m128d v0 = _mm_loadu_pd (dv), v1 = _mm_loadu_pd (dv + 2);
        const __m128d c = _mm_unpacklo_pd (v0, v1), d = _mm_unpackhi_pd (v0, v1);
        const __m128d den = _mm_add_pd (_mm_mul_pd (c, c), _mm_mul_pd (d, d));
        const __m128d swapped = _mm_shuffle_pd (den, den, 1);
        const __m128d prod = _mm_mul_pd (den, swapped);
        const __m128d rr = _mm_div_pd (_mm_set1_pd (1.0), prod);
        const __m128d inv = _mm_mul_pd (swapped, rr);
        if (_mm_movemask_pd (_mm_and_pd (_mm_and_pd (DivNormalD (prod), DivNormalD (rr)), DivNormalD (inv))) != 3)
        {
            ComplexDivExactD (dv, xv, dst, flag);
            ComplexDivExactD (dv + 2, xv + 2, dst + 2, flag);
            continue;
        }
        const __m128d x0 = _mm_loadu_pd (xv), x1 = _mm_loadu_pd (xv + 2);
        const __m128d a = _mm_unpacklo_pd (x0, x1), b = _mm_unpackhi_pd (x0, x1);
        const __m128d re = _mm_mul_pd (_mm_add_pd (_mm_mul_pd (a, c), _mm_mul_pd (b, d)), inv);
        const __m128d im = _mm_mul_pd (_mm_sub_pd (_mm_mul_pd (b, c), _mm_mul_pd (a, d)), inv);
        _mm_storeu_pd (dst, _mm_unpacklo_pd (re, im));
        _mm_storeu_pd (dst + 2, _mm_unpackhi_pd (re, im));
    }
    if (len == 1)
        ComplexDivExactD (dv, xv, dst, flag);
    return flag;
}
