#pragma once

#include "TrvError.h"

class CtrvfFFT_If;

// Holder of one FFT object made by the vector table's CreateFFT.
//
// The phase vocoders keep their transform behind this holder so that the
// object is released through the table's DestroyFFT of the level that made
// it. The holder itself lives on the global heap (it is made at
// initialisation, never on the audio path). Create returns the factory's
// status; on failure the holder stays empty and Get returns null.
class CFFT
{
public:
    CFFT() = default;
    virtual ~CFFT();

    CFFT (const CFFT&) = delete;
    CFFT& operator= (const CFFT&) = delete;

    // Size N (a power of two, at least 4), no zero padding, no window.
    [[nodiscard]] TrvError_t Create (int size);

    CtrvfFFT_If* Get() const { return fftObject; }

private:
    CtrvfFFT_If* fftObject = nullptr;
};
