#pragma once

#include "resample/CResampleBase.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

// The stream handling that the float and the 16-bit resamplers share: the
// history of T samples (float or int16_t) with its pre-roll for a wing that
// grows on downsampling, the filter table and its differences, the checks
// every call makes, the output count per block, and the bookkeeping that
// carries the read position from call to call. A derived class designs the
// table (DesignFilter), converts input samples into the history and filters
// one channel; Stream runs a block through them.
//
// The history holds the last 2 x wing frames and the input not yet consumed.
// Init allocates (through the engine allocator, which throws std::bad_alloc
// when it runs out); nothing else does, and nothing locks. Reset gives
// kCallOrderError before a successful Init, else kNoError. One thread at a
// time.
template <typename T>
class CResampleStream : public CResampleBase
{
public:
    CResampleStream (int quality, int maxFrames, int channels);
    ~CResampleStream() override;

    TrvError_t Reset() override;
    int GetOutputFramesFor (int frames, float ratio) const override;
    [[nodiscard]] TrvError_t Init() override;
    void FreeBuffers() override;

    int GetHalfLength() const { return halfLength; }
    int GetTableLength() const { return tableLength; }
    float GetCutoff() const { return cutoff; }
    const T* GetTable() const { return table; }

protected:
    // Outputs for n input frames: the positions 0, 1/ratio, 2/ratio, ... that
    // lie within the n frames, counted in hundredths as the filter loops count
    // them, so that both sample types give the same output lengths.
    static int CountOutputs (int n, float ratio);

    // Whether a block of `frames` frames of `channelCount` channels may enter.
    bool AcceptsBlock (int channelCount, int frames) const
    {
        return cursor != nullptr && channelCount == channels && frames >= 0 && frames <= maxFrames;
    }

    // One block: copyIn (in, historyDst, sampleCount) stores the input in the
    // history before any output is written (so in and out may share a
    // buffer); filter (x, y, ratio, position, n, gain) writes one channel's
    // outputs at stride `channels`, advances position by 1 / ratio per output
    // and returns their count. Returns the
    // frames written, or 0 for a refused call (nothing changed).
    // Queues a block as input not yet consumed, where the next Stream call
    // appends its own, so that it comes out of the next call ahead of that
    // call's input. Refused (nothing changes) where Stream would refuse the
    // same block for lack of room.
    template <typename Sample, typename CopyIn>
    bool Load (const Sample* in, int channelCount, int frames, CopyIn copyIn);

    template <typename Sample, typename CopyIn, typename Filter>
    int Stream (const Sample* in, Sample* out, float inRate, float outRate, int channelCount, int frames, CopyIn copyIn, Filter filter);

    int tableLength;
    int positionCorrection = 0;
    int readOffset;
    int inputIndex;
    int outputCount = 0;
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
    T* table = nullptr;
    T* differences = nullptr;
    T* history = nullptr; // allocation start
    T* cursor = nullptr; // frame 0 of the history, after the pre-roll
};

template <typename T>
template <typename Sample, typename CopyIn>
bool CResampleStream<T>::Load (const Sample* in, int channelCount, int frames, CopyIn copyIn)
{
    if (in == nullptr || ! AcceptsBlock (channelCount, frames))
        return false;
    const int writeFrame = readOffset + bufferedFrames;
    if ((int64_t) writeFrame + frames + halfLength + 2 > (int64_t) capacityFrames + historyOffset)
        return false;
    copyIn (in, cursor + (size_t) writeFrame * channels, (size_t) frames * channels);
    bufferedFrames += frames;
    return true;
}

template <typename T>
template <typename Sample, typename CopyIn, typename Filter>
int CResampleStream<T>::Stream (const Sample* in, Sample* out, float inRate, float outRate, int channelCount, int frames, CopyIn copyIn, Filter filter)
{
    if (in == nullptr || out == nullptr || ! AcceptsBlock (channelCount, frames))
        return 0;
    if (! (inRate > 0.0f) || ! (outRate > 0.0f) || ! std::isfinite (inRate) || ! std::isfinite (outRate))
        return 0;
    const float ratio = outRate / inRate;
    if (! (ratio > 0.0f) || ! std::isfinite (ratio))
        return 0;

    // Downsampling stretches the filter, so the wing must reach further.
    const double wantedWing = std::max (1.0, 1.0 / (double) ratio) * (double) (quality + 1) + 1.0;
    if (wantedWing > (double) (preRollFrames / 2))
        return 0;
    const int newHalf = std::max (halfLength, (int) wantedWing);
    const int grow = newHalf - halfLength;

    // The history must hold the frames back to -halfLength (and one more for a
    // position just below it) and the new input after what it holds already.
    if ((size_t) preRollFrames < (size_t) (historyOffset + grow + newHalf + 2))
        return 0;
    if ((int64_t) readOffset + bufferedFrames + frames + newHalf + 2 > (int64_t) capacityFrames + historyOffset)
        return 0;

    if (grow > 0)
    {
        cursor -= (size_t) grow * channels;
        historyOffset += grow;
        readOffset += grow;
        inputIndex += grow;
        position += grow;
        halfLength = newHalf;
        holdBack += grow;
    }
    const int X = halfLength;
    const float gain = ratio < 1.0f ? passBandGain * ratio : passBandGain;

    const int writeFrame = readOffset + bufferedFrames;
    copyIn (in, cursor + (size_t) writeFrame * channels, (size_t) frames * channels);
    const int dataEnd = writeFrame + frames;

    // The last outputs need a wing of input after them: the first call, and a
    // call that grew the wing, hold that many frames back.
    int n = bufferedFrames + frames - holdBack;
    if (n <= 0)
    {
        // Not yet enough input: keep it and wait for more.
        bufferedFrames += frames;
        outputCount = 0;
        return 0;
    }
    holdBack = 0;
    firstCall = false;

    // Every channel starts from the same position; the last one's running
    // position (advanced output by output) carries on.
    int count = 0;
    double next = position;
    for (int c = 0; c < channels; ++c)
    {
        next = position;
        count = filter (cursor + c, out + c, ratio, next, n, gain);
    }
    position = next;
    outputCount = count;

    position -= n;
    inputIndex += n;
    bufferedFrames = readOffset + bufferedFrames + frames - n - 2 * X;
    positionCorrection = (int) (position - X);
    if (positionCorrection != 0)
    {
        inputIndex += positionCorrection;
        position -= positionCorrection;
    }

    // Keep 2X frames before the position's frame and everything after it.
    const int from = inputIndex - 2 * X;
    const int keep = dataEnd - from;
    if (keep > 0)
        std::memmove (cursor - (size_t) X * channels, cursor + (ptrdiff_t) from * channels, (size_t) keep * channels * sizeof (T));
    readOffset = 3 * X - inputIndex + n;
    inputIndex = X;
    return count;
}

extern template class CResampleStream<float>;
extern template class CResampleStream<int16_t>;
