/*
 * Binds the shared kernel factory and destroyer to the AVX class as plain functions.
 */
#include "CtrvfFFTAVX.h"

TrvError_t CreateFFTAVX (CtrvfFFT_If** out, int frameLength, int zeroPadFactor, int windowType)
{
    return CreateKernelFFT<CtrvfFFTAVX> (out, frameLength, zeroPadFactor, windowType);
}

TrvError_t DestroyFFTAVX (CtrvfFFT_If** fft)
{
    return DestroyKernelFFT<CtrvfFFTAVX> (fft);
}
