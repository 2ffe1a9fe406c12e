// The small real and complex transforms of the Sse41 copy and its two codelet
// tables; the bodies are shared by the three copies (../shared).

// Scalar code only: the SSE3 tables borrow this copy's smallest members, and
// the SSE3 copy also runs on processors that have nothing above SSE2.
#pragma GCC target("no-sse3")

#include "RealFft.h"

#include <stdint.h>

namespace kernels::sse41
{
#include "shared/fft_codelets-inl.h"
} // namespace kernels::sse41

#define TRV_COPY(name) name##_Sse41
#define TRV_SMALL(name) name##_Sse41
#define TRV_NS kernels::sse41
#define TRV_DEFINE_SMALL_MEMBERS 1
#define TRV_HAS_ORDER6 0
#include "shared/fft_codelet_exports-inl.h"
