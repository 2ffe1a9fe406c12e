// The generic routines of the vector table: plain C++ on the compiler's
// baseline, the fallback of every processor and the reference the SIMD levels
// are held against. Sums accumulate in single precision in index order so
// that results do not depend on how a compiler groups the loops.

#include "CtrvfFFTGen.h"
#include "TrvfMemory.h"
#include "TrvfVectorOps.h"

#include <cmath>
#include <cstring>

namespace
{
constexpr float kPi = 3.14159265358979323846f;
constexpr float kHalfPi = 1.57079632679489661923f;
constexpr float kTwoPi = 6.28318530717958647692f;
constexpr float kMinusInvTwoPi = -0.159154943091895335769f;
constexpr float kFindStart = 1e37f;

// A negative n counts as 0. Failure arrives as std::bad_alloc from AllocateMemory, not as a null
// pointer.
float* GenAllocFloats (int n)
{
    const size_t count = n > 0 ? static_cast<size_t> (n) : 0;
    return static_cast<float*> (AllocateMemory (count * sizeof (float), 8));
}

// Clears the caller's pointer, so a second call on the same variable does nothing.
void GenFreeFloats (void** p)
{
    if (p == nullptr)
        return;
    if (*p != nullptr)
        FreeMemory (*p);
    *p = nullptr;
}

void GenSetZero (float* p, int n)
{
    // A negative n converted to size_t would become a huge length.
    if (n > 0)
        std::memset (p, 0, static_cast<size_t> (n) * sizeof (float));
}

// The comparison is strict, so the first of several equal maxima wins: {3, 7, 7} gives 7 at index
// 1. NaN compares false and is passed over. An empty array, or one with nothing above -1e37, gives
// -1e37 at index 0.
void GenFindMax (const float* p, float* maxValue, int* maxIndex, int n)
{
    float best = -kFindStart;
    int index = 0;
    for (int i = 0; i < n; ++i)
    {
        if (p[i] > best)
        {
            best = p[i];
            index = i;
        }
    }
    *maxValue = best;
    *maxIndex = index;
}

// Mirror image of GenFindMax: the first of equal minima wins, and 1e37 at index 0 means that
// nothing smaller was found.
void GenFindMin (const float* p, float* minValue, int* minIndex, int n)
{
    float best = kFindStart;
    int index = 0;
    for (int i = 0; i < n; ++i)
    {
        if (p[i] < best)
        {
            best = p[i];
            index = i;
        }
    }
    *minValue = best;
    *minIndex = index;
}

// Divides by n without a test, so callers must rule out n = 0 first.
float Mean (const float* p, int n)
{
    float sum = 0.0f;
    for (int i = 0; i < n; ++i)
        sum += p[i];
    return sum / static_cast<float> (n);
}

// Statistics of an empty array would be 0/0; they give 0 instead so that no
// NaN reaches the signal path.
void GenComputeMean (const float* p, float* mean, int n)
{
    *mean = n > 0 ? Mean (p, n) : 0.0f;
}

// A single element has no sample deviation (n - 1 = 0); it gives 0.
void GenComputeStdDev (const float* p, float* stdDev, int n)
{
    if (n < 2)
    {
        *stdDev = 0.0f;
        return;
    }
    // The mean has to be complete before the squared deviations are summed. {2, 4, 6} has mean 4
    // and squares adding up to 8; divided by n - 1 = 2, the root is 2.
    const float mean = Mean (p, n);
    float sum = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        const float d = p[i] - mean;
        sum += d * d;
    }
    *stdDev = std::sqrt (sum / static_cast<float> (n - 1));
}

void GenComputeRms (const float* p, float* rms, int n)
{
    if (n <= 0)
    {
        *rms = 0.0f;
        return;
    }
    // Here the divisor is n, not n - 1: {3, 4} gives the root of 25 / 2, about 3.54.
    float sum = 0.0f;
    for (int i = 0; i < n; ++i)
        sum += p[i] * p[i];
    *rms = std::sqrt (sum / static_cast<float> (n));
}

void GenMaxInPlace (float* dst, const float* src, int n)
{
    // If either operand is NaN the comparison is false and src is taken, so a NaN in dst is
    // replaced while one in src is stored.
    for (int i = 0; i < n; ++i)
        dst[i] = dst[i] > src[i] ? dst[i] : src[i];
}

void GenAddInPlace (float* dst, const float* src, int n)
{
    for (int i = 0; i < n; ++i)
        dst[i] += src[i];
}

void GenAddScalar (float* dst, float c, int n)
{
    for (int i = 0; i < n; ++i)
        dst[i] += c;
}

void GenSubInPlace (float* dst, const float* src, int n)
{
    for (int i = 0; i < n; ++i)
        dst[i] -= src[i];
}

void GenMulInPlace (float* dst, const float* src, int n)
{
    for (int i = 0; i < n; ++i)
        dst[i] *= src[i];
}

void GenMulScalar (float* dst, float c, int n)
{
    for (int i = 0; i < n; ++i)
        dst[i] *= c;
}

void GenDivInPlace (float* dst, const float* src, int n)
{
    for (int i = 0; i < n; ++i)
        dst[i] /= src[i];
}

void GenMulAddInPlace (float* acc, const float* a, const float* b, int n)
{
    for (int i = 0; i < n; ++i)
    {
        const float product = a[i] * b[i];
        acc[i] += product;
    }
}

void GenAbsInPlace (float* p, int n)
{
    for (int i = 0; i < n; ++i)
        p[i] = std::fabs (p[i]);
}

void GenExpInPlace (float* p, int n)
{
    for (int i = 0; i < n; ++i)
        p[i] = std::exp (p[i]);
}

void GenSqrtInPlace (float* p, int n)
{
    for (int i = 0; i < n; ++i)
        p[i] = std::sqrt (p[i]);
}

void GenLogFloored (float* p, float threshold, float value, int n)
{
    // Elements below the threshold contribute the log of value, not of threshold; with both set to
    // 1, an input of 0.5 gives 0. NaN fails the comparison and goes into the log unchanged.
    for (int i = 0; i < n; ++i)
        p[i] = std::log (p[i] < threshold ? value : p[i]);
}

// An empty input gives 0, the starting sum.
void GenDotProduct (const float* a, const float* b, float* result, int n)
{
    float sum = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        const float product = a[i] * b[i];
        sum += product;
    }
    *result = sum;
}

// An element equal to the threshold stays, and so does NaN; GenReplaceAbove treats both in the
// same way.
void GenReplaceBelow (float* p, float threshold, float value, int n)
{
    for (int i = 0; i < n; ++i)
        if (p[i] < threshold)
            p[i] = value;
}

void GenReplaceAbove (float* p, float threshold, float value, int n)
{
    for (int i = 0; i < n; ++i)
        if (p[i] > threshold)
            p[i] = value;
}

// Below two floats there is no room for the two real values, so nothing is
// written (the arrays may be empty).
void GenPackSpectrum (float* packed, const float* re, const float* im, int n)
{
    if (n < 2)
        return;
    // re holds n/2 + 1 values, while im starts at bin 1, hence im[k - 1]. The two purely real bins
    // share the first pair: n = 8 packs re0, re4, re1, im0, re2, im1, re3, im2.
    const int half = n / 2;
    packed[0] = re[0];
    packed[1] = re[half];
    for (int k = 1; k < half; ++k)
    {
        packed[2 * k] = re[k];
        packed[2 * k + 1] = im[k - 1];
    }
}

void GenUnpackSpectrum (float* re, float* im, const float* packed, int n)
{
    if (n < 2)
        return;
    // The outputs must not overlap packed: from n = 4 on, re[1] is written before packed[1] is
    // read for re[half].
    const int half = n / 2;
    for (int k = 1; k < half; ++k)
    {
        re[k] = packed[2 * k];
        im[k - 1] = packed[2 * k + 1];
    }
    re[0] = packed[0];
    re[half] = packed[1];
}

// Addition works on each float alone, so the first pair, with its two real values, needs no
// special case. The call goes through the table and uses whichever AddInPlace is installed.
void GenComplexAddInPlace (float* dst, const float* src, int nBins)
{
    if (nBins > 0)
        TrvfVectorOps.AddInPlace (dst, src, 2 * nBins);
}

void GenComplexMulInPlace (float* dst, const float* src, int nBins)
{
    if (nBins <= 0)
        return;
    // The first pair holds two independent real values, the bins at frequency 0 and n/2. A complex
    // product would mix them, so each is multiplied on its own.
    dst[0] *= src[0];
    dst[1] *= src[1];
    for (int k = 1; k < nBins; ++k)
    {
        // All four parts are read before dst is written, since the imaginary result still needs
        // the old real part. (1 + 2i)(3 + 4i) gives 3 - 8 = -5 and 4 + 6 = 10.
        const float dr = dst[2 * k], di = dst[2 * k + 1];
        const float sr = src[2 * k], si = src[2 * k + 1];
        const float rr = dr * sr, ii = di * si;
        const float ri = dr * si, ir = sr * di;
        dst[2 * k] = rr - ii;
        dst[2 * k + 1] = ri + ir;
    }
}

// Gives its table entry something callable, so it can be called without a null test.
void GenNoOperation() {}

void GenComputePhase (float* phase, const float* packed, int nBins)
{
    if (nBins <= 0)
        return;
    // The value at frequency 0 is real; its phase is taken as pi whatever its sign.
    phase[0] = kPi;
    // Starts at 1 because packed[1] is the real value at n/2, not an imaginary part; that value
    // gets no phase in the output.
    for (int k = 1; k < nBins; ++k)
    {
        const float re = packed[2 * k], im = packed[2 * k + 1];
        // A purely imaginary bin is answered directly, with the sign of im as
        // atan2 gives it; a NaN im takes +pi/2.
        if (re == 0.0f && im != 0.0f)
            phase[k] = im < 0.0f ? -kHalfPi : kHalfPi;
        else
            phase[k] = std::atan2 (im, re);
    }
}

void GenComplexMulAddInPlace (float* acc, const float* a, const float* b, int nBins)
{
    if (nBins <= 0)
        return;
    // The first pair is accumulated as two separate real products, as in GenComplexMulInPlace.
    const float p0 = a[0] * b[0], p1 = a[1] * b[1];
    acc[0] += p0;
    acc[1] += p1;
    for (int k = 1; k < nBins; ++k)
    {
        const float ar = a[2 * k], ai = a[2 * k + 1];
        const float br = b[2 * k], bi = b[2 * k + 1];
        const float rr = ar * br, ii = ai * bi;
        const float ri = ar * bi, ir = br * ai;
        const float re = rr - ii, im = ri + ir;
        acc[2 * k] += re;
        acc[2 * k + 1] += im;
    }
}

// Increasing k is safe in place: bin k is read from 2k and 2k+1, above every
// index already written.
void GenComputeMagnitude (float* mag, const float* packed, int nBins)
{
    if (nBins <= 0)
        return;
    // Only the value at frequency 0 is used from the first pair; the one at n/2 in packed[1] is
    // left out of the result.
    mag[0] = std::fabs (packed[0]);
    for (int k = 1; k < nBins; ++k)
    {
        const float re = packed[2 * k], im = packed[2 * k + 1];
        const float rr = re * re, ii = im * im;
        mag[k] = std::sqrt (rr + ii);
    }
}

// n counts floats here, not bins. Index 1 keeps its sign because it holds the real value at n/2,
// so n = 8 negates indices 3, 5 and 7. Below 4 there is no complex bin to change.
void GenConjugateInPlace (float* packed, int n)
{
    if (n < 4)
        return;
    const int half = n / 2;
    for (int k = 1; k < half; ++k)
        packed[2 * k + 1] = -packed[2 * k + 1];
}

// Brings each angle into the range above -pi up to and including pi, apart from rounding, by
// adding whole turns. The floor of the negated quotient puts pi itself at the closed end. For 4.0,
// a is 7.14 and scaled -1.14, so k = -2 and the result is 7.14 - 12.57 + 3.14 = -2.28, which is 4
// - 2 pi.
void GenWrapPhase (float* dst, const float* src, int n)
{
    for (int i = 0; i < n; ++i)
    {
        const float a = src[i] + kPi;
        const float scaled = a * kMinusInvTwoPi;
        const float k = std::floor (scaled);
        const float turns = k * kTwoPi;
        dst[i] = (turns + a) + kPi;
    }
}

// x[i] is read once, so the routine stays right when sinOut is x itself.
void GenComputeSinCos (float* sinOut, float* cosOut, const float* x, int n)
{
    for (int i = 0; i < n; ++i)
    {
        const float v = x[i];
        sinOut[i] = std::sin (v);
        cosOut[i] = std::cos (v);
    }
}
} // namespace

// Gives the table a complete set of routines on which a SIMD level then overwrites the entries it
// has kernels for. It writes the shared table without a lock of its own; SetupVectorOps holds the
// mutex around the call.
int InstallVectorOpsGen()
{
    TrvfVectorOps_t& t = TrvfVectorOps;
    t.AllocFloats = GenAllocFloats;
    // The AVX level replaces AllocFloats but not this entry, so its blocks are released here too
    // and must be acceptable to FreeMemory.
    t.FreeFloats = GenFreeFloats;
    t.SetZero = GenSetZero;
    t.FindMax = GenFindMax;
    t.FindMin = GenFindMin;
    t.ComputeMean = GenComputeMean;
    t.ComputeStdDev = GenComputeStdDev;
    t.ComputeRms = GenComputeRms;
    t.MaxInPlace = GenMaxInPlace;
    t.AddInPlace = GenAddInPlace;
    t.AddScalar = GenAddScalar;
    t.SubInPlace = GenSubInPlace;
    t.MulInPlace = GenMulInPlace;
    t.MulScalar = GenMulScalar;
    t.DivInPlace = GenDivInPlace;
    t.MulAddInPlace = GenMulAddInPlace;
    t.AbsInPlace = GenAbsInPlace;
    t.ExpInPlace = GenExpInPlace;
    t.SqrtInPlace = GenSqrtInPlace;
    t.LogFloored = GenLogFloored;
    t.DotProduct = GenDotProduct;
    t.ReplaceBelow = GenReplaceBelow;
    t.ReplaceAbove = GenReplaceAbove;
    t.PackSpectrum = GenPackSpectrum;
    t.UnpackSpectrum = GenUnpackSpectrum;
    t.ComplexAddInPlace = GenComplexAddInPlace;
    t.ComplexMulInPlace = GenComplexMulInPlace;
    t.NoOperation = GenNoOperation;
    t.ComputePhase = GenComputePhase;
    t.ComplexMulAddInPlace = GenComplexMulAddInPlace;
    t.ComputeMagnitude = GenComputeMagnitude;
    t.ConjugateInPlace = GenConjugateInPlace;
    t.WrapPhase = GenWrapPhase;
    t.ComputeSinCos = GenComputeSinCos;
    t.CreateFFT = CreateFFTGen;
    t.DestroyFFT = DestroyFFTGen;
    return kCpuLevelGeneric;
}
