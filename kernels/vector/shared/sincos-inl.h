// Sine and cosine of arrays: the element routine shared by every copy and the
// fast path of the SSE copies. Included inside a copy's namespace after
// <immintrin.h>, <cstring> and <cstdint>; nothing here has external linkage.

static inline float SinCosLoad (const float* p)
{
    float v;
    std::memcpy (&v, p, 4);
    return v;
}
static inline void SinCosStore (float* p, float v) { std::memcpy (p, &v, 4); }
static inline uint32_t FloatBits (float v)
{
    uint32_t u;
    std::memcpy (&u, &v, 4);
    return u;
}
static inline float BitsFloat (uint32_t u)
{
    float v;
    std::memcpy (&v, &u, 4);
    return v;
}

// ---- element routine: exact reduction, double-precision evaluation ----

// Fraction bits of 2/pi: word k holds bits 64k+1 .. 64k+64 after the point.
static const uint64_t kTwoOverPiBits[6] = {
    0xA2F9836E4E441529ULL,
    0xFC2757D1F534DDC0ULL,
    0xDB6295993C439041ULL,
    0xFE5163ABDEBBC561ULL,
    0xB7246E3A424DD2E0ULL,
    0x06492EEA09D1921CULL
};

// pi/2 in three parts; the first has 35 significant bits so that k * part
// is exact for every k below 2^17.
static constexpr double kPiOver2Part1 = 1.5707963267923333;
static constexpr double kPiOver2Part2 = 2.563344151594519e-12;
static constexpr double kPiOver2Part3 = -1.1351118607522202e-28;
static constexpr double kTwoOverPi = 0.6366197723675814;
static constexpr double kRoundDouble = 6755399441055744.0; // 1.5 * 2^52
// pi/4 as a double-double.
static constexpr double kPiOver4Hi = 0.7853981633974483;
static constexpr double kPiOver4Lo = 3.061616997868383e-17;

// 64 bits of the fraction of 2/pi starting at bit position p (bit 1 is the
// first after the point); positions at or before the point are zeros.
static inline uint64_t TwoOverPiWindow (int p)
{
    if (p <= 0)
        return TwoOverPiWindow (1) >> (1 - p);
    const int index = (p - 1) / 64, shift = (p - 1) % 64;
    const uint64_t high = kTwoOverPiBits[index] << shift;
    return shift == 0 ? high : high | (kTwoOverPiBits[index + 1] >> (64 - shift));
}

// The rounding error of a * b, exactly (Dekker's product; no FMA is used).
static inline double ProductError (double a, double b, double product)
{
    const double split = 134217729.0; // 2^27 + 1
    const double ca = split * a, cb = split * b;
    const double ah = ca - (ca - a), al = a - ah;
    const double bh = cb - (cb - b), bl = b - bh;
    return ((ah * bh - product) + ah * bl + al * bh) + al * bl;
}

// Reduces |x| >= 2^17 (finite) modulo pi/2: returns the quadrant and the
// remainder as a double-double within +-pi/4, for the magnitude of x.
// Integer arithmetic on 128 bits of 2/pi past the bits that only add whole
// turns, so the remainder keeps about 100 bits whatever the exponent.
static int ReduceLarge (uint32_t magnitudeBits, double* hi, double* lo)
{
    const int exponent = static_cast<int> (magnitudeBits >> 23) - 150; // |x| = m * 2^exponent
    const uint64_t m = (magnitudeBits & 0x7FFFFF) | 0x800000;
    // |x| * 4/pi = m * 8 * (0.b_s b_s+1 ...) modulo 8, with s = exponent - 1.
    const int s = exponent - 1;
    const uint64_t w1 = TwoOverPiWindow (s), w2 = TwoOverPiWindow (s + 64);
    const unsigned __int128 p2 = static_cast<unsigned __int128> (m) * w2;
    const unsigned __int128 p1 = static_cast<unsigned __int128> (m) * w1 + (p2 >> 64);
    // The fraction of m * F in units of 2^-128; its top three bits are the
    // integer part of |x| * 4/pi modulo 8.
    const unsigned __int128 fraction = (p1 << 64) | static_cast<uint64_t> (p2);
    const unsigned eighths = static_cast<unsigned> (fraction >> 125);
    const unsigned __int128 one = static_cast<unsigned __int128> (1) << 125;
    __int128 rest = static_cast<__int128> (fraction & (one - 1));
    unsigned n = eighths;
    if (eighths & 1)
    {
        // Round to the even multiple above: the remainder becomes negative.
        n = eighths + 1;
        rest -= static_cast<__int128> (one);
    }
    // rest * 2^-125 in [-1, 1) as a double-double, then times pi/4.
    const __int128 top = rest >> 72;
    // rest - top * 2^72, the low 72 bits of the two's complement (a left shift
    // of a negative value would be undefined).
    const unsigned __int128 bottom = static_cast<unsigned __int128> (rest) & ((static_cast<unsigned __int128> (1) << 72) - 1);
    const double vh = static_cast<double> (static_cast<int64_t> (top)) * 0x1p-53;
    const double vl = static_cast<double> (static_cast<uint64_t> (bottom >> 8)) * 0x1p-117;
    const double rh = vh * kPiOver4Hi;
    const double rl = ProductError (vh, kPiOver4Hi, rh) + (vh * kPiOver4Lo + vl * kPiOver4Hi);
    *hi = rh + rl;
    *lo = rl - (*hi - rh);
    return static_cast<int> ((n / 2) & 3);
}

// sin and cos of r = hi + lo, |hi| <= pi/4 (a little more is harmless), in
// double: Taylor terms to degree 15 and 16 keep the error below 2^-53.
static inline void SinCosKernel (double hi, double lo, double* s, double* c)
{
    const double z = hi * hi;
    const double sp = hi + hi * (z * (-1.0 / 6.0 + z * (1.0 / 120.0 + z * (-1.0 / 5040.0 + z * (1.0 / 362880.0 + z * (-1.0 / 39916800.0 + z * (1.0 / 6227020800.0 + z * (-1.0 / 1307674368000.0))))))));
    const double cp = 1.0 + z * (-0.5 + z * (1.0 / 24.0 + z * (-1.0 / 720.0 + z * (1.0 / 40320.0 + z * (-1.0 / 3628800.0 + z * (1.0 / 479001600.0 + z * (-1.0 / 87178291200.0 + z * (1.0 / 20922789888000.0))))))));
    *s = sp + lo * cp;
    *c = cp - lo * sp;
}

// Raises the invalid-operation flag (or its trap, if the caller unmasked it).
static void RaiseInvalidFlag()
{
    volatile double zero = 0.0;
    volatile double result = zero / zero;
    (void) result;
}

// One element by the accurate route; returns 19 for an infinity, else 0.
static int SinCosElement (float x, float* sinOut, float* cosOut)
{
    const uint32_t magnitude = FloatBits (x) & 0x7FFFFFFF;
    if (magnitude == 0x7F800000)
    {
        // The default NaN that the processor gives for an invalid operation.
        *sinOut = *cosOut = BitsFloat (0xFFC00000);
        RaiseInvalidFlag();
        return kKernelInfiniteSinCos;
    }
    if (magnitude > 0x7F800000)
    {
        *sinOut = *cosOut = x * x; // quiet NaN with x's payload
        return 0;
    }
    if (magnitude == 0)
    {
        *sinOut = x;
        *cosOut = 1.0f;
        return 0;
    }
    double hi, lo;
    int q;
    if (magnitude < 0x48000000) // |x| < 2^17
    {
        const double d = x;
        const double k = (d * kTwoOverPi + kRoundDouble) - kRoundDouble;
        q = static_cast<int> (static_cast<int64_t> (k) & 3);
        const double a = d - k * kPiOver2Part1; // exact
        const double b = k * kPiOver2Part2;
        hi = a - b;
        lo = ((a - hi) - b) - k * kPiOver2Part3;
    }
    else
    {
        q = ReduceLarge (magnitude, &hi, &lo);
        if (FloatBits (x) >> 31)
        {
            hi = -hi;
            lo = -lo;
            q = (4 - q) & 3;
        }
    }
    double s, c;
    SinCosKernel (hi, lo, &s, &c);
    switch (q)
    {
        case 0:
            *sinOut = static_cast<float> (s);
            *cosOut = static_cast<float> (c);
            break;
        case 1:
            *sinOut = static_cast<float> (c);
            *cosOut = static_cast<float> (-s);
            break;
        case 2:
            *sinOut = static_cast<float> (-s);
            *cosOut = static_cast<float> (-c);
            break;
        default:
            *sinOut = static_cast<float> (-c);
            *cosOut = static_cast<float> (s);
            break;
    }
    return 0;
}

// Runs the element routine on src[i], storing into the outputs.
static inline int SinCosElementAt (const float* src, float* sinDst, float* cosDst, int64_t i)
{
    float s, c;
    const int code = SinCosElement (SinCosLoad (src + i), &s, &c);
    SinCosStore (sinDst + i, s);
    SinCosStore (cosDst + i, c);
    return code;
}

// ---- fast path of the SSE copies: reduction by pi/2 ----

static constexpr float kFastTwoOverPi = 0.6366197466850281f;
static constexpr float kRoundFloat = 12582912.0f; // 1.5 * 2^23
static constexpr uint32_t kFastLimitBits = 0x461C4000; // 10000.0f
static constexpr double kFastP1 = 1.5707963267923333;
static constexpr double kFastP2 = 2.563344151594519e-12;
static constexpr double kS1 = -0.16666654612881793, kS2 = 0.008332160761521766, kS3 = -0.00019515283190447318;
static constexpr double kC2 = 0.04166664568297557, kC3 = -0.0013887316254360454, kC4 = 2.443315705834904e-05;

// One element on the fast path, in the tail's form of the sine polynomial.
// It works on |x| and negates the sine for a negative x (-0 included), which
// the symmetric rounding makes equal to working on x itself.
[[maybe_unused]] static inline void SseFastElement (float signedX, float* sinOut, float* cosOut)
{
    const bool negative = (FloatBits (signedX) >> 31) != 0;
    const float x = BitsFloat (FloatBits (signedX) & 0x7FFFFFFF);
    const float t = x * kFastTwoOverPi + kRoundFloat;
    const float k = t - kRoundFloat;
    const uint32_t q = FloatBits (t) & 3;
    const double kd = k;
    const double r = (static_cast<double> (x) + kd * -kFastP1) - kd * kFastP2;
    const double z = r * r;
    const float sp = static_cast<float> (r + r * (z * (kS1 + z * (kS2 + z * kS3))));
    const float cp = static_cast<float> (1.0 + z * (-0.5 + z * (kC2 + z * (kC3 + z * kC4))));
    const float s[4] = { sp, cp, -sp, -cp };
    const float c[4] = { cp, -sp, -cp, sp };
    *sinOut = negative ? -s[q] : s[q];
    *cosOut = c[q];
}

// Sine and cosine polynomials of two lanes.
[[maybe_unused]] static inline void SseFastPair (__m128d x, __m128d k, __m128d* sp, __m128d* cp)
{
    const __m128d r = _mm_sub_pd (_mm_add_pd (x, _mm_mul_pd (k, _mm_set1_pd (-kFastP1))), _mm_mul_pd (k, _mm_set1_pd (kFastP2)));
    const __m128d z = _mm_mul_pd (r, r);
    __m128d ps = _mm_add_pd (_mm_set1_pd (kS2), _mm_mul_pd (z, _mm_set1_pd (kS3)));
    ps = _mm_add_pd (_mm_set1_pd (kS1), _mm_mul_pd (z, ps));
    *sp = _mm_mul_pd (r, _mm_add_pd (_mm_set1_pd (1.0), _mm_mul_pd (z, ps)));
    __m128d pc = _mm_add_pd (_mm_set1_pd (kC3), _mm_mul_pd (z, _mm_set1_pd (kC4)));
    pc = _mm_add_pd (_mm_set1_pd (kC2), _mm_mul_pd (z, pc));
    pc = _mm_add_pd (_mm_set1_pd (-0.5), _mm_mul_pd (z, pc));
    *cp = _mm_add_pd (_mm_set1_pd (1.0), _mm_mul_pd (z, pc));
}

// Four lanes of the fast path; the results are placed by the quadrant.
[[maybe_unused]] static inline void SseFastQuad (__m128 x, __m128* sinOut, __m128* cosOut)
{
    const __m128 rnd = _mm_set1_ps (kRoundFloat);
    const __m128 t = _mm_add_ps (_mm_mul_ps (x, _mm_set1_ps (kFastTwoOverPi)), rnd);
    const __m128 k = _mm_sub_ps (t, rnd);
    const __m128i q = _mm_and_si128 (_mm_castps_si128 (t), _mm_set1_epi32 (3));
    __m128d spLo, cpLo, spHi, cpHi;
    SseFastPair (_mm_cvtps_pd (x), _mm_cvtps_pd (k), &spLo, &cpLo);
    SseFastPair (_mm_cvtps_pd (_mm_movehl_ps (x, x)), _mm_cvtps_pd (_mm_movehl_ps (k, k)), &spHi, &cpHi);
    const __m128 sp = _mm_movelh_ps (_mm_cvtpd_ps (spLo), _mm_cvtpd_ps (spHi));
    const __m128 cp = _mm_movelh_ps (_mm_cvtpd_ps (cpLo), _mm_cvtpd_ps (cpHi));
    const __m128i one = _mm_set1_epi32 (1), two = _mm_set1_epi32 (2);
    const __m128 swap = _mm_castsi128_ps (_mm_cmpeq_epi32 (_mm_and_si128 (q, one), one));
    const __m128 sinSign = _mm_castsi128_ps (_mm_slli_epi32 (_mm_and_si128 (q, two), 30));
    const __m128 cosSign = _mm_castsi128_ps (_mm_slli_epi32 (_mm_and_si128 (_mm_add_epi32 (q, one), two), 30));
    *sinOut = _mm_xor_ps (_mm_or_ps (_mm_and_ps (swap, cp), _mm_andnot_ps (swap, sp)), sinSign);
    *cosOut = _mm_xor_ps (_mm_or_ps (_mm_and_ps (swap, sp), _mm_andnot_ps (swap, cp)), cosSign);
}

// True when any lane is beyond +-10000, infinite or NaN (by its bits).
[[maybe_unused]] static inline bool SseNeedsAccuratePath (__m128 x)
{
    const __m128i magnitude = _mm_and_si128 (_mm_castps_si128 (x), _mm_set1_epi32 (0x7FFFFFFF));
    return _mm_movemask_epi8 (_mm_cmpgt_epi32 (magnitude, _mm_set1_epi32 (static_cast<int> (kFastLimitBits)))) != 0;
}

// The whole operation of an SSE copy.
[[maybe_unused]] static KernelStatus_t SineCosineSse (const float* src, float* sinDst, float* cosDst, int len)
{
    if (cosDst == nullptr || sinDst == nullptr || src == nullptr)
        return kKernelNullPointer;
    if (len <= 0)
        return kKernelBadLength;
    // Round to nearest, denormals honoured: the reductions depend on it.
    constexpr unsigned kModeBits = 0xE040; // rounding control, flush-to-zero, denormals-are-zero
    const unsigned callerCsr = _mm_getcsr();
    if (callerCsr & kModeBits)
        _mm_setcsr (callerCsr & ~kModeBits);

    int status = 0;
    const int64_t n = len;
    const int64_t blockEnd = n - n % 8;
    int64_t i = 0;
    for (; i < blockEnd; i += 8)
    {
        const __m128 a = _mm_loadu_ps (src + i), b = _mm_loadu_ps (src + i + 4);
        if (SseNeedsAccuratePath (a) || SseNeedsAccuratePath (b))
        {
            for (int64_t j = i; j < i + 8; ++j)
                if (SinCosElementAt (src, sinDst, cosDst, j) != 0)
                    status = kKernelInfiniteSinCos;
            continue;
        }
        __m128 sa, ca, sb, cb;
        SseFastQuad (a, &sa, &ca);
        SseFastQuad (b, &sb, &cb);
        _mm_storeu_ps (sinDst + i, sa);
        _mm_storeu_ps (sinDst + i + 4, sb);
        _mm_storeu_ps (cosDst + i, ca);
        _mm_storeu_ps (cosDst + i + 4, cb);
    }
    for (; i < n; ++i)
    {
        const float x = SinCosLoad (src + i);
        if ((FloatBits (x) & 0x7FFFFFFF) > kFastLimitBits)
        {
            if (SinCosElementAt (src, sinDst, cosDst, i) != 0)
                status = kKernelInfiniteSinCos;
            continue;
        }
        float s, c;
        SseFastElement (x, &s, &c);
        SinCosStore (sinDst + i, s);
        SinCosStore (cosDst + i, c);
    }

    if (callerCsr & kModeBits)
        _mm_setcsr (callerCsr | (_mm_getcsr() & 0x3F)); // keep the flags raised meanwhile
    return status;
}
