// SSE4.1 copy: threshold kernels for other element types and layouts,
// including the float clamps that the AVX copy lacks.
#include "VecThresholdVariants.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <immintrin.h>

namespace kernels::sse41
{
#include "shared/threshold-variants-inl.h"
} // namespace kernels::sse41

#define TRV_KSUFFIX _Sse41
#define TRV_KNS kernels::sse41
#define TRV_KEXIT()
#define TRV_KFLOAT_CLAMPS 1
#include "shared/threshold-variants-entries-inl.h"
