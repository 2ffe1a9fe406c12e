// Dot products of other types and layouts in the SSE3 copy: members of the
// dot-product family that no operation of the engine calls. Included inside
// the copy's namespace after stats-norms-inl.h. Complex arrays are
// interleaved (re, im); complex sums are written as (re, im) and taken
// without conjugation.

static inline int32_t LdI32 (const int32_t* p)
{
    int32_t v;
    __builtin_memcpy (&v, p, sizeof v);
    return v;
}

// Products of floats formed in double (so exactly), six a step into two
// accumulators (elements 0, 1, 4, 5 into a, 2, 3 into b), the rest one at a
// time into lane 0 of b; (a0 + b0) + (a1 + b1).
static double DotToDouble (const float* x, const float* y, int64_t n)
{
    __m128d a = _mm_setzero_pd(), b = a;
    int64_t i = 0;
    for (; i + 6 <= n; i += 6)
    {
        a = _mm_add_pd (a, _mm_mul_pd (_mm_cvtps_pd (Load2 (x + i)), _mm_cvtps_pd (Load2 (y + i))));
        b = _mm_add_pd (b, _mm_mul_pd (_mm_cvtps_pd (Load2 (x + i + 2)), _mm_cvtps_pd (Load2 (y + i + 2))));
        a = _mm_add_pd (a, _mm_mul_pd (_mm_cvtps_pd (Load2 (x + i + 4)), _mm_cvtps_pd (Load2 (y + i + 4))));
    }
    for (; i < n; ++i)
        b = _mm_add_sd (b, _mm_set_sd (static_cast<double> (Ld (x + i)) * Ld (y + i)));
    return SumPairD (_mm_add_pd (a, b));
}

// Sum of r[k] * (c[2k], c[2k + 1]) in double.
static void DotRealComplexToDouble (const float* r, const float* c, int64_t n, double* out)
{
    __m128d acc = _mm_setzero_pd();
    for (int64_t k = 0; k < n; ++k)
        acc = _mm_add_pd (acc, _mm_mul_pd (_mm_set1_pd (Ld (r + k)), _mm_cvtps_pd (Load2 (c + 2 * k))));
    _mm_storeu_pd (out, acc);
}

// Sum of x[k] * y[k] as complex numbers, in double.
static void DotComplexToDouble (const float* x, const float* y, int64_t n, double* out)
{
    double re = 0.0, im = 0.0;
    for (int64_t k = 0; k < n; ++k)
    {
        const double xr = Ld (x + 2 * k), xi = Ld (x + 2 * k + 1), yr = Ld (y + 2 * k), yi = Ld (y + 2 * k + 1);
        re += xr * yr - xi * yi;
        im += xr * yi + xi * yr;
    }
    out[0] = re;
    out[1] = im;
}

// Sum of r[k] * c[k] in single precision: two accumulators of two complex lanes.
static void DotRealComplexF (const float* r, const float* c, int64_t n, float* out)
{
    __m128 a = _mm_setzero_ps(), b = a;
    int64_t k = 0;
    for (; k + 4 <= n; k += 4)
    {
        const __m128 rr = LoadU (r + k);
        a = _mm_add_ps (a, _mm_mul_ps (_mm_unpacklo_ps (rr, rr), LoadU (c + 2 * k)));
        b = _mm_add_ps (b, _mm_mul_ps (_mm_unpackhi_ps (rr, rr), LoadU (c + 2 * k + 4)));
    }
    for (; k < n; ++k)
        a = _mm_add_ps (a, _mm_mul_ps (_mm_set1_ps (Ld (r + k)), Load2 (c + 2 * k)));
    const __m128 s = _mm_add_ps (a, b);
    const __m128 t = _mm_add_ps (s, _mm_movehl_ps (s, s));
    out[0] = _mm_cvtss_f32 (t);
    out[1] = _mm_cvtss_f32 (_mm_shuffle_ps (t, t, 1));
}

// Sum of x[k] * y[k] in single precision: (xr yr, xi yr) and (xi yi, xr yi)
// kept in two accumulators and combined at the end by one subtract-add.
static void DotComplexF (const float* x, const float* y, int64_t n, float* out)
{
    __m128 p = _mm_setzero_ps(), q = p;
    int64_t k = 0;
    for (; k + 2 <= n; k += 2)
    {
        const __m128 xv = LoadU (x + 2 * k), yv = LoadU (y + 2 * k);
        p = _mm_add_ps (p, _mm_mul_ps (xv, _mm_moveldup_ps (yv)));
        q = _mm_add_ps (q, _mm_mul_ps (_mm_shuffle_ps (xv, xv, _MM_SHUFFLE (2, 3, 0, 1)), _mm_movehdup_ps (yv)));
    }
    if (k < n)
    {
        const __m128 xv = Load2 (x + 2 * k), yv = Load2 (y + 2 * k);
        p = _mm_add_ps (p, _mm_mul_ps (xv, _mm_moveldup_ps (yv)));
        q = _mm_add_ps (q, _mm_mul_ps (_mm_shuffle_ps (xv, xv, _MM_SHUFFLE (2, 3, 0, 1)), _mm_movehdup_ps (yv)));
    }
    p = _mm_add_ps (p, _mm_movehl_ps (p, p));
    q = _mm_add_ps (q, _mm_movehl_ps (q, q));
    const __m128 r = _mm_addsub_ps (p, q);
    out[0] = _mm_cvtss_f32 (r);
    out[1] = _mm_cvtss_f32 (_mm_shuffle_ps (r, r, 1));
}

// Doubles, accumulated in double.
static double DotD (const double* a, const double* b, int64_t n)
{
    __m128d acc = _mm_setzero_pd();
    int64_t i = 0;
    for (; i + 2 <= n; i += 2)
        acc = _mm_add_pd (acc, _mm_mul_pd (_mm_loadu_pd (a + i), _mm_loadu_pd (b + i)));
    if (i < n)
        acc = _mm_add_sd (acc, _mm_set_sd (LdD (a + i) * LdD (b + i)));
    return SumPairD (acc);
}

static void DotRealComplexD (const double* r, const double* c, int64_t n, double* out)
{
    __m128d acc = _mm_setzero_pd();
    for (int64_t k = 0; k < n; ++k)
        acc = _mm_add_pd (acc, _mm_mul_pd (_mm_set1_pd (LdD (r + k)), _mm_loadu_pd (c + 2 * k)));
    _mm_storeu_pd (out, acc);
}

static void DotComplexD (const double* x, const double* y, int64_t n, double* out)
{
    double re = 0.0, im = 0.0;
    for (int64_t k = 0; k < n; ++k)
    {
        const double xr = LdD (x + 2 * k), xi = LdD (x + 2 * k + 1), yr = LdD (y + 2 * k), yi = LdD (y + 2 * k + 1);
        re += xr * yr - xi * yi;
        im += xr * yi + xi * yr;
    }
    out[0] = re;
    out[1] = im;
}

// A double sum times the caller's scale, to int32 by round to nearest, ties
// to even, saturated (NaN gives 0), whatever the caller's rounding mode.
static inline int32_t ScaledToInt32 (double sum, double scale) { return RoundToInt32 (sum * scale); }

// 16-bit products summed exactly into 64 bits: eight a step by the pairwise
// multiply-add. Its pair sums leave the signed 32-bit range only at 2^31
// (both products (-32768)^2), which wraps; each pair sum is lowered by 1
// before it is sign-extended and the count of pair sums is added back.
static int64_t DotInt16ToInt64 (const int16_t* a, const int16_t* b, int64_t n)
{
    __m128i acc = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi32 (1);
    int64_t i = 0, pairs = 0;
    for (; i + 8 <= n; i += 8, pairs += 4)
    {
        const __m128i s = _mm_sub_epi32 (_mm_madd_epi16 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (a + i)), _mm_loadu_si128 (reinterpret_cast<const __m128i*> (b + i))), one);
        const __m128i sign = _mm_srai_epi32 (s, 31);
        acc = _mm_add_epi64 (acc, _mm_add_epi64 (_mm_unpacklo_epi32 (s, sign), _mm_unpackhi_epi32 (s, sign)));
    }
    alignas (16) int64_t l[2];
    _mm_store_si128 (reinterpret_cast<__m128i*> (l), acc);
    int64_t r = l[0] + l[1] + pairs;
    for (; i < n; ++i)
        r += static_cast<int64_t> (LdI16 (a + i)) * LdI16 (b + i);
    return r;
}

// The same sum one element at a time.
static int64_t DotInt16ToInt64Scalar (const int16_t* a, const int16_t* b, int64_t n)
{
    int64_t r = 0;
    for (int64_t i = 0; i < n; ++i)
        r += static_cast<int64_t> (LdI16 (a + i)) * LdI16 (b + i);
    return r;
}
