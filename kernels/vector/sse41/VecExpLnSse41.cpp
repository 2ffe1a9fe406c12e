// SSE4.1 copy: exponential and natural logarithm.
#include "VecArith.h"

#include <cstdint>
#include <immintrin.h>

namespace kernels::sse41
{
#include "shared/explog-inl.h"
} // namespace kernels::sse41

int VecLnChunkKernel_Sse41 (float* srcDst, int n, void* work)
{
    return kernels::sse41::LnChunkBody (srcDst, n, work);
}

#define TRV_KLN_CHUNK VecLnChunkKernel_Sse41
#define TRV_KSUFFIX _Sse41
#define TRV_KNS kernels::sse41
#include "shared/explog-entries-inl.h"
