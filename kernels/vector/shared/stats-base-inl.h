// Helpers shared by the statistics, extrema, phase, spectrum and dot-product
// bodies. Included inside one copy's namespace (kernels::avx, kernels::sse41,
// kernels::sse3) after <immintrin.h>, with exactly one of TRV_KCOPY_AVX,
// TRV_KCOPY_SSE41 and TRV_KCOPY_SSE3 defined. Everything here is static so
// nothing compiled for one instruction set can be picked by the linker for
// another copy.

// Element access through memcpy: arrays need not start on a 4-byte boundary,
// and a plain dereference of such a pointer is undefined behaviour.
static inline float Ld (const float* p)
{
    float v;
    __builtin_memcpy (&v, p, sizeof v);
    return v;
}

static inline void St (float* p, float v) { __builtin_memcpy (p, &v, sizeof v); }

static inline uintptr_t Addr (const void* p) { return reinterpret_cast<uintptr_t> (p); }

// Four floats from any address. The SSE3 copy reads them with lddqu, which
// splits no cache line loads on the processors of its level.
static inline __m128 LoadU (const float* p)
{
#if defined(TRV_KCOPY_SSE3)
    return _mm_castsi128_ps (_mm_lddqu_si128 (reinterpret_cast<const __m128i*> (p)));
#else
    return _mm_loadu_ps (p);
#endif
}

// Two floats into lanes 0 and 1, lanes 2 and 3 zero.
static inline __m128 Load2 (const float* p)
{
    return _mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (p)));
}

// One float into lane 0, the other lanes zero.
static inline __m128 Load1 (const float* p) { return _mm_set_ss (Ld (p)); }

static inline double SqrtD (double x)
{
    return _mm_cvtsd_f64 (_mm_sqrt_sd (_mm_setzero_pd(), _mm_set_sd (x)));
}

static inline float SqrtF (float x) { return _mm_cvtss_f32 (_mm_sqrt_ss (_mm_set_ss (x))); }

static inline bool IsFiniteF (float x) { return x - x == 0.0f; }

static inline bool IsNaNF (float x) { return x != x; }

// Lane 0 + lane 1 of a double pair.
static inline double SumPairD (__m128d v) { return _mm_cvtsd_f64 (_mm_hadd_pd (v, v)); }

// v rounded to nearest, ties to even, saturated to int32 (NaN gives 0).
// Done from the truncating conversion so that neither the caller's rounding
// mode nor the compiler's freedom to move a conversion across a change of
// the control register can alter it.
static inline int32_t RoundToInt32 (double v)
{
    if (v != v)
        return 0;
    if (v >= 2147483647.0)
        return 2147483647;
    if (v <= -2147483648.0)
        return -2147483647 - 1;
    const int32_t t = _mm_cvttsd_si32 (_mm_set_sd (v));
    const double frac = v - static_cast<double> (t);
    if (frac > 0.5 || (frac == 0.5 && (t & 1) != 0))
        return t + 1;
    if (frac < -0.5 || (frac == -0.5 && (t & 1) != 0))
        return t - 1;
    return t;
}

// The AVX copy clears the upper register halves before it returns to code
// that may run legacy SSE instructions.
static inline void LeaveCopy()
{
#if defined(TRV_KCOPY_AVX)
    _mm256_zeroupper();
#endif
}
