// The suffixed entry points and kernels of one copy, forwarding to the copy's
// namespace TRV_NS. Included at global scope by each copy's RealFft_*.cpp,
// with TRV_COPY(name) appending the copy's suffix.

KernelStatus_t TRV_COPY (RealFftQuerySizes) (int order, int scalingFlag, int hint, int* planBytes, int* initBytes, int* workBytes)
{
    return TRV_NS::QuerySizes (order, scalingFlag, hint, planBytes, initBytes, workBytes);
}

KernelStatus_t TRV_COPY (RealFftInitPlan) (RealFftPlan** plan, int order, int scalingFlag, int hint, void* planMemory, void* initBuffer)
{
    return TRV_NS::InitPlan (plan, order, scalingFlag, hint, planMemory, initBuffer);
}

KernelStatus_t TRV_COPY (RealFftForwardToPacked) (const float* src, float* dst, const RealFftPlan* plan, void* workBuffer)
{
    return TRV_NS::Forward (src, dst, plan, workBuffer);
}

KernelStatus_t TRV_COPY (RealFftInverseFromPacked) (const float* src, float* dst, const RealFftPlan* plan, void* workBuffer)
{
    return TRV_NS::Inverse (src, dst, plan, workBuffer);
}

KernelStatus_t TRV_COPY (ZeroBytes) (void* dst, int32_t bytes) { return TRV_NS::ZeroHeaderBytes (dst, bytes); }

float* TRV_COPY (FftBuildSineTable) (int32_t order, float* dst) { return TRV_NS::BuildSineTable (order, dst); }

float* TRV_COPY (FftBuildForwardSplitTwiddles) (int32_t order, const float* sineTable, int32_t sineOrder, float* dst)
{
    return TRV_NS::BuildSplitTwiddles (order, sineTable, sineOrder, dst, true);
}

float* TRV_COPY (FftBuildInverseSplitTwiddles) (int32_t order, const float* sineTable, int32_t sineOrder, float* dst)
{
    return TRV_NS::BuildSplitTwiddles (order, sineTable, sineOrder, dst, false);
}

float* TRV_COPY (FftBuildRadixTwiddles) (int32_t k, const float* sineTable, int32_t sineOrder, float* dst)
{
    return TRV_NS::BuildRadixTwiddles (k, sineTable, sineOrder, dst);
}

void TRV_COPY (CplxFftForwardMedium) (const float* src, float* dst, int64_t n, const float* radixTwiddles, const int32_t* bitReverseTable, float* work)
{
    TRV_NS::MediumComplexFft<false> (src, dst, n, radixTwiddles, bitReverseTable, work);
}

void TRV_COPY (CplxFftInverseMedium) (const float* src, float* dst, int64_t n, const float* radixTwiddles, const int32_t* bitReverseTable, float* work)
{
    TRV_NS::MediumComplexFft<true> (src, dst, n, radixTwiddles, bitReverseTable, work);
}

void TRV_COPY (RealFftForwardPostProcess) (float* data, int32_t halfN, int32_t direction, const float* forwardSplitTwiddles)
{
    (void) direction;
    TRV_NS::ForwardPostProcess (data, halfN, forwardSplitTwiddles);
}

void TRV_COPY (RealFftInversePreProcess) (const float* src, float* dst, int32_t halfN, int32_t direction, const float* inverseSplitTwiddles)
{
    (void) direction;
    TRV_NS::InversePreProcess (src, dst, halfN, inverseSplitTwiddles);
}
