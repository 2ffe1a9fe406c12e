// SSE2 build of the SSE3 copy's absolute value (its lddqu loads done in
// SSE2), for the SSE2 level of the vector table.
#include "VecSse2.h"

#include <cstdint>
#include <cstring>
#include <immintrin.h>

namespace kernels::sse2
{
// The stand-ins first, so that the bodies call them.
// clang-format off
#include "sse3-on-sse2-inl.h"
#include "shared/arith-abs-inl.h"
// clang-format on
} // namespace kernels::sse2

#define TRV_KSUFFIX _Sse2
#define TRV_KNS kernels::sse2
#include "shared/arith-abs-entries-inl.h"
