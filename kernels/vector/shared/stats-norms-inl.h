// The norm family beside the Euclidean norm: largest absolute value, sum of
// absolute values and sum of squares of one array or of the difference of
// two, for 16-bit integers, floats and doubles. No operation of the engine
// calls them; they are kept for callers of the library. Included inside the
// copy's namespace after stats-base-inl.h. None takes a square root; the
// absolute values of floats and doubles clear the sign bit, and the maxima
// start from 0.

// ---- floats and doubles: four float lanes or two double lanes, a scalar tail ----

enum NormKind
{
    kNormInf,
    kNormL1,
    kNormL2Squared
};

template <NormKind K>
static inline __m128 NormStepF (__m128 acc, __m128 x)
{
    const __m128 a = _mm_and_ps (x, _mm_castsi128_ps (_mm_set1_epi32 (0x7FFFFFFF)));
    if (K == kNormInf)
        return _mm_max_ps (a, acc);
    if (K == kNormL1)
        return _mm_add_ps (acc, a);
    return _mm_add_ps (acc, _mm_mul_ps (x, x));
}

template <NormKind K>
static inline __m128d NormStepD (__m128d acc, __m128d x)
{
    const __m128d a = _mm_and_pd (x, _mm_castsi128_pd (_mm_set1_epi64x (0x7FFFFFFFFFFFFFFFLL)));
    if (K == kNormInf)
        return _mm_max_pd (a, acc);
    if (K == kNormL1)
        return _mm_add_pd (acc, a);
    return _mm_add_pd (acc, _mm_mul_pd (x, x));
}

template <NormKind K>
static inline float FoldF (__m128 acc)
{
    if (K == kNormInf)
    {
        const __m128 w = _mm_max_ps (acc, _mm_movehl_ps (acc, acc));
        return _mm_cvtss_f32 (_mm_max_ss (w, _mm_shuffle_ps (w, w, 1)));
    }
    const __m128 t = _mm_add_ps (acc, _mm_movehl_ps (acc, acc));
    return _mm_cvtss_f32 (_mm_add_ss (_mm_shuffle_ps (t, t, 1), t));
}

template <NormKind K>
static inline double FoldD (__m128d acc)
{
    if (K == kNormInf)
        return _mm_cvtsd_f64 (_mm_max_sd (acc, _mm_unpackhi_pd (acc, acc)));
    return SumPairD (acc);
}

static inline double LdD (const double* p)
{
    double v;
    __builtin_memcpy (&v, p, sizeof v);
    return v;
}

// b null: the norm of a; otherwise of a - b.
template <NormKind K>
static float NormF (const float* a, const float* b, int64_t n)
{
    __m128 acc = _mm_setzero_ps();
    int64_t i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const __m128 x = b != nullptr ? _mm_sub_ps (LoadU (a + i), LoadU (b + i)) : LoadU (a + i);
        acc = NormStepF<K> (acc, x);
    }
    for (; i < n; ++i)
    {
        // One element in lane 0; the zeros of the other lanes change nothing.
        acc = NormStepF<K> (acc, _mm_set_ss (b != nullptr ? Ld (a + i) - Ld (b + i) : Ld (a + i)));
    }
    return FoldF<K> (acc);
}

template <NormKind K>
static double NormD (const double* a, const double* b, int64_t n)
{
    __m128d acc = _mm_setzero_pd();
    int64_t i = 0;
    for (; i + 2 <= n; i += 2)
    {
        const __m128d x = b != nullptr ? _mm_sub_pd (_mm_loadu_pd (a + i), _mm_loadu_pd (b + i)) : _mm_loadu_pd (a + i);
        acc = NormStepD<K> (acc, x);
    }
    if (i < n)
    {
        // The last element in lane 0, lane 1 adds nothing.
        const double x = b != nullptr ? LdD (a + i) - LdD (b + i) : LdD (a + i);
        acc = NormStepD<K> (acc, _mm_set_sd (x));
    }
    return FoldD<K> (acc);
}

// ---- 16-bit integers: exact, eight elements a step ----

static inline int16_t LdI16 (const int16_t* p)
{
    int16_t v;
    __builtin_memcpy (&v, p, sizeof v);
    return v;
}

// Eight 16-bit values sign-extended to two groups of four 32-bit values.
static inline void WidenI16 (__m128i x, __m128i& lo, __m128i& hi)
{
    lo = _mm_srai_epi32 (_mm_unpacklo_epi16 (x, x), 16);
    hi = _mm_srai_epi32 (_mm_unpackhi_epi16 (x, x), 16);
}

static inline __m128i AbsI32 (__m128i x)
{
    const __m128i s = _mm_srai_epi32 (x, 31);
    return _mm_sub_epi32 (_mm_xor_si128 (x, s), s);
}

static inline __m128i MaxI32 (__m128i a, __m128i b)
{
    const __m128i gt = _mm_cmpgt_epi32 (a, b);
    return _mm_or_si128 (_mm_and_si128 (gt, a), _mm_andnot_si128 (gt, b));
}

// Four non-negative 32-bit values added into two 64-bit lanes.
static inline __m128i AddU32ToU64 (__m128i acc, __m128i v)
{
    const __m128i zero = _mm_setzero_si128();
    return _mm_add_epi64 (acc, _mm_add_epi64 (_mm_unpacklo_epi32 (v, zero), _mm_unpackhi_epi32 (v, zero)));
}

static inline uint64_t SumU64 (__m128i v)
{
    alignas (16) uint64_t l[2];
    _mm_store_si128 (reinterpret_cast<__m128i*> (l), v);
    return l[0] + l[1];
}

static inline uint32_t MaxLaneU32 (__m128i v)
{
    alignas (16) int32_t l[4];
    _mm_store_si128 (reinterpret_cast<__m128i*> (l), v);
    int32_t m = l[0];
    for (int j = 1; j < 4; ++j)
        m = l[j] > m ? l[j] : m;
    return static_cast<uint32_t> (m);
}

// Absolute values (of a, or of a - b) of eight elements as two groups of
// four non-negative 32-bit values (up to 65535).
static inline void AbsEightI16 (const int16_t* a, const int16_t* b, __m128i& lo, __m128i& hi)
{
    WidenI16 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (a)), lo, hi);
    if (b != nullptr)
    {
        __m128i blo, bhi;
        WidenI16 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (b)), blo, bhi);
        lo = _mm_sub_epi32 (lo, blo);
        hi = _mm_sub_epi32 (hi, bhi);
    }
    lo = AbsI32 (lo);
    hi = AbsI32 (hi);
}

static inline uint32_t AbsOneI16 (const int16_t* a, const int16_t* b, int64_t i)
{
    const int32_t d = b != nullptr ? int32_t (LdI16 (a + i)) - int32_t (LdI16 (b + i)) : int32_t (LdI16 (a + i));
    return static_cast<uint32_t> (d < 0 ? -d : d);
}

static uint32_t NormInfI16 (const int16_t* a, const int16_t* b, int64_t n)
{
    __m128i m = _mm_setzero_si128();
    int64_t i = 0;
    for (; i + 8 <= n; i += 8)
    {
        __m128i lo, hi;
        AbsEightI16 (a + i, b != nullptr ? b + i : nullptr, lo, hi);
        m = MaxI32 (m, MaxI32 (lo, hi));
    }
    uint32_t r = MaxLaneU32 (m);
    for (; i < n; ++i)
    {
        const uint32_t v = AbsOneI16 (a, b, i);
        r = v > r ? v : r;
    }
    return r;
}

static uint64_t NormL1I16 (const int16_t* a, const int16_t* b, int64_t n)
{
    __m128i acc = _mm_setzero_si128();
    int64_t i = 0;
    for (; i + 8 <= n; i += 8)
    {
        __m128i lo, hi;
        AbsEightI16 (a + i, b != nullptr ? b + i : nullptr, lo, hi);
        acc = AddU32ToU64 (acc, _mm_add_epi32 (lo, hi));
    }
    uint64_t r = SumU64 (acc);
    for (; i < n; ++i)
        r += AbsOneI16 (a, b, i);
    return r;
}

// Squares of the absolute values (up to 65535^2, beyond 2^31) formed as
// unsigned 64-bit products of the even and odd 32-bit lanes.
static inline __m128i AddSquaresU64 (__m128i acc, __m128i v)
{
    acc = _mm_add_epi64 (acc, _mm_mul_epu32 (v, v));
    const __m128i odd = _mm_srli_epi64 (v, 32);
    return _mm_add_epi64 (acc, _mm_mul_epu32 (odd, odd));
}

static uint64_t NormL2SquaredI16 (const int16_t* a, const int16_t* b, int64_t n)
{
    __m128i acc = _mm_setzero_si128();
    int64_t i = 0;
    for (; i + 8 <= n; i += 8)
    {
        __m128i lo, hi;
        AbsEightI16 (a + i, b != nullptr ? b + i : nullptr, lo, hi);
        acc = AddSquaresU64 (AddSquaresU64 (acc, lo), hi);
    }
    uint64_t r = SumU64 (acc);
    for (; i < n; ++i)
    {
        const uint64_t v = AbsOneI16 (a, b, i);
        r += v * v;
    }
    return r;
}
