/*
 * Computes sines and cosines of one float array in a single call and returns the shared body's
 * status unchanged.
 */
#include "VecSineCosine.h"

#include <cstdint>
#include <cstring>
#include <immintrin.h>

namespace kernels::sse3
{
#include "shared/sincos-inl.h"
} // namespace kernels::sse3

KernelStatus_t VecSineCosine_Sse3 (const float* src, float* sinDst, float* cosDst, int len)
{
    return kernels::sse3::SineCosineSse (src, sinDst, cosDst, len);
}
