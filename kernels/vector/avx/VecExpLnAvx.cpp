// AVX copy: exponential and natural logarithm.
#include "VecArith.h"

#include <cstdint>
#include <immintrin.h>

namespace kernels::avx
{
#include "shared/explog-inl.h"
} // namespace kernels::avx

void VecExpKernel_Avx (const float* src, float* dst, int len)
{
    kernels::avx::ExpKernelBody (src, dst, len);
}

int VecLnChunkKernel_Avx (float* srcDst, int n, void* work)
{
    return kernels::avx::LnChunkBody (srcDst, n, work);
}

KernelStatus_t VecExpInPlace_Avx (float* srcDst, int len)
{
    if (srcDst == nullptr)
        return kKernelNullPointer;
    if (len <= 0)
        return kKernelBadLength;
    VecExpKernel_Avx (srcDst, srcDst, len);
    return kKernelOk;
}

KernelStatus_t VecLnInPlace_Avx (float* srcDst, int len)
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
        const int status = VecLnChunkKernel_Avx (srcDst + at, n, work);
        if (first == 0)
            first = status;
    }
    if (first == 0)
        return kKernelOk;
    return first == 2 ? kKernelLnOfZero : kKernelLnOfNegative;
}
