// Threshold replacement in 16-byte vectors, shared by every copy. Included
// inside a copy's namespace after <immintrin.h>, <cstring> and <cstdint>.
//
// Element rules (ordered IEEE comparisons, so NaN compares false):
//   below: keep x where level <= x, else value (NaN elements and a NaN level
//          give value);
//   above: keep x where NOT (level < x), else value (NaN elements stay and a
//          NaN level replaces nothing).
// Both are a bit select, (x AND keep) OR (value AND NOT keep), with no branch
// per element in the vector body.

static inline float LoadFloat (const float* p)
{
    float v;
    std::memcpy (&v, p, 4);
    return v;
}
static inline void StoreFloat (float* p, float v) { std::memcpy (p, &v, 4); }

static inline __m128 KeepMask (__m128 level, __m128 x, bool above)
{
    return above ? _mm_cmpnlt_ps (level, x) : _mm_cmple_ps (level, x);
}

static inline __m128 Select (__m128 keep, __m128 x, __m128 value)
{
    return _mm_or_ps (_mm_and_ps (keep, x), _mm_andnot_ps (keep, value));
}

static inline float ReplaceOne (float x, float level, float value, bool above)
{
    return above ? ((level < x) ? value : x) : ((level <= x) ? x : value);
}

static inline void ReplaceSse (const float* src, float* dst, int len, const float* levelPtr, const float* valuePtr, bool above)
{
    const float level = *levelPtr, value = *valuePtr;
    const __m128 L = _mm_set1_ps (level), V = _mm_set1_ps (value);
    int64_t i = 0;
    const int64_t n = len;
    // Head: one element at a time until dst has bits 2 and 3 clear (on a
    // 16-byte boundary when dst is 4-byte aligned).
    while (i < n && (reinterpret_cast<uintptr_t> (dst + i) & 12) != 0)
    {
        StoreFloat (dst + i, ReplaceOne (LoadFloat (src + i), level, value, above));
        ++i;
    }
    if (i == n)
        return;
    const bool dstAligned = (reinterpret_cast<uintptr_t> (dst + i) & 15) == 0;
    const bool srcAligned = (reinterpret_cast<uintptr_t> (src + i) & 15) == 0;
    if (dstAligned && srcAligned)
    {
        for (; n - i >= 8; i += 8)
        {
            const __m128 a = _mm_load_ps (src + i), b = _mm_load_ps (src + i + 4);
            _mm_store_ps (dst + i, Select (KeepMask (L, a, above), a, V));
            _mm_store_ps (dst + i + 4, Select (KeepMask (L, b, above), b, V));
        }
    }
    else if (dstAligned)
    {
        for (; n - i >= 8; i += 8)
        {
            const __m128 a = _mm_loadu_ps (src + i), b = _mm_loadu_ps (src + i + 4);
            _mm_store_ps (dst + i, Select (KeepMask (L, a, above), a, V));
            _mm_store_ps (dst + i + 4, Select (KeepMask (L, b, above), b, V));
        }
    }
    else
    {
        for (; n - i >= 8; i += 8)
        {
            const __m128 a = _mm_loadu_ps (src + i), b = _mm_loadu_ps (src + i + 4);
            _mm_storeu_ps (dst + i, Select (KeepMask (L, a, above), a, V));
            _mm_storeu_ps (dst + i + 4, Select (KeepMask (L, b, above), b, V));
        }
    }
    if (n - i >= 4)
    {
        const __m128 a = _mm_loadu_ps (src + i);
        _mm_storeu_ps (dst + i, Select (KeepMask (L, a, above), a, V));
        i += 4;
    }
    if (n - i >= 2)
    {
        const __m128 a = _mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (src + i)));
        _mm_storel_epi64 (reinterpret_cast<__m128i*> (dst + i), _mm_castps_si128 (Select (KeepMask (L, a, above), a, V)));
        i += 2;
    }
    if (n - i >= 1)
        StoreFloat (dst + i, ReplaceOne (LoadFloat (src + i), level, value, above));
}

static inline KernelStatus_t CheckArray (const float* srcDst, int len)
{
    if (srcDst == nullptr)
        return kKernelNullPointer;
    if (len <= 0)
        return kKernelBadLength;
    return kKernelOk;
}
