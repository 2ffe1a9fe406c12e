// Division variants of the SSE4.1 and SSE3 copies in double precision (real
// and complex), the same code in both copies (SSE2 instructions only; kept
// apart from the division loop, which the SSE2 level runs, because the
// compiler may broadcast their double constants with SSE3 instructions).
// Included inside the copy's namespace by the copy's scaled-division source.
// No operation of the engine calls them. Each returns 1 when it met a zero
// divisor (complex: 0 + 0i), else 0.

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
