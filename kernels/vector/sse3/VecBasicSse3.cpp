/*
 * Zeroes float arrays: the entry point hands SetZeroInPieces a kernel that clears a count of
 * bytes, and that body works through the pointer.
 */
#include "CpuFeatures.h"
#include "VecBasic.h"

#include <cstdint>
#include <cstring>
#include <immintrin.h>

namespace kernels::sse3
{
#include "shared/basic-inl.h"
} // namespace kernels::sse3

void* ZeroBytesKernel_Sse3 (void* dst, int count) { return kernels::sse3::ZeroBytesSse (dst, count); }

KernelStatus_t VecSetZero_Sse3 (float* dst, int len)
{
    return kernels::sse3::SetZeroInPieces (dst, len, &ZeroBytesKernel_Sse3);
}
