// AVX copy: complex magnitude and the variants of its family this copy holds.
#include "VecArith.h"
#include "VecMagnitudeVariants.h"

#include <cstdint>
#include <immintrin.h>

namespace kernels::avx
{
#include "shared/magnitude-inl.h"
#include "shared/magnitude-variants-inl.h"
} // namespace kernels::avx

#define TRV_KSUFFIX _Avx
#define TRV_KNS kernels::avx
#include "shared/magnitude-entries-inl.h"

// 16-bit pairs to 16-bit magnitudes times 2^-scaleFactor, rounded and saturated.
void ComplexMagnitudeInt16Kernel_Avx (const int16_t* src, int16_t* dst, int len, int scaleFactor)
{
    kernels::avx::MagInt16ScaledBody (src, nullptr, dst, len, scaleFactor);
}

void ComplexMagnitudeSplitInt16Kernel_Avx (const int16_t* re, const int16_t* im, int16_t* dst, int len, int scaleFactor)
{
    kernels::avx::MagInt16ScaledBody (re, im, dst, len, scaleFactor);
}
