#include "VecBasic.h"

#include <cstdint>
#include <cstring>
#include <immintrin.h>

namespace kernels::sse41
{
#include "shared/threshold-inl.h"
} // namespace kernels::sse41

void VecReplaceBelowKernel_Sse41 (const float* src, float* dst, int len, const float* level, const float* value)
{
    kernels::sse41::ReplaceSse (src, dst, len, level, value, false);
}

void VecReplaceAboveKernel_Sse41 (const float* src, float* dst, int len, const float* level, const float* value)
{
    kernels::sse41::ReplaceSse (src, dst, len, level, value, true);
}

KernelStatus_t VecReplaceBelow_Sse41 (float* srcDst, int len, float level, float value)
{
    const KernelStatus_t status = kernels::sse41::CheckArray (srcDst, len);
    if (status == kKernelOk)
        VecReplaceBelowKernel_Sse41 (srcDst, srcDst, len, &level, &value);
    return status;
}

KernelStatus_t VecReplaceAbove_Sse41 (float* srcDst, int len, float level, float value)
{
    const KernelStatus_t status = kernels::sse41::CheckArray (srcDst, len);
    if (status == kKernelOk)
        VecReplaceAboveKernel_Sse41 (srcDst, srcDst, len, &level, &value);
    return status;
}
