#pragma once

#include "CtrvfFFTKernel.h"

// The kernel library's real FFT in its AVX copy, as the FFT object needs it.
struct TrvfFftCopyAVX
{
    static constexpr int kAlignment = 32;
    static constexpr auto QuerySizes = RealFftQuerySizes_Avx;
    static constexpr auto InitPlan = RealFftInitPlan_Avx;
    static constexpr auto Forward = RealFftForwardToPacked_Avx;
    static constexpr auto Inverse = RealFftInverseFromPacked_Avx;
};

// The FFT object of the AVX level of the vector table: the AVX copy (processors with AVX enabled by the operating system). Buffers are
// 32-byte aligned. Contract as CtrvfFFT_If; made and released only through
// the table (entries 36 and 37 of its level).
class CtrvfFFTAVX final : public CtrvfFFTKernel<TrvfFftCopyAVX>
{
public:
    using CtrvfFFTKernel::CtrvfFFTKernel;
};

// Entries 36 and 37 of the AVX level; statuses and exceptions as CtrvfFFT_If,
// and kInvalidArgumentError for an fftSize above 2^29.
[[nodiscard]] TrvError_t CreateFFTAVX (CtrvfFFT_If** out, int frameLength, int zeroPadFactor, int windowType);
[[nodiscard]] TrvError_t DestroyFFTAVX (CtrvfFFT_If** fft);
