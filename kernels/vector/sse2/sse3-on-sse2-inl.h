// SSE2 stand-ins for the SSE3 instructions of the shared kernel bodies, for
// the SSE2 builds of the SSE3 copy (the vector table's SSE2 level). Included
// inside namespace kernels::sse2 before the shared bodies: an unqualified call
// such as _mm_hadd_ps (a, b) in a body then finds the stand-in of this
// namespace before the global intrinsic, so the bodies stay as they are. An
// SSE3 intrinsic without a stand-in here fails to compile in an SSE2 build
// (the library compiles it for SSE2 alone), it cannot slip through.
//
// Each gives the same values as the instruction: every lane is the same one
// IEEE operation on the same two operands, only the moves around it differ.

static inline __m128i _mm_lddqu_si128 (const __m128i* p) { return _mm_loadu_si128 (p); }

static inline __m128d _mm_loaddup_pd (const double* p) { return _mm_load1_pd (p); }

static inline __m128 _mm_moveldup_ps (__m128 a) { return _mm_shuffle_ps (a, a, _MM_SHUFFLE (2, 2, 0, 0)); }

static inline __m128 _mm_movehdup_ps (__m128 a) { return _mm_shuffle_ps (a, a, _MM_SHUFFLE (3, 3, 1, 1)); }

static inline __m128d _mm_movedup_pd (__m128d a) { return _mm_unpacklo_pd (a, a); }

// (a0 + a1, a2 + a3, b0 + b1, b2 + b3)
static inline __m128 _mm_hadd_ps (__m128 a, __m128 b)
{
    return _mm_add_ps (_mm_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0)), _mm_shuffle_ps (a, b, _MM_SHUFFLE (3, 1, 3, 1)));
}

// (a0 - a1, a2 - a3, b0 - b1, b2 - b3)
static inline __m128 _mm_hsub_ps (__m128 a, __m128 b)
{
    return _mm_sub_ps (_mm_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0)), _mm_shuffle_ps (a, b, _MM_SHUFFLE (3, 1, 3, 1)));
}

// (a0 + a1, b0 + b1)
static inline __m128d _mm_hadd_pd (__m128d a, __m128d b) { return _mm_add_pd (_mm_unpacklo_pd (a, b), _mm_unpackhi_pd (a, b)); }

// (a0 - a1, b0 - b1)
static inline __m128d _mm_hsub_pd (__m128d a, __m128d b) { return _mm_sub_pd (_mm_unpacklo_pd (a, b), _mm_unpackhi_pd (a, b)); }

// (a0 - b0, a1 + b1, a2 - b2, a3 + b3): both results whole, then the lanes
// picked, so no lane sees a negated operand (a NaN keeps its sign bit).
static inline __m128 _mm_addsub_ps (__m128 a, __m128 b)
{
    const __m128 d = _mm_sub_ps (a, b);
    const __m128 s = _mm_add_ps (a, b);
    // (d0, s0, d1, s1) and (d2, s2, d3, s3) -> (d0, s1, d2, s3)
    return _mm_shuffle_ps (_mm_unpacklo_ps (d, s), _mm_unpackhi_ps (d, s), _MM_SHUFFLE (3, 0, 3, 0));
}

// (a0 - b0, a1 + b1)
static inline __m128d _mm_addsub_pd (__m128d a, __m128d b) { return _mm_shuffle_pd (_mm_sub_pd (a, b), _mm_add_pd (a, b), 2); }
