// The SSE copies' block summer and their two standard-deviation kernels at
// global scope, over the bodies of TRV_KNS. Included by the copy's .cpp with
// TRV_KSUFFIX and TRV_KNS defined; they check nothing.
#include "shared/copy-names-inl.h"

void TRV_KNAME (VecSumBlockFloat) (const float** position, int64_t count, float* sums)
{
    const __m128 t = TRV_KNS::SseSumBlockFloat<false> (*position, count);
    sums[0] = _mm_cvtss_f32 (t);
    sums[1] = _mm_cvtss_f32 (_mm_shuffle_ps (t, t, 1));
}

void TRV_KNAME (VecSumBlockFloatAligned) (const float** position, int64_t count, float* sums)
{
    const __m128 t = TRV_KNS::SseSumBlockFloat<true> (*position, count);
    sums[0] = _mm_cvtss_f32 (t);
    sums[1] = _mm_cvtss_f32 (_mm_shuffle_ps (t, t, 1));
}

void TRV_KNAME (VecStdDevDoubleKernel) (const float* src, int len, float* result)
{
    *result = TRV_KNS::SseStdDevDouble (src, len);
}

void TRV_KNAME (VecStdDevBlockedKernel) (const float* src, int len, float* result)
{
    *result = TRV_KNS::SseStdDevBlocked (src, len);
}
