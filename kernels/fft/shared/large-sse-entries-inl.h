// Entry points that the two SSE copies of the large-order path share (the AVX
// copy clears the upper register halves after each and writes its own).
// Included at global scope with TRV_LARGE_NS and TRV_LARGE_NAME defined (see
// large-entries-inl.h).

void TRV_LARGE_NAME (CplxFftForwardBlock) (float* data, int32_t count, const float* radixTwiddles, float* work, int32_t form)
{
    TRV_LARGE_NS::BlockTransform<false> (data, count, radixTwiddles, work, form);
}

void TRV_LARGE_NAME (CplxFftInverseBlock) (float* data, int32_t count, const float* radixTwiddles, float* work, int32_t form)
{
    TRV_LARGE_NS::BlockTransform<true> (data, count, radixTwiddles, work, form);
}

void* TRV_LARGE_NAME (CopyBytesKernel) (const void* src, void* dst, int32_t byteCount)
{
    return TRV_LARGE_NS::CopyBytesKernel (src, dst, byteCount);
}

void TRV_LARGE_NAME (FftGatherSplitTile) (const float* srcA, const float* srcB, float* tile, int64_t stride, int32_t rows, int32_t cols)
{
    TRV_LARGE_NS::GatherSplitTile (srcA, srcB, tile, stride, rows, cols);
}

void TRV_LARGE_NAME (FftScatterSplitTile) (float* dstA, float* dstB, const float* tile, int64_t stride, int32_t rows, int32_t cols)
{
    TRV_LARGE_NS::ScatterSplitTile (dstA, dstB, tile, stride, rows, cols);
}
