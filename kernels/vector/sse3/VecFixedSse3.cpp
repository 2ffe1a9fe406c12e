// Fixed-point members of the SSE3 copy: complex magnitude of 16- and 32-bit
// integer pairs scaled by a power of two.
#include "VecStats.h"

#include <cstdint>
#include <immintrin.h>

namespace kernels::sse3
{
#include "shared/stats-base-inl.h"

// 2^-sf as a double. Beyond +-64 every 16-bit magnitude is already 0 or
// saturated, and every 32-bit one below 1/2 or above the int32 range, so sf
// is clamped there and the exponent stays in range.
static inline double ScaleFactor (int sf)
{
    sf = sf < -64 ? -64 : (sf > 64 ? 64 : sf);
    const uint64_t bits = static_cast<uint64_t> (1023 - sf) << 52;
    double d;
    __builtin_memcpy (&d, &bits, sizeof d);
    return d;
}

// sqrt(x) * 2^-sf rounded to nearest, ties to even, saturated to int16. x is
// an exact integer below 2^32, so the correctly rounded double square root
// keeps every value that is not a tie on its side of t + 1/2 (a non-square x
// lies at least 2^-17 away from a half-integer root), and a tie is exact.
static inline int16_t MagnitudeInt16 (int32_t re, int32_t im, double scale)
{
    const double x = static_cast<double> (re) * re + static_cast<double> (im) * im;
    const int32_t r = RoundToInt32 (SqrtD (x) * scale);
    return static_cast<int16_t> (r > 32767 ? 32767 : r);
}

static inline int16_t LoadI16 (const int16_t* p)
{
    int16_t v;
    __builtin_memcpy (&v, p, sizeof v);
    return v;
}

static inline void StoreI16 (int16_t* p, int16_t v) { __builtin_memcpy (p, &v, sizeof v); }

} // namespace kernels::sse3

void VecComplexMagnitudeInt16ScaledKernel_Sse3 (const int16_t* src, int16_t* dst, int len, int sf)
{
    using namespace kernels::sse3;
    const double scale = ScaleFactor (sf);
    for (int k = 0; k < len; ++k)
        StoreI16 (dst + k, MagnitudeInt16 (LoadI16 (src + 2 * k), LoadI16 (src + 2 * k + 1), scale));
}

void VecComplexMagnitudeSplitInt16ScaledKernel_Sse3 (const int16_t* re, const int16_t* im, int16_t* dst, int len, int sf)
{
    using namespace kernels::sse3;
    const double scale = ScaleFactor (sf);
    for (int k = 0; k < len; ++k)
        StoreI16 (dst + k, MagnitudeInt16 (LoadI16 (re + k), LoadI16 (im + k), scale));
}

void VecComplexMagnitudeInt32ScaledKernel_Sse3 (const int32_t* src, int32_t* dst, int len, int sf)
{
    using namespace kernels::sse3;
    const double scale = ScaleFactor (sf);
    // Rounded to nearest, ties to even, whatever the caller's rounding mode.
    for (int k = 0; k < len; ++k)
    {
        int32_t re, im;
        __builtin_memcpy (&re, src + 2 * k, sizeof re);
        __builtin_memcpy (&im, src + 2 * k + 1, sizeof im);
        const double x = static_cast<double> (re) * re + static_cast<double> (im) * im;
        double y = SqrtD (x);
        if (sf != 0)
            y *= scale;
        y = y > 2147483647.0 ? 2147483647.0 : y;
        const int32_t r = RoundToInt32 (y);
        __builtin_memcpy (dst + k, &r, sizeof r);
    }
}
