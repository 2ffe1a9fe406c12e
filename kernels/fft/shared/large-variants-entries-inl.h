// Public split-complex variants of one SSE copy, included at global scope with
// TRV_KSUFFIX and TRV_KNS defined.
#include "shared/copy-names-inl.h"

// Input is in natural order. From n = 16 up, work must hold 2n floats, because the values are
// interleaved there in bit-reversed order.
void TRV_KNAME (CplxFftForwardMediumSplit) (const float* srcRe, const float* srcIm, float* dstRe, float* dstIm, int32_t n,
                                                 const float* radixTwiddles, const int32_t* bitReverseTable, float* work)
{
    TRV_KNS::MediumSplit<false> (srcRe, srcIm, dstRe, dstIm, n, radixTwiddles, bitReverseTable, work);
}

// At n = 8 the sums are stored undivided, so forward then inverse gives 8 times the input.
void TRV_KNAME (CplxFftInverseMediumSplit) (const float* srcRe, const float* srcIm, float* dstRe, float* dstIm, int32_t n,
                                                 const float* radixTwiddles, const int32_t* bitReverseTable, float* work)
{
    TRV_KNS::MediumSplit<true> (srcRe, srcIm, dstRe, dstIm, n, radixTwiddles, bitReverseTable, work);
}

// No table is passed: re and im must already be bit-reversed, so for n = 16 value 1 sits at index
// 8.
void TRV_KNAME (CplxFftForwardBlockSplit) (float* re, float* im, int64_t n, const float* radixTwiddles, float* work)
{
    TRV_KNS::BlockSplit<false> (re, im, n, radixTwiddles, work);
}

// From n = 16 up, work holds both arrays interleaved, 2n floats, before the results overwrite re
// and im.
void TRV_KNAME (CplxFftInverseBlockSplit) (float* re, float* im, int64_t n, const float* radixTwiddles, float* work)
{
    TRV_KNS::BlockSplit<true> (re, im, n, radixTwiddles, work);
}
