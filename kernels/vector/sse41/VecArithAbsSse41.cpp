// SSE4.1 copy: absolute value of floats, and its double and integer variants.
#include "VecArith.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <immintrin.h>

namespace kernels::sse41
{
#include "shared/arith-abs-inl.h"
#include "shared/arith-abs-variants-inl.h"
} // namespace kernels::sse41

#define TRV_KSUFFIX _Sse41
#define TRV_KNS kernels::sse41
#include "shared/arith-abs-entries-inl.h"
#include "shared/arith-abs-variants-entries-inl.h"
