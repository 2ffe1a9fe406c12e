// 128-bit vector helpers of the SSE copies of the large-order path, included
// inside the copy's namespace (kernels::sse41 or kernels::sse3) after
// <immintrin.h>. Everything here is static: no copy's code can be folded into
// another's.

typedef __m128 VL;
static constexpr int kLanes = 4;

static inline VL VLoad (const float* p) { return _mm_loadu_ps (p); }
static inline void VStore (float* p, VL v) { _mm_storeu_ps (p, v); }
static inline VL VAdd (VL a, VL b) { return _mm_add_ps (a, b); }
static inline VL VSub (VL a, VL b) { return _mm_sub_ps (a, b); }
static inline VL VMul (VL a, VL b) { return _mm_mul_ps (a, b); }
static inline VL VSet1 (float v) { return _mm_set1_ps (v); }
static inline VL VNeg (VL a) { return _mm_xor_ps (a, _mm_set1_ps (-0.0f)); }

// L interleaved complex values at p (2L floats) to their real and imaginary parts.
static inline void VLoadInterleaved (const float* p, VL& re, VL& im)
{
    const __m128 a = _mm_loadu_ps (p);
    const __m128 b = _mm_loadu_ps (p + 4);
    re = _mm_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0));
    im = _mm_shuffle_ps (a, b, _MM_SHUFFLE (3, 1, 3, 1));
}

static inline void VStoreInterleaved (float* p, VL re, VL im)
{
    const __m128 lo = _mm_unpacklo_ps (re, im);
    const __m128 hi = _mm_unpackhi_ps (re, im);
    _mm_storeu_ps (p, lo);
    _mm_storeu_ps (p + 4, hi);
}

static inline void VLeave() {}
