// Square roots of other element types, the same code in the SSE4.1 and SSE3
// copies (SSE2 instructions only); no operation of the engine calls them.
// Included inside the copy's namespace by each copy's source file, which
// includes <immintrin.h> and <cstdint> first.
//
// Integer results are the correctly rounded root (to nearest, ties to even)
// of value x 4^-s, that is sqrt (value) x 2^-s, saturated to the destination
// type: the root is settled in integer arithmetic, so no scale factor, however
// large, loses the last unit. Negative integer elements give 0 and make the
// reporting kernels return nonzero; negative doubles give the default NaN.
// The floating-point kernels mask every exception for the call and give the
// caller back its control word with its earlier flags, as the float kernel
// does, so an unmasked exception never traps inside.

using SqrtU128 = unsigned __int128;

static inline unsigned int SqrtFpEnter()
{
    const unsigned int entry = _mm_getcsr();
    if ((entry & 0x1F80u) != 0x1F80u)
        _mm_setcsr (entry | 0x1F80u);
    return entry;
}

static inline void SqrtFpLeave (unsigned int entry)
{
    const unsigned int now = _mm_getcsr();
    const unsigned int kept = 0x02u | 0x08u | 0x10u | 0x20u; // denormal, overflow, underflow, precision
    if (((now ^ entry) & ~0x20u) != 0)
        _mm_setcsr ((entry & ~kept) | (now & kept));
}

static inline double SqrtOneD (double x) { return _mm_cvtsd_f64 (_mm_sqrt_sd (_mm_setzero_pd(), _mm_set_sd (x))); }

static inline double AbsD (double x) { return _mm_cvtsd_f64 (_mm_andnot_pd (_mm_set_sd (-0.0), _mm_set_sd (x))); }

static inline double Pow2D (int e)
{
    // 2^e for -1022 <= e <= 1023, built from its exponent field.
    e = e < -1022 ? -1022 : (e > 1023 ? 1023 : e);
    return _mm_cvtsd_f64 (_mm_castsi128_pd (_mm_slli_epi64 (_mm_cvtsi32_si128 (e + 1023), 52)));
}

// floor (sqrt (v)) for any 128-bit v below 2^126: a double estimate, then
// exact integer corrections.
static inline uint64_t ISqrt128 (SqrtU128 v)
{
    uint64_t r = static_cast<uint64_t> (SqrtOneD (static_cast<double> (v)));
    while (static_cast<SqrtU128> (r) * r > v)
        --r;
    while (static_cast<SqrtU128> (r + 1) * (r + 1) <= v)
        ++r;
    return r;
}

// The root of x x 4^-s, rounded to nearest (ties to even) and limited to cap
// (an odd number, 32767 or 65535).
static uint32_t RootScaled (uint64_t x, int s, uint32_t cap)
{
    if (x == 0)
        return 0;
    if (s <= 0)
    {
        // v = x x 4^|s|; at or beyond (cap + 1/2)^2 the result saturates.
        // x < 2^64, so a shift past 2^126 means saturation as well.
        const int up = -s;
        if (up > 31)
            return cap;
        const SqrtU128 v = static_cast<SqrtU128> (x) << (2 * up);
        const SqrtU128 limit = (static_cast<SqrtU128> (2 * cap + 1) * (2 * cap + 1)) / 4 + 1; // ceil ((cap + 1/2)^2)
        if (v >= limit)
            return cap;
        const uint64_t k = ISqrt128 (v);
        // 4v against (2k + 1)^2: never equal (4v is even), so no ties.
        return static_cast<uint32_t> (4 * v > static_cast<SqrtU128> (2 * k + 1) * (2 * k + 1) ? k + 1 : k);
    }
    if (s > 33)
        return 0; // x / 4^s < 1/4: the root is below 1/2.
    // k = floor (sqrt (x) / 2^s); the half point between k and k + 1 squared
    // is (2k + 1)^2 x 4^(s-1).
    const uint64_t k = ISqrt128 (x) >> s;
    const SqrtU128 half = (static_cast<SqrtU128> (2 * k + 1) * (2 * k + 1)) << (2 * (s - 1));
    uint64_t r = k;
    if (static_cast<SqrtU128> (x) > half || (static_cast<SqrtU128> (x) == half && (k & 1) != 0))
        r = k + 1;
    return r > cap ? cap : static_cast<uint32_t> (r);
}

// A double rounded to nearest (ties to even) and saturated to int16; done
// from the truncating conversion so the caller's rounding mode cannot alter it.
static inline int16_t RoundToInt16 (double v)
{
    if (v != v)
        return 0;
    if (v >= 32767.0)
        return 32767;
    if (v <= -32768.0)
        return -32768;
    const int t = _mm_cvttsd_si32 (_mm_set_sd (v));
    const double frac = v - static_cast<double> (t);
    int r = t;
    if (frac > 0.5 || (frac == 0.5 && (t & 1) != 0))
        r = t + 1;
    else if (frac < -0.5 || (frac == -0.5 && (t & 1) != 0))
        r = t - 1;
    return static_cast<int16_t> (r < -32768 ? -32768 : (r > 32767 ? 32767 : r));
}

template <typename T>
static inline T LdAny (const T* p)
{
    T v;
    __builtin_memcpy (&v, p, sizeof v);
    return v;
}

template <typename T>
static inline void StAny (T* p, T v)
{
    __builtin_memcpy (p, &v, sizeof v);
}

// Signed integers of any width to int16 roots: negatives give 0 and are
// reported.
template <typename T>
static int SqrtSignedToInt16Scaled (const T* src, int16_t* dst, int len, int s)
{
    int negative = 0;
    for (int i = 0; i < len; ++i)
    {
        const T x = LdAny (src + i);
        if (x < 0)
        {
            negative = 1;
            StAny<int16_t> (dst + i, 0);
            continue;
        }
        StAny (dst + i, static_cast<int16_t> (RootScaled (static_cast<uint64_t> (x), s, 32767)));
    }
    return negative;
}

static void SqrtUint16Scaled (const uint16_t* src, uint16_t* dst, int len, int s)
{
    for (int i = 0; i < len; ++i)
        StAny (dst + i, static_cast<uint16_t> (RootScaled (LdAny (src + i), s, 65535)));
}

// Positive normal finite doubles: the exponent is halved exactly (the value
// is reduced to m in [1, 4) times 4^k), the single-precision estimate of
// 1/sqrt (m) is refined by two Newton steps on the reciprocal and one on the
// root, and the result scaled back by 2^k.
static inline __m128d SqrtEstimateD (__m128d x)
{
    const __m128i bits = _mm_castpd_si128 (x);
    const __m128i one = _mm_set1_epi64x (1);
    const __m128i biased = _mm_srli_epi64 (bits, 52);
    const __m128i odd = _mm_xor_si128 (_mm_and_si128 (biased, one), one); // 1 when the unbiased exponent is odd
    const __m128i mantissa = _mm_and_si128 (bits, _mm_set1_epi64x (0x000FFFFFFFFFFFFFll));
    const __m128d m = _mm_castsi128_pd (_mm_or_si128 (mantissa, _mm_slli_epi64 (_mm_add_epi64 (_mm_set1_epi64x (1023), odd), 52)));
    const __m128i scaleExp = _mm_srli_epi64 (_mm_sub_epi64 (_mm_add_epi64 (biased, _mm_set1_epi64x (1023)), odd), 1);
    const __m128d scale = _mm_castsi128_pd (_mm_slli_epi64 (scaleExp, 52));

    __m128d r = _mm_cvtps_pd (_mm_rsqrt_ps (_mm_cvtpd_ps (m)));
    const __m128d half = _mm_set1_pd (0.5), threeHalves = _mm_set1_pd (1.5);
    const __m128d hm = _mm_mul_pd (half, m);
    for (int step = 0; step < 2; ++step)
        r = _mm_mul_pd (r, _mm_sub_pd (threeHalves, _mm_mul_pd (hm, _mm_mul_pd (r, r))));
    __m128d y = _mm_mul_pd (m, r);
    y = _mm_add_pd (y, _mm_mul_pd (_mm_mul_pd (half, r), _mm_sub_pd (m, _mm_mul_pd (y, y))));
    return _mm_mul_pd (y, scale);
}

static inline __m128d SqrtNormalLanesD (__m128d x)
{
    // Above the smallest normal and below infinity; NaN fails both.
    return _mm_and_pd (_mm_cmpgt_pd (x, _mm_set1_pd (2.2250738585072014e-308)),
                       _mm_cmplt_pd (x, _mm_castsi128_pd (_mm_set1_epi64x (0x7FF0000000000000ll))));
}

static inline __m128d SqrtExactD (__m128d x, int& negative)
{
    negative |= _mm_movemask_pd (_mm_cmplt_pd (x, _mm_setzero_pd()));
    return _mm_sqrt_pd (x);
}

static int SqrtDouble (const double* src, double* dst, int len)
{
    const unsigned int entry = SqrtFpEnter();
    int negative = 0;
    int i = 0;
    for (; i + 4 <= len; i += 4)
    {
        const __m128d x0 = _mm_loadu_pd (src + i), x1 = _mm_loadu_pd (src + i + 2);
        if (_mm_movemask_pd (_mm_and_pd (SqrtNormalLanesD (x0), SqrtNormalLanesD (x1))) == 3)
        {
            _mm_storeu_pd (dst + i, SqrtEstimateD (x0));
            _mm_storeu_pd (dst + i + 2, SqrtEstimateD (x1));
        }
        else
        {
            _mm_storeu_pd (dst + i, SqrtExactD (x0, negative));
            _mm_storeu_pd (dst + i + 2, SqrtExactD (x1, negative));
        }
    }
    for (; i < len; ++i)
        StAny (dst + i, _mm_cvtsd_f64 (SqrtExactD (_mm_set_sd (LdAny (src + i)), negative)));
    SqrtFpLeave (entry);
    return negative;
}

// The principal root of a + ib, in double precision: s = sqrt ((|a| + |z|) / 2)
// and t = |b| / (2s), the larger part s going to the real part when a >= 0 and
// to the imaginary part otherwise; the imaginary part takes the sign of b.
// |z| is formed from the halves a/2 and b/2, scaled by the larger, so it
// neither overflows nor underflows where the root itself is representable.
static inline void ComplexRootD (double a, double b, double& re, double& im)
{
    const double ha = AbsD (a) * 0.5, hb = AbsD (b) * 0.5;
    const double big = ha > hb ? ha : hb, small = ha > hb ? hb : ha;
    if (big == 0.0)
    {
        re = 0.0, im = 0.0;
        return;
    }
    double halfMag; // |z| / 2
    if (big != big || small != small)
        halfMag = big + small; // NaN
    else if (big - big != 0.0)
        halfMag = big; // infinite
    else
    {
        const double q = small / big;
        halfMag = big * SqrtOneD (1.0 + q * q);
    }
    // Near the top of the range |a|/2 + |z|/2 itself may overflow: take the
    // root of a quarter of it and double it.
    const double s = big < 4.0e307 ? SqrtOneD (ha + halfMag) : 2.0 * SqrtOneD (ha * 0.25 + halfMag * 0.25);
    const double t = AbsD (b) / (2.0 * s);
    const double bigPart = a >= 0.0 || a != a ? s : t, smallPart = a >= 0.0 || a != a ? t : s;
    re = bigPart;
    const bool negB = _mm_movemask_pd (_mm_set_sd (b)) & 1;
    im = negB ? -smallPart : smallPart;
}

static void ComplexSqrtFloat (const float* src, float* dst, int len)
{
    const unsigned int entry = SqrtFpEnter();
    for (int k = 0; k < len; ++k)
    {
        double re, im;
        ComplexRootD (LdAny (src + 2 * k), LdAny (src + 2 * k + 1), re, im);
        StAny (dst + 2 * k, static_cast<float> (re));
        StAny (dst + 2 * k + 1, static_cast<float> (im));
    }
    SqrtFpLeave (entry);
}

static void ComplexSqrtDouble (const double* src, double* dst, int len)
{
    const unsigned int entry = SqrtFpEnter();
    for (int k = 0; k < len; ++k)
    {
        double re, im;
        ComplexRootD (LdAny (src + 2 * k), LdAny (src + 2 * k + 1), re, im);
        StAny (dst + 2 * k, re);
        StAny (dst + 2 * k + 1, im);
    }
    SqrtFpLeave (entry);
}

// Integer parts: |z| rounded to an integer, then the roots of (|z| + a)/2 and
// (|z| - a)/2, each halving rounded upwards and each root rounded to nearest;
// the imaginary part takes the sign of b. -32768 parts are taken at their
// full magnitude (the sums are formed in 32 bits).
static void ComplexSqrtInt16 (const int16_t* src, int16_t* dst, int len)
{
    for (int k = 0; k < len; ++k)
    {
        const int32_t a = LdAny (src + 2 * k), b = LdAny (src + 2 * k + 1);
        const uint64_t sq = static_cast<uint64_t> (static_cast<int64_t> (a) * a + static_cast<int64_t> (b) * b);
        const int64_t mag = RootScaled (sq, 0, 65535); // at most 46341
        const uint64_t reHalf = static_cast<uint64_t> (mag + a + 1) >> 1;
        const uint64_t imHalf = static_cast<uint64_t> (mag - a + 1) >> 1;
        const int re = static_cast<int> (RootScaled (reHalf, 0, 32767));
        const int im = static_cast<int> (RootScaled (imHalf, 0, 32767));
        StAny (dst + 2 * k, static_cast<int16_t> (re));
        StAny (dst + 2 * k + 1, static_cast<int16_t> (b < 0 ? -im : im));
    }
}

// Scaled complex 16-bit roots in double precision: the parts are the roots of
// (|z| + a)/2 and (|z| - a)/2 times 2^-s.
static void ComplexSqrtInt16Scaled (const int16_t* src, int16_t* dst, int len, int s)
{
    const unsigned int entry = SqrtFpEnter();
    const double scale = Pow2D (-s);
    for (int k = 0; k < len; ++k)
    {
        const double a = LdAny (src + 2 * k), b = LdAny (src + 2 * k + 1);
        const double mag = SqrtOneD (a * a + b * b);
        const double re = SqrtOneD ((mag + a) * 0.5) * scale;
        const double im = SqrtOneD ((mag - a) * 0.5) * scale;
        StAny (dst + 2 * k, RoundToInt16 (re));
        StAny (dst + 2 * k + 1, RoundToInt16 (b < 0.0 ? -im : im));
    }
    SqrtFpLeave (entry);
}

// Scaled complex 16-bit roots by the division form of the float kernel.
static void ComplexSqrtInt16ScaledDiv (const int16_t* src, int16_t* dst, int len, int s)
{
    const unsigned int entry = SqrtFpEnter();
    const double scale = Pow2D (-s);
    for (int k = 0; k < len; ++k)
    {
        double re, im;
        ComplexRootD (LdAny (src + 2 * k), LdAny (src + 2 * k + 1), re, im);
        StAny (dst + 2 * k, RoundToInt16 (re * scale));
        StAny (dst + 2 * k + 1, RoundToInt16 (im * scale));
    }
    SqrtFpLeave (entry);
}

static void LookupBytes (const uint8_t* src, uint8_t* dst, int len, const uint8_t* table)
{
    for (int i = 0; i < len; ++i)
        dst[i] = table[src[i]];
}
