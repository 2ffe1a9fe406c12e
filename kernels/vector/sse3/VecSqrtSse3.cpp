// SSE3 copy: square root.
#include "VecArith.h"

#include <cstdint>
#include <immintrin.h>

namespace kernels::sse3
{
// Declared inside the namespace and ahead of the include, so that code in the included body can
// read it as a compile-time constant.
constexpr bool kSqrtPrefetchAlignedLoop = true;
#include "shared/sqrt-inl.h"
} // namespace kernels::sse3

int VecSqrtLoop_Sse3 (const float* src, float* dst, int len)
{
    return kernels::sse3::SqrtKernelBody (src, dst, len);
}

#define TRV_KSUFFIX _Sse3
#define TRV_KNS kernels::sse3
#define TRV_SQRT_INPLACE_KERNEL
#include "shared/sqrt-entries-inl.h"
