#pragma once

#include "resample/CResampleStream.h"

#include <cstdint>

// Bandlimited resampling of interleaved 16-bit audio: the design of
// CResampleFloat (Kaiser-windowed sinc table of `quality` zero crossings per
// wing, 256 phases per crossing, linear interpolation between phases, the
// filter stretched for downsampling, pass-band gain 0.99) in fixed point.
//
// Samples are 16-bit two's complement, full scale 32768. Table entries are the
// float design's values x 32767 rounded to the nearest integer (Q15), their
// differences are 16-bit, each product of interpolated coefficient and sample
// is shifted right by 8, the summed wings by 7 and the gain is applied in Q15.
// Accumulators are 64-bit, so no wing length overflows them, and every output
// saturates to the 16-bit range instead of wrapping (the filter's overshoot
// on full-scale input lands on 32767 or -32768).
//
// ProcessInt16 is the native entry. Process (the base class's Resample) takes
// float samples of full scale 1.0: each input is rounded to 16 bits (values
// beyond full scale saturate, NaN becomes 0) and each output is the 16-bit
// result / 32768. in and out may be the same buffer in both entries.
//
// Both entries refuse (return 0, change nothing) null pointers, a channel
// count other than the one given at construction, more than maxFrames frames,
// rates that are not positive finite numbers, and a downsampling ratio whose
// wing would not fit the history. Init allocates (through the engine
// allocator, which throws std::bad_alloc when it runs out); nothing else does,
// and nothing locks. Reset gives kCallOrderError before a successful Init,
// else kNoError. One thread at a time.
class CResampleInt : public CResampleStream<int16_t>
{
public:
    CResampleInt (int quality, int maxFrames, int channels, bool flag);

    int ProcessInt16 (const int16_t* in, int16_t* out, float inRate, float outRate, int channels, int frames);

    int Process (const float* in, float* out, float inRate, float outRate, int channels, int frames) override;
    void LoadInput (const float* in, int channels, int frames) override;

    const int16_t* GetDifferences() const { return differences; }

protected:
    void DesignFilter (int n) override;

private:
    template <typename Sample>
    int Run (const Sample* in, Sample* out, float inRate, float outRate, int channels, int frames);
    template <typename Sample>
    int FilterChannel (const int16_t* x, Sample* y, float ratio, double& position, int n, int32_t gainQ15) const;
};
