// SSE4.1 copy: complex magnitude.
#include "VecArith.h"

#include <cstdint>
#include <immintrin.h>

namespace kernels::sse41
{
#include "shared/magnitude-inl.h"
} // namespace kernels::sse41

#define TRV_KSUFFIX _Sse41
#define TRV_KNS kernels::sse41
#include "shared/magnitude-entries-inl.h"
