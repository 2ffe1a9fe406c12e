// Complex-magnitude kernels for other layouts and element types: separate
// real and imaginary arrays, doubles, 16-bit and 32-bit integers. Included
// inside the copy's namespace after magnitude-inl.h (whose MagLd and MagSt it
// uses); every body is static inline, so a copy that exports only some of
// them compiles the rest away. Loads and stores of single elements go through
// memcpy: no array needs more than its element's natural alignment, and even
// that is not relied on.

static inline __m128 MagSelect (__m128 mask, __m128 a, __m128 b)
{
    return _mm_or_ps (_mm_and_ps (mask, a), _mm_andnot_ps (mask, b));
}

// sqrt(s) by the reciprocal-square-root estimate y and one Newton step,
// ((3 - y (s y)) 0.5) (s y). A zero s feeds 3.0 to the estimate instead, so
// that the product with s gives exactly +0.0. The estimate cannot serve a
// denormal s (the instruction takes it as zero and answers infinity, which
// would give -infinity) nor an infinite one (0 times infinity): those lanes
// take the exact root.
static inline __m128 MagSplitEstimate (__m128 s)
{
    const __m128 three = _mm_set1_ps (3.0f);
    const __m128 zero = _mm_cmpeq_ps (s, _mm_setzero_ps());
    const __m128 y = _mm_rsqrt_ps (MagSelect (zero, three, s));
    const __m128 a = _mm_mul_ps (s, y);
    const __m128 b = _mm_mul_ps (y, a);
    const __m128 r = _mm_mul_ps (_mm_mul_ps (_mm_sub_ps (three, b), _mm_set1_ps (0.5f)), a);
    const __m128 tiny = _mm_andnot_ps (zero, _mm_cmplt_ps (s, _mm_castsi128_ps (_mm_set1_epi32 (0x00800000))));
    const __m128 huge = _mm_cmpeq_ps (s, _mm_castsi128_ps (_mm_set1_epi32 (0x7F800000)));
    const __m128 exact = _mm_or_ps (tiny, huge);
    if (_mm_movemask_ps (exact) == 0)
        return r;
    return MagSelect (exact, _mm_sqrt_ps (s), r);
}

static inline __m128 MagSplitSquares (__m128 re, __m128 im) { return _mm_add_ps (_mm_mul_ps (re, re), _mm_mul_ps (im, im)); }

// Float magnitudes of separate real and imaginary arrays, eight per step.
static inline void MagSplitBody (const float* re, const float* im, float* dst, int len)
{
    int i = 0;
    for (; len - i >= 8; i += 8)
    {
        const __m128 s0 = MagSplitSquares (_mm_loadu_ps (re + i), _mm_loadu_ps (im + i));
        const __m128 s1 = MagSplitSquares (_mm_loadu_ps (re + i + 4), _mm_loadu_ps (im + i + 4));
        _mm_storeu_ps (dst + i, MagSplitEstimate (s0));
        _mm_storeu_ps (dst + i + 4, MagSplitEstimate (s1));
    }
    for (; i < len; ++i)
    {
        const float r = MagLd (re + i), m = MagLd (im + i);
        const float rr = r * r, mm = m * m;
        MagSt (dst + i, _mm_cvtss_f32 (MagSplitEstimate (_mm_set1_ps (rr + mm))));
    }
}

// Squared magnitudes of four interleaved 16-bit pairs as floats: the 32-bit
// multiply-add is exact except for (-32768, -32768), whose 2^31 wraps to
// -2^31; the absolute value after conversion gives 2^31 back.
static inline __m128 MagInt16Squares (__m128i pairs)
{
    const __m128 s = _mm_cvtepi32_ps (_mm_madd_epi16 (pairs, pairs));
    return _mm_andnot_ps (_mm_set1_ps (-0.0f), s);
}

static inline __m128i MagLoadInt16Pairs (const int16_t* src, int pairs)
{
    alignas (16) int16_t in[8] = {};
    __builtin_memcpy (in, src, static_cast<size_t> (pairs) * 2 * sizeof (int16_t));
    return _mm_load_si128 (reinterpret_cast<const __m128i*> (in));
}

// Float magnitudes of interleaved 16-bit pairs by the estimate; 0 for (0, 0).
static inline void MagInt16ToFloatBody (const int16_t* src, float* dst, int len)
{
    int i = 0;
    for (; len - i >= 8; i += 8)
    {
        const __m128i v0 = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (src + 2 * i));
        const __m128i v1 = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (src + 2 * i + 8));
        _mm_storeu_ps (dst + i, MagSplitEstimate (MagInt16Squares (v0)));
        _mm_storeu_ps (dst + i + 4, MagSplitEstimate (MagInt16Squares (v1)));
    }
    for (; i < len; i += 4)
    {
        const int n = len - i < 4 ? len - i : 4;
        alignas (16) float out[4];
        _mm_store_ps (out, MagSplitEstimate (MagInt16Squares (MagLoadInt16Pairs (src + 2 * i, n))));
        __builtin_memcpy (dst + i, out, static_cast<size_t> (n) * sizeof (float));
    }
}

static inline double MagLdD (const double* p)
{
    double v;
    __builtin_memcpy (&v, p, sizeof v);
    return v;
}

// Double magnitudes with the exact root, two per step; re and im are either
// the two parts of interleaved pairs (step 2) or two separate arrays (step 1).
static inline void MagDoubleBody (const double* re, const double* im, int step, double* dst, int len)
{
    int i = 0;
    for (; len - i >= 2; i += 2)
    {
        const __m128d r = _mm_set_pd (MagLdD (re + step * (i + 1)), MagLdD (re + step * i));
        const __m128d m = _mm_set_pd (MagLdD (im + step * (i + 1)), MagLdD (im + step * i));
        const __m128d s = _mm_add_pd (_mm_mul_pd (r, r), _mm_mul_pd (m, m));
        _mm_storeu_pd (dst + i, _mm_sqrt_pd (s));
    }
    if (i < len)
    {
        const __m128d r = _mm_set_sd (MagLdD (re + step * i));
        const __m128d m = _mm_set_sd (MagLdD (im + step * i));
        const __m128d s = _mm_add_sd (_mm_mul_sd (r, r), _mm_mul_sd (m, m));
        const double v = _mm_cvtsd_f64 (_mm_sqrt_sd (s, s));
        __builtin_memcpy (dst + i, &v, sizeof v);
    }
}

// 16-bit magnitudes times 2^-sf, rounded to nearest and saturated to 32767.
// The float estimate is truncated to t, then t + 1 is taken when the exact
// magnitude lies above t + 1/2, tested in integers on x = re^2 + im^2 by one
// of three per-lane routines (sf zero, above zero, below zero). For sf above
// zero x can sit exactly on t + 1/2, and that tie goes to the even result.
static inline int MagInt16RoundZero (uint64_t x, int t)
{
    const auto u = static_cast<uint64_t> (t);
    return x > u * u + u ? t + 1 : t;
}

static inline int MagInt16RoundDown (uint64_t x, int t, int sf)
{
    // (t + 1/2)^2 4^sf = (t^2 + t) 4^sf + 4^sf / 4; sf <= 16 keeps it in 64 bits.
    const auto u = static_cast<uint64_t> (t);
    const uint64_t q = uint64_t { 1 } << (2 * sf);
    const uint64_t mid = (u * u + u) * q + q / 4;
    if (x > mid)
        return t + 1;
    return x == mid ? t + (t & 1) : t;
}

static inline int MagInt16RoundUp (uint64_t x, int t, int sf)
{
    // x 4^-sf against t^2 + t + 1/4 (never equal); -sf <= 16 keeps x 4^-sf
    // within 2^63.
    const auto u = static_cast<uint64_t> (t);
    return (x << (-2 * sf)) > u * u + u ? t + 1 : t;
}

static inline void MagInt16ScaledGroup (__m128i pairs, int n, int sf, int16_t* dst)
{
    alignas (16) int32_t xs[4];
    _mm_store_si128 (reinterpret_cast<__m128i*> (xs), _mm_madd_epi16 (pairs, pairs));
    int16_t out[4];
    if (sf >= 17 || sf <= -17)
    {
        // Every magnitude times 2^-17 or less is below 1/2; times 2^17 or
        // more, every non-zero one is beyond 32767.
        for (int k = 0; k < n; ++k)
            out[k] = static_cast<int16_t> (sf > 0 || xs[k] == 0 ? 0 : 32767);
    }
    else
    {
        // 0.5 2^-sf, the halving of the Newton step with the scale folded in.
        const __m128 half = _mm_castsi128_ps (_mm_set1_epi32 ((126 - sf) << 23));
        const __m128 s = MagInt16Squares (pairs);
        const __m128 zero = _mm_cmpeq_ps (s, _mm_setzero_ps());
        const __m128 y = _mm_rsqrt_ps (MagSelect (zero, _mm_set1_ps (3.0f), s));
        const __m128 a = _mm_mul_ps (s, y);
        const __m128 b = _mm_mul_ps (a, y);
        __m128 est = _mm_mul_ps (_mm_mul_ps (a, _mm_sub_ps (_mm_set1_ps (3.0f), b)), half);
        est = _mm_min_ps (est, _mm_set1_ps (32767.0f));
        alignas (16) int32_t ts[4];
        _mm_store_si128 (reinterpret_cast<__m128i*> (ts), _mm_cvttps_epi32 (est));
        for (int k = 0; k < n; ++k)
        {
            const uint64_t x = static_cast<uint32_t> (xs[k]);
            const int t = ts[k];
            int r = sf == 0 ? MagInt16RoundZero (x, t) : (sf > 0 ? MagInt16RoundDown (x, t, sf) : MagInt16RoundUp (x, t, sf));
            out[k] = static_cast<int16_t> (r > 32767 ? 32767 : r);
        }
    }
    __builtin_memcpy (dst, out, static_cast<size_t> (n) * sizeof (int16_t));
}

// 16-bit magnitudes of interleaved pairs (im == nullptr) or of separate real
// and imaginary arrays, four per step.
static inline void MagInt16ScaledBody (const int16_t* re, const int16_t* im, int16_t* dst, int len, int sf)
{
    for (int i = 0; i < len; i += 4)
    {
        const int n = len - i < 4 ? len - i : 4;
        __m128i pairs;
        if (im == nullptr)
            pairs = MagLoadInt16Pairs (re + 2 * i, n);
        else
        {
            int64_t r = 0, m = 0;
            __builtin_memcpy (&r, re + i, static_cast<size_t> (n) * sizeof (int16_t));
            __builtin_memcpy (&m, im + i, static_cast<size_t> (n) * sizeof (int16_t));
            pairs = _mm_unpacklo_epi16 (_mm_cvtsi64_si128 (r), _mm_cvtsi64_si128 (m));
        }
        MagInt16ScaledGroup (pairs, n, sf, dst + i);
    }
}

// 32-bit magnitudes of interleaved 32-bit pairs times 2^-sf, in double
// precision with the exact root, limited to 2147483647 and converted to
// nearest, ties to even: the rounding control is set to nearest for the call
// and the caller's put back.
static inline void MagInt32ScaledBody (const int32_t* src, int32_t* dst, int len, int sf)
{
    // Beyond these limits the results no longer change: 2^1023 takes every
    // non-zero magnitude past the limit, 2^-1022 every one below 1/2.
    const int f = sf < -1023 ? -1023 : (sf > 1022 ? 1022 : sf);
    const __m128d scale = _mm_castsi128_pd (_mm_slli_epi64 (_mm_cvtsi32_si128 (1023 - f), 52));
    const __m128d scale2 = _mm_unpacklo_pd (scale, scale);
    const __m128d limit = _mm_set1_pd (2147483647.0);
    const unsigned int csr = _mm_getcsr();
    if ((csr & 0x6000u) != 0)
        _mm_setcsr (csr & ~0x6000u);
    for (int i = 0; i < len; i += 2)
    {
        const int n = len - i < 2 ? len - i : 2;
        alignas (16) int32_t in[4] = {};
        __builtin_memcpy (in, src + 2 * i, static_cast<size_t> (n) * 2 * sizeof (int32_t));
        const __m128i v = _mm_load_si128 (reinterpret_cast<const __m128i*> (in));
        const __m128d p0 = _mm_cvtepi32_pd (v);
        const __m128d p1 = _mm_cvtepi32_pd (_mm_shuffle_epi32 (v, _MM_SHUFFLE (1, 0, 3, 2)));
        const __m128d q0 = _mm_mul_pd (p0, p0), q1 = _mm_mul_pd (p1, p1);
        __m128d m = _mm_sqrt_pd (_mm_add_pd (_mm_unpacklo_pd (q0, q1), _mm_unpackhi_pd (q0, q1)));
        if (f != 0)
            m = _mm_mul_pd (m, scale2);
        if (f <= 0)
            m = _mm_min_pd (m, limit);
        alignas (16) int32_t out[4];
        _mm_store_si128 (reinterpret_cast<__m128i*> (out), _mm_cvtpd_epi32 (m));
        __builtin_memcpy (dst + i, out, static_cast<size_t> (n) * sizeof (int32_t));
    }
    if ((csr & 0x6000u) != 0)
        _mm_setcsr ((_mm_getcsr() & ~0x6000u) | (csr & 0x6000u));
}
