// This copy also serves processors with SSE2 only, and these kernels need
// nothing more: keep the compiler from choosing SSE3 instructions (movddup
// for broadcasts and the like) on its own. Set before any header, so that
// the intrinsics are declared for the same instruction set.
#if defined(__GNUC__) && ! defined(__clang__)
#pragma GCC target("no-sse3")
#endif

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
