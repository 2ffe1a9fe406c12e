/*
 * Binds the shared kernel factory and destroyer to the SSE2 class as plain functions.
 */
#include "CtrvfFFTSSE2.h"

TrvError_t CreateFFTSSE2 (CtrvfFFT_If** out, int frameLength, int zeroPadFactor, int windowType)
{
    return CreateKernelFFT<CtrvfFFTSSE2> (out, frameLength, zeroPadFactor, windowType);
}

TrvError_t DestroyFFTSSE2 (CtrvfFFT_If** fft)
{
    return DestroyKernelFFT<CtrvfFFTSSE2> (fft);
}
