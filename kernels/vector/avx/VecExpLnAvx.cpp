// AVX copy: exponential and natural logarithm, and the other members of the
// logarithm family this copy holds.
#include "VecArith.h"
#include "VecLnVariants.h"

#include <cstdint>
#include <immintrin.h>

namespace kernels::avx
{
#include "shared/explog-inl.h"
#include "shared/explog-variants-inl.h"
} // namespace kernels::avx

int VecLnChunkKernel_Avx (float* srcDst, int n, void* work)
{
    return kernels::avx::LnChunkBody (srcDst, n, work);
}

#define TRV_KLN_CHUNK VecLnChunkKernel_Avx
#define TRV_KSUFFIX _Avx
#define TRV_KNS kernels::avx
#include "shared/explog-entries-inl.h"
#include "shared/explog-variants-entries-inl.h"
