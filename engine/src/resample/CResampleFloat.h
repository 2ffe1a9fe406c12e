#pragma once

#include "resample/CResampleBase.h"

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
class CResampleFloat : public CResampleBase
{
public:
    CResampleFloat (int quality, int maxFrames, int channels, bool flag);
    ~CResampleFloat() override;

    int Process (const float* in, float* out, float inRate, float outRate, int channels, int frames) override;
    TrvError_t Reset() override;
    void LoadInput (const float* in, int channels, int frames) override;
    int GetOutputFramesFor (int frames, float ratio) const override;
    [[nodiscard]] TrvError_t Init() override;
    void FreeBuffers() override;

    int GetHalfLength() const { return halfLength; }
    int GetTableLength() const { return tableLength; }
    float GetCutoff() const { return cutoff; }
    const float* GetTable() const { return table; }

protected:
    void DesignFilter (int n) override;

private:
    int FilterChannel (const float* x, float* y, float ratio, double start, int n, float gain) const;

    int tableLength;
    int positionCorrection = 0;
    int readOffset;
    int inputIndex;
    int outputCount = 0;
    int phaseStep = 0;
    int phasesPerCrossing = 256;
    int wingCrossings;
    int historyOffset = 0;
    int holdBack = 0; // input frames still to be withheld as the last outputs' look-ahead
    int preRollFrames;
    int channels;
    int maxFrames;
    int capacityFrames;
    float cutoff;
    float beta = 9.0f;
    float passBandGain = 0.99f;
    double position;
    float* table = nullptr;
    float* differences = nullptr;
    float* history = nullptr; // allocation start
    float* cursor = nullptr; // frame 0 of the history, after the pre-roll
};
