// SSE2 build of the SSE3 copy's reductions, extrema, phase and packed-spectrum
// product, for the SSE2 level of the vector table: the SSE3 copy's bodies and
// parameters (TRV_KCOPY_SSE3), with its lddqu, haddps, haddpd, addsubps and
// movsldup/movshdup done in SSE2, so results are those of the SSE3 copy.
#include "VecSse2.h"

#include <cstdint>
#include <immintrin.h>

#define TRV_KCOPY_SSE3 1

// Only the operations of the vector table are built here: the bodies of the
// family members nothing on the SSE2 level calls stay unused.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
namespace kernels::sse2
{
// clang-format off
#include "sse3-on-sse2-inl.h"
#include "shared/stats-base-inl.h"
#include "shared/stats-inl.h"
#include "shared/dot-inl.h"
#include "shared/extrema-inl.h"
#include "shared/phase-inl.h"
#include "shared/complex-mul-inl.h"
#include "shared/stats-norms-inl.h"
// clang-format on
} // namespace kernels::sse2
#pragma GCC diagnostic pop

#define TRV_KSUFFIX _Sse2
#define TRV_KNS kernels::sse2
#define TRV_KVALUE_MAX VecMaxValue_Sse2
#define TRV_KVALUE_MIN VecMinValue_Sse2
#include "shared/stats-entries-inl.h"
