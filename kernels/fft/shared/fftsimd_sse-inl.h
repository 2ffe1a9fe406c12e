// Vector wrappers of the SSE copies of the FFT: 4 lanes of 128 bits, SSE and
// SSE2 instructions only (the SSE3 copy also serves SSE2 processors).
// Included inside a copy's namespace, so every helper stays private to it.

using V = __m128;
static constexpr int kLanes = 4;
static constexpr uintptr_t kVectorAlign = 16;

static inline V VAdd (V a, V b) { return _mm_add_ps (a, b); }
static inline V VSub (V a, V b) { return _mm_sub_ps (a, b); }
static inline V VMul (V a, V b) { return _mm_mul_ps (a, b); }
static inline V VSet1 (float x) { return _mm_set1_ps (x); }
static inline V VLoad (const float* p) { return _mm_load_ps (p); }
static inline void VStore (float* p, V v) { _mm_store_ps (p, v); }
static inline V VLoadU (const float* p) { return _mm_loadu_ps (p); }
static inline void VStoreU (float* p, V v) { _mm_storeu_ps (p, v); }

// Writes the lanes as interleaved complex values (re0, im0, re1, im1, ...) at
// any 4-byte alignment.
static inline void VStoreInterleaved (float* dst, V re, V im)
{
    _mm_storeu_ps (dst, _mm_unpacklo_ps (re, im));
    _mm_storeu_ps (dst + 4, _mm_unpackhi_ps (re, im));
}
