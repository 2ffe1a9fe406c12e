// SSE4.1 copy of the reductions, extrema, phase and packed-spectrum product.
#include "VecStats.h"

#include <cstdint>
#include <immintrin.h>

// Has to come before the includes below, since a macro is visible only to text that follows it.
#define TRV_KCOPY_SSE41 1

namespace kernels::sse41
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
// clang-format on
} // namespace kernels::sse41

// These macros are set after the namespace closes because the entry files are included at global
// scope; TRV_KNS gives the full path back to the bodies above.
#define TRV_KSUFFIX _Sse41
#define TRV_KNS kernels::sse41
#define TRV_KVALUE_MAX VecMax_Sse41
#define TRV_KVALUE_MIN VecMin_Sse41
#include "shared/stats-blocks-entries-inl.h"
#include "shared/stats-entries-inl.h"
#include "shared/stats-norms-entries-inl.h"

// The body returns its result by value; this wrapper stores it through the pointer without a null
// check, so the caller must supply valid storage.
void VecSumOfSquaresKernel_Sse41 (const float* src, int len, float* sum)
{
    *sum = kernels::sse41::SumOfSquaresAny (src, len);
}

// srcDst is both the second factor and the destination, so its old contents are gone afterwards.
void VecComplexMulInPlaceKernel_Sse41 (const float* src, float* srcDst, int n)
{
    kernels::sse41::ComplexMulInPlaceAny (src, srcDst, n);
}

// Maximum and minimum share one body; the template flag picks the direction at compile time, true
// here and false in VecBlockMin_Sse41.
void VecBlockMax_Sse41 (const float* block, int count, float* result)
{
    *result = kernels::sse41::BlockExtremeByStep<true> (block, count);
}

void VecBlockMin_Sse41 (const float* block, int count, float* result)
{
    *result = kernels::sse41::BlockExtremeByStep<false> (block, count);
}

int32_t VecFindFirstEqual_Sse41 (const float* block, const float* value)
{
    return kernels::sse41::FindFirstEqual (block, value);
}

void VecPhaseSplitKernel_Sse41 (const float* re, const float* im, float* dst, int len)
{
    kernels::sse41::PhaseSplitAny (re, im, dst, len);
}

void VecComplexMulKernel_Sse41 (const float* src1, const float* src2, float* dst, int n)
{
    kernels::sse41::ComplexMulAny (src1, src2, dst, n);
}

// count must not be negative: the cast to uint32_t would turn -1 into 4294967295 and the body
// would be told of a huge block.
int VecBlockMaxInt16_Sse41 (const int16_t* block, int count)
{
    return kernels::sse41::BlockExtremeInt16<true> (block, static_cast<uint32_t> (count));
}

int VecBlockMinInt16_Sse41 (const int16_t* block, int count)
{
    return kernels::sse41::BlockExtremeInt16<false> (block, static_cast<uint32_t> (count));
}

// Takes the wanted value by value, unlike the float search above, which takes a pointer to it.
int32_t VecFindFirstEqualInt16_Sse41 (const int16_t* block, int value)
{
    return kernels::sse41::FindFirstI16 (block, value);
}

#include "shared/stats-variants-entries-inl.h"

// A second name for VecMaxValueKernel_Sse41 with the same arguments, so a change to that kernel
// changes this one too.
void VecMaxKernel_Sse41 (const float* src, int len, float* max)
{
    VecMaxValueKernel_Sse41 (src, len, max);
}

void VecMinKernel_Sse41 (const float* src, int len, float* min)
{
    VecMinValueKernel_Sse41 (src, len, min);
}

// Likewise only forwards: the computation is in VecStdDevDoubleKernel_Sse41.
void VecStandardDeviationDoubleKernel_Sse41 (const float* src, int len, float* result)
{
    VecStdDevDoubleKernel_Sse41 (src, len, result);
}

void VecStandardDeviationBlockKernel_Sse41 (const float* src, int len, float* result)
{
    VecStdDevBlockedKernel_Sse41 (src, len, result);
}
