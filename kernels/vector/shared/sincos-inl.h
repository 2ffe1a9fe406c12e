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

// ---- element routine: double precision around the nearest 32nd of pi ----

// Entry j for the angle j * pi / 32: {A, S, s, C} with C a signed power of two
// near cos, A = cos - C, S = sin and s = sin - S to 24 bits.
static const double SinCosTable64[64][4] = {
    { 0.0, 0.0, 0.0, 1.0 },
    { -0.004815273327803114, 0.0980171403295606, -1.6345824060817233e-18, 1.0 },
    { -0.019214719596769552, 0.19509032201612828, -7.991079223603255e-18, 1.0 },
    { -0.043059664267791134, 0.2902846772544624, -1.8927978564718132e-17, 1.0 },
    { -0.07612046748871325, 0.3826834323650898, -1.0050773010930708e-17, 1.0 },
    { -0.11807873565164496, 0.47139673682599764, 6.516678171793318e-18, 1.0 },
    { -0.16853038769745476, 0.5555702330196022, 4.709410873377549e-17, 1.0 },
    { -0.22698954663726303, 0.6343932841636455, 1.042090159346246e-17, 1.0 },
    { 0.20710678118654752, 0.7071067811865476, -4.833646783938113e-17, 0.5 },
    { 0.1343932841636455, 0.773010453362737, -3.256590550158814e-17, 0.5 },
    { 0.055570233019602226, 0.8314696123025452, 1.4073856703154585e-18, 0.5 },
    { -0.02860326317400235, 0.881921264348355, -1.9843248949424382e-17, 0.5 },
    { -0.11731656763491023, 0.9238795325112867, 1.7645047904427988e-17, 0.5 },
    { 0.040284677254462366, 0.9569403357322088, 4.055386956300452e-17, 0.25 },
    { -0.05490967798387173, 0.9807852804032304, 1.8546939469906805e-17, 0.25 },
    { -0.026982859670439396, 0.9951847266721969, -4.248691455392459e-17, 0.125 },
    { 0.0, 1.0, 0.0, -0.0 },
    { 0.026982859670439396, 0.9951847266721969, -4.248691455392459e-17, -0.125 },
    { 0.05490967798387173, 0.9807852804032304, 1.8546939469906805e-17, -0.25 },
    { -0.040284677254462366, 0.9569403357322088, 4.055386956300452e-17, -0.25 },
    { 0.11731656763491023, 0.9238795325112867, 1.7645047904427988e-17, -0.5 },
    { 0.02860326317400235, 0.881921264348355, -1.9843248949424382e-17, -0.5 },
    { -0.055570233019602226, 0.8314696123025452, 1.4073856703154585e-18, -0.5 },
    { -0.1343932841636455, 0.773010453362737, -3.256590550158814e-17, -0.5 },
    { -0.20710678118654752, 0.7071067811865476, -4.833646783938113e-17, -0.5 },
    { 0.22698954663726303, 0.6343932841636455, 1.042090159346246e-17, -1.0 },
    { 0.16853038769745476, 0.5555702330196022, 4.709410873377549e-17, -1.0 },
    { 0.11807873565164496, 0.47139673682599764, 6.516678171793318e-18, -1.0 },
    { 0.07612046748871325, 0.3826834323650898, -1.0050773010930708e-17, -1.0 },
    { 0.043059664267791134, 0.2902846772544624, -1.8927978564718132e-17, -1.0 },
    { 0.019214719596769552, 0.19509032201612828, -7.991079223603255e-18, -1.0 },
    { 0.004815273327803114, 0.0980171403295606, -1.6345824060817233e-18, -1.0 },
    { 0.0, 0.0, 0.0, -1.0 },
    { 0.004815273327803114, -0.0980171403295606, 1.6345824060817233e-18, -1.0 },
    { 0.019214719596769552, -0.19509032201612828, 7.991079223603255e-18, -1.0 },
    { 0.043059664267791134, -0.2902846772544624, 1.8927978564718132e-17, -1.0 },
    { 0.07612046748871325, -0.3826834323650898, 1.0050773010930708e-17, -1.0 },
    { 0.11807873565164496, -0.47139673682599764, -6.516678171793318e-18, -1.0 },
    { 0.16853038769745476, -0.5555702330196022, -4.709410873377549e-17, -1.0 },
    { 0.22698954663726303, -0.6343932841636455, -1.042090159346246e-17, -1.0 },
    { -0.20710678118654752, -0.7071067811865476, 4.833646783938113e-17, -0.5 },
    { -0.1343932841636455, -0.773010453362737, 3.256590550158814e-17, -0.5 },
    { -0.055570233019602226, -0.8314696123025452, -1.4073856703154585e-18, -0.5 },
    { 0.02860326317400235, -0.881921264348355, 1.9843248949424382e-17, -0.5 },
    { 0.11731656763491023, -0.9238795325112867, -1.7645047904427988e-17, -0.5 },
    { -0.040284677254462366, -0.9569403357322088, -4.055386956300452e-17, -0.25 },
    { 0.05490967798387173, -0.9807852804032304, -1.8546939469906805e-17, -0.25 },
    { 0.026982859670439396, -0.9951847266721969, 4.248691455392459e-17, -0.125 },
    { 0.0, -1.0, 0.0, -0.0 },
    { -0.026982859670439396, -0.9951847266721969, 4.248691455392459e-17, 0.125 },
    { -0.05490967798387173, -0.9807852804032304, -1.8546939469906805e-17, 0.25 },
    { 0.040284677254462366, -0.9569403357322088, -4.055386956300452e-17, 0.25 },
    { -0.11731656763491023, -0.9238795325112867, -1.7645047904427988e-17, 0.5 },
    { -0.02860326317400235, -0.881921264348355, 1.9843248949424382e-17, 0.5 },
    { 0.055570233019602226, -0.8314696123025452, -1.4073856703154585e-18, 0.5 },
    { 0.1343932841636455, -0.773010453362737, 3.256590550158814e-17, 0.5 },
    { 0.20710678118654752, -0.7071067811865476, 4.833646783938113e-17, 0.5 },
    { -0.22698954663726303, -0.6343932841636455, -1.042090159346246e-17, 1.0 },
    { -0.16853038769745476, -0.5555702330196022, -4.709410873377549e-17, 1.0 },
    { -0.11807873565164496, -0.47139673682599764, -6.516678171793318e-18, 1.0 },
    { -0.07612046748871325, -0.3826834323650898, 1.0050773010930708e-17, 1.0 },
    { -0.043059664267791134, -0.2902846772544624, 1.8927978564718132e-17, 1.0 },
    { -0.019214719596769552, -0.19509032201612828, 7.991079223603255e-18, 1.0 },
    { -0.004815273327803114, -0.0980171403295606, 1.6345824060817233e-18, 1.0 },
};

// 2/pi times 2^201 in 25-bit pieces, most significant first, each at its own scale.
static const double TwoOverPiPieces[52] = {
    0.0,
    2.0460169813493856e+60,
    8.25405428926449e+52,
    9.439460931682104e+44,
    1.9521167671106215e+37,
    8.250042247650624e+29,
    8.093880509309324e+21,
    899918122188800.0,
    52462588.0,
    0.635854184627533,
    4.411371357093685e-08,
    9.35790300483967e-16,
    2.3537545751666934e-23,
    1.3631250663886759e-30,
    3.694503502754187e-38,
    7.140855962175794e-46,
    2.3648217263736238e-54,
    1.143051593553355e-60,
    1.2070365715014492e-68,
    6.996787921191782e-76,
    2.1807673755441635e-83,
    2.7731403680763386e-91,
    1.623258097495236e-98,
    8.132121151468692e-107,
    1.591643177090576e-113,
    1.740033762488904e-121,
    1.045121117805296e-128,
    4.700604601390668e-137,
    1.9202872351491263e-143,
    4.2482275434532094e-151,
    1.8207659377861801e-158,
    2.162513450891567e-166,
    9.573116991753422e-174,
    1.6952416683750623e-181,
    3.5267141375991953e-189,
    4.2012265744779203e-196,
    4.400696946477386e-204,
    3.6297552030121176e-211,
    9.374813311852156e-219,
    1.8384217117369156e-226,
    8.703667723606697e-234,
    2.694103195416866e-241,
    4.2619106596254225e-249,
    2.311863005796137e-256,
    4.693063677320775e-264,
    1.681974275807482e-271,
    6.656831249574116e-279,
    1.765206356024203e-287,
    8.683374018275684e-295,
    7.850470542671836e-302,
    0.0,
    0.0,
};

// 32/pi, and pi/32 in three parts: k * D1 is exact for every k the element
// routine meets, D2 and D3 carry the rest.
static constexpr double kThirtyTwoOverPi = 10.185916357881302;
static constexpr double kRoundDouble = 6755399441055744.0; // 1.5 * 2^52
static constexpr double kD1 = 0.09817477042088285, kD2 = 3.798187816439979e-12, kD3 = 1.2639164054974691e-22;
static constexpr double kSin3 = -0.16666666666666666, kSin5 = 0.008333333333333333, kSin7 = -0.0001984126984126984, kSin9 = 2.7557319223985893e-06;
static constexpr double kCos2 = -0.5, kCos4 = 0.041666666666666664, kCos6 = -0.001388888888888889, kCos8 = 2.48015873015873e-05;
// Reduction of large arguments by pi/2: 4/pi, pi/4 in four parts (below
// 2^23), in five parts (below 2^30), and as head and tail (from 2^30 on).
static constexpr double kFourOverPi = 1.2732395447351628;
static constexpr double kPiOver4Four[4] = { 0.7853981629014015, 4.960467904491228e-10, -6.088525906594782e-19, 1.7607799325916e-27 };
static constexpr double kPiOver4Five[5] = { 0.7853975296020508, 6.337954800983425e-07, -8.256991011063031e-14, -6.675151087907452e-20, 8.223128468162129e-27 };
static constexpr double kPiOver4Head = 0.7853981256484985, kPiOver4Tail = 3.774894977445941e-08;
static constexpr double kSplitRound = 100663296.0; // 1.5 * 2^26
static constexpr double kSplitScale = 134217728.0; // 2^27

static inline uint64_t DoubleBits (double v)
{
    uint64_t u;
    std::memcpy (&u, &v, 8);
    return u;
}
static inline double BitsDouble (uint64_t u)
{
    double v;
    std::memcpy (&v, &u, 8);
    return v;
}

// a + b = sum + error exactly (no assumption on the magnitudes).
static inline double TwoSumError (double a, double b, double sum)
{
    const double bv = sum - a;
    const double av = sum - bv;
    return (a - av) + (b - bv);
}

// Raises one floating-point exception flag (or its trap, where the caller
// unmasked it): 12 overflow, 17 underflow, 18 division by zero, 19 invalid
// operation; other codes do nothing. Volatile operands keep the compiler
// from folding the operation away.
static void RaiseFpFlag (int32_t code)
{
    volatile double a = 0.0, b = 0.0;
    switch (code)
    {
        case 12:
            a = b = 1.7976931348623157e308;
            break;
        case 17:
            a = b = BitsDouble (0x0010000000000001ULL);
            break;
        case 18:
            a = 1.0;
            break;
        case 19:
            break;
        default:
            return;
    }
    volatile double result = (code == 12 || code == 17) ? a * b : a / b;
    (void) result;
}

// Reduces a finite |x| >= 2^17 modulo pi/2: returns the quadrant 0 to 3 and
// writes the remainder, |v| <= pi/4 with the sign of x, as two doubles
// (leading part first).
static int32_t ReduceLarge (double x, double* remainder)
{
    const double a = x < 0.0 ? -x : x;
    double n, hi, lo;
    if (a < 1073741824.0) // 2^30
    {
        // n: a * 4/pi truncated, made even upwards, so that y - n lies in [-1, 1).
        n = static_cast<double> (static_cast<int64_t> (a * kFourOverPi));
        if (static_cast<int64_t> (n) & 1)
            n += 1.0;
        const bool five = a >= 8388608.0; // 2^23
        const double* part = five ? kPiOver4Five : kPiOver4Four;
        const int parts = five ? 5 : 4;
        // Each product is exact (n has at most 31 bits and every part few
        // enough); the subtractions' errors are gathered in lo.
        hi = a - n * part[0];
        lo = 0.0;
        for (int i = 1; i < parts; ++i)
        {
            const double p = n * part[i];
            const double sum = hi - p;
            lo += TwoSumError (hi, -p, sum);
            hi = sum;
        }
        const double sum = hi + lo;
        lo = TwoSumError (hi, lo, sum);
        hi = sum;
    }
    else
    {
        // a * 4/pi from 2/pi * 2^201 in 25-bit pieces: scale a by 2^-200 and
        // split it into a 26-bit head and the rest, so that every product
        // with a piece is exact, then sum from the most significant product,
        // dropping whole turns (multiples of 8) as they appear.
        const uint64_t bits = DoubleBits (a);
        const int biased = static_cast<int> (bits >> 52);
        const double scaled = BitsDouble (bits - (static_cast<uint64_t> (200) << 52));
        const double c = scaled * kSplitScale + scaled; // (2^27 + 1) * scaled
        const double head = c - (c - scaled);
        const double rest = scaled - head;
        const int b = (biased - 1052) / 25;
        double sum = 0.0, err = 0.0;
        for (int j = b + 1; j <= b + 8; ++j)
        {
            const double products[2] = { head * TwoOverPiPieces[j], rest * TwoOverPiPieces[j] };
            for (const double p : products)
            {
                const double s = sum + p;
                err += TwoSumError (sum, p, s);
                sum = s;
                // Whole turns: sum and 8 * floor(sum / 8) share their high
                // bits, so the difference is exact (0 once sum's unit in the
                // last place is 8 or more).
                sum -= 8.0 * __builtin_floor (sum * 0.125);
            }
        }
        const double y = sum + err;
        const double yLo = TwoSumError (sum, err, y);
        n = static_cast<double> (static_cast<int64_t> (y));
        if (static_cast<int64_t> (n) & 1)
            n += 1.0;
        // f = y - n in [-1, 1), as a head of 27 bits and a tail.
        const double f = (y - n) + yLo;
        const double fLo = TwoSumError (y - n, yLo, f);
        const double fHead = ((f * kSplitScale + kSplitRound) - kSplitRound) / kSplitScale;
        const double fTail = (f - fHead) + fLo;
        hi = fHead * kPiOver4Head;
        lo = fHead * kPiOver4Tail + fTail * (kPiOver4Head + kPiOver4Tail);
        const double s = hi + lo;
        lo = TwoSumError (hi, lo, s);
        hi = s;
    }
    const int64_t half = static_cast<int64_t> (n) / 2;
    int32_t q = static_cast<int32_t> (half & 3);
    if (x < 0.0)
    {
        hi = -hi;
        lo = -lo;
        q = static_cast<int32_t> ((-half) & 3);
    }
    remainder[0] = hi;
    remainder[1] = lo;
    return q;
}

// sin(j * pi/32 + r) for r = r + rLo, |r| <= pi/64, from entry j of the table,
// with cc ~ cos r - 1 and ss ~ sin r - r.
static inline double TableValue64 (int j, double r, double rLo, double cc, double ss)
{
    const double* e = SinCosTable64[j];
    const double A = e[0], S = e[1], s = e[2], C = e[3];
    const double cr = C * r; // exact: C is a power of two (or zero)
    const double h1 = S + cr;
    const double e1 = TwoSumError (S, cr, h1);
    const double ar = A * r;
    const double H = h1 + ar;
    const double e2 = TwoSumError (h1, ar, H);
    const double L = (e1 + e2) + S * cc + (A + C) * ss + ((A + C) - r * S) * rLo + s;
    return H + L;
}

// One element in double precision: returns 19 for an infinity (its results
// the processor's default NaN, the invalid-operation flag raised), else 0.
static int SinCosElement (float x, float* sinOut, float* cosOut)
{
    const uint32_t magnitude = FloatBits (x) & 0x7FFFFFFF;
    if (magnitude == 0x7F800000)
    {
        *sinOut = *cosOut = BitsFloat (0xFFC00000);
        RaiseFpFlag (kKernelInfiniteSinCos);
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
    const double d = x;
    double v = d, tail = 0.0;
    int32_t q = 0;
    if (magnitude >= 0x48000000) // |x| >= 2^17
    {
        double remainder[2];
        q = ReduceLarge (d, remainder);
        v = remainder[0];
        tail = remainder[1];
    }
    const double k = (v * kThirtyTwoOverPi + kRoundDouble) - kRoundDouble;
    const double a = v - k * kD1;
    const double b = k * kD2;
    const double r = a - b;
    const double rLo = TwoSumError (a, -b, r) - k * kD3 + tail;
    const double z = r * r;
    const double cc = z * (kCos2 + z * (kCos4 + z * (kCos6 + z * kCos8)));
    const double ss = r * z * (kSin3 + z * (kSin5 + z * (kSin7 + z * kSin9)));
    const int i = static_cast<int> ((static_cast<int64_t> (k) + 16 * q) & 63);
    *sinOut = static_cast<float> (TableValue64 (i, r, rLo, cc, ss));
    *cosOut = static_cast<float> (TableValue64 ((i + 16) & 63, r, rLo, cc, ss));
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
