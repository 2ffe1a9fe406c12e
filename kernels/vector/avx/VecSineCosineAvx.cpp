/*
 * Computes sine and cosine of a float array together, eight elements a pass and the rest singly.
 * Each element is reduced by the nearest multiple of pi, and one odd polynomial in double gives
 * both results, with signs set from the remainder and the parity of that multiple. Magnitudes
 * above the fast limit go to the shared element routine instead, which can also change the
 * returned status. The rounding mode has to be round-to-nearest throughout and is put back at the
 * end.
 */
#include "VecSineCosine.h"

#include <cstdint>
#include <cstring>
#include <immintrin.h>

namespace kernels::avx
{
#include "shared/sincos-inl.h"

// Fast path of this copy: reduction by pi, one odd polynomial of degree 9
// for both results (the cosine is the sine a quarter turn away).
static constexpr float kInvPi = 0.31830987334251404f;
static constexpr float kFastLimit = 10000.0f;
// The two parts add up to pi. Subtracting them one after the other keeps digits of the remainder
// that a single rounded pi would lose.
static constexpr double kPiPart1 = 3.1415926535846666;
static constexpr double kPiPart2 = 5.126688303189038e-12;
static constexpr double kHalfPi = 1.5707963267948966;
static constexpr double kT1 = -0.1666665955042783, kT2 = 0.00833306624608569, kT3 = -0.00019809602902257352, kT4 = 2.605780638722852e-06;

// Approximates sin(u) for u within about a quarter turn of zero; both callers reduce their
// argument to that range first.
static inline double OddPolynomial (double u)
{
    const double w = u * u;
    return u + u * (w * (kT1 + w * (kT2 + w * (kT3 + w * kT4))));
}

static inline void AvxFastElement (float x, float* sinOut, float* cosOut)
{
    // Adding and subtracting the constant rounds the quotient to a whole number k, and the lowest
    // bit of t holds its parity. For x = 4 the quotient 1.273 gives k = 1 and r = 0.858; k is odd,
    // so the sine is -sin(0.858) = -0.757.
    const float t = x * kInvPi + kRoundFloat;
    const float k = t - kRoundFloat;
    const double kd = k;
    const double r = (static_cast<double> (x) - kd * kPiPart1) - kd * kPiPart2;
    const bool negative = r < 0.0 || (r == 0.0 && (FloatBits (static_cast<float> (r)) >> 31) != 0);
    // Shifting towards zero keeps rq within the polynomial's range. For r = 1, rq = -0.571 and the
    // cosine is -sin(-0.571) = 0.540.
    const double rq = r - (negative ? -kHalfPi : kHalfPi);
    double s = OddPolynomial (r);
    double c = negative ? OddPolynomial (rq) : -OddPolynomial (rq);
    if (FloatBits (t) & 1)
    {
        s = -s;
        c = -c;
    }
    *sinOut = static_cast<float> (s);
    *cosOut = static_cast<float> (c);
}

static inline __m256d OddPolynomial4 (__m256d u)
{
    const __m256d w = _mm256_mul_pd (u, u);
    __m256d p = _mm256_add_pd (_mm256_set1_pd (kT3), _mm256_mul_pd (w, _mm256_set1_pd (kT4)));
    p = _mm256_add_pd (_mm256_set1_pd (kT2), _mm256_mul_pd (w, p));
    p = _mm256_add_pd (_mm256_set1_pd (kT1), _mm256_mul_pd (w, p));
    return _mm256_add_pd (u, _mm256_mul_pd (u, _mm256_mul_pd (w, p)));
}

// Four lanes in double; the parity of k comes from k itself (no integer
// vectors of 256 bits, which would need AVX2).
static inline void AvxFastQuad (__m128 x, __m128 k, __m128* sinOut, __m128* cosOut)
{
    const __m256d sign = _mm256_set1_pd (-0.0);
    const __m256d xd = _mm256_cvtps_pd (x), kd = _mm256_cvtps_pd (k);
    const __m256d r = _mm256_sub_pd (_mm256_sub_pd (xd, _mm256_mul_pd (kd, _mm256_set1_pd (kPiPart1))), _mm256_mul_pd (kd, _mm256_set1_pd (kPiPart2)));
    const __m256d rSign = _mm256_and_pd (r, sign);
    // Copies the sign bit of r onto pi/2, so a remainder of -0.0 counts as negative, as in
    // AvxFastElement.
    const __m256d rq = _mm256_sub_pd (r, _mm256_or_pd (rSign, _mm256_set1_pd (kHalfPi)));
    const __m256d half = _mm256_mul_pd (kd, _mm256_set1_pd (0.5));
    // k is odd if half of it is not whole: 3 gives 1.5 against 1, and -3 gives -1.5 against -2.
    const __m256d odd = _mm256_cmp_pd (half, _mm256_round_pd (half, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC), _CMP_NEQ_OQ);
    const __m256d flip = _mm256_and_pd (odd, sign);
    const __m256d s = _mm256_xor_pd (OddPolynomial4 (r), flip);
    // The cosine is negated for a non-negative r and once more for an odd k.
    const __m256d c = _mm256_xor_pd (OddPolynomial4 (rq), _mm256_xor_pd (_mm256_xor_pd (rSign, sign), flip));
    *sinOut = _mm256_cvtpd_ps (s);
    *cosOut = _mm256_cvtpd_ps (c);
}
} // namespace kernels::avx

using namespace kernels::avx;

// The length is checked before the pointers. A large or infinite element does not stop the run;
// the remaining ones are still computed.
KernelStatus_t VecSineCosine_Avx (const float* src, float* sinDst, float* cosDst, int len)
{
    if (len <= 0)
        return kKernelBadLength;
    if (src == nullptr || sinDst == nullptr || cosDst == nullptr)
        return kKernelNullPointer;
    // Flush settings stay the caller's; the rounding of k needs round-to-nearest.
    constexpr unsigned kRoundingBits = 0x6000;
    const unsigned callerCsr = _mm_getcsr();
    if (callerCsr & kRoundingBits)
        _mm_setcsr (callerCsr & ~kRoundingBits);

    int status = 0;
    const int64_t n = len;
    const int64_t blockEnd = n - n % 8;
    const __m256 absMask = _mm256_castsi256_ps (_mm256_set1_epi32 (0x7FFFFFFF));
    const __m256 limit = _mm256_set1_ps (kFastLimit);
    const __m256 rnd = _mm256_set1_ps (kRoundFloat);
    int64_t i = 0;
    for (; i < blockEnd; i += 8)
    {
        const __m256 x = _mm256_loadu_ps (src + i);
        // Ordered test: a NaN stays on the fast path (and gives NaN there).
        if (_mm256_movemask_ps (_mm256_cmp_ps (_mm256_and_ps (x, absMask), limit, _CMP_GT_OQ)) != 0)
        {
            // One lane over the limit sends all eight through the element routine.
            for (int64_t j = i; j < i + 8; ++j)
                if (SinCosElementAt (src, sinDst, cosDst, j) != 0)
                    status = kKernelInfiniteSinCos;
            continue;
        }
        const __m256 k = _mm256_sub_ps (_mm256_add_ps (_mm256_mul_ps (x, _mm256_set1_ps (kInvPi)), rnd), rnd);
        __m128 sLo, cLo, sHi, cHi;
        AvxFastQuad (_mm256_castps256_ps128 (x), _mm256_castps256_ps128 (k), &sLo, &cLo);
        AvxFastQuad (_mm256_extractf128_ps (x, 1), _mm256_extractf128_ps (k, 1), &sHi, &cHi);
        _mm256_storeu_ps (sinDst + i, _mm256_insertf128_ps (_mm256_castps128_ps256 (sLo), sHi, 1));
        _mm256_storeu_ps (cosDst + i, _mm256_insertf128_ps (_mm256_castps128_ps256 (cLo), cHi, 1));
    }
    for (; i < n; ++i)
    {
        const float x = SinCosLoad (src + i);
        // With the sign bit removed, float bits compare in order of magnitude. The upper bound
        // lets infinity through to the element routine but keeps NaN on the fast path, like the
        // ordered test above.
        if ((FloatBits (x) & 0x7FFFFFFF) > FloatBits (kFastLimit) && (FloatBits (x) & 0x7FFFFFFF) <= 0x7F800000)
        {
            if (SinCosElementAt (src, sinDst, cosDst, i) != 0)
                status = kKernelInfiniteSinCos;
            continue;
        }
        float s, c;
        AvxFastElement (x, &s, &c);
        SinCosStore (sinDst + i, s);
        SinCosStore (cosDst + i, c);
    }

    // Restores the caller's rounding mode and keeps the exception flags, the low six bits, that
    // were raised meanwhile.
    if (callerCsr & kRoundingBits)
        _mm_setcsr (callerCsr | (_mm_getcsr() & 0x3F));
    _mm256_zeroupper();
    return status;
}
