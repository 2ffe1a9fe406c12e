// AVX copy of the reductions, extrema, phase and packed-spectrum product.
#include "VecStats.h"

#include <cstdint>
#include <immintrin.h>

// Must stand above the includes below, because a header included as text sees only the macros
// already defined at that point.
#define TRV_KCOPY_AVX 1

namespace kernels::avx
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
// clang-format on
} // namespace kernels::avx

// These four names are likewise set before the two entry headers that follow, so a new one belongs
// here and not after them.
#define TRV_KSUFFIX _Avx
#define TRV_KNS kernels::avx
#define TRV_KVALUE_MAX VecMax_Avx
#define TRV_KVALUE_MIN VecMin_Avx
#include "shared/stats-entries-inl.h"
#include "shared/stats-norms-entries-inl.h"

void VecSumOfSquaresKernel_Avx (const float* src, int len, float* sum)
{
    *sum = kernels::avx::SumOfSquaresAny (src, len);
    // LeaveCopy comes last, after the result is in memory. The kernels below that call a shared
    // body directly keep the same order.
    kernels::avx::LeaveCopy();
}

void VecComplexMulInPlaceKernel_Avx (const float* src, float* srcDst, int n)
{
    kernels::avx::ComplexMulInPlaceAny (src, srcDst, n);
    kernels::avx::LeaveCopy();
}

void VecMaxWithIndexKernel_Avx (const float* src, int len, float* result, int* index)
{
    // One search yields the index and the value is then read back from src at that index, so the
    // two outputs always describe the same element.
    const int64_t i = kernels::avx::SearchLanes8<true> (src, len);
    *result = kernels::avx::Ld (src + i);
    *index = static_cast<int> (i);
    kernels::avx::LeaveCopy();
}

void VecMinWithIndexKernel_Avx (const float* src, int len, float* result, int* index)
{
    // Same steps as the maximum; only the template flag, false here, turns the search round.
    const int64_t i = kernels::avx::SearchLanes8<false> (src, len);
    *result = kernels::avx::Ld (src + i);
    *index = static_cast<int> (i);
    kernels::avx::LeaveCopy();
}

void VecPhaseSplitKernel_Avx (const float* re, const float* im, float* dst, int len)
{
    kernels::avx::PhaseSplitAny (re, im, dst, len);
    kernels::avx::LeaveCopy();
}

void VecComplexMulKernel_Avx (const float* src1, const float* src2, float* dst, int n)
{
    kernels::avx::ComplexMulAny (src1, src2, dst, n);
    kernels::avx::LeaveCopy();
}

void VecMaxKernel_Avx (const float* src, int len, float* max)
{
    // Plain forwarding: no LeaveCopy is added at this level.
    VecMaxValueKernel_Avx (src, len, max);
}

void VecMinKernel_Avx (const float* src, int len, float* min)
{
    VecMinValueKernel_Avx (src, len, min);
}
