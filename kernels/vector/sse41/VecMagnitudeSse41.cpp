// SSE4.1 copy: complex magnitude and the variants of its family this copy holds.
#include "VecArith.h"
#include "VecMagnitudeVariants.h"

#include <cstdint>
#include <immintrin.h>

namespace kernels::sse41
{
#include "shared/magnitude-inl.h"
#include "shared/magnitude-variants-inl.h"
} // namespace kernels::sse41

#define TRV_KSUFFIX _Sse41
#define TRV_KNS kernels::sse41
#include "shared/magnitude-entries-inl.h"

void ComplexMagnitudeInt16Kernel_Sse41 (const int16_t* src, int16_t* dst, int len, int scaleFactor)
{
    // A null im pointer tells the body that src holds interleaved pairs; the split kernel below
    // passes two separate arrays to the same body.
    kernels::sse41::MagInt16ScaledBody (src, nullptr, dst, len, scaleFactor);
}

void ComplexMagnitudeSplitInt16Kernel_Sse41 (const int16_t* re, const int16_t* im, int16_t* dst, int len, int scaleFactor)
{
    kernels::sse41::MagInt16ScaledBody (re, im, dst, len, scaleFactor);
}

void ComplexMagnitudeInt16ToFloatKernel_Sse41 (const int16_t* src, float* dst, int len)
{
    kernels::sse41::MagInt16ToFloatBody (src, dst, len);
}

void ComplexMagnitudeInt32Kernel_Sse41 (const int32_t* src, int32_t* dst, int len, int scaleFactor)
{
    kernels::sse41::MagInt32ScaledBody (src, dst, len, scaleFactor);
}

void ComplexMagnitudeSplitKernel_Sse41 (const float* re, const float* im, float* dst, int len)
{
    kernels::sse41::MagSplitBody (re, im, dst, len);
}

void ComplexMagnitudeDoubleKernel_Sse41 (const double* src, double* dst, int len)
{
    // Interleaved pairs are read as two arrays with step 2, the imaginary one starting one element
    // later: pair 3 is src[6] and src[7].
    kernels::sse41::MagDoubleBody (src, src + 1, 2, dst, len);
}

void ComplexMagnitudeSplitDoubleKernel_Sse41 (const double* re, const double* im, double* dst, int len)
{
    // Step 1 suits separate arrays, so element 3 is re[3] and im[3]; a step of 2 would skip every
    // second value and run past both ends.
    kernels::sse41::MagDoubleBody (re, im, 1, dst, len);
}
