// SSE3 copy: complex magnitude.
#include "VecArith.h"

#include <cstdint>
#include <immintrin.h>

namespace kernels::sse3
{
#include "shared/magnitude-inl.h"
} // namespace kernels::sse3

void VecComplexMagnitudeKernel_Sse3 (const float* src, float* dst, int len)
{
    kernels::sse3::MagnitudeKernelBody (src, dst, len);
}

KernelStatus_t VecComplexMagnitude_Sse3 (const float* src, float* dst, int len)
{
    if (src == nullptr || dst == nullptr)
        return kKernelNullPointer;
    if (len <= 0)
        return kKernelBadLength;
    VecComplexMagnitudeKernel_Sse3 (src, dst, len);
    return kKernelOk;
}
