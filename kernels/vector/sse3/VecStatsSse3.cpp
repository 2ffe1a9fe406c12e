// SSE3 copy of the reductions, extrema, phase and packed-spectrum product.
#include "VecStats.h"

#include <cstdint>
#include <immintrin.h>

#define TRV_KCOPY_SSE3 1

namespace kernels::sse3
{
// The bodies build on one another in this order.
// clang-format off
#include "shared/stats-base-inl.h"
#include "shared/stats-inl.h"
#include "shared/dot-inl.h"
#include "shared/extrema-inl.h"
#include "shared/phase-inl.h"
#include "shared/complex-mul-inl.h"
#include "shared/stats-norms-inl.h"
#include "shared/extrema-variants-inl.h"
#include "shared/stats-variants-inl.h"
#include "shared/dot-variants-inl.h"
// clang-format on
} // namespace kernels::sse3

#define TRV_KSUFFIX _Sse3
#define TRV_KNS kernels::sse3
// VecMax_Sse3 and VecMin_Sse3 below call these same two names, so a rename here has to be carried
// through to them.
#define TRV_KVALUE_MAX VecMaxValue_Sse3
#define TRV_KVALUE_MIN VecMinValue_Sse3
#include "shared/stats-blocks-entries-inl.h"
#include "shared/stats-entries-inl.h"
#include "shared/stats-norms-entries-inl.h"

// No square root is taken here: the result is stored just as SumOfSquaresAny returns it, and
// VecSumOfSquaresKernel_Sse3 relies on that.
void VecEuclideanNormKernel_Sse3 (const float* src, uint32_t len, float* sum)
{
    *sum = kernels::sse3::SumOfSquaresAny (src, static_cast<int64_t> (len));
}

void VecSumOfSquaresKernel_Sse3 (const float* src, int len, float* sum)
{
    // len must not be negative: the cast would turn -1 into 4294967295.
    VecEuclideanNormKernel_Sse3 (src, static_cast<uint32_t> (len), sum);
}

void VecMulComplexInPlaceKernel_Sse3 (const float* src, float* srcDst, uint32_t n)
{
    // srcDst holds one factor on entry and the product on return. n is widened from 32 unsigned
    // bits, so no value of it turns negative.
    kernels::sse3::ComplexMulInPlaceAny (src, srcDst, static_cast<int64_t> (n));
}

// The template argument picks the extreme at compile time: true for the maximum, false for the
// minimum in the kernel below.
void VecMaxBlockKernel_Sse3 (const float* block, uint32_t count, float* result)
{
    *result = kernels::sse3::BlockExtremeByStep<true> (block, count);
}

void VecMinBlockKernel_Sse3 (const float* block, uint32_t count, float* result)
{
    *result = kernels::sse3::BlockExtremeByStep<false> (block, count);
}

// Takes no length, so a caller cannot limit how many elements are read; block must be readable as
// far as FindFirstEqual goes.
int32_t VecFindFirstKernel_Sse3 (const float* block, const float* value)
{
    return kernels::sse3::FindFirstEqual (block, value);
}

KernelStatus_t VecMax_Sse3 (const float* src, int len, float* max)
{
    return VecMaxValue_Sse3 (src, len, max);
}

KernelStatus_t VecMin_Sse3 (const float* src, int len, float* min)
{
    return VecMinValue_Sse3 (src, len, min);
}

void VecBlockMax_Sse3 (const float* block, int count, float* max)
{
    VecMaxBlockKernel_Sse3 (block, static_cast<uint32_t> (count), max);
}

void VecBlockMin_Sse3 (const float* block, int count, float* min)
{
    VecMinBlockKernel_Sse3 (block, static_cast<uint32_t> (count), min);
}

int32_t VecFindFirstEqual_Sse3 (const float* block, const float* value)
{
    return VecFindFirstKernel_Sse3 (block, value);
}

void VecComplexPhaseSplitKernel_Sse3 (const float* re, const float* im, float* dst, int64_t len)
{
    kernels::sse3::PhaseSplitAny (re, im, dst, len);
}

void VecMulComplexKernel_Sse3 (const float* src1, const float* src2, float* dst, uint32_t n)
{
    kernels::sse3::ComplexMulAny (src1, src2, dst, static_cast<int64_t> (n));
}

void VecDotProductToDoubleKernel_Sse3 (const float* src1, const float* src2, int64_t len, double* result)
{
    *result = kernels::sse3::DotToDouble (src1, src2, len);
}

void VecDotProductRealComplexToDoubleKernel_Sse3 (const float* real, const float* cplx, int64_t len, double* result)
{
    kernels::sse3::DotRealComplexToDouble (real, cplx, len, result);
}

void VecDotProductComplexToDoubleKernel_Sse3 (const float* x, const float* y, int64_t len, double* result)
{
    kernels::sse3::DotComplexToDouble (x, y, len, result);
}

void VecDotProductRealComplexKernel_Sse3 (const float* real, const float* cplx, int64_t len, float* result)
{
    kernels::sse3::DotRealComplexF (real, cplx, len, result);
}

void VecDotProductComplexKernel_Sse3 (const float* x, const float* y, int64_t len, float* result)
{
    kernels::sse3::DotComplexF (x, y, len, result);
}

void VecDotProductDoubleKernel_Sse3 (const double* a, const double* b, uint32_t len, double* out)
{
    *out = kernels::sse3::DotD (a, b, len);
}

void VecDotProductRealComplexDoubleKernel_Sse3 (const double* a, const double* b, uint32_t len, double* out)
{
    kernels::sse3::DotRealComplexD (a, b, len, out);
}

void VecDotProductComplexDoubleKernel_Sse3 (const double* a, const double* b, uint32_t len, double* out)
{
    kernels::sse3::DotComplexD (a, b, len, out);
}

// Sums in double and scales once at the end, so no single term is rounded to an integer. An int32
// product can need more than the 53 bits of a double: 2147483647 squared is 2^62 - 2^32 + 1 and is
// kept as 2^62 - 2^32. With large inputs the sum is therefore rounded and can depend on the order
// of the terms.
void VecDotProductInt32ScaledKernel_Sse3 (const int32_t* a, const int32_t* b, uint32_t len, int32_t* out, const double* scale)
{
    using namespace kernels::sse3;
    double s = 0.0;
    for (uint32_t i = 0; i < len; ++i)
        s += static_cast<double> (LdI32 (a + i)) * LdI32 (b + i);
    *out = ScaledToInt32 (s, *scale);
}

void VecDotProductRealComplexInt32ScaledKernel_Sse3 (const int32_t* a, const int32_t* b, uint32_t len, int32_t* out, const double* scale)
{
    using namespace kernels::sse3;
    double re = 0.0, im = 0.0;
    for (uint32_t k = 0; k < len; ++k)
    {
        // One real element of a weights both parts of a pair in b, so b holds 2 * len integers
        // against len in a.
        const double x = LdI32 (a + k);
        re += x * LdI32 (b + 2 * k);
        im += x * LdI32 (b + 2 * k + 1);
    }
    out[0] = ScaledToInt32 (re, *scale);
    out[1] = ScaledToInt32 (im, *scale);
}

void VecDotProductComplexInt32ScaledKernel_Sse3 (const int32_t* a, const int32_t* b, uint32_t len, int32_t* out, const double* scale)
{
    using namespace kernels::sse3;
    double re = 0.0, im = 0.0;
    for (uint32_t k = 0; k < len; ++k)
    {
        const double ar = LdI32 (a + 2 * k), ai = LdI32 (a + 2 * k + 1), br = LdI32 (b + 2 * k), bi = LdI32 (b + 2 * k + 1);
        // Plain complex product with no conjugate: (1 + 2i)(3 + 4i) adds 3 - 8 = -5 to re and 4 +
        // 6 = 10 to im.
        re += ar * br - ai * bi;
        im += ar * bi + ai * br;
    }
    out[0] = ScaledToInt32 (re, *scale);
    out[1] = ScaledToInt32 (im, *scale);
}

void VecDotProductInt16Int32ScaledKernel_Sse3 (const int16_t* a, const int32_t* b, uint32_t len, int32_t* out, const double* scale)
{
    using namespace kernels::sse3;
    // An int16 times an int32 is at most 2^46 in magnitude, so each product is exact in a double.
    // The sum is exact too while it stays within 2^53, which covers at least 128 terms of any
    // size.
    double s = 0.0;
    for (uint32_t i = 0; i < len; ++i)
        s += static_cast<double> (LdI16 (a + i)) * LdI32 (b + i);
    *out = ScaledToInt32 (s, *scale);
}

void VecDotProductInt16ToInt64Kernel_Sse3 (const int16_t* a, const int16_t* b, uint32_t len, int64_t* out)
{
    *out = kernels::sse3::DotInt16ToInt64 (a, b, len);
}

void VecDotProductInt16ToInt64AltKernel_Sse3 (const int16_t* a, const int16_t* b, uint32_t len, int64_t* out)
{
    *out = kernels::sse3::DotInt16ToInt64Scalar (a, b, len);
}

void VecDotProductRealComplexInt16ToInt64Kernel_Sse3 (const int16_t* a, const int16_t* b, uint32_t len, int64_t* out)
{
    using namespace kernels::sse3;
    // Elements are widened to int64 before multiplying. A product is at most 2^30 in magnitude and
    // len is below 2^32, so either sum stays within 2^62 and cannot overflow.
    int64_t re = 0, im = 0;
    for (uint32_t k = 0; k < len; ++k)
    {
        const int64_t x = LdI16 (a + k);
        re += x * LdI16 (b + 2 * k);
        im += x * LdI16 (b + 2 * k + 1);
    }
    out[0] = re;
    out[1] = im;
}

void VecDotProductComplexInt16ToInt64Kernel_Sse3 (const int16_t* a, const int16_t* b, uint32_t len, int64_t* out)
{
    using namespace kernels::sse3;
    int64_t re = 0, im = 0;
    for (uint32_t k = 0; k < len; ++k)
    {
        // Here the widening is needed for single terms too: with all four parts at -32768 the
        // imaginary term is 2^31, one more than int32 holds. Even 2^32 - 1 such terms still fit
        // int64.
        const int64_t ar = LdI16 (a + 2 * k), ai = LdI16 (a + 2 * k + 1), br = LdI16 (b + 2 * k), bi = LdI16 (b + 2 * k + 1);
        re += ar * br - ai * bi;
        im += ar * bi + ai * br;
    }
    out[0] = re;
    out[1] = im;
}

#include "shared/stats-variants-entries-inl.h"
