// The large-order complex FFT, written once and included inside each copy's
// namespace (kernels::avx, kernels::sse41, kernels::sse3). Before including
// it, the copy defines the vector helpers (large-vec-*-inl.h: VL, kLanes,
// VLoad ... VLeave), its block pass schedule BlockPassRadix (m, off), its
// split layout kLayout and MulConstInPlace, the library's multiply by a
// constant of the same copy. Every function here is static or a template inside
// the copy's namespace, so no copy's code can stand in for another's.
//
// Layouts: interleaved complex (re, im pairs) at the caller's side; split
// blocks of kLanes values (kLanes real parts, then kLanes imaginary parts)
// in between. Value idx (a multiple of kLanes) of a split array has its real
// parts at floats 2 idx and its imaginary parts at 2 idx + kLanes: the block
// covers the same bytes as the same values interleaved, so the last pass can
// convert in place.

static inline uint32_t ReverseBits (uint32_t value, int bits)
{
    uint32_t r = 0;
    for (int i = 0; i < bits; ++i)
    {
        r = (r << 1) | (value & 1u);
        value >>= 1;
    }
    return r;
}

static inline int Log2 (int64_t n)
{
    int b = 0;
    while ((int64_t (1) << b) < n)
        ++b;
    return b;
}

static inline int64_t MaxI64 (int64_t a, int64_t b) { return a > b ? a : b; }
static inline int64_t Align32 (int64_t n) { return (n + 31) & ~int64_t (31); }

static inline uint64_t Load64 (const float* p)
{
    uint64_t v;
    __builtin_memcpy (&v, p, 8);
    return v;
}

static inline void Store64 (float* p, uint64_t v) { __builtin_memcpy (p, &v, 8); }

// ---------------------------------------------------------------------------
// Complex arithmetic on split vectors.

struct CV
{
    VL re, im;
};

static inline CV CLoad (const float* p) { return { VLoad (p), VLoad (p + kLanes) }; }
static inline void CStore (float* p, CV v)
{
    VStore (p, v.re);
    VStore (p + kLanes, v.im);
}
static inline CV CAdd (CV a, CV b) { return { VAdd (a.re, b.re), VAdd (a.im, b.im) }; }
static inline CV CSub (CV a, CV b) { return { VSub (a.re, b.re), VSub (a.im, b.im) }; }

// The forward transforms rotate by -i, the inverse ones by +i; both are exact.
template <bool Inv>
static inline CV CRot (CV a)
{
    if (Inv)
        return { VNeg (a.im), a.re };
    return { a.im, VNeg (a.re) };
}

// Multiplication by a table factor w (forward) or by its conjugate (inverse);
// every product is rounded before the sum.
template <bool Inv>
static inline CV CMul (CV x, const float* w)
{
    const VL wr = VLoad (w);
    const VL wi = VLoad (w + kLanes);
    if (Inv)
        return { VAdd (VMul (x.re, wr), VMul (x.im, wi)), VSub (VMul (x.im, wr), VMul (x.re, wi)) };
    return { VSub (VMul (x.re, wr), VMul (x.im, wi)), VAdd (VMul (x.im, wr), VMul (x.re, wi)) };
}

template <bool Inv>
static inline CV CMulV (CV x, CV w)
{
    if (Inv)
        return { VAdd (VMul (x.re, w.re), VMul (x.im, w.im)), VSub (VMul (x.im, w.re), VMul (x.re, w.im)) };
    return { VSub (VMul (x.re, w.re), VMul (x.im, w.im)), VAdd (VMul (x.im, w.re), VMul (x.re, w.im)) };
}

// ---------------------------------------------------------------------------
// Tiles of the column passes and of the tiled bit reversal.

static void GatherTile (const float* src, float* tile, int64_t stride, int64_t rows, int64_t cols)
{
    for (int64_t r = 0; r < rows; ++r)
    {
        const float* s = src + 2 * r * stride;
        float* d = tile + 2 * r * cols;
        for (int64_t f = 0; f < 2 * cols; f += 2 * kLanes)
        {
            const VL a = VLoad (s + f);
            const VL b = VLoad (s + f + kLanes);
            VStore (d + f, a);
            VStore (d + f + kLanes, b);
        }
    }
}

static void ScatterTile (float* dst, const float* tile, int64_t stride, int64_t rows, int64_t cols, int interleave)
{
    for (int64_t r = 0; r < rows; ++r)
    {
        float* d = dst + 2 * r * stride;
        const float* s = tile + 2 * r * cols;
        for (int64_t f = 0; f < 2 * cols; f += 2 * kLanes)
        {
            const VL re = VLoad (s + f);
            const VL im = VLoad (s + f + kLanes);
            if (interleave != 0)
            {
                VStoreInterleaved (d + f, re, im);
            }
            else
            {
                VStore (d + f, re);
                VStore (d + f + kLanes, im);
            }
        }
    }
}

// sqrt(1/2) rounded down (0x3F3504F3): the column passes' 45-degree factor.
static constexpr float kTileC = 0.70710677f;

// One radix-8 column pass in place: g groups of 8 legs, h values apart; leg m
// holds the sub-sequence rev3(m) and is multiplied by slot rev3(m) - 1 of its
// position's table block; outputs in natural leg order.
template <bool Inv>
static void TileRadix8Pass (float* data, int64_t h, int64_t g, const float* twiddles)
{
    const VL c = VSet1 (kTileC);
    const VL mc = VSet1 (-kTileC);
    for (int64_t grp = 0; grp < g; ++grp)
    {
        float* base = data + 2 * grp * 8 * h;
        for (int64_t p = 0; p < h; p += kLanes)
        {
            const float* t = twiddles + (p / kLanes) * 14 * kLanes;
            float* at = base + 2 * p;
            CV y[8];
            y[0] = CLoad (at);
            for (int m = 1; m < 8; ++m)
                y[m] = CMul<Inv> (CLoad (at + 2 * m * h), t + (int (ReverseBits (uint32_t (m), 3)) - 1) * 2 * kLanes);

            const CV a0 = CAdd (y[0], y[1]), a1 = CSub (y[0], y[1]);
            const CV b0 = CAdd (y[2], y[3]), b1 = CSub (y[2], y[3]);
            const CV c0 = CAdd (a0, b0), c2 = CSub (a0, b0);
            const CV c3 = CAdd (a1, CRot<Inv> (b1)), c1 = CSub (a1, CRot<Inv> (b1));
            const CV d0 = CAdd (y[4], y[5]), d1 = CSub (y[4], y[5]);
            const CV e0 = CAdd (y[6], y[7]), e1 = CSub (y[6], y[7]);
            const CV f0 = CAdd (d0, e0), f2 = CSub (d0, e0);
            const CV ga = CAdd (d1, CRot<Inv> (e1)), gb = CSub (d1, CRot<Inv> (e1));
            CV gaR, gbR;
            if (Inv)
            {
                gaR = { VMul (VSub (ga.re, ga.im), c), VMul (VAdd (ga.im, ga.re), c) };
                gbR = { VMul (VAdd (gb.re, gb.im), mc), VMul (VSub (gb.im, gb.re), mc) };
            }
            else
            {
                gaR = { VMul (VAdd (ga.re, ga.im), c), VMul (VSub (ga.im, ga.re), c) };
                gbR = { VMul (VSub (gb.re, gb.im), mc), VMul (VAdd (gb.im, gb.re), mc) };
            }
            CStore (at, CAdd (c0, f0));
            CStore (at + 8 * h, CSub (c0, f0));
            CStore (at + 4 * h, CAdd (c2, CRot<Inv> (f2)));
            CStore (at + 12 * h, CSub (c2, CRot<Inv> (f2)));
            CStore (at + 2 * h, CAdd (c3, gaR));
            CStore (at + 10 * h, CSub (c3, gaR));
            CStore (at + 6 * h, CAdd (c1, gbR));
            CStore (at + 14 * h, CSub (c1, gbR));
        }
    }
}

// One radix-4 column pass in place. With g > 1 every position has its three
// factors in the table; with g = 1 (the last pass of a tile) the table holds
// T1 and T2 of the first half of the positions only, and the second half
// derives them: T1 turns by 45 degrees, T2 by a quarter turn.
template <bool Inv>
static void TileRadix4Pass (float* data, int64_t h, int64_t g, const float* twiddles)
{
    if (g > 1)
    {
        for (int64_t grp = 0; grp < g; ++grp)
        {
            float* base = data + 2 * grp * 4 * h;
            for (int64_t p = 0; p < h; p += kLanes)
            {
                const float* t = twiddles + (p / kLanes) * 6 * kLanes;
                float* at = base + 2 * p;
                const CV x0 = CLoad (at);
                const CV y1 = CMul<Inv> (CLoad (at + 2 * h), t + 2 * kLanes);
                const CV y2 = CMul<Inv> (CLoad (at + 4 * h), t);
                const CV y3 = CMul<Inv> (CLoad (at + 6 * h), t + 4 * kLanes);
                const CV b0 = CAdd (y2, y3), b1 = CSub (y2, y3);
                const CV a0 = CAdd (x0, y1), a1 = CSub (x0, y1);
                CStore (at, CAdd (a0, b0));
                CStore (at + 2 * h, CAdd (a1, CRot<Inv> (b1)));
                CStore (at + 4 * h, CSub (a0, b0));
                CStore (at + 6 * h, CSub (a1, CRot<Inv> (b1)));
            }
        }
        return;
    }

    const VL c = VSet1 (kTileC);
    const int64_t half = h / 2;
    for (int64_t p = 0; p < h; p += kLanes)
    {
        const bool second = p >= half;
        const float* t = twiddles + ((second ? p - half : p) / kLanes) * 4 * kLanes;
        CV u1 = CLoad (t);
        const CV u2 = CLoad (t + 2 * kLanes);
        if (second)
            u1 = { VMul (VAdd (u1.re, u1.im), c), VMul (VSub (u1.im, u1.re), c) };
        float* at = data + 2 * p;
        const CV x0 = CLoad (at);
        const CV x1 = CLoad (at + 2 * h);
        const CV x2 = CLoad (at + 4 * h);
        const CV x3 = CLoad (at + 6 * h);
        CV a = CMulV<Inv> (x3, u2);
        CV b = CMulV<Inv> (x1, u2);
        if (second)
        {
            a = CRot<Inv> (a);
            b = CRot<Inv> (b);
        }
        const CV pp = CMulV<Inv> (CAdd (x2, a), u1);
        const CV qq = CMulV<Inv> (CSub (x2, a), u1);
        const CV s = CAdd (x0, b), d = CSub (x0, b);
        CStore (at, CAdd (s, pp));
        CStore (at + 2 * h, CAdd (d, CRot<Inv> (qq)));
        CStore (at + 4 * h, CSub (s, pp));
        CStore (at + 6 * h, CSub (d, CRot<Inv> (qq)));
    }
}

// ---------------------------------------------------------------------------
// Bit reversal.

// 12-bit reversal of a tile by the swap list. Position (h, j, l) = h half +
// 2j + l moves to (l, rev10(j), h): the pair of values (h, j, 0..1) is one
// 16-byte move, and a 2 x 2 transpose of two such pairs does the exchange;
// fixed points of j only exchange (0, j, 1) with (1, j, 0). Values move as
// bit patterns.
static inline void TransposePairs (float* a, float* b, float* c, float* d)
{
    // [a0 a1] [b0 b1] -> c = [a0 b0], d = [a1 b1] (8-byte values).
    const __m128d x = _mm_loadu_pd (reinterpret_cast<const double*> (a));
    const __m128d y = _mm_loadu_pd (reinterpret_cast<const double*> (b));
    _mm_storeu_pd (reinterpret_cast<double*> (c), _mm_unpacklo_pd (x, y));
    _mm_storeu_pd (reinterpret_cast<double*> (d), _mm_unpackhi_pd (x, y));
}

static void PermuteTileBySwapList (float* tile, int64_t n, const int32_t* list)
{
    if (n < 4)
        return;
    float* lo = tile;
    float* hi = tile + n; // second half: n/2 values = n floats on
    int i = 0;
    for (; list[i] > 0; i += 2)
    {
        const int64_t j = list[i]; // float offset of value 2J
        const int64_t f = list[i + 1];
        const __m128d a = _mm_loadu_pd (reinterpret_cast<const double*> (lo + j));
        const __m128d b = _mm_loadu_pd (reinterpret_cast<const double*> (hi + j));
        TransposePairs (lo + f, hi + f, lo + j, hi + j);
        _mm_storeu_pd (reinterpret_cast<double*> (lo + f), _mm_unpacklo_pd (a, b));
        _mm_storeu_pd (reinterpret_cast<double*> (hi + f), _mm_unpackhi_pd (a, b));
    }
    // The pairs' terminating 0 is the fixed point j = 0.
    TransposePairs (lo, hi, lo, hi);
    for (++i; list[i] != 0; ++i)
        TransposePairs (lo + list[i], hi + list[i], lo + list[i], hi + list[i]);
}

// Plain bit reversal with the medium path's table (entry p = 2 rev(k-2, p),
// which for p < n/16 is 8 rev(k-4, p)). Block p is the 4 x 4 matrix whose row
// q is values 4p .. 4p+3 of quarter q; it goes to block rev(p) as
// out[q][s] = in[rev2(s)][rev2(q)].
static inline void LoadBlock4 (const float* data, int64_t quarter, int64_t p, uint64_t v[4][4])
{
    for (int q = 0; q < 4; ++q)
        for (int s = 0; s < 4; ++s)
            v[q][s] = Load64 (data + 2 * (q * quarter + 4 * p + s));
}

static inline void StoreBlock4Transformed (float* data, int64_t quarter, int64_t p, const uint64_t v[4][4])
{
    static const int kRev2[4] = { 0, 2, 1, 3 };
    for (int q = 0; q < 4; ++q)
        for (int s = 0; s < 4; ++s)
            Store64 (data + 2 * (q * quarter + 4 * p + s), v[kRev2[s]][kRev2[q]]);
}

static void BitReverseSmall (const float* src, float* dst, int64_t n)
{
    uint64_t tmp[16];
    const int bits = Log2 (n);
    for (int64_t i = 0; i < n; ++i)
        tmp[ReverseBits (uint32_t (i), bits)] = Load64 (src + 2 * i);
    for (int64_t i = 0; i < n; ++i)
        Store64 (dst + 2 * i, tmp[i]);
}

static void BitReversePermuteInPlace (float* data, int64_t n, const int32_t* table)
{
    if (n < 16)
    {
        BitReverseSmall (data, data, n);
        return;
    }
    const int64_t quarter = n / 4;
    for (int64_t p = n / 16 - 1; p >= 0; --p)
    {
        const int64_t r = table[p] / 8;
        if (r < p)
            continue;
        uint64_t a[4][4];
        LoadBlock4 (data, quarter, p, a);
        if (r == p)
        {
            StoreBlock4Transformed (data, quarter, p, a);
            continue;
        }
        uint64_t b[4][4];
        LoadBlock4 (data, quarter, r, b);
        StoreBlock4Transformed (data, quarter, r, a);
        StoreBlock4Transformed (data, quarter, p, b);
    }
}

static void BitReversePermuteCopy (const float* src, float* dst, int64_t n, const int32_t* table)
{
    if (n < 16)
    {
        BitReverseSmall (src, dst, n);
        return;
    }
    const int64_t quarter = n / 4;
    if (n <= 65536)
    {
        // Sequential reads, scattered writes.
        for (int64_t p = n / 16 - 1; p >= 0; --p)
        {
            uint64_t a[4][4];
            LoadBlock4 (src, quarter, p, a);
            StoreBlock4Transformed (dst, quarter, table[p] / 8, a);
        }
        return;
    }
    // Larger arrays: sequential writes, gathered reads (block m of dst is the
    // transformed block rev(m) of src); the next table entry is read ahead.
    int64_t next = table[0] / 8;
    for (int64_t m = 0; m < n / 16; ++m)
    {
        const int64_t r = next;
        next = table[m + 1] / 8;
        uint64_t a[4][4];
        LoadBlock4 (src, quarter, r, a);
        StoreBlock4Transformed (dst, quarter, m, a);
    }
}

// ---------------------------------------------------------------------------
// Block transform: in place on count values already in bit-reversed order.

static constexpr int64_t kBlockChunk = 2048;
// sqrt(1/2) rounded up (0x3F3504F4): the block passes' 45-degree factor.
static constexpr float kBlockC = 0.707106829f;

template <bool Inv>
__attribute__ ((always_inline)) static inline void Radix4Butterfly (CV r0, CV r1, CV r2, CV r3, CV x[4])
{
    const CV s02 = CAdd (r0, r2), d02 = CSub (r0, r2);
    const CV s13 = CAdd (r1, r3), d13 = CSub (r1, r3);
    x[0] = CAdd (s02, s13);
    x[2] = CSub (s02, s13);
    x[1] = CAdd (d02, CRot<Inv> (d13));
    x[3] = CSub (d02, CRot<Inv> (d13));
}

template <bool Inv>
__attribute__ ((always_inline)) static inline void Radix8Butterfly (const CV r[8], CV x[8])
{
    const VL c = VSet1 (kBlockC);
    const CV a = CAdd (r[0], r[4]), b = CSub (r[0], r[4]);
    const CV cc = CAdd (r[2], r[6]), d = CSub (r[2], r[6]);
    const CV e = CAdd (r[1], r[5]), f = CSub (r[1], r[5]);
    const CV g = CAdd (r[3], r[7]), h = CSub (r[3], r[7]);
    const CV p = CAdd (b, CRot<Inv> (d)), q = CSub (b, CRot<Inv> (d));
    const CV u = CAdd (f, CRot<Inv> (h)), v = CSub (f, CRot<Inv> (h));
    const CV ac = CAdd (a, cc), amc = CSub (a, cc);
    const CV eg = CAdd (e, g), emg = CSub (e, g);
    x[0] = CAdd (ac, eg);
    x[4] = CSub (ac, eg);
    x[2] = CAdd (amc, CRot<Inv> (emg));
    x[6] = CSub (amc, CRot<Inv> (emg));
    const VL cur = VMul (c, u.re), cui = VMul (c, u.im);
    const VL cvr = VMul (c, v.re), cvi = VMul (c, v.im);
    CV wu, w3v;
    if (Inv)
    {
        wu = { VSub (cur, cui), VAdd (cui, cur) };
        w3v = { VSub (VNeg (cvr), cvi), VSub (cvr, cvi) };
    }
    else
    {
        wu = { VAdd (cur, cui), VSub (cui, cur) };
        w3v = { VSub (cvi, cvr), VSub (VNeg (cvi), cvr) };
    }
    x[1] = CAdd (p, wu);
    x[5] = CSub (p, wu);
    x[3] = CAdd (q, w3v);
    x[7] = CSub (q, w3v);
}

// Four 4-point butterflies side by side on 128-bit vectors: legs 0 to 3 of
// each in r[q], i[q] (residues 0, 2, 1, 3), outputs 0 to 3 in xr, xi.
template <bool Inv>
static inline void Butterfly4x128 (const __m128* r, const __m128* i, __m128* xr, __m128* xi)
{
    const __m128 s02r = _mm_add_ps (r[0], r[1]), s02i = _mm_add_ps (i[0], i[1]);
    const __m128 d02r = _mm_sub_ps (r[0], r[1]), d02i = _mm_sub_ps (i[0], i[1]);
    const __m128 s13r = _mm_add_ps (r[2], r[3]), s13i = _mm_add_ps (i[2], i[3]);
    const __m128 d13r = _mm_sub_ps (r[2], r[3]), d13i = _mm_sub_ps (i[2], i[3]);
    xr[0] = _mm_add_ps (s02r, s13r);
    xi[0] = _mm_add_ps (s02i, s13i);
    xr[2] = _mm_sub_ps (s02r, s13r);
    xi[2] = _mm_sub_ps (s02i, s13i);
    if (Inv)
    {
        xr[1] = _mm_sub_ps (d02r, d13i);
        xi[1] = _mm_add_ps (d02i, d13r);
        xr[3] = _mm_add_ps (d02r, d13i);
        xi[3] = _mm_sub_ps (d02i, d13r);
    }
    else
    {
        xr[1] = _mm_add_ps (d02r, d13i);
        xi[1] = _mm_sub_ps (d02i, d13r);
        xr[3] = _mm_sub_ps (d02r, d13i);
        xi[3] = _mm_add_ps (d02i, d13r);
    }
}

// The twiddle-free first stage: 4-point transforms of each 4 consecutive
// values (which hold residues 0, 2, 1, 3), from interleaved input to split
// blocks of 4; 16 values per step, transposed so that the butterflies run
// across registers.
template <bool Inv>
static void BlockFirstStage (const float* in, float* out, int64_t n)
{
    for (int64_t b = 0; b < n; b += 16)
    {
        __m128 re[4], im[4];
        for (int q = 0; q < 4; ++q)
        {
            const __m128 lo = _mm_loadu_ps (in + 2 * (b + 4 * q));
            const __m128 hi = _mm_loadu_ps (in + 2 * (b + 4 * q) + 4);
            re[q] = _mm_shuffle_ps (lo, hi, _MM_SHUFFLE (2, 0, 2, 0));
            im[q] = _mm_shuffle_ps (lo, hi, _MM_SHUFFLE (3, 1, 3, 1));
        }
        _MM_TRANSPOSE4_PS (re[0], re[1], re[2], re[3]);
        _MM_TRANSPOSE4_PS (im[0], im[1], im[2], im[3]);
        // re[e] now holds element e of the four quads: e = 0, 1, 2, 3 are residues 0, 2, 1, 3.
        __m128 xr[4], xi[4];
        Butterfly4x128<Inv> (re, im, xr, xi);
        _MM_TRANSPOSE4_PS (xr[0], xr[1], xr[2], xr[3]);
        _MM_TRANSPOSE4_PS (xi[0], xi[1], xi[2], xi[3]);
        for (int q = 0; q < 4; ++q)
        {
            _mm_storeu_ps (out + 2 * (b + 4 * q), xr[q]);
            _mm_storeu_ps (out + 2 * (b + 4 * q) + 4, xi[q]);
        }
    }
}

static inline void Mul128 (bool inv, __m128& xr, __m128& xi, const float* w)
{
    const __m128 wr = _mm_loadu_ps (w);
    const __m128 wi = _mm_loadu_ps (w + 4);
    __m128 r, i;
    if (inv)
    {
        r = _mm_add_ps (_mm_mul_ps (xr, wr), _mm_mul_ps (xi, wi));
        i = _mm_sub_ps (_mm_mul_ps (xi, wr), _mm_mul_ps (xr, wi));
    }
    else
    {
        r = _mm_sub_ps (_mm_mul_ps (xr, wr), _mm_mul_ps (xi, wi));
        i = _mm_add_ps (_mm_mul_ps (xi, wr), _mm_mul_ps (xr, wi));
    }
    xr = r;
    xi = i;
}

// The radix-4 pass at position 2 of a copy with 8-lane blocks: its 4 groups
// fill half a vector, so it runs on 128-bit halves, reads split blocks of 4
// and writes blocks of 8 (or interleaved values when it is the last pass).
template <bool Inv>
static void BlockPassPosition2Wide (const float* in, float* out, int64_t n, const float* tw, bool interleaved)
{
    for (int64_t run = 0; run < n; run += 16)
    {
        __m128 r[4], i[4];
        for (int p = 0; p < 4; ++p)
        {
            r[p] = _mm_loadu_ps (in + 2 * (run + 4 * p));
            i[p] = _mm_loadu_ps (in + 2 * (run + 4 * p) + 4);
        }
        // Legs 1, 2, 3 hold residues 2, 1, 3: slots 1, 0, 2.
        Mul128 (Inv, r[1], i[1], tw + 8);
        Mul128 (Inv, r[2], i[2], tw);
        Mul128 (Inv, r[3], i[3], tw + 16);
        __m128 xr[4], xi[4];
        Butterfly4x128<Inv> (r, i, xr, xi);
        float* o = out + 2 * run;
        if (interleaved)
        {
            for (int q = 0; q < 4; ++q)
            {
                _mm_storeu_ps (o + 8 * q, _mm_unpacklo_ps (xr[q], xi[q]));
                _mm_storeu_ps (o + 8 * q + 4, _mm_unpackhi_ps (xr[q], xi[q]));
            }
        }
        else
        {
            _mm_storeu_ps (o, xr[0]);
            _mm_storeu_ps (o + 4, xr[1]);
            _mm_storeu_ps (o + 8, xi[0]);
            _mm_storeu_ps (o + 12, xi[1]);
            _mm_storeu_ps (o + 16, xr[2]);
            _mm_storeu_ps (o + 20, xr[3]);
            _mm_storeu_ps (o + 24, xi[2]);
            _mm_storeu_ps (o + 28, xi[3]);
        }
    }
}

// The radix-8 pass at position 2 of a copy with 8-lane blocks: only the
// 32-point transform has it (as its last pass). Value by value, from split
// blocks of 4 to the output form, with the same products and sums as the
// vector passes.
template <bool Inv>
static void BlockPassPosition2Radix8Scalar (const float* in, float* out, int64_t n, const float* tw, bool interleaved)
{
    static const int kRev3[8] = { 0, 4, 2, 6, 1, 5, 3, 7 };
    const float c = kBlockC;
    for (int64_t run = 0; run < n; run += 32)
    {
        // The whole run is read before any of it is written: in place, the
        // interleaved outputs of one group land on other groups' inputs.
        float outR[4][8], outI[4][8];
        for (int g = 0; g < 4; ++g)
        {
            float rr[8], ri[8];
            for (int p = 0; p < 8; ++p)
            {
                const float* blk = in + 2 * (run + 4 * p);
                float xr = blk[g], xi = blk[4 + g];
                const int rho = kRev3[p];
                if (rho != 0)
                {
                    const float wr = tw[(rho - 1) * 8 + g], wi = tw[(rho - 1) * 8 + 4 + g];
                    const float nr = Inv ? xr * wr + xi * wi : xr * wr - xi * wi;
                    const float ni = Inv ? xi * wr - xr * wi : xi * wr + xr * wi;
                    xr = nr;
                    xi = ni;
                }
                rr[rho] = xr;
                ri[rho] = xi;
            }
            // -i (forward) or +i (inverse) times (a, b).
            auto rotR = [] (float, float b)
            { return Inv ? -b : b; };
            auto rotI = [] (float a, float)
            { return Inv ? a : -a; };
            const float ar = rr[0] + rr[4], ai = ri[0] + ri[4], br = rr[0] - rr[4], bi = ri[0] - ri[4];
            const float cr = rr[2] + rr[6], ci = ri[2] + ri[6], dr = rr[2] - rr[6], di = ri[2] - ri[6];
            const float er = rr[1] + rr[5], ei = ri[1] + ri[5], fr = rr[1] - rr[5], fi = ri[1] - ri[5];
            const float gr = rr[3] + rr[7], gi = ri[3] + ri[7], hr = rr[3] - rr[7], hi = ri[3] - ri[7];
            const float pr = br + rotR (dr, di), pi = bi + rotI (dr, di), qr = br - rotR (dr, di), qi = bi - rotI (dr, di);
            const float ur = fr + rotR (hr, hi), ui = fi + rotI (hr, hi), vr = fr - rotR (hr, hi), vi = fi - rotI (hr, hi);
            const float acr = ar + cr, aci = ai + ci, amcr = ar - cr, amci = ai - ci;
            const float egr = er + gr, egi = ei + gi, emgr = er - gr, emgi = ei - gi;
            const float cur = c * ur, cui = c * ui, cvr = c * vr, cvi = c * vi;
            const float wur = Inv ? cur - cui : cur + cui, wui = Inv ? cui + cur : cui - cur;
            const float w3r = Inv ? (-cvr) - cvi : cvi - cvr, w3i = Inv ? cvr - cvi : (-cvi) - cvr;
            float* xr = outR[g];
            float* xi = outI[g];
            xr[0] = acr + egr, xi[0] = aci + egi;
            xr[4] = acr - egr, xi[4] = aci - egi;
            xr[2] = amcr + rotR (emgr, emgi), xi[2] = amci + rotI (emgr, emgi);
            xr[6] = amcr - rotR (emgr, emgi), xi[6] = amci - rotI (emgr, emgi);
            xr[1] = pr + wur, xi[1] = pi + wui;
            xr[5] = pr - wur, xi[5] = pi - wui;
            xr[3] = qr + w3r, xi[3] = qi + w3i;
            xr[7] = qr - w3r, xi[7] = qi - w3i;
        }
        for (int g = 0; g < 4; ++g)
            for (int q = 0; q < 8; ++q)
            {
                const int64_t idx = run + g + 4 * q;
                if (interleaved)
                {
                    out[2 * idx] = outR[g][q];
                    out[2 * idx + 1] = outI[g][q];
                }
                else
                {
                    const int64_t base = 2 * (idx - idx % kLanes) + idx % kLanes;
                    out[base] = outR[g][q];
                    out[base + kLanes] = outI[g][q];
                }
            }
    }
}

// A twiddled pass of radix R over sub-transforms of S >= kLanes values: every
// run of R consecutive sub-transforms becomes one of R S values; leg p holds
// residue rev(p) and takes slot rev(p) - 1 of its group's table block; the
// blocks restart for every run.
template <int R, bool Inv>
static void BlockPass (const float* in, float* out, int64_t n, int64_t S, const float* tw, bool interleaved)
{
    constexpr int kBits = R == 8 ? 3 : 2;
    for (int64_t run = 0; run < n; run += R * S)
    {
        const float* t = tw;
        for (int64_t g = 0; g < S; g += kLanes, t += 2 * kLanes * (R - 1))
        {
            CV r[R];
            r[0] = CLoad (in + 2 * (run + g));
            for (int p = 1; p < R; ++p)
            {
                const int rho = int (ReverseBits (uint32_t (p), kBits));
                r[rho] = CMul<Inv> (CLoad (in + 2 * (run + p * S + g)), t + (rho - 1) * 2 * kLanes);
            }
            CV x[R];
            if (R == 8)
                Radix8Butterfly<Inv> (r, x);
            else
                Radix4Butterfly<Inv> (r[0], r[1], r[2], r[3], x);
            for (int q = 0; q < R; ++q)
            {
                float* o = out + 2 * (run + q * S + g);
                if (interleaved)
                    VStoreInterleaved (o, x[q].re, x[q].im);
                else
                    CStore (o, x[q]);
            }
        }
    }
}

// The largest block any entry transforms: 2^28 values, the library's largest
// transform, which takes at most (28 - 2) / 2 = 13 passes after the first stage.
static constexpr int64_t kLargestBlock = int64_t (1) << 28;

struct BlockPlan
{
    int count = 0;
    int radix[13] = {};
    int off[13] = {};
    int64_t twOffset[13] = {}; // float offset of each pass's table slice
};

static BlockPlan MakeBlockPlan (int m)
{
    BlockPlan plan;
    int64_t tw = 0;
    for (int off = 2; off < m;)
    {
        const int r = BlockPassRadix (m, off);
        plan.radix[plan.count] = r;
        plan.off[plan.count] = off;
        plan.twOffset[plan.count] = tw;
        ++plan.count;
        tw += 2 * int64_t (r - 1) * (int64_t (1) << off);
        off += r == 8 ? 3 : 2;
    }
    return plan;
}

template <bool Inv>
static void RunBlockPass (const BlockPlan& plan, int i, const float* in, float* out, int64_t n, const float* tw, bool interleaved)
{
    const int64_t S = int64_t (1) << plan.off[i];
    const float* t = tw + plan.twOffset[i];
    if (S < kLanes && plan.radix[i] == 8)
        BlockPassPosition2Radix8Scalar<Inv> (in, out, n, t, interleaved);
    else if (S < kLanes)
        BlockPassPosition2Wide<Inv> (in, out, n, t, interleaved);
    else if (plan.radix[i] == 8)
        BlockPass<8, Inv> (in, out, n, S, t, interleaved);
    else
        BlockPass<4, Inv> (in, out, n, S, t, interleaved);
}

// Works in place when data is aligned to the vector width, else through work
// (the first stage writes work, the last pass writes data); the results are
// the same bits either way. The passes whose sub-transforms stay within 2048
// values run chunk by chunk so that they stay in the first-level cache.
template <bool Inv>
static void BlockTransform (float* data, int64_t n, const float* tw, float* work, int form)
{
    const BlockPlan plan = MakeBlockPlan (Log2 (n));
    const bool aligned = (reinterpret_cast<uintptr_t> (data) % (4 * kLanes)) == 0;
    float* buf = aligned ? data : work;
    const int last = plan.count - 1;
    // Only form 1 asks for interleaved values; every other form keeps the
    // split blocks that the level above reads.
    const bool interleaved = form == 1;

    int chunked = 0;
    if (n > kBlockChunk)
        while (chunked < last && (int64_t (plan.radix[chunked]) << plan.off[chunked]) <= kBlockChunk)
            ++chunked;

    if (n > kBlockChunk)
    {
        for (int64_t c = 0; c < n; c += kBlockChunk)
        {
            BlockFirstStage<Inv> (data + 2 * c, buf + 2 * c, kBlockChunk);
            for (int i = 0; i < chunked; ++i)
                RunBlockPass<Inv> (plan, i, buf + 2 * c, buf + 2 * c, kBlockChunk, tw, false);
        }
    }
    else
    {
        BlockFirstStage<Inv> (data, buf, n);
    }
    for (int i = chunked; i < last; ++i)
        RunBlockPass<Inv> (plan, i, buf, buf, n, tw, false);
    RunBlockPass<Inv> (plan, last, buf, data, n, tw, interleaved);
}

// ---------------------------------------------------------------------------
// Radix-2 passes: the level form of a split entry of 0, which transforms the
// whole block without leaves or tiles. n interleaved values in bit-reversed
// order are combined in place, one scalar butterfly at a time, spans 1, 2, 4,
// ... n/2; the factor of position j of a pass joining spans of L values is
// entry j n/(2L) of tw, the n/2 pairs (cos, -sin) of 2 pi j/n. The inverse
// multiplies by the conjugates. Every product is rounded before its sum.
// Kept scalar: vectorised by the compiler, the complex products would turn
// into instructions above the SSE3 copy's SSE2 baseline.
#define TRV_SCALAR_LOOP __attribute__ ((optimize ("no-tree-vectorize", "no-tree-slp-vectorize")))

template <bool Inv>
TRV_SCALAR_LOOP static void Radix2Passes (float* data, int64_t n, const float* tw)
{
    for (int64_t half = 1; half < n; half *= 2)
    {
        const int64_t step = n / (2 * half);
        for (int64_t base = 0; base < n; base += 2 * half)
            for (int64_t j = 0; j < half; ++j)
            {
                const float wr = tw[2 * j * step];
                const float wi = tw[2 * j * step + 1];
                float* a = data + 2 * (base + j);
                float* b = a + 2 * half;
                const float br = b[0], bi = b[1];
                float tr, ti;
                if (Inv)
                {
                    tr = br * wr + bi * wi;
                    ti = bi * wr - br * wi;
                }
                else
                {
                    tr = br * wr - bi * wi;
                    ti = bi * wr + br * wi;
                }
                const float ar = a[0], ai = a[1];
                a[0] = ar + tr;
                a[1] = ai + ti;
                b[0] = ar - tr;
                b[1] = ai - ti;
            }
    }
}

// Interleaved values to split blocks of kLanes, in place (n a multiple of kLanes).
TRV_SCALAR_LOOP static void InterleavedToSplit (float* data, int64_t n)
{
    float tmp[2 * kLanes];
    for (int64_t b = 0; b < n; b += kLanes)
    {
        float* p = data + 2 * b;
        for (int l = 0; l < kLanes; ++l)
        {
            tmp[l] = p[2 * l];
            tmp[kLanes + l] = p[2 * l + 1];
        }
        for (int l = 0; l < 2 * kLanes; ++l)
            p[l] = tmp[l];
    }
}

// ---------------------------------------------------------------------------
// Plan tables.

// cos and -sin of 2 pi u / P from the quarter-wave table of period P; each is
// plus or minus one table entry, negated as 0 - x so that zeros stay +0.
static inline void QuarterWave (const float* tab, int64_t P, int64_t u, float& re, float& im)
{
    float c, s;
    if (u <= P / 4)
    {
        c = tab[P / 4 - u];
        s = tab[u];
    }
    else if (u <= P / 2)
    {
        c = 0.0f - tab[u - P / 4];
        s = tab[P / 2 - u];
    }
    else if (u <= 3 * P / 4)
    {
        c = 0.0f - tab[3 * P / 4 - u];
        s = 0.0f - tab[u - P / 2];
    }
    else
    {
        c = tab[u - 3 * P / 4];
        s = 0.0f - tab[P - u];
    }
    re = c;
    im = 0.0f - s;
}

// ---------------------------------------------------------------------------
// Block transforms of whatever count an entry is given.

static inline bool IsPowerOfTwo (int64_t n) { return n > 0 && (n & (n - 1)) == 0; }

// Fewer than 16 values, too few for the first stage's steps of 16: the
// radix-2 passes, with factors from the library's quarter-wave table.
// Bit-reversed in, natural order out, interleaved; no table or work read.
template <bool Inv>
static void SmallBlockTransform (float* data, int64_t n)
{
    float tw[8];
    for (int64_t j = 0; j < n / 2; ++j)
        QuarterWave (SineTable1024, 1024, j * (1024 / n), tw[2 * j], tw[2 * j + 1]);
    Radix2Passes<Inv> (data, n, tw);
}

// The block entries' transform: powers of two from 16 to kLargestBlock take
// the block passes, smaller ones the radix-2 passes (in split blocks when
// asked for and there are kLanes values or more). Any other count is no
// length to transform: the data is left as it is.
template <bool Inv>
static void BlockTransformAnyCount (float* data, int64_t n, const float* tw, float* work, int form)
{
    if (! IsPowerOfTwo (n) || n > kLargestBlock)
        return;
    if (n >= 16)
    {
        BlockTransform<Inv> (data, n, tw, work, form);
        return;
    }
    SmallBlockTransform<Inv> (data, n);
    if (form != 1 && n >= kLanes)
        InterleavedToSplit (data, n);
}

static inline int ColumnPassRadix (int remaining) { return (remaining == 2 || remaining == 4 || remaining == 6) ? 4 : 8; }

// Complex values the column twiddles of a level take: per tile (w columns)
// (r - 1) h for a full pass and h for the last radix-4 pass, d / w tiles.
static int64_t LevelTwiddleValues (int k, int s, int t)
{
    const int64_t w = int64_t (1) << (t - s);
    int64_t perTile = 0, prior = 1;
    for (int done = 0; done < s;)
    {
        const int r = ColumnPassRadix (s - done);
        const bool lastPass = r == 4 && s - done == 2;
        perTile += (lastPass ? 1 : r - 1) * w * prior;
        prior *= r;
        done += r == 8 ? 3 : 2;
    }
    return perTile * (int64_t (1) << (k - t));
}

// Complex values reserved for a level's column twiddles: half the level's
// values, which holds (2^(s-1) - 1) d for every split that ends on a radix-4
// pass; a split of 3 is one radix-8 pass, whose 7 d factors need more.
static int64_t LevelTwiddleReserve (int k, int s, int t)
{
    return MaxI64 (int64_t (1) << (k - 1), LevelTwiddleValues (k, s, t));
}

// Column twiddles of one level: per tile, per pass, per group of kLanes
// positions the slots j = 1 .. R-1 (kLanes real, then kLanes imaginary
// parts) of exp(-2 pi i j q(p) / (R sigma)); the last radix-4 pass keeps T1
// and T2 of the first half of its positions only.
static void BuildLevelTwiddles (float* out, int k, int s, int t, const float* sine, int sineOrder)
{
    const int64_t d = int64_t (1) << (k - s);
    const int64_t w = int64_t (1) << (t - s);
    const int64_t P = int64_t (1) << sineOrder;
    for (int64_t c0 = 0; c0 < d; c0 += w)
    {
        int64_t prior = 1;
        for (int done = 0; done < s;)
        {
            const int r = ColumnPassRadix (s - done);
            const int64_t h = w * prior;
            const int64_t sigma = d * prior;
            const bool lastPass = r == 4 && s - done == 2;
            const int64_t positions = lastPass ? h / 2 : h;
            const int slots = lastPass ? 2 : r - 1;
            const int64_t stride = P / (r * sigma);
            for (int64_t pg = 0; pg < positions; pg += kLanes)
                for (int j = 1; j <= slots; ++j)
                {
                    for (int lane = 0; lane < kLanes; ++lane)
                    {
                        const int64_t p = pg + lane;
                        const int64_t q = c0 + p % w + d * (p / w);
                        QuarterWave (sine, P, j * q * stride, out[lane], out[kLanes + lane]);
                    }
                    out += 2 * kLanes;
                }
            prior *= r;
            done += r == 8 ? 3 : 2;
        }
    }
}

static const LargeOrderLayout& LayoutOrDefault (const LargeOrderLayout* layout) { return layout != nullptr ? *layout : kLayout; }

// The n/2 factors of the radix-2 passes of a 2^k-value level, interleaved.
static void BuildRadix2Twiddles (float* out, int k, const float* sine, int sineOrder)
{
    const int64_t half = int64_t (1) << (k - 1);
    const int64_t P = int64_t (1) << sineOrder;
    const int64_t stride = P >> k;
    for (int64_t j = 0; j < half; ++j)
        QuarterWave (sine, P, j * stride, out[2 * j], out[2 * j + 1]);
}

static constexpr int kMaxLevels = 3; // the plan keeps one column table per level depth

static void SizesWide (int k, const LargeOrderLayout& lay, int64_t& plan, int64_t& work);

// Whether this copy can run sub-order k with the layout: every level on the
// way down must split into at least one radix-4 stage with tiles whose
// passes fill whole vectors (or take the radix-2 passes with a split of 0),
// leaves need at least 16 values, the levels fit the plan's three column
// tables, the tiled bit reversal needs 64 x 64 tiles, the sine table must be
// fine enough for the outermost level, and the sizes must fit 32 bits.
// A split of 2 is a single radix-4 pass, the last of its tile: it derives the
// factors of the second half of its positions from the first, which holds
// only when the second half lies half a block further on, that is when the
// tile spans the whole block.
static KernelStatus_t CheckLayout (int k, const LargeOrderLayout& lay, int sineOrder)
{
    if (k < 4 || k > 28 || (sineOrder >= 0 && (sineOrder < k || sineOrder > 30)))
        return kKernelBadFftOrder;
    if (lay.chunkValues <= 0 || (k >= lay.tiledFrom && k < 12))
        return kKernelBadFftOrder;
    int depth = 0;
    for (int kk = k;; ++depth)
    {
        if (depth >= kMaxLevels || kk < 1 || kk > 28)
            return kKernelBadFftOrder;
        const int s = lay.split[kk], t = lay.tile[kk];
        if (s == 0)
        {
            if (depth > 0 && (int64_t (1) << kk) < kLanes)
                return kKernelBadFftOrder;
            break;
        }
        const int m = kk - s;
        if (s < 2 || m < 4 || t < s || t - s > m || (int64_t (1) << (t - s)) < 2 * kLanes)
            return kKernelBadFftOrder;
        if (s == 2 && t - s != m)
            return kKernelBadFftOrder;
        if (m <= lay.leafLimit)
            break;
        kk = m;
    }
    int64_t plan = 0, work = 0;
    SizesWide (k, lay, plan, work);
    if (plan > INT32_MAX || work > INT32_MAX)
        return kKernelBadFftOrder;
    return kKernelOk;
}

static void LevelSizes (int k, const LargeOrderLayout& lay, int64_t& plan, int64_t& work)
{
    const int s = lay.split[k], t = lay.tile[k], m = k - s;
    if (s == 0)
    {
        // The radix-2 factors fill the level's reserve; no leaf, no tile.
        plan = int64_t (4) << k;
        work = 0;
        return;
    }
    if (m <= lay.leafLimit)
    {
        plan = Align32 ((int64_t (8) << m) + 8);
        work = Align32 (int64_t (8) << m);
    }
    else
    {
        LevelSizes (m, lay, plan, work);
    }
    plan += 8 * LevelTwiddleReserve (k, s, t);
    work = MaxI64 (work, int64_t (8) << t);
}

static void SizesWide (int k, const LargeOrderLayout& lay, int64_t& plan, int64_t& work)
{
    LevelSizes (k, lay, plan, work);
    if (k >= lay.tiledFrom)
    {
        plan += (int64_t (4) << (k - 12)) + 4128;
        work = MaxI64 (work, 65536);
    }
    else
    {
        plan += Align32 ((int64_t (1) << k) + 4);
    }
}

static void Sizes (int k, const LargeOrderLayout& lay, int32_t* planBytes, int32_t* initBytes, int32_t* workBytes)
{
    int64_t plan = 0, work = 0;
    SizesWide (k, lay, plan, work);
    *planBytes = int32_t (plan);
    *initBytes = 0;
    *workBytes = int32_t (work);
}

static float* BuildLevel (LargeFftTables* tb, int k, const float* sine, int sineOrder, int depth, float* q, const LargeFftBuilders* b, const LargeOrderLayout& lay)
{
    const int s = lay.split[k], t = lay.tile[k], m = k - s;
    if (s == 0)
    {
        tb->levelTwiddles[depth] = q;
        BuildRadix2Twiddles (q, k, sine, sineOrder);
        tb->workBytes = 0;
        return q + (int64_t (2) << (k - 1));
    }
    float* r;
    if (m <= lay.leafLimit)
    {
        tb->radixTwiddles = q;
        r = b->radixTwiddles (m, sine, sineOrder, q);
        tb->workBytes = int32_t (Align32 (int64_t (8) << m));
    }
    else
    {
        r = BuildLevel (tb, m, sine, sineOrder, depth + 1, q, b, lay);
    }
    tb->levelTwiddles[depth] = r;
    BuildLevelTwiddles (r, k, s, t, sine, sineOrder);
    tb->workBytes = int32_t (MaxI64 (tb->workBytes, int64_t (8) << t));
    return r + 2 * LevelTwiddleReserve (k, s, t);
}

static void* BuildTables (LargeFftTables* tb, int k, const float* sine, int sineOrder, void* dst, const LargeFftBuilders* b, const LargeOrderLayout& lay)
{
    int32_t* q = static_cast<int32_t*> (dst);
    int32_t* e = k >= lay.tiledFrom ? FftBuildBlockedBitReverseTables (k, 6, q) : b->bitReverseTable (k, q);
    tb->bitReverseTable = q;
    void* end = BuildLevel (tb, k, sine, sineOrder, 0, reinterpret_cast<float*> (e), b, lay);
    if (k >= lay.tiledFrom)
        tb->workBytes = int32_t (MaxI64 (tb->workBytes, 65536));
    return end;
}

// ---------------------------------------------------------------------------
// The transform.

static constexpr int64_t kTileSide = 64;
static constexpr int64_t kTileValues = kTileSide * kTileSide;

static void CopyValues (const float* src, float* dst, int64_t values, int64_t chunk);

// 64 x 64 tiles through the work buffer: tile i (columns 64 i of 64 rows
// M/64 apart) and its partner at the tile-offset table's entry are gathered,
// 12-bit reversed and scattered to each other's places.
static void TiledBitReverseInPlace (float* data, int64_t M, const int32_t* table, float* work)
{
    const int64_t tiles = M / kTileValues;
    const int64_t stride = M / kTileSide;
    const int32_t* list = table + tiles;
    float* tileA = work;
    float* tileB = work + 2 * kTileValues;
    for (int64_t i = 0; i < tiles; ++i)
    {
        const int64_t o = kTileSide * i;
        const int64_t e = table[i];
        if (o > e)
            continue;
        GatherTile (data + 2 * o, tileA, stride, kTileSide, kTileSide);
        PermuteTileBySwapList (tileA, kTileValues, list);
        if (o == e)
        {
            ScatterTile (data + 2 * o, tileA, stride, kTileSide, kTileSide, 0);
            continue;
        }
        GatherTile (data + 2 * e, tileB, stride, kTileSide, kTileSide);
        PermuteTileBySwapList (tileB, kTileValues, list);
        ScatterTile (data + 2 * e, tileA, stride, kTileSide, kTileSide, 0);
        ScatterTile (data + 2 * o, tileB, stride, kTileSide, kTileSide, 0);
    }
}

static void TiledBitReverseCopy (const float* src, float* dst, int64_t M, const int32_t* table, float* work)
{
    const int64_t tiles = M / kTileValues;
    const int64_t stride = M / kTileSide;
    const int32_t* list = table + tiles;
    for (int64_t i = 0; i < tiles; ++i)
    {
        GatherTile (src + 2 * int64_t (table[i]), work, stride, kTileSide, kTileSide);
        PermuteTileBySwapList (work, kTileValues, list);
        ScatterTile (dst + 2 * kTileSide * i, work, stride, kTileSide, kTileSide, 0);
    }
}

static void BitReverseWhole (const LargeFftTables* tb, const float* src, float* dst, int k, float* work, const LargeOrderLayout& lay)
{
    const int64_t M = int64_t (1) << k;
    const int32_t* table = tb->bitReverseTable;
    if (k < lay.tiledFrom)
    {
        if (src == dst)
        {
            BitReversePermuteInPlace (dst, M, table);
        }
        else if (k <= lay.plainCopyUpTo)
        {
            BitReversePermuteCopy (src, dst, M, table);
        }
        else
        {
            CopyValues (src, dst, M, lay.chunkValues);
            BitReversePermuteInPlace (dst, M, table);
        }
        return;
    }
    if (src != dst)
    {
        if (k <= lay.tiledCopyUpTo)
        {
            TiledBitReverseCopy (src, dst, M, table, work);
            return;
        }
        CopyValues (src, dst, M, lay.chunkValues);
    }
    TiledBitReverseInPlace (dst, M, table, work);
}

// A level with a split of 0 is its own leaf: the radix-2 passes, the scaling,
// and split blocks for an enclosing level. Kept out of line so that the
// tiled levels' code stays as compact as it was.
template <bool Inv>
__attribute__ ((noinline)) static void RunRadix2Level (const LargeFftTables* tb, float* data, int k, int depth, bool scale)
{
    const int64_t n = int64_t (1) << k;
    Radix2Passes<Inv> (data, n, tb->levelTwiddles[depth]);
    if (scale)
        (void) MulConstInPlace (tb->scaleFactor, data, int (2 * n));
    if (depth > 0)
        InterleavedToSplit (data, n);
}

// One level on 2^k values in bit-reversed order: the leaves (block transforms,
// or a deeper level), then the column passes tile by tile. The outermost
// level's scatter interleaves; inner levels leave split blocks for theirs.
template <bool Inv>
static void RunLevel (const LargeFftTables* tb, float* data, int k, int depth, float* work, const LargeOrderLayout& lay)
{
    // Plans nest at most as deep as the table of level twiddles (orders up to
    // 29 take three levels); the bound also lets the compiler see it.
    constexpr int kLevels = int (sizeof (tb->levelTwiddles) / sizeof (tb->levelTwiddles[0]));
    static_assert (kLevels == kMaxLevels, "one column table per level");
    if (depth < 0 || depth >= kLevels)
        return;
    const int s = lay.split[k], t = lay.tile[k], m = k - s;
    const bool scale = (Inv ? tb->scaleInverse : tb->scaleForward) != 0;
    if (s == 0)
    {
        RunRadix2Level<Inv> (tb, data, k, depth, scale);
        return;
    }
    const int64_t d = int64_t (1) << m;
    const int64_t rows = int64_t (1) << s;
    for (int64_t r = 0; r < rows; ++r)
    {
        float* leaf = data + 2 * r * d;
        if (m > lay.leafLimit)
        {
            RunLevel<Inv> (tb, leaf, m, depth + 1, work, lay);
        }
        else
        {
            BlockTransform<Inv> (leaf, d, tb->radixTwiddles, work, 0);
            if (scale)
                (void) MulConstInPlace (tb->scaleFactor, leaf, int (2 * d)); // never refuses: leaf is set, 2d >= 32
        }
    }

    const int64_t w = int64_t (1) << (t - s);
    const float* tw = tb->levelTwiddles[depth];
    for (int64_t c0 = 0; c0 < d; c0 += w)
    {
        GatherTile (data + 2 * c0, work, d, rows, w);
        int64_t g = rows, h = w;
        for (int done = 0; done < s;)
        {
            if (ColumnPassRadix (s - done) == 4)
            {
                g /= 4;
                TileRadix4Pass<Inv> (work, h, g, tw);
                tw += 2 * (g == 1 ? h : 3 * h);
                h *= 4;
                done += 2;
            }
            else
            {
                g /= 8;
                TileRadix8Pass<Inv> (work, h, g, tw);
                tw += 2 * 7 * h;
                h *= 8;
                done += 3;
            }
        }
        ScatterTile (data + 2 * c0, work, d, rows, w, depth == 0 ? 1 : 0);
    }
}

static void Run (const LargeFftTables* tb, const float* src, float* dst, int k, float* work, bool inverse, const LargeOrderLayout& lay)
{
    BitReverseWhole (tb, src, dst, k, work, lay);
    if (inverse)
        RunLevel<true> (tb, dst, k, 0, work, lay);
    else
        RunLevel<false> (tb, dst, k, 0, work, lay);
}
