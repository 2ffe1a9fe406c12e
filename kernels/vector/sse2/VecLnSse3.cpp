// SSE3 copy: the natural logarithm's kernel and the other members of the
// logarithm family this copy holds. They need only SSE2, so they are built
// for SSE2 alone (kernels/CMakeLists.txt): an SSE3 instruction cannot appear
// in them whatever the optimiser does, and they run on any x86-64 processor.
#include "VecArith.h"
#include "VecLnVariants.h"

#include <cstdint>
#include <immintrin.h>

namespace kernels::sse3
{
#include "shared/explog-inl.h"
#include "shared/explog-variants-inl.h"
} // namespace kernels::sse3

int VecLnInPlaceKernel_Sse3 (float* srcDst, int64_t count, void* scratch)
{
    return kernels::sse3::LnChunkBody (srcDst, count, scratch);
}

int VecLnKernel_Sse3 (const float* src, float* dst, int64_t count, void* scratch)
{
    return kernels::sse3::LnBody (src, dst, count, scratch);
}

int VecLnDoubleKernel_Sse3 (const double* src, double* dst, int64_t len)
{
    return kernels::sse3::LnDoubleToDoubleBody (src, dst, len);
}

int VecLnDoubleToFloatKernel_Sse3 (const double* src, float* dst, int64_t len)
{
    return kernels::sse3::LnDoubleToFloatBody (src, dst, len);
}

void ScaleFactorMultiplier_Sse3 (int sf, float* out)
{
    *out = kernels::sse3::LnScaleFactor (sf);
}

// The scratch's first 32 bytes hold m and m ln 2 for the call.
int VecLnInt32ScaledKernel_Sse3 (const int32_t* src, int32_t* dst, int64_t len, const float* m, void* scratch)
{
    auto* factors = static_cast<float*> (scratch);
    kernels::sse3::LnFixedFactors (*m, factors);
    return kernels::sse3::LnFixedBody (src, dst, len, factors);
}

int VecLnInt32ScaledInPlaceKernel_Sse3 (int32_t* srcDst, int64_t len, const float* m, void* scratch)
{
    return VecLnInt32ScaledKernel_Sse3 (srcDst, srcDst, len, m, scratch);
}

int VecLnInt32ToInt16ScaledKernel_Sse3 (const int32_t* src, int16_t* dst, int64_t len, int sf, void* scratch)
{
    auto* factors = static_cast<float*> (scratch);
    kernels::sse3::LnFixedFactors (kernels::sse3::LnScaleFactor (sf), factors);
    return kernels::sse3::LnFixedBody (src, dst, len, factors);
}

int VecLnInt16ScaledKernel_Sse3 (const int16_t* src, int16_t* dst, int64_t len, int sf, void* scratch)
{
    auto* factors = static_cast<float*> (scratch);
    kernels::sse3::LnFixedFactors (kernels::sse3::LnScaleFactor (sf), factors);
    return kernels::sse3::LnFixedBody (src, dst, len, factors);
}

int VecLnInt16ScaledInPlaceKernel_Sse3 (int16_t* srcDst, int64_t len, int sf, void* scratch)
{
    return VecLnInt16ScaledKernel_Sse3 (srcDst, srcDst, len, sf, scratch);
}
