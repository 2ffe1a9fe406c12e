// Division loop shared by the SSE4.1 and SSE3 copies (SSE2 instructions only);
// included inside the copy's namespace by each copy's source file, which
// includes <immintrin.h> and <cstdint> first.
//
// A quotient is formed from the processor's reciprocal estimate r of the
// divisor d (about 12 bits) refined once: e = 1 - d r, q0 = x r,
// q = q0 + (q0 e + q0) e, i.e. x r (1 + e + e^2), within a few units in the
// last place of x / d. The estimate fails where r leaves the normal range or
// the product overflows: a divisor that is zero, denormal, of magnitude 2^126
// or more, infinite or NaN, or a quotient that is not finite. A group of four
// holding such a lane is divided exactly, lane by lane, instead, so that no
// such divisor turns into NaN or a spurious zero on the audio path.

static inline __m128 DivSelect (__m128 mask, __m128 a, __m128 b)
{
    return _mm_or_ps (_mm_and_ps (mask, a), _mm_andnot_ps (mask, b));
}

static inline __m128 DivEstimate (__m128 d, __m128 x)
{
    const __m128 one = _mm_set1_ps (1.0f);
    const __m128 r = _mm_rcp_ps (d);
    const __m128 e = _mm_sub_ps (one, _mm_mul_ps (d, r));
    const __m128 q0 = _mm_mul_ps (x, r);
    const __m128 q1 = _mm_add_ps (_mm_mul_ps (q0, e), q0);
    return _mm_add_ps (q0, _mm_mul_ps (q1, e));
}

// All-ones in the lanes where the estimate can be trusted. A denormal divisor
// has an infinite estimate (or a finite one that refines correctly), so the
// quotient test catches it; a divisor of magnitude 2^126 or more has a zero
// estimate and needs its own test.
static inline __m128 DivEstimateOk (__m128 d, __m128 q)
{
    const __m128 noSign = _mm_castsi128_ps (_mm_set1_epi32 (0x7FFFFFFF));
    return _mm_and_ps (_mm_cmplt_ps (_mm_and_ps (d, noSign), _mm_castsi128_ps (_mm_set1_epi32 (0x7E800000))),
                       _mm_cmplt_ps (_mm_and_ps (q, noSign), _mm_castsi128_ps (_mm_set1_epi32 (0x7F800000))));
}

// The lane-by-lane rule of a group that holds a zero divisor (or a divisor the
// estimate cannot take): the exact quotient for an ordinary divisor; for a
// zero divisor an infinity with the dividend's sign, or NaN for a zero or NaN
// dividend; NaN for a NaN divisor. A zero divisor raises the flag.
static inline __m128 DivExactLanes (__m128 d, __m128 x, int& flag)
{
    const __m128 zero = _mm_setzero_ps();
    const __m128 nan = _mm_castsi128_ps (_mm_set1_epi32 (0x7FC00000));
    const __m128 inf = _mm_castsi128_ps (_mm_set1_epi32 (0x7F800000));
    const __m128 isZero = _mm_cmpeq_ps (d, zero);
    const __m128 isNan = _mm_cmpunord_ps (d, d);
    const __m128 pos = _mm_cmpgt_ps (x, zero);
    const __m128 neg = _mm_cmplt_ps (x, zero);
    const __m128 signedInf = _mm_or_ps (_mm_and_ps (pos, inf), _mm_and_ps (neg, _mm_or_ps (inf, _mm_set1_ps (-0.0f))));
    const __m128 zeroValue = DivSelect (_mm_or_ps (pos, neg), signedInf, nan);
    // Zero divisors are replaced by 1 before the division: the exact quotient
    // of those lanes is overwritten anyway, and no divide-by-zero is raised.
    const __m128 exact = _mm_div_ps (x, DivSelect (isZero, _mm_set1_ps (1.0f), d));
    if (_mm_movemask_ps (isZero) != 0)
        flag = 1;
    return DivSelect (isNan, nan, DivSelect (isZero, zeroValue, exact));
}

static inline __m128 DivFourLanes (__m128 d, __m128 x, int& flag)
{
    const __m128 q = DivEstimate (d, x);
    if (_mm_movemask_ps (DivEstimateOk (d, q)) == 0xF)
        return q;
    return DivExactLanes (d, x, flag);
}

// n (1..3) elements into the low lanes, the spare lanes 1.0. Copied as bytes:
// the arrays need not start on a 4-byte boundary.
static inline __m128 DivLoadPartial (const float* p, int n)
{
    alignas (16) float t[4] = { 1.0f, 1.0f, 1.0f, 1.0f };
    __builtin_memcpy (t, p, static_cast<size_t> (n) * sizeof (float));
    return _mm_load_ps (t);
}

static inline void DivStorePartial (float* p, __m128 v, int n)
{
    alignas (16) float t[4];
    _mm_store_ps (t, v);
    __builtin_memcpy (p, t, static_cast<size_t> (n) * sizeof (float));
}

// The dividend operand: an array, or (kConst) one value for every lane.
template <bool kConst>
static inline __m128 DivLoadX (const float* x, int n)
{
    if (kConst)
    {
        alignas (16) float t[4] = { 1.0f, 1.0f, 1.0f, 1.0f };
        for (int i = 0; i < n; ++i)
            __builtin_memcpy (t + i, x, sizeof (float));
        return _mm_load_ps (t);
    }
    return DivLoadPartial (x, n);
}

template <bool kConst>
static inline void DivPartial (const float* d, const float* x, float* dst, int n, int& flag)
{
    DivStorePartial (dst, DivFourLanes (DivLoadPartial (d, n), DivLoadX<kConst> (x, n), flag), n);
}

template <bool kAligned, bool kConst>
static inline __m128 DivLoad4 (const float* p, int i)
{
    if (kConst)
    {
        float c;
        __builtin_memcpy (&c, p, sizeof c);
        return _mm_set1_ps (c);
    }
    return kAligned ? _mm_load_ps (p + i) : _mm_loadu_ps (p + i);
}

// The body over whole groups of eight. A zero divisor sends both groups of
// its eight lane by lane (so that every quotient of those eight is exact);
// with a constant dividend only its own group of four.
template <bool kAligned, bool kConst>
static inline void DivBody (const float* d, const float* x, float* dst, int n, int& flag)
{
    const __m128 zero = _mm_setzero_ps();
    for (int i = 0; n - i >= 8; i += 8)
    {
        const __m128 d0 = kAligned ? _mm_load_ps (d + i) : _mm_loadu_ps (d + i);
        const __m128 d1 = kAligned ? _mm_load_ps (d + i + 4) : _mm_loadu_ps (d + i + 4);
        const __m128 x0 = DivLoad4<kAligned, kConst> (x, i);
        const __m128 x1 = DivLoad4<kAligned, kConst> (x, i + 4);
        if (! kConst && _mm_movemask_ps (_mm_or_ps (_mm_cmpeq_ps (d0, zero), _mm_cmpeq_ps (d1, zero))) != 0)
        {
            _mm_store_ps (dst + i, DivExactLanes (d0, x0, flag));
            _mm_store_ps (dst + i + 4, DivExactLanes (d1, x1, flag));
        }
        else
        {
            _mm_store_ps (dst + i, DivFourLanes (d0, x0, flag));
            _mm_store_ps (dst + i + 4, DivFourLanes (d1, x1, flag));
        }
    }
}

// dst[i] = x[i] / d[i], or (kConst) *x / d[i]; returns 1 when a divisor was zero.
template <bool kConst>
static int DivLoopBody (const float* d, const float* x, float* dst, int len)
{
    const int xStep = kConst ? 0 : 1;
    int flag = 0;
    const uintptr_t any = reinterpret_cast<uintptr_t> (d) | (kConst ? 0u : reinterpret_cast<uintptr_t> (x)) | reinterpret_cast<uintptr_t> (dst);
    if ((any & 3u) != 0)
    {
        for (; len >= 4; len -= 4, d += 4, x += 4 * xStep, dst += 4)
            _mm_storeu_ps (dst, DivFourLanes (_mm_loadu_ps (d), DivLoad4<false, kConst> (x, 0), flag));
        if (len >= 2)
        {
            DivPartial<kConst> (d, x, dst, 2, flag);
            d += 2, x += 2 * xStep, dst += 2, len -= 2;
        }
        if (len == 1)
            DivPartial<kConst> (d, x, dst, 1, flag);
        return flag;
    }

    // Head: bring dst to a 16-byte boundary with a step of 1 and one of 2.
    if ((reinterpret_cast<uintptr_t> (dst) & 4u) != 0)
    {
        DivPartial<kConst> (d, x, dst, 1, flag);
        d += 1, x += xStep, dst += 1, len -= 1;
    }
    if (len >= 2 && (reinterpret_cast<uintptr_t> (dst) & 8u) != 0)
    {
        DivPartial<kConst> (d, x, dst, 2, flag);
        d += 2, x += 2 * xStep, dst += 2, len -= 2;
    }
    else if (len == 1 && (reinterpret_cast<uintptr_t> (dst) & 8u) != 0)
    {
        DivPartial<kConst> (d, x, dst, 1, flag);
        return flag;
    }
    if (len <= 0)
        return flag;

    const int body = len & ~7;
    if (((reinterpret_cast<uintptr_t> (d) | (kConst ? 0u : reinterpret_cast<uintptr_t> (x))) & 15u) == 0)
        DivBody<true, kConst> (d, x, dst, body, flag);
    else
        DivBody<false, kConst> (d, x, dst, body, flag);
    d += body, x += body * xStep, dst += body, len -= body;

    if (len >= 4)
    {
        _mm_store_ps (dst, DivFourLanes (_mm_loadu_ps (d), DivLoad4<false, kConst> (x, 0), flag));
        d += 4, x += 4 * xStep, dst += 4, len -= 4;
    }
    if (len >= 2)
    {
        DivPartial<kConst> (d, x, dst, 2, flag);
        d += 2, x += 2 * xStep, dst += 2, len -= 2;
    }
    if (len == 1)
        DivPartial<kConst> (d, x, dst, 1, flag);
    return flag;
}
