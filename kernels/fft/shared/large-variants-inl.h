// Complex transform variants of the copies beside the paths the real FFT
// takes: split-complex forms (separate real and imaginary arrays) of the
// medium and block transforms, and the two pieces of an 8n-point transform
// (four n-point sub-transforms of decimated sequences, then one radix-8 pass).
// They read the medium path's bit-reversal and radix twiddle tables. Included
// inside a copy's namespace after large-fft-inl.h; the AVX copy uses only the
// split-complex forms (its block transform reads the medium table too).

// Natural index i -> bit-reversed position, from the medium path's table
// (entry a = 2 rev(a) over k - 2 bits): the two low bits of i become the top.
static inline int64_t ReversedIndex (int64_t i, int64_t n, const int32_t* table)
{
    static const int kRev2[4] = { 0, 2, 1, 3 };
    return kRev2[i & 3] * (n / 4) + table[i >> 2] / 2;
}

// The 8-point transform in registers, for the split forms of 8 points.
template <bool Inv>
static void Direct8 (const float* re, const float* im, float* outRe, float* outIm)
{
    const double sign = Inv ? 1.0 : -1.0;
    // exp(sign 2 pi i q / 8) for q = 0 .. 7, as the library's constants.
    static const float kC = 0.707106769f;
    const float cosq[8] = { 1.0f, kC, 0.0f, -kC, -1.0f, -kC, 0.0f, kC };
    const float sinq[8] = { 0.0f, kC, 1.0f, kC, 0.0f, -kC, -1.0f, -kC };
    float xr[8], xi[8];
    for (int j = 0; j < 8; ++j)
    {
        xr[j] = re[j];
        xi[j] = im[j];
    }
    for (int k = 0; k < 8; ++k)
    {
        float sr = 0.0f, si = 0.0f;
        for (int j = 0; j < 8; ++j)
        {
            const int q = (j * k) & 7;
            const float c = cosq[q];
            const float s = float (sign) * sinq[q];
            sr += xr[j] * c - xi[j] * s;
            si += xr[j] * s + xi[j] * c;
        }
        outRe[k] = sr;
        outIm[k] = si;
    }
}

// Fewer than 16 values of a split pair, transformed in place on the stack:
// bit-reversed order in when the input is, natural order out.
template <bool Inv>
static void SmallSplit (const float* srcRe, const float* srcIm, float* dstRe, float* dstIm, int64_t n, bool reverse)
{
    float tmp[32];
    const int bits = Log2 (n);
    for (int64_t i = 0; i < n; ++i)
    {
        const int64_t r = reverse ? int64_t (ReverseBits (uint32_t (i), bits)) : i;
        tmp[2 * r] = srcRe[i];
        tmp[2 * r + 1] = srcIm[i];
    }
    SmallBlockTransform<Inv> (tmp, n);
    for (int64_t i = 0; i < n; ++i)
    {
        dstRe[i] = tmp[2 * i];
        dstIm[i] = tmp[2 * i + 1];
    }
}

// A count that is not a power of two, or above kLargestBlock, is no length to
// transform: the split forms leave their arrays as they are. Below 8 values
// they transform directly, without tables or work.
template <bool Inv>
static void MediumSplit (const float* srcRe, const float* srcIm, float* dstRe, float* dstIm, int64_t n, const float* tw, const int32_t* table, float* work)
{
    if (n == 8)
    {
        Direct8<Inv> (srcRe, srcIm, dstRe, dstIm);
        return;
    }
    if (! IsPowerOfTwo (n) || n > kLargestBlock)
        return;
    if (n < 8)
    {
        SmallSplit<Inv> (srcRe, srcIm, dstRe, dstIm, n, true);
        return;
    }
    // The source is read completely here, so the destination may be the source.
    for (int64_t i = 0; i < n; ++i)
    {
        const int64_t r = ReversedIndex (i, n, table);
        work[2 * r] = srcRe[i];
        work[2 * r + 1] = srcIm[i];
    }
    BlockTransform<Inv> (work, n, tw, work, 1);
    for (int64_t i = 0; i < n; ++i)
    {
        dstRe[i] = work[2 * i];
        dstIm[i] = work[2 * i + 1];
    }
}

// Below 16 values directly, without tables or work.
template <bool Inv>
static void BlockSplit (float* re, float* im, int64_t n, const float* tw, float* work)
{
    if (! IsPowerOfTwo (n) || n > kLargestBlock)
        return;
    if (n < 16)
    {
        SmallSplit<Inv> (re, im, re, im, n, false);
        return;
    }
    for (int64_t i = 0; i < n; ++i)
    {
        work[2 * i] = re[i];
        work[2 * i + 1] = im[i];
    }
    BlockTransform<Inv> (work, n, tw, work, 1);
    for (int64_t i = 0; i < n; ++i)
    {
        re[i] = work[2 * i];
        im[i] = work[2 * i + 1];
    }
}

// Block t (values t n .. t n + n - 1, split blocks) = n-point transform of
// y_t[l] = value 8 l + t of the source, t = 0 .. 3. Only source values whose
// index modulo 8 is 0 to 3 are read.
template <bool Inv>
static void SubTransforms (const float* srcRe, const float* srcIm, int srcStride, float* dst, int64_t n, const float* tw, const int32_t* table, float* work)
{
    const bool inDst = (reinterpret_cast<uintptr_t> (dst) & 15u) == 0 && dst != srcRe;
    float* buf = inDst ? dst : work;
    for (int t = 0; t < 4; ++t)
        for (int64_t l = 0; l < n; ++l)
        {
            const int64_t r = ReversedIndex (l, n, table);
            buf[2 * (t * n + r)] = srcRe[srcStride * (8 * l + t)];
            buf[2 * (t * n + r) + 1] = srcIm[srcStride * (8 * l + t)];
        }
    for (int t = 0; t < 4; ++t)
        BlockTransform<Inv> (buf + 2 * t * n, n, tw, buf + 2 * t * n, 0);
    if (buf != dst)
        for (int64_t f = 0; f < 8 * n; ++f)
            dst[f] = buf[f];
}

// dst[k + q L] = sum over r of exp(-+2 pi i r q / 8) W^(r k) B_r[k] for k below
// count, with W = exp(-2 pi i / (8 L)) from the final-pass slice (L/4 groups
// of 7 x (4 real, 4 imaginary) factors).
template <bool Inv>
static void FinalRadix8 (const float* src, float* dstRe, float* dstIm, bool interleaved, int64_t L, int64_t count, const float* tw)
{
    for (int64_t k = 0; k < count; k += kLanes)
    {
        const float* t = tw + (k / kLanes) * 14 * kLanes;
        CV b[8];
        b[0] = CLoad (src + 2 * k);
        for (int r = 1; r < 8; ++r)
            b[r] = CMul<Inv> (CLoad (src + 2 * (r * L + k)), t + (r - 1) * 2 * kLanes);
        CV x[8];
        Radix8Butterfly<Inv> (b, x);
        for (int q = 0; q < 8; ++q)
        {
            if (interleaved)
            {
                VStoreInterleaved (dstRe + 2 * (k + q * L), x[q].re, x[q].im);
            }
            else
            {
                VStore (dstRe + k + q * L, x[q].re);
                VStore (dstIm + k + q * L, x[q].im);
            }
        }
    }
}
