// AVX copy: add/multiply by a constant, add, subtract, multiply, absolute
// value and multiply-accumulate.
#include "VecArith.h"
#include "VecBasic.h"

#include <cstdint>
#include <cstring>
#include <immintrin.h>

namespace kernels::avx
{
namespace
{
    // Each operation gives the same bits on the scalar and the vector path (one
    // rounding per operation, no FMA), so the paths differ only in speed.
    struct AddConstOp
    {
        float c;
        __m256 v;
        float Scalar (float d, float) const { return c + d; }
        __m256 Vec (__m256 d, __m256) const { return _mm256_add_ps (v, d); }
    };

    struct MulConstOp
    {
        float c;
        __m256 v;
        float Scalar (float d, float) const { return c * d; }
        __m256 Vec (__m256 d, __m256) const { return _mm256_mul_ps (v, d); }
    };

    struct AddOp
    {
        float Scalar (float d, float s) const { return s + d; }
        __m256 Vec (__m256 d, __m256 s) const { return _mm256_add_ps (s, d); }
    };

    struct SubOp
    {
        float Scalar (float d, float s) const { return d - s; }
        __m256 Vec (__m256 d, __m256 s) const { return _mm256_sub_ps (d, s); }
    };

    struct MulOp
    {
        float Scalar (float d, float s) const { return s * d; }
        __m256 Vec (__m256 d, __m256 s) const { return _mm256_mul_ps (s, d); }
    };

    struct AbsOp
    {
        __m256 mask;
        float Scalar (float d, float) const
        {
            return _mm_cvtss_f32 (_mm_and_ps (_mm_set_ss (d), _mm256_castps256_ps128 (mask)));
        }
        __m256 Vec (__m256 d, __m256) const { return _mm256_and_ps (d, mask); }
    };

    // Scalar elements go through memcpy: an array need not start on a 4-byte
    // boundary, and a plain float access there is undefined.
    inline float LoadFloat (const float* p)
    {
        float v;
        std::memcpy (&v, p, 4);
        return v;
    }
    inline void StoreFloat (float* p, float v) { std::memcpy (p, &v, 4); }

    template <typename Op>
    inline void ScalarStep (const float* src, float* srcDst, int i, const Op& op)
    {
        StoreFloat (srcDst + i, op.Scalar (LoadFloat (srcDst + i), src != nullptr ? LoadFloat (src + i) : 0.0f));
    }

    // The destination is brought to a 32-byte boundary by a scalar head, then
    // runs 16 floats per pass with aligned stores; the source is read without
    // alignment. src may be null for the one-array operations.
    template <typename Op>
    void BlockLoop (const float* src, float* srcDst, int len, const Op& op)
    {
        const auto a = static_cast<int> (reinterpret_cast<uintptr_t> (srcDst) & 31u);
        int h = a != 0 ? (32 - a) / 4 : 0;
        if ((a & 3) != 0 || len < h + 16)
        {
            for (int i = 0; i < len; ++i)
                ScalarStep (src, srcDst, i, op);
            return;
        }
        for (int i = 0; i < h; ++i)
            ScalarStep (src, srcDst, i, op);
        const int e = len - ((len - h) % 16);
        const __m256 zero = _mm256_setzero_ps();
        for (int i = h; i < e; i += 16)
        {
            const __m256 s0 = src != nullptr ? _mm256_loadu_ps (src + i) : zero;
            const __m256 s1 = src != nullptr ? _mm256_loadu_ps (src + i + 8) : zero;
            _mm256_store_ps (srcDst + i, op.Vec (_mm256_load_ps (srcDst + i), s0));
            _mm256_store_ps (srcDst + i + 8, op.Vec (_mm256_load_ps (srcDst + i + 8), s1));
        }
        for (int i = e; i < len; ++i)
            ScalarStep (src, srcDst, i, op);
    }

    // Mask of the first n (1..8) lanes, for the masked head and tail steps.
    inline __m256i FirstLanes (int n)
    {
        const __m256 index = _mm256_setr_ps (0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f);
        return _mm256_castps_si256 (_mm256_cmp_ps (index, _mm256_set1_ps (static_cast<float> (n)), _CMP_LT_OQ));
    }

    // Unmasked operands travel as two 16-byte halves on every path.
    inline __m256 LoadHalves (const float* p)
    {
        return _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm_loadu_ps (p)), _mm_loadu_ps (p + 4), 1);
    }

    inline void StoreHalves (float* p, __m256 v)
    {
        _mm_storeu_ps (p, _mm256_castps256_ps128 (v));
        _mm_storeu_ps (p + 4, _mm256_extractf128_ps (v, 1));
    }

    inline void MulAccStep (const float* a, const float* b, float* d)
    {
        StoreHalves (d, _mm256_add_ps (_mm256_mul_ps (LoadHalves (a), LoadHalves (b)), LoadHalves (d)));
    }

    inline void MulAccMasked (const float* a, const float* b, float* d, int n)
    {
        const __m256i m = FirstLanes (n);
        const __m256 p = _mm256_mul_ps (_mm256_maskload_ps (a, m), _mm256_maskload_ps (b, m));
        _mm256_maskstore_ps (d, m, _mm256_add_ps (p, _mm256_maskload_ps (d, m)));
    }

    inline void Prefetch (const void* p)
    {
        _mm_prefetch (static_cast<const char*> (p), _MM_HINT_T0);
    }
} // namespace

// The bodies of the shared entry points.
inline void AddConstBody (float value, float* srcDst, int len)
{
    BlockLoop (nullptr, srcDst, len, AddConstOp { value, _mm256_set1_ps (value) });
}
inline void MulConstBody (float value, float* srcDst, int len)
{
    BlockLoop (nullptr, srcDst, len, MulConstOp { value, _mm256_set1_ps (value) });
}
inline void AddBody (const float* src, float* srcDst, int len) { BlockLoop (src, srcDst, len, AddOp {}); }
inline void SubBody (const float* src, float* srcDst, int len) { BlockLoop (src, srcDst, len, SubOp {}); }
inline void MulBody (const float* src, float* srcDst, int len) { BlockLoop (src, srcDst, len, MulOp {}); }
} // namespace kernels::avx

using namespace kernels::avx;

#define TRV_KSUFFIX _Avx
#define TRV_KNS kernels::avx
#include "shared/arith-entries-inl.h"

KernelStatus_t VecAbsInPlace_Avx (float* srcDst, int len)
{
    if (srcDst == nullptr)
        return kKernelNullPointer;
    if (len <= 0)
        return kKernelBadLength;
    BlockLoop (nullptr, srcDst, len, AbsOp { _mm256_castsi256_ps (_mm256_set1_epi32 (0x7FFFFFFF)) });
    return kKernelOk;
}

KernelStatus_t VecMulAccumulate_Avx (const float* src1, const float* src2, float* srcDst, int len)
{
    if (src1 == nullptr || src2 == nullptr || srcDst == nullptr)
        return kKernelNullPointer;
    if (len <= 0)
        return kKernelBadLength;
    VecMulAccumulateKernel_Avx (src1, src2, srcDst, len);
    return kKernelOk;
}

void VecMulAccumulateKernel_Avx (const float* src1, const float* src2, float* srcDst, int len)
{
    // Prefetching pays only once the three arrays no longer sit in L1.
    const int distance = static_cast<int64_t> (len) * 12 > 32768 ? 256 : 0;
    VecMulAccumulateLoop_Avx (src1, src2, srcDst, len, distance, distance, distance);
}

void VecMulAccumulateLoop_Avx (const float* src1, const float* src2, float* dst, int len, int prefetch1, int prefetch2, int prefetchDst)
{
    // Head: bring dst to a 64-byte boundary (a whole cache line per step).
    const auto off = static_cast<int> (reinterpret_cast<uintptr_t> (dst) & 63u);
    if (off >= 4)
    {
        int h = 16 - off / 4;
        if (h > len)
            h = len;
        if (h >= 8)
        {
            MulAccStep (src1, src2, dst);
            src1 += 8, src2 += 8, dst += 8, len -= 8, h -= 8;
        }
        if (h > 0)
        {
            MulAccMasked (src1, src2, dst, h);
            src1 += h, src2 += h, dst += h, len -= h;
        }
    }

    // Prefetch hints never fault, so running past the arrays' ends is harmless.
    const bool prefetch = prefetch1 != 0 || prefetch2 != 0 || prefetchDst != 0;
    const bool aligned = ((reinterpret_cast<uintptr_t> (src1) | reinterpret_cast<uintptr_t> (src2)) & 31u) == 0;
    if (prefetch && aligned)
    {
        while (len >= 16)
        {
            Prefetch (reinterpret_cast<const char*> (src1) + prefetch1);
            Prefetch (reinterpret_cast<const char*> (src2) + prefetch2);
            Prefetch (reinterpret_cast<const char*> (dst) + prefetchDst);
            MulAccStep (src1, src2, dst);
            MulAccStep (src1 + 8, src2 + 8, dst + 8);
            src1 += 16, src2 += 16, dst += 16, len -= 16;
        }
    }
    else
    {
        while (len >= 32)
        {
            if (prefetch)
            {
                Prefetch (reinterpret_cast<const char*> (src1) + prefetch1);
                Prefetch (reinterpret_cast<const char*> (src1) + prefetch1 + 64);
                Prefetch (reinterpret_cast<const char*> (src2) + prefetch2);
                Prefetch (reinterpret_cast<const char*> (src2) + prefetch2 + 64);
                Prefetch (reinterpret_cast<const char*> (dst) + prefetchDst);
                Prefetch (reinterpret_cast<const char*> (dst) + prefetchDst + 64);
            }
            MulAccStep (src1, src2, dst);
            MulAccStep (src1 + 8, src2 + 8, dst + 8);
            MulAccStep (src1 + 16, src2 + 16, dst + 16);
            MulAccStep (src1 + 24, src2 + 24, dst + 24);
            src1 += 32, src2 += 32, dst += 32, len -= 32;
        }
        if (len >= 16)
        {
            MulAccStep (src1, src2, dst);
            MulAccStep (src1 + 8, src2 + 8, dst + 8);
            src1 += 16, src2 += 16, dst += 16, len -= 16;
        }
    }

    if (len >= 8)
    {
        MulAccStep (src1, src2, dst);
        src1 += 8, src2 += 8, dst += 8, len -= 8;
    }
    if (len > 0)
        MulAccMasked (src1, src2, dst, len);
}
