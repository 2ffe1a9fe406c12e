/*
 * Binds the shared kernel factory and destroyer to the SSE4 class as plain functions.
 */
#include "CtrvfFFTSSE4.h"

TrvError_t CreateFFTSSE4 (CtrvfFFT_If** out, int frameLength, int zeroPadFactor, int windowType)
{
    return CreateKernelFFT<CtrvfFFTSSE4> (out, frameLength, zeroPadFactor, windowType);
}

TrvError_t DestroyFFTSSE4 (CtrvfFFT_If** fft)
{
    return DestroyKernelFFT<CtrvfFFTSSE4> (fft);
}
