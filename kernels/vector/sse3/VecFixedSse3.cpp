// Fixed-point members of the SSE3 copy: complex magnitude of 16- and 32-bit
// integer pairs scaled by a power of two, and 16-bit block extrema.
#include "VecStats.h"

#include <cstdint>
#include <immintrin.h>

namespace kernels::sse3
{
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

static inline double SqrtD (double x) { return _mm_cvtsd_f64 (_mm_sqrt_sd (_mm_setzero_pd(), _mm_set_sd (x))); }

// sqrt(x) * 2^-sf rounded to nearest, ties to even, saturated to int16. x is
// an exact integer below 2^32, so the correctly rounded double square root
// keeps every value that is not a tie on its side of t + 1/2 (a non-square x
// lies at least 2^-17 away from a half-integer root), and a tie is exact.
static inline int16_t MagnitudeInt16 (int32_t re, int32_t im, double scale)
{
    const double x = static_cast<double> (re) * re + static_cast<double> (im) * im;
    const double y = SqrtD (x) * scale;
    if (y >= 32767.0)
        return 32767;
    const int32_t t = _mm_cvttsd_si32 (_mm_set_sd (y));
    const double frac = y - static_cast<double> (t);
    const bool up = frac > 0.5 || (frac == 0.5 && (t & 1) != 0);
    const int32_t r = up ? t + 1 : t;
    return static_cast<int16_t> (r > 32767 ? 32767 : r);
}

static inline int16_t LoadI16 (const int16_t* p)
{
    int16_t v;
    __builtin_memcpy (&v, p, sizeof v);
    return v;
}

static inline void StoreI16 (int16_t* p, int16_t v) { __builtin_memcpy (p, &v, sizeof v); }

template <bool IsMax>
static int BlockExtremeInt16 (const int16_t* block, uint32_t count)
{
    const __m128i* p = reinterpret_cast<const __m128i*> (block);
    __m128i a = _mm_load_si128 (p), b = _mm_load_si128 (p + 1);
    for (uint32_t i = 2; i < count / 8; i += 2)
    {
        a = IsMax ? _mm_max_epi16 (a, _mm_load_si128 (p + i)) : _mm_min_epi16 (a, _mm_load_si128 (p + i));
        b = IsMax ? _mm_max_epi16 (b, _mm_load_si128 (p + i + 1)) : _mm_min_epi16 (b, _mm_load_si128 (p + i + 1));
    }
    a = IsMax ? _mm_max_epi16 (a, b) : _mm_min_epi16 (a, b);
    // Fold 8 lanes to 4, 2 and 1.
    __m128i s = _mm_shuffle_epi32 (a, _MM_SHUFFLE (1, 0, 3, 2));
    a = IsMax ? _mm_max_epi16 (a, s) : _mm_min_epi16 (a, s);
    s = _mm_shuffle_epi32 (a, _MM_SHUFFLE (2, 3, 0, 1));
    a = IsMax ? _mm_max_epi16 (a, s) : _mm_min_epi16 (a, s);
    s = _mm_srli_epi32 (a, 16);
    a = IsMax ? _mm_max_epi16 (a, s) : _mm_min_epi16 (a, s);
    return static_cast<int16_t> (_mm_cvtsi128_si32 (a) & 0xFFFF);
}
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
    // Conversion to nearest, ties to even, whatever the caller's rounding
    // control; the caller's control is put back on return.
    const unsigned csr = _mm_getcsr();
    if ((csr & 0x6000u) != 0)
        _mm_setcsr (csr & ~0x6000u);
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
        const int32_t r = _mm_cvtsd_si32 (_mm_set_sd (y));
        __builtin_memcpy (dst + k, &r, sizeof r);
    }
    if ((csr & 0x6000u) != 0)
        _mm_setcsr (csr);
}

int VecMinBlockInt16Kernel_Sse3 (const int16_t* block, uint32_t count)
{
    return kernels::sse3::BlockExtremeInt16<false> (block, count);
}

int VecMaxBlockInt16Kernel_Sse3 (const int16_t* block, uint32_t count)
{
    return kernels::sse3::BlockExtremeInt16<true> (block, count);
}

int32_t VecFindFirstInt16Kernel_Sse3 (const int16_t* block, int value)
{
    const __m128i key = _mm_set1_epi16 (static_cast<int16_t> (value));
    const __m128i* p = reinterpret_cast<const __m128i*> (block);
    for (int32_t i = 0;; i += 2)
    {
        const int lo = _mm_movemask_epi8 (_mm_cmpeq_epi16 (_mm_load_si128 (p + i), key));
        const int hi = _mm_movemask_epi8 (_mm_cmpeq_epi16 (_mm_load_si128 (p + i + 1), key));
        const int bits = lo | (hi << 16);
        if (bits != 0)
        {
            int32_t j = 0;
            while ((bits & (1 << j)) == 0)
                ++j;
            return i * 8 + j / 2;
        }
    }
}
