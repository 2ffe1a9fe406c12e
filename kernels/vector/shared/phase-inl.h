// Complex phase of one copy. Included inside the copy's namespace after
// stats-base-inl.h.
//
// atan2 without division in the common case: the ratio of the smaller to the
// larger magnitude comes from the reciprocal estimate refined by one Newton
// step, a rational function of orders 7 and 6 gives atan on [0, 1] (within
// 2e-9 in exact arithmetic; about 1e-7 in single precision), and the octant
// is restored from the signs. Zeros, infinities and NaNs take their values
// from a table; pairs outside the estimates' range (a subnormal real part, a
// ratio beyond the float range) are computed exactly, one at a time.

static inline __m128 BitsPs (uint32_t bits) { return _mm_castsi128_ps (_mm_set1_epi32 (static_cast<int32_t> (bits))); }

static inline float BitsF (uint32_t bits)
{
    float f;
    __builtin_memcpy (&f, &bits, sizeof f);
    return f;
}

static inline uint32_t FBits (float f)
{
    uint32_t u;
    __builtin_memcpy (&u, &f, sizeof u);
    return u;
}

static constexpr uint32_t kP1 = 0x3F8F63D4u, kP2 = 0x3E8F9E4Bu, kP3 = 0x3C0C443Bu;
static constexpr uint32_t kQ1 = 0x3FBA0E7Du, kQ2 = 0x3F10A5DFu, kQ3 = 0x3D48C6ABu;
static constexpr uint32_t kQuarterPi = 0x3F490FDBu, kHalfPiBits = 0x3FC90FDBu;
static constexpr uint32_t kThreeQuarterPi = 0x4016CBE4u, kPiBits = 0x40490FDBu;
static constexpr uint32_t kExactDivision = 0x7B4097CEu; // the float nearest 1e36
static constexpr uint32_t kSignBit = 0x80000000u, kAbsMask = 0x7FFFFFFFu;

// Reciprocal estimate refined by one Newton step: r * (2 - x * r).
static inline __m128 RcpNewton (__m128 x)
{
    const __m128 r = _mm_rcp_ps (x);
    return _mm_mul_ps (r, _mm_sub_ps (_mm_set1_ps (2.0f), _mm_mul_ps (x, r)));
}

// atan(u) for u in [0, 1], single precision.
static inline __m128 AtanUnit (__m128 u)
{
    const __m128 z = _mm_mul_ps (u, u);
    const __m128 one = _mm_set1_ps (1.0f);
    __m128 n = _mm_add_ps (_mm_mul_ps (BitsPs (kP3), z), BitsPs (kP2));
    n = _mm_add_ps (_mm_mul_ps (n, z), BitsPs (kP1));
    n = _mm_mul_ps (_mm_add_ps (_mm_mul_ps (n, z), one), u);
    __m128 d = _mm_add_ps (_mm_mul_ps (BitsPs (kQ3), z), BitsPs (kQ2));
    d = _mm_add_ps (_mm_mul_ps (d, z), BitsPs (kQ1));
    d = _mm_add_ps (_mm_mul_ps (d, z), one);
    return _mm_mul_ps (n, RcpNewton (d));
}

static inline float WithSignOf (float v, float im) { return BitsF (FBits (v) | (FBits (im) & kSignBit)); }

// A pair the vector step cannot answer: the table of zeros, infinities and
// NaNs, and for an ordinary pair whose real part is subnormal or whose ratio
// overflows, the phase from an exact ratio formed in double.
static float PhaseSpecial (float re, float im)
{
    const float are = BitsF (FBits (re) & kAbsMask), aim = BitsF (FBits (im) & kAbsMask);
    const float inf = __builtin_inff();
    if (IsNaNF (re))
        return are;
    if (IsNaNF (im))
        return aim;
    if (are == 0.0f)
        return aim == 0.0f ? 0.0f : WithSignOf (BitsF (kHalfPiBits), im);
    if (are == inf)
    {
        if (re < 0.0f)
            return WithSignOf (BitsF (aim == inf ? kThreeQuarterPi : kPiBits), im);
        return aim == inf ? WithSignOf (BitsF (kQuarterPi), im) : 0.0f;
    }
    if (aim == inf)
        return WithSignOf (BitsF (kHalfPiBits), im);
    const double q = static_cast<double> (aim) / static_cast<double> (are);
    const bool inverted = q > 1.0;
    const float u = static_cast<float> (inverted ? 1.0 / q : q);
    const float z = u * u;
    float n = BitsF (kP3) * z + BitsF (kP2);
    n = n * z + BitsF (kP1);
    n = (n * z + 1.0f) * u;
    float d = BitsF (kQ3) * z + BitsF (kQ2);
    d = d * z + BitsF (kQ1);
    d = d * z + 1.0f;
    float a = n / d;
    if (inverted)
        a = BitsF (kHalfPiBits) - a;
    if (re < 0.0f)
        a = BitsF (kPiBits) - a;
    return WithSignOf (a, im);
}

// Four pairs (re, im) lane by lane; returns the phases and sets *special to
// the lanes that PhaseSpecial must answer.
static inline __m128 PhaseFour (__m128 re, __m128 im, int* special)
{
    const __m128 absMask = BitsPs (kAbsMask);
    const __m128 inf = BitsPs (0x7F800000u);
    const __m128 zero = _mm_setzero_ps();
    const __m128 negRe = _mm_cmplt_ps (re, zero);
    const __m128 signIm = _mm_and_ps (im, BitsPs (kSignBit));
    __m128 a = _mm_and_ps (re, absMask);
    const __m128 b = _mm_and_ps (im, absMask);
    const __m128 aZero = _mm_cmpeq_ps (a, zero);
    // Not less than infinity: infinite or NaN.
    const __m128 aBad = _mm_cmpnlt_ps (a, inf);
    const __m128 bBad = _mm_cmpnlt_ps (b, inf);
    const __m128 aSubnormal = _mm_andnot_ps (aZero, _mm_cmplt_ps (a, BitsPs (0x00800000u)));
    __m128 mask = _mm_or_ps (_mm_or_ps (aZero, aBad), _mm_or_ps (bBad, aSubnormal));
    a = Select (aZero, _mm_set1_ps (1.0f), a);
    __m128 q;
    if (_mm_movemask_ps (_mm_cmpnlt_ps (a, BitsPs (kExactDivision))) != 0)
        q = _mm_div_ps (b, a);
    else
        q = _mm_mul_ps (b, RcpNewton (a));
    mask = _mm_or_ps (mask, _mm_cmpeq_ps (q, inf));
    const __m128 inverted = _mm_cmpnle_ps (q, _mm_set1_ps (1.0f));
    const bool anyInverted = _mm_movemask_ps (inverted) != 0;
    const __m128 u = anyInverted ? Select (inverted, RcpNewton (q), q) : q;
    __m128 v = AtanUnit (u);
    if (anyInverted)
        v = Select (inverted, _mm_sub_ps (BitsPs (kHalfPiBits), v), v);
    v = Select (negRe, _mm_sub_ps (BitsPs (kPiBits), v), v);
    *special = _mm_movemask_ps (mask);
    return _mm_or_ps (v, signIm);
}

// Phases of four pairs (re, im lane by lane) written to count results at dst.
static inline void PhaseStore (__m128 re, __m128 im, float* dst, int count)
{
    int special = 0;
    const __m128 v = PhaseFour (re, im, &special);
    if (special == 0 && count == 4)
    {
        _mm_storeu_ps (dst, v);
        return;
    }
    alignas (16) float r[4], i[4], out[4];
    _mm_store_ps (r, re);
    _mm_store_ps (i, im);
    _mm_store_ps (out, v);
    for (int j = 0; j < count; ++j)
        St (dst + j, (special & (1 << j)) != 0 ? PhaseSpecial (r[j], i[j]) : out[j]);
}

// Phases of four interleaved pairs read from src (8 floats). All source
// values are in registers before anything is written, so dst may be src.
static inline void PhaseStep (const float* src, float* dst, int count)
{
    const __m128 x0 = LoadU (src), x1 = LoadU (src + 4);
    PhaseStore (_mm_shuffle_ps (x0, x1, _MM_SHUFFLE (2, 0, 2, 0)), _mm_shuffle_ps (x0, x1, _MM_SHUFFLE (3, 1, 3, 1)), dst, count);
}

// The estimates raise invalid-operation and underflow on lanes whose results
// are replaced; both are cleared so callers polling the flags see nothing
// that did not reach the output.
static inline void ClearPhaseFlags()
{
    const unsigned csr = _mm_getcsr();
    if ((csr & 0x11u) != 0)
        _mm_setcsr (csr & ~0x11u);
}

// The phase of (re[k], im[k]) from two separate arrays.
static void PhaseSplitAny (const float* re, const float* im, float* dst, int64_t len)
{
    int64_t k = 0;
    for (; len - k >= 4; k += 4)
        PhaseStore (LoadU (re + k), LoadU (im + k), dst + k, 4);
    if (k < len)
    {
        float r[4] = { 1.0f, 1.0f, 1.0f, 1.0f }, i[4] = { 1.0f, 1.0f, 1.0f, 1.0f };
        const int count = static_cast<int> (len - k);
        __builtin_memcpy (r, re + k, sizeof (float) * static_cast<size_t> (count));
        __builtin_memcpy (i, im + k, sizeof (float) * static_cast<size_t> (count));
        PhaseStore (_mm_loadu_ps (r), _mm_loadu_ps (i), dst + k, count);
    }
    ClearPhaseFlags();
}

static void PhaseAny (const float* src, float* dst, int64_t len)
{
    int64_t k = 0;
    for (; len - k >= 4; k += 4)
        PhaseStep (src + 2 * k, dst + k, 4);
    if (k < len)
    {
        // The last one to three pairs, completed with (1, 1).
        float buffer[8] = { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f };
        const int count = static_cast<int> (len - k);
        __builtin_memcpy (buffer, src + 2 * k, sizeof (float) * 2 * static_cast<size_t> (count));
        PhaseStep (buffer, dst + k, count);
    }
    ClearPhaseFlags();
}
