// SSE3 copy: element-wise division.
#include "VecArith.h"

#include <cstdint>
#include <immintrin.h>

namespace kernels::sse3
{
#include "shared/div-inl.h"
} // namespace kernels::sse3

int VecDivLoop_Sse3 (const float* divisor, const float* dividend, float* dst, int len)
{
    // The divisor comes before the dividend. Both are const float pointers, so swapping them would
    // compile and invert the quotients.
    return kernels::sse3::DivLoopBody (divisor, dividend, dst, len);
}

#define TRV_KSUFFIX _Sse3
#define TRV_KNS kernels::sse3
#include "shared/div-entries-inl.h"
