/*
 * The n real samples are treated as n/2 complex points, transformed in place, and separated into
 * real-signal bins by a pass over mirrored pairs. Going forward, ComputeRealFFT permutes, runs the
 * butterflies and then separates; going back, it merges the bins first, then permutes and runs the
 * butterflies. All stages share one twiddle table in bit-reversed order, with the weights of the
 * separating pass stored right behind it. The butterfly stages expect permuted input and do not
 * check their sizes, so the order of calls and the size test in ComputeRealFFT matter.
 */
#include "TrvfRealFft.h"

#include <cmath>

namespace
{
struct Complex
{
    float re;
    float im;
};

inline Complex Mul (Complex u, Complex v)
{
    return { u.re * v.re - u.im * v.im, u.re * v.im + u.im * v.re };
}

inline void Store (float* a, int j, Complex v)
{
    a[j] = v.re;
    a[j + 1] = v.im;
}

// The four partial sums of a radix-4 butterfly on the points at j, j + l,
// j + 2l and j + 3l (float indices; a point is a (re, im) pair).
struct Radix4
{
    int j, j1, j2, j3;
    Complex sum; // x0 + x2
    Complex t2; // x0 - x2
    Complex t1; // x1 + i x3
    Complex t3; // x1 - i x3
};

// Reads all eight floats into locals before the caller stores anything, which is what lets the
// butterflies write back to the same four points.
inline Radix4 LoadRadix4 (const float* a, int j, int l)
{
    Radix4 r;
    r.j = j;
    r.j1 = j + l;
    r.j2 = r.j1 + l;
    r.j3 = r.j2 + l;
    const float x0r = a[j] + a[r.j1];
    const float x0i = a[j + 1] + a[r.j1 + 1];
    const float x1r = a[j] - a[r.j1];
    const float x1i = a[j + 1] - a[r.j1 + 1];
    const float x2r = a[r.j2] + a[r.j3];
    const float x2i = a[r.j2 + 1] + a[r.j3 + 1];
    const float x3r = a[r.j2] - a[r.j3];
    const float x3i = a[r.j2 + 1] - a[r.j3 + 1];
    r.sum = { x0r + x2r, x0i + x2i };
    r.t2 = { x0r - x2r, x0i - x2i };
    // Multiplying by i turns (re, im) into (-im, re), so x1 + i x3 needs additions only.
    r.t1 = { x1r - x3i, x1i + x3r };
    r.t3 = { x1r + x3i, x1i - x3r };
    return r;
}

// Twiddles 1, 1, 1.
inline void ButterflyPlain (float* a, int j, int l)
{
    const Radix4 r = LoadRadix4 (a, j, l);
    Store (a, r.j, r.sum);
    Store (a, r.j2, r.t2);
    Store (a, r.j1, r.t1);
    Store (a, r.j3, r.t3);
}

// Twiddles i, s(1 + i), s(-1 + i) with s = cos(pi/4): cheaper than the
// general products and exact for the factor i.
inline void ButterflyEighth (float* a, int j, int l, float s)
{
    const Radix4 r = LoadRadix4 (a, j, l);
    Store (a, r.j, r.sum);
    Store (a, r.j2, { -r.t2.im, r.t2.re });
    Store (a, r.j1, { s * (r.t1.re - r.t1.im), s * (r.t1.re + r.t1.im) });
    Store (a, r.j3, { s * (-r.t3.im - r.t3.re), s * (-r.t3.im + r.t3.re) });
}

inline void ButterflyTwiddled (float* a, int j, int l, Complex u1, Complex u2, Complex u3)
{
    const Radix4 r = LoadRadix4 (a, j, l);
    Store (a, r.j, r.sum);
    Store (a, r.j2, Mul (u2, r.t2));
    Store (a, r.j1, Mul (u1, r.t1));
    Store (a, r.j3, Mul (u3, r.t3));
}

// The twiddle triples of the two halves of each block after the first.
struct Twiddles
{
    Complex u1, u2, u3;
};

// The table order makes the angle of wk1 half that of wk2. The third factor, at three times the
// angle of wk1, then follows from cos 3t = cos t - 2 sin 2t sin t and sin 3t = 2 sin 2t cos t -
// sin t, without a table entry of its own. With wk2 at 45 degrees, wk1 is at 22.5 and wk3 at 67.5.
inline Twiddles LowerHalfTwiddles (const float* w, int k1, int k2)
{
    const Complex wk2 = { w[k1], w[k1 + 1] };
    const Complex wk1 = { w[k2], w[k2 + 1] };
    const Complex wk3 = { wk1.re - 2.0f * wk2.im * wk1.im, 2.0f * wk2.im * wk1.re - wk1.im };
    return { wk1, wk2, wk3 };
}

// The next table entry lies 45 degrees beyond the wk1 of the lower half, so its square is i times
// wk2, which is the second factor returned here. With wk2 at 45 degrees the three angles are 67.5,
// 135 and 202.5.
inline Twiddles UpperHalfTwiddles (const float* w, int k1, int k2)
{
    const Complex wk2 = { w[k1], w[k1 + 1] };
    const Complex wk1 = { w[k2 + 2], w[k2 + 3] };
    const Complex wk3 = { wk1.re - 2.0f * wk2.re * wk1.im, 2.0f * wk2.re * wk1.re - wk1.im };
    return { wk1, { -wk2.im, wk2.re }, wk3 };
}

inline void SwapPoints (float* a, int p, int q)
{
    const float re = a[p];
    const float im = a[p + 1];
    a[p] = a[q];
    a[p + 1] = a[q + 1];
    a[q] = re;
    a[q + 1] = im;
}

// The stages before the last one are shared by both directions.
int RunLeadingStages (int n, float* a, const float* w)
{
    // l is the distance in floats between the points of the next butterfly. It ends at n/4, which
    // leaves a radix-4 pass, or at n/2, which leaves a radix-2 pass: n = 32 stops at 8, while n =
    // 64 runs one middle stage and stops at 32.
    int l = 2;
    if (n > 8)
    {
        ButterflyFirstStage (n, a, w);
        l = 8;
        while (4 * l < n)
        {
            ButterflyMiddleStage (n, l, a, w);
            l *= 4;
        }
    }
    return l;
}

bool IsValidSize (int n)
{
    return n >= 4 && (n & (n - 1)) == 0;
}
} // namespace

void InitTwiddleTable (int nw, int* work, float* w)
{
    work[0] = nw;
    // The weights start at twiddles + nw, so a new nw moves them. Resetting their size to 1 makes
    // ComputeRealFFT rebuild them for any n above 4; n = 4 uses none.
    work[1] = 1;
    // Such a table serves n up to 8, where RunLeadingStages skips the stages that read w.
    if (nw <= 2)
        return;

    const int h = nw / 2;
    const float delta = std::atan (1.0f) / (float) h;
    w[0] = 1.0f;
    w[1] = 0.0f;
    w[h] = std::cos (delta * (float) h);
    w[h + 1] = w[h];
    if (h > 2)
    {
        // One sine and cosine pair fills two points, at angle t and at 90 degrees - t. For nw = 8
        // the points lie at 0, 22.5, 45 and 67.5 degrees, and the permutation reorders them to 0,
        // 45, 22.5 and 67.5. With h = 2 the two points are already in order.
        for (int j = 2; j < h; j += 2)
        {
            const float x = std::cos (delta * (float) j);
            const float y = std::sin (delta * (float) j);
            w[j] = x;
            w[j + 1] = y;
            w[nw - j] = y;
            w[nw - j + 1] = x;
        }
        BitReversePermute (nw, work + 2, w);
    }
}

// For k from 1 to nc - 1, c[k] is half the cosine of k * 90 / nc degrees; the upper half is filled
// from sines. c[0] is not halved, and the real passes do not read it, since their index stays
// between 1 and nc - 1.
void InitRealWeightTable (int nc, int* work, float* c)
{
    work[1] = nc;
    if (nc <= 1)
        return;

    const int h = nc / 2;
    const float delta = std::atan (1.0f) / (float) h;
    c[0] = std::cos (delta * (float) h);
    c[h] = 0.5f * c[0];
    for (int j = 1; j < h; ++j)
    {
        c[j] = 0.5f * std::cos (delta * (float) j);
        c[nc - j] = 0.5f * std::sin (delta * (float) j);
    }
}

// n counts floats, so n/2 points are reordered. The offsets list holds bit-reversed starts for
// groups of points, and combining two of them gives both ends of a swap, so a table of m entries
// suffices. For n = 16 it is {0, 8}, and the swaps exchange points 1 and 4, then 3 and 6.
void BitReversePermute (int n, int* offsets, float* a)
{
    offsets[0] = 0;
    int l = n;
    int m = 1;
    while (8 * m < l)
    {
        l /= 2;
        for (int j = 0; j < m; ++j)
            offsets[m + j] = offsets[j] + l;
        m *= 2;
    }
    const int m2 = 2 * m;

    // True when the number of points is a power of four, such as 4 or 16. Each pair of groups then
    // needs four swaps instead of two, and each group also has one swap within itself.
    if (8 * m == l)
    {
        for (int k = 0; k < m; ++k)
        {
            // j stays below k so that each pair is exchanged once; a second exchange would undo
            // the first.
            for (int j = 0; j < k; ++j)
            {
                int j1 = 2 * j + offsets[k];
                int k1 = 2 * k + offsets[j];
                SwapPoints (a, j1, k1);
                j1 += m2;
                k1 += 2 * m2;
                SwapPoints (a, j1, k1);
                j1 += m2;
                k1 -= m2;
                SwapPoints (a, j1, k1);
                j1 += m2;
                k1 += 2 * m2;
                SwapPoints (a, j1, k1);
            }
            const int j1 = 2 * k + m2 + offsets[k];
            SwapPoints (a, j1, j1 + m2);
        }
    }
    else
    {
        for (int k = 1; k < m; ++k)
        {
            for (int j = 0; j < k; ++j)
            {
                int j1 = 2 * j + offsets[k];
                int k1 = 2 * k + offsets[j];
                SwapPoints (a, j1, k1);
                j1 += m2;
                k1 += m2;
                SwapPoints (a, j1, k1);
            }
        }
    }
}

void ButterflyFirstStage (int n, float* a, const float* w)
{
    // Because of the bit-reversed order, w[2] is cos(pi/4) whatever the table size.
    const float s = w[2];
    ButterflyPlain (a, 0, 2);
    ButterflyEighth (a, 8, 2, s);

    int k1 = 0;
    for (int j = 16; j < n; j += 16)
    {
        // k1 moves one complex entry per 16 floats and k2 two, which keeps the half-angle relation
        // that both twiddle helpers rely on.
        k1 += 2;
        const int k2 = 2 * k1;
        const Twiddles lower = LowerHalfTwiddles (w, k1, k2);
        ButterflyTwiddled (a, j, 2, lower.u1, lower.u2, lower.u3);
        const Twiddles upper = UpperHalfTwiddles (w, k1, k2);
        ButterflyTwiddled (a, j + 8, 2, upper.u1, upper.u2, upper.u3);
    }
}

// Does the work of the first stage with points l floats apart, so each twiddle triple serves a run
// of l/2 butterflies. m is the length of one half block, and the first two halves use the cheaper
// fixed factors.
void ButterflyMiddleStage (int n, int l, float* a, const float* w)
{
    const int m = 4 * l;
    const float s = w[2];
    for (int j = 0; j < l; j += 2)
        ButterflyPlain (a, j, l);
    for (int j = m; j < l + m; j += 2)
        ButterflyEighth (a, j, l, s);

    int k1 = 0;
    for (int k = 2 * m; k < n; k += 2 * m)
    {
        k1 += 2;
        const int k2 = 2 * k1;
        const Twiddles lower = LowerHalfTwiddles (w, k1, k2);
        for (int j = k; j < l + k; j += 2)
            ButterflyTwiddled (a, j, l, lower.u1, lower.u2, lower.u3);
        const Twiddles upper = UpperHalfTwiddles (w, k1, k2);
        for (int j = k + m; j < l + k + m; j += 2)
            ButterflyTwiddled (a, j, l, upper.u1, upper.u2, upper.u3);
    }
}

void ComplexFFTForward (int n, float* a, const float* w)
{
    const int l = RunLeadingStages (n, a, w);
    if (4 * l == n)
    {
        for (int j = 0; j < l; j += 2)
            ButterflyPlain (a, j, l);
    }
    else
    {
        for (int j = 0; j < l; j += 2)
        {
            const int j1 = j + l;
            // Both differences are taken before the sums overwrite a[j] and a[j + 1].
            const float dr = a[j] - a[j1];
            const float di = a[j + 1] - a[j1 + 1];
            a[j] += a[j1];
            a[j + 1] += a[j1 + 1];
            a[j1] = dr;
            a[j1 + 1] = di;
        }
    }
}

void ComplexFFTInverse (int n, float* a, const float* w)
{
    const int l = RunLeadingStages (n, a, w);
    // The last pass works on conjugated partial sums and so delivers the
    // conjugated transform, which with the real pre-pass is the inverse.
    if (4 * l == n)
    {
        for (int j = 0; j < l; j += 2)
        {
            const int j1 = j + l;
            const int j2 = j1 + l;
            const int j3 = j2 + l;
            const float x0r = a[j] + a[j1];
            const float x0i = -a[j + 1] - a[j1 + 1];
            const float x1r = a[j] - a[j1];
            const float x1i = -a[j + 1] + a[j1 + 1];
            const float x2r = a[j2] + a[j3];
            const float x2i = a[j2 + 1] + a[j3 + 1];
            const float x3r = a[j2] - a[j3];
            const float x3i = a[j2 + 1] - a[j3 + 1];
            a[j] = x0r + x2r;
            a[j + 1] = x0i - x2i;
            a[j2] = x0r - x2r;
            a[j2 + 1] = x0i + x2i;
            a[j1] = x1r - x3i;
            a[j1 + 1] = x1i - x3r;
            a[j3] = x1r + x3i;
            a[j3 + 1] = x1i + x3r;
        }
    }
    else
    {
        // The conjugate is taken of the sum and of the difference, so an
        // imaginary part that cancels exactly comes out as -0.
        for (int j = 0; j < l; j += 2)
        {
            const int j1 = j + l;
            const float dr = a[j] - a[j1];
            const float di = -(a[j + 1] - a[j1 + 1]);
            a[j] += a[j1];
            a[j + 1] = -(a[j + 1] + a[j1 + 1]);
            a[j1] = dr;
            a[j1 + 1] = di;
        }
    }
}

void RealForwardPostProcess (int n, float* a, int nc, const float* c)
{
    const int m = n / 2;
    // Stride through a weight table that may have been built for a longer transform: n = 16 with
    // nc = 16 gives ks = 4 and reads entries 4, 8 and 12.
    const int ks = 2 * nc / m;
    int kk = 0;
    // Point j/2 is combined with its mirror at n - j. Points 0 and n/4 are their own mirrors and
    // are left to ComputeRealFFT.
    for (int j = 2; j < m; j += 2)
    {
        const int k = n - j;
        kk += ks;
        const float wkr = 0.5f - c[nc - kk];
        const float wki = c[kk];
        const float xr = a[j] - a[k];
        const float xi = a[j + 1] + a[k + 1];
        const float yr = wkr * xr - wki * xi;
        const float yi = wkr * xi + wki * xr;
        a[j] -= yr;
        // Subtracting the old imaginary part also conjugates the bin, which gives the negative
        // exponent of the forward transform.
        a[j + 1] = yi - a[j + 1];
        a[k] += yr;
        a[k + 1] = yi - a[k + 1];
    }
}

void RealInversePreProcess (int n, float* a, int nc, const float* c)
{
    // The loop works on mirrored pairs, so the signs of points 0 and n/4 are changed separately,
    // here and after it.
    a[1] = -a[1];
    const int m = n / 2;
    const int ks = 2 * nc / m;
    int kk = 0;
    for (int j = 2; j < m; j += 2)
    {
        const int k = n - j;
        kk += ks;
        const float wkr = 0.5f - c[nc - kk];
        const float wki = c[kk];
        const float xr = a[j] - a[k];
        const float xn = -(a[j + 1] + a[k + 1]);
        const float yr = wki * xn + wkr * xr;
        const float yi = wkr * xn - wki * xr;
        a[j] -= yr;
        a[j + 1] += yi;
        a[k] += yr;
        a[k + 1] += yi;
    }
    // In an inverse call this cancels the sign change that ComputeRealFFT made on entry.
    a[m + 1] = -a[m + 1];
}

void ComputeRealFFT (int n, int direction, float* a, int* bitReverseWork, float* twiddles)
{
    if (! IsValidSize (n) || a == nullptr || bitReverseWork == nullptr || twiddles == nullptr)
        return;

    // The imaginary part of bin n/4 is left alone by the real passes; its sign
    // is fixed here so that both directions use the exp(-2 pi i jk/n) convention.
    if (direction < 0)
        a[n / 2 + 1] = -a[n / 2 + 1];

    int nw = bitReverseWork[0];
    // Tables grow but do not shrink. A larger one also serves a smaller n, because bit-reversed
    // twiddles begin with the same angles at every size and the weights are read with a stride.
    if (n > 4 * nw)
    {
        nw = n / 4;
        InitTwiddleTable (nw, bitReverseWork, twiddles);
    }
    int nc = bitReverseWork[1];
    if (n > 4 * nc)
    {
        nc = n / 4;
        InitRealWeightTable (nc, bitReverseWork, twiddles + nw);
    }

    if (direction >= 0)
    {
        if (n > 4)
        {
            BitReversePermute (n, bitReverseWork + 2, a);
            ComplexFFTForward (n, a, twiddles);
            RealForwardPostProcess (n, a, nc, twiddles + nw);
        }
        else
        {
            ComplexFFTForward (4, a, twiddles);
        }
        // Point 0 holds the sum of the even samples in a[0] and of the odd ones in a[1]. Their sum
        // is X(0) and their difference X(n/2), so the difference must be saved before a[0]
        // changes.
        const float difference = a[0] - a[1];
        a[0] += a[1];
        a[1] = difference;
        if (direction > 0)
            a[n / 2 + 1] = -a[n / 2 + 1];
    }
    else
    {
        // Recovers half the even and odd sums: X(0) = 10 and X(n/2) = 2 give a[1] = 4, then a[0] =
        // 6. The second line depends on the new a[1].
        a[1] = 0.5f * (a[0] - a[1]);
        a[0] -= a[1];
        if (n > 4)
        {
            RealInversePreProcess (n, a, nc, twiddles + nw);
            BitReversePermute (n, bitReverseWork + 2, a);
            ComplexFFTInverse (n, a, twiddles);
        }
        else
        {
            // With two complex points the factors are just 1 and -1, so the forward pass is its
            // own inverse up to scale.
            ComplexFFTForward (4, a, twiddles);
        }
    }
}
