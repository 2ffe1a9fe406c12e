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
#include "shared/spectrum-inl.h"
#include "shared/stats-norms-inl.h"
#include "shared/extrema-variants-inl.h"
// clang-format on
} // namespace kernels::sse3

#define TRV_KSUFFIX _Sse3
#define TRV_KNS kernels::sse3
#define TRV_KVALUE_MAX VecMaxValue_Sse3
#define TRV_KVALUE_MIN VecMinValue_Sse3
#include "shared/stats-entries-inl.h"
#include "shared/stats-norms-entries-inl.h"

void VecEuclideanNormKernel_Sse3 (const float* src, uint32_t len, float* sum)
{
    *sum = kernels::sse3::SumOfSquaresAny (src, static_cast<int64_t> (len));
}

void VecMulComplexInPlaceKernel_Sse3 (const float* src, float* srcDst, uint32_t n)
{
    kernels::sse3::ComplexMulInPlaceAny (src, srcDst, static_cast<int64_t> (n));
}

void VecMaxBlockKernel_Sse3 (const float* block, uint32_t count, float* result)
{
    *result = kernels::sse3::BlockExtreme<true> (block, count);
}

void VecMinBlockKernel_Sse3 (const float* block, uint32_t count, float* result)
{
    *result = kernels::sse3::BlockExtreme<false> (block, count);
}

int32_t VecFindFirstKernel_Sse3 (const float* block, const float* value)
{
    return kernels::sse3::FindFirstEqual (block, *value);
}

void VecComplexPhaseSplitKernel_Sse3 (const float* re, const float* im, float* dst, int64_t len)
{
    kernels::sse3::PhaseSplitAny (re, im, dst, len);
}

void VecMulComplexKernel_Sse3 (const float* src1, const float* src2, float* dst, uint32_t n)
{
    kernels::sse3::ComplexMulAny (src1, src2, dst, static_cast<int64_t> (n));
}

void VecMaxWithIndexDoubleKernel_Sse3 (const double* src, int len, double* value, int32_t* index)
{
    const int64_t i = kernels::sse3::SearchIndexD<true> (src, len);
    *value = kernels::sse3::LdD (src + i);
    *index = static_cast<int32_t> (i);
}

void VecMinWithIndexDoubleKernel_Sse3 (const double* src, int len, double* value, int32_t* index)
{
    const int64_t i = kernels::sse3::SearchIndexD<false> (src, len);
    *value = kernels::sse3::LdD (src + i);
    *index = static_cast<int32_t> (i);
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
