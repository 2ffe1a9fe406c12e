// SSE3 copy: zeroing and the replace-below and replace-above entry points,
// SSE2 code built for SSE2 alone (the SSE2 level of the vector table calls
// it too), so no SSE3 instruction can appear in it.
#include "CpuFeatures.h"
#include "VecBasic.h"

#include <cstdint>
#include <cstring>
#include <immintrin.h>

namespace kernels::sse3
{
#define TRV_ZERO_CACHE_TABLE CacheDescriptorCodeTable_Sse3
#include "shared/basic-inl.h"
} // namespace kernels::sse3

void* ZeroBytesKernel_Sse3 (void* dst, int count) { return kernels::sse3::ZeroBytesSse (dst, count); }

KernelStatus_t VecSetZero_Sse3 (float* dst, int len)
{
    return kernels::sse3::SetZeroInPieces (dst, len, &ZeroBytesKernel_Sse3);
}
