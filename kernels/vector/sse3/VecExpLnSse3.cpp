// SSE3 copy: exponential and natural logarithm.
#include "VecArith.h"

#include <cstdint>
#include <immintrin.h>

namespace kernels::sse3
{
#include "shared/explog-inl.h"
} // namespace kernels::sse3

void VecExpKernel_Sse3 (const float* src, float* dst, int len)
{
    kernels::sse3::ExpKernelBody (src, dst, len);
}

int VecLnInPlaceKernel_Sse3 (float* srcDst, int64_t count, void* scratch)
{
    return kernels::sse3::LnChunkBody (srcDst, count, scratch);
}

KernelStatus_t VecExpInPlace_Sse3 (float* srcDst, int len)
{
    if (srcDst == nullptr)
        return kKernelNullPointer;
    if (len <= 0)
        return kKernelBadLength;
    VecExpKernel_Sse3 (srcDst, srcDst, len);
    return kKernelOk;
}

KernelStatus_t VecLnInPlace_Sse3 (float* srcDst, int len)
{
    if (srcDst == nullptr)
        return kKernelNullPointer;
    if (len <= 0)
        return kKernelBadLength;
    // The work area stays on the stack: chunks of 256 elements need 2 KB.
    alignas (16) unsigned char work[2048];
    int first = 0;
    for (int at = 0, n = 0; at < len; at += n)
    {
        n = len - at < 256 ? len - at : 256;
        const int status = VecLnInPlaceKernel_Sse3 (srcDst + at, n, work);
        if (first == 0)
            first = status;
    }
    if (first == 0)
        return kKernelOk;
    return first == 2 ? kKernelLnOfZero : kKernelLnOfNegative;
}
