// Fixed-point members of the SSE3 copy: complex magnitude of 16- and 32-bit
// integer pairs scaled by a power of two, and the 16-bit block extrema. They
// need only SSE2, so they are built for SSE2 alone (kernels/CMakeLists.txt):
// an SSE3 instruction cannot appear in them whatever the optimiser does.
#include "VecStats.h"

#include <cstdint>
#include <immintrin.h>

namespace kernels::sse3
{
// clang-format off
#include "shared/stats-base-inl.h"
#include "shared/extrema-block-int16-inl.h"
// clang-format on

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

// Two doubles rounded to nearest, ties to even, into the low two int32 lanes;
// y within the int32 range. Done from the truncating conversion (see
// RoundToInt32).
static inline __m128i RoundHalfEvenPd (__m128d y)
{
    const __m128i t = _mm_cvttpd_epi32 (y);
    const __m128d frac = _mm_sub_pd (y, _mm_cvtepi32_pd (t));
    const __m128i one = _mm_set1_epi32 (1);
    const __m128i odd32 = _mm_cmpeq_epi32 (_mm_and_si128 (t, one), one);
    const __m128d odd = _mm_castsi128_pd (_mm_unpacklo_epi32 (odd32, odd32));
    const __m128d half = _mm_set1_pd (0.5);
    // The magnitudes are not negative: only rounding up is possible.
    const __m128d up = _mm_or_pd (_mm_cmpgt_pd (frac, half), _mm_and_pd (_mm_cmpeq_pd (frac, half), odd));
    return _mm_sub_epi32 (t, _mm_shuffle_epi32 (_mm_castpd_si128 (up), _MM_SHUFFLE (3, 3, 2, 0)));
}

// Four sums of squares (int32 lanes, the pair (-32768, -32768) wrapped to
// -2^31 and taken as 2^31) to four rounded, saturated magnitudes in int32 lanes.
// The correctly rounded double square root keeps every value on its side of
// each half-integer (see MagnitudeInt16), so these are the exact results.
static inline __m128i MagnitudeFour (__m128i x, __m128d scale)
{
    const __m128d wrap = _mm_set1_pd (4294967296.0);
    const __m128d limit = _mm_set1_pd (32767.0);
    __m128i out[2];
    for (int h = 0; h < 2; ++h)
    {
        const __m128i xh = h == 0 ? x : _mm_srli_si128 (x, 8);
        __m128d v = _mm_cvtepi32_pd (xh);
        v = _mm_add_pd (v, _mm_and_pd (_mm_cmplt_pd (v, _mm_setzero_pd()), wrap));
        const __m128d m = _mm_min_pd (_mm_mul_pd (_mm_sqrt_pd (v), scale), limit);
        out[h] = RoundHalfEvenPd (m);
    }
    return _mm_unpacklo_epi64 (out[0], out[1]);
}

// Eight interleaved pairs (two vectors of four) to eight 16-bit magnitudes.
static inline __m128i MagnitudeEight (__m128i pairs0, __m128i pairs1, __m128d scale)
{
    return _mm_packs_epi32 (MagnitudeFour (_mm_madd_epi16 (pairs0, pairs0), scale), MagnitudeFour (_mm_madd_epi16 (pairs1, pairs1), scale));
}

static inline __m128i LoadU128 (const void* p) { return _mm_loadu_si128 (static_cast<const __m128i*> (p)); }

// Interleaved pairs: single pairs until src reaches a 16-byte boundary, eight
// pairs a step, then four, and the last two or one one at a time.
static void MagnitudeInt16Loop (const int16_t* src, int16_t* dst, int len, int sf)
{
    const double scaleS = ScaleFactor (sf);
    const __m128d scale = _mm_set1_pd (scaleS);
    int k = 0;
    if ((reinterpret_cast<uintptr_t> (src) & 3u) == 0)
        for (; k < len && (reinterpret_cast<uintptr_t> (src + 2 * k) & 15u) != 0; ++k)
            StoreI16 (dst + k, MagnitudeInt16 (LoadI16 (src + 2 * k), LoadI16 (src + 2 * k + 1), scaleS));
    for (; len - k >= 8; k += 8)
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (dst + k), MagnitudeEight (LoadU128 (src + 2 * k), LoadU128 (src + 2 * k + 8), scale));
    if (len - k >= 4)
    {
        const __m128i p = LoadU128 (src + 2 * k);
        _mm_storel_epi64 (reinterpret_cast<__m128i*> (dst + k), _mm_packs_epi32 (MagnitudeFour (_mm_madd_epi16 (p, p), scale), _mm_setzero_si128()));
        k += 4;
    }
    for (; k < len; ++k)
        StoreI16 (dst + k, MagnitudeInt16 (LoadI16 (src + 2 * k), LoadI16 (src + 2 * k + 1), scaleS));
}

// Separate real and imaginary arrays: the same steps on pairs formed by
// interleaving eight real and eight imaginary parts.
static void MagnitudeSplitInt16Loop (const int16_t* re, const int16_t* im, int16_t* dst, int len, int sf)
{
    const double scaleS = ScaleFactor (sf);
    const __m128d scale = _mm_set1_pd (scaleS);
    int k = 0;
    if ((reinterpret_cast<uintptr_t> (re) & 1u) == 0)
        for (; k < len && (reinterpret_cast<uintptr_t> (re + k) & 15u) != 0; ++k)
            StoreI16 (dst + k, MagnitudeInt16 (LoadI16 (re + k), LoadI16 (im + k), scaleS));
    for (; len - k >= 8; k += 8)
    {
        const __m128i r = LoadU128 (re + k), i = LoadU128 (im + k);
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (dst + k), MagnitudeEight (_mm_unpacklo_epi16 (r, i), _mm_unpackhi_epi16 (r, i), scale));
    }
    if (len - k >= 4)
    {
        const __m128i r = _mm_loadl_epi64 (static_cast<const __m128i*> (static_cast<const void*> (re + k)));
        const __m128i i = _mm_loadl_epi64 (static_cast<const __m128i*> (static_cast<const void*> (im + k)));
        const __m128i p = _mm_unpacklo_epi16 (r, i);
        _mm_storel_epi64 (reinterpret_cast<__m128i*> (dst + k), _mm_packs_epi32 (MagnitudeFour (_mm_madd_epi16 (p, p), scale), _mm_setzero_si128()));
        k += 4;
    }
    for (; k < len; ++k)
        StoreI16 (dst + k, MagnitudeInt16 (LoadI16 (re + k), LoadI16 (im + k), scaleS));
}

// 32-bit pairs, two a step: re^2 + im^2 and its square root in double, times
// 2^-sf when sf is not 0, clamped to 2147483647, rounded to nearest (ties to
// even) whatever the caller's rounding mode; a last pair alone.
static inline __m128i MagnitudeInt32Two (__m128i pairs, int sf, __m128d scale)
{
    const __m128d p0 = _mm_cvtepi32_pd (pairs), p1 = _mm_cvtepi32_pd (_mm_srli_si128 (pairs, 8));
    const __m128d s0 = _mm_mul_pd (p0, p0), s1 = _mm_mul_pd (p1, p1);
    const __m128d x = _mm_add_pd (_mm_unpacklo_pd (s0, s1), _mm_unpackhi_pd (s0, s1));
    __m128d y = _mm_sqrt_pd (x);
    if (sf != 0)
        y = _mm_mul_pd (y, scale);
    return RoundHalfEvenPd (_mm_min_pd (y, _mm_set1_pd (2147483647.0)));
}

static void MagnitudeInt32Loop (const int32_t* src, int32_t* dst, int len, int sf)
{
    const __m128d scale = _mm_set1_pd (ScaleFactor (sf));
    int k = 0;
    for (; len - k >= 2; k += 2)
        _mm_storel_epi64 (reinterpret_cast<__m128i*> (dst + k), MagnitudeInt32Two (LoadU128 (src + 2 * k), sf, scale));
    if (k < len)
    {
        const __m128i p = _mm_loadl_epi64 (static_cast<const __m128i*> (static_cast<const void*> (src + 2 * k)));
        const int32_t r = _mm_cvtsi128_si32 (MagnitudeInt32Two (p, sf, scale));
        __builtin_memcpy (dst + k, &r, sizeof r);
    }
}

} // namespace kernels::sse3

void VecComplexMagnitudeInt16ScaledKernel_Sse3 (const int16_t* src, int16_t* dst, int len, int sf)
{
    kernels::sse3::MagnitudeInt16Loop (src, dst, len, sf);
}

void VecComplexMagnitudeSplitInt16ScaledKernel_Sse3 (const int16_t* re, const int16_t* im, int16_t* dst, int len, int sf)
{
    kernels::sse3::MagnitudeSplitInt16Loop (re, im, dst, len, sf);
}

void VecComplexMagnitudeInt32ScaledKernel_Sse3 (const int32_t* src, int32_t* dst, int len, int sf)
{
    kernels::sse3::MagnitudeInt32Loop (src, dst, len, sf);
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
    return kernels::sse3::FindFirstI16 (block, value);
}
