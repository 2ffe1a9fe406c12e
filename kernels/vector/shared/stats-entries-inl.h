// Entry points and kernels of one copy at global scope, over the bodies of
// TRV_KNS (the copy's namespace). Included by the copy's .cpp after its
// namespace, with TRV_KSUFFIX (_Avx, _Sse41 or _Sse3) and TRV_KNS defined.
// Checks: every required pointer first (-8), then the length (-6).

#include "shared/copy-names-inl.h"

// Nothing is checked here: src must be readable for len elements. Hint 1 picks the blocked
// summation, other values the double one. Either way SumAny rounds the total to float and widens
// it again, so a total of 16777217 comes back as 16777216.
double TRV_KNAME (VecSumKernel) (const float* src, int len, int hint)
{
    const double s = TRV_KNS::SumAny (src, len, hint);
    // Comes after the body has finished, because it clears the upper register halves; s is a plain
    // double and survives. Empty in the SSE copies.
    TRV_KNS::LeaveCopy();
    return s;
}

// Unlike VecSumKernel, the total reaches *sum in full double precision, with no rounding to float
// on the way. A length of 0 stores 0.
void TRV_KNAME (VecSumDoubleKernel) (const float* src, int len, double* sum)
{
    *sum = TRV_KNS::SumDoubleAny (src, len);
    TRV_KNS::LeaveCopy();
}

// The blocked counterpart: single-precision block sums carried in double, and the total again
// stored without a final rounding to float.
void TRV_KNAME (VecSumBlockedKernel) (const float* src, int len, double* sum)
{
    *sum = TRV_KNS::SumBlockedAny (src, len);
    TRV_KNS::LeaveCopy();
}

// The length must not be 0, since the sum is divided by it: 0 elements would give 0/0, a NaN.
// VecMean rejects that case before calling.
float TRV_KNAME (VecMeanKernel) (const float* src, int len, int hint)
{
    const float m = TRV_KNS::MeanAny (src, len, hint);
    TRV_KNS::LeaveCopy();
    return m;
}

// Needs len of at least 2 and a readable first element, which the body loads as the shift before
// it looks at the length. The deviation is both stored and returned, so a caller may use either.
float TRV_KNAME (VecStandardDeviationKernel) (const float* src, int len, float* result, int hint)
{
    // For the elements 1 and 3 the shift is 1, S = 2 and Q = 4; the numerator 2 x 4 - 2 x 2 = 4
    // over 2 x 1 gives variance 2 and result 1.414.
    const float s = TRV_KNS::StdDevAny (src, len, hint);
    *result = s;
    TRV_KNS::LeaveCopy();
    return s;
}

void TRV_KNAME (VecDotProductKernel) (const float* src1, const float* src2, int len, float* result)
{
    *result = TRV_KNS::DotAny (src1, src2, len);
    TRV_KNS::LeaveCopy();
}

// Takes a 64-bit length, whereas the checked entry over the same body takes an int.
void TRV_KNAME (VecMaxValueKernel) (const float* src, int64_t len, float* result)
{
    *result = TRV_KNS::ValueExtreme<true> (src, len);
    TRV_KNS::LeaveCopy();
}

void TRV_KNAME (VecMinValueKernel) (const float* src, int64_t len, float* result)
{
    *result = TRV_KNS::ValueExtreme<false> (src, len);
    TRV_KNS::LeaveCopy();
}

void TRV_KNAME (VecMaxInPlaceKernel) (const float* src, float* srcDst, uint32_t len)
{
    // The unsigned length is widened to 64 bits, so 3000000000 stays positive instead of turning
    // negative as an int would.
    TRV_KNS::MaxInPlaceAny (src, srcDst, static_cast<int64_t> (len));
    TRV_KNS::LeaveCopy();
}

void TRV_KNAME (VecComplexPhaseKernel) (const float* src, float* dst, int len)
{
    TRV_KNS::PhaseAny (src, dst, len);
    TRV_KNS::LeaveCopy();
}

// On an error status *mean is left untouched. The kernel has already called LeaveCopy, so it is
// not repeated here.
KernelStatus_t TRV_KNAME (VecMean) (const float* src, int len, float* mean, int hint)
{
    if (src == nullptr || mean == nullptr)
        return kKernelNullPointer;
    if (len <= 0)
        return kKernelBadLength;
    *mean = TRV_KNAME (VecMeanKernel) (src, len, hint);
    return kKernelOk;
}

KernelStatus_t TRV_KNAME (VecStandardDeviation) (const float* src, int len, float* result, int hint)
{
    if (src == nullptr || result == nullptr)
        return kKernelNullPointer;
    // One element is refused too: the variance divides by n (n - 1), which is 0 for n = 1, and 0/0
    // would give NaN.
    if (len < 2)
        return kKernelBadLength;
    (void) TRV_KNAME (VecStandardDeviationKernel) (src, len, result, hint);
    return kKernelOk;
}

KernelStatus_t TRV_KNAME (VecEuclideanNorm) (const float* src, int len, float* result)
{
    if (src == nullptr || result == nullptr)
        return kKernelNullPointer;
    // The root is taken with SqrtF, so the sum of squares enters it in single precision; elements
    // 3 and 4 give 25, then 5.
    if (len <= 0)
        return kKernelBadLength;
    *result = TRV_KNS::SqrtF (TRV_KNS::SumOfSquaresAny (src, len));
    TRV_KNS::LeaveCopy();
    return kKernelOk;
}

KernelStatus_t TRV_KNAME (VecDotProduct) (const float* src1, const float* src2, int len, float* result)
{
    if (src1 == nullptr || src2 == nullptr || result == nullptr)
        return kKernelNullPointer;
    if (len <= 0)
        return kKernelBadLength;
    *result = TRV_KNS::DotAny (src1, src2, len);
    TRV_KNS::LeaveCopy();
    return kKernelOk;
}

KernelStatus_t TRV_KVALUE_MAX (const float* src, int len, float* max)
{
    if (src == nullptr || max == nullptr)
        return kKernelNullPointer;
    if (len <= 0)
        return kKernelBadLength;
    *max = TRV_KNS::ValueExtreme<true> (src, len);
    TRV_KNS::LeaveCopy();
    return kKernelOk;
}

KernelStatus_t TRV_KVALUE_MIN (const float* src, int len, float* min)
{
    if (src == nullptr || min == nullptr)
        return kKernelNullPointer;
    if (len <= 0)
        return kKernelBadLength;
    *min = TRV_KNS::ValueExtreme<false> (src, len);
    TRV_KNS::LeaveCopy();
    return kKernelOk;
}

KernelStatus_t TRV_KNAME (VecMaxWithIndex) (const float* src, int len, float* max, int* index)
{
    // The index is optional. Without it the value-only entry does the work and its own checks, so
    // a null src or max is still reported as a null pointer.
    if (index == nullptr)
        return TRV_KVALUE_MAX (src, len, max);
    if (src == nullptr || max == nullptr)
        return kKernelNullPointer;
    if (len <= 0)
        return kKernelBadLength;
    TRV_KNS::SearchWithIndex<true> (src, len, max, index);
    TRV_KNS::LeaveCopy();
    return kKernelOk;
}

KernelStatus_t TRV_KNAME (VecMinWithIndex) (const float* src, int len, float* min, int* index)
{
    // Tested before the other pointers so that a null index selects the value-only minimum instead
    // of counting as an error.
    if (index == nullptr)
        return TRV_KVALUE_MIN (src, len, min);
    if (src == nullptr || min == nullptr)
        return kKernelNullPointer;
    if (len <= 0)
        return kKernelBadLength;
    TRV_KNS::SearchWithIndex<false> (src, len, min, index);
    TRV_KNS::LeaveCopy();
    return kKernelOk;
}

KernelStatus_t TRV_KNAME (VecMaxInPlace) (const float* src, float* srcDst, int len)
{
    // Both checks come before the body runs, so a rejected call leaves srcDst unchanged.
    if (src == nullptr || srcDst == nullptr)
        return kKernelNullPointer;
    if (len <= 0)
        return kKernelBadLength;
    TRV_KNS::MaxInPlaceAny (src, srcDst, len);
    TRV_KNS::LeaveCopy();
    return kKernelOk;
}

KernelStatus_t TRV_KNAME (VecComplexPhase) (const float* src, float* dst, int len)
{
    if (src == nullptr || dst == nullptr)
        return kKernelNullPointer;
    if (len <= 0)
        return kKernelBadLength;
    TRV_KNS::PhaseAny (src, dst, len);
    TRV_KNS::LeaveCopy();
    return kKernelOk;
}

KernelStatus_t TRV_KNAME (VecMulPackedSpectrumInPlace) (const float* src, float* srcDst, int len)
{
    if (src == nullptr || srcDst == nullptr)
        return kKernelNullPointer;
    if (len <= 0)
        return kKernelBadLength;
    // srcDst is both an operand and the destination, so its earlier contents are lost once this
    // call has run.
    TRV_KNS::MulPackedSpectrumAny (src, srcDst, len);
    TRV_KNS::LeaveCopy();
    return kKernelOk;
}
