// SSE3 copy: threshold replacement, SSE2 code built for SSE2 alone (the
// SSE2 level of the vector table calls it too), so no SSE3 instruction can
// appear in it.
#include "VecBasic.h"

#include <cstdint>
#include <cstring>
#include <immintrin.h>

namespace kernels::sse3
{
#include "shared/threshold-inl.h"
} // namespace kernels::sse3

#define TRV_KSUFFIX _Sse3
#define TRV_KNS kernels::sse3
#include "shared/threshold-entries-inl.h"
