// Extrema with index, value-only extrema and the element-wise maximum of one
// copy. Included inside the copy's namespace after stats-base-inl.h.
//
// Searches with an index (the entry points with an index pointer, which the
// vector table's extrema adapters call): an element replaces the running
// extreme only when it compares strictly better (ordered, so NaN never wins
// and equal values keep the first); the index reported is the first index of
// the extreme and the value reported is the element stored there. The
// searches start from the first element that is not NaN (the entry points
// skip leading NaNs), so no lane or block ever carries a NaN.
//
// The value-only kernels skip NaN elements too, so that a search reports the
// same extreme with and without an index pointer: a NaN there could otherwise
// take a lane and then give way to a smaller candidate of that lane, losing
// the extreme it had replaced. Otherwise they apply the comparison step
// (below), so among zeros of both signs the result's sign follows their
// lanes and positions; an all-NaN array gives its first element.
//
// The block kernels apply the comparison step, max (r, c) = r when the
// running r compares greater than the candidate c, else c (the minimum with
// less), to every candidate that is not NaN, for the same reason: NaN never
// becomes a block's extreme, and an all-NaN block gives its first element.
// Their result is always one of the elements bit for bit (which the
// find-first kernel relies on).

template <bool IsMax>
static inline bool Better (float x, float m)
{
    return IsMax ? x > m : x < m;
}

template <bool IsMax>
static inline __m128 CmpBetter (__m128 x, __m128 m)
{
    return IsMax ? _mm_cmpgt_ps (x, m) : _mm_cmplt_ps (x, m);
}

// Extreme of candidate c and running r, lane by lane; a NaN candidate leaves
// r (the processor's max/min return the second operand when unordered).
template <bool IsMax>
static inline __m128 KeepBetter (__m128 c, __m128 r)
{
    return IsMax ? _mm_max_ps (c, r) : _mm_min_ps (c, r);
}

static inline __m128 Select (__m128 mask, __m128 a, __m128 b)
{
    return _mm_or_ps (_mm_and_ps (mask, a), _mm_andnot_ps (mask, b));
}

static inline __m128i SelectI (__m128i mask, __m128i a, __m128i b)
{
    return _mm_or_si128 (_mm_and_si128 (mask, a), _mm_andnot_si128 (mask, b));
}

template <bool IsMax>
static inline int64_t ScalarSearch (const float* src, int64_t from, int64_t to, float& m, int64_t idx)
{
    for (int64_t i = from; i < to; ++i)
    {
        const float x = Ld (src + i);
        if (Better<IsMax> (x, m))
        {
            m = x;
            idx = i;
        }
    }
    return idx;
}

// Up to 33 elements: a scalar head to the copy's vector boundary, then eight
// a step in four lanes that keep their own extreme and index, a lane
// reduction and a scalar tail.
template <bool IsMax>
static int64_t SearchShort (const float* src, int64_t len)
{
#if defined(TRV_KCOPY_AVX)
    constexpr uintptr_t kBoundary = 32;
#else
    constexpr uintptr_t kBoundary = 16;
#endif
    float m = Ld (src);
    if (len == 1)
        return 0;
    const uintptr_t off = Addr (src + 1) & (kBoundary - 1);
    const int64_t h = off != 0 ? static_cast<int64_t> ((kBoundary - off) / 4) : 0;
    const int64_t rem = len - 1;
    if ((off & 3) != 0 || rem < h + 8)
        return ScalarSearch<IsMax> (src, 1, len, m, 0);
    int64_t idx = ScalarSearch<IsMax> (src, 1, 1 + h, m, 0);
    const int64_t start = 1 + h;
    const int64_t end = start + (rem - h) / 8 * 8;
    __m128 vm = _mm_set1_ps (m);
    __m128i vi = _mm_set1_epi32 (static_cast<int32_t> (idx));
    __m128i lane = _mm_setr_epi32 (static_cast<int32_t> (start), static_cast<int32_t> (start + 1), static_cast<int32_t> (start + 2), static_cast<int32_t> (start + 3));
    const __m128i four = _mm_set1_epi32 (4);
    for (int64_t i = start; i < end; i += 4)
    {
        const __m128 x = _mm_load_ps (src + i);
        const __m128 better = CmpBetter<IsMax> (x, vm);
        vm = Select (better, x, vm);
        vi = SelectI (_mm_castps_si128 (better), lane, vi);
        lane = _mm_add_epi32 (lane, four);
    }
    alignas (16) float lm[4];
    alignas (16) int32_t li[4];
    _mm_store_ps (lm, vm);
    _mm_store_si128 (reinterpret_cast<__m128i*> (li), vi);
    const float w02 = Better<IsMax> (lm[0], lm[2]) ? lm[0] : lm[2];
    const float w13 = Better<IsMax> (lm[1], lm[3]) ? lm[1] : lm[3];
    m = Better<IsMax> (w02, w13) ? w02 : w13;
    int64_t best = 0x7FFFFFFF;
    for (int j = 0; j < 4; ++j)
        if (lm[j] == m && li[j] < best)
            best = li[j];
    return ScalarSearch<IsMax> (src, end, len, m, best);
}

// Extreme of a 16-byte aligned block whose count is a nonzero multiple of 8,
// NaN skipped: NaN lanes of the first group start as the extreme's identity.
template <bool IsMax>
static float BlockExtreme (const float* block, int64_t count)
{
    const __m128 identity = _mm_set1_ps (IsMax ? -__builtin_inff() : __builtin_inff());
    __m128 m0 = _mm_load_ps (block), m1 = _mm_load_ps (block + 4);
    m0 = Select (_mm_cmpunord_ps (m0, m0), identity, m0);
    m1 = Select (_mm_cmpunord_ps (m1, m1), identity, m1);
    for (int64_t i = 8; i < count; i += 8)
    {
        m0 = KeepBetter<IsMax> (_mm_load_ps (block + i), m0);
        m1 = KeepBetter<IsMax> (_mm_load_ps (block + i + 4), m1);
    }
    const __m128 v = KeepBetter<IsMax> (m1, m0);
    const __m128 w = KeepBetter<IsMax> (_mm_movehl_ps (v, v), v);
    return _mm_cvtss_f32 (KeepBetter<IsMax> (_mm_shuffle_ps (w, w, 1), w));
}

// Position of the first of count elements (a multiple of 8) whose bit
// pattern is bits, eight compared a step as integers, so -0 and +0 differ and
// a NaN is found at its own position; count when there is none. Nothing past
// the group holding the match, or past count, is read.
static int64_t FindFirstBits (const float* block, int64_t count, uint32_t bits)
{
    const __m128i key = _mm_set1_epi32 (static_cast<int32_t> (bits));
    for (int64_t i = 0; i < count; i += 8)
    {
        const __m128i lo = _mm_load_si128 (reinterpret_cast<const __m128i*> (block + i));
        const __m128i hi = _mm_load_si128 (reinterpret_cast<const __m128i*> (block + i + 4));
        const int mask = _mm_movemask_ps (_mm_castsi128_ps (_mm_cmpeq_epi32 (lo, key)))
                         | (_mm_movemask_ps (_mm_castsi128_ps (_mm_cmpeq_epi32 (hi, key))) << 4);
        if (mask != 0)
        {
            // A plain loop: the compiler's bit scan is encoded as tzcnt,
            // which the copies' instruction check does not accept.
            int64_t j = 0;
            while ((mask & (1 << j)) == 0)
                ++j;
            return i + j;
        }
    }
    return count;
}

static inline uint32_t FloatBitsOf (float v)
{
    uint32_t b;
    __builtin_memcpy (&b, &v, sizeof b);
    return b;
}

// The find-first kernel: the value must occur in the block (the block
// kernels' result always does), which is its only bound.
static inline int32_t FindFirstEqual (const float* block, const float* value)
{
    return static_cast<int32_t> (FindFirstBits (block, INT64_MAX - 7, FloatBitsOf (Ld (value))));
}

// The comparison step, lane by lane, on operands that are not NaN.
template <bool IsMax>
static inline __m128 Step (__m128 r, __m128 c)
{
    return IsMax ? _mm_max_ps (r, c) : _mm_min_ps (r, c);
}

// 34 elements or more: scalar head to a 16-byte boundary, blocks of up to
// 2048 elements whose extreme is searched for its index only when it beats
// the running one, scalar tail.
template <bool IsMax>
static int64_t SearchBlocks (const float* src, int64_t len)
{
    float m = Ld (src);
    int64_t idx = 0;
    int64_t i = 0;
    while (i < len && (Addr (src + i) & 15) != 0)
        ++i;
    if (i == len)
        return ScalarSearch<IsMax> (src, 1, len, m, 0);
    idx = ScalarSearch<IsMax> (src, 1, i, m, 0);
    const int64_t tail = (len - i) % 8;
    const int64_t end = len - tail;
    while (i < end)
    {
        const int64_t count = end - i > 2048 ? 2048 : end - i;
        const float b = BlockExtreme<IsMax> (src + i, count);
        if (Better<IsMax> (b, m))
        {
            idx = i + FindFirstBits (src + i, count, FloatBitsOf (b));
            m = b;
        }
        i += count;
    }
    return ScalarSearch<IsMax> (src, end, len, m, idx);
}

#if defined(TRV_KCOPY_AVX)

// Lane select by a comparison mask. Written with and/andnot/or: GCC turns
// blendv into an integer sign test that, without AVX2, it does lane by lane.
static inline __m256 Select8 (__m256 mask, __m256 a, __m256 b)
{
    return _mm256_or_ps (_mm256_and_ps (mask, a), _mm256_andnot_ps (mask, b));
}

static inline __m256 CmpBetter8 (bool isMax, __m256 x, __m256 m)
{
    return isMax ? _mm256_cmp_ps (x, m, _CMP_GT_OQ) : _mm256_cmp_ps (x, m, _CMP_LT_OQ);
}

// Masks with 0 to 8 leading lanes set, read at offset 8 - c.
alignas (32) static const int32_t kLeadMasks[16] = { -1, -1, -1, -1, -1, -1, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0 };

static inline __m256i LeadMask (int64_t c)
{
    return _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (kLeadMasks + 8 - c));
}

// AVX long path: eight lanes of running extremes with their indices kept as
// floats (exact below 2^24), a masked head to a 32-byte boundary, 16 a step,
// a masked tail, then a reduction in which the better value, or the smaller
// index among equal values, wins.
template <bool IsMax>
static int64_t SearchLanes8 (const float* src, int64_t len)
{
    if ((Addr (src) & 3) != 0 || len >= (int64_t (1) << 24))
        return SearchBlocks<IsMax> (src, len);
    const __m256 iota = _mm256_setr_ps (0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f);
    __m256 vm = _mm256_set1_ps (Ld (src));
    __m256 vi = _mm256_setzero_ps();
    int64_t i = 0;
    const uintptr_t off = Addr (src) & 31;
    if (off != 0)
    {
        const int64_t c = static_cast<int64_t> (8 - off / 4);
        const __m256i mask = LeadMask (c);
        const __m256 x = _mm256_maskload_ps (src, mask);
        const __m256 take = _mm256_and_ps (CmpBetter8 (IsMax, x, vm), _mm256_castsi256_ps (mask));
        vm = Select8 (take, x, vm);
        vi = Select8 (take, iota, vi);
        i = c;
    }
    // The two vectors of a step go to two sets of lanes, so neither waits on
    // the other's comparison; the sets are merged by the same rule as the
    // final reduction.
    __m256 wm = vm, wi = vi;
    const __m256 sixteen = _mm256_set1_ps (16.0f);
    __m256 base0 = _mm256_add_ps (_mm256_set1_ps (static_cast<float> (i)), iota);
    __m256 base1 = _mm256_add_ps (base0, _mm256_set1_ps (8.0f));
    for (; len - i >= 16; i += 16)
    {
        const __m256 x0 = _mm256_load_ps (src + i);
        const __m256 x1 = _mm256_load_ps (src + i + 8);
        const __m256 t0 = CmpBetter8 (IsMax, x0, vm);
        const __m256 t1 = CmpBetter8 (IsMax, x1, wm);
        vm = Select8 (t0, x0, vm);
        vi = Select8 (t0, base0, vi);
        wm = Select8 (t1, x1, wm);
        wi = Select8 (t1, base1, wi);
        base0 = _mm256_add_ps (base0, sixteen);
        base1 = _mm256_add_ps (base1, sixteen);
    }
    const __m256 takeW = _mm256_or_ps (CmpBetter8 (IsMax, wm, vm),
                                       _mm256_and_ps (_mm256_cmp_ps (wm, vm, _CMP_EQ_OQ), _mm256_cmp_ps (wi, vi, _CMP_LT_OQ)));
    vm = Select8 (takeW, wm, vm);
    vi = Select8 (takeW, wi, vi);
    if (len - i >= 8)
    {
        const __m256 base = _mm256_add_ps (_mm256_set1_ps (static_cast<float> (i)), iota);
        const __m256 x = _mm256_load_ps (src + i);
        const __m256 t = CmpBetter8 (IsMax, x, vm);
        vm = Select8 (t, x, vm);
        vi = Select8 (t, base, vi);
        i += 8;
    }
    if (len - i > 0)
    {
        const __m256i mask = LeadMask (len - i);
        const __m256 base = _mm256_add_ps (_mm256_set1_ps (static_cast<float> (i)), iota);
        const __m256 x = _mm256_maskload_ps (src + i, mask);
        const __m256 t = _mm256_and_ps (CmpBetter8 (IsMax, x, vm), _mm256_castsi256_ps (mask));
        vm = Select8 (t, x, vm);
        vi = Select8 (t, base, vi);
    }
    alignas (32) float lm[8], li[8];
    _mm256_store_ps (lm, vm);
    _mm256_store_ps (li, vi);
    for (int width = 4; width >= 1; width /= 2)
        for (int j = 0; j < width; ++j)
            if (Better<IsMax> (lm[j + width], lm[j]) || (lm[j + width] == lm[j] && li[j + width] < li[j]))
            {
                lm[j] = lm[j + width];
                li[j] = li[j + width];
            }
    return static_cast<int64_t> (li[0]);
}

template <bool IsMax>
static inline int64_t SearchLong (const float* src, int64_t len)
{
    return SearchLanes8<IsMax> (src, len);
}

#else

template <bool IsMax>
static inline int64_t SearchLong (const float* src, int64_t len)
{
    return SearchBlocks<IsMax> (src, len);
}

#endif

// Index of the first extreme of src[0 .. len - 1], src[0] not NaN.
template <bool IsMax>
static inline int64_t SearchIndex (const float* src, int64_t len)
{
    return len <= 33 ? SearchShort<IsMax> (src, len) : SearchLong<IsMax> (src, len);
}

// Number of leading NaN elements (len when all are NaN).
static inline int64_t LeadingNaNs (const float* src, int64_t len)
{
    int64_t k = 0;
    while (k < len && IsNaNF (Ld (src + k)))
        ++k;
    return k;
}

template <bool IsMax>
static void SearchWithIndex (const float* src, int64_t len, float* value, int* index)
{
    const int64_t k = LeadingNaNs (src, len);
    int64_t i = 0;
    if (k < len)
        i = k + SearchIndex<IsMax> (src + k, len - k);
    *value = Ld (src + i);
    *index = static_cast<int> (i);
}

// Value-only extreme (lanes R0 to R3) by the comparison step with NaN
// candidates passed over: step (r, c) = c when c compares greater than or
// equal to r (less for the minimum), else r; that is max (r, c) above for
// ordered operands. R starts as (s, s, s, s), s the first element that is not
// NaN (an all-NaN array gives x0), so no lane ever holds a NaN. An array not
// on a 4-byte boundary takes whole groups of four from x0 on into R, then the
// fold and the rest one by one. Otherwise single elements into R0 while bit 2
// or 3 of the address is set (x0 first; the last one ends the search with
// R0), one group of four when bit 4 is set (fewer than four left: the rest one
// by one from R0, no fold), four accumulators over 16 a step, combined (first
// with third, second with fourth, then the two), groups of four, the fold
// step (step (R0, R2), step (R1, R3)) and the rest one by one.
//
// The search runs first with ties kept by the running value, max (c, r) with
// the candidate first: one instruction that also passes over a NaN candidate.
// Ties change nothing but the sign of a zero, so only when the extreme is a
// zero does the search run again with ties to the candidate, which a NaN
// candidate must be kept from (see StepV).
template <bool IsMax, bool TiesToCandidate>
static inline float StepF (float r, float c)
{
    if (TiesToCandidate)
        return (IsMax ? c >= r : c <= r) ? c : r;
    return (IsMax ? c > r : c < r) ? c : r;
}

template <bool IsMax, bool TiesToCandidate>
static inline __m128 StepV (__m128 r, __m128 c)
{
    if (! TiesToCandidate)
        return KeepBetter<IsMax> (c, r);
    // A NaN candidate first becomes -infinity (+infinity for the minimum),
    // which cannot replace a running value that is not NaN but by itself.
    const __m128 ordered = IsMax ? _mm_max_ps (c, _mm_set1_ps (-__builtin_inff())) : _mm_min_ps (c, _mm_set1_ps (__builtin_inff()));
    return Step<IsMax> (r, ordered);
}

template <bool IsMax, bool TiesToCandidate>
static float ValueByStep (const float* p, int64_t n, float start)
{
    __m128 r = _mm_set1_ps (start);
    float v;
    if ((Addr (p) & 3) != 0)
    {
        for (; n >= 4; n -= 4, p += 4)
            r = StepV<IsMax, TiesToCandidate> (r, LoadU (p));
    }
    else
    {
        float r0 = start;
        while ((Addr (p) & 12) != 0)
        {
            r0 = StepF<IsMax, TiesToCandidate> (r0, Ld (p));
            ++p;
            if (--n == 0)
                return r0;
        }
        r = _mm_move_ss (r, _mm_set_ss (r0));
        if ((Addr (p) & 16) != 0)
        {
            if (n < 4)
            {
                v = r0;
                for (; n > 0; --n, ++p)
                    v = StepF<IsMax, TiesToCandidate> (v, Ld (p));
                return v;
            }
            r = StepV<IsMax, TiesToCandidate> (r, _mm_load_ps (p));
            p += 4;
            n -= 4;
        }
        if (n >= 16)
        {
            __m128 a0 = r, a1 = r, a2 = r, a3 = r;
            for (; n >= 16; n -= 16, p += 16)
            {
                a0 = StepV<IsMax, TiesToCandidate> (a0, _mm_load_ps (p));
                a1 = StepV<IsMax, TiesToCandidate> (a1, _mm_load_ps (p + 4));
                a2 = StepV<IsMax, TiesToCandidate> (a2, _mm_load_ps (p + 8));
                a3 = StepV<IsMax, TiesToCandidate> (a3, _mm_load_ps (p + 12));
            }
            r = StepV<IsMax, TiesToCandidate> (StepV<IsMax, TiesToCandidate> (a0, a2), StepV<IsMax, TiesToCandidate> (a1, a3));
        }
        for (; n >= 4; n -= 4, p += 4)
            r = StepV<IsMax, TiesToCandidate> (r, _mm_load_ps (p));
    }
    const __m128 m = StepV<IsMax, TiesToCandidate> (r, _mm_movehl_ps (r, r));
    v = _mm_cvtss_f32 (StepV<IsMax, TiesToCandidate> (m, _mm_shuffle_ps (m, m, 1)));
    for (; n > 0; --n, ++p)
        v = StepF<IsMax, TiesToCandidate> (v, Ld (p));
    return v;
}

template <bool IsMax>
static float ValueExtreme (const float* p, int64_t n)
{
    int64_t k = 0;
    while (k < n && IsNaNF (Ld (p + k)))
        ++k;
    if (k == n)
        return Ld (p);
    const float v = ValueByStep<IsMax, false> (p, n, Ld (p + k));
    return v == 0.0f ? ValueByStep<IsMax, true> (p, n, Ld (p + k)) : v;
}

// The block kernels: M0 and M1 over the first eight elements, then each
// further group of eight, lane by lane, by the comparison step with NaN
// candidates passed over; then V = step (M0, M1), W0 = step (V0, V2),
// W1 = step (V1, V3), step (W0, W1). The NaN lanes of the first eight start
// as the extreme's identity, so no lane ever holds a NaN, and an identity
// that survives to the result (the block holds nothing but NaN and that
// infinity) is an element only when the block holds it: an all-NaN block
// gives its first element.
template <bool IsMax>
static float BlockExtremeByStep (const float* block, int64_t count)
{
    const __m128 identity = _mm_set1_ps (IsMax ? -__builtin_inff() : __builtin_inff());
    __m128 m0 = _mm_load_ps (block), m1 = _mm_load_ps (block + 4);
    m0 = Select (_mm_cmpunord_ps (m0, m0), identity, m0);
    m1 = Select (_mm_cmpunord_ps (m1, m1), identity, m1);
    for (int64_t i = 8; i < count; i += 8)
    {
        m0 = StepV<IsMax, true> (m0, _mm_load_ps (block + i));
        m1 = StepV<IsMax, true> (m1, _mm_load_ps (block + i + 4));
    }
    const __m128 v = Step<IsMax> (m0, m1);
    const __m128 w = Step<IsMax> (v, _mm_movehl_ps (v, v));
    const float r = _mm_cvtss_f32 (Step<IsMax> (w, _mm_shuffle_ps (w, w, 1)));
    if (r == _mm_cvtss_f32 (identity) && FindFirstBits (block, count, FloatBitsOf (r)) == count)
        return Ld (block);
    return r;
}

// srcDst[i] = src[i] when src[i] > srcDst[i] (ordered): a NaN in src is
// ignored, a NaN in srcDst stays, equal values (+0 against -0) keep srcDst.
// The minimum mirrors it with src[i] < srcDst[i].
template <bool IsMax>
static inline __m128 KeepSrcWhenBetter (__m128 s, __m128 d)
{
    return IsMax ? _mm_max_ps (s, d) : _mm_min_ps (s, d);
}

template <bool IsMax>
static void ExtremeInPlaceAny (const float* src, float* dst, int64_t n)
{
    if ((Addr (dst) & 3) == 0)
    {
        while (n > 0 && (Addr (dst) & 15) != 0)
        {
            const float s = Ld (src), d = Ld (dst);
            St (dst, Better<IsMax> (s, d) ? s : d);
            ++src;
            ++dst;
            --n;
        }
        for (; n >= 16; n -= 16, src += 16, dst += 16)
        {
            _mm_store_ps (dst, KeepSrcWhenBetter<IsMax> (LoadU (src), _mm_load_ps (dst)));
            _mm_store_ps (dst + 4, KeepSrcWhenBetter<IsMax> (LoadU (src + 4), _mm_load_ps (dst + 4)));
            _mm_store_ps (dst + 8, KeepSrcWhenBetter<IsMax> (LoadU (src + 8), _mm_load_ps (dst + 8)));
            _mm_store_ps (dst + 12, KeepSrcWhenBetter<IsMax> (LoadU (src + 12), _mm_load_ps (dst + 12)));
        }
        for (; n >= 4; n -= 4, src += 4, dst += 4)
            _mm_store_ps (dst, KeepSrcWhenBetter<IsMax> (LoadU (src), _mm_load_ps (dst)));
    }
    for (; n > 0; --n, ++src, ++dst)
    {
        const float s = Ld (src), d = Ld (dst);
        St (dst, Better<IsMax> (s, d) ? s : d);
    }
}

static inline void MaxInPlaceAny (const float* src, float* dst, int64_t n) { ExtremeInPlaceAny<true> (src, dst, n); }
