// Scaled integer division: the global kernels of one SSE copy, over the
// bodies of div-scaled-inl.h. No entry point leads here.
#include "shared/copy-names-inl.h"

// Forwards each call unchanged to the matching body in TRV_KNS, whose static functions get a
// per-copy global name this way. The result is the body's flag, nonzero once a zero divisor was
// met; dst is still filled then. Two-array kernels take the divisors first.
int TRV_KNAME (VecComplexDivInt16ScaledLoop) (const int16_t* divisors, const int16_t* dividends, int16_t* dst, int len, int s)
{
    return TRV_KNS::ComplexDivInt16Scaled (divisors, dividends, dst, len, s);
}

// A zero value returns 1 even when len is 0.
int TRV_KNAME (VecDivInt16ByConstScaledKernel) (const int16_t* src, int16_t value, int16_t* dst, int len, int s)
{
    return TRV_KNS::DivInt16ByConstScaled (src, value, dst, len, s);
}

// The low half of value is the real part, the high half the imaginary: 0x00020001 divides by 1 +
// 2i.
int TRV_KNAME (VecComplexDivInt16ByConstScaledKernel) (const int16_t* src, int32_t value, int16_t* dst, int len, int s)
{
    return TRV_KNS::ComplexDivInt16ByConstScaled (src, value, dst, len, s);
}

int TRV_KNAME (VecDivUint8ScaledLoop) (const uint8_t* divisors, const uint8_t* dividends, uint8_t* dst, int len, int s)
{
    return TRV_KNS::DivUint8Scaled (divisors, dividends, dst, len, s);
}

int TRV_KNAME (VecDivUint8ByConstScaledKernel) (const uint8_t* src, uint8_t value, uint8_t* dst, int len, int s)
{
    return TRV_KNS::DivUint8ByConstScaled (src, value, dst, len, s);
}

// Here src holds the divisors and value is the dividend: 5 over 2 gives 2.5, stored as 2.
int TRV_KNAME (VecConstDivUint16Loop) (const uint16_t* src, uint16_t value, uint16_t* dst, int len)
{
    return TRV_KNS::ConstDivUint16 (src, value, dst, len);
}

int TRV_KNAME (VecDivInt32ByInt16ScaledLoop) (const int16_t* divisors, const int32_t* dividends, int16_t* dst, int len, int s)
{
    return TRV_KNS::DivInt32ByInt16Scaled (divisors, dividends, dst, len, s);
}

int TRV_KNAME (VecDivInt32ScaledLoop) (const int32_t* divisor, const int32_t* dividend, int32_t* dst, int len, int s)
{
    return TRV_KNS::DivInt32Scaled (divisor, dividend, dst, len, s);
}

// With s > -6, full vector steps use a refined reciprocal estimate, single elements a true
// division.
int TRV_KNAME (VecDivInt16ScaledLoop) (const int16_t* divisor, const int16_t* dividend, int16_t* dst, int len, int s)
{
    return TRV_KNS::DivInt16Scaled (divisor, dividend, dst, len, s);
}
