#pragma once

#include "CtrvfFFTKernel.h"

// The kernel library's real FFT in its SSE3 copy, as the FFT object needs it.
struct TrvfFftCopySSE2
{
    static constexpr int kAlignment = 16;
    static constexpr auto QuerySizes = RealFftQuerySizes_Sse3;
    static constexpr auto InitPlan = RealFftInitPlan_Sse3;
    static constexpr auto Forward = RealFftForwardToPacked_Sse3;
    static constexpr auto Inverse = RealFftInverseFromPacked_Sse3;
};

// The FFT object of the SSE2 level: the SSE3 copy, as CtrvfFFTSSE3, whose
// transforms are SSE2 code (compiled for SSE2 alone), under a class of its own
// so that each destroyer accepts only its own objects. Buffers are 16-byte
// aligned. Contract as CtrvfFFT_If; made and released only through the table
// (entries 36 and 37 of its level).
class CtrvfFFTSSE2 final : public CtrvfFFTKernel<TrvfFftCopySSE2>
{
public:
    using CtrvfFFTKernel::CtrvfFFTKernel;
};

// Entries 36 and 37 of the SSE2 level; statuses and exceptions as CtrvfFFT_If,
// and kInvalidArgumentError for an fftSize above 2^29.
[[nodiscard]] TrvError_t CreateFFTSSE2 (CtrvfFFT_If** out, int frameLength, int zeroPadFactor, int windowType);
[[nodiscard]] TrvError_t DestroyFFTSSE2 (CtrvfFFT_If** fft);
