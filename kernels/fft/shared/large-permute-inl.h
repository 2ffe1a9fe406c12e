// Bit-reversal permutations for elements of 4, 8 and 16 bytes, in place and
// out of place, by the swap list or by the medium path's table, and the
// split-tile gather and scatter: siblings of the permutations the large-order
// transform runs, kept for callers with other element types. Included inside
// a copy's namespace after large-fft-inl.h. Elements move as bit patterns.

template <int W>
static inline void SwapElems (unsigned char* a, unsigned char* b)
{
    unsigned char t[W];
    __builtin_memcpy (t, a, W);
    __builtin_memcpy (a, b, W);
    __builtin_memcpy (b, t, W);
}

// Block k of the swap list: elements 2k, 2k+1 of the first half (row 0) and
// of the second half (row 1). The pairs exchange their blocks transposed; the
// 0 ending the pairs and the fixed points that follow are transposed in place.
template <int W>
static void PermuteBySwapListW (float* data, int64_t n, const int32_t* list)
{
    if (n < 4)
        return;
    unsigned char* lo = reinterpret_cast<unsigned char*> (data);
    unsigned char* hi = lo + W * (n / 2);
    int i = 0;
    for (; list[i] > 0; i += 2)
    {
        const int64_t a = 2 * W * int64_t (list[i] / 4);
        const int64_t b = 2 * W * int64_t (list[i + 1] / 4);
        SwapElems<W> (lo + a, lo + b);
        SwapElems<W> (lo + a + W, hi + b);
        SwapElems<W> (hi + a, lo + b + W);
        SwapElems<W> (hi + a + W, hi + b + W);
    }
    SwapElems<W> (lo + W, hi);
    for (++i; list[i] != 0; ++i)
    {
        const int64_t a = 2 * W * int64_t (list[i] / 4);
        SwapElems<W> (lo + a + W, hi + a);
    }
}

template <int W>
static void PermuteBySwapListCopyW (const float* src, float* dst, int64_t n, const int32_t* list)
{
    const unsigned char* s = reinterpret_cast<const unsigned char*> (src);
    unsigned char* d = reinterpret_cast<unsigned char*> (dst);
    if (n < 8)
    {
        __builtin_memcpy (d, s, W);
        __builtin_memcpy (d + W * (n - 1), s + W * (n - 1), W);
        if (n == 4)
        {
            __builtin_memcpy (d + W, s + 2 * W, W);
            __builtin_memcpy (d + 2 * W, s + W, W);
        }
        return;
    }
    const unsigned char* slo = s;
    const unsigned char* shi = s + W * (n / 2);
    unsigned char* dlo = d;
    unsigned char* dhi = d + W * (n / 2);
    // Block b of dst = transpose of block a of src, written once for every block.
    auto move = [&] (int64_t a, int64_t b)
    {
        __builtin_memcpy (dlo + b, slo + a, W);
        __builtin_memcpy (dlo + b + W, shi + a, W);
        __builtin_memcpy (dhi + b, slo + a + W, W);
        __builtin_memcpy (dhi + b + W, shi + a + W, W);
    };
    int i = 0;
    for (; list[i] > 0; i += 2)
    {
        const int64_t a = 2 * W * int64_t (list[i] / 4);
        const int64_t b = 2 * W * int64_t (list[i + 1] / 4);
        move (a, b);
        move (b, a);
    }
    move (0, 0);
    for (++i; list[i] != 0; ++i)
    {
        const int64_t a = 2 * W * int64_t (list[i] / 4);
        move (a, a);
    }
}

// Table block p: the 4 x 4 matrix whose row q is elements 4p .. 4p+3 of
// quarter q; it lands on block rev(p) as out[q][s] = in[rev2(s)][rev2(q)].
template <int W>
struct TableBlock
{
    unsigned char e[4][4][W];
};

template <int W>
static inline TableBlock<W> LoadTableBlock (const unsigned char* src, int64_t p, int64_t quarter)
{
    TableBlock<W> b;
    for (int q = 0; q < 4; ++q)
        __builtin_memcpy (b.e[q], src + W * (q * quarter + 4 * p), 4 * W);
    return b;
}

template <int W>
static inline void StoreTableBlockTransposed (unsigned char* dst, int64_t r, int64_t quarter, const TableBlock<W>& b)
{
    static const int kRev2[4] = { 0, 2, 1, 3 };
    for (int q = 0; q < 4; ++q)
        for (int s = 0; s < 4; ++s)
            __builtin_memcpy (dst + W * (q * quarter + 4 * r + s), b.e[kRev2[s]][kRev2[q]], W);
}

template <int W>
static void BitReverseSmallW (const unsigned char* src, unsigned char* dst, int64_t n)
{
    unsigned char tmp[8][W];
    const int bits = Log2 (n);
    for (int64_t i = 0; i < n; ++i)
        __builtin_memcpy (tmp[ReverseBits (uint32_t (i), bits)], src + W * i, W);
    __builtin_memcpy (dst, tmp, size_t (W * n));
}

template <int W>
static void BitReverseInPlaceW (float* data, int64_t n, const int32_t* table)
{
    unsigned char* d = reinterpret_cast<unsigned char*> (data);
    if (n <= 8)
    {
        BitReverseSmallW<W> (d, d, n);
        return;
    }
    const int64_t quarter = n / 4;
    for (int64_t p = n / 16 - 1; p >= 0; --p)
    {
        const int64_t r = table[p] / 8;
        if (r < p)
            continue;
        const TableBlock<W> a = LoadTableBlock<W> (d, p, quarter);
        if (r == p)
        {
            StoreTableBlockTransposed<W> (d, p, quarter, a);
            continue;
        }
        const TableBlock<W> b = LoadTableBlock<W> (d, r, quarter);
        StoreTableBlockTransposed<W> (d, r, quarter, a);
        StoreTableBlockTransposed<W> (d, p, quarter, b);
    }
}

template <int W>
static void BitReverseCopyW (const float* src, float* dst, int64_t n, const int32_t* table)
{
    const unsigned char* s = reinterpret_cast<const unsigned char*> (src);
    unsigned char* d = reinterpret_cast<unsigned char*> (dst);
    if (n <= 8)
    {
        BitReverseSmallW<W> (s, d, n);
        return;
    }
    const int64_t quarter = n / 4;
    // Up to the threshold the source is read in sequence and the blocks are
    // scattered; above it the destination is written in sequence (the W16
    // form from its end) and the blocks are gathered: block m of dst is the
    // transformed block rev(m) of src, rev being its own inverse.
    constexpr int64_t kSwitchAbove = W == 4 ? 131072 : 65536;
    if (n <= kSwitchAbove)
    {
        for (int64_t p = n / 16 - 1; p >= 0; --p)
            StoreTableBlockTransposed<W> (d, table[p] / 8, quarter, LoadTableBlock<W> (s, p, quarter));
    }
    else if (W == 16)
    {
        for (int64_t m = n / 16 - 1; m >= 0; --m)
            StoreTableBlockTransposed<W> (d, m, quarter, LoadTableBlock<W> (s, table[m] / 8, quarter));
    }
    else
    {
        for (int64_t m = 0; m < n / 16; ++m)
            StoreTableBlockTransposed<W> (d, m, quarter, LoadTableBlock<W> (s, table[m] / 8, quarter));
    }
}

// Split tiles: per row, each group of 8 columns is stored as A[c..c+3],
// B[c..c+3], A[c+4..c+7], B[c+4..c+7]; stride counts floats.
[[maybe_unused]] static void GatherSplitTile (const float* srcA, const float* srcB, float* tile, int64_t stride, int32_t rows, int32_t cols)
{
    for (int32_t r = 0; r < rows; ++r)
    {
        const float* a = srcA + r * stride;
        const float* b = srcB + r * stride;
        float* t = tile + 2 * int64_t (r) * cols;
        for (int32_t c = 0; c < cols; c += 8, t += 16)
        {
            _mm_storeu_ps (t, _mm_loadu_ps (a + c));
            _mm_storeu_ps (t + 4, _mm_loadu_ps (b + c));
            _mm_storeu_ps (t + 8, _mm_loadu_ps (a + c + 4));
            _mm_storeu_ps (t + 12, _mm_loadu_ps (b + c + 4));
        }
    }
}

[[maybe_unused]] static void ScatterSplitTile (float* dstA, float* dstB, const float* tile, int64_t stride, int32_t rows, int32_t cols)
{
    for (int32_t r = 0; r < rows; ++r)
    {
        float* a = dstA + r * stride;
        float* b = dstB + r * stride;
        const float* t = tile + 2 * int64_t (r) * cols;
        for (int32_t c = 0; c < cols; c += 8, t += 16)
        {
            _mm_storeu_ps (a + c, _mm_loadu_ps (t));
            _mm_storeu_ps (b + c, _mm_loadu_ps (t + 4));
            _mm_storeu_ps (a + c + 4, _mm_loadu_ps (t + 8));
            _mm_storeu_ps (b + c + 4, _mm_loadu_ps (t + 12));
        }
    }
}
