// Sums, mean and sample standard deviation of one copy. Included inside the
// copy's namespace after stats-base-inl.h.
//
// Two summations per operation: a double one that converts every element to
// double before adding it, and a blocked one (hint 1, the engine's choice)
// that adds in single precision over blocks of bounded length and carries the
// block results in double. The block length bounds the number of
// single-precision additions each lane makes before its fold (2048 per lane
// in the SSE sums, 256 in the AVX sum, 128 in the SSE standard deviation).

// The standard deviations sum S = sum (x - k) and Q = sum (x - k)^2 with the
// first element as the shift k, not x itself: with the plain sums, N Q - S^2
// cancels to nothing on data whose spread is small against its offset (audio
// blocks riding on a DC level lose every digit in single precision). The shift
// keeps the loops single-pass and leaves the formula as it is.
//
// Finishes a sample standard deviation from S = sum (x - k) and Q = sum (x - k)^2. A
// numerator that is not above 0 (rounding, or NaN from infinite or NaN data)
// gives 0, so the result is never NaN.
static inline double FinishStdDevD (int64_t len, double s, double q)
{
    const double n = static_cast<double> (len);
    double num = n * q - s * s;
    num = num > 0.0 ? num : 0.0;
    const double variance = num / (n * (n - 1.0));
    return SqrtD (variance);
}

static inline float FinishStdDev (int64_t len, double s, double q) { return static_cast<float> (FinishStdDevD (len, s, q)); }

// One element added in double into lane 0 of a double pair.
static inline __m128d AddLane0D (__m128d acc, double d) { return _mm_add_sd (acc, _mm_set_sd (d)); }

// ---- SSE summation and standard deviation (the SSE4.1 and SSE3 copies) ----

// Double summation: four two-lane double accumulators, eight elements a step,
// one leading element when the address lies 4 bytes past an 8-byte boundary.
[[maybe_unused]] static double SseSumDouble (const float* p, int64_t n)
{
    __m128d a = _mm_setzero_pd(), b = a, c = a, d = a;
    if ((Addr (p) & 4) != 0 && n > 0)
    {
        a = AddLane0D (a, Ld (p));
        ++p;
        --n;
    }
    if (n >= 8)
    {
        for (; n >= 8; n -= 8, p += 8)
        {
            a = _mm_add_pd (a, _mm_cvtps_pd (Load2 (p)));
            b = _mm_add_pd (b, _mm_cvtps_pd (Load2 (p + 2)));
            c = _mm_add_pd (c, _mm_cvtps_pd (Load2 (p + 4)));
            d = _mm_add_pd (d, _mm_cvtps_pd (Load2 (p + 6)));
        }
        a = _mm_add_pd (a, c);
        b = _mm_add_pd (b, d);
    }
    if (n >= 4)
    {
        a = _mm_add_pd (a, _mm_cvtps_pd (Load2 (p)));
        b = _mm_add_pd (b, _mm_cvtps_pd (Load2 (p + 2)));
        p += 4;
        n -= 4;
    }
    if (n >= 2)
    {
        a = _mm_add_pd (a, _mm_cvtps_pd (Load2 (p)));
        p += 2;
        n -= 2;
    }
    if (n == 1)
        a = AddLane0D (a, Ld (p));
    // (a0 + b0) + (a1 + b1)
    return SumPairD (_mm_add_pd (a, b));
}

// Block summer: sixteen single-precision lanes over groups of 16, then fours,
// a pair and a single; returns the two halves (T0 + T2, T1 + T3) and leaves p
// just after the block.
template <bool Aligned>
static inline __m128 SseSumBlockFloat (const float*& p, int64_t c)
{
    __m128 t = _mm_setzero_ps();
    if (c >= 16)
    {
        __m128 p0 = t, p1 = t, p2 = t, p3 = t;
        for (; c >= 16; c -= 16, p += 16)
        {
            p0 = _mm_add_ps (p0, Aligned ? _mm_load_ps (p) : LoadU (p));
            p1 = _mm_add_ps (p1, Aligned ? _mm_load_ps (p + 4) : LoadU (p + 4));
            p2 = _mm_add_ps (p2, Aligned ? _mm_load_ps (p + 8) : LoadU (p + 8));
            p3 = _mm_add_ps (p3, Aligned ? _mm_load_ps (p + 12) : LoadU (p + 12));
        }
        t = _mm_add_ps (_mm_add_ps (p0, p2), _mm_add_ps (p1, p3));
    }
    for (; c >= 4; c -= 4, p += 4)
        t = _mm_add_ps (t, Aligned ? _mm_load_ps (p) : LoadU (p));
    if (c >= 2)
    {
        t = _mm_add_ps (t, Load2 (p));
        p += 2;
        c -= 2;
    }
    if (c == 1)
    {
        t = _mm_add_ss (t, Load1 (p));
        ++p;
    }
    return _mm_add_ps (t, _mm_movehl_ps (t, t));
}

static inline __m128d AddFloatPairD (__m128d acc, __m128 f) { return _mm_add_pd (acc, _mm_cvtps_pd (f)); }

[[maybe_unused]] static double SseSumBlocked (const float* p, int64_t n)
{
    __m128d d = _mm_setzero_pd();
    while ((Addr (p) & 12) != 0 && n > 0)
    {
        d = AddLane0D (d, Ld (p));
        ++p;
        --n;
    }
    if (n > 0)
    {
        const bool aligned = (Addr (p) & 15) == 0;
        for (; n >= 32768; n -= 32768)
            d = AddFloatPairD (d, aligned ? SseSumBlockFloat<true> (p, 32768) : SseSumBlockFloat<false> (p, 32768));
        d = AddFloatPairD (d, aligned ? SseSumBlockFloat<true> (p, n) : SseSumBlockFloat<false> (p, n));
    }
    return SumPairD (d);
}

// Double standard deviation: two two-lane accumulators per sum, four elements
// a step; squares formed in double are exact.
[[maybe_unused]] static float SseStdDevDouble (const float* p, int64_t len)
{
    int64_t n = len;
    const double k = Ld (p);
    const __m128d kk = _mm_set1_pd (k);
    __m128d s1 = _mm_setzero_pd(), s2 = s1, q1 = s1, q2 = s1;
    if ((Addr (p) & 4) != 0)
    {
        const double x = Ld (p) - k;
        s1 = AddLane0D (s1, x);
        q1 = AddLane0D (q1, x * x);
        ++p;
        --n;
    }
    if (n >= 4)
    {
        for (; n >= 4; n -= 4, p += 4)
        {
            const __m128d x01 = _mm_sub_pd (_mm_cvtps_pd (Load2 (p)), kk);
            const __m128d x23 = _mm_sub_pd (_mm_cvtps_pd (Load2 (p + 2)), kk);
            s1 = _mm_add_pd (s1, x01);
            s2 = _mm_add_pd (s2, x23);
            q1 = _mm_add_pd (q1, _mm_mul_pd (x01, x01));
            q2 = _mm_add_pd (q2, _mm_mul_pd (x23, x23));
        }
        s1 = _mm_add_pd (s1, s2);
        q1 = _mm_add_pd (q1, q2);
    }
    if (n >= 2)
    {
        const __m128d x01 = _mm_sub_pd (_mm_cvtps_pd (Load2 (p)), kk);
        s1 = _mm_add_pd (s1, x01);
        q1 = _mm_add_pd (q1, _mm_mul_pd (x01, x01));
        p += 2;
        n -= 2;
    }
    if (n == 1)
    {
        const double x = Ld (p) - k;
        s1 = AddLane0D (s1, x);
        q1 = AddLane0D (q1, x * x);
    }
    return FinishStdDev (len, SumPairD (s1), SumPairD (q1));
}

// Elements taken one by one in double into lane 0 of the two sums.
static inline void StdDevOneByOne (const float* p, int64_t n, double k, __m128d& s, __m128d& q)
{
    for (int64_t i = 0; i < n; ++i)
    {
        const double x = Ld (p + i) - k;
        s = AddLane0D (s, x);
        q = AddLane0D (q, x * x);
    }
}

// One block of at most 1024 elements from a 16-byte boundary, summed in
// single precision in eight lanes and folded to two. Squares above the float
// range would make the block's sum infinite while the true deviation is
// finite: such a block (or one whose sums overflow) is summed again in double,
// so only infinite or NaN data reach the numerator guard.
static inline void SseStdDevBlock (const float* p, int64_t c, float k, __m128d& s, __m128d& q)
{
    const float* start = p;
    const int64_t count = c;
    const __m128 kk = _mm_set1_ps (k);
    __m128 sa = _mm_setzero_ps(), sb = sa, qa = sa, qb = sa;
    for (; c >= 8; c -= 8, p += 8)
    {
        const __m128 x0 = _mm_sub_ps (_mm_load_ps (p), kk);
        const __m128 x1 = _mm_sub_ps (_mm_load_ps (p + 4), kk);
        sa = _mm_add_ps (sa, x0);
        sb = _mm_add_ps (sb, x1);
        qa = _mm_add_ps (qa, _mm_mul_ps (x0, x0));
        qb = _mm_add_ps (qb, _mm_mul_ps (x1, x1));
    }
    if (c >= 4)
    {
        const __m128 x = _mm_sub_ps (_mm_load_ps (p), kk);
        sa = _mm_add_ps (sa, x);
        qa = _mm_add_ps (qa, _mm_mul_ps (x, x));
        p += 4;
        c -= 4;
    }
    if (c >= 2)
    {
        // Lanes 2 and 3 stay 0: the shift is applied to the two loaded lanes only.
        const __m128 x = _mm_sub_ps (Load2 (p), _mm_movelh_ps (kk, _mm_setzero_ps()));
        sa = _mm_add_ps (sa, x);
        qa = _mm_add_ps (qa, _mm_mul_ps (x, x));
        p += 2;
        c -= 2;
    }
    if (c == 1)
    {
        const __m128 x = _mm_sub_ss (Load1 (p), kk);
        sa = _mm_add_ss (sa, x);
        qa = _mm_add_ss (qa, _mm_mul_ss (x, x));
    }
    // ((a0 + a1) + (a2 + a3), (b0 + b1) + (b2 + b3)) by horizontal adds.
    const __m128 sf = _mm_hadd_ps (_mm_hadd_ps (sa, sb), _mm_setzero_ps());
    const __m128 qf = _mm_hadd_ps (_mm_hadd_ps (qa, qb), _mm_setzero_ps());
    alignas (16) float f[8];
    _mm_store_ps (f, sf);
    _mm_store_ps (f + 4, qf);
    if (IsFiniteF (f[0]) && IsFiniteF (f[1]) && IsFiniteF (f[4]) && IsFiniteF (f[5]))
    {
        s = AddFloatPairD (s, sf);
        q = AddFloatPairD (q, qf);
    }
    else
    {
        StdDevOneByOne (start, count, k, s, q);
    }
}

[[maybe_unused]] static float SseStdDevBlocked (const float* p, int64_t len)
{
    int64_t n = len;
    const float k = Ld (p);
    __m128d s = _mm_setzero_pd(), q = s;
    while ((Addr (p) & 12) != 0 && n > 0)
    {
        StdDevOneByOne (p, 1, k, s, q);
        ++p;
        --n;
    }
    if ((Addr (p) & 15) != 0)
    {
        // Not on a 4-byte boundary: the 16-byte boundary is never reached.
        StdDevOneByOne (p, n, k, s, q);
        n = 0;
    }
    else
    {
        for (; n >= 1024; n -= 1024, p += 1024)
            SseStdDevBlock (p, 1024, k, s, q);
        SseStdDevBlock (p, n, k, s, q);
    }
    return FinishStdDev (len, SumPairD (s), SumPairD (q));
}

#if defined(TRV_KCOPY_AVX)

// ---- AVX summation ----

static inline double HorizontalSum4D (__m256d v)
{
    // (v0 + v1) + (v2 + v3)
    const __m128d lo = _mm256_castpd256_pd128 (v);
    const __m128d hi = _mm256_extractf128_pd (v, 1);
    return SumPairD (lo) + SumPairD (hi);
}

static double AvxSumDouble (const float* p, int64_t n)
{
    const uintptr_t a = Addr (p) & 31;
    const int64_t head = a != 0 ? static_cast<int64_t> ((32 - a) / 4) : 0;
    if ((a & 3) != 0 || n < head + 8)
    {
        double s = 0.0;
        for (int64_t i = 0; i < n; ++i)
            s += Ld (p + i);
        return s;
    }
    double h = 0.0;
    for (int64_t i = 0; i < head; ++i)
        h += Ld (p + i);
    p += head;
    n -= head;
    __m256d acc0 = _mm256_setr_pd (h, 0.0, 0.0, 0.0), acc1 = _mm256_setzero_pd();
    const int64_t body = n - n % 8;
    for (int64_t i = 0; i < body; i += 8)
    {
        acc0 = _mm256_add_pd (acc0, _mm256_cvtps_pd (_mm_load_ps (p + i)));
        acc1 = _mm256_add_pd (acc1, _mm256_cvtps_pd (_mm_load_ps (p + i + 4)));
    }
    alignas (32) double l[8];
    _mm256_store_pd (l, acc0);
    _mm256_store_pd (l + 4, acc1);
    double s = ((l[0] + l[4]) + (l[2] + l[6])) + ((l[1] + l[5]) + (l[3] + l[7]));
    for (int64_t i = body; i < n; ++i)
        s += Ld (p + i);
    return s;
}

// Eight single lanes folded into four double lanes: D[k] += double(B[k]) + double(B[k + 4]).
static inline __m256d FoldEightIntoD (__m256d d, __m256 b)
{
    const __m256d lo = _mm256_cvtps_pd (_mm256_castps256_ps128 (b));
    const __m256d hi = _mm256_cvtps_pd (_mm256_extractf128_ps (b, 1));
    return _mm256_add_pd (d, _mm256_add_pd (lo, hi));
}

static inline __m256 Widen (__m128 v) { return _mm256_insertf128_ps (_mm256_setzero_ps(), v, 0); }

// Up to 8192 elements from a 32-byte boundary: 32 single lanes, then 16, 8,
// 4, 2 and 1 by the bits of what is left.
static inline __m256 AvxSumBlock (const float*& p, int64_t r)
{
    __m256 g0 = _mm256_setzero_ps(), g1 = g0, g2 = g0, g3 = g0;
    for (; r >= 32; r -= 32, p += 32)
    {
        g0 = _mm256_add_ps (g0, _mm256_load_ps (p));
        g1 = _mm256_add_ps (g1, _mm256_load_ps (p + 8));
        g2 = _mm256_add_ps (g2, _mm256_load_ps (p + 16));
        g3 = _mm256_add_ps (g3, _mm256_load_ps (p + 24));
    }
    __m256 h0 = _mm256_add_ps (g0, g2), h1 = _mm256_add_ps (g1, g3);
    if ((r & 16) != 0)
    {
        h0 = _mm256_add_ps (h0, _mm256_load_ps (p));
        h1 = _mm256_add_ps (h1, _mm256_load_ps (p + 8));
        p += 16;
    }
    __m256 t = _mm256_add_ps (h0, h1);
    if ((r & 8) != 0)
    {
        t = _mm256_add_ps (t, _mm256_load_ps (p));
        p += 8;
    }
    if ((r & 4) != 0)
    {
        t = _mm256_add_ps (t, Widen (_mm_load_ps (p)));
        p += 4;
    }
    if ((r & 2) != 0)
    {
        t = _mm256_add_ps (t, Widen (Load2 (p)));
        p += 2;
    }
    if ((r & 1) != 0)
    {
        t = _mm256_add_ps (t, Widen (Load1 (p)));
        ++p;
    }
    return t;
}

static double AvxSumBlocked (const float* p, int64_t len)
{
    const uintptr_t a = Addr (p) & 31;
    if ((a & 3) != 0)
    {
        double s = 0.0;
        for (int64_t i = 0; i < len; ++i)
            s += Ld (p + i);
        return s;
    }
    __m256d d = _mm256_setzero_pd();
    int64_t n = len;
    if (a != 0)
    {
        int64_t q = static_cast<int64_t> (8 - a / 4);
        q = q < len ? q : len;
        float h = 0.0f;
        for (int64_t i = 0; i < q; ++i)
            h += Ld (p + i);
        d = _mm256_setr_pd (h, 0.0, 0.0, 0.0);
        p += q;
        n -= q;
    }
    for (; n >= 8192; n -= 8192)
        d = FoldEightIntoD (d, AvxSumBlock (p, 8192));
    d = FoldEightIntoD (d, AvxSumBlock (p, n));
    alignas (32) double l[4];
    _mm256_store_pd (l, d);
    return (l[0] + l[1]) + (l[2] + l[3]);
}

// AVX standard deviation, double path: 16 elements a step in four pairs of
// four-lane double accumulators after the elements before a 16-byte boundary.
static float AvxStdDevDouble (const float* p, int64_t len)
{
    int64_t n = len;
    const double k = Ld (p);
    const __m256d kk = _mm256_set1_pd (k);
    int64_t head = static_cast<int64_t> (((16 - (Addr (p) & 15)) & 15) / 4);
    head = head < n ? head : n;
    double hs = 0.0, hq = 0.0;
    for (int64_t i = 0; i < head; ++i)
    {
        const double x = Ld (p + i) - k;
        hs += x;
        hq += x * x;
    }
    p += head;
    n -= head;
    __m256d s0 = _mm256_setr_pd (hs, 0.0, 0.0, 0.0), q0 = _mm256_setr_pd (hq, 0.0, 0.0, 0.0);
    __m256d s1 = _mm256_setzero_pd(), s2 = s1, s3 = s1, q1 = s1, q2 = s1, q3 = s1;
    for (; n >= 16; n -= 16, p += 16)
    {
        const __m256d x0 = _mm256_sub_pd (_mm256_cvtps_pd (_mm_loadu_ps (p)), kk);
        const __m256d x1 = _mm256_sub_pd (_mm256_cvtps_pd (_mm_loadu_ps (p + 4)), kk);
        const __m256d x2 = _mm256_sub_pd (_mm256_cvtps_pd (_mm_loadu_ps (p + 8)), kk);
        const __m256d x3 = _mm256_sub_pd (_mm256_cvtps_pd (_mm_loadu_ps (p + 12)), kk);
        s0 = _mm256_add_pd (s0, x0);
        s1 = _mm256_add_pd (s1, x1);
        s2 = _mm256_add_pd (s2, x2);
        s3 = _mm256_add_pd (s3, x3);
        q0 = _mm256_add_pd (q0, _mm256_mul_pd (x0, x0));
        q1 = _mm256_add_pd (q1, _mm256_mul_pd (x1, x1));
        q2 = _mm256_add_pd (q2, _mm256_mul_pd (x2, x2));
        q3 = _mm256_add_pd (q3, _mm256_mul_pd (x3, x3));
    }
    __m256d sa = _mm256_add_pd (s0, s2), sb = _mm256_add_pd (s1, s3);
    __m256d qa = _mm256_add_pd (q0, q2), qb = _mm256_add_pd (q1, q3);
    if (n >= 8)
    {
        const __m256d x0 = _mm256_sub_pd (_mm256_cvtps_pd (_mm_loadu_ps (p)), kk);
        const __m256d x1 = _mm256_sub_pd (_mm256_cvtps_pd (_mm_loadu_ps (p + 4)), kk);
        sa = _mm256_add_pd (sa, x0);
        sb = _mm256_add_pd (sb, x1);
        qa = _mm256_add_pd (qa, _mm256_mul_pd (x0, x0));
        qb = _mm256_add_pd (qb, _mm256_mul_pd (x1, x1));
        p += 8;
        n -= 8;
    }
    sa = _mm256_add_pd (sa, sb);
    qa = _mm256_add_pd (qa, qb);
    if (n >= 4)
    {
        const __m256d x = _mm256_sub_pd (_mm256_cvtps_pd (_mm_loadu_ps (p)), kk);
        sa = _mm256_add_pd (sa, x);
        qa = _mm256_add_pd (qa, _mm256_mul_pd (x, x));
        p += 4;
        n -= 4;
    }
    if (n >= 2)
    {
        const __m256d x = _mm256_sub_pd (_mm256_cvtps_pd (Load2 (p)), _mm256_setr_pd (k, k, 0.0, 0.0));
        sa = _mm256_add_pd (sa, x);
        qa = _mm256_add_pd (qa, _mm256_mul_pd (x, x));
        p += 2;
        n -= 2;
    }
    if (n == 1)
    {
        const __m256d x = _mm256_sub_pd (_mm256_cvtps_pd (Load1 (p)), _mm256_setr_pd (k, 0.0, 0.0, 0.0));
        sa = _mm256_add_pd (sa, x);
        qa = _mm256_add_pd (qa, _mm256_mul_pd (x, x));
    }
    return FinishStdDev (len, HorizontalSum4D (sa), HorizontalSum4D (qa));
}

// Up to 8192 elements from a 32-byte boundary in single precision (32 lanes
// per sum), folded into the four double lanes of s and q. A block whose
// single-precision sums overflow is summed again in double (see the SSE block).
static inline void AvxStdDevBlock (const float* p, int64_t r, float k, __m256d& s, __m256d& q)
{
    const float* start = p;
    const int64_t count = r;
    const __m256 kk = _mm256_set1_ps (k);
    const __m128 k4 = _mm_set1_ps (k);
    __m256 s0 = _mm256_setzero_ps(), s1 = s0, s2 = s0, s3 = s0, q0 = s0, q1 = s0, q2 = s0, q3 = s0;
    for (; r >= 32; r -= 32, p += 32)
    {
        const __m256 x0 = _mm256_sub_ps (_mm256_load_ps (p), kk), x1 = _mm256_sub_ps (_mm256_load_ps (p + 8), kk);
        const __m256 x2 = _mm256_sub_ps (_mm256_load_ps (p + 16), kk), x3 = _mm256_sub_ps (_mm256_load_ps (p + 24), kk);
        s0 = _mm256_add_ps (s0, x0);
        s1 = _mm256_add_ps (s1, x1);
        s2 = _mm256_add_ps (s2, x2);
        s3 = _mm256_add_ps (s3, x3);
        q0 = _mm256_add_ps (q0, _mm256_mul_ps (x0, x0));
        q1 = _mm256_add_ps (q1, _mm256_mul_ps (x1, x1));
        q2 = _mm256_add_ps (q2, _mm256_mul_ps (x2, x2));
        q3 = _mm256_add_ps (q3, _mm256_mul_ps (x3, x3));
    }
    if ((r & 16) != 0)
    {
        const __m256 x0 = _mm256_sub_ps (_mm256_load_ps (p), kk), x1 = _mm256_sub_ps (_mm256_load_ps (p + 8), kk);
        s0 = _mm256_add_ps (s0, x0);
        s1 = _mm256_add_ps (s1, x1);
        q0 = _mm256_add_ps (q0, _mm256_mul_ps (x0, x0));
        q1 = _mm256_add_ps (q1, _mm256_mul_ps (x1, x1));
        p += 16;
    }
    __m256 tail = _mm256_setzero_ps();
    if ((r & 8) != 0)
    {
        tail = _mm256_sub_ps (_mm256_load_ps (p), kk);
        p += 8;
    }
    __m128 t4 = _mm_setzero_ps();
    if ((r & 4) != 0)
    {
        t4 = _mm_sub_ps (_mm_load_ps (p), k4);
        p += 4;
    }
    if ((r & 2) != 0)
    {
        const __m128 x = _mm_sub_ps (Load2 (p), _mm_movelh_ps (k4, _mm_setzero_ps()));
        s0 = _mm256_add_ps (s0, Widen (x));
        q0 = _mm256_add_ps (q0, Widen (_mm_mul_ps (x, x)));
        p += 2;
    }
    if ((r & 1) != 0)
    {
        const __m128 x = _mm_sub_ss (Load1 (p), k4);
        s1 = _mm256_add_ps (s1, Widen (x));
        q1 = _mm256_add_ps (q1, Widen (_mm_mul_ps (x, x)));
    }
    s2 = _mm256_add_ps (s2, tail);
    q2 = _mm256_add_ps (q2, _mm256_mul_ps (tail, tail));
    s3 = _mm256_add_ps (s3, Widen (t4));
    q3 = _mm256_add_ps (q3, Widen (_mm_mul_ps (t4, t4)));
    const __m256 sf = _mm256_add_ps (_mm256_add_ps (s0, s2), _mm256_add_ps (s1, s3));
    const __m256 qf = _mm256_add_ps (_mm256_add_ps (q0, q2), _mm256_add_ps (q1, q3));
    const __m256d sd = FoldEightIntoD (_mm256_setzero_pd(), sf);
    const __m256d qd = FoldEightIntoD (_mm256_setzero_pd(), qf);
    // The double lanes overflow only when a single-precision lane did.
    const double check = HorizontalSum4D (sd) + HorizontalSum4D (qd);
    if (check - check == 0.0)
    {
        s = _mm256_add_pd (s, sd);
        q = _mm256_add_pd (q, qd);
        return;
    }
    double hs = 0.0, hq = 0.0;
    for (int64_t i = 0; i < count; ++i)
    {
        const double x = static_cast<double> (Ld (start + i)) - k;
        hs += x;
        hq += x * x;
    }
    s = _mm256_add_pd (s, _mm256_setr_pd (hs, 0.0, 0.0, 0.0));
    q = _mm256_add_pd (q, _mm256_setr_pd (hq, 0.0, 0.0, 0.0));
}

static float AvxStdDevBlocked (const float* p, int64_t len)
{
    int64_t n = len;
    const float k = Ld (p);
    int64_t head = static_cast<int64_t> (((32 - (Addr (p) & 31)) & 31) / 4);
    head = head < n ? head : n;
    float hs = 0.0f, hq = 0.0f;
    for (int64_t i = 0; i < head; ++i)
    {
        const float x = Ld (p + i) - k;
        hs += x;
        hq += x * x;
    }
    double hsd = hs, hqd = hq;
    if (! IsFiniteF (hs) || ! IsFiniteF (hq))
    {
        // Squares beyond the float range: the leading elements again in double.
        hsd = hqd = 0.0;
        for (int64_t i = 0; i < head; ++i)
        {
            const double x = static_cast<double> (Ld (p + i)) - k;
            hsd += x;
            hqd += x * x;
        }
    }
    p += head;
    n -= head;
    __m256d s = _mm256_setr_pd (hsd, 0.0, 0.0, 0.0), q = _mm256_setr_pd (hqd, 0.0, 0.0, 0.0);
    for (; n >= 8192; n -= 8192, p += 8192)
        AvxStdDevBlock (p, 8192, k, s, q);
    if (n > 0)
        AvxStdDevBlock (p, n, k, s, q);
    return FinishStdDev (len, HorizontalSum4D (s), HorizontalSum4D (q));
}

static float StdDevAny (const float* p, int64_t len, int hint)
{
    if ((Addr (p) & 3) != 0)
    {
        __m128d s = _mm_setzero_pd(), q = s;
        StdDevOneByOne (p, len, Ld (p), s, q);
        return FinishStdDev (len, _mm_cvtsd_f64 (s), _mm_cvtsd_f64 (q));
    }
    return hint == 1 ? AvxStdDevBlocked (p, len) : AvxStdDevDouble (p, len);
}

static inline double SumDoubleAny (const float* p, int64_t n) { return AvxSumDouble (p, n); }
static inline double SumBlockedAny (const float* p, int64_t n) { return AvxSumBlocked (p, n); }

#else

static inline float StdDevAny (const float* p, int64_t len, int hint)
{
    return hint == 1 ? SseStdDevBlocked (p, len) : SseStdDevDouble (p, len);
}

static inline double SumDoubleAny (const float* p, int64_t n) { return SseSumDouble (p, n); }
static inline double SumBlockedAny (const float* p, int64_t n) { return SseSumBlocked (p, n); }

#endif

// The sum rounded to single precision and widened back.
static inline double SumAny (const float* p, int64_t n, int hint)
{
    const double s = hint == 1 ? SumBlockedAny (p, n) : SumDoubleAny (p, n);
    return static_cast<double> (static_cast<float> (s));
}

static inline float MeanAny (const float* p, int64_t n, int hint)
{
    return static_cast<float> (SumAny (p, n, hint) / static_cast<double> (n));
}
