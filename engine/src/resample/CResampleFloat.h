#pragma once

#include "resample/CResampleStream.h"

// Bandlimited resampling of interleaved float audio with a Kaiser-windowed
// sinc table of `quality` zero crossings per wing, 256 phases per crossing,
// interpolated linearly between phases. Downsampling stretches the filter so
// that its cutoff follows the output's Nyquist frequency (and grows the wing
// on the first such call); the pass-band gain is 0.99.
//
// The history holds the last 2 x wing frames and the input not yet consumed.
// Process refuses (returns 0, changes nothing) null pointers, a channel count
// other than the one given at construction, more than maxFrames frames, rates
// that are not positive finite numbers, and a downsampling ratio whose wing
// would not fit the history. Init allocates; nothing else does.
class CResampleFloat : public CResampleStream<float>
{
public:
    CResampleFloat (int quality, int maxFrames, int channels, bool flag);

    int Process (const float* in, float* out, float inRate, float outRate, int channels, int frames) override;
    // The stream's own Reset, output count, Init and FreeBuffers, named here as
    // this resampler's operations.
    TrvError_t Reset() override;
    void LoadInput (const float* in, int channels, int frames) override;
    int GetOutputFramesFor (int frames, float ratio) const override;
    [[nodiscard]] TrvError_t Init() override;
    void FreeBuffers() override;

protected:
    void DesignFilter (int n) override;

private:
    int FilterChannel (const float* x, float* y, float ratio, double& position, int n, float gain) const;
};
