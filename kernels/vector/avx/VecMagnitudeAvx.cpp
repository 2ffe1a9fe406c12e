// AVX copy: complex magnitude.
#include "VecArith.h"

#include <cstdint>
#include <immintrin.h>

namespace kernels::avx
{
#include "shared/magnitude-inl.h"
} // namespace kernels::avx

#define TRV_KSUFFIX _Avx
#define TRV_KNS kernels::avx
#include "shared/magnitude-entries-inl.h"
