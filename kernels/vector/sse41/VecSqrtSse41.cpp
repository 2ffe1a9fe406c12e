// SSE4.1 copy: square root.
#include "VecArith.h"

#include <cstdint>
#include <immintrin.h>

namespace kernels::sse41
{
// Stands ahead of the include so that the shared text, pasted in at that point, can see this
// copy's setting.
constexpr bool kSqrtPrefetchAlignedLoop = false;
#include "shared/sqrt-inl.h"
} // namespace kernels::sse41

int VecSqrtLoop_Sse41 (const float* src, float* dst, int len)
{
    return kernels::sse41::SqrtKernelBody (src, dst, len);
}

#define TRV_KSUFFIX _Sse41
#define TRV_KNS kernels::sse41
#include "shared/sqrt-entries-inl.h"
