// SSE4.1 copy: exponential and natural logarithm, and the other members of the
// logarithm family this copy holds.
#include "VecArith.h"
#include "VecLnVariants.h"

#include <cstdint>
#include <immintrin.h>

namespace kernels::sse41
{
#include "shared/explog-inl.h"
#include "shared/explog-variants-inl.h"
} // namespace kernels::sse41

int VecLnChunkKernel_Sse41 (float* srcDst, int n, void* work)
{
    return kernels::sse41::LnChunkBody (srcDst, n, work);
}

#define TRV_KLN_CHUNK VecLnChunkKernel_Sse41
#define TRV_KSUFFIX _Sse41
#define TRV_KNS kernels::sse41
#include "shared/explog-entries-inl.h"
#include "shared/explog-variants-entries-inl.h"

int LnOutOfPlaceKernel_Sse41 (const float* src, float* dst, int len, void* work)
{
    return kernels::sse41::LnBody (src, dst, len, work);
}
