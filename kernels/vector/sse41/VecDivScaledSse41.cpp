// SSE4.1 copy: scaled integer division kernels (no entry point leads here).
#include "VecArith.h"

#include <cstdint>
#include <immintrin.h>

namespace kernels::sse41
{
#include "shared/div-scaled-inl.h"
} // namespace kernels::sse41

int VecComplexDivInt16ScaledLoop_Sse41 (const int16_t* divisors, const int16_t* dividends, int16_t* dst, int len, int s)
{
    return kernels::sse41::ComplexDivInt16Scaled (divisors, dividends, dst, len, s);
}

int VecDivInt16ByConstScaledKernel_Sse41 (const int16_t* src, int16_t value, int16_t* dst, int len, int s)
{
    return kernels::sse41::DivInt16ByConstScaled (src, value, dst, len, s);
}

int VecComplexDivInt16ByConstScaledKernel_Sse41 (const int16_t* src, int32_t value, int16_t* dst, int len, int s)
{
    return kernels::sse41::ComplexDivInt16ByConstScaled (src, value, dst, len, s);
}

int VecDivUint8ScaledLoop_Sse41 (const uint8_t* divisors, const uint8_t* dividends, uint8_t* dst, int len, int s)
{
    return kernels::sse41::DivUint8Scaled (divisors, dividends, dst, len, s);
}

int VecDivUint8ByConstScaledKernel_Sse41 (const uint8_t* src, uint8_t value, uint8_t* dst, int len, int s)
{
    return kernels::sse41::DivUint8ByConstScaled (src, value, dst, len, s);
}

int VecConstDivUint16Loop_Sse41 (const uint16_t* src, uint16_t value, uint16_t* dst, int len)
{
    return kernels::sse41::ConstDivUint16 (src, value, dst, len);
}

int VecDivInt32ByInt16ScaledLoop_Sse41 (const int16_t* divisors, const int32_t* dividends, int16_t* dst, int len, int s)
{
    return kernels::sse41::DivInt32ByInt16Scaled (divisors, dividends, dst, len, s);
}
