// SSE3 copy: sine and cosine of arrays, SSE2 code built for SSE2 alone (the
// SSE2 level of the vector table calls it too), so no SSE3 instruction can
// appear in it.
#include "VecSineCosine.h"

#include <cstdint>
#include <cstring>
#include <immintrin.h>

namespace kernels::sse3
{
#include "shared/sincos-inl.h"
} // namespace kernels::sse3

#define TRV_KSUFFIX _Sse3
#define TRV_KNS kernels::sse3
#include "shared/sincos-entries-inl.h"

KernelStatus_t VecSineCosine_Sse3 (const float* src, float* sinDst, float* cosDst, int len)
{
    return kernels::sse3::SineCosineSse (src, sinDst, cosDst, len);
}
