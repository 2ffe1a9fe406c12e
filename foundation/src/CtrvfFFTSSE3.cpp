/*
 * Binds the shared kernel factory and destroyer to the SSE3 class as plain functions.
 */
#include "CtrvfFFTSSE3.h"

TrvError_t CreateFFTSSE3 (CtrvfFFT_If** out, int frameLength, int zeroPadFactor, int windowType)
{
    return CreateKernelFFT<CtrvfFFTSSE3> (out, frameLength, zeroPadFactor, windowType);
}

TrvError_t DestroyFFTSSE3 (CtrvfFFT_If** fft)
{
    return DestroyKernelFFT<CtrvfFFTSSE3> (fft);
}
