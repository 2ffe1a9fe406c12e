// The real FFT's entry points, plan tables, real-signal passes and
// medium-order complex transforms of the Sse41 copy. The bodies are shared by
// the three copies (../shared); this file sets the copy's parameters.

#include "RealFft.h"
#include "RealFftLarge.h"
#include "VecArith.h"
#include "VecBasic.h"

#include <immintrin.h>
#include <stdint.h>

namespace kernels::sse41
{
static constexpr int kCopy = 1;
// Order from which the split twiddles take their two-level form.
static constexpr int kTwoLevelFromOrder = 21;
// Split twiddles stored as four real parts then four imaginary parts per group.
static constexpr bool kSplitLayoutTables = false;
// Highest order on the medium path; the large-order path serves the rest.
static constexpr int kMediumMaxOrder = 18;

static inline void ZeroKernel (void* dst, int32_t bytes) { ZeroBytesKernel_Sse41 (dst, bytes); }

// The shared bodies, in the order they build on one another.
// clang-format off
#include "shared/fftsimd_sse-inl.h"
#include "shared/realfft_tables-inl.h"
#include "shared/realfft_passes-inl.h"
#include "shared/cplxfft_medium-inl.h"
// clang-format on

// Scaling of the medium results (flags 1, 2, 4; the foundation passes 8).
static inline void ScaleInPlace (float factor, float* data, int64_t count)
{
    (void) VecMulConstInPlace_Sse41 (factor, data, (int) count);
}

// Only the SSE3 copy runs one medium order through a permutation and its
// block transform.
static constexpr int kBlockPathOrder = -1;
static inline void BlockPathForward (const float*, float*, int64_t, const RealFftPlan*, float*) {}
static inline void BlockPathInverse (float*, int64_t, const RealFftPlan*, float*) {}

static const FftCodeletTable& kForwardTable = FftForwardCodeletTable_Sse41;
static const FftCodeletTable& kInverseTable = FftInverseCodeletTable_Sse41;

// ---- Large-order call points -------------------------------------------------
// Orders above kMediumMaxOrder run the large-order path (RealFftLarge.h): its
// share of the sizes (without the split tables and header), its tables from
// start (setting workBytes and the table pointers), and the two transforms of
// 2^k points, which scale by the plan themselves.
static constexpr bool kLargeOrderPath = true;
static KernelStatus_t LargeOrderSizes (int k, int32_t* planBytes, int32_t* initBytes, int32_t* workBytes)
{
    RealFftLargeOrderSizes_Sse41 (k, planBytes, initBytes, workBytes);
    return kKernelOk;
}
static float* LargeOrderBuildTables (RealFftPlan* plan, int k, const float* sine, int sineOrder, char* start)
{
    return static_cast<float*> (FftPlanLargeOrder_Sse41 (plan, k, sine, sineOrder, start, nullptr));
}
static void LargeOrderForward (const RealFftPlan* plan, const float* src, float* dst, int k, float* work)
{
    CplxFftForwardLarge_Sse41 (plan, src, dst, k, work);
}
static void LargeOrderInverse (const RealFftPlan* plan, const float* src, float* dst, int k, float* work)
{
    CplxFftInverseLarge_Sse41 (plan, src, dst, k, work);
}
// ---- end of the large-order call points --------------------------------------

#include "shared/realfft_entry-inl.h"
} // namespace kernels::sse41

#define TRV_COPY(name) name##_Sse41
#define TRV_NS kernels::sse41
#include "shared/realfft_exports-inl.h"
