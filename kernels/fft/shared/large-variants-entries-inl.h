// Public split-complex variants of one SSE copy, included at global scope with
// TRV_LARGE_NS and TRV_LARGE_NAME defined (see large-entries-inl.h).

void TRV_LARGE_NAME (CplxFftForwardMediumSplit) (const float* srcRe, const float* srcIm, float* dstRe, float* dstIm, int32_t n,
                                                 const float* radixTwiddles, const int32_t* bitReverseTable, float* work)
{
    TRV_LARGE_NS::MediumSplit<false> (srcRe, srcIm, dstRe, dstIm, n, radixTwiddles, bitReverseTable, work);
}

void TRV_LARGE_NAME (CplxFftInverseMediumSplit) (const float* srcRe, const float* srcIm, float* dstRe, float* dstIm, int32_t n,
                                                 const float* radixTwiddles, const int32_t* bitReverseTable, float* work)
{
    TRV_LARGE_NS::MediumSplit<true> (srcRe, srcIm, dstRe, dstIm, n, radixTwiddles, bitReverseTable, work);
}

void TRV_LARGE_NAME (CplxFftForwardBlockSplit) (float* re, float* im, int64_t n, const float* radixTwiddles, float* work)
{
    TRV_LARGE_NS::BlockSplit<false> (re, im, n, radixTwiddles, work);
}

void TRV_LARGE_NAME (CplxFftInverseBlockSplit) (float* re, float* im, int64_t n, const float* radixTwiddles, float* work)
{
    TRV_LARGE_NS::BlockSplit<true> (re, im, n, radixTwiddles, work);
}
