// AVX copy: complex magnitude.
#include "VecArith.h"

#include <cstdint>
#include <immintrin.h>

namespace kernels::avx
{
#include "shared/magnitude-inl.h"
} // namespace kernels::avx

void VecComplexMagnitudeKernel_Avx (const float* src, float* dst, int len)
{
    kernels::avx::MagnitudeKernelBody (src, dst, len);
}

KernelStatus_t VecComplexMagnitude_Avx (const float* src, float* dst, int len)
{
    if (src == nullptr || dst == nullptr)
        return kKernelNullPointer;
    if (len <= 0)
        return kKernelBadLength;
    VecComplexMagnitudeKernel_Avx (src, dst, len);
    return kKernelOk;
}
