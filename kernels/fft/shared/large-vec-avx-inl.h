// 256-bit vector helpers of the AVX copy of the large-order path, included
// inside namespace kernels::avx after <immintrin.h>. Everything here is static.

typedef __m256 VL;
static constexpr int kLanes = 8;

static inline VL VLoad (const float* p) { return _mm256_loadu_ps (p); }
static inline void VStore (float* p, VL v) { _mm256_storeu_ps (p, v); }
static inline VL VAdd (VL a, VL b) { return _mm256_add_ps (a, b); }
static inline VL VSub (VL a, VL b) { return _mm256_sub_ps (a, b); }
static inline VL VMul (VL a, VL b) { return _mm256_mul_ps (a, b); }
static inline VL VSet1 (float v) { return _mm256_set1_ps (v); }
static inline VL VNeg (VL a) { return _mm256_xor_ps (a, _mm256_set1_ps (-0.0f)); }

static inline void VLoadInterleaved (const float* p, VL& re, VL& im)
{
    const __m256 a = _mm256_loadu_ps (p); // c0 c1 | c2 c3
    const __m256 b = _mm256_loadu_ps (p + 8); // c4 c5 | c6 c7
    const __m256 lo = _mm256_permute2f128_ps (a, b, 0x20); // c0 c1 | c4 c5
    const __m256 hi = _mm256_permute2f128_ps (a, b, 0x31); // c2 c3 | c6 c7
    re = _mm256_shuffle_ps (lo, hi, _MM_SHUFFLE (2, 0, 2, 0));
    im = _mm256_shuffle_ps (lo, hi, _MM_SHUFFLE (3, 1, 3, 1));
}

static inline void VStoreInterleaved (float* p, VL re, VL im)
{
    const __m256 lo = _mm256_unpacklo_ps (re, im); // c0 c1 | c4 c5
    const __m256 hi = _mm256_unpackhi_ps (re, im); // c2 c3 | c6 c7
    _mm256_storeu_ps (p, _mm256_permute2f128_ps (lo, hi, 0x20));
    _mm256_storeu_ps (p + 8, _mm256_permute2f128_ps (lo, hi, 0x31));
}

// The public AVX entries clear the upper register halves before returning so
// that SSE code after them pays no transition penalty.
static inline void VLeave() { _mm256_zeroupper(); }
