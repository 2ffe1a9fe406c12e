// Medium-order complex FFT of M = 2^k interleaved points (decimation in time,
// unnormalised; the inverse uses the conjugate twiddles). A bit-reversed
// gather fused with a twiddle-free radix-4 stage writes the work layout, then
// radix-4 and radix-8 passes follow the copy's schedule (RadixAt), the last of
// which writes dst as interleaved values in natural order.
//
// Work layout: blocks of kLanes points, each the kLanes real parts then the
// kLanes imaginary parts, so point j keeps the float offset 2j it has in the
// interleaved layout. The gather writes blocks of 4; the AVX copy widens them
// to 8 in its pass at position 2, which has only 4 groups.
//
// Included inside a copy's namespace after the vector wrappers and the tables.

// Radix-8 constant: one unit in the last place above the float nearest to
// sqrt(1/2); the twiddle tables carry the exact-nearest value elsewhere.
static inline float Radix8Constant()
{
    const uint32_t bits = 0x3F3504F4u;
    float c;
    __builtin_memcpy (&c, &bits, 4);
    return c;
}

template <bool Inverse>
static inline void TwiddleMul (V& xr, V& xi, const float* w, int block)
{
    const V wr = VLoad (w);
    const V wi = VLoad (w + block);
    if (! Inverse)
    {
        const V r = VSub (VMul (xr, wr), VMul (xi, wi));
        xi = VAdd (VMul (xr, wi), VMul (xi, wr));
        xr = r;
    }
    else
    {
        const V r = VAdd (VMul (xr, wr), VMul (xi, wi));
        xi = VSub (VMul (xi, wr), VMul (xr, wi));
        xr = r;
    }
}

// The first stage: output block p (points 4p .. 4p+3) holds the 4-point DFT
// of x[r + j M/4], j = 0..3, r = rev(p) over k-2 bits. It walks the
// bit-reversal table at a stride of 4, 8 or 16 entries; entry t of a step
// gives its base point, and the step takes the points around it whose
// index bits 0 .. w-1 and k-3 .. k-1 vary (w = 1, 2, 3: 16, 32 or 64
// points). Their output blocks lie at the reversed positions: base block
// i / 2, 4 or 8 (i the entry's index), plus 1 for index bit k-3, plus
// rev(low bits) M/2^(w+2). Every point goes through the same butterfly in
// every shape, so the shape changes no bit of the result, only how many
// table entries and loads a step needs.

// The butterfly of four legs, four lanes of points side by side; the
// inverse exchanges outputs 1 and 3.
template <bool Inverse>
static inline void FirstStageButterfly (const __m128* yr, const __m128* yi, __m128* r, __m128* i)
{
    const __m128 s02r = _mm_add_ps (yr[0], yr[2]), s02i = _mm_add_ps (yi[0], yi[2]);
    const __m128 d02r = _mm_sub_ps (yr[0], yr[2]), d02i = _mm_sub_ps (yi[0], yi[2]);
    const __m128 s13r = _mm_add_ps (yr[1], yr[3]), s13i = _mm_add_ps (yi[1], yi[3]);
    const __m128 d13r = _mm_sub_ps (yr[1], yr[3]), d13i = _mm_sub_ps (yi[1], yi[3]);
    r[0] = _mm_add_ps (s02r, s13r);
    i[0] = _mm_add_ps (s02i, s13i);
    r[2] = _mm_sub_ps (s02r, s13r);
    i[2] = _mm_sub_ps (s02i, s13i);
    // Forward: Y1 = d02 - i d13, Y3 = d02 + i d13; the inverse swaps them.
    const int one = Inverse ? 3 : 1, three = Inverse ? 1 : 3;
    r[one] = _mm_add_ps (d02r, d13i);
    i[one] = _mm_sub_ps (d02i, d13r);
    r[three] = _mm_sub_ps (d02r, d13i);
    i[three] = _mm_add_ps (d02i, d13r);
}

template <bool Aligned>
static inline __m128 GatherLoad (const float* p)
{
    return Aligned ? _mm_load_ps (p) : _mm_loadu_ps (p);
}

// 16 points per step (bits 0, k-3, k-2, k-1): every 4th entry, base t. The
// lanes hold the points r, r + 1, r + M/8, r + M/8 + 1 (two 16-byte loads
// per leg), which land in blocks p, p + M/8, p + 1, p + 1 + M/8.
template <bool Inverse, bool Aligned>
static void Gather16 (const float* x, float* s, int64_t m, const int32_t* bitReverse)
{
    const int64_t eighth = m / 8;
    const int64_t legStride = m / 2; // floats between x[r] and x[r + M/4]
    for (int64_t e = 0; e < m / 4; e += 4)
    {
        const int64_t p = e / 2;
        const float* base = x + 2 * (int64_t) bitReverse[e];
        __m128 yr[4], yi[4];
        for (int j = 0; j < 4; ++j)
        {
            const __m128 a = GatherLoad<Aligned> (base + j * legStride);
            const __m128 b = GatherLoad<Aligned> (base + m / 4 + j * legStride);
            yr[j] = _mm_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0));
            yi[j] = _mm_shuffle_ps (a, b, _MM_SHUFFLE (3, 1, 3, 1));
        }
        __m128 r[4], i[4];
        FirstStageButterfly<Inverse> (yr, yi, r, i);
        _MM_TRANSPOSE4_PS (r[0], r[1], r[2], r[3]);
        _MM_TRANSPOSE4_PS (i[0], i[1], i[2], i[3]);
        const int64_t block[4] = { p, p + eighth, p + 1, p + 1 + eighth };
        for (int q = 0; q < 4; ++q)
        {
            _mm_store_ps (s + 8 * block[q], r[q]);
            _mm_store_ps (s + 8 * block[q] + 4, i[q]);
        }
    }
}

// 32 points per step (bits 0, 1, k-3, k-2, k-1), the SSE4.1 copy's shape for
// aligned sources of 1024 points and more: every 8th entry, base 2t. Each
// leg is four 16-byte aligned loads (points r .. r + 3 and r + M/8 ..
// r + M/8 + 3); lane d of a half goes to block p + e + rev2(d) M/16.
template <bool Inverse>
static void Gather32 (const float* x, float* s, int64_t m, const int32_t* bitReverse)
{
    const int64_t legStride = m / 2;
    const int64_t sixteenth = m / 16;
    for (int64_t e = 0; e < m / 4; e += 8)
    {
        const int64_t p = e / 4;
        const float* base = x + 4 * (int64_t) bitReverse[e];
        for (int half = 0; half < 2; ++half)
        {
            const float* h = base + half * (m / 4);
            __m128 yr[4], yi[4];
            for (int j = 0; j < 4; ++j)
            {
                const __m128 a = _mm_load_ps (h + j * legStride);
                const __m128 b = _mm_load_ps (h + j * legStride + 4);
                yr[j] = _mm_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0));
                yi[j] = _mm_shuffle_ps (a, b, _MM_SHUFFLE (3, 1, 3, 1));
            }
            __m128 r[4], i[4];
            FirstStageButterfly<Inverse> (yr, yi, r, i);
            _MM_TRANSPOSE4_PS (r[0], r[1], r[2], r[3]);
            _MM_TRANSPOSE4_PS (i[0], i[1], i[2], i[3]);
            const int64_t block[4] = { p + half, p + half + 2 * sixteenth, p + half + sixteenth, p + half + 3 * sixteenth };
            for (int q = 0; q < 4; ++q)
            {
                _mm_store_ps (s + 8 * block[q], r[q]);
                _mm_store_ps (s + 8 * block[q] + 4, i[q]);
            }
        }
    }
}

#ifdef __AVX__
// 64 points per step (bits 0, 1, 2, k-3, k-2, k-1), the AVX copy's shape:
// every 16th entry, base 4t; each leg is four 32-byte loads (points r .. r +
// 7 and r + M/8 .. r + M/8 + 7). The even/odd split leaves the points
// r + (0, 1, 4, 5 | 2, 3, 6, 7) in the lanes; a 4 x 4 transposition within
// each 128-bit half and a swap of halves make the blocks, each one 32-byte
// store of four real then four imaginary parts.
template <bool Inverse>
static void Gather64 (const float* x, float* s, int64_t m, const int32_t* bitReverse)
{
    const int64_t legStride = m / 2;
    const int64_t m32 = m / 32;
    // rev3 of the point offset held by lane q of the low and high halves.
    static constexpr int kLowRev[4] = { 0, 4, 1, 5 }, kHighRev[4] = { 2, 6, 3, 7 };
    for (int64_t e = 0; e < m / 4; e += 16)
    {
        const int64_t p = e / 8;
        const float* base = x + 8 * (int64_t) bitReverse[e];
        for (int half = 0; half < 2; ++half)
        {
            const float* h = base + half * (m / 4);
            __m256 yr[4], yi[4];
            for (int j = 0; j < 4; ++j)
            {
                const __m256 a = _mm256_loadu_ps (h + j * legStride);
                const __m256 b = _mm256_loadu_ps (h + j * legStride + 8);
                yr[j] = _mm256_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0));
                yi[j] = _mm256_shuffle_ps (a, b, _MM_SHUFFLE (3, 1, 3, 1));
            }
            const __m256 s02r = _mm256_add_ps (yr[0], yr[2]), s02i = _mm256_add_ps (yi[0], yi[2]);
            const __m256 d02r = _mm256_sub_ps (yr[0], yr[2]), d02i = _mm256_sub_ps (yi[0], yi[2]);
            const __m256 s13r = _mm256_add_ps (yr[1], yr[3]), s13i = _mm256_add_ps (yi[1], yi[3]);
            const __m256 d13r = _mm256_sub_ps (yr[1], yr[3]), d13i = _mm256_sub_ps (yi[1], yi[3]);
            __m256 r[4], i[4];
            const int one = Inverse ? 3 : 1, three = Inverse ? 1 : 3;
            r[0] = _mm256_add_ps (s02r, s13r);
            i[0] = _mm256_add_ps (s02i, s13i);
            r[2] = _mm256_sub_ps (s02r, s13r);
            i[2] = _mm256_sub_ps (s02i, s13i);
            r[one] = _mm256_add_ps (d02r, d13i);
            i[one] = _mm256_sub_ps (d02i, d13r);
            r[three] = _mm256_sub_ps (d02r, d13i);
            i[three] = _mm256_add_ps (d02i, d13r);
            // 4 x 4 transposition within each 128-bit half.
            __m256 tr[4], ti[4];
            for (int c = 0; c < 2; ++c)
            {
                __m256* v = c == 0 ? r : i;
                __m256* t = c == 0 ? tr : ti;
                const __m256 u0 = _mm256_unpacklo_ps (v[0], v[1]), u1 = _mm256_unpackhi_ps (v[0], v[1]);
                const __m256 u2 = _mm256_unpacklo_ps (v[2], v[3]), u3 = _mm256_unpackhi_ps (v[2], v[3]);
                t[0] = _mm256_shuffle_ps (u0, u2, _MM_SHUFFLE (1, 0, 1, 0));
                t[1] = _mm256_shuffle_ps (u0, u2, _MM_SHUFFLE (3, 2, 3, 2));
                t[2] = _mm256_shuffle_ps (u1, u3, _MM_SHUFFLE (1, 0, 1, 0));
                t[3] = _mm256_shuffle_ps (u1, u3, _MM_SHUFFLE (3, 2, 3, 2));
            }
            for (int q = 0; q < 4; ++q)
            {
                _mm256_store_ps (s + 8 * (p + half + kLowRev[q] * m32), _mm256_permute2f128_ps (tr[q], ti[q], 0x20));
                _mm256_store_ps (s + 8 * (p + half + kHighRev[q] * m32), _mm256_permute2f128_ps (tr[q], ti[q], 0x31));
            }
        }
    }
}
#endif

// The copy's shape: AVX 64 points per step; SSE4.1 32 for a 16-byte aligned
// source of at least 1024 points, else 16; SSE3 16. The SSE copies load
// with aligned loads whenever the source is 16-byte aligned.
template <bool Inverse>
static void GatherRadix4 (const float* x, float* s, int64_t m, const int32_t* bitReverse)
{
#ifdef __AVX__
    if (m >= 64)
        Gather64<Inverse> (x, s, m, bitReverse);
    else
        Gather16<Inverse, false> (x, s, m, bitReverse); // below the copy's sizes
#else
    const bool aligned = ((uintptr_t) x & 15u) == 0;
    if (kCopy == 1 && aligned && m >= 1024)
        Gather32<Inverse> (x, s, m, bitReverse);
    else if (aligned)
        Gather16<Inverse, true> (x, s, m, bitReverse);
    else
        Gather16<Inverse, false> (x, s, m, bitReverse);
#endif
}

// The AVX pass at position 2: radix 4 over runs of 16 points whose 4 groups
// fill half a vector, done in 128-bit halves; it reads blocks of 4 and writes
// blocks of 8 (each run covers the same 128 bytes in both layouts).
template <bool Inverse>
static void Radix4WidenPass (float* s, int64_t m, const float* tw)
{
    const __m128 w2r = _mm_load_ps (tw + 8), w2i = _mm_load_ps (tw + 12);
    const __m128 w1r = _mm_load_ps (tw), w1i = _mm_load_ps (tw + 4);
    const __m128 w3r = _mm_load_ps (tw + 16), w3i = _mm_load_ps (tw + 20);
    for (int64_t run = 0; run < m; run += 16)
    {
        float* r = s + 2 * run;
        __m128 zr[4], zi[4];
        for (int p = 0; p < 4; ++p)
        {
            zr[p] = _mm_load_ps (r + 8 * p);
            zi[p] = _mm_load_ps (r + 8 * p + 4);
        }
        // Leg at position 1 has residue 2 (slot 1), position 2 residue 1
        // (slot 0), position 3 residue 3 (slot 2).
        const __m128 wr[4] = { w1r, w2r, w1r, w3r };
        const __m128 wi[4] = { w1i, w2i, w1i, w3i };
        for (int p = 1; p < 4; ++p)
        {
            if (! Inverse)
            {
                const __m128 t = _mm_sub_ps (_mm_mul_ps (zr[p], wr[p]), _mm_mul_ps (zi[p], wi[p]));
                zi[p] = _mm_add_ps (_mm_mul_ps (zr[p], wi[p]), _mm_mul_ps (zi[p], wr[p]));
                zr[p] = t;
            }
            else
            {
                const __m128 t = _mm_add_ps (_mm_mul_ps (zr[p], wr[p]), _mm_mul_ps (zi[p], wi[p]));
                zi[p] = _mm_sub_ps (_mm_mul_ps (zi[p], wr[p]), _mm_mul_ps (zr[p], wi[p]));
                zr[p] = t;
            }
        }
        const __m128 a02r = _mm_add_ps (zr[0], zr[1]), a02i = _mm_add_ps (zi[0], zi[1]);
        const __m128 d02r = _mm_sub_ps (zr[0], zr[1]), d02i = _mm_sub_ps (zi[0], zi[1]);
        const __m128 a13r = _mm_add_ps (zr[2], zr[3]), a13i = _mm_add_ps (zi[2], zi[3]);
        const __m128 d13r = _mm_sub_ps (zr[2], zr[3]), d13i = _mm_sub_ps (zi[2], zi[3]);
        __m128 x1r = _mm_add_ps (d02r, d13i), x1i = _mm_sub_ps (d02i, d13r);
        __m128 x3r = _mm_sub_ps (d02r, d13i), x3i = _mm_add_ps (d02i, d13r);
        if (Inverse)
        {
            const __m128 tr = x1r, ti = x1i;
            x1r = x3r;
            x1i = x3i;
            x3r = tr;
            x3i = ti;
        }
        _mm_store_ps (r, _mm_add_ps (a02r, a13r));
        _mm_store_ps (r + 4, x1r);
        _mm_store_ps (r + 8, _mm_add_ps (a02i, a13i));
        _mm_store_ps (r + 12, x1i);
        _mm_store_ps (r + 16, _mm_sub_ps (a02r, a13r));
        _mm_store_ps (r + 20, x3r);
        _mm_store_ps (r + 24, _mm_sub_ps (a02i, a13i));
        _mm_store_ps (r + 28, x3i);
    }
}

template <bool Inverse, bool Last>
static inline void StorePoint (float* s, float* dst, int64_t offset, V re, V im)
{
    if (Last)
        VStoreInterleaved (dst + offset, re, im);
    else
    {
        VStore (s + offset, re);
        VStore (s + offset + kLanes, im);
    }
}

// Radix-4 pass combining runs of four sub-transforms of S points (S a
// multiple of kLanes). The leg at position p has residue rev2(p).
template <bool Inverse, bool Last>
static void Radix4Pass (float* s, float* dst, int64_t m, int64_t span, const float* tw)
{
    for (int64_t base = 0; base < m; base += 4 * span)
    {
        const float* t = tw;
        for (int64_t g = 0; g < span; g += kLanes, t += 6 * kLanes)
        {
            const int64_t o = 2 * (base + g);
            float* p0 = s + o;
            V z0r = VLoad (p0), z0i = VLoad (p0 + kLanes);
            V z1r = VLoad (p0 + 2 * span), z1i = VLoad (p0 + 2 * span + kLanes);
            V z2r = VLoad (p0 + 4 * span), z2i = VLoad (p0 + 4 * span + kLanes);
            V z3r = VLoad (p0 + 6 * span), z3i = VLoad (p0 + 6 * span + kLanes);
            TwiddleMul<Inverse> (z1r, z1i, t + 2 * kLanes, kLanes);
            TwiddleMul<Inverse> (z2r, z2i, t, kLanes);
            TwiddleMul<Inverse> (z3r, z3i, t + 4 * kLanes, kLanes);
            const V a02r = VAdd (z0r, z1r), a02i = VAdd (z0i, z1i);
            const V d02r = VSub (z0r, z1r), d02i = VSub (z0i, z1i);
            const V a13r = VAdd (z2r, z3r), a13i = VAdd (z2i, z3i);
            const V d13r = VSub (z2r, z3r), d13i = VSub (z2i, z3i);
            StorePoint<Inverse, Last> (s, dst, o, VAdd (a02r, a13r), VAdd (a02i, a13i));
            StorePoint<Inverse, Last> (s, dst, o + 4 * span, VSub (a02r, a13r), VSub (a02i, a13i));
            if (! Inverse)
            {
                StorePoint<Inverse, Last> (s, dst, o + 2 * span, VAdd (d02r, d13i), VSub (d02i, d13r));
                StorePoint<Inverse, Last> (s, dst, o + 6 * span, VSub (d02r, d13i), VAdd (d02i, d13r));
            }
            else
            {
                StorePoint<Inverse, Last> (s, dst, o + 2 * span, VSub (d02r, d13i), VAdd (d02i, d13r));
                StorePoint<Inverse, Last> (s, dst, o + 6 * span, VAdd (d02r, d13i), VSub (d02i, d13r));
            }
        }
    }
}

// Radix-8 pass over runs of eight sub-transforms of S points. Legs at
// positions 0..7 have residues 0, 4, 2, 6, 1, 5, 3, 7; residue rho reads
// twiddle slot rho - 1.
template <bool Inverse, bool Last>
static void Radix8Pass (float* s, float* dst, int64_t m, int64_t span, const float* tw)
{
    static const int kResidue[8] = { 0, 4, 2, 6, 1, 5, 3, 7 };
    const V c = VSet1 (Radix8Constant());
    const V negC = VSet1 (0.0f - Radix8Constant());
    for (int64_t base = 0; base < m; base += 8 * span)
    {
        const float* t = tw;
        for (int64_t g = 0; g < span; g += kLanes, t += 14 * kLanes)
        {
            const int64_t o = 2 * (base + g);
            V zr[8], zi[8]; // indexed by residue
            for (int p = 0; p < 8; ++p)
            {
                const int rho = kResidue[p];
                zr[rho] = VLoad (s + o + 2 * p * span);
                zi[rho] = VLoad (s + o + 2 * p * span + kLanes);
                if (rho != 0)
                    TwiddleMul<Inverse> (zr[rho], zi[rho], t + 2 * (rho - 1) * kLanes, kLanes);
            }
            const V a04r = VAdd (zr[0], zr[4]), a04i = VAdd (zi[0], zi[4]);
            const V d04r = VSub (zr[0], zr[4]), d04i = VSub (zi[0], zi[4]);
            const V a26r = VAdd (zr[2], zr[6]), a26i = VAdd (zi[2], zi[6]);
            const V d26r = VSub (zr[2], zr[6]), d26i = VSub (zi[2], zi[6]);
            const V a15r = VAdd (zr[1], zr[5]), a15i = VAdd (zi[1], zi[5]);
            const V d15r = VSub (zr[1], zr[5]), d15i = VSub (zi[1], zi[5]);
            const V a37r = VAdd (zr[3], zr[7]), a37i = VAdd (zi[3], zi[7]);
            const V d37r = VSub (zr[3], zr[7]), d37i = VSub (zi[3], zi[7]);
            const V pr = VAdd (a04r, a26r), pi = VAdd (a04i, a26i);
            const V qr = VSub (a04r, a26r), qi = VSub (a04i, a26i);
            const V rr = VAdd (a15r, a37r), ri = VAdd (a15i, a37i);
            const V sr = VSub (a15r, a37r), si = VSub (a15i, a37i);
            V ur, ui, vr, vi, er, ei, fr, fi, y2r, y2i, y6r, y6i;
            if (! Inverse)
            {
                // U = D04 - i D26, V = D04 + i D26
                ur = VAdd (d04r, d26i);
                ui = VSub (d04i, d26r);
                vr = VSub (d04r, d26i);
                vi = VAdd (d04i, d26r);
                // G = c (D15 - i D37), E = G (1 - i)
                const V gr = VMul (c, VAdd (d15r, d37i));
                const V gi = VMul (c, VSub (d15i, d37r));
                er = VAdd (gr, gi);
                ei = VSub (gi, gr);
                // H = -c (D15 + i D37), F = H (1 + i)
                const V hr = VMul (negC, VSub (d15r, d37i));
                const V hi = VMul (negC, VAdd (d15i, d37r));
                fr = VSub (hr, hi);
                fi = VAdd (hr, hi);
                // Y2 = Q - i S, Y6 = Q + i S
                y2r = VAdd (qr, si);
                y2i = VSub (qi, sr);
                y6r = VSub (qr, si);
                y6i = VAdd (qi, sr);
            }
            else
            {
                ur = VSub (d04r, d26i);
                ui = VAdd (d04i, d26r);
                vr = VAdd (d04r, d26i);
                vi = VSub (d04i, d26r);
                // G = c (D15 + i D37), E = G (1 + i)
                const V gr = VMul (c, VSub (d15r, d37i));
                const V gi = VMul (c, VAdd (d15i, d37r));
                er = VSub (gr, gi);
                ei = VAdd (gi, gr);
                // H = -c (D15 - i D37), F = H (1 - i)
                const V hr = VMul (negC, VAdd (d15r, d37i));
                const V hi = VMul (negC, VSub (d15i, d37r));
                fr = VAdd (hr, hi);
                fi = VSub (hi, hr);
                y2r = VSub (qr, si);
                y2i = VAdd (qi, sr);
                y6r = VAdd (qr, si);
                y6i = VSub (qi, sr);
            }
            StorePoint<Inverse, Last> (s, dst, o, VAdd (pr, rr), VAdd (pi, ri));
            StorePoint<Inverse, Last> (s, dst, o + 2 * span, VAdd (ur, er), VAdd (ui, ei));
            StorePoint<Inverse, Last> (s, dst, o + 4 * span, y2r, y2i);
            StorePoint<Inverse, Last> (s, dst, o + 6 * span, VAdd (vr, fr), VAdd (vi, fi));
            StorePoint<Inverse, Last> (s, dst, o + 8 * span, VSub (pr, rr), VSub (pi, ri));
            StorePoint<Inverse, Last> (s, dst, o + 10 * span, VSub (ur, er), VSub (ui, ei));
            StorePoint<Inverse, Last> (s, dst, o + 12 * span, y6r, y6i);
            StorePoint<Inverse, Last> (s, dst, o + 14 * span, VSub (vr, fr), VSub (vi, fi));
        }
    }
}

// One pass of the schedule at position off over the points [0, extent) of s
// (whole runs of the pass); the last pass writes dst instead.
template <bool Inverse>
static void RunPass (float* s, float* dst, int64_t extent, int off, int radix, bool last, const float* tw)
{
    const int64_t span = (int64_t) 1 << off;
    if (span < kLanes)
    {
        // Only the AVX copy's pass at position 2; never the last pass at the
        // orders the copy serves.
        Radix4WidenPass<Inverse> (s, extent, tw);
    }
    else if (radix == 4)
    {
        if (last)
            Radix4Pass<Inverse, true> (s, dst, extent, span, tw);
        else
            Radix4Pass<Inverse, false> (s, s, extent, span, tw);
    }
    else
    {
        if (last)
            Radix8Pass<Inverse, true> (s, dst, extent, span, tw);
        else
            Radix8Pass<Inverse, false> (s, s, extent, span, tw);
    }
}

// Points per chunk of the AVX copy's early passes (16 KB of work area).
static constexpr int64_t kPassChunk = 2048;

// The passes after the first stage, in schedule order, on the work layout in
// s; the last one writes dst interleaved (dst may be s: every butterfly loads
// all its inputs before it stores). Above 2048 points the AVX copy runs the
// passes whose sub-transforms stay within 2048 points chunk by chunk, each
// chunk through all of them while it is in the first-level cache; every
// butterfly computes the same values in either order.
template <bool Inverse>
static void RunPasses (float* s, float* dst, int64_t m, int k, const float* tw)
{
    int off = 2;
    if (kLanes == 8 && m > kPassChunk)
    {
        int chunkedEnd = 2;
        const float* chunkedTw = tw;
        while (chunkedEnd < k)
        {
            const int radix = RadixAt (k, chunkedEnd);
            const int bits = radix == 8 ? 3 : 2;
            if (((int64_t) 1 << (chunkedEnd + bits)) > kPassChunk || chunkedEnd + bits == k)
                break;
            chunkedTw += 2 * (radix - 1) * ((int64_t) 1 << chunkedEnd);
            chunkedEnd += bits;
        }
        for (int64_t c = 0; c < m; c += kPassChunk)
        {
            const float* t = tw;
            for (int o = 2; o < chunkedEnd;)
            {
                const int radix = RadixAt (k, o);
                RunPass<Inverse> (s + 2 * c, s + 2 * c, kPassChunk, o, radix, false, t);
                t += 2 * (radix - 1) * ((int64_t) 1 << o);
                o += radix == 8 ? 3 : 2;
            }
        }
        off = chunkedEnd;
        tw = chunkedTw;
    }
    while (off < k)
    {
        const int radix = RadixAt (k, off);
        const int bits = radix == 8 ? 3 : 2;
        RunPass<Inverse> (s, dst, m, off, radix, off + bits == k, tw);
        tw += 2 * (radix - 1) * ((int64_t) 1 << off);
        off += bits;
    }
}

static inline int Log2Of (int64_t m)
{
    int k = 0;
    while (((int64_t) 1 << k) < m)
        ++k;
    return k;
}

// The 8-point transform of the SSE copies, whose gather needs 16 points: two
// 4-point transforms of the even and the odd points, then X[q] = E[q] + W^q
// O[q] and X[q + 4] = E[q] - W^q O[q] with the constant factors W^q =
// exp(-2 pi i q/8), q = 0..3 (conjugated by the inverse). Everything stays in
// registers: no table, no work area, and every input is read before dst is
// written, so dst may be src.
template <bool Inverse>
static void Direct8 (const float* src, float* dst)
{
    const float c = Radix8Constant();
    const float wr[4] = { 1.0f, c, 0.0f, 0.0f - c };
    const float wi[4] = { 0.0f, 0.0f - c, -1.0f, 0.0f - c };
    float xr[8], xi[8];
    for (int j = 0; j < 8; ++j)
    {
        xr[j] = src[2 * j];
        xi[j] = src[2 * j + 1];
    }
    float er[4], ei[4], orr[4], oi[4];
    for (int half = 0; half < 2; ++half)
    {
        const float* ar = xr + half;
        const float* ai = xi + half;
        float* yr = half == 0 ? er : orr;
        float* yi = half == 0 ? ei : oi;
        const float t0r = ar[0] + ar[4], t0i = ai[0] + ai[4];
        const float t1r = ar[0] - ar[4], t1i = ai[0] - ai[4];
        const float t2r = ar[2] + ar[6], t2i = ai[2] + ai[6];
        const float t3r = ar[2] - ar[6], t3i = ai[2] - ai[6];
        yr[0] = t0r + t2r;
        yi[0] = t0i + t2i;
        yr[2] = t0r - t2r;
        yi[2] = t0i - t2i;
        // Forward: Y1 = t1 - i t3, Y3 = t1 + i t3; the inverse swaps them.
        const float mr = t1r + t3i, mi = t1i - t3r;
        const float pr = t1r - t3i, pi = t1i + t3r;
        yr[1] = Inverse ? pr : mr;
        yi[1] = Inverse ? pi : mi;
        yr[3] = Inverse ? mr : pr;
        yi[3] = Inverse ? mi : pi;
    }
    for (int q = 0; q < 4; ++q)
    {
        float tr, ti;
        if (! Inverse)
        {
            tr = orr[q] * wr[q] - oi[q] * wi[q];
            ti = orr[q] * wi[q] + oi[q] * wr[q];
        }
        else
        {
            tr = orr[q] * wr[q] + oi[q] * wi[q];
            ti = oi[q] * wr[q] - orr[q] * wi[q];
        }
        dst[2 * q] = er[q] + tr;
        dst[2 * q + 1] = ei[q] + ti;
        dst[2 * q + 8] = er[q] - tr;
        dst[2 * q + 9] = ei[q] - ti;
    }
}

// src and dst are the same array or disjoint. dst serves as the work area when
// it is a distinct, vector-aligned array; otherwise work (8M bytes, aligned)
// does and dst is written by the last pass only.
template <bool Inverse>
static void MediumComplexFft (const float* src, float* dst, int64_t m, const float* tw, const int32_t* bitReverse, float* work)
{
    if (kLanes == 4 && m == 8)
    {
        Direct8<Inverse> (src, dst);
        return;
    }
    const bool dstAsWork = src != dst && ((uintptr_t) dst & (kVectorAlign - 1)) == 0;
    float* s = dstAsWork ? dst : work;
    GatherRadix4<Inverse> (src, s, m, bitReverse);
    RunPasses<Inverse> (s, dst, m, Log2Of (m), tw);
}
