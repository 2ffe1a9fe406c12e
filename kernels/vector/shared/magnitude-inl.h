// Complex magnitude kernel body, the same code in all three copies (4-float
// vectors); included inside the copy's namespace by each copy's source file,
// which includes <immintrin.h> and <cstdint> first.
//
// |z| = sqrt(re re + im im) (squares and sum rounded to float). Where every
// squared magnitude of a block of eight lies between the smallest normal float
// and infinity, the root comes from the reciprocal-square-root estimate r with
// one Newton step, (p r (-0.5)) (r (p r) - 3), within a few units in the last
// place; otherwise the block takes the exact root. An infinite square also
// takes the exact path: the estimate of infinity is 0 and would give NaN.

// Element access through memcpy: an array need not start on a 4-byte boundary,
// and a plain dereference of such a pointer is undefined behaviour.
static inline float MagLd (const float* p)
{
    float v;
    __builtin_memcpy (&v, p, sizeof v);
    return v;
}

static inline void MagSt (float* p, float v) { __builtin_memcpy (p, &v, sizeof v); }

static inline __m128 MagEstimate (__m128 p)
{
    const __m128 r = _mm_rsqrt_ps (p);
    const __m128 a = _mm_mul_ps (p, r);
    const __m128 b = _mm_mul_ps (r, a);
    return _mm_mul_ps (_mm_sub_ps (b, _mm_set1_ps (3.0f)), _mm_mul_ps (a, _mm_set1_ps (-0.5f)));
}

// All-ones where the estimate serves: T < p < infinity (T = 2^-126; NaN fails).
static inline __m128 MagEstimateLanes (__m128 p)
{
    return _mm_and_ps (_mm_cmpgt_ps (p, _mm_castsi128_ps (_mm_set1_epi32 (0x00800000))),
                       _mm_cmplt_ps (p, _mm_castsi128_ps (_mm_set1_epi32 (0x7F800000))));
}

// The head's test, one value at a time: T <= p < infinity.
static inline bool MagHeadEstimates (__m128 p)
{
    const __m128 ok = _mm_and_ps (_mm_cmpge_ss (p, _mm_castsi128_ps (_mm_set1_epi32 (0x00800000))),
                                  _mm_cmplt_ss (p, _mm_castsi128_ps (_mm_set1_epi32 (0x7F800000))));
    return (_mm_movemask_ps (ok) & 1) != 0;
}

// Squared magnitudes of the four pairs held in v0 and v1.
static inline __m128 MagSquares (__m128 v0, __m128 v1)
{
    const __m128 s0 = _mm_mul_ps (v0, v0);
    const __m128 s1 = _mm_mul_ps (v1, v1);
    const __m128 re = _mm_shuffle_ps (s0, s1, _MM_SHUFFLE (2, 0, 2, 0));
    const __m128 im = _mm_shuffle_ps (s0, s1, _MM_SHUFFLE (3, 1, 3, 1));
    return _mm_add_ps (re, im);
}

static inline void MagBlock (__m128 v0, __m128 v1, __m128 v2, __m128 v3, __m128& m0, __m128& m1)
{
    const __m128 p0 = MagSquares (v0, v1);
    const __m128 p1 = MagSquares (v2, v3);
    if (_mm_movemask_ps (_mm_and_ps (MagEstimateLanes (p0), MagEstimateLanes (p1))) == 0xF)
    {
        m0 = MagEstimate (p0);
        m1 = MagEstimate (p1);
    }
    else
    {
        m0 = _mm_sqrt_ps (p0);
        m1 = _mm_sqrt_ps (p1);
    }
}

static void MagnitudeKernelBody (const float* src, float* dst, int len)
{
    // Head: one value at a time up to a 16-byte boundary of dst. The smallest
    // normal square itself still takes the estimate here, unlike in a block.
    while (len > 0 && (reinterpret_cast<uintptr_t> (dst) & 12u) != 0)
    {
        const float re = MagLd (src), im = MagLd (src + 1);
        const float rr = re * re, ii = im * im;
        const __m128 p = _mm_set_ss (rr + ii);
        const __m128 m = MagHeadEstimates (p) ? MagEstimate (p) : _mm_sqrt_ss (p);
        MagSt (dst, _mm_cvtss_f32 (m));
        src += 2, dst += 1, --len;
    }

    const bool dstAligned = (reinterpret_cast<uintptr_t> (dst) & 15u) == 0;
    const bool srcAligned = (reinterpret_cast<uintptr_t> (src) & 15u) == 0;
    for (; len >= 8; len -= 8, src += 16, dst += 8)
    {
        __m128 m0, m1;
        if (srcAligned)
            MagBlock (_mm_load_ps (src), _mm_load_ps (src + 4), _mm_load_ps (src + 8), _mm_load_ps (src + 12), m0, m1);
        else
            MagBlock (_mm_loadu_ps (src), _mm_loadu_ps (src + 4), _mm_loadu_ps (src + 8), _mm_loadu_ps (src + 12), m0, m1);
        if (dstAligned)
        {
            _mm_store_ps (dst, m0);
            _mm_store_ps (dst + 4, m1);
        }
        else
        {
            _mm_storeu_ps (dst, m0);
            _mm_storeu_ps (dst + 4, m1);
        }
    }

    // Tail of 1 to 7 values: the spare lanes repeat the tail's own values, so
    // the block test sees only real data; nothing outside the arrays is read
    // or written.
    if (len > 0)
    {
        alignas (16) float in[16];
        for (int k = 0; k < 8; ++k)
        {
            in[2 * k] = MagLd (src + 2 * (k % len));
            in[2 * k + 1] = MagLd (src + 2 * (k % len) + 1);
        }
        alignas (16) float out[8];
        __m128 m0, m1;
        MagBlock (_mm_load_ps (in), _mm_load_ps (in + 4), _mm_load_ps (in + 8), _mm_load_ps (in + 12), m0, m1);
        _mm_store_ps (out, m0);
        _mm_store_ps (out + 4, m1);
        __builtin_memcpy (dst, out, static_cast<size_t> (len) * sizeof (float));
    }
}
