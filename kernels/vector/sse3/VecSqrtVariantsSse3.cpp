// SSE3 copy: square roots of doubles, complex values and scaled integers, and
// the byte lookup (no entry point leads here).
#include "VecSqrtVariants.h"

#include <cstdint>
#include <immintrin.h>

namespace kernels::sse3
{
#include "shared/sqrt-variants-inl.h"
} // namespace kernels::sse3

#define TRV_KSUFFIX _Sse3
#define TRV_KNS kernels::sse3
#include "shared/sqrt-variants-entries-inl.h"
