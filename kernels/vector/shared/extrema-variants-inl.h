// Extrema of doubles and 16-bit integers of one copy, members of the search
// family that no operation of the engine calls. Included inside the copy's
// namespace after extrema-inl.h. Doubles follow the rules of the float
// searches: NaN never wins, the first index of the extreme is reported.

template <bool IsMax>
static inline bool BetterD (double x, double m)
{
    return IsMax ? x > m : x < m;
}

template <bool IsMax>
static inline __m128d KeepBetterD (__m128d c, __m128d r)
{
    return IsMax ? _mm_max_pd (c, r) : _mm_min_pd (c, r);
}

// Value-only extreme of doubles: leading NaNs skipped (an all-NaN array gives
// its first element), then four two-lane accumulators, eight a step.
template <bool IsMax>
static double ValueExtremeD (const double* p, int64_t n)
{
    int64_t k = 0;
    while (k < n && LdD (p + k) != LdD (p + k))
        ++k;
    if (k == n)
        return LdD (p);
    double v = LdD (p + k);
    p += k + 1;
    n -= k + 1;
    if (n >= 8)
    {
        __m128d r0 = _mm_set1_pd (v), r1 = r0, r2 = r0, r3 = r0;
        for (; n >= 8; n -= 8, p += 8)
        {
            r0 = KeepBetterD<IsMax> (_mm_loadu_pd (p), r0);
            r1 = KeepBetterD<IsMax> (_mm_loadu_pd (p + 2), r1);
            r2 = KeepBetterD<IsMax> (_mm_loadu_pd (p + 4), r2);
            r3 = KeepBetterD<IsMax> (_mm_loadu_pd (p + 6), r3);
        }
        r0 = KeepBetterD<IsMax> (KeepBetterD<IsMax> (r2, r0), KeepBetterD<IsMax> (r3, r1));
        r0 = KeepBetterD<IsMax> (_mm_unpackhi_pd (r0, r0), r0);
        v = _mm_cvtsd_f64 (r0);
    }
    for (; n > 0; --n, ++p)
    {
        const double x = LdD (p);
        v = BetterD<IsMax> (x, v) ? x : v;
    }
    return v;
}

// The extreme of doubles and the index of its first occurrence, in two
// passes: the value, then the first element equal to it.
template <bool IsMax>
static int64_t SearchIndexD (const double* p, int64_t n)
{
    const double v = ValueExtremeD<IsMax> (p, n);
    if (v != v)
        return 0;
    int64_t i = 0;
    while (LdD (p + i) != v)
        ++i;
    return i;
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

// Extreme of a 16-byte aligned block whose count is a nonzero multiple of 16,
// sign-extended.
template <bool IsMax>
[[maybe_unused]] static int BlockExtremeInt16 (const int16_t* block, uint32_t count)
{
    const __m128i* p = reinterpret_cast<const __m128i*> (block);
    __m128i a = _mm_load_si128 (p), b = _mm_load_si128 (p + 1);
    for (uint32_t i = 2; i < count / 8; i += 2)
    {
        a = IsMax ? _mm_max_epi16 (a, _mm_load_si128 (p + i)) : _mm_min_epi16 (a, _mm_load_si128 (p + i));
        b = IsMax ? _mm_max_epi16 (b, _mm_load_si128 (p + i + 1)) : _mm_min_epi16 (b, _mm_load_si128 (p + i + 1));
    }
    a = IsMax ? _mm_max_epi16 (a, b) : _mm_min_epi16 (a, b);
    // Fold 8 lanes to 4, 2 and 1.
    __m128i s = _mm_shuffle_epi32 (a, _MM_SHUFFLE (1, 0, 3, 2));
    a = IsMax ? _mm_max_epi16 (a, s) : _mm_min_epi16 (a, s);
    s = _mm_shuffle_epi32 (a, _MM_SHUFFLE (2, 3, 0, 1));
    a = IsMax ? _mm_max_epi16 (a, s) : _mm_min_epi16 (a, s);
    s = _mm_srli_epi32 (a, 16);
    a = IsMax ? _mm_max_epi16 (a, s) : _mm_min_epi16 (a, s);
    return static_cast<int16_t> (_mm_cvtsi128_si32 (a) & 0xFFFF);
}

// Position of the first element equal to the low 16 bits of value, sixteen
// compared a step; the value must occur in the block.
[[maybe_unused]] static int32_t FindFirstI16 (const int16_t* block, int value)
{
    const __m128i key = _mm_set1_epi16 (static_cast<int16_t> (value));
    const __m128i* p = reinterpret_cast<const __m128i*> (block);
    for (int32_t i = 0;; i += 2)
    {
        const int lo = _mm_movemask_epi8 (_mm_cmpeq_epi16 (_mm_load_si128 (p + i), key));
        const int hi = _mm_movemask_epi8 (_mm_cmpeq_epi16 (_mm_load_si128 (p + i + 1), key));
        const int bits = lo | (hi << 16);
        if (bits != 0)
        {
            int32_t j = 0;
            while ((bits & (1 << j)) == 0)
                ++j;
            return i * 8 + j / 2;
        }
    }
}
