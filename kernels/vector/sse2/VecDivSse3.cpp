// SSE3 copy: element-wise division and its variants, SSE2 code built for
// SSE2 alone (the SSE2 level of the vector table calls it too).
#include "VecArith.h"

#include <cstddef>
#include <cstdint>
#include <immintrin.h>

namespace kernels::sse3
{
#include "shared/div-inl.h"
#include "shared/div-variants-inl.h"
} // namespace kernels::sse3

int VecDivLoop_Sse3 (const float* divisor, const float* dividend, float* dst, int len)
{
    return kernels::sse3::DivLoopBody<false> (divisor, dividend, dst, len);
}

#define TRV_KSUFFIX _Sse3
#define TRV_KNS kernels::sse3
#include "shared/div-entries-inl.h"
#include "shared/div-variants-entries-inl.h"
