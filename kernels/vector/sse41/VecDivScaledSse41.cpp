// SSE4.1 copy: scaled integer and double-precision division kernels (no
// entry point leads here).
#include "VecArith.h"

#include <cstddef>
#include <cstdint>
#include <immintrin.h>

#define TRV_KCOPY_SSE41 1

namespace kernels::sse41
{
#include "shared/div-double-inl.h"
#include "shared/div-scaled-inl.h"
} // namespace kernels::sse41

#define TRV_KSUFFIX _Sse41
#define TRV_KNS kernels::sse41
#include "shared/div-double-entries-inl.h"
#include "shared/div-scaled-entries-inl.h"
