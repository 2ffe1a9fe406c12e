#pragma once

#include "CBuffSrc.h"
#include "TrvError.h"
#include "TrvfMemory.h"

class CResampleBase;
namespace tFEJOLIN
{
class CEQ;
}

// The pitch tracker's pre-processing: mixes interleaved input to mono,
// resamples it to 11025 Hz, low-passes it at 4 kHz (the 30 Hz high-pass is
// configured but lies below its working range and passes samples unchanged)
// and appends the result to a ring.
//
// Process works in place on `buffer`, which holds *frames interleaved frames
// of the channel count given at creation and must have room for
// GetOutputCapacity(*frames) floats; at most 16384 frames per call. The ring
// must have room for the output (the caller drains it). Nothing on the
// processing path allocates, locks or throws.
class CPTPreProcess
{
public:
    TRVF_DECLARE_HEAP_OPERATORS

    static constexpr int kOutputRate = 11025;

    CPTPreProcess() = default;
    virtual ~CPTPreProcess();

    CPTPreProcess (const CPTPreProcess&) = delete;
    CPTPreProcess& operator= (const CPTPreProcess&) = delete;

    // Rewrites buffer with the 11025 Hz samples and *frames with their count.
    // kInvalidArgumentError (nothing done) for null pointers or a count outside
    // 0 .. 16384.
    [[nodiscard]] TrvError_t Process (float* buffer, BuffSrcRing* ring, int* frames);
    // Input frames needed for outFrames samples at 11025 Hz.
    int GetInputFramesNeeded (int outFrames) const;
    // Floats `buffer` must hold for a call with `frames` input frames.
    int GetOutputCapacity (int frames) const;
    // Resampler history and equaliser states back to silence.
    void Reset();

    int GetChannels() const { return channels; }
    int GetInputRate() const { return inputRate; }

private:
    friend TrvError_t CreatePTPreProcess (CPTPreProcess**, int, int);

    CResampleBase* resampler = nullptr;
    tFEJOLIN::CEQ* lowPass = nullptr;
    tFEJOLIN::CEQ* highPass = nullptr;
    int channels = 0;
    int inputRate = 0;
    int outputRate = kOutputRate;
};

// kMemAllocError (and *out null) when a part cannot be made;
// kInvalidArgumentError for a null out, a rate below 8000 or channels below 1.
[[nodiscard]] TrvError_t CreatePTPreProcess (CPTPreProcess** out, int sampleRate, int channels);
// kInvalidArgumentError for a null object; else deletes it, clears *p, 0.
TrvError_t DestroyPTPreProcess (CPTPreProcess** p);
