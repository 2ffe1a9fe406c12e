#pragma once

#include "TrvError.h"
#include "TrvfMemory.h"

// A sample-rate converter for interleaved float audio by bandlimited
// interpolation.
//
// Resample converts `frames` interleaved frames of `channels` channels from
// inRate to outRate and returns the frames written to out (about
// frames x outRate / inRate once running; the first call holds back the
// filter's look-ahead). in and out may be the same buffer when out is at least
// as large as the output. The history carries over from call to call, so a
// stream is converted block by block without seams; the output is not delayed
// against the input. Processing never allocates, locks or throws; calls it
// refuses (bad pointers, sizes or rates) return 0 and change nothing.
// Made by CreateResampler and released by DestroyResampler. One thread at a time.
class CResampleBase
{
public:
    TRVF_DECLARE_HEAP_OPERATORS

    CResampleBase() = default;
    CResampleBase (const CResampleBase&) = delete;
    CResampleBase& operator= (const CResampleBase&) = delete;

    virtual int Process (const float* in, float* out, float inRate, float outRate, int channels, int frames) = 0;
    // Back to the state after creation: history silent, look-ahead pending.
    virtual TrvError_t Reset() { return kNoError; }
    // Queues frames x channels interleaved samples as input: the next Process
    // outputs them ahead of its own input, as if they had come with it. A
    // block Process would refuse (null, another channel count, more than
    // maxFrames frames, or more than the history has room for) is ignored.
    virtual void LoadInput (const float* in, int channels, int frames) = 0;
    // The output frames Process would give for `frames` input frames at ratio
    // outRate / inRate.
    virtual int GetOutputFramesFor (int frames, float ratio) const = 0;
    [[nodiscard]] virtual TrvError_t Init() = 0;
    virtual void FreeBuffers() = 0;
    virtual ~CResampleBase() = default;

    int Resample (const float* in, float* out, float inRate, float outRate, int channels, int frames)
    {
        return Process (in, out, inRate, outRate, channels, frames);
    }

    // Input frames needed for outFrames output frames (0 at least).
    int GetInputFramesNeeded (int outFrames, float inRate, float outRate) const;

    // sin(pi x cutoff) / (pi x), 1 at 0.
    static float Sinc (float x, float cutoff);
    // The Kaiser window's value at entry i of a one-sided window of n entries.
    static float KaiserWindow (int i, int n, float beta);

protected:
    virtual void DesignFilter (int n) = 0;

    int quality = 0;
    int halfLength = 0;
    int bufferedFrames = 0;
    bool firstCall = true;
};

// Builds a resampler of quality 1 to 120 (zero crossings per filter wing) for
// up to maxFrames frames of `channels` channels per call; type 0 is float,
// type 1 16-bit fixed point (CResampleInt).
// *out is null on failure: kInvalidArgumentError for a bad quality, size,
// channel count or type. When memory runs out, what was built is deleted and
// std::bad_alloc passes on to the caller (*out null, nothing leaks).
[[nodiscard]] TrvError_t CreateResampler (CResampleBase** out, int quality, int maxFrames, int channels, int type, bool flag);
[[nodiscard]] TrvError_t CreateResampleByType (CResampleBase** out, int type, int quality, int maxFrames, int channels);
// Deletes a non-null resampler through DeleteResampler and clears the
// pointer; always 0.
TrvError_t DestroyResampler (CResampleBase** p);
// Deletes a non-null resampler (its own destructor frees its buffers); the
// caller's pointer is left as it was. Always 0.
TrvError_t DeleteResampler (CResampleBase* p);
