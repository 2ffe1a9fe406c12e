// SSE3 copy: absolute value.
#include "VecArith.h"

#include <cstdint>
#include <immintrin.h>

namespace kernels::sse3
{
#include "shared/arith-abs-inl.h"
} // namespace kernels::sse3

#define TRV_KSUFFIX _Sse3
#define TRV_KNS kernels::sse3
#include "shared/arith-abs-entries-inl.h"
