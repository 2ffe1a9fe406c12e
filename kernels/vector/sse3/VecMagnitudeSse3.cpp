// SSE3 copy: complex magnitude.
#include "VecArith.h"

#include <cstdint>
#include <immintrin.h>

namespace kernels::sse3
{
#include "shared/magnitude-inl.h"
} // namespace kernels::sse3

#define TRV_KSUFFIX _Sse3
#define TRV_KNS kernels::sse3
#include "shared/magnitude-entries-inl.h"
