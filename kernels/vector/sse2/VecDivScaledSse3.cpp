// SSE3 copy: scaled integer and double-precision division kernels (no
// entry point leads here), SSE2 code built for SSE2 alone.
#include "VecArith.h"

#include <cstddef>
#include <cstdint>
#include <immintrin.h>

#define TRV_KCOPY_SSE3 1

namespace kernels::sse3
{
#include "shared/div-double-inl.h"
#include "shared/div-scaled-inl.h"
} // namespace kernels::sse3

#define TRV_KSUFFIX _Sse3
#define TRV_KNS kernels::sse3
#include "shared/div-double-entries-inl.h"
#include "shared/div-scaled-entries-inl.h"
