// Small transforms reached through the codelet tables: real ones of 1 to 32
// samples and complex ones of 1 to 8 points, straight-line scalar code once
// the compiler has unrolled the fixed-size loops (the complex ones of 16 to
// 64 points are vector code, fft_smallvec-inl.h). Each member loads all of
// its input into locals before it stores, so dst may equal src, and touches
// single floats only, so any 4-byte alignment works. Constants are literals:
// no table is read.
//
// Included inside a copy's namespace; the three copies compile the same
// operations in the same order and agree bit for bit.

// The real networks are inlined whole into their members: each member is one
// straight-line routine whose scalar operations are the network's.
#ifndef TRV_NETWORK_INLINE
#define TRV_NETWORK_INLINE __attribute__ ((always_inline))
#endif
// Every loop of these members has a fixed count and is unrolled completely.
#ifndef TRV_UNROLL
#define TRV_UNROLL _Pragma ("GCC unroll 64")
#endif

// cos(2 pi j / 64), j = 0 .. 16, each the nearest single-precision value.
static constexpr float kCos64[17] = { 1.0f, 0.9951847f, 0.98078525f, 0.95694035f, 0.9238795f, 0.8819213f, 0.8314696f, 0.77301043f, 0.70710677f, 0.6343933f, 0.55557024f, 0.47139674f, 0.38268343f, 0.29028466f, 0.19509032f, 0.09801714f, 0.0f };
static constexpr float kHalfSqrt2 = 0.70710677f;

// cos and sin of 2 pi j / 64 for 0 <= j < 32.
static inline float Cos64 (int j) { return j <= 16 ? kCos64[j] : 0.0f - kCos64[32 - j]; }
static inline float Sin64 (int j) { return j <= 16 ? kCos64[16 - j] : kCos64[j - 16]; }

// (tr, ti) = W^k (a + ib), W = exp(-2 pi i / M) forward, exp(+2 pi i / M)
// inverse, 0 <= k < M/2. The factors 1, -+i, and those of odd multiples of
// pi/4 take their cheaper forms. The complex members negate by flipping the
// sign bit (SignFlip: a rotation by -+i turns +0 into -0, and W^(3M/8) puts
// its minus sign on the product); without it a negation subtracts from +0.
template <int M, bool Inverse, bool SignFlip = false>
static inline void Rotate (int k, float a, float b, float& tr, float& ti)
{
    if (k == 0)
    {
        tr = a;
        ti = b;
    }
    else if (4 * k == M)
    {
        if (SignFlip)
        {
            tr = Inverse ? -b : b;
            ti = Inverse ? a : -a;
        }
        else
        {
            tr = Inverse ? 0.0f - b : b;
            ti = Inverse ? a : 0.0f - a;
        }
    }
    else if (8 * k == M)
    {
        tr = (Inverse ? a - b : a + b) * kHalfSqrt2;
        ti = (Inverse ? a + b : b - a) * kHalfSqrt2;
    }
    else if (8 * k == 3 * M && SignFlip)
    {
        constexpr float kMinusHalfSqrt2 = -kHalfSqrt2;
        tr = (Inverse ? a + b : a - b) * kMinusHalfSqrt2;
        ti = (Inverse ? b - a : a + b) * kMinusHalfSqrt2;
    }
    else if (8 * k == 3 * M)
    {
        tr = Inverse ? 0.0f - (a + b) * kHalfSqrt2 : (b - a) * kHalfSqrt2;
        ti = Inverse ? (a - b) * kHalfSqrt2 : 0.0f - (a + b) * kHalfSqrt2;
    }
    else
    {
        const int j = k * (64 / M);
        const float c = Cos64 (j), s = Sin64 (j);
        if (! Inverse)
        {
            tr = a * c + b * s;
            ti = b * c - a * s;
        }
        else
        {
            tr = a * c - b * s;
            ti = b * c + a * s;
        }
    }
}

// Radix-2 decimation in time on split arrays read with a stride.
template <int M, bool Inverse, bool SignFlip = false>
static inline void SmallComplexDft (const float* re, const float* im, int stride, float* outRe, float* outIm)
{
    if constexpr (M == 1)
    {
        outRe[0] = re[0];
        outIm[0] = im[0];
    }
    else if constexpr (M == 2)
    {
        outRe[0] = re[0] + re[stride];
        outIm[0] = im[0] + im[stride];
        outRe[1] = re[0] - re[stride];
        outIm[1] = im[0] - im[stride];
    }
    else
    {
        float er[M / 2], ei[M / 2], odr[M / 2], odi[M / 2];
        SmallComplexDft<M / 2, Inverse, SignFlip> (re, im, 2 * stride, er, ei);
        SmallComplexDft<M / 2, Inverse, SignFlip> (re + stride, im + stride, 2 * stride, odr, odi);
        TRV_UNROLL
        for (int k = 0; k < M / 2; ++k)
        {
            float tr, ti;
            Rotate<M, Inverse, SignFlip> (k, odr[k], odi[k], tr, ti);
            outRe[k] = er[k] + tr;
            outIm[k] = ei[k] + ti;
            outRe[k + M / 2] = er[k] - tr;
            outIm[k + M / 2] = ei[k] - ti;
        }
    }
}

enum ScalePlace
{
    kNoScale,
    kScaleOutput,
    kScaleInput,
    kScaleRowPass // the 4-point row butterflies scale t0, t1, t2 and rho t3 (16 points)
};

template <int M, bool Inverse, ScalePlace Place>
static inline void ComplexCodelet (const float* src, float* dst, float scale)
{
    float re[M], im[M], outRe[M], outIm[M];
    TRV_UNROLL
    for (int i = 0; i < M; ++i)
    {
        re[i] = Place == kScaleInput ? src[2 * i] * scale : src[2 * i];
        im[i] = Place == kScaleInput ? src[2 * i + 1] * scale : src[2 * i + 1];
    }
    SmallComplexDft<M, Inverse, true> (re, im, 1, outRe, outIm);
    TRV_UNROLL
    for (int i = 0; i < M; ++i)
    {
        dst[2 * i] = Place == kScaleOutput ? outRe[i] * scale : outRe[i];
        dst[2 * i + 1] = Place == kScaleOutput ? outIm[i] * scale : outIm[i];
    }
}

// Forward real transform, split radix in frequency: s = x + x', t = x - x'
// (x' the upper half); the even bins are the half-size real transform of s,
// bin 4m+1 is bin m of the quarter-size complex DFT of (t_k - i t_{k+N/4}) W^k,
// stored conjugated at N - 4m - 1 when above N/2. A scaled member multiplies
// the N values s and t, before any rotation. Orders 2 and 3 are written out
// (their networks fix every sign of zero); at orders 2, 4 and 5 the first
// stage forms -t_{N/4} = x_{3N/4} - x_{N/4} directly, the imaginary part of
// z_0, so the quarter-size DFT needs no negation. Counts (additions; products):
// order 2: 6; 0, order 3: 21; 2, order 4: 58; 12, order 5: 160; 42, the
// negations among them done as subtractions from +0 (Im X2 at order 3, the
// four conjugated bins at order 5). Half is set where the network serves as
// the even half of the next order: the order-3 network then forms its Im X2
// as s3 - s1.
template <int N, bool Scaled, bool Half = false>
static inline TRV_NETWORK_INLINE void RealForwardNet (const float* x, float* out, float scale)
{
    if constexpr (N == 1)
    {
        out[0] = Scaled ? x[0] * scale : x[0];
    }
    else if constexpr (N == 2)
    {
        const float a = x[0] + x[1], b = x[0] - x[1];
        out[0] = Scaled ? a * scale : a;
        out[1] = Scaled ? b * scale : b;
    }
    else if constexpr (N == 4)
    {
        // Im X1 = x3 - x1, one subtraction: a negation of x1 - x3 would be
        // a seventh operation and give +0 where x3 = -0 and x1 = +0.
        float s0 = x[0] + x[2], s1 = x[1] + x[3], t0 = x[0] - x[2], t1 = x[3] - x[1];
        if (Scaled)
        {
            s0 = s0 * scale;
            s1 = s1 * scale;
            t0 = t0 * scale;
            t1 = t1 * scale;
        }
        out[0] = s0 + s1;
        out[1] = s0 - s1;
        out[2] = t0;
        out[3] = t1;
    }
    else if constexpr (N == 8)
    {
        // Written out: its zero results carry fixed signs (Im X2 subtracts
        // from +0, Im X1 and Im X3 share the product by -c, so an all-zero
        // odd half gives Im X1 = -0 and Im X3 = +0), which the general
        // network below would not give.
        constexpr float kMinusHalfSqrt2 = -kHalfSqrt2;
        float s[4], t[4];
        TRV_UNROLL
        for (int k = 0; k < 4; ++k)
        {
            s[k] = x[k] + x[k + 4];
            t[k] = x[k] - x[k + 4];
            if (Scaled)
            {
                s[k] = s[k] * scale;
                t[k] = t[k] * scale;
            }
        }
        const float s02 = s[0] + s[2], s13 = s[1] + s[3];
        const float u = t[1] - t[3], v = t[1] + t[3];
        const float cu = kHalfSqrt2 * u, mcv = kMinusHalfSqrt2 * v;
        out[0] = s02 + s13;
        out[1] = s02 - s13;
        out[2] = t[0] + cu;
        out[3] = mcv - t[2];
        out[4] = s[0] - s[2];
        out[5] = Half ? s[3] - s[1] : 0.0f - (s[1] - s[3]);
        out[6] = t[0] - cu;
        out[7] = t[2] + mcv;
    }
    else
    {
        constexpr int H = N / 2, Q = N / 4;
        float s[H], t[H];
        TRV_UNROLL
        for (int k = 0; k < H; ++k)
        {
            s[k] = x[k] + x[k + H];
            // t[Q] holds -t_Q, the imaginary part of z_0.
            t[k] = k == Q ? x[k + H] - x[k] : x[k] - x[k + H];
            if (Scaled)
            {
                s[k] = s[k] * scale;
                t[k] = t[k] * scale;
            }
        }
        float even[H];
        RealForwardNet<H, false, true> (s, even, 1.0f);
        out[0] = even[0];
        out[1] = even[1];
        TRV_UNROLL
        for (int j = 1; j < Q; ++j)
        {
            out[4 * j] = even[2 * j];
            out[4 * j + 1] = even[2 * j + 1];
        }

        // z_k = (t_k - i t_{k+Q}) W^k, W = exp(-2 pi i / N): the products by
        // -sin and -cos are by negative literals, so no negation is spent.
        float zr[Q], zi[Q];
        zr[0] = t[0];
        zi[0] = t[Q];
        TRV_UNROLL
        for (int k = 1; k < Q; ++k)
        {
            if (2 * k == Q)
            {
                zr[k] = (t[k] - t[k + Q]) * kHalfSqrt2;
                zi[k] = (t[k] + t[k + Q]) * (-kHalfSqrt2);
            }
            else
            {
                const float c = kCos64[k * (64 / N)], sn = kCos64[16 - k * (64 / N)];
                zr[k] = t[k] * c - t[k + Q] * sn;
                zi[k] = t[k] * (-sn) - t[k + Q] * c;
            }
        }
        if constexpr (Q == 4)
        {
            // The 4-point DFT with the conjugations of bins 9 and 13 carried
            // by the order of the subtractions (-Re D = zr3 - zr1).
            const float ar = zr[0] + zr[2], ai = zi[0] + zi[2], br = zr[0] - zr[2], bi = zi[0] - zi[2];
            const float cr = zr[1] + zr[3], ci = zi[1] + zi[3], mdr = zr[3] - zr[1], di = zi[1] - zi[3];
            out[2] = ar + cr; // X1
            out[3] = ai + ci;
            out[10] = br + di; // X5
            out[11] = bi + mdr;
            out[14] = ar - cr; // X7 = conj X9
            out[15] = ci - ai;
            out[6] = br - di; // X3 = conj X13
            out[7] = mdr - bi;
        }
        else
        {
            // The 8-point DFT: 4-point DFTs of the even and odd z, then
            // X_m = E_m + W8^m O_m, X_(m+4) = E_m - W8^m O_m; bins 4m + 1
            // above N/2 (m = 4 .. 7) are stored conjugated, their imaginary
            // parts subtracted from +0.
            float er[4], ei[4], orr[4], oi[4];
            TRV_UNROLL
            for (int half = 0; half < 2; ++half)
            {
                const float* pr = zr + half;
                const float* pi = zi + half;
                float* yr = half == 0 ? er : orr;
                float* yi = half == 0 ? ei : oi;
                const float ar = pr[0] + pr[4], ai = pi[0] + pi[4], br = pr[0] - pr[4], bi = pi[0] - pi[4];
                const float cr = pr[2] + pr[6], ci = pi[2] + pi[6], dr = pr[2] - pr[6], di = pi[2] - pi[6];
                yr[0] = ar + cr;
                yi[0] = ai + ci;
                yr[2] = ar - cr;
                yi[2] = ai - ci;
                yr[1] = br + di; // B - i D
                yi[1] = bi - dr;
                yr[3] = br - di; // B + i D
                yi[3] = bi + dr;
            }
            constexpr float kMinusHalfSqrt2 = -kHalfSqrt2;
            const float w1r = (orr[1] + oi[1]) * kHalfSqrt2, w1i = (oi[1] - orr[1]) * kHalfSqrt2;
            const float w3r = (oi[3] - orr[3]) * kHalfSqrt2, w3i = (orr[3] + oi[3]) * kMinusHalfSqrt2;
            float xr[8], xi[8];
            xr[0] = er[0] + orr[0];
            xi[0] = ei[0] + oi[0];
            xr[4] = er[0] - orr[0];
            xi[4] = ei[0] - oi[0];
            xr[1] = er[1] + w1r;
            xi[1] = ei[1] + w1i;
            xr[5] = er[1] - w1r;
            xi[5] = ei[1] - w1i;
            xr[2] = er[2] + oi[2]; // E2 - i O2
            xi[2] = ei[2] - orr[2];
            xr[6] = er[2] - oi[2];
            xi[6] = ei[2] + orr[2];
            xr[3] = er[3] + w3r;
            xi[3] = ei[3] + w3i;
            xr[7] = er[3] - w3r;
            xi[7] = ei[3] - w3i;
            TRV_UNROLL
            for (int m = 0; m < 4; ++m)
            {
                out[2 * (4 * m + 1)] = xr[m];
                out[2 * (4 * m + 1) + 1] = xi[m];
            }
            TRV_UNROLL
            for (int m = 4; m < 8; ++m)
            {
                out[2 * (N - 4 * m - 1)] = xr[m];
                out[2 * (N - 4 * m - 1) + 1] = 0.0f - xi[m];
            }
        }
    }
}

// Inverse real transform from its first stage. The first stage holds N values:
// fs[0] = X_0 + X_(N/2), fs[1] = X_0 - X_(N/2), fs[2] = 2 Re X_(N/4),
// fs[3] = 2 Im X_(N/4), and for 1 <= k < N/4 fs[4k .. 4k+3] = Re X_k +- Re
// X_(N/2-k), Im X_k +- Im X_(N/2-k). The even bins' half-size inverse a is
// the same network on the values of even k (its own first stage); the odd
// bins give b_m = 2 sum over odd k < N/4 of Re[Z_k e^(2 pi i k m/N)] with Z_k
// = (Re sum, Im difference) for even m and (Re difference, Im sum) for odd m;
// x_m = a_m + b_m, x_(m+N/2) = a_m - b_m. Each order is written out; with the
// first stage the members make (additions, of them doublings; products)
// 8, 2; 0 at order 2, 24, 4; 2 at order 3, 70, 12; 12 at order 4 and 178, 20;
// 44 at order 5, the factor 2 by doubling or inside r = 1.4142135, and every
// minus sign carried by a subtraction the network makes anyway.
template <int N>
static inline TRV_NETWORK_INLINE void RealInverseFromFirstStage (const float* fs, float* x)
{
    if constexpr (N == 4)
    {
        x[0] = fs[0] + fs[2];
        x[1] = fs[1] - fs[3];
        x[2] = fs[0] - fs[2];
        x[3] = fs[1] + fs[3];
    }
    else if constexpr (N == 8)
    {
        // Written out: the minus signs of b2 = -2 (I1 - I3) and b3 = -r ((R1
        // - R3) + (I1 + I3)) go into the last stage (x = a - |b|, a + |b|)
        // instead of costing a subtraction from +0 each.
        constexpr float kSqrt2 = 2.0f * kHalfSqrt2;
        const float a0 = fs[0] + fs[2], a2 = fs[0] - fs[2];
        const float a1 = fs[1] - fs[3], a3 = fs[1] + fs[3];
        const float b0 = fs[4] + fs[4];
        const float b1 = (fs[5] - fs[6]) * kSqrt2;
        const float nb2 = fs[7] + fs[7];
        const float nb3 = (fs[5] + fs[6]) * kSqrt2;
        x[0] = a0 + b0;
        x[1] = a1 + b1;
        x[2] = a2 - nb2;
        x[3] = a3 - nb3;
        x[4] = a0 - b0;
        x[5] = a1 - b1;
        x[6] = a2 + nb2;
        x[7] = a3 + nb3;
    }
    else if constexpr (N == 16)
    {
        // Written out: the odd bins pair as (P, M, Q, D)_k = (Re X_k +- Re
        // X_(8-k), Im X_k +- Im X_(8-k)), k = 1, 3. Even m: b0 = 2 (P1 + P3),
        // b4 = 2 (D3 - D1), b2 and -b6 = c (2u -+ 2v) with u = P1 - P3, v = D1
        // + D3. Odd m from alpha = M1 - Q3, beta = Q1 - M3, gamma = M1 + Q3,
        // delta = Q1 + M3, each doubled: b1 = c1 2alpha - s1 2beta, -b5 = s1
        // 2alpha + c1 2beta, b3 = s1 2gamma - c1 2delta, -b7 = c1 2gamma + s1
        // 2delta (c1, s1 = cos, sin pi/8). The minus signs go into the last
        // stage. 70 additions, 12 of them doublings, and 12 products.
        constexpr float c1 = kCos64[4], s1 = kCos64[12];
        const float half[8] = { fs[0], fs[1], fs[2], fs[3], fs[8], fs[9], fs[10], fs[11] };
        float a[8];
        RealInverseFromFirstStage<8> (half, a);
        const float p1 = fs[4], m1 = fs[5], q1 = fs[6], d1 = fs[7];
        const float p3 = fs[12], m3 = fs[13], q3 = fs[14], d3 = fs[15];
        const float e0 = p1 + p3, e4 = d3 - d1;
        const float b0 = e0 + e0, b4 = e4 + e4;
        const float u = p1 - p3, v = d1 + d3;
        const float u2 = u + u, v2 = v + v;
        const float b2 = (u2 - v2) * kHalfSqrt2, nb6 = (u2 + v2) * kHalfSqrt2;
        const float al = m1 - q3, be = q1 - m3, ga = m1 + q3, de = q1 + m3;
        const float al2 = al + al, be2 = be + be, ga2 = ga + ga, de2 = de + de;
        const float b1 = al2 * c1 - be2 * s1, nb5 = al2 * s1 + be2 * c1;
        const float b3 = ga2 * s1 - de2 * c1, nb7 = ga2 * c1 + de2 * s1;
        x[0] = a[0] + b0;
        x[8] = a[0] - b0;
        x[1] = a[1] + b1;
        x[9] = a[1] - b1;
        x[2] = a[2] + b2;
        x[10] = a[2] - b2;
        x[3] = a[3] + b3;
        x[11] = a[3] - b3;
        x[4] = a[4] + b4;
        x[12] = a[4] - b4;
        x[5] = a[5] - nb5;
        x[13] = a[5] + nb5;
        x[6] = a[6] - nb6;
        x[14] = a[6] + nb6;
        x[7] = a[7] - nb7;
        x[15] = a[7] + nb7;
    }
    else if constexpr (N == 32)
    {
        // Written out. The odd bins X_(4l+1) (conjugated above N/2) make an
        // 8-point inverse DFT y whose first layer is the first stage itself:
        // Y_l + Y_(l+4) = (P, D) and Y_l - Y_(l+4) = (M, Q) of the pairs
        // (1, 15), (5, 11), (9, 7), (13, 3), so b_m = 2 Re[w^m y_(m mod 8)]
        // and b_(m+8) = -2 Im[w^m y_m], w = exp(2 pi i/32). Even m: a 4-point
        // inverse DFT of E = (P1, D1), (P5, D5), (P7, -D7), (P3, -D3), then
        // the factors w^0, w^2 (after doubling), w^4 (by r) and w^6 (by r,
        // then w^2). Odd m: the 4-point inverse DFT of 2 (Y_l - Y_(l+4))
        // e^(i pi l/4) (doubled, or rotated by r), then w, w^3, w^5, w^7.
        // b_(m+8) is formed negated and subtracted in the last stage. 178
        // additions, 20 of them doublings, and 44 products.
        constexpr float r = 2.0f * kHalfSqrt2, c1 = kCos64[4], s1 = kCos64[12];
        float half[16], a[16];
        TRV_UNROLL
        for (int i = 0; i < 16; ++i)
            half[i] = fs[(i / 4) * 8 + i % 4];
        RealInverseFromFirstStage<16> (half, a);
        const float* f = fs;
        auto P = [f] (int k)
        { return f[4 * k]; };
        auto M = [f] (int k)
        { return f[4 * k + 1]; };
        auto Q = [f] (int k)
        { return f[4 * k + 2]; };
        auto D = [f] (int k)
        { return f[4 * k + 3]; };
        float b[16]; // b[8 ..] hold -b_m

        // Even m.
        const float ar = P (1) + P (7), ai = D (1) - D (7), br = P (1) - P (7), bi = D (1) + D (7);
        const float cr = P (5) + P (3), ci = D (5) - D (3), dr = P (5) - P (3), di = D (5) + D (3);
        const float y0r = ar + cr, y0i = ai + ci;
        b[0] = y0r + y0r;
        b[8] = y0i + y0i;
        const float y2r = ar - cr, y2i = ai - ci;
        b[4] = (y2r - y2i) * r;
        b[12] = (y2r + y2i) * r;
        const float y1r = br - di, y1i = bi + dr;
        const float y1r2 = y1r + y1r, y1i2 = y1i + y1i;
        b[2] = y1r2 * c1 - y1i2 * s1;
        b[10] = y1r2 * s1 + y1i2 * c1;
        const float y3r = br + di, y3i = bi - dr;
        const float vr = (y3r - y3i) * r, vi = (y3r + y3i) * r;
        b[6] = vr * c1 - vi * s1;
        b[14] = vr * s1 + vi * c1;

        // Odd m: G = 2 (Y_l - Y_(l+4)) e^(i pi l/4); G2 and the imaginary part
        // of G3 are held negated.
        const float g0r = M (1) + M (1), g0i = Q (1) + Q (1);
        const float g1r = (M (5) - Q (5)) * r, g1i = (M (5) + Q (5)) * r;
        const float ng2r = Q (7) + Q (7), ng2i = M (7) + M (7);
        const float g3r = (M (3) - Q (3)) * r, ng3i = (M (3) + Q (3)) * r;
        const float pr = g0r - ng2r, pi = g0i - ng2i, qr = g0r + ng2r, qi = g0i + ng2i;
        const float ur = g1r + g3r, ui = g1i - ng3i, tr = g1r - g3r, ti = g1i + ng3i;
        const float z[4][2] = { { pr + ur, pi + ui }, { qr - ti, qi + tr }, { pr - ur, pi - ui }, { qr + ti, qi - tr } };
        // cos and sin of (2j + 1) pi/16.
        constexpr float kc[4] = { kCos64[2], kCos64[6], kCos64[10], kCos64[14] };
        constexpr float ks[4] = { kCos64[14], kCos64[10], kCos64[6], kCos64[2] };
        TRV_UNROLL
        for (int j = 0; j < 4; ++j)
        {
            b[2 * j + 1] = z[j][0] * kc[j] - z[j][1] * ks[j];
            b[2 * j + 9] = z[j][0] * ks[j] + z[j][1] * kc[j];
        }
        TRV_UNROLL
        for (int m = 0; m < 8; ++m)
        {
            x[m] = a[m] + b[m];
            x[m + 16] = a[m] - b[m];
        }
        TRV_UNROLL
        for (int m = 8; m < 16; ++m)
        {
            x[m] = a[m] - b[m];
            x[m + 16] = a[m] + b[m];
        }
    }
    else
    {
        static_assert (N <= 32, "the real codelets end at 32 samples");
    }
}

// Inverse real transform: the first stage from the packed spectrum (scaled
// members multiply each of its N values by the scale, and nothing else),
// then the network above. Orders 0 and 1: their one or two results.
template <int N, bool Scaled>
static inline TRV_NETWORK_INLINE void RealInverseNet (const float* spectrum, float* x, float scale)
{
    if constexpr (N == 1)
    {
        x[0] = Scaled ? spectrum[0] * scale : spectrum[0];
    }
    else if constexpr (N == 2)
    {
        const float a = spectrum[0] + spectrum[1], b = spectrum[0] - spectrum[1];
        x[0] = Scaled ? a * scale : a;
        x[1] = Scaled ? b * scale : b;
    }
    else
    {
        constexpr int H = N / 2, Q = N / 4;
        float fs[N];
        fs[0] = spectrum[0] + spectrum[1];
        fs[1] = spectrum[0] - spectrum[1];
        fs[2] = spectrum[2 * Q] + spectrum[2 * Q];
        fs[3] = spectrum[2 * Q + 1] + spectrum[2 * Q + 1];
        TRV_UNROLL
        for (int k = 1; k < Q; ++k)
        {
            const float rk = spectrum[2 * k], ik = spectrum[2 * k + 1];
            const float rm = spectrum[2 * (H - k)], im = spectrum[2 * (H - k) + 1];
            fs[4 * k] = rk + rm;
            fs[4 * k + 1] = rk - rm;
            fs[4 * k + 2] = ik + im;
            fs[4 * k + 3] = ik - im;
        }
        if (Scaled)
        {
            TRV_UNROLL
            for (int i = 0; i < N; ++i)
                fs[i] = fs[i] * scale;
        }
        RealInverseFromFirstStage<N> (fs, x);
    }
}

template <int N, bool Inverse, bool Scaled>
static inline TRV_NETWORK_INLINE void RealCodelet (const float* src, float* dst, float scale)
{
    float in[N], out[N];
    TRV_UNROLL
    for (int i = 0; i < N; ++i)
        in[i] = src[i];
    if (Inverse)
        RealInverseNet<N, Scaled> (in, out, scale);
    else
        RealForwardNet<N, Scaled> (in, out, scale);
    TRV_UNROLL
    for (int i = 0; i < N; ++i)
        dst[i] = out[i];
}
