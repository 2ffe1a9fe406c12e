// Scaled integer division kernels, the same code in the SSE4.1 and SSE3 copies
// (SSE2 instructions only); included inside the copy's namespace by each
// copy's source file, which includes <immintrin.h> and <cstdint> first.
//
// Every quotient is formed in double precision, where the division of 8-, 16-
// and 32-bit integers and the factor 2^-s are exact up to the final rounding,
// so each result is the correctly rounded quotient (to nearest, ties to even,
// in the default rounding mode), saturated to the destination type. Scale
// factors beyond +-1000 act as +-1000: the results have saturated long before.
// A zero divisor gives the largest magnitude of the dividend's sign, or 0 for
// a zero dividend (complex: 0 + 0i), and makes the kernel return nonzero.

static inline double ScaledPow2 (int s)
{
    // 2^-s built from its exponent field.
    const int e = s > 1000 ? -1000 : (s < -1000 ? 1000 : -s);
    return _mm_cvtsd_f64 (_mm_castsi128_pd (_mm_slli_epi64 (_mm_cvtsi32_si128 (e + 1023), 52)));
}

static inline int ScaledRound (double x, int lo, int hi)
{
    if (x <= static_cast<double> (lo))
        return lo;
    if (x >= static_cast<double> (hi))
        return hi;
    return _mm_cvtsd_si32 (_mm_set_sd (x));
}

static inline int ScaledZeroDivisor (double dividend, int lo, int hi)
{
    return dividend > 0.0 ? hi : (dividend < 0.0 ? lo : 0);
}

static int ComplexDivInt16Scaled (const int16_t* divisors, const int16_t* dividends, int16_t* dst, int len, int s)
{
    const double scale = ScaledPow2 (s);
    int zero = 0;
    for (int k = 0; k < len; ++k)
    {
        const double c = divisors[2 * k], d = divisors[2 * k + 1];
        const double a = dividends[2 * k], b = dividends[2 * k + 1];
        const double den = c * c + d * d;
        if (den == 0.0)
        {
            zero = 1;
            dst[2 * k] = 0, dst[2 * k + 1] = 0;
            continue;
        }
        dst[2 * k] = static_cast<int16_t> (ScaledRound ((a * c + b * d) / den * scale, -32768, 32767));
        dst[2 * k + 1] = static_cast<int16_t> (ScaledRound ((b * c - a * d) / den * scale, -32768, 32767));
    }
    return zero;
}

static int DivInt16ByConstScaled (const int16_t* src, int16_t value, int16_t* dst, int len, int s)
{
    const double scale = ScaledPow2 (s);
    for (int i = 0; i < len; ++i)
    {
        const double x = src[i];
        dst[i] = static_cast<int16_t> (value == 0 ? ScaledZeroDivisor (x, -32768, 32767)
                                                  : ScaledRound (x / value * scale, -32768, 32767));
    }
    return value == 0 ? 1 : 0;
}

static int ComplexDivInt16ByConstScaled (const int16_t* src, int32_t value, int16_t* dst, int len, int s)
{
    const double c = static_cast<int16_t> (value & 0xFFFF);
    const double d = static_cast<int16_t> ((value >> 16) & 0xFFFF);
    const double den = c * c + d * d;
    const double scale = ScaledPow2 (s);
    for (int k = 0; k < len; ++k)
    {
        const double a = src[2 * k], b = src[2 * k + 1];
        if (den == 0.0)
        {
            dst[2 * k] = 0, dst[2 * k + 1] = 0;
            continue;
        }
        dst[2 * k] = static_cast<int16_t> (ScaledRound ((a * c + b * d) / den * scale, -32768, 32767));
        dst[2 * k + 1] = static_cast<int16_t> (ScaledRound ((b * c - a * d) / den * scale, -32768, 32767));
    }
    return den == 0.0 ? 1 : 0;
}

static int DivUint8Scaled (const uint8_t* divisors, const uint8_t* dividends, uint8_t* dst, int len, int s)
{
    const double scale = ScaledPow2 (s);
    int zero = 0;
    for (int i = 0; i < len; ++i)
    {
        const double x = dividends[i];
        if (divisors[i] == 0)
        {
            zero = 1;
            dst[i] = static_cast<uint8_t> (ScaledZeroDivisor (x, 0, 255));
            continue;
        }
        dst[i] = static_cast<uint8_t> (ScaledRound (x / divisors[i] * scale, 0, 255));
    }
    return zero;
}

static int DivUint8ByConstScaled (const uint8_t* src, uint8_t value, uint8_t* dst, int len, int s)
{
    const double scale = ScaledPow2 (s);
    for (int i = 0; i < len; ++i)
    {
        const double x = src[i];
        dst[i] = static_cast<uint8_t> (value == 0 ? ScaledZeroDivisor (x, 0, 255) : ScaledRound (x / value * scale, 0, 255));
    }
    return value == 0 ? 1 : 0;
}

static int ConstDivUint16 (const uint16_t* src, uint16_t value, uint16_t* dst, int len)
{
    int zero = 0;
    for (int i = 0; i < len; ++i)
    {
        if (src[i] == 0)
        {
            zero = 1;
            dst[i] = static_cast<uint16_t> (ScaledZeroDivisor (value, 0, 65535));
            continue;
        }
        dst[i] = static_cast<uint16_t> (ScaledRound (static_cast<double> (value) / src[i], 0, 65535));
    }
    return zero;
}

static int DivInt32ByInt16Scaled (const int16_t* divisors, const int32_t* dividends, int16_t* dst, int len, int s)
{
    const double scale = ScaledPow2 (s);
    int zero = 0;
    for (int i = 0; i < len; ++i)
    {
        const double x = dividends[i];
        if (divisors[i] == 0)
        {
            zero = 1;
            dst[i] = static_cast<int16_t> (ScaledZeroDivisor (x, -32768, 32767));
            continue;
        }
        dst[i] = static_cast<int16_t> (ScaledRound (x / divisors[i] * scale, -32768, 32767));
    }
    return zero;
}
