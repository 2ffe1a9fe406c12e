// Global kernels of the norm family and the other members that no operation
// of the engine calls (phase of split arrays, out-of-place complex product,
// element-wise minimum), over the bodies of TRV_KNS. Included by the copy's
// .cpp with TRV_KSUFFIX and TRV_KNS defined; they check nothing.

#include "shared/copy-names-inl.h"

// Thin entries over shared bodies that do the arithmetic. In the norm kernels one body serves both
// forms: a null second array yields the norm of src, a non-null one the norm of src1 - src2, and a
// len of zero or less stores 0. The minimum and maximum kernels at the end also call LeaveCopy
// once their body has finished.
void TRV_KNAME (VecNormInfInt16Kernel) (const int16_t* src, int len, int32_t* out)
{
    *out = static_cast<int32_t> (TRV_KNS::NormInfI16 (src, nullptr, len));
}

// 65536 elements of -32768 sum to 2^31 and come out as -2147483648; VecNormDiffL1Int16Kernel keeps
// the full 64-bit sum instead.
void TRV_KNAME (VecNormL1Int16Kernel) (const int16_t* src, int len, int32_t* out)
{
    // The 32-bit sum wraps modulo 2^32.
    *out = static_cast<int32_t> (static_cast<uint32_t> (TRV_KNS::NormL1I16 (src, nullptr, len)));
}

void TRV_KNAME (VecNormL2SquaredInt16Kernel) (const int16_t* src, int len, int64_t* out)
{
    *out = static_cast<int64_t> (TRV_KNS::NormL2SquaredI16 (src, nullptr, len));
}

// Elements are widened to 32 bits before the subtraction, so 32767 and -32768 give 65535 rather
// than wrapping.
void TRV_KNAME (VecNormDiffInfInt16Kernel) (const int16_t* src1, const int16_t* src2, int len, int64_t* out)
{
    *out = static_cast<int64_t> (TRV_KNS::NormInfI16 (src1, src2, len));
}

void TRV_KNAME (VecNormDiffL1Int16Kernel) (const int16_t* src1, const int16_t* src2, int len, int64_t* out)
{
    *out = static_cast<int64_t> (TRV_KNS::NormL1I16 (src1, src2, len));
}

// A difference is at most 65535, its square is below 2^32 and len is below 2^31, so the sum stays
// below 2^63 and the cast to int64_t keeps its value.
void TRV_KNAME (VecNormDiffL2SquaredInt16Kernel) (const int16_t* src1, const int16_t* src2, int len, int64_t* out)
{
    *out = static_cast<int64_t> (TRV_KNS::NormL2SquaredI16 (src1, src2, len));
}

// NaN elements are skipped: the max instruction returns its second operand, here the running
// maximum, when either one is NaN, so {NaN, 2} gives 2.
void TRV_KNAME (VecNormInfKernel) (const float* src, int len, float* out)
{
    *out = TRV_KNS::NormF<TRV_KNS::kNormInf> (src, nullptr, len);
}

// The sum builds up in four single-precision lanes, and a lane that has reached 2^24 no longer
// grows by 1.0, so a very long array of ones stops at 67108864. A NaN element makes the result
// NaN.
void TRV_KNAME (VecNormL1Kernel) (const float* src, int len, float* out)
{
    *out = TRV_KNS::NormF<TRV_KNS::kNormL1> (src, nullptr, len);
}

void TRV_KNAME (VecNormDiffInfKernel) (const float* src1, const float* src2, int len, float* out)
{
    *out = TRV_KNS::NormF<TRV_KNS::kNormInf> (src1, src2, len);
}

void TRV_KNAME (VecNormDiffL1Kernel) (const float* src1, const float* src2, int len, float* out)
{
    *out = TRV_KNS::NormF<TRV_KNS::kNormL1> (src1, src2, len);
}

// {1, 2} against {4, 6} gives 9 + 16 = 25.
void TRV_KNAME (VecNormDiffL2SquaredKernel) (const float* src1, const float* src2, int len, float* out)
{
    *out = TRV_KNS::NormF<TRV_KNS::kNormL2Squared> (src1, src2, len);
}

void TRV_KNAME (VecNormInfDoubleKernel) (const double* src, int len, double* out)
{
    *out = TRV_KNS::NormD<TRV_KNS::kNormInf> (src, nullptr, len);
}

void TRV_KNAME (VecNormL1DoubleKernel) (const double* src, int len, double* out)
{
    *out = TRV_KNS::NormD<TRV_KNS::kNormL1> (src, nullptr, len);
}

void TRV_KNAME (VecNormL2SquaredDoubleKernel) (const double* src, int len, double* out)
{
    *out = TRV_KNS::NormD<TRV_KNS::kNormL2Squared> (src, nullptr, len);
}

// Equal infinities at one index subtract to NaN, which leaves the maximum unchanged.
void TRV_KNAME (VecNormDiffInfDoubleKernel) (const double* src1, const double* src2, int len, double* out)
{
    *out = TRV_KNS::NormD<TRV_KNS::kNormInf> (src1, src2, len);
}

void TRV_KNAME (VecNormDiffL1DoubleKernel) (const double* src1, const double* src2, int len, double* out)
{
    *out = TRV_KNS::NormD<TRV_KNS::kNormL1> (src1, src2, len);
}

void TRV_KNAME (VecNormDiffL2SquaredDoubleKernel) (const double* src1, const double* src2, int len, double* out)
{
    *out = TRV_KNS::NormD<TRV_KNS::kNormL2Squared> (src1, src2, len);
}

void TRV_KNAME (VecMinInPlaceKernel) (const float* src, float* srcDst, int len)
{
    TRV_KNS::ExtremeInPlaceAny<false> (src, srcDst, len);
    TRV_KNS::LeaveCopy();
}

void TRV_KNAME (VecMaxValueDoubleKernel) (const double* src, int len, double* result)
{
    *result = TRV_KNS::ValueExtremeD<true> (src, len);
    // The result is stored before this call, which stays the last step.
    TRV_KNS::LeaveCopy();
}

void TRV_KNAME (VecMinValueDoubleKernel) (const double* src, int len, double* result)
{
    *result = TRV_KNS::ValueExtremeD<false> (src, len);
    TRV_KNS::LeaveCopy();
}

void TRV_KNAME (VecMaxValueInt16Kernel) (const int16_t* src, int len, int16_t* result)
{
    *result = TRV_KNS::ValueExtremeI16<true> (src, len);
    TRV_KNS::LeaveCopy();
}

void TRV_KNAME (VecMinValueInt16Kernel) (const int16_t* src, int len, int16_t* result)
{
    *result = TRV_KNS::ValueExtremeI16<false> (src, len);
    TRV_KNS::LeaveCopy();
}
