// This copy also serves processors with SSE2 only, and these kernels need
// nothing more: keep the compiler from choosing SSE3 instructions (movddup
// for broadcasts and the like) on its own. Set before any header, so that
// the intrinsics are declared for the same instruction set.
#if defined(__GNUC__) && ! defined(__clang__)
#pragma GCC target("no-sse3")
#endif

#include "VecBasic.h"

#include <cstdint>
#include <cstring>
#include <immintrin.h>

namespace kernels::sse3
{
#include "shared/threshold-inl.h"
} // namespace kernels::sse3

void VecReplaceBelowKernel_Sse3 (const float* src, float* dst, int len, const float* level, const float* value)
{
    kernels::sse3::ReplaceSse (src, dst, len, level, value, false);
}

void VecReplaceAboveKernel_Sse3 (const float* src, float* dst, int len, const float* level, const float* value)
{
    kernels::sse3::ReplaceSse (src, dst, len, level, value, true);
}

KernelStatus_t VecReplaceBelow_Sse3 (float* srcDst, int len, float level, float value)
{
    const KernelStatus_t status = kernels::sse3::CheckArray (srcDst, len);
    if (status == kKernelOk)
        VecReplaceBelowKernel_Sse3 (srcDst, srcDst, len, &level, &value);
    return status;
}

KernelStatus_t VecReplaceAbove_Sse3 (float* srcDst, int len, float level, float value)
{
    const KernelStatus_t status = kernels::sse3::CheckArray (srcDst, len);
    if (status == kKernelOk)
        VecReplaceAboveKernel_Sse3 (srcDst, srcDst, len, &level, &value);
    return status;
}
