// This copy also serves processors with SSE2 only, and these kernels need
// nothing more: keep the compiler from choosing SSE3 instructions (movddup
// for broadcasts and the like) on its own. Set before any header, so that
// the intrinsics are declared for the same instruction set.
#if defined(__GNUC__) && ! defined(__clang__)
#pragma GCC target("no-sse3")
#endif

#include "VecSineCosine.h"

#include <cstdint>
#include <cstring>
#include <immintrin.h>

namespace kernels::sse3
{
#include "shared/sincos-inl.h"
} // namespace kernels::sse3

#define TRV_KSUFFIX _Sse3
#define TRV_KNS kernels::sse3
#include "shared/sincos-entries-inl.h"

KernelStatus_t VecSineCosine_Sse3 (const float* src, float* sinDst, float* cosDst, int len)
{
    return kernels::sse3::SineCosineSse (src, sinDst, cosDst, len);
}
