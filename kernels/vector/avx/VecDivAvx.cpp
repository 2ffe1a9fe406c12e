// AVX copy: element-wise division.
#include "VecArith.h"

#include <cstdint>
#include <immintrin.h>

namespace kernels::avx
{
namespace
{
    // Bitwise select: the compiler turns blendv over a comparison mask into
    // per-lane scalar code when it lacks 256-bit integer instructions.
    inline __m256 Select (__m256 mask, __m256 a, __m256 b)
    {
        return _mm256_or_ps (_mm256_and_ps (mask, a), _mm256_andnot_ps (mask, b));
    }

    // Eight lanes, each independent. The quotient comes from the reciprocal
    // estimate refined once: e = 1 - d r, q0 = x r, q = q0 + (q0 e + q0) e.
    // Where the estimate cannot serve (a denormal divisor, one of magnitude
    // 2^126 or more, an infinite or NaN one, or a quotient that is not finite,
    // such as an infinite dividend) the lane takes the exact quotient, so that
    // such divisors give neither NaN nor a spurious zero. A zero divisor gives
    // an infinity with the dividend's sign, or NaN (0x7FBFFFFF) for a zero or
    // NaN dividend, and raises the flag.
    inline __m256 DivGroup (__m256 d, __m256 x, int& flag)
    {
        const __m256 zero = _mm256_setzero_ps();
        const __m256 one = _mm256_set1_ps (1.0f);
        const __m256 isZero = _mm256_cmp_ps (d, zero, _CMP_EQ_OQ);
        const __m256 ds = Select (isZero, one, d);
        const __m256 r = _mm256_rcp_ps (ds);
        const __m256 e = _mm256_sub_ps (one, _mm256_mul_ps (ds, r));
        const __m256 q0 = _mm256_mul_ps (x, r);
        const __m256 q1 = _mm256_add_ps (_mm256_mul_ps (q0, e), q0);
        __m256 q = _mm256_add_ps (q0, _mm256_mul_ps (q1, e));

        // A denormal divisor has an infinite estimate (or a finite one that
        // refines correctly), so the quotient test catches it; a divisor of
        // magnitude 2^126 or more has a zero estimate and needs its own test.
        const __m256 noSign = _mm256_castsi256_ps (_mm256_set1_epi32 (0x7FFFFFFF));
        const __m256 ok = _mm256_and_ps (
            _mm256_cmp_ps (_mm256_and_ps (ds, noSign), _mm256_castsi256_ps (_mm256_set1_epi32 (0x7E800000)), _CMP_LT_OQ),
            _mm256_cmp_ps (_mm256_and_ps (q, noSign), _mm256_castsi256_ps (_mm256_set1_epi32 (0x7F800000)), _CMP_LT_OQ));
        // One test in the common case: every lane ordinary, none zero.
        if (_mm256_movemask_ps (_mm256_andnot_ps (isZero, ok)) == 0xFF)
            return q;
        q = Select (ok, q, _mm256_div_ps (x, ds));
        if (_mm256_movemask_ps (isZero) != 0)
        {
            flag = 1;
            const __m256 pos = _mm256_cmp_ps (x, zero, _CMP_GT_OQ);
            const __m256 neg = _mm256_cmp_ps (x, zero, _CMP_LT_OQ);
            const __m256 inf = _mm256_castsi256_ps (_mm256_set1_epi32 (0x7F800000));
            const __m256 nan = _mm256_castsi256_ps (_mm256_set1_epi32 (0x7FBFFFFF));
            const __m256 value = Select (pos, inf, Select (neg, _mm256_or_ps (inf, _mm256_set1_ps (-0.0f)), nan));
            q = Select (isZero, value, q);
        }
        return q;
    }

    inline __m256 LoadHalves (const float* p)
    {
        return _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm_loadu_ps (p)), _mm_loadu_ps (p + 4), 1);
    }

    inline void StoreHalves (float* p, __m256 v)
    {
        _mm_storeu_ps (p, _mm256_castps256_ps128 (v));
        _mm_storeu_ps (p + 4, _mm256_extractf128_ps (v, 1));
    }

    // Head and tail: up to 7 elements staged through an aligned stack area
    // filled with 1.0, computed as one whole group.
    inline void DivStaged (const float* d, const float* x, float* dst, int n, int& flag)
    {
        alignas (64) float area[16];
        _mm256_store_ps (area, _mm256_set1_ps (1.0f));
        _mm256_store_ps (area + 8, _mm256_set1_ps (1.0f));
        // Copied as bytes: the arrays need not start on a 4-byte boundary.
        __builtin_memcpy (area, d, static_cast<size_t> (n) * sizeof (float));
        __builtin_memcpy (area + 8, x, static_cast<size_t> (n) * sizeof (float));
        _mm256_store_ps (area, DivGroup (_mm256_load_ps (area), _mm256_load_ps (area + 8), flag));
        __builtin_memcpy (dst, area, static_cast<size_t> (n) * sizeof (float));
    }
} // namespace
} // namespace kernels::avx

using namespace kernels::avx;

int VecDivLoop_Avx (const float* divisor, const float* dividend, float* dst, int len)
{
    int flag = 0;
    const auto off = static_cast<int> (reinterpret_cast<uintptr_t> (dst) & 31u);
    if (off >= 4)
    {
        int h = 8 - off / 4;
        if (h > len)
            h = len;
        DivStaged (divisor, dividend, dst, h, flag);
        divisor += h, dividend += h, dst += h, len -= h;
    }

    if ((reinterpret_cast<uintptr_t> (dst) & 31u) == 0)
    {
        const bool aligned = ((reinterpret_cast<uintptr_t> (divisor) | reinterpret_cast<uintptr_t> (dividend)) & 31u) == 0;
        for (; len >= 16; len -= 16, divisor += 16, dividend += 16, dst += 16)
        {
            const __m256 d0 = aligned ? _mm256_load_ps (divisor) : LoadHalves (divisor);
            const __m256 d1 = aligned ? _mm256_load_ps (divisor + 8) : LoadHalves (divisor + 8);
            const __m256 x0 = aligned ? _mm256_load_ps (dividend) : LoadHalves (dividend);
            const __m256 x1 = aligned ? _mm256_load_ps (dividend + 8) : LoadHalves (dividend + 8);
            _mm256_store_ps (dst, DivGroup (d0, x0, flag));
            _mm256_store_ps (dst + 8, DivGroup (d1, x1, flag));
        }
        if (len >= 8)
        {
            const __m256 d0 = aligned ? _mm256_load_ps (divisor) : LoadHalves (divisor);
            const __m256 x0 = aligned ? _mm256_load_ps (dividend) : LoadHalves (dividend);
            _mm256_store_ps (dst, DivGroup (d0, x0, flag));
            divisor += 8, dividend += 8, dst += 8, len -= 8;
        }
    }
    else
    {
        // dst is not a multiple of 4 bytes: every whole group through halves.
        for (; len >= 8; len -= 8, divisor += 8, dividend += 8, dst += 8)
            StoreHalves (dst, DivGroup (LoadHalves (divisor), LoadHalves (dividend), flag));
    }

    if (len > 0)
        DivStaged (divisor, dividend, dst, len, flag);
    return flag;
}

#define TRV_KSUFFIX _Avx
#define TRV_KNS kernels::avx
#include "shared/div-entries-inl.h"
