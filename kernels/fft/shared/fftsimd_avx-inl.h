// Vector wrappers of the AVX copy of the FFT: 8 lanes of 256 bits, AVX only
// (no FMA, no AVX2). Included inside the copy's namespace.

using V = __m256;
static constexpr int kLanes = 8;
static constexpr uintptr_t kVectorAlign = 32;

static inline V VAdd (V a, V b) { return _mm256_add_ps (a, b); }
static inline V VSub (V a, V b) { return _mm256_sub_ps (a, b); }
static inline V VMul (V a, V b) { return _mm256_mul_ps (a, b); }
static inline V VSet1 (float x) { return _mm256_set1_ps (x); }
static inline V VLoad (const float* p) { return _mm256_load_ps (p); }
static inline void VStore (float* p, V v) { _mm256_store_ps (p, v); }
static inline V VLoadU (const float* p) { return _mm256_loadu_ps (p); }
static inline void VStoreU (float* p, V v) { _mm256_storeu_ps (p, v); }

static inline void VStoreInterleaved (float* dst, V re, V im)
{
    const V lo = _mm256_unpacklo_ps (re, im); // r0 i0 r1 i1 | r4 i4 r5 i5
    const V hi = _mm256_unpackhi_ps (re, im); // r2 i2 r3 i3 | r6 i6 r7 i7
    _mm256_storeu_ps (dst, _mm256_permute2f128_ps (lo, hi, 0x20));
    _mm256_storeu_ps (dst + 8, _mm256_permute2f128_ps (lo, hi, 0x31));
}
