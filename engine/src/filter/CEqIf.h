#pragma once

#include "TrvError.h"

namespace tFEJOLIN
{

// A per-channel biquad equaliser. The destructor is declared last on purpose:
// the interface's operations come first.
class CEqIf
{
public:
    // Separate channel arrays (in and out may be the same).
    virtual void Process (float** in, float** out, int frames) = 0;
    // Interleaved channels (in and out may be the same).
    virtual void ProcessInterleaved (const float* in, float* out, int frames) = 0;
    // Frequency in Hz, gain in dB, quality factor; applied at the next
    // processing call.
    [[nodiscard]] virtual TrvError_t SetParameters (float frequencyHz, float gainDb, float q) = 0;
    // The values of the last coefficient update; each pointer optional.
    virtual TrvError_t GetParameters (float* frequencyHz, float* gainDb, float* q) const = 0;
    virtual int GetType() const = 0;
    // Filter state back to silence.
    virtual void Reset() = 0;
    virtual ~CEqIf() = default;
};

} // namespace tFEJOLIN
