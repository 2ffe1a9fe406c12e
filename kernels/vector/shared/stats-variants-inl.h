// Sums and standard deviations of other types and layouts in the SSE4.1 and
// SSE3 copies: members of the family that no operation of the engine calls.
// Included inside the copy's namespace after stats-norms-inl.h.

// 2^-s as a double: 1023 - s, clamped to 0 to 2047, written into the exponent
// field.
static inline double PowerOfTwoMinus (int s)
{
    int64_t e = 1023 - static_cast<int64_t> (s);
    e = e < 0 ? 0 : (e > 2047 ? 2047 : e);
    const uint64_t bits = static_cast<uint64_t> (e) << 52;
    double d;
    __builtin_memcpy (&d, &bits, sizeof d);
    return d;
}

// v * 2^-s clamped to the int32 range and converted with the current rounding mode.
static inline int32_t ScaledDoubleToInt32 (double v, int s)
{
    v *= PowerOfTwoMinus (s);
    v = v > 2147483647.0 ? 2147483647.0 : (v < -2147483648.0 ? -2147483648.0 : v);
    return _mm_cvtsd_si32 (_mm_set_sd (v));
}

// Doubles summed in two lanes, a last single into lane 0.
static double SumDoubles (const double* p, int64_t n)
{
    __m128d a = _mm_setzero_pd(), b = a;
    int64_t i = 0;
    for (; i + 4 <= n; i += 4)
    {
        a = _mm_add_pd (a, _mm_loadu_pd (p + i));
        b = _mm_add_pd (b, _mm_loadu_pd (p + i + 2));
    }
    for (; i + 2 <= n; i += 2)
        a = _mm_add_pd (a, _mm_loadu_pd (p + i));
    if (i < n)
        a = _mm_add_sd (a, _mm_set_sd (LdD (p + i)));
    return SumPairD (_mm_add_pd (a, b));
}

// Sums of `count` 16-bit values taken every `stride` elements (1: a real
// array, 2: one part of a complex one), exact: 32-bit lanes over blocks of
// 65536 values, each block carried into a double.
static double SumInt16 (const int16_t* p, int64_t count, int64_t stride)
{
    double total = 0.0;
    while (count > 0)
    {
        const int64_t block = count < 65536 ? count : 65536;
        int32_t s = 0;
        for (int64_t i = 0; i < block; ++i)
            s += LdI16 (p + i * stride);
        total += static_cast<double> (s);
        p += block * stride;
        count -= block;
    }
    return total;
}

// Complex floats: the double form adds each part in double, the blocked form
// sums blocks of 32768 values of each part in single precision through the
// block summer and carries them in double.
static void SumComplexDouble (const float* p, int64_t n, double* out)
{
    __m128d acc = _mm_setzero_pd();
    for (int64_t k = 0; k < n; ++k)
        acc = _mm_add_pd (acc, _mm_cvtps_pd (Load2 (p + 2 * k)));
    _mm_storeu_pd (out, acc);
}

static void SumComplexBlocked (const float* p, int64_t n, double* out)
{
    // Pairs interleave, so lanes 0 and 2 of four floats hold real parts and
    // lanes 1 and 3 imaginary ones: the block summer's two halves (T0 + T2,
    // T1 + T3) are exactly the two parts.
    __m128d acc = _mm_setzero_pd();
    int64_t floats = 2 * n;
    while (floats > 0)
    {
        const int64_t block = floats < 32768 ? floats : 32768;
        acc = AddFloatPairD (acc, SseSumBlockFloat<false> (p, block));
        floats -= block;
    }
    _mm_storeu_pd (out, acc);
}

static void SumComplexDoubles (const double* p, int64_t n, double* out)
{
    __m128d acc = _mm_setzero_pd();
    for (int64_t k = 0; k < n; ++k)
        acc = _mm_add_pd (acc, _mm_loadu_pd (p + 2 * k));
    _mm_storeu_pd (out, acc);
}

// Sample standard deviation of doubles: one leading element when the address
// lies 8 bytes past a 16-byte boundary, then eight a step into four pairs of
// accumulators per sum, then pairs and a single; the float kernels' shift by
// the first element and their finish.
static double StdDevDoubles (const double* p, int64_t len)
{
    int64_t n = len;
    const double k = LdD (p);
    const __m128d kk = _mm_set1_pd (k);
    __m128d s0 = _mm_setzero_pd(), s1 = s0, s2 = s0, s3 = s0, q0 = s0, q1 = s0, q2 = s0, q3 = s0;
    if ((Addr (p) & 8) != 0)
    {
        const double x = LdD (p) - k;
        s0 = _mm_add_sd (s0, _mm_set_sd (x));
        q0 = _mm_add_sd (q0, _mm_set_sd (x * x));
        ++p;
        --n;
    }
    for (; n >= 8; n -= 8, p += 8)
    {
        const __m128d x0 = _mm_sub_pd (_mm_loadu_pd (p), kk);
        const __m128d x1 = _mm_sub_pd (_mm_loadu_pd (p + 2), kk);
        const __m128d x2 = _mm_sub_pd (_mm_loadu_pd (p + 4), kk);
        const __m128d x3 = _mm_sub_pd (_mm_loadu_pd (p + 6), kk);
        s0 = _mm_add_pd (s0, x0);
        s1 = _mm_add_pd (s1, x1);
        s2 = _mm_add_pd (s2, x2);
        s3 = _mm_add_pd (s3, x3);
        q0 = _mm_add_pd (q0, _mm_mul_pd (x0, x0));
        q1 = _mm_add_pd (q1, _mm_mul_pd (x1, x1));
        q2 = _mm_add_pd (q2, _mm_mul_pd (x2, x2));
        q3 = _mm_add_pd (q3, _mm_mul_pd (x3, x3));
    }
    s0 = _mm_add_pd (_mm_add_pd (s0, s2), _mm_add_pd (s1, s3));
    q0 = _mm_add_pd (_mm_add_pd (q0, q2), _mm_add_pd (q1, q3));
    for (; n >= 2; n -= 2, p += 2)
    {
        const __m128d x = _mm_sub_pd (_mm_loadu_pd (p), kk);
        s0 = _mm_add_pd (s0, x);
        q0 = _mm_add_pd (q0, _mm_mul_pd (x, x));
    }
    if (n == 1)
    {
        const double x = LdD (p) - k;
        s0 = _mm_add_sd (s0, _mm_set_sd (x));
        q0 = _mm_add_sd (q0, _mm_set_sd (x * x));
    }
    return static_cast<double> (FinishStdDevD (len, SumPairD (s0), SumPairD (q0)));
}

// Sample standard deviation of 16-bit integers from an exact sum and an exact
// sum of squares, times 2^-s, at most 2147483647, rounded to nearest.
static int32_t StdDevInt16Scaled (const int16_t* p, int64_t len, int s)
{
    int64_t sum = 0, squares = 0;
    for (int64_t i = 0; i < len; ++i)
    {
        const int64_t x = LdI16 (p + i);
        sum += x;
        squares += x * x;
    }
    const double n = static_cast<double> (len);
    double num = n * static_cast<double> (squares) - static_cast<double> (sum) * static_cast<double> (sum);
    num = num > 0.0 ? num : 0.0;
    return RoundToInt32 (SqrtD (num / (n * (n - 1.0))) * PowerOfTwoMinus (s));
}
