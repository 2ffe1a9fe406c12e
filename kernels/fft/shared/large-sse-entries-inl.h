// Entry points that the two SSE copies of the large-order path share (the AVX
// copy clears the upper register halves after each and writes its own).
// Included at global scope with TRV_KSUFFIX and TRV_KNS defined.
#include "shared/copy-names-inl.h"

void TRV_KNAME (CplxFftForwardBlock) (float* data, int64_t n, const float* radixTwiddles, float* work, int32_t interleavedOutput)
{
    TRV_KNS::BlockTransformAnyCount<false> (data, n, radixTwiddles, work, interleavedOutput);
}

void TRV_KNAME (CplxFftInverseBlock) (float* data, int64_t n, const float* radixTwiddles, float* work, int32_t interleavedOutput)
{
    TRV_KNS::BlockTransformAnyCount<true> (data, n, radixTwiddles, work, interleavedOutput);
}

void* TRV_KNAME (CopyBytesKernel) (const void* src, void* dst, int32_t byteCount)
{
    return TRV_KNS::CopyBytesKernel (src, dst, byteCount);
}

void TRV_KNAME (FftGatherSplitTile) (const float* srcA, const float* srcB, float* tile, int64_t stride, int32_t rows, int32_t cols)
{
    TRV_KNS::GatherSplitTile (srcA, srcB, tile, stride, rows, cols);
}

void TRV_KNAME (FftScatterSplitTile) (float* dstA, float* dstB, const float* tile, int64_t stride, int32_t rows, int32_t cols)
{
    TRV_KNS::ScatterSplitTile (dstA, dstB, tile, stride, rows, cols);
}
