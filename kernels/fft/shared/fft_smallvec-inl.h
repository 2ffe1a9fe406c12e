// Complex transforms of 16, 32 and 64 points on 128-bit vectors: a matrix of
// R1 rows of R2 values (16 = 4 x 4, 32 = 4 x 8, 64 = 8 x 8), R1-point
// transforms down the columns (four columns per vector), the twiddles
// W^(p c), a 4 x 4 transposition per block, R2-point transforms along the
// rows, and the results stored in natural order. Every input is loaded
// before the first store (dst may be src). The same 128-bit code runs in
// every copy, so the copies agree bit for bit.
//
// Included inside a copy's namespace after fft_codelets-inl.h (kCos64,
// kHalfSqrt2, ScalePlace) and the copy's kNarrowCopy (true in the SSE
// copies, whose members differ from the AVX ones only where a zero's sign
// or the place of the scale shows: of the factors W^0 only A[0][1]'s is
// applied as a product, column 0 keeps its values, and the loads and stores
// follow a 16-byte alignment test).

struct SmallCV
{
    __m128 r, i;
};

static inline SmallCV CvAdd (SmallCV a, SmallCV b) { return { _mm_add_ps (a.r, b.r), _mm_add_ps (a.i, b.i) }; }
static inline SmallCV CvSub (SmallCV a, SmallCV b) { return { _mm_sub_ps (a.r, b.r), _mm_sub_ps (a.i, b.i) }; }

// rho z with rho = -i (forward) or +i (inverse): the parts change places and
// one flips its sign bit (so +0 becomes -0, as a negation should).
template <bool Inverse>
static inline SmallCV CvRho (SmallCV z)
{
    const __m128 sign = _mm_set1_ps (-0.0f);
    return Inverse ? SmallCV { _mm_xor_ps (z.i, sign), z.r } : SmallCV { z.i, _mm_xor_ps (z.r, sign) };
}

template <bool Inverse>
static inline void Butterfly4 (SmallCV* y)
{
    const SmallCV t0 = CvAdd (y[0], y[2]), t1 = CvSub (y[0], y[2]);
    const SmallCV t2 = CvAdd (y[1], y[3]), t3 = CvRho<Inverse> (CvSub (y[1], y[3]));
    y[0] = CvAdd (t0, t2);
    y[2] = CvSub (t0, t2);
    y[1] = CvAdd (t1, t3);
    y[3] = CvSub (t1, t3);
}

// The 4-point butterfly with its last layer's four inputs t0, t1, t2 and
// rho t3 multiplied by s: the scale of the 16-point members of the SSE copies.
template <bool Inverse>
static inline void Butterfly4Scaled (SmallCV* y, __m128 s)
{
    auto mul = [s] (SmallCV v)
    { return SmallCV { _mm_mul_ps (v.r, s), _mm_mul_ps (v.i, s) }; };
    const SmallCV t0 = mul (CvAdd (y[0], y[2])), t1 = mul (CvSub (y[0], y[2]));
    const SmallCV t2 = mul (CvAdd (y[1], y[3])), t3 = mul (CvRho<Inverse> (CvSub (y[1], y[3])));
    y[0] = CvAdd (t0, t2);
    y[2] = CvSub (t0, t2);
    y[1] = CvAdd (t1, t3);
    y[3] = CvSub (t1, t3);
}

template <bool Inverse>
static inline void Butterfly8 (SmallCV* y)
{
    const __m128 c = _mm_set1_ps (kHalfSqrt2);
    const SmallCV s04 = CvAdd (y[0], y[4]), d04 = CvSub (y[0], y[4]);
    const SmallCV s15 = CvAdd (y[1], y[5]), d15 = CvSub (y[1], y[5]);
    const SmallCV s26 = CvAdd (y[2], y[6]), d62 = CvSub (y[6], y[2]);
    const SmallCV s37 = CvAdd (y[3], y[7]), d73 = CvSub (y[7], y[3]);
    const SmallCV e1 = { _mm_mul_ps (c, d15.r), _mm_mul_ps (c, d15.i) };
    const SmallCV e3 = { _mm_mul_ps (c, d73.r), _mm_mul_ps (c, d73.i) };
    const SmallCV a = CvAdd (s04, s26), b = CvSub (s04, s26);
    const SmallCV g = CvAdd (s37, s15), h = CvRho<Inverse> (CvSub (s37, s15));
    const SmallCV u = CvAdd (e3, e1), v = CvSub (e3, e1);
    const SmallCV p = CvAdd (d04, u), q = CvSub (d04, u);
    const SmallCV r = CvRho<Inverse> (CvAdd (d62, v)), t = CvRho<Inverse> (CvSub (v, d62));
    y[0] = CvAdd (a, g);
    y[4] = CvSub (a, g);
    y[2] = CvSub (b, h);
    y[6] = CvAdd (b, h);
    y[1] = CvSub (p, r);
    y[7] = CvAdd (p, r);
    y[3] = CvSub (q, t);
    y[5] = CvAdd (q, t);
}

template <int R, bool Inverse>
static inline void SmallButterfly (SmallCV* y)
{
    if constexpr (R == 4)
        Butterfly4<Inverse> (y);
    else
        Butterfly8<Inverse> (y);
}

// cos and sin of 2 pi j / 64 for 0 <= j < 64, from the nearest-float table.
static constexpr float CosFull64 (int j)
{
    return j < 32 ? (j <= 16 ? kCos64[j] : 0.0f - kCos64[32 - j]) : 0.0f - CosFull64 (j - 32);
}
static constexpr float SinFull64 (int j) { return j < 32 ? (j <= 16 ? kCos64[16 - j] : kCos64[j - 16]) : 0.0f - SinFull64 (j - 32); }

// Twiddles W^(p c) of an R1 x R2 matrix, c in lanes: [p][group][lane].
template <int R1, int R2>
struct SmallTwiddleTable
{
    float cosine[R1][R2 / 4][4];
    float sine[R1][R2 / 4][4];
};

template <int R1, int R2>
static constexpr SmallTwiddleTable<R1, R2> MakeSmallTwiddles()
{
    SmallTwiddleTable<R1, R2> t {};
    for (int p = 0; p < R1; ++p)
        for (int c = 0; c < R2; ++c)
        {
            const int j = p * c * (64 / (R1 * R2));
            t.cosine[p][c / 4][c % 4] = CosFull64 (j);
            t.sine[p][c / 4][c % 4] = SinFull64 (j);
        }
    return t;
}

// The 64-point members multiply the columns 1 to 3 after their transposition:
// lanes p = 4 pb .. 4 pb + 3 of column c take W^(p c).
struct SmallColumnTwiddles
{
    float cosine[2][4][4];
    float sine[2][4][4];
};

static constexpr SmallColumnTwiddles MakeColumnTwiddles64()
{
    SmallColumnTwiddles t {};
    for (int pb = 0; pb < 2; ++pb)
        for (int c = 0; c < 4; ++c)
            for (int l = 0; l < 4; ++l)
            {
                t.cosine[pb][c][l] = CosFull64 ((4 * pb + l) * c);
                t.sine[pb][c][l] = SinFull64 ((4 * pb + l) * c);
            }
    return t;
}

// z W (forward) or z conj(W) (inverse) with the stored pair C = (cos, cos),
// S = (sin, -sin) of each value: z C + z' S or z C - z' S, z' being z with
// its parts swapped. The imaginary lane of S is 0 - sin, +0 for a zero angle.
template <bool Inverse>
static inline SmallCV TwiddleProduct (SmallCV z, __m128 wc, __m128 ws)
{
    const __m128 wsIm = _mm_sub_ps (_mm_setzero_ps(), ws);
    if (! Inverse)
        return { _mm_add_ps (_mm_mul_ps (z.r, wc), _mm_mul_ps (z.i, ws)), _mm_add_ps (_mm_mul_ps (z.i, wc), _mm_mul_ps (z.r, wsIm)) };
    return { _mm_sub_ps (_mm_mul_ps (z.r, wc), _mm_mul_ps (z.i, ws)), _mm_sub_ps (_mm_mul_ps (z.i, wc), _mm_mul_ps (z.r, wsIm)) };
}

// One row vector of four complex values (8 floats) as two 128-bit halves.
static inline void LoadRowVector (const float* p, bool aligned, __m128& lo, __m128& hi)
{
#ifdef __AVX__
    if (aligned)
    {
        const __m256 v = _mm256_load_ps (p);
        lo = _mm256_castps256_ps128 (v);
        hi = _mm256_extractf128_ps (v, 1);
        return;
    }
#else
    if (aligned)
    {
        lo = _mm_load_ps (p);
        hi = _mm_load_ps (p + 4);
        return;
    }
#endif
    lo = _mm_loadu_ps (p);
    hi = _mm_loadu_ps (p + 4);
}

static inline void StoreAlignedRowVector (float* p, __m128 lo, __m128 hi)
{
#ifdef __AVX__
    _mm256_store_ps (p, _mm256_insertf128_ps (_mm256_castps128_ps256 (lo), hi, 1));
#else
    _mm_store_ps (p, lo);
    _mm_store_ps (p + 4, hi);
#endif
}

template <int R1, int R2, bool Inverse, ScalePlace Place>
static inline void SmallVectorDft (const float* src, float* dst, float scale)
{
    static constexpr SmallTwiddleTable<R1, R2> kTw = MakeSmallTwiddles<R1, R2>();
    constexpr int kGroups = R2 / 4;
    const __m128 s = _mm_set1_ps (scale);
    // Whole aligned vectors when both arrays allow it (16 bytes in the narrow
    // copies; 32 in the AVX copy, which then moves each row vector of four
    // values in one 256-bit access); the bits do not depend on the branch.
    const uintptr_t alignMask = kNarrowCopy ? 15u : 31u;
    const bool aligned = ((reinterpret_cast<uintptr_t> (src) | reinterpret_cast<uintptr_t> (dst)) & alignMask) == 0;

    // a[group][row]: four consecutive values of a row, split.
    SmallCV a[kGroups][R1];
    for (int r = 0; r < R1; ++r)
        for (int g = 0; g < kGroups; ++g)
        {
            const float* p = src + 2 * (R2 * r + 4 * g);
            __m128 lo, hi;
            LoadRowVector (p, aligned, lo, hi);
            SmallCV v = { _mm_shuffle_ps (lo, hi, _MM_SHUFFLE (2, 0, 2, 0)), _mm_shuffle_ps (lo, hi, _MM_SHUFFLE (3, 1, 3, 1)) };
            if (Place == kScaleInput)
                v = { _mm_mul_ps (v.r, s), _mm_mul_ps (v.i, s) };
            a[g][r] = v;
        }

    // Columns, then the twiddles by rows (row p = 0 has none). The 64-point
    // members leave columns 0 to 3 for after their transposition.
    for (int g = 0; g < kGroups; ++g)
    {
        SmallButterfly<R1, Inverse> (a[g]);
        if (R1 == 8 && g == 0)
            continue;
        for (int p = 1; p < R1; ++p)
        {
            const SmallCV z = TwiddleProduct<Inverse> (a[g][p], _mm_loadu_ps (kTw.cosine[p][g]), _mm_loadu_ps (kTw.sine[p][g]));
            if (kNarrowCopy && g == 0)
            {
                // The narrow copies pair their twiddles two values to a
                // vector, and no pair holds column 0: A[p][0] keeps its bits
                // (a product by (1, +0) would turn a -0 part into +0, and
                // an infinite part would make the other one NaN).
                a[g][p] = { _mm_move_ss (z.r, a[g][p].r), _mm_move_ss (z.i, a[g][p].i) };
            }
            else
            {
                a[g][p] = z;
            }
        }
    }
    if (kNarrowCopy)
    {
        // A[0][1] shares the pair (W^0, W^1) with A[1][1] in these copies,
        // so it takes its factor W^0 = (1, +0) as a product; the rest of row
        // 0 is left as it is.
        const SmallCV z = TwiddleProduct<Inverse> (a[0][0], _mm_set1_ps (1.0f), _mm_setzero_ps());
        const SmallCV lane1 = { _mm_move_ss (z.r, a[0][0].r), _mm_move_ss (z.i, a[0][0].i) };
        a[0][0].r = _mm_shuffle_ps (lane1.r, a[0][0].r, _MM_SHUFFLE (3, 2, 1, 0));
        a[0][0].i = _mm_shuffle_ps (lane1.i, a[0][0].i, _MM_SHUFFLE (3, 2, 1, 0));
    }

    // Transpose 4 x 4 blocks: b[pBlock][c] holds four consecutive p of column c.
    SmallCV b[R1 / 4][R2];
    for (int pb = 0; pb < R1 / 4; ++pb)
        for (int g = 0; g < kGroups; ++g)
        {
            __m128 r0 = a[g][4 * pb].r, r1 = a[g][4 * pb + 1].r, r2 = a[g][4 * pb + 2].r, r3 = a[g][4 * pb + 3].r;
            __m128 i0 = a[g][4 * pb].i, i1 = a[g][4 * pb + 1].i, i2 = a[g][4 * pb + 2].i, i3 = a[g][4 * pb + 3].i;
            _MM_TRANSPOSE4_PS (r0, r1, r2, r3);
            _MM_TRANSPOSE4_PS (i0, i1, i2, i3);
            b[pb][4 * g] = { r0, i0 };
            b[pb][4 * g + 1] = { r1, i1 };
            b[pb][4 * g + 2] = { r2, i2 };
            b[pb][4 * g + 3] = { r3, i3 };
        }

    if constexpr (R1 == 8)
    {
        // Columns 1 to 3, four p at a time; column 0 has only factors 1.
        static constexpr SmallColumnTwiddles kCol = MakeColumnTwiddles64();
        for (int pb = 0; pb < 2; ++pb)
            for (int c = 1; c < 4; ++c)
                b[pb][c] = TwiddleProduct<Inverse> (b[pb][c], _mm_loadu_ps (kCol.cosine[pb][c]), _mm_loadu_ps (kCol.sine[pb][c]));
    }

    // Rows: output q of block pb is X[R1 q + 4 pb .. + 3].
    for (int pb = 0; pb < R1 / 4; ++pb)
    {
        if constexpr (Place == kScaleRowPass && R2 == 4)
            Butterfly4Scaled<Inverse> (b[pb], s);
        else
            SmallButterfly<R2, Inverse> (b[pb]);
    }
    for (int pb = 0; pb < R1 / 4; ++pb)
        for (int q = 0; q < R2; ++q)
        {
            SmallCV v = b[pb][q];
            if (Place == kScaleOutput)
                v = { _mm_mul_ps (v.r, s), _mm_mul_ps (v.i, s) };
            float* p = dst + 2 * (R1 * q + 4 * pb);
            const __m128 lo = _mm_unpacklo_ps (v.r, v.i), hi = _mm_unpackhi_ps (v.r, v.i);
            if (aligned)
            {
                StoreAlignedRowVector (p, lo, hi);
            }
            else if (kNarrowCopy)
            {
                // Two 8-byte halves per vector, the low half first.
                _mm_storel_pi (reinterpret_cast<__m64*> (p), lo);
                _mm_storeh_pi (reinterpret_cast<__m64*> (p + 2), lo);
                _mm_storel_pi (reinterpret_cast<__m64*> (p + 4), hi);
                _mm_storeh_pi (reinterpret_cast<__m64*> (p + 6), hi);
            }
            else
            {
                _mm_storeu_ps (p, lo);
                _mm_storeu_ps (p + 4, hi);
            }
        }
}

#ifdef __AVX__
// The AVX copy's members: each 256-bit vector holds four consecutive complex
// values of a row, interleaved. The operations per real and imaginary part
// are those of the 128-bit code above (z W as z C + z' S with C = (cos, cos),
// S = (sin, -sin) per value, z' the value with its parts swapped; rho as a
// swap and a sign-bit flip), so the results are the same bits.
static inline __m256 CxSwap (__m256 z) { return _mm256_permute_ps (z, _MM_SHUFFLE (2, 3, 0, 1)); }

template <bool Inverse>
static inline __m256 CxRho (__m256 z)
{
    // Forward (b, -a): flip the imaginary lanes after the swap; inverse (-b, a).
    const __m256 mask = Inverse ? _mm256_setr_ps (-0.0f, 0.0f, -0.0f, 0.0f, -0.0f, 0.0f, -0.0f, 0.0f)
                                : _mm256_setr_ps (0.0f, -0.0f, 0.0f, -0.0f, 0.0f, -0.0f, 0.0f, -0.0f);
    return _mm256_xor_ps (CxSwap (z), mask);
}

template <bool Inverse>
static inline void Butterfly4x256 (__m256* y)
{
    const __m256 t0 = _mm256_add_ps (y[0], y[2]), t1 = _mm256_sub_ps (y[0], y[2]);
    const __m256 t2 = _mm256_add_ps (y[1], y[3]), t3 = CxRho<Inverse> (_mm256_sub_ps (y[1], y[3]));
    y[0] = _mm256_add_ps (t0, t2);
    y[2] = _mm256_sub_ps (t0, t2);
    y[1] = _mm256_add_ps (t1, t3);
    y[3] = _mm256_sub_ps (t1, t3);
}

template <bool Inverse>
static inline void Butterfly8x256 (__m256* y)
{
    const __m256 c = _mm256_set1_ps (kHalfSqrt2);
    const __m256 s04 = _mm256_add_ps (y[0], y[4]), d04 = _mm256_sub_ps (y[0], y[4]);
    const __m256 s15 = _mm256_add_ps (y[1], y[5]), d15 = _mm256_sub_ps (y[1], y[5]);
    const __m256 s26 = _mm256_add_ps (y[2], y[6]), d62 = _mm256_sub_ps (y[6], y[2]);
    const __m256 s37 = _mm256_add_ps (y[3], y[7]), d73 = _mm256_sub_ps (y[7], y[3]);
    const __m256 e1 = _mm256_mul_ps (c, d15), e3 = _mm256_mul_ps (c, d73);
    const __m256 a = _mm256_add_ps (s04, s26), b = _mm256_sub_ps (s04, s26);
    const __m256 g = _mm256_add_ps (s37, s15), h = CxRho<Inverse> (_mm256_sub_ps (s37, s15));
    const __m256 u = _mm256_add_ps (e3, e1), v = _mm256_sub_ps (e3, e1);
    const __m256 p = _mm256_add_ps (d04, u), q = _mm256_sub_ps (d04, u);
    const __m256 r = CxRho<Inverse> (_mm256_add_ps (d62, v)), t = CxRho<Inverse> (_mm256_sub_ps (v, d62));
    y[0] = _mm256_add_ps (a, g);
    y[4] = _mm256_sub_ps (a, g);
    y[2] = _mm256_sub_ps (b, h);
    y[6] = _mm256_add_ps (b, h);
    y[1] = _mm256_sub_ps (p, r);
    y[7] = _mm256_add_ps (p, r);
    y[3] = _mm256_sub_ps (q, t);
    y[5] = _mm256_add_ps (q, t);
}

template <int R, bool Inverse>
static inline void SmallButterfly256 (__m256* y)
{
    if constexpr (R == 4)
        Butterfly4x256<Inverse> (y);
    else
        Butterfly8x256<Inverse> (y);
}

template <bool Inverse>
static inline __m256 CxTwiddle (__m256 z, __m256 wc, __m256 ws)
{
    const __m256 zc = _mm256_mul_ps (z, wc), zs = _mm256_mul_ps (CxSwap (z), ws);
    return Inverse ? _mm256_sub_ps (zc, zs) : _mm256_add_ps (zc, zs);
}

// Twiddle pairs of four values: C = (cos, cos) and S = (sin, -sin) per value.
template <int N>
struct CxTwiddlePairs
{
    float cosine[N][8];
    float sine[N][8];
};

// Pairs by [p * R2/4 + group] for the rows (value c = 4 group + lane takes
// W^(p c)); for R1 = 8, pairs 8..15 are [4 pb + c] of the columns (value
// p = 4 pb + lane of column c takes W^(p c)).
template <int R1, int R2>
static constexpr CxTwiddlePairs<R1 * R2 / 4 + 8> MakeCxTwiddles()
{
    CxTwiddlePairs<R1 * R2 / 4 + 8> t {};
    constexpr int kScale = 64 / (R1 * R2);
    for (int p = 0; p < R1; ++p)
        for (int c = 0; c < R2; ++c)
        {
            const int j = p * c * kScale, at = p * (R2 / 4) + c / 4, l = 2 * (c % 4);
            t.cosine[at][l] = t.cosine[at][l + 1] = CosFull64 (j);
            t.sine[at][l] = SinFull64 (j);
            t.sine[at][l + 1] = 0.0f - SinFull64 (j);
        }
    for (int pb = 0; pb < 2; ++pb)
        for (int c = 0; c < 4; ++c)
            for (int lane = 0; lane < 4; ++lane)
            {
                const int j = ((4 * pb + lane) * c * kScale) % 64, at = R1 * R2 / 4 + 4 * pb + c;
                t.cosine[at][2 * lane] = t.cosine[at][2 * lane + 1] = CosFull64 (j);
                t.sine[at][2 * lane] = SinFull64 (j);
                t.sine[at][2 * lane + 1] = 0.0f - SinFull64 (j);
            }
    return t;
}

template <int R1, int R2, bool Inverse, ScalePlace Place>
static inline void SmallVectorDft256 (const float* src, float* dst, float scale)
{
    static constexpr CxTwiddlePairs<R1* R2 / 4 + 8> kTw = MakeCxTwiddles<R1, R2>();
    constexpr int kGroups = R2 / 4;
    const __m256 s = _mm256_set1_ps (scale);
    const bool aligned = ((reinterpret_cast<uintptr_t> (src) | reinterpret_cast<uintptr_t> (dst)) & 31u) == 0;

    __m256 a[kGroups][R1];
    for (int r = 0; r < R1; ++r)
        for (int g = 0; g < kGroups; ++g)
        {
            const float* p = src + 2 * (R2 * r + 4 * g);
            __m256 v = aligned ? _mm256_load_ps (p) : _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm_loadu_ps (p)), _mm_loadu_ps (p + 4), 1);
            if (Place == kScaleInput)
                v = _mm256_mul_ps (v, s);
            a[g][r] = v;
        }

    for (int g = 0; g < kGroups; ++g)
    {
        SmallButterfly256<R1, Inverse> (a[g]);
        if (R1 == 8 && g == 0)
            continue;
        for (int p = 1; p < R1; ++p)
        {
            const int at = p * kGroups + g;
            a[g][p] = CxTwiddle<Inverse> (a[g][p], _mm256_loadu_ps (kTw.cosine[at]), _mm256_loadu_ps (kTw.sine[at]));
        }
    }

    // Transpose 4 x 4 blocks of complex values (64-bit elements).
    __m256 b[R1 / 4][R2];
    for (int pb = 0; pb < R1 / 4; ++pb)
        for (int g = 0; g < kGroups; ++g)
        {
            const __m256d r0 = _mm256_castps_pd (a[g][4 * pb]), r1 = _mm256_castps_pd (a[g][4 * pb + 1]);
            const __m256d r2 = _mm256_castps_pd (a[g][4 * pb + 2]), r3 = _mm256_castps_pd (a[g][4 * pb + 3]);
            const __m256d lo01 = _mm256_unpacklo_pd (r0, r1), hi01 = _mm256_unpackhi_pd (r0, r1);
            const __m256d lo23 = _mm256_unpacklo_pd (r2, r3), hi23 = _mm256_unpackhi_pd (r2, r3);
            b[pb][4 * g] = _mm256_castpd_ps (_mm256_permute2f128_pd (lo01, lo23, 0x20));
            b[pb][4 * g + 1] = _mm256_castpd_ps (_mm256_permute2f128_pd (hi01, hi23, 0x20));
            b[pb][4 * g + 2] = _mm256_castpd_ps (_mm256_permute2f128_pd (lo01, lo23, 0x31));
            b[pb][4 * g + 3] = _mm256_castpd_ps (_mm256_permute2f128_pd (hi01, hi23, 0x31));
        }

    if constexpr (R1 == 8)
    {
        for (int pb = 0; pb < 2; ++pb)
            for (int c = 1; c < 4; ++c)
            {
                const int at = R1 * R2 / 4 + 4 * pb + c;
                b[pb][c] = CxTwiddle<Inverse> (b[pb][c], _mm256_loadu_ps (kTw.cosine[at]), _mm256_loadu_ps (kTw.sine[at]));
            }
    }

    for (int pb = 0; pb < R1 / 4; ++pb)
        SmallButterfly256<R2, Inverse> (b[pb]);
    for (int pb = 0; pb < R1 / 4; ++pb)
        for (int q = 0; q < R2; ++q)
        {
            __m256 v = b[pb][q];
            if (Place == kScaleOutput)
                v = _mm256_mul_ps (v, s);
            float* p = dst + 2 * (R1 * q + 4 * pb);
            if (aligned)
            {
                _mm256_store_ps (p, v);
            }
            else
            {
                _mm_storeu_ps (p, _mm256_castps256_ps128 (v));
                _mm_storeu_ps (p + 4, _mm256_extractf128_ps (v, 1));
            }
        }
}
#endif

// The complex member of M points: vector code from 16 points on.
template <int M, bool Inverse, ScalePlace Place>
static inline void ComplexCodeletMember (const float* src, float* dst, float scale)
{
#ifdef __AVX__
    if constexpr (M == 16)
        SmallVectorDft256<4, 4, Inverse, Place> (src, dst, scale);
    else if constexpr (M == 32)
        SmallVectorDft256<4, 8, Inverse, Place> (src, dst, scale);
    else if constexpr (M == 64)
        SmallVectorDft256<8, 8, Inverse, Place> (src, dst, scale);
    else
        ComplexCodelet<M, Inverse, Place> (src, dst, scale);
    if constexpr (M >= 16)
        _mm256_zeroupper(); // no transition penalty for SSE code after the member
#else
    if constexpr (M == 16)
        SmallVectorDft<4, 4, Inverse, Place> (src, dst, scale);
    else if constexpr (M == 32)
        SmallVectorDft<4, 8, Inverse, Place> (src, dst, scale);
    else if constexpr (M == 64)
        SmallVectorDft<8, 8, Inverse, Place> (src, dst, scale);
    else
        ComplexCodelet<M, Inverse, Place> (src, dst, scale);
#endif
}
