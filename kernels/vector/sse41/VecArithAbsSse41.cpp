// SSE4.1 copy: absolute value.
#include "VecArith.h"

#include <cstdint>
#include <immintrin.h>

namespace kernels::sse41
{
#include "shared/arith-abs-inl.h"
} // namespace kernels::sse41

#define TRV_KSUFFIX _Sse41
#define TRV_KNS kernels::sse41
#include "shared/arith-abs-entries-inl.h"
