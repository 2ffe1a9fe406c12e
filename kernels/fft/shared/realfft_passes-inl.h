// Real-signal passes: the forward pass turns the M-point complex spectrum Z of
// the samples read as pairs into the packed real spectrum; the inverse pass
// turns a packed real spectrum into 2 Z for the inverse complex transform.
// Each iteration takes one group of four low bins k, in the table's order
// 4g+2, 4g+1, 4g+4, 4g+3, with their mirrors M - k, which then lie as two
// adjacent pairs. All inputs of a group are read before its results are
// stored, low bins first, so the middle bin M/2 (the last group's shared bin)
// keeps its high-side result. Pair 0 is neither read nor written.
//
// 128-bit code in every copy (the AVX copy compiles it with VEX encodings).
// Included inside a copy's namespace after kTwoLevelFromOrder and
// kSplitLayoutTables.

static inline void LoadSplitTwiddles (const float* t, __m128& tr, __m128& ti)
{
    if (kSplitLayoutTables)
    {
        tr = _mm_loadu_ps (t);
        ti = _mm_loadu_ps (t + 4);
    }
    else
    {
        const __m128 a = _mm_loadu_ps (t);
        const __m128 b = _mm_loadu_ps (t + 4);
        tr = _mm_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0));
        ti = _mm_shuffle_ps (a, b, _MM_SHUFFLE (3, 1, 3, 1));
    }
}

static inline void LoadLowBins (const float* z, int64_t k0, __m128& re, __m128& im)
{
    __m128 a = _mm_loadl_pi (_mm_setzero_ps(), (const __m64*) (z + 2 * (k0 + 2)));
    a = _mm_loadh_pi (a, (const __m64*) (z + 2 * (k0 + 1)));
    __m128 b = _mm_loadl_pi (_mm_setzero_ps(), (const __m64*) (z + 2 * (k0 + 4)));
    b = _mm_loadh_pi (b, (const __m64*) (z + 2 * (k0 + 3)));
    re = _mm_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0));
    im = _mm_shuffle_ps (a, b, _MM_SHUFFLE (3, 1, 3, 1));
}

static inline void StoreLowBins (float* z, int64_t k0, __m128 re, __m128 im)
{
    const __m128 lo = _mm_unpacklo_ps (re, im);
    const __m128 hi = _mm_unpackhi_ps (re, im);
    _mm_storel_pi ((__m64*) (z + 2 * (k0 + 2)), lo);
    _mm_storeh_pi ((__m64*) (z + 2 * (k0 + 1)), lo);
    _mm_storel_pi ((__m64*) (z + 2 * (k0 + 4)), hi);
    _mm_storeh_pi ((__m64*) (z + 2 * (k0 + 3)), hi);
}

// Mirrors M-k0-2, M-k0-1, M-k0-4, M-k0-3 of the low lanes.
static inline void LoadHighBins (const float* z, int64_t m, int64_t k0, __m128& re, __m128& im)
{
    const __m128 a = _mm_loadu_ps (z + 2 * (m - k0 - 2));
    const __m128 b = _mm_loadu_ps (z + 2 * (m - k0 - 4));
    re = _mm_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0));
    im = _mm_shuffle_ps (a, b, _MM_SHUFFLE (3, 1, 3, 1));
}

static inline void StoreHighBins (float* z, int64_t m, int64_t k0, __m128 re, __m128 im)
{
    _mm_storeu_ps (z + 2 * (m - k0 - 2), _mm_unpacklo_ps (re, im));
    _mm_storeu_ps (z + 2 * (m - k0 - 4), _mm_unpackhi_ps (re, im));
}

static inline bool TwoLevelSplit (int64_t m) { return m >= ((int64_t) 1 << (kTwoLevelFromOrder - 1)); }

static void ForwardPostProcess (float* z, int64_t m, const float* table)
{
    if (! TwoLevelSplit (m))
    {
        // The table holds (W^k + i)/2, so the halving of the split is in it.
        for (int64_t k0 = 0; k0 < m / 2; k0 += 4, table += 8)
        {
            __m128 ar, ai, br, bi, tr, ti;
            LoadLowBins (z, k0, ar, ai);
            LoadHighBins (z, m, k0, br, bi);
            LoadSplitTwiddles (table, tr, ti);
            const __m128 dr = _mm_sub_ps (ar, br);
            const __m128 di = _mm_add_ps (ai, bi);
            const __m128 pr = _mm_add_ps (_mm_mul_ps (ti, dr), _mm_mul_ps (tr, di));
            const __m128 pi = _mm_sub_ps (_mm_mul_ps (ti, di), _mm_mul_ps (tr, dr));
            StoreLowBins (z, k0, _mm_add_ps (br, pr), _mm_sub_ps (pi, bi));
            StoreHighBins (z, m, k0, _mm_sub_ps (ar, pr), _mm_sub_ps (pi, ai));
        }
        return;
    }
    const float* coarse = table + 2048;
    const __m128 half = _mm_set1_ps (0.5f);
    for (int64_t block = 0; block < m / 2048; ++block)
    {
        const __m128 cr = _mm_set1_ps (coarse[2 * block]);
        const __m128 ci = _mm_set1_ps (coarse[2 * block + 1]);
        const float* fine = table;
        for (int64_t k0 = 1024 * block; k0 < 1024 * (block + 1); k0 += 4, fine += 8)
        {
            __m128 ar, ai, br, bi, fr, fi;
            LoadLowBins (z, k0, ar, ai);
            LoadHighBins (z, m, k0, br, bi);
            LoadSplitTwiddles (fine, fr, fi);
            const __m128 rr = _mm_sub_ps (_mm_mul_ps (cr, fr), _mm_mul_ps (ci, fi));
            const __m128 ri = _mm_add_ps (_mm_mul_ps (cr, fi), _mm_mul_ps (ci, fr));
            ar = _mm_mul_ps (half, ar);
            ai = _mm_mul_ps (half, ai);
            br = _mm_mul_ps (half, br);
            bi = _mm_mul_ps (half, bi);
            const __m128 er = _mm_add_ps (ar, br);
            const __m128 ei = _mm_sub_ps (ai, bi);
            const __m128 dr = _mm_sub_ps (ar, br);
            const __m128 di = _mm_add_ps (ai, bi);
            const __m128 qr = _mm_add_ps (_mm_mul_ps (ri, dr), _mm_mul_ps (rr, di));
            const __m128 qi = _mm_sub_ps (_mm_mul_ps (ri, di), _mm_mul_ps (rr, dr));
            StoreLowBins (z, k0, _mm_add_ps (er, qr), _mm_add_ps (ei, qi));
            StoreHighBins (z, m, k0, _mm_sub_ps (er, qr), _mm_sub_ps (qi, ei));
        }
    }
}

static void InversePreProcess (const float* src, float* dst, int64_t m, const float* table)
{
    const bool twoLevel = TwoLevelSplit (m);
    const float* coarse = table + 2048;
    __m128 cr = _mm_set1_ps (1.0f), ci = _mm_setzero_ps();
    const float* t = table;
    for (int64_t k0 = 0; k0 < m / 2; k0 += 4, t += 8)
    {
        if (twoLevel && (k0 & 1023) == 0)
        {
            cr = _mm_set1_ps (coarse[2 * (k0 >> 10)]);
            ci = _mm_set1_ps (coarse[2 * (k0 >> 10) + 1]);
            t = table;
        }
        __m128 ar, ai, br, bi, tr, ti;
        LoadLowBins (src, k0, ar, ai);
        LoadHighBins (src, m, k0, br, bi);
        LoadSplitTwiddles (t, tr, ti);
        if (twoLevel)
        {
            const __m128 rr = _mm_sub_ps (_mm_mul_ps (cr, tr), _mm_mul_ps (ci, ti));
            const __m128 ri = _mm_add_ps (_mm_mul_ps (cr, ti), _mm_mul_ps (ci, tr));
            tr = rr;
            ti = ri;
        }
        const __m128 sr = _mm_add_ps (ar, br);
        const __m128 si = _mm_sub_ps (ai, bi);
        const __m128 dr = _mm_sub_ps (ar, br);
        const __m128 di = _mm_add_ps (ai, bi);
        const __m128 qr = _mm_sub_ps (_mm_mul_ps (ti, dr), _mm_mul_ps (tr, di));
        const __m128 qi = _mm_add_ps (_mm_mul_ps (ti, di), _mm_mul_ps (tr, dr));
        StoreLowBins (dst, k0, _mm_add_ps (sr, qr), _mm_add_ps (si, qi));
        StoreHighBins (dst, m, k0, _mm_sub_ps (sr, qr), _mm_sub_ps (qi, si));
    }
}
