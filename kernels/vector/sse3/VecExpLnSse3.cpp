// SSE3 copy: exponential (its unaligned load is SSE3's lddqu) and the checked
// entry points of the exponential and the natural logarithm. The logarithm
// kernels need only SSE2 and are built for it (sse2/VecLnSse3.cpp).
#include "VecArith.h"

#include <cstdint>
#include <immintrin.h>

namespace kernels::sse3
{
#include "shared/explog-inl.h"
} // namespace kernels::sse3

#define TRV_KLN_CHUNK VecLnInPlaceKernel_Sse3
#define TRV_KSUFFIX _Sse3
#define TRV_KNS kernels::sse3
#include "shared/explog-entries-inl.h"
