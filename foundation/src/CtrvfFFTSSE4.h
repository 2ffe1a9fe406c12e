#pragma once

#include "CtrvfFFTKernel.h"

// The kernel library's real FFT in its SSE4.1 copy, as the FFT object needs it.
struct TrvfFftCopySSE4
{
    static constexpr int kAlignment = 16;
    static constexpr auto QuerySizes = RealFftQuerySizes_Sse41;
    static constexpr auto InitPlan = RealFftInitPlan_Sse41;
    static constexpr auto Forward = RealFftForwardToPacked_Sse41;
    static constexpr auto Inverse = RealFftInverseFromPacked_Sse41;
};

// The FFT object of the SSE4 level of the vector table: the SSE4.1 copy (the SSE4.2 level). Buffers are
// 16-byte aligned. Contract as CtrvfFFT_If; made and released only through
// the table (entries 36 and 37 of its level).
class CtrvfFFTSSE4 final : public CtrvfFFTKernel<TrvfFftCopySSE4>
{
public:
    using CtrvfFFTKernel::CtrvfFFTKernel;
};

// Entries 36 and 37 of the SSE4 level; statuses and exceptions as CtrvfFFT_If,
// and kInvalidArgumentError for an fftSize above 2^29.
[[nodiscard]] TrvError_t CreateFFTSSE4 (CtrvfFFT_If** out, int frameLength, int zeroPadFactor, int windowType);
[[nodiscard]] TrvError_t DestroyFFTSSE4 (CtrvfFFT_If** fft);
