// Exponential and natural logarithm kernel bodies, the same code in all three
// copies (4-float vectors, SSE2 integer work; the exponential also the SSE3
// unaligned load); included inside the copy's namespace by each copy's source
// file, which includes <immintrin.h> and <cstdint> first. Every body is
// static inline, so a file that builds only the exponential or only the
// logarithm compiles the other away (the SSE3 copy builds its logarithms
// for SSE2 alone, where the exponential's load would not compile). Every
// arithmetic step is one single-precision operation in the order written.

static inline __m128 ExpLnConst (uint32_t bits)
{
    return _mm_castsi128_ps (_mm_set1_epi32 (static_cast<int> (bits)));
}

// Element access through memcpy: an array need not start on a 4-byte boundary,
// and a plain dereference of such a pointer is undefined behaviour.
static inline float ExpLnLd (const float* p)
{
    float v;
    __builtin_memcpy (&v, p, sizeof v);
    return v;
}

static inline __m128 ExpLnSelect (__m128 mask, __m128 a, __m128 b)
{
    return _mm_or_ps (_mm_and_ps (mask, a), _mm_andnot_ps (mask, b));
}

// e^x of four values. k = nearest integer to x log2(e) (by the 1.5 x 2^23
// shifter), r = x - k ln 2 in two parts, then the (3,3) Pade approximant
// N / D with 1 / D from the reciprocal estimate, times 2^k.
// x <= -87.3365 gives +0.0 (results never fall into the denormal range);
// x above 87.1, +infinity and positive NaNs give +infinity, the quiet NaNs
// staying NaN.
static inline __m128 ExpFour (__m128 x)
{
    const __m128 shifter = ExpLnConst (0x4B400000u);
    const __m128 t = _mm_add_ps (_mm_mul_ps (x, ExpLnConst (0x3FB8AA3Bu)), shifter);
    const __m128 kf = _mm_sub_ps (t, shifter);
    const __m128i k = _mm_sub_epi32 (_mm_castps_si128 (t), _mm_castps_si128 (shifter));
    const __m128 scale = _mm_castsi128_ps (_mm_add_epi32 (_mm_slli_epi32 (k, 23), _mm_set1_epi32 (0x3F800000)));
    const __m128 r = _mm_add_ps (_mm_add_ps (x, _mm_mul_ps (kf, ExpLnConst (0xBF318000u))), _mm_mul_ps (kf, ExpLnConst (0x395E8083u)));
    const __m128 s = _mm_add_ps (_mm_mul_ps (r, r), _mm_set1_ps (10.0f));
    const __m128 p = _mm_mul_ps (_mm_add_ps (s, _mm_set1_ps (50.0f)), r);
    const __m128 q = _mm_mul_ps (s, _mm_set1_ps (12.0f));
    const __m128 n = _mm_add_ps (p, q);
    const __m128 d = _mm_sub_ps (q, p);
    // The 12-bit reciprocal estimate with one Newton step: its remaining
    // error (a few 2^-24 relative, depending on the processor's estimate)
    // adds to the roundings of the other steps.
    __m128 y = _mm_rcp_ps (d);
    y = _mm_mul_ps (y, _mm_sub_ps (_mm_set1_ps (2.0f), _mm_mul_ps (d, y)));
    const __m128 result = _mm_mul_ps (_mm_mul_ps (y, n), scale);

    const __m128 low = _mm_cmple_ps (x, ExpLnConst (0xC2AEAC4Au));
    const __m128i xi = _mm_castps_si128 (x);
    const __m128 high = _mm_castsi128_ps (_mm_cmpgt_epi32 (xi, _mm_set1_epi32 (0x42AE3333)));
    if (_mm_movemask_ps (_mm_or_ps (low, high)) == 0)
        return result;
    const __m128i quiet = _mm_set1_epi32 (0x7FC00000);
    const __m128 isQuietNan = _mm_castsi128_ps (_mm_cmpeq_epi32 (_mm_and_si128 (xi, quiet), quiet));
    const __m128 highValue = ExpLnSelect (isQuietNan, _mm_castsi128_ps (quiet), ExpLnConst (0x7F800000u));
    return ExpLnSelect (low, _mm_setzero_ps(), ExpLnSelect (high, highValue, result));
}

static inline void ExpKernelBody (const float* src, float* dst, int len)
{
    int i = 0;
    for (; len - i >= 4; i += 4)
    {
        const __m128 x = _mm_castsi128_ps (_mm_lddqu_si128 (reinterpret_cast<const __m128i*> (src + i)));
        _mm_storeu_ps (dst + i, ExpFour (x));
    }
    const int rest = len - i;
    if (rest > 0)
    {
        // The last 1 to 3 values fill all four lanes with copies of themselves.
        const float a = ExpLnLd (src + i);
        const float b = rest > 1 ? ExpLnLd (src + i + 1) : a;
        const float c = rest > 2 ? ExpLnLd (src + i + 2) : a;
        const float d = rest > 2 ? c : (rest > 1 ? b : a);
        alignas (16) float out[4];
        _mm_store_ps (out, ExpFour (_mm_setr_ps (a, b, c, d)));
        __builtin_memcpy (dst + i, out, static_cast<size_t> (rest) * sizeof (float));
    }
    // Overflow, underflow and the like are expected here and reported by
    // value (+infinity, +0.0), not by flags: clear the five exception flags
    // (those raised before the call too), keep the inexact flag and controls.
    const unsigned int csr = _mm_getcsr();
    if ((csr & 0x1Fu) != 0)
        _mm_setcsr (csr & ~0x1Fu);
}

// ln x = ln f + e ln 2 with x = f 2^e, f in [0.7071, 1.4142); ln f =
// 2 atanh s, s = (f - 1) / (f + 1), by a series in s^2.
static inline void LnSplit (__m128i b, __m128i& e, __m128& f)
{
    e = _mm_srai_epi32 (_mm_sub_epi32 (_mm_and_si128 (b, _mm_set1_epi32 (static_cast<int> (0xFF800000u))), _mm_set1_epi32 (0x3F000000)), 23);
    const __m128i m = _mm_and_si128 (b, _mm_set1_epi32 (0x007FFFFF));
    const __m128i small = _mm_cmplt_epi32 (m, _mm_set1_epi32 (0x003504F2));
    e = _mm_add_epi32 (e, small); // small lanes are -1
    const __m128i top = _mm_or_si128 (_mm_and_si128 (small, _mm_set1_epi32 (0x3F800000)), _mm_andnot_si128 (small, _mm_set1_epi32 (0x3F000000)));
    f = _mm_castsi128_ps (_mm_or_si128 (m, top));
}

static inline __m128 LnSeries (__m128 s, __m128i e)
{
    const __m128 z = _mm_mul_ps (s, s);
    __m128 q = ExpLnConst (0x3E7353DAu);
    q = _mm_add_ps (_mm_mul_ps (q, z), ExpLnConst (0x3E920CCAu));
    q = _mm_add_ps (_mm_mul_ps (q, z), ExpLnConst (0x3ECCCD95u));
    q = _mm_add_ps (_mm_mul_ps (q, z), ExpLnConst (0x3F2AAAAAu));
    q = _mm_add_ps (_mm_mul_ps (q, z), _mm_set1_ps (2.0f));
    return _mm_add_ps (_mm_mul_ps (q, s), _mm_mul_ps (_mm_cvtepi32_ps (e), ExpLnConst (0x3F317218u)));
}

// Every zero, negative, NaN, infinite or denormal input has an exponent term
// outside -62..63; only groups holding one are looked at element by element.
static inline bool LnHasCandidate (__m128i e)
{
    const __m128i out = _mm_or_si128 (_mm_cmplt_epi32 (e, _mm_set1_epi32 (-62)), _mm_cmpgt_epi32 (e, _mm_set1_epi32 (63)));
    return _mm_movemask_epi8 (out) != 0;
}

static inline uint32_t LnBits (float x)
{
    return static_cast<uint32_t> (_mm_cvtsi128_si32 (_mm_castps_si128 (_mm_set_ss (x))));
}

static inline float LnFromBits (uint32_t b)
{
    return _mm_cvtss_f32 (_mm_castsi128_ps (_mm_cvtsi32_si128 (static_cast<int> (b))));
}

// The logarithm of a positive denormal: scaled by 2^23 into the normal range
// first, so that it gets its true value (about -87.3 to -103.3).
static inline float LnDenormal (float x)
{
    const __m128i b = _mm_castps_si128 (_mm_mul_ss (_mm_set_ss (x), _mm_set_ss (8388608.0f)));
    __m128i e;
    __m128 f;
    LnSplit (b, e, f);
    const __m128 one = _mm_set_ss (1.0f);
    const __m128 s = _mm_div_ss (_mm_sub_ss (f, one), _mm_add_ss (f, one));
    return _mm_cvtss_f32 (LnSeries (s, _mm_sub_epi32 (e, _mm_set1_epi32 (23))));
}

// Special rules of one element, in element order: +0.0 gives -infinity and
// status 2, a set sign bit the default NaN and status 4 (the first such
// element decides the status); positive quiet NaNs pass unchanged, signalling
// ones are quieted; +infinity gives +infinity; denormals their true value.
static inline float LnSpecial (float x, float computed, int& status)
{
    const uint32_t b = LnBits (x);
    if (b == 0)
    {
        if (status == 0)
            status = 2;
        return LnFromBits (0xFF800000u);
    }
    if ((b & 0x80000000u) != 0)
    {
        if (status == 0)
            status = 4;
        return LnFromBits (0xFFC00000u);
    }
    if (b >= 0x7F800000u)
        return b == 0x7F800000u ? x : LnFromBits (b | 0x00400000u);
    if (b < 0x00800000u)
        return LnDenormal (x);
    return computed;
}

static inline void LnPatch (const float* in, float* out, int count, int& status)
{
    for (int k = 0; k < count; ++k)
        out[k] = LnSpecial (in[k], out[k], status);
}

// Four at a time with a plain division; a last group of 1 to 3 elements is
// loaded with copies of itself and only its own elements are stored.
static inline void LnFourWide (const float* src, float* dst, int64_t count, int& status)
{
    const __m128 one = _mm_set1_ps (1.0f);
    for (int64_t i = 0; i < count; i += 4)
    {
        const int real = count - i >= 4 ? 4 : static_cast<int> (count - i);
        alignas (16) float in[4];
        if (real == 4)
            _mm_store_ps (in, _mm_loadu_ps (src + i));
        else
        {
            in[0] = ExpLnLd (src + i);
            in[1] = real > 1 ? ExpLnLd (src + i + 1) : in[0];
            in[2] = real > 2 ? ExpLnLd (src + i + 2) : in[0];
            in[3] = real > 2 ? in[2] : (real > 1 ? in[1] : in[0]);
        }
        __m128i e;
        __m128 f;
        LnSplit (_mm_castps_si128 (_mm_load_ps (in)), e, f);
        const __m128 s = _mm_div_ps (_mm_sub_ps (f, one), _mm_add_ps (f, one));
        alignas (16) float out[4];
        _mm_store_ps (out, LnSeries (s, e));
        if (LnHasCandidate (e))
            LnPatch (in, out, real, status);
        if (real == 4)
            _mm_storeu_ps (dst + i, _mm_load_ps (out));
        else
            __builtin_memcpy (dst + i, out, static_cast<size_t> (real) * sizeof (float));
    }
}

// Eight at a time on 16-byte aligned blocks, one division for eight: pass one
// stores the exponents and reduced arguments in the work area, pass two
// evaluates the series. src may be dst.
static inline void LnEightWide (const float* src, float* dst, int64_t count, void* work, int& status)
{
    auto* area = static_cast<float*> (work);
    const __m128 one = _mm_set1_ps (1.0f);
    for (int64_t i = 0; i < count; i += 8)
    {
        __m128i e1, e2;
        __m128 f1, f2;
        LnSplit (_mm_castps_si128 (_mm_load_ps (src + i)), e1, f1);
        LnSplit (_mm_castps_si128 (_mm_load_ps (src + i + 4)), e2, f2);
        const __m128 a1 = _mm_add_ps (f1, one), a2 = _mm_add_ps (f2, one);
        const __m128 v = _mm_div_ps (one, _mm_mul_ps (a1, a2));
        const __m128 s1 = _mm_mul_ps (_mm_mul_ps (_mm_sub_ps (f1, one), a2), v);
        const __m128 s2 = _mm_mul_ps (_mm_mul_ps (_mm_sub_ps (f2, one), a1), v);
        float* g = area + 2 * i;
        _mm_store_si128 (reinterpret_cast<__m128i*> (g), e1);
        _mm_store_si128 (reinterpret_cast<__m128i*> (g + 4), e2);
        _mm_store_ps (g + 8, s1);
        _mm_store_ps (g + 12, s2);
    }
    for (int64_t i = 0; i < count; i += 8)
    {
        const float* g = area + 2 * i;
        const __m128i e1 = _mm_load_si128 (reinterpret_cast<const __m128i*> (g));
        const __m128i e2 = _mm_load_si128 (reinterpret_cast<const __m128i*> (g + 4));
        const __m128 r1 = LnSeries (_mm_load_ps (g + 8), e1);
        const __m128 r2 = LnSeries (_mm_load_ps (g + 12), e2);
        if (LnHasCandidate (e1) || LnHasCandidate (e2))
        {
            // In place, src still holds the inputs: nothing is stored before
            // this group's own results.
            alignas (16) float in[8], out[8];
            _mm_store_ps (in, _mm_load_ps (src + i));
            _mm_store_ps (in + 4, _mm_load_ps (src + i + 4));
            _mm_store_ps (out, r1);
            _mm_store_ps (out + 4, r2);
            LnPatch (in, out, 8, status);
            _mm_store_ps (dst + i, _mm_load_ps (out));
            _mm_store_ps (dst + i + 4, _mm_load_ps (out + 4));
        }
        else
        {
            _mm_store_ps (dst + i, r1);
            _mm_store_ps (dst + i + 4, r2);
        }
    }
}

// Natural logarithm of count elements (work: 8 bytes per element, 16-byte
// aligned); src may be dst. Returns 0, 2 (the first zero-or-negative element
// is +0.0) or 4 (it has the sign bit set). The eight-wide path needs at least
// 32 elements, dst on a 4-byte boundary and src at the same offset within 16
// bytes; an element's last bit may depend on the path it takes (plain or
// shared division), and so on its position.
static inline int LnBody (const float* src, float* dst, int64_t count, void* work)
{
    int status = 0;
    const auto d = reinterpret_cast<uintptr_t> (dst);
    if (count < 32 || (d & 3u) != 0 || ((reinterpret_cast<uintptr_t> (src) ^ d) & 15u) != 0)
    {
        LnFourWide (src, dst, count, status);
        return status;
    }
    const auto a = static_cast<int64_t> (d & 15u);
    const int64_t head = a != 0 ? (16 - a) / 4 : 0;
    if (head > 0)
        LnFourWide (src, dst, head, status);
    const int64_t body = (count - head) & ~static_cast<int64_t> (7);
    LnEightWide (src + head, dst + head, body, work, status);
    if (count - head - body > 0)
        LnFourWide (src + head + body, dst + head + body, count - head - body, status);
    return status;
}

static inline int LnChunkBody (float* p, int64_t count, void* work) { return LnBody (p, p, count, work); }
