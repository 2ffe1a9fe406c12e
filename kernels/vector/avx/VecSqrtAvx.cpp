// AVX copy: square root. Blocks of 32 positive normal finite numbers take the
// reciprocal-square-root estimate r with one Newton step,
// (x r (-0.5)) (r (x r) - 3), within a few units in the last place; the head,
// the tail and any block holding a zero, denormal, negative, infinite or NaN
// element take the exact root. Negative elements (an ordered comparison, so
// not -0.0 and not NaN, in every position) give the default NaN and set the
// returned flag.
#include "VecArith.h"

#include <cstdint>
#include <immintrin.h>

namespace kernels::avx
{
namespace
{
    inline __m256 Estimate (__m256 x)
    {
        const __m256 r = _mm256_rsqrt_ps (x);
        const __m256 y = _mm256_mul_ps (x, r);
        const __m256 t = _mm256_sub_ps (_mm256_mul_ps (r, y), _mm256_set1_ps (3.0f));
        const __m256 s = _mm256_mul_ps (y, _mm256_set1_ps (-0.5f));
        return _mm256_mul_ps (t, s);
    }

    inline __m256 NormalLanes (__m256 x)
    {
        return _mm256_and_ps (_mm256_cmp_ps (x, _mm256_castsi256_ps (_mm256_set1_epi32 (0x00800000)), _CMP_GE_OQ),
                              _mm256_cmp_ps (x, _mm256_castsi256_ps (_mm256_set1_epi32 (0x7F800000)), _CMP_LT_OQ));
    }

    inline __m256 Exact (__m256 x, int& negative)
    {
        negative |= _mm256_movemask_ps (_mm256_cmp_ps (x, _mm256_setzero_ps(), _CMP_LT_OQ));
        return _mm256_sqrt_ps (x);
    }

    inline __m128 Exact4 (__m128 x, int& negative)
    {
        negative |= _mm_movemask_ps (_mm_cmplt_ps (x, _mm_setzero_ps()));
        return _mm_sqrt_ps (x);
    }

    // Single elements and pairs through moves that take any address: the
    // arrays need not start on a 4-byte boundary.
    inline void One (const float* src, float* dst, int& negative)
    {
        float x;
        __builtin_memcpy (&x, src, sizeof x);
        const float r = _mm_cvtss_f32 (Exact4 (_mm_set_ss (x), negative));
        __builtin_memcpy (dst, &r, sizeof r);
    }

    template <int kLoad, bool kAlignedStore>
    void Blocks (const float*& src, float*& dst, int& len, int& negative)
    {
        // kLoad: 0 aligned, 1 lddqu, 2 unaligned.
        auto load = [] (const float* p)
        {
            if (kLoad == 0)
                return _mm256_load_ps (p);
            if (kLoad == 1)
                return _mm256_castsi256_ps (_mm256_lddqu_si256 (reinterpret_cast<const __m256i*> (p)));
            return _mm256_loadu_ps (p);
        };
        auto store = [] (float* p, __m256 v)
        {
            if (kAlignedStore)
                _mm256_store_ps (p, v);
            else
                _mm256_storeu_ps (p, v);
        };
        for (; len >= 32; len -= 32, src += 32, dst += 32)
        {
            const __m256 x0 = load (src), x1 = load (src + 8), x2 = load (src + 16), x3 = load (src + 24);
            const __m256 ok = _mm256_and_ps (_mm256_and_ps (NormalLanes (x0), NormalLanes (x1)),
                                             _mm256_and_ps (NormalLanes (x2), NormalLanes (x3)));
            if (_mm256_movemask_ps (ok) == 0xFF)
            {
                store (dst, Estimate (x0));
                store (dst + 8, Estimate (x1));
                store (dst + 16, Estimate (x2));
                store (dst + 24, Estimate (x3));
            }
            else
            {
                store (dst, Exact (x0, negative));
                store (dst + 8, Exact (x1, negative));
                store (dst + 16, Exact (x2, negative));
                store (dst + 24, Exact (x3, negative));
            }
        }
    }
} // namespace
} // namespace kernels::avx

using namespace kernels::avx;

int VecSqrtLoop_Avx (const float* src, float* dst, int len)
{
    // Nothing may trap inside: mask every exception for the call, then give
    // the caller back its masks, controls and invalid/divide-by-zero flags,
    // keeping the other flags the run raised. The flags are not cleared on
    // entry: the caller's earlier denormal, overflow or underflow flags must
    // still be set when it reads them after the call.
    const unsigned int entry = _mm_getcsr();
    if ((entry & 0x1F80u) != 0x1F80u)
        _mm_setcsr (entry | 0x1F80u);

    int negative = 0;
    while (len > 0 && (reinterpret_cast<uintptr_t> (dst) & 31u) >= 4)
    {
        One (src++, dst++, negative);
        --len;
    }
    if (len > 0)
    {
        const bool dstAligned = (reinterpret_cast<uintptr_t> (dst) & 31u) == 0;
        const bool srcAligned = (reinterpret_cast<uintptr_t> (src) & 31u) == 0;
        if (dstAligned && srcAligned)
            Blocks<0, true> (src, dst, len, negative);
        else if (dstAligned)
            Blocks<1, true> (src, dst, len, negative);
        else
            Blocks<2, false> (src, dst, len, negative);

        for (int piece = 16; piece >= 8; piece /= 2)
            if (len >= piece)
            {
                for (int k = 0; k < piece; k += 8)
                    _mm256_storeu_ps (dst + k, Exact (_mm256_loadu_ps (src + k), negative));
                src += piece, dst += piece, len -= piece;
            }
        if (len >= 4)
        {
            _mm_storeu_ps (dst, Exact4 (_mm_loadu_ps (src), negative));
            src += 4, dst += 4, len -= 4;
        }
        if (len >= 2)
        {
            const __m128 x = _mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (src)));
            _mm_storel_epi64 (reinterpret_cast<__m128i*> (dst), _mm_castps_si128 (Exact4 (x, negative)));
            src += 2, dst += 2, len -= 2;
        }
        if (len == 1)
            One (src, dst, negative);
    }

    const unsigned int now = _mm_getcsr();
    const unsigned int kept = 0x02u | 0x08u | 0x10u | 0x20u; // denormal, overflow, underflow, precision
    if (((now ^ entry) & ~0x20u) != 0)
        _mm_setcsr ((entry & ~kept) | (now & kept));
    return negative;
}

#define TRV_KSUFFIX _Avx
#define TRV_KNS kernels::avx
#include "shared/sqrt-entries-inl.h"
