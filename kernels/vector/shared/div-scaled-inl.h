// Scaled integer division kernels, the same code in the SSE4.1 and SSE3 copies
// (SSE2 instructions only); included inside the copy's namespace by each
// copy's source file, which includes <immintrin.h> and <cstdint> first.
//
// Every quotient is formed in double precision, where the division of 8-, 16-
// and 32-bit integers and the factor 2^-s are exact up to the final rounding,
// so each result is the correctly rounded quotient (to nearest, ties to even,
// in the default rounding mode), saturated to the destination type. Scale
// factors beyond +-1000 act as +-1000: the results have saturated long before.
// A zero divisor gives the largest magnitude of the dividend's sign, or 0 for
// a zero dividend (complex: 0 + 0i; the unsigned 16-bit division of a constant
// always 65535), and makes the kernel return nonzero.

// Element access through memcpy: the arrays need not be aligned to their
// element size, and a plain dereference of such a pointer is undefined.
template <typename T>
static inline T ScaledLd (const T* p)
{
    T v;
    __builtin_memcpy (&v, p, sizeof v);
    return v;
}

template <typename T>
static inline void ScaledSt (T* p, T v)
{
    __builtin_memcpy (p, &v, sizeof v);
}

static inline double ScaledPow2 (int s)
{
    // 2^-s built from its exponent field.
    const int e = s > 1000 ? -1000 : (s < -1000 ? 1000 : -s);
    return _mm_cvtsd_f64 (_mm_castsi128_pd (_mm_slli_epi64 (_mm_cvtsi32_si128 (e + 1023), 52)));
}

static inline int ScaledRound (double x, int lo, int hi)
{
    if (x <= static_cast<double> (lo))
        return lo;
    if (x >= static_cast<double> (hi))
        return hi;
    return _mm_cvtsd_si32 (_mm_set_sd (x));
}

static inline int ScaledZeroDivisor (double dividend, int lo, int hi)
{
    return dividend > 0.0 ? hi : (dividend < 0.0 ? lo : 0);
}

static int ComplexDivInt16Scaled (const int16_t* divisors, const int16_t* dividends, int16_t* dst, int len, int s)
{
    const double scale = ScaledPow2 (s);
    int zero = 0;
    for (int k = 0; k < len; ++k)
    {
        const double c = ScaledLd (divisors + 2 * k), d = ScaledLd (divisors + 2 * k + 1);
        const double a = ScaledLd (dividends + 2 * k), b = ScaledLd (dividends + 2 * k + 1);
        const double den = c * c + d * d;
        if (den == 0.0)
        {
            zero = 1;
            ScaledSt (dst + 2 * k, int16_t (0)), ScaledSt (dst + 2 * k + 1, int16_t (0));
            continue;
        }
        ScaledSt (dst + 2 * k, static_cast<int16_t> (ScaledRound ((a * c + b * d) / den * scale, -32768, 32767)));
        ScaledSt (dst + 2 * k + 1, static_cast<int16_t> (ScaledRound ((b * c - a * d) / den * scale, -32768, 32767)));
    }
    return zero;
}

static int DivInt16ByConstScaled (const int16_t* src, int16_t value, int16_t* dst, int len, int s)
{
    const double scale = ScaledPow2 (s);
    for (int i = 0; i < len; ++i)
    {
        const double x = ScaledLd (src + i);
        ScaledSt (dst + i, static_cast<int16_t> (value == 0 ? ScaledZeroDivisor (x, -32768, 32767) : ScaledRound (x / value * scale, -32768, 32767)));
    }
    return value == 0 ? 1 : 0;
}

static int ComplexDivInt16ByConstScaled (const int16_t* src, int32_t value, int16_t* dst, int len, int s)
{
    const double c = static_cast<int16_t> (value & 0xFFFF);
    const double d = static_cast<int16_t> ((value >> 16) & 0xFFFF);
    const double den = c * c + d * d;
    const double scale = ScaledPow2 (s);
    for (int k = 0; k < len; ++k)
    {
        const double a = ScaledLd (src + 2 * k), b = ScaledLd (src + 2 * k + 1);
        if (den == 0.0)
        {
            ScaledSt (dst + 2 * k, int16_t (0)), ScaledSt (dst + 2 * k + 1, int16_t (0));
            continue;
        }
        ScaledSt (dst + 2 * k, static_cast<int16_t> (ScaledRound ((a * c + b * d) / den * scale, -32768, 32767)));
        ScaledSt (dst + 2 * k + 1, static_cast<int16_t> (ScaledRound ((b * c - a * d) / den * scale, -32768, 32767)));
    }
    return den == 0.0 ? 1 : 0;
}

static int DivUint8Scaled (const uint8_t* divisors, const uint8_t* dividends, uint8_t* dst, int len, int s)
{
    const double scale = ScaledPow2 (s);
    int zero = 0;
    for (int i = 0; i < len; ++i)
    {
        const double x = ScaledLd (dividends + i);
        if (ScaledLd (divisors + i) == 0)
        {
            zero = 1;
            ScaledSt (dst + i, static_cast<uint8_t> (ScaledZeroDivisor (x, 0, 255)));
            continue;
        }
        ScaledSt (dst + i, static_cast<uint8_t> (ScaledRound (x / ScaledLd (divisors + i) * scale, 0, 255)));
    }
    return zero;
}

static int DivUint8ByConstScaled (const uint8_t* src, uint8_t value, uint8_t* dst, int len, int s)
{
    const double scale = ScaledPow2 (s);
    for (int i = 0; i < len; ++i)
    {
        const double x = ScaledLd (src + i);
        ScaledSt (dst + i, static_cast<uint8_t> (value == 0 ? ScaledZeroDivisor (x, 0, 255) : ScaledRound (x / value * scale, 0, 255)));
    }
    return value == 0 ? 1 : 0;
}

static int ConstDivUint16 (const uint16_t* src, uint16_t value, uint16_t* dst, int len)
{
    int zero = 0;
    for (int i = 0; i < len; ++i)
    {
        if (ScaledLd (src + i) == 0)
        {
            zero = 1;
            // 65535 whatever the constant: 0 / 0 too gives the largest value.
            ScaledSt (dst + i, static_cast<uint16_t> (65535));
            continue;
        }
        ScaledSt (dst + i, static_cast<uint16_t> (ScaledRound (static_cast<double> (value) / ScaledLd (src + i), 0, 65535)));
    }
    return zero;
}

static int DivInt32ByInt16Scaled (const int16_t* divisors, const int32_t* dividends, int16_t* dst, int len, int s)
{
    const double scale = ScaledPow2 (s);
    int zero = 0;
    for (int i = 0; i < len; ++i)
    {
        const double x = ScaledLd (dividends + i);
        if (ScaledLd (divisors + i) == 0)
        {
            zero = 1;
            ScaledSt (dst + i, static_cast<int16_t> (ScaledZeroDivisor (x, -32768, 32767)));
            continue;
        }
        ScaledSt (dst + i, static_cast<int16_t> (ScaledRound (x / ScaledLd (divisors + i) * scale, -32768, 32767)));
    }
    return zero;
}

// ---- Scaled 32-bit and 16-bit division loops ----
//
// Rounding to nearest, ties to even, is done from the truncating conversion,
// so neither the caller's rounding mode nor the compiler's freedom to move a
// conversion across a change of the control register can alter a result.

// y finite and within the int32 range.
static inline int32_t DivRoundHalfEven (double y)
{
    const int32_t t = _mm_cvttsd_si32 (_mm_set_sd (y));
    const double f = y - static_cast<double> (t);
    if (f > 0.5 || (f == 0.5 && (t & 1) != 0))
        return t + 1;
    if (f < -0.5 || (f == -0.5 && (t & 1) != 0))
        return t - 1;
    return t;
}

// Four lanes, |y| below 2^23.
static inline __m128i DivRoundHalfEvenPs (__m128 y)
{
    const __m128i t = _mm_cvttps_epi32 (y);
    const __m128 frac = _mm_sub_ps (y, _mm_cvtepi32_ps (t));
    const __m128 half = _mm_set1_ps (0.5f), minusHalf = _mm_set1_ps (-0.5f);
    const __m128i one = _mm_set1_epi32 (1);
    const __m128 odd = _mm_castsi128_ps (_mm_cmpeq_epi32 (_mm_and_si128 (t, one), one));
    const __m128 up = _mm_or_ps (_mm_cmpgt_ps (frac, half), _mm_and_ps (_mm_cmpeq_ps (frac, half), odd));
    const __m128 down = _mm_or_ps (_mm_cmplt_ps (frac, minusHalf), _mm_and_ps (_mm_cmpeq_ps (frac, minusHalf), odd));
    // A mask lane is -1: subtracting it adds 1.
    return _mm_add_epi32 (_mm_sub_epi32 (t, _mm_castps_si128 (up)), _mm_castps_si128 (down));
}

// Two lanes into the low two int32 lanes, y within the int32 range.
static inline __m128i DivRoundHalfEvenPd (__m128d y)
{
    const __m128i t = _mm_cvttpd_epi32 (y);
    const __m128d frac = _mm_sub_pd (y, _mm_cvtepi32_pd (t));
    const __m128d half = _mm_set1_pd (0.5), minusHalf = _mm_set1_pd (-0.5);
    const __m128i one = _mm_set1_epi32 (1);
    const __m128i odd32 = _mm_cmpeq_epi32 (_mm_and_si128 (t, one), one);
    const __m128d odd = _mm_castsi128_pd (_mm_unpacklo_epi32 (odd32, odd32));
    const __m128d up = _mm_or_pd (_mm_cmpgt_pd (frac, half), _mm_and_pd (_mm_cmpeq_pd (frac, half), odd));
    const __m128d down = _mm_or_pd (_mm_cmplt_pd (frac, minusHalf), _mm_and_pd (_mm_cmpeq_pd (frac, minusHalf), odd));
    const __m128i up32 = _mm_shuffle_epi32 (_mm_castpd_si128 (up), _MM_SHUFFLE (3, 3, 2, 0));
    const __m128i down32 = _mm_shuffle_epi32 (_mm_castpd_si128 (down), _MM_SHUFFLE (3, 3, 2, 0));
    return _mm_add_epi32 (_mm_sub_epi32 (t, up32), down32);
}

static inline __m128d DivSelectPd (__m128d mask, __m128d a, __m128d b)
{
    return _mm_or_pd (_mm_and_pd (mask, a), _mm_andnot_pd (mask, b));
}

static inline __m128 DivSelectPs (__m128 mask, __m128 a, __m128 b)
{
    return _mm_or_ps (_mm_and_ps (mask, a), _mm_andnot_ps (mask, b));
}

// The value of a zero divisor in lanes: hi, lo or 0 by the dividend's sign.
static inline __m128d ZeroDivisorPd (__m128d x, double lo, double hi)
{
    const __m128d zero = _mm_setzero_pd();
    return _mm_or_pd (_mm_and_pd (_mm_cmpgt_pd (x, zero), _mm_set1_pd (hi)), _mm_and_pd (_mm_cmplt_pd (x, zero), _mm_set1_pd (lo)));
}

// dst[i] = dividend[i] x 2^-s / divisor[i] in double, clamped to the int32
// range, rounded; two elements a step, a last one alone.
static inline __m128i DivInt32Pair (__m128i d32, __m128i x32, __m128d scale, int& zero)
{
    const __m128d d = _mm_cvtepi32_pd (d32), x = _mm_cvtepi32_pd (x32);
    const __m128d isZero = _mm_cmpeq_pd (d, _mm_setzero_pd());
    if (_mm_movemask_pd (isZero) != 0)
        zero = 1;
    __m128d q = _mm_div_pd (_mm_mul_pd (x, scale), DivSelectPd (isZero, _mm_set1_pd (1.0), d));
    q = _mm_max_pd (_mm_min_pd (q, _mm_set1_pd (2147483647.0)), _mm_set1_pd (-2147483648.0));
    q = DivSelectPd (isZero, ZeroDivisorPd (x, -2147483648.0, 2147483647.0), q);
    return DivRoundHalfEvenPd (q);
}

static int DivInt32Scaled (const int32_t* divisors, const int32_t* dividends, int32_t* dst, int len, int s)
{
    const __m128d scale = _mm_set1_pd (ScaledPow2 (s));
    int zero = 0;
    int i = 0;
    for (; len - i >= 2; i += 2)
    {
        const __m128i d = _mm_loadl_epi64 (reinterpret_cast<const __m128i*> (divisors + i));
        const __m128i x = _mm_loadl_epi64 (reinterpret_cast<const __m128i*> (dividends + i));
        _mm_storel_epi64 (reinterpret_cast<__m128i*> (dst + i), DivInt32Pair (d, x, scale, zero));
    }
    if (i < len)
    {
        const __m128i d = _mm_setr_epi32 (ScaledLd (divisors + i), 1, 1, 1);
        const __m128i x = _mm_cvtsi32_si128 (ScaledLd (dividends + i));
        ScaledSt (dst + i, static_cast<int32_t> (_mm_cvtsi128_si32 (DivInt32Pair (d, x, scale, zero))));
    }
    return zero;
}

// 2^-s as a float, s within -126..126 (callers clamp it).
static inline float ScaledPow2F (int s)
{
    const uint32_t bits = static_cast<uint32_t> (127 - s) << 23;
    float f;
    __builtin_memcpy (&f, &bits, sizeof f);
    return f;
}

// One 16-bit quotient divided exactly: in single precision for s > -6, where
// every quotient of two 16-bit integers times 2^-s keeps its side of each
// half-integer, and in double below.
static inline int16_t DivInt16One (int32_t d, int32_t x, int s, int& zero)
{
    if (d == 0)
    {
        zero = 1;
        return static_cast<int16_t> (x > 0 ? 32767 : (x < 0 ? -32768 : 0));
    }
    // Beyond +-64 every quotient has rounded to 0 or saturated already.
    s = s > 64 ? 64 : (s < -64 ? -64 : s);
    double q;
    if (s > -6)
        q = static_cast<double> (static_cast<float> (x) / static_cast<float> (d) * ScaledPow2F (s));
    else
        q = static_cast<double> (x) / static_cast<double> (d) * ScaledPow2 (s);
    q = q > 32767.0 ? 32767.0 : (q < -32768.0 ? -32768.0 : q);
    return static_cast<int16_t> (DivRoundHalfEven (q));
}

// Four quotients in single precision from the reciprocal estimate. The SSE3
// copy refines the quotient by the factor (1 + e)(1 + e^2), e = 1 - d r; the
// SSE4.1 copy refines the reciprocal by one Newton step, r (2 - d r). Zero
// divisors give hi, lo or 0 by the dividend's sign.
static inline __m128i DivInt16FourPs (__m128i d32, __m128i x32, __m128 scale, int& zero)
{
    const __m128 d = _mm_cvtepi32_ps (d32), x = _mm_cvtepi32_ps (x32);
    const __m128 zeroPs = _mm_setzero_ps();
    const __m128 isZero = _mm_cmpeq_ps (d, zeroPs);
    if (_mm_movemask_ps (isZero) != 0)
        zero = 1;
    const __m128 one = _mm_set1_ps (1.0f);
    const __m128 dd = DivSelectPs (isZero, one, d);
    const __m128 r = _mm_rcp_ps (dd);
#if defined(TRV_KCOPY_SSE41)
    const __m128 r1 = _mm_mul_ps (r, _mm_sub_ps (_mm_set1_ps (2.0f), _mm_mul_ps (dd, r)));
    __m128 q = _mm_mul_ps (_mm_mul_ps (x, r1), scale);
#else
    const __m128 e = _mm_sub_ps (one, _mm_mul_ps (dd, r));
    __m128 q = _mm_mul_ps (x, r);
    q = _mm_mul_ps (q, _mm_add_ps (one, e));
    q = _mm_mul_ps (q, _mm_add_ps (one, _mm_mul_ps (e, e)));
    q = _mm_mul_ps (q, scale);
#endif
    q = _mm_max_ps (_mm_min_ps (q, _mm_set1_ps (32767.0f)), _mm_set1_ps (-32768.0f));
    const __m128 zv = _mm_or_ps (_mm_and_ps (_mm_cmpgt_ps (x, zeroPs), _mm_set1_ps (32767.0f)), _mm_and_ps (_mm_cmplt_ps (x, zeroPs), _mm_set1_ps (-32768.0f)));
    return DivRoundHalfEvenPs (DivSelectPs (isZero, zv, q));
}

// Four quotients divided exactly in double (s <= -6).
static inline __m128i DivInt16FourPd (__m128i d32, __m128i x32, __m128d scale, int& zero)
{
    __m128i out[2];
    for (int h = 0; h < 2; ++h)
    {
        const __m128i dh = h == 0 ? d32 : _mm_srli_si128 (d32, 8);
        const __m128i xh = h == 0 ? x32 : _mm_srli_si128 (x32, 8);
        const __m128d d = _mm_cvtepi32_pd (dh), x = _mm_cvtepi32_pd (xh);
        const __m128d isZero = _mm_cmpeq_pd (d, _mm_setzero_pd());
        if (_mm_movemask_pd (isZero) != 0)
            zero = 1;
        __m128d q = _mm_mul_pd (_mm_div_pd (x, DivSelectPd (isZero, _mm_set1_pd (1.0), d)), scale);
        q = _mm_max_pd (_mm_min_pd (q, _mm_set1_pd (32767.0)), _mm_set1_pd (-32768.0));
        out[h] = DivRoundHalfEvenPd (DivSelectPd (isZero, ZeroDivisorPd (x, -32768.0, 32767.0), q));
    }
    return _mm_unpacklo_epi64 (out[0], out[1]);
}

// Eight 16-bit quotients from eight divisors and dividends.
template <bool kExact>
static inline __m128i DivInt16Eight (__m128i d16, __m128i x16, __m128 scaleF, __m128d scaleD, int& zero)
{
    const __m128i dLo = _mm_srai_epi32 (_mm_unpacklo_epi16 (d16, d16), 16), dHi = _mm_srai_epi32 (_mm_unpackhi_epi16 (d16, d16), 16);
    const __m128i xLo = _mm_srai_epi32 (_mm_unpacklo_epi16 (x16, x16), 16), xHi = _mm_srai_epi32 (_mm_unpackhi_epi16 (x16, x16), 16);
    if (kExact)
        return _mm_packs_epi32 (DivInt16FourPd (dLo, xLo, scaleD, zero), DivInt16FourPd (dHi, xHi, scaleD, zero));
    return _mm_packs_epi32 (DivInt16FourPs (dLo, xLo, scaleF, zero), DivInt16FourPs (dHi, xHi, scaleF, zero));
}

// Single elements until dst reaches a 16-byte boundary, then the SSE3 copy
// eight and the SSE4.1 copy sixteen a step, the rest one by one.
template <bool kExact>
static int DivInt16ScaledBody (const int16_t* divisors, const int16_t* dividends, int16_t* dst, int len, int s)
{
#if defined(TRV_KCOPY_SSE41)
    constexpr int kStep = 16;
#else
    constexpr int kStep = 8;
#endif
    const __m128 scaleF = _mm_set1_ps (ScaledPow2F (s > 64 ? 64 : (s < -64 ? -64 : s)));
    const __m128d scaleD = _mm_set1_pd (ScaledPow2 (s < -64 ? -64 : (s > 64 ? 64 : s)));
    int zero = 0;
    int i = 0;
    if ((reinterpret_cast<uintptr_t> (dst) & 1u) == 0)
        for (; i < len && (reinterpret_cast<uintptr_t> (dst + i) & 15u) != 0; ++i)
            ScaledSt (dst + i, DivInt16One (ScaledLd (divisors + i), ScaledLd (dividends + i), s, zero));
    const bool store16 = (reinterpret_cast<uintptr_t> (dst + i) & 15u) == 0;
    for (; len - i >= kStep; i += kStep)
        for (int k = 0; k < kStep; k += 8)
        {
            const __m128i d = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (divisors + i + k));
            const __m128i x = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (dividends + i + k));
            const __m128i q = DivInt16Eight<kExact> (d, x, scaleF, scaleD, zero);
            if (store16)
                _mm_store_si128 (reinterpret_cast<__m128i*> (dst + i + k), q);
            else
                _mm_storeu_si128 (reinterpret_cast<__m128i*> (dst + i + k), q);
        }
    for (; i < len; ++i)
        ScaledSt (dst + i, DivInt16One (ScaledLd (divisors + i), ScaledLd (dividends + i), s, zero));
    return zero;
}

static int DivInt16Scaled (const int16_t* divisors, const int16_t* dividends, int16_t* dst, int len, int s)
{
    return s > -6 ? DivInt16ScaledBody<false> (divisors, dividends, dst, len, s) : DivInt16ScaledBody<true> (divisors, dividends, dst, len, s);
}
