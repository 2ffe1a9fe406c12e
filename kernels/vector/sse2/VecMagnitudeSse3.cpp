// SSE3 copy: complex magnitude and the variants of its family this copy holds.
#include "VecArith.h"
#include "VecMagnitudeVariants.h"

#include <cstdint>
#include <immintrin.h>

namespace kernels::sse3
{
#include "shared/magnitude-inl.h"
#include "shared/magnitude-variants-inl.h"
} // namespace kernels::sse3

// Exposes the magnitude bodies compiled into kernels::sse3 as functions with the _Sse3 suffix;
// those written out below pass their arguments on unchecked.
#define TRV_KSUFFIX _Sse3
#define TRV_KNS kernels::sse3
#include "shared/magnitude-entries-inl.h"

void VecComplexMagnitudeSplitKernel_Sse3 (const float* re, const float* im, float* dst, int len)
{
    kernels::sse3::MagSplitBody (re, im, dst, len);
}

// Interleaved pairs go to the same body as split arrays: the imaginary parts start at src + 1, and
// the step is 2 instead of 1.
void VecComplexMagnitudeDoubleKernel_Sse3 (const double* src, double* dst, int len)
{
    kernels::sse3::MagDoubleBody (src, src + 1, 2, dst, len);
}

void VecComplexMagnitudeSplitDoubleKernel_Sse3 (const double* re, const double* im, double* dst, int len)
{
    kernels::sse3::MagDoubleBody (re, im, 1, dst, len);
}

void VecComplexMagnitudeInt16Kernel_Sse3 (const int16_t* src, float* dst, int len)
{
    kernels::sse3::MagInt16ToFloatBody (src, dst, len);
}
