// Temporary: replaced by the real generic FFT. Until then every FFT request
// is refused cleanly.
#include "TrvError.h"

class CtrvfFFT_If;

TrvError_t CreateFFTGen (CtrvfFFT_If** out, int, int, int)
{
    if (out != nullptr)
        *out = nullptr;
    return kInvalidArgumentError;
}

TrvError_t DestroyFFTGen (CtrvfFFT_If** fft)
{
    if (fft == nullptr || *fft == nullptr)
        return kInvalidArgumentError;
    return kInvalidArgumentError;
}
