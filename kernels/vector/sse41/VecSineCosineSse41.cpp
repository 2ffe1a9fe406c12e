/*
 * Computes sines and cosines of a float array through the shared body, both in one direct call and
 * through the included entry points.
 */
#include "VecSineCosine.h"

#include <cstdint>
#include <cstring>
#include <immintrin.h>

namespace kernels::sse41
{
#include "shared/sincos-inl.h"
} // namespace kernels::sse41

#define TRV_KSUFFIX _Sse41
#define TRV_KNS kernels::sse41
#include "shared/sincos-entries-inl.h"

KernelStatus_t VecSineCosine_Sse41 (const float* src, float* sinDst, float* cosDst, int len)
{
    return kernels::sse41::SineCosineSse (src, sinDst, cosDst, len);
}
