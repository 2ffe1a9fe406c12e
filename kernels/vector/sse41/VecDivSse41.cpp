// SSE4.1 copy: element-wise division.
#include "VecArith.h"

#include <cstddef>
#include <cstdint>
#include <immintrin.h>

namespace kernels::sse41
{
#include "shared/div-inl.h"
#include "shared/div-variants-inl.h"
} // namespace kernels::sse41

int VecDivLoop_Sse41 (const float* divisor, const float* dividend, float* dst, int len)
{
    // The template switch is fixed to false at compile time, where the SSE3 copy's call names no
    // argument. The order stays divisor first, then dividend.
    return kernels::sse41::DivLoopBody<false> (divisor, dividend, dst, len);
}

#define TRV_KSUFFIX _Sse41
#define TRV_KNS kernels::sse41
#include "shared/div-entries-inl.h"
#include "shared/div-variants-entries-inl.h"
