#include "VecSineCosine.h"

#include <cstdint>
#include <cstring>
#include <immintrin.h>

namespace kernels::sse41
{
#include "shared/sincos-inl.h"
} // namespace kernels::sse41

KernelStatus_t VecSineCosine_Sse41 (const float* src, float* sinDst, float* cosDst, int len)
{
    return kernels::sse41::SineCosineSse (src, sinDst, cosDst, len);
}
