// SSE2 build of the SSE3 copy's exponential and natural logarithm (its lddqu
// loads done in SSE2), for the SSE2 level of the vector table.
#include "VecSse2.h"

#include <cstdint>
#include <immintrin.h>

namespace kernels::sse2
{
// The stand-ins first, so that the bodies call them.
// clang-format off
#include "sse3-on-sse2-inl.h"
#include "shared/explog-inl.h"
// clang-format on
} // namespace kernels::sse2

int VecLnInPlaceKernel_Sse2 (float* srcDst, int64_t count, void* scratch)
{
    return kernels::sse2::LnChunkBody (srcDst, count, scratch);
}

#define TRV_KLN_CHUNK VecLnInPlaceKernel_Sse2
#define TRV_KSUFFIX _Sse2
#define TRV_KNS kernels::sse2
#include "shared/explog-entries-inl.h"
