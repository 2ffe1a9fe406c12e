// AVX copy: threshold kernels for other element types and layouts. The code
// is the 16-byte code of the SSE copies (VEX-encoded here); each kernel clears
// the upper halves of the vector registers before it returns.
#include "VecThresholdVariants.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <immintrin.h>

namespace kernels::avx
{
#include "shared/threshold-variants-inl.h"
} // namespace kernels::avx

#define TRV_KSUFFIX _Avx
#define TRV_KNS kernels::avx
#define TRV_KEXIT() _mm256_zeroupper()
#include "shared/threshold-variants-entries-inl.h"
