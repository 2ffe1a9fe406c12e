// SSE4.1 copy: complex magnitude.
#include "VecArith.h"

#include <cstdint>
#include <immintrin.h>

namespace kernels::sse41
{
#include "shared/magnitude-inl.h"
} // namespace kernels::sse41

void VecComplexMagnitudeKernel_Sse41 (const float* src, float* dst, int len)
{
    kernels::sse41::MagnitudeKernelBody (src, dst, len);
}

KernelStatus_t VecComplexMagnitude_Sse41 (const float* src, float* dst, int len)
{
    if (src == nullptr || dst == nullptr)
        return kKernelNullPointer;
    if (len <= 0)
        return kKernelBadLength;
    VecComplexMagnitudeKernel_Sse41 (src, dst, len);
    return kKernelOk;
}
