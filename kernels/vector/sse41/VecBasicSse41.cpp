/*
 * Zeroes float arrays: the length goes to SetZeroInPieces together with a pointer to this copy's
 * byte-clearing kernel, which does the writing.
 */
#include "CpuFeatures.h"
#include "VecBasic.h"

#include <cstdint>
#include <cstring>
#include <immintrin.h>

namespace kernels::sse41
{
#include "shared/basic-inl.h"
} // namespace kernels::sse41

void* ZeroBytesKernel_Sse41 (void* dst, int count) { return kernels::sse41::ZeroBytesSse (dst, count); }

KernelStatus_t VecSetZero_Sse41 (float* dst, int len)
{
    return kernels::sse41::SetZeroInPieces (dst, len, &ZeroBytesKernel_Sse41);
}
