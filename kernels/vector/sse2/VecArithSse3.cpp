// SSE3 copy: multiply by a constant. The copy shares the SSE4.1 copy's
// kernel (which needs only SSE2) but zeroes through its own VecSetZero.
#include "VecArith.h"
#include "VecBasic.h"

namespace kernels::sse3
{
inline void MulConstBody (float value, float* srcDst, int len) { VecMulConstKernel_Sse41 (value, srcDst, len); }
} // namespace kernels::sse3

#define TRV_KSUFFIX _Sse3
#define TRV_KNS kernels::sse3
#define TRV_KARITH_MULCONST_ONLY 1
#include "shared/arith-entries-inl.h"
