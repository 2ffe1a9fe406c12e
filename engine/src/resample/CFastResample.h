#pragma once

#include "TrvfMemory.h"

// Changes the rate of a block of multichannel audio by a fractional step per
// output sample (rate = input samples advanced per output sample), with a
// four-point cubic (Hermite for kind 1) over a short per-channel history. The
// read position carries over from call to call, and the output is delayed by
// two input samples (the interpolation runs between samples p - 2 and p - 1).
//
// Audio is float** (one pointer per channel); in and out may be the same
// arrays, out must hold the frames returned (about frames / rate).
// Init allocates the history (length + 4 floats per channel) and returns 0 or
// 1000001; Process and Reset never allocate, lock or throw. Process refuses
// (returns 0 frames, changes nothing) more frames than Init's length, a
// negative count, a rate that is not a positive finite number or one above
// the length, and any call before Init. One thread at a time.
class CFastResample
{
public:
    TRVF_DECLARE_HEAP_OPERATORS

    CFastResample (int channels, int length, int kind);
    virtual ~CFastResample();

    CFastResample (const CFastResample&) = delete;
    CFastResample& operator= (const CFastResample&) = delete;

    // Sizes the history for blocks of up to length frames and resets it.
    [[nodiscard]] int Init (int length);
    // Returns the output frames written to every channel of out.
    int Process (float** in, int frames, float** out, float rate);
    // Read position and history back to silence at position 0.
    void Reset();

    // Read position relative to the start of the next call's input.
    double GetPosition() const { return position; }

private:
    void FreeHistory();

    float** history = nullptr;
    float coefficients[4] = {};
    float fraction = 0.0f;
    float fractionSquared = 0.0f;
    float fractionCubed = 0.0f;
    float tangents[2] = {};
    int index = 0;
    int channels;
    int length;
    double position = 0.0;
    bool hermite;
};
