// Global kernels that the two SSE copies share (the double-precision searches
// with index, the sums and deviations of other types and layouts), over the
// bodies of TRV_KNS. Included by the copy's .cpp with TRV_KSUFFIX and TRV_KNS
// defined; they check nothing.
#include "shared/copy-names-inl.h"

// Thin entries that hand their arguments to the shared bodies and store what comes back, or let
// the body write both parts of a complex sum. For complex input len counts pairs, so 2 * len
// values are read.
void TRV_KNAME (VecMaxWithIndexDoubleKernel) (const double* src, int len, double* value, int32_t* index)
{
    // The value is read back at the found index, so the two outputs agree; src needs at least one
    // element.
    const int64_t i = TRV_KNS::SearchIndexD<true> (src, len);
    *value = TRV_KNS::LdD (src + i);
    *index = static_cast<int32_t> (i);
}

void TRV_KNAME (VecMinWithIndexDoubleKernel) (const double* src, int len, double* value, int32_t* index)
{
    const int64_t i = TRV_KNS::SearchIndexD<false> (src, len);
    *value = TRV_KNS::LdD (src + i);
    *index = static_cast<int32_t> (i);
}

void TRV_KNAME (VecSumDoubleArrayKernel) (const double* src, int len, double* sum)
{
    *sum = TRV_KNS::SumDoubles (src, len);
}

void TRV_KNAME (VecSumInt16Kernel) (const int16_t* src, double* sum, int len)
{
    *sum = TRV_KNS::SumInt16 (src, len, 1);
}

void TRV_KNAME (VecSumComplexInt16Kernel) (const int16_t* src, double* sum, int len)
{
    // Two passes with stride 2, the second starting one value later: {1, 2, 3, 4} with len 2 gives
    // 4 and 6.
    sum[0] = TRV_KNS::SumInt16 (src, len, 2);
    sum[1] = TRV_KNS::SumInt16 (src + 1, len, 2);
}

void TRV_KNAME (VecSumComplexKernel) (const float* src, int len, double* sum)
{
    TRV_KNS::SumComplexDouble (src, len, sum);
}

void TRV_KNAME (VecSumComplexBlockedKernel) (const float* src, int len, double* sum)
{
    TRV_KNS::SumComplexBlocked (src, len, sum);
}

void TRV_KNAME (VecSumComplexDoubleKernel) (const double* src, int len, double* sum)
{
    TRV_KNS::SumComplexDoubles (src, len, sum);
}

// With rounding to nearest even, 10 and s = 2 give 2.5 and then 2; a negative s scales up.
int32_t TRV_KNAME (VecConvertDoubleToInt32Scaled) (double value, int s)
{
    return TRV_KNS::ScaledDoubleToInt32 (value, s);
}

void TRV_KNAME (VecConvertDoublePairToInt32Scaled) (const double* values, int32_t* dst, int s)
{
    dst[0] = TRV_KNS::ScaledDoubleToInt32 (values[0], s);
    dst[1] = TRV_KNS::ScaledDoubleToInt32 (values[1], s);
}

// The body reads src[0] as its shift before testing the length, so len must be at least 1.
void TRV_KNAME (VecStandardDeviationDoubleArrayKernel) (const double* src, int len, double* result)
{
    *result = TRV_KNS::StdDevDoubles (src, len);
}

// The divisor is len * (len - 1), so len must be at least 2. {2, 4, 6} gives (3 * 56 - 144) / 6 =
// 4 and root 2, which s = 1 halves to 1.
void TRV_KNAME (VecStandardDeviationInt16ScaledKernel) (const int16_t* src, int len, int32_t* result, int s)
{
    *result = TRV_KNS::StdDevInt16Scaled (src, len, s);
}
