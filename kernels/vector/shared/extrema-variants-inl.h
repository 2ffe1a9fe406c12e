// Extrema of doubles and 16-bit integers of one copy, members of the search
// family that no operation of the engine calls. Included inside the copy's
// namespace after extrema-inl.h. Doubles follow the comparison step,
// step (r, c) = r when r compares better than c, else c, with NaN candidates
// passed over as in the searches of floats: the accumulators start from the
// first element that is not NaN, so no lane ever holds a NaN, and a NaN
// cannot carry off an extreme of its lane to a smaller later element. The
// result is one of the elements bit for bit (an all-NaN array gives its
// first); the index is that of the first element with the result's 64-bit
// pattern.

template <bool IsMax>
static inline double StepD (double r, double c)
{
    return (IsMax ? c >= r : c <= r) ? c : r;
}

template <bool IsMax>
static inline __m128d StepPD (__m128d r, __m128d c)
{
    // A NaN candidate first becomes -infinity (+infinity for the minimum),
    // which cannot replace a running value that is not NaN but by itself.
    const __m128d ordered = IsMax ? _mm_max_pd (c, _mm_set1_pd (-__builtin_inf())) : _mm_min_pd (c, _mm_set1_pd (__builtin_inf()));
    return IsMax ? _mm_max_pd (r, ordered) : _mm_min_pd (r, ordered);
}

// One leading element when p lies 8 bytes past a 16-byte boundary; then
// `ways` two-lane accumulators starting from the running value.
template <bool IsMax, int Ways>
static double ValueByStepD (const double* p, int64_t n)
{
    int64_t lead = 0;
    while (lead < n && LdD (p + lead) != LdD (p + lead))
        ++lead;
    if (lead == n)
        return LdD (p);
    double v = LdD (p + lead);
    if ((Addr (p) & 15) == 8)
    {
        v = StepD<IsMax> (v, LdD (p));
        ++p;
        --n;
    }
    if (n >= 2 * Ways)
    {
        __m128d r[Ways];
        for (int k = 0; k < Ways; ++k)
            r[k] = _mm_set1_pd (v);
        for (; n >= 2 * Ways; n -= 2 * Ways, p += 2 * Ways)
            for (int k = 0; k < Ways; ++k)
                r[k] = StepPD<IsMax> (r[k], _mm_loadu_pd (p + 2 * k));
        __m128d a = Ways == 4 ? StepPD<IsMax> (StepPD<IsMax> (r[0], r[Ways / 2]), StepPD<IsMax> (r[1], r[Ways - 1]))
                              : StepPD<IsMax> (r[0], r[Ways - 1]);
        a = StepPD<IsMax> (a, _mm_unpackhi_pd (a, a));
        v = _mm_cvtsd_f64 (a);
    }
    for (; n > 0; --n, ++p)
        v = StepD<IsMax> (v, LdD (p));
    return v;
}

// Value-only: four accumulators, eight elements a step.
template <bool IsMax>
static double ValueExtremeD (const double* p, int64_t n)
{
    return ValueByStepD<IsMax, 4> (p, n);
}

// With the index, in two passes: the value (two accumulators, four elements a
// step), then the first element with its 64-bit pattern, so -0 and +0 differ.
template <bool IsMax>
static int64_t SearchIndexD (const double* p, int64_t n)
{
    const double v = ValueByStepD<IsMax, 2> (p, n);
    uint64_t want;
    __builtin_memcpy (&want, &v, sizeof want);
    for (int64_t i = 0; i < n; ++i)
    {
        uint64_t b;
        __builtin_memcpy (&b, p + i, sizeof b);
        if (b == want)
            return i;
    }
    return 0;
}

template <bool IsMax>
static inline __m128i KeepBetterI16 (__m128i a, __m128i b)
{
    return IsMax ? _mm_max_epi16 (a, b) : _mm_min_epi16 (a, b);
}

template <bool IsMax>
static inline int16_t FoldI16 (__m128i a)
{
    a = KeepBetterI16<IsMax> (a, _mm_shuffle_epi32 (a, _MM_SHUFFLE (1, 0, 3, 2)));
    a = KeepBetterI16<IsMax> (a, _mm_shuffle_epi32 (a, _MM_SHUFFLE (2, 3, 0, 1)));
    a = KeepBetterI16<IsMax> (a, _mm_srli_epi32 (a, 16));
    return static_cast<int16_t> (_mm_cvtsi128_si32 (a) & 0xFFFF);
}

// Value-only extreme of 16-bit integers: four eight-lane accumulators over 32
// a step, then eights, then single elements.
template <bool IsMax>
static int16_t ValueExtremeI16 (const int16_t* p, int64_t n)
{
    int16_t v = LdI16 (p);
    if (n >= 8)
    {
        __m128i r0 = _mm_set1_epi16 (v), r1 = r0, r2 = r0, r3 = r0;
        for (; n >= 32; n -= 32, p += 32)
        {
            const __m128i* q = reinterpret_cast<const __m128i*> (p);
            r0 = KeepBetterI16<IsMax> (r0, _mm_loadu_si128 (q));
            r1 = KeepBetterI16<IsMax> (r1, _mm_loadu_si128 (q + 1));
            r2 = KeepBetterI16<IsMax> (r2, _mm_loadu_si128 (q + 2));
            r3 = KeepBetterI16<IsMax> (r3, _mm_loadu_si128 (q + 3));
        }
        for (; n >= 8; n -= 8, p += 8)
            r0 = KeepBetterI16<IsMax> (r0, _mm_loadu_si128 (reinterpret_cast<const __m128i*> (p)));
        v = FoldI16<IsMax> (KeepBetterI16<IsMax> (KeepBetterI16<IsMax> (r0, r1), KeepBetterI16<IsMax> (r2, r3)));
    }
    for (; n > 0; --n, ++p)
    {
        const int16_t x = LdI16 (p);
        v = (IsMax ? x > v : x < v) ? x : v;
    }
    return v;
}

#include "shared/extrema-block-int16-inl.h"
