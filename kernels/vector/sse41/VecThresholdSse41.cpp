/*
 * Builds the SSE4.1 threshold kernels from shared bodies in a namespace and global-scope entries.
 */
#include "VecBasic.h"

#include <cstdint>
#include <cstring>
#include <immintrin.h>

namespace kernels::sse41
{
#include "shared/threshold-inl.h"
} // namespace kernels::sse41

#define TRV_KSUFFIX _Sse41
#define TRV_KNS kernels::sse41
#include "shared/threshold-entries-inl.h"
