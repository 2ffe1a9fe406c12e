/*
 * Cuts a continuous stream into overlapping windows and keeps the latest pitch result. Process
 * sends the input in pieces through the pre-processor, which appends to the ring, and
 * AnalyseCompleteFrames then takes windows from the read end until too few samples remain. Ring
 * indices and the last result carry over between calls, so one window may span several calls.
 * CreatePitchTrack ends with Reset, which sets the read position that the framing starts from.
 */
#include "filter/CPitchTrack.h"

#include "common/EngineRelease.h"
#include "filter/CPTAnalysisNew.h"
#include "filter/CPTPreProcess.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace
{
constexpr int kRingFrames = 16384;
// Tracker samples produced between two framing passes: with the unread rest of
// at most one window this stays far below the ring's capacity.
constexpr int kChunkOutput = 4096;
} // namespace

CPitchTrack::~CPitchTrack()
{
    (void) DestroyPTPreProcess (&preProcess);
    (void) DestroyInstance (&analysis);
    DestroyBuffSrcRing (&ring);
    FreeMemory (frame);
    FreeMemory (scratch);
}

// With kind 0, read becomes 256 - 1024 + 16384 = 15616 while write is 0, so the fill counts as 768
// and the first 256 new samples complete a window. The data is cleared as well because those 768
// slots are read as signal.
void CPitchTrack::ResetRing()
{
    std::memset (ring->data, 0, (size_t) ring->capacity * sizeof (float));
    ring->write = 0;
    ring->lastCopyStart = 0;
    // The first window starts with windowLength - hopSize zeros already present.
    ring->read = (hopSize - windowLength + ring->capacity) & ring->mask;
}

void CPitchTrack::Reset()
{
    ResetRing();
    largestLevel = 0.0f;
    result = TrackResult();
    // AnalyseCompleteFrames refills only the first windowLength floats, so the zeros beyond them
    // come from this clear.
    std::memset (frame, 0, (size_t) frameSize * sizeof (float));
    preProcess->Reset();
    analysis->Reset();
}

int CPitchTrack::GetInputFramesPerHop() const
{
    return preProcess->GetInputFramesNeeded (hopSize);
}

void CPitchTrack::AnalyseCompleteFrames (TrackResult* out)
{
    for (;;)
    {
        int fill = ring->write - ring->read;
        if (fill < 0)
            fill += ring->capacity;
        if (fill < windowLength)
            return;

        const int start = ring->read;
        // A window may run over the ring's end: from read 15616, 768 samples come from the tail
        // and 256 from the start.
        const int firstPart = std::min (windowLength, ring->capacity - start);
        std::memcpy (frame, ring->data + start, (size_t) firstPart * sizeof (float));
        std::memcpy (frame + firstPart, ring->data, (size_t) (windowLength - firstPart) * sizeof (float));

        (void) analysis->AnalyseFrame (frame, &result);
        largestLevel = std::max (largestLevel, result.level);
        *out = result;
        // Moves on by a hop, not a window, so consecutive windows share 768 samples for kind 0 and
        // 896 for kind 1.
        ring->read = (ring->read + hopSize) & ring->mask;
    }
}

TrvError_t CPitchTrack::Process (const float* in, int frames, TrackResult* out)
{
    if (in == nullptr || out == nullptr || frames < 0 || frames > kMaxFramesPerCall)
        return kInvalidArgumentError;

    // The caller's input is only read: each piece is pre-processed in the
    // tracker's own scratch, and the frames it completes are analysed before
    // the next piece, so the ring never overflows however large the call.
    for (int done = 0; done < frames;)
    {
        int n = std::min (chunkFrames, frames - done);
        std::memcpy (scratch, in + (size_t) done * channels, (size_t) n * channels * sizeof (float));
        // The pre-processor overwrites n with its output count, so the input advance is saved
        // first.
        const int consumed = n;
        if (preProcess->Process (scratch, ring, &n) != kNoError)
            return kInvalidArgumentError;
        AnalyseCompleteFrames (out);
        done += consumed;
    }
    return kNoError;
}

TrvError_t CreatePitchTrackRing (BuffSrcRing** out, int frames)
{
    if (out == nullptr)
        return kInvalidArgumentError;
    *out = nullptr;
    const TrvError_t status = CreateBuffSrcRing (out, frames);
    if (status != kNoError)
        return status;
    std::memset ((*out)->data, 0, (size_t) (*out)->capacity * sizeof (float));
    (*out)->lastCopyStart = 0;
    return kNoError;
}

TrvError_t CreatePitchTrack (CPitchTrack** out, int sampleRate, int channels, int kind)
{
    if (out == nullptr)
        return kInvalidArgumentError;
    *out = nullptr;
    if (sampleRate < 8000 || sampleRate > 384000)
        return kSampleRateError;
    if (channels < 1 || channels > 48)
        return kChannelCountError;
    if (kind != 0 && kind != 1)
        return kInvalidArgumentError;

    try
    {
        // Early returns below delete the partly built tracker through this pointer.
        std::unique_ptr<CPitchTrack> tracker (new CPitchTrack());
        tracker->frameSize = kind == 0 ? 4096 : 8192;
        tracker->hopSize = kind == 0 ? 256 : 128;
        tracker->windowLength = 1024;
        tracker->channels = channels;

        if (CreatePitchTrackRing (&tracker->ring, kRingFrames) != kNoError)
            return kMemAllocError;
        tracker->frame = static_cast<float*> (AllocateMemory ((size_t) tracker->frameSize * sizeof (float), 32));

        if (CreatePTPreProcess (&tracker->preProcess, sampleRate, channels) != kNoError)
            return kMemAllocError;
        if (CreatePTAnalysisNew (&tracker->analysis, CPTPreProcess::kOutputRate, tracker->frameSize, tracker->windowLength)
            != kNoError)
            return kMemAllocError;

        // At 8000 Hz this gives 2972 input frames, about 4096 tracker samples; at 48000 Hz the
        // computed 17832 is cut to 16384, the most the pre-processor accepts per call.
        tracker->chunkFrames = std::max (
            1, std::min (CPitchTrack::kMaxFramesPerCall, (int) ((double) kChunkOutput * sampleRate / CPTPreProcess::kOutputRate)));
        // Resampling upwards needs more room than the input: 2972 mono frames at 8000 Hz ask for
        // 4095 + 64 = 4159 floats.
        tracker->scratchFloats = tracker->preProcess->GetOutputCapacity (tracker->chunkFrames);
        tracker->scratch = static_cast<float*> (AllocateMemory ((size_t) tracker->scratchFloats * sizeof (float), 32));

        tracker->Reset();
        *out = tracker.release();
    }
    catch (const std::bad_alloc&)
    {
        return kMemAllocError;
    }
    return kNoError;
}

TrvError_t DestroyPitchTrack (CPitchTrack** p)
{
    if (p == nullptr || *p == nullptr)
        return kInvalidArgumentError;
    delete *p;
    *p = nullptr;
    return kNoError;
}
