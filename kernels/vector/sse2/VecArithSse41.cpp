// SSE4.1 copy: add/multiply by a constant, add, subtract, multiply and
// multiply-accumulate. The SSE3 and SSE2 levels call these very entry points
// (and the SSE3 copy's multiply-by-constant calls VecMulConstKernel_Sse41), so
// the file is built for SSE2 alone (kernels/CMakeLists.txt): the compiler then
// cannot slip a later instruction into it (at -O3 it placed SSE3's movsldup
// in the constant kernels when built for SSE3), and the baseline disassembly
// check covers it. The code itself uses SSE2 intrinsics only.
#include "VecArith.h"
#include "VecBasic.h"

#include <cstdint>
#include <cstring>
#include <emmintrin.h>
#include <xmmintrin.h>

namespace kernels::sse41
{
namespace
{
    // Adds or multiplies a float array by a constant, and adds, subtracts, multiplies or
    // multiply-accumulates arrays, four floats at a time and in place on srcDst. Small operation
    // structs carry the same arithmetic as a scalar and a vector form, and the templates
    // ConstKernel and ArrayKernel supply the loop around them. Each loop does single elements
    // until srcDst is 16-byte aligned, then blocks of eight, then the rest singly.
    // VecMulAccumulate_Sse41 has its own loop of the same shape and checks its arguments, which
    // the kernels do not.
    struct AddConstOp
    {
        float c;
        __m128 v;
        float Scalar (float d, float) const { return c + d; }
        __m128 Vec (__m128 d, __m128) const { return _mm_add_ps (v, d); }
    };

    // Scalar and Vec must compute the same thing, since head and tail elements take one and blocks
    // the other. c and v hold the same constant, v in all four lanes. The unused second parameter
    // lets both kinds of operation share one call form.
    struct MulConstOp
    {
        float c;
        __m128 v;
        float Scalar (float d, float) const { return c * d; }
        __m128 Vec (__m128 d, __m128) const { return _mm_mul_ps (v, d); }
    };

    struct AddOp
    {
        float Scalar (float d, float s) const { return s + d; }
        __m128 Vec (__m128 d, __m128 s) const { return _mm_add_ps (s, d); }
    };

    // Order matters here: d comes from srcDst and s from src, so srcDst 5 and src 3 give 2.
    struct SubOp
    {
        float Scalar (float d, float s) const { return d - s; }
        __m128 Vec (__m128 d, __m128 s) const { return _mm_sub_ps (d, s); }
    };

    struct MulOp
    {
        float Scalar (float d, float s) const { return s * d; }
        __m128 Vec (__m128 d, __m128 s) const { return _mm_mul_ps (s, d); }
    };

    inline bool Aligned16 (const void* p) { return (reinterpret_cast<uintptr_t> (p) & 15u) == 0; }

    // Scalar elements go through memcpy: an array need not start on a 4-byte
    // boundary, and a plain float access there is undefined.
    inline float LoadFloat (const float* p)
    {
        float v;
        std::memcpy (&v, p, 4);
        return v;
    }
    inline void StoreFloat (float* p, float v) { std::memcpy (p, &v, 4); }

    // The 0.0f only fills the second parameter, which the constant operations ignore.
    template <typename Op>
    inline void ConstStep (float* srcDst, int i, const Op& op)
    {
        StoreFloat (srcDst + i, op.Scalar (LoadFloat (srcDst + i), 0.0f));
    }

    template <typename Op>
    inline void ArrayStep (const float* src, float* srcDst, int i, const Op& op)
    {
        StoreFloat (srcDst + i, op.Scalar (LoadFloat (srcDst + i), LoadFloat (src + i)));
    }

    // The product is rounded to float before the addition, as in the blocks.
    inline void MulAccStep (const float* src1, const float* src2, float* srcDst, int i)
    {
        const float p = LoadFloat (src1 + i) * LoadFloat (src2 + i);
        StoreFloat (srcDst + i, p + LoadFloat (srcDst + i));
    }

    // Constant operations: srcDst only. Above 1 MB of floats the data will not
    // be reused from cache, so it is prefetched non-temporally.
    template <typename Op>
    void ConstKernel (float* srcDst, int len, const Op& op, int prefetchBytes)
    {
        // The head takes at most 3 elements, so from 11 on at least one block of eight remains. A
        // zero or negative len also ends here, with nothing touched.
        if (len < 11)
        {
            for (int i = 0; i < len; ++i)
                ConstStep (srcDst, i, op);
            return;
        }
        const __m128 none = _mm_setzero_ps();
        const auto a = static_cast<int> (reinterpret_cast<uintptr_t> (srcDst) & 15u);
        // An address off a 4-byte boundary cannot reach a 16-byte one in whole floats, so this
        // path uses unaligned loads and stores throughout.
        if ((a & 3) != 0)
        {
            const int e = len & ~7;
            for (int i = 0; i < e; i += 8)
            {
                _mm_storeu_ps (srcDst + i, op.Vec (_mm_loadu_ps (srcDst + i), none));
                _mm_storeu_ps (srcDst + i + 4, op.Vec (_mm_loadu_ps (srcDst + i + 4), none));
            }
            for (int i = e; i < len; ++i)
                ConstStep (srcDst, i, op);
            return;
        }
        // Floats up to the next 16-byte boundary: a = 4 gives 3, a = 12 gives 1, and the outer % 4
        // turns the 4 of a = 0 into 0.
        const int h = (4 - a / 4) % 4;
        for (int i = 0; i < h; ++i)
            ConstStep (srcDst, i, op);
        // The end of the last whole block, counted from h and not from 0. With len = 20 and h = 3,
        // 17 is cut to 16, so e = 19 and one element is left for the tail.
        const int e = h + ((len - h) & ~7);
        const bool prefetch = e - h > 262144;
        for (int i = h; i < e; i += 8)
        {
            // A prefetch is only a hint and does not fault, so it may point past the end of the
            // array in the last blocks.
            if (prefetch)
                _mm_prefetch (reinterpret_cast<const char*> (srcDst + i) + prefetchBytes, _MM_HINT_NTA);
            _mm_store_ps (srcDst + i, op.Vec (_mm_load_ps (srcDst + i), none));
            _mm_store_ps (srcDst + i + 4, op.Vec (_mm_load_ps (srcDst + i + 4), none));
        }
        for (int i = e; i < len; ++i)
            ConstStep (srcDst, i, op);
    }

    // srcDst + from must be 16-byte aligned, and src + from too when kAlignedSrc is true, because
    // _mm_load_ps and _mm_store_ps fault otherwise. to - from must be a multiple of 8, or the last
    // step would run past to.
    template <bool kAlignedSrc, typename Op>
    void ArrayBlocks (const float* src, float* srcDst, int from, int to, const Op& op)
    {
        for (int i = from; i < to; i += 8)
        {
            _mm_prefetch (reinterpret_cast<const char*> (src + i) + 64, _MM_HINT_T0);
            const __m128 s0 = kAlignedSrc ? _mm_load_ps (src + i) : _mm_loadu_ps (src + i);
            const __m128 s1 = kAlignedSrc ? _mm_load_ps (src + i + 4) : _mm_loadu_ps (src + i + 4);
            _mm_store_ps (srcDst + i, op.Vec (_mm_load_ps (srcDst + i), s0));
            _mm_store_ps (srcDst + i + 4, op.Vec (_mm_load_ps (srcDst + i + 4), s1));
        }
    }

    // Two-array operations: srcDst is brought to a 16-byte boundary; src is
    // read aligned when it happens to be aligned too.
    template <typename Op>
    void ArrayKernel (const float* src, float* srcDst, int len, const Op& op)
    {
        if (len < 11)
        {
            for (int i = 0; i < len; ++i)
                ArrayStep (src, srcDst, i, op);
            return;
        }
        const auto a = static_cast<int> (reinterpret_cast<uintptr_t> (srcDst) & 15u);
        // As in ConstKernel, no head can align such a srcDst. src may equal srcDst, since each
        // element is read before it is written.
        if ((a & 3) != 0)
        {
            const int e = len & ~7;
            for (int i = 0; i < e; i += 8)
            {
                _mm_prefetch (reinterpret_cast<const char*> (src + i) + 64, _MM_HINT_T0);
                _mm_storeu_ps (srcDst + i, op.Vec (_mm_loadu_ps (srcDst + i), _mm_loadu_ps (src + i)));
                _mm_storeu_ps (srcDst + i + 4, op.Vec (_mm_loadu_ps (srcDst + i + 4), _mm_loadu_ps (src + i + 4)));
            }
            for (int i = e; i < len; ++i)
                ArrayStep (src, srcDst, i, op);
            return;
        }
        const int h = (4 - a / 4) % 4;
        for (int i = 0; i < h; ++i)
            ArrayStep (src, srcDst, i, op);
        const int e = h + ((len - h) & ~7);
        // Tested at src + h, where the blocks start. If both addresses end in 4, h = 3 aligns
        // both; if src ends in 8, src + 3 ends in 4 and needs unaligned loads.
        if (Aligned16 (src + h))
            ArrayBlocks<true> (src, srcDst, h, e, op);
        else
            ArrayBlocks<false> (src, srcDst, h, e, op);
        for (int i = e; i < len; ++i)
            ArrayStep (src, srcDst, i, op);
    }

    // Needs srcDst + from aligned to 16 bytes and to - from a multiple of 8. Only src2 has an
    // aligned variant; src1 is loaded unaligned in both.
    template <bool kAlignedSrc2>
    void MulAccBlocks (const float* src1, const float* src2, float* srcDst, int from, int to)
    {
        for (int i = from; i < to; i += 8)
        {
            const __m128 b0 = kAlignedSrc2 ? _mm_load_ps (src2 + i) : _mm_loadu_ps (src2 + i);
            const __m128 b1 = kAlignedSrc2 ? _mm_load_ps (src2 + i + 4) : _mm_loadu_ps (src2 + i + 4);
            const __m128 p0 = _mm_mul_ps (_mm_loadu_ps (src1 + i), b0);
            const __m128 p1 = _mm_mul_ps (_mm_loadu_ps (src1 + i + 4), b1);
            _mm_store_ps (srcDst + i, _mm_add_ps (p0, _mm_load_ps (srcDst + i)));
            _mm_store_ps (srcDst + i + 4, _mm_add_ps (p1, _mm_load_ps (srcDst + i + 4)));
        }
    }
} // namespace
} // namespace kernels::sse41

using namespace kernels::sse41;

// The prefetch distance of 32 bytes is the next block of eight floats; multiplication uses 64, two
// blocks ahead.
void VecAddConstKernel_Sse41 (float value, float* srcDst, int len)
{
    ConstKernel (srcDst, len, AddConstOp { value, _mm_set1_ps (value) }, 32);
}

void VecMulConstKernel_Sse41 (float value, float* srcDst, int len)
{
    ConstKernel (srcDst, len, MulConstOp { value, _mm_set1_ps (value) }, 64);
}

void VecAddKernel_Sse41 (const float* src, float* srcDst, int len)
{
    ArrayKernel (src, srcDst, len, AddOp {});
}

void VecSubKernel_Sse41 (const float* src, float* srcDst, int len)
{
    ArrayKernel (src, srcDst, len, SubOp {});
}

void VecMulKernel_Sse41 (const float* src, float* srcDst, int len)
{
    ArrayKernel (src, srcDst, len, MulOp {});
}

namespace kernels::sse41
{
// The bodies of the shared entry points.
inline void AddConstBody (float value, float* srcDst, int len) { VecAddConstKernel_Sse41 (value, srcDst, len); }
inline void MulConstBody (float value, float* srcDst, int len) { VecMulConstKernel_Sse41 (value, srcDst, len); }
inline void AddBody (const float* src, float* srcDst, int len) { VecAddKernel_Sse41 (src, srcDst, len); }
inline void SubBody (const float* src, float* srcDst, int len) { VecSubKernel_Sse41 (src, srcDst, len); }
inline void MulBody (const float* src, float* srcDst, int len) { VecMulKernel_Sse41 (src, srcDst, len); }
} // namespace kernels::sse41

// Both macros must be defined before the include that follows them, and the bodies above declared
// before it.
#define TRV_KSUFFIX _Sse41
#define TRV_KNS kernels::sse41
#include "shared/arith-entries-inl.h"

KernelStatus_t VecMulAccumulate_Sse41 (const float* src1, const float* src2, float* srcDst, int len)
{
    // Pointers are checked before the length, so a null pointer with a bad length reports the null
    // pointer.
    if (src1 == nullptr || src2 == nullptr || srcDst == nullptr)
        return kKernelNullPointer;
    if (len <= 0)
        return kKernelBadLength;
    const auto a = static_cast<int> (reinterpret_cast<uintptr_t> (srcDst) & 15u);
    // Counts the head floats, as a = 4 gives 3. The value means something only when a is a
    // multiple of 4; other addresses take the scalar loop whatever h is.
    const int h = a != 0 ? (16 - a) / 4 : 0;
    // Without room for the head and one whole block, everything is done singly.
    if ((a & 3) != 0 || len < h + 8)
    {
        for (int i = 0; i < len; ++i)
            MulAccStep (src1, src2, srcDst, i);
        return kKernelOk;
    }
    for (int i = 0; i < h; ++i)
        MulAccStep (src1, src2, srcDst, i);
    // The remainder after the head is left for the tail: len = 20 and h = 3 give 17 % 8 = 1, so e
    // = 19.
    const int e = len - ((len - h) % 8);
    if (Aligned16 (src2 + h))
        MulAccBlocks<true> (src1, src2, srcDst, h, e);
    else
        MulAccBlocks<false> (src1, src2, srcDst, h, e);
    for (int i = e; i < len; ++i)
        MulAccStep (src1, src2, srcDst, i);
    return kKernelOk;
}
