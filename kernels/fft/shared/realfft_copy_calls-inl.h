// The calls of one copy's real FFT into the rest of its copy: scaling, the
// codelet tables and the large-order path. Included inside the copy's
// namespace, before realfft_entry-inl.h, with TRV_KSUFFIX defined.
#include "shared/copy-names-inl.h"

// Scaling of the medium results (flags 1, 2, 4; the foundation passes 8).
static inline void ScaleInPlace (float factor, float* data, int64_t count)
{
    (void) TRV_KNAME (VecMulConstInPlace) (factor, data, (int) count);
}

static const auto& kForwardTable = TRV_KNAME (FftForwardCodeletTable);
static const auto& kInverseTable = TRV_KNAME (FftInverseCodeletTable);

// ---- Large-order call points -------------------------------------------------
// Orders above kMediumMaxOrder run the large-order path (RealFftLarge.h): its
// share of the sizes (without the split tables and header), its tables from
// start (setting workBytes and the table pointers), and the two transforms of
// 2^k points, which scale by the plan themselves.
static constexpr bool kLargeOrderPath = true;
static KernelStatus_t LargeOrderSizes (int k, int32_t* planBytes, int32_t* initBytes, int32_t* workBytes)
{
    TRV_KNAME (RealFftLargeOrderSizes) (k, planBytes, initBytes, workBytes);
    return kKernelOk;
}
static float* LargeOrderBuildTables (RealFftPlan* plan, int k, const float* sine, int sineOrder, char* start)
{
    return static_cast<float*> (TRV_KNAME (FftPlanLargeOrder) (plan, k, sine, sineOrder, start, nullptr));
}
static void LargeOrderForward (const RealFftPlan* plan, const float* src, float* dst, int k, float* work)
{
    TRV_KNAME (CplxFftForwardLarge) (plan, src, dst, k, work);
}
static void LargeOrderInverse (const RealFftPlan* plan, const float* src, float* dst, int k, float* work)
{
    TRV_KNAME (CplxFftInverseLarge) (plan, src, dst, k, work);
}
// ---- end of the large-order call points --------------------------------------

