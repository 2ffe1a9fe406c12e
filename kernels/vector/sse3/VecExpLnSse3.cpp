// SSE3 copy: exponential and natural logarithm.
#include "VecArith.h"

#include <cstdint>
#include <immintrin.h>

namespace kernels::sse3
{
#include "shared/explog-inl.h"
} // namespace kernels::sse3

int VecLnInPlaceKernel_Sse3 (float* srcDst, int64_t count, void* scratch)
{
    return kernels::sse3::LnChunkBody (srcDst, count, scratch);
}

#define TRV_KLN_CHUNK VecLnInPlaceKernel_Sse3
#define TRV_KSUFFIX _Sse3
#define TRV_KNS kernels::sse3
#include "shared/explog-entries-inl.h"
