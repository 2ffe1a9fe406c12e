// The suffixed entry points and kernels of one copy, forwarding to the copy's
// namespace TRV_KNS. Included at global scope by each copy's RealFft_*.cpp,
// with TRV_KSUFFIX and TRV_KNS defined.
#include "shared/copy-names-inl.h"

// Gives the kernels of one copy external names, so that code outside the namespace can call them.
// The builders return the 32-byte aligned end of their table, letting tables be laid end to end.
// The sine table has to be built first, since the split and radix builders read their values from
// it. A forward real transform post-processes the complex spectrum, while an inverse one
// pre-processes before the complex transform.
KernelStatus_t TRV_KNAME (RealFftQuerySizes) (int order, int scalingFlag, int hint, int* planBytes, int* initBytes, int* workBytes)
{
    return TRV_KNS::QuerySizes (order, scalingFlag, hint, planBytes, initBytes, workBytes);
}

KernelStatus_t TRV_KNAME (RealFftInitPlan) (RealFftPlan** plan, int order, int scalingFlag, int hint, void* planMemory, void* initBuffer)
{
    return TRV_KNS::InitPlan (plan, order, scalingFlag, hint, planMemory, initBuffer);
}

KernelStatus_t TRV_KNAME (RealFftForwardToPacked) (const float* src, float* dst, const RealFftPlan* plan, void* workBuffer)
{
    return TRV_KNS::Forward (src, dst, plan, workBuffer);
}

KernelStatus_t TRV_KNAME (RealFftInverseFromPacked) (const float* src, float* dst, const RealFftPlan* plan, void* workBuffer)
{
    return TRV_KNS::Inverse (src, dst, plan, workBuffer);
}

// A null dst or a count of zero or less returns an error status before anything is written.
KernelStatus_t TRV_KNAME (ZeroBytes) (void* dst, int32_t bytes) { return TRV_KNS::ZeroHeaderBytes (dst, bytes); }

float* TRV_KNAME (FftBuildSineTable) (int32_t order, float* dst) { return TRV_KNS::BuildSineTable (order, dst); }

// sineOrder must be at least order, because the sine table is read with stride 2^(sineOrder -
// order): order 12 from a table of order 14 takes every fourth entry.
float* TRV_KNAME (FftBuildForwardSplitTwiddles) (int32_t order, const float* sineTable, int32_t sineOrder, float* dst)
{
    // Below kTwoLevelFromOrder, true stores cos/2 and (1 - sin)/2 where false stores cos and -sin,
    // so the two tables are not interchangeable.
    return TRV_KNS::BuildSplitTwiddles (order, sineTable, sineOrder, dst, true);
}

float* TRV_KNAME (FftBuildInverseSplitTwiddles) (int32_t order, const float* sineTable, int32_t sineOrder, float* dst)
{
    return TRV_KNS::BuildSplitTwiddles (order, sineTable, sineOrder, dst, false);
}

// For k of 3 or less nothing is written and dst comes back unchanged, without alignment.
float* TRV_KNAME (FftBuildRadixTwiddles) (int32_t k, const float* sineTable, int32_t sineOrder, float* dst)
{
    return TRV_KNS::BuildRadixTwiddles (k, sineTable, sineOrder, dst);
}

void TRV_KNAME (CplxFftForwardMedium) (const float* src, float* dst, int64_t n, const float* radixTwiddles, const int32_t* bitReverseTable, float* work)
{
    TRV_KNS::MediumComplexFft<false> (src, dst, n, radixTwiddles, bitReverseTable, work);
}

void TRV_KNAME (CplxFftInverseMedium) (const float* src, float* dst, int64_t n, const float* radixTwiddles, const int32_t* bitReverseTable, float* work)
{
    TRV_KNS::MediumComplexFft<true> (src, dst, n, radixTwiddles, bitReverseTable, work);
}

void TRV_KNAME (RealFftForwardPostProcess) (float* data, int32_t halfN, int32_t direction, const float* forwardSplitTwiddles)
{
    (void) direction;
    TRV_KNS::ForwardPostProcess (data, halfN, forwardSplitTwiddles);
}

// src may equal dst, since each group's low and mirrored bins are loaded before either is stored.
void TRV_KNAME (RealFftInversePreProcess) (const float* src, float* dst, int32_t halfN, int32_t direction, const float* inverseSplitTwiddles)
{
    (void) direction;
    TRV_KNS::InversePreProcess (src, dst, halfN, inverseSplitTwiddles);
}
