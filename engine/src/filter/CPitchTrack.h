#pragma once

#include "CBuffSrc.h"
#include "TrvError.h"
#include "TrvfMemory.h"
#include "filter/TrackResult.h"

class CPTPreProcess;
class CPTAnalysisNew;

// Tracks the fundamental of a (mixed to mono) signal.
//
// Input is interleaved float audio of the channel count and sample rate given
// at creation. It is mixed to mono, resampled to 11025 Hz and low-passed at
// 4 kHz; every H samples at 11025 Hz (H = 128 for kind 1, 256 for kind 0) a
// frame of the last 1024 samples is analysed into a TrackResult. The caller's
// input is only read. The first frame is analysed once H samples have
// arrived (the frame starts with 1024 - H zeros).
//
// Create allocates everything; Process and Reset never allocate, lock or throw.
// Statuses: kInvalidArgumentError for null pointers or more than 16384 frames
// per call (nothing consumed). One thread at a time.
class CPitchTrack
{
public:
    TRVF_DECLARE_HEAP_OPERATORS

    static constexpr int kMaxFramesPerCall = 16384;
    static constexpr int kTrackerRate = 11025;

    CPitchTrack() = default;
    virtual ~CPitchTrack();

    CPitchTrack (const CPitchTrack&) = delete;
    CPitchTrack& operator= (const CPitchTrack&) = delete;

    // Consumes `frames` frames; after each analysed frame *out receives the
    // result (untouched when no frame completed).
    [[nodiscard]] TrvError_t Process (const float* in, int frames, TrackResult* out);
    // Input frames (at the input rate) that yield the next H tracker samples.
    int GetInputFramesPerHop() const;
    // Back to the state after creation.
    void Reset();

    int GetFrameSize() const { return frameSize; }
    int GetHopSize() const { return hopSize; }
    int GetWindowLength() const { return windowLength; }
    float GetLargestLevel() const { return largestLevel; }

private:
    friend TrvError_t CreatePitchTrack (CPitchTrack**, int, int, int);

    void AnalyseCompleteFrames (TrackResult* out);
    void ResetRing();

    CPTPreProcess* preProcess = nullptr;
    CPTAnalysisNew* analysis = nullptr;
    BuffSrcRing* ring = nullptr;
    int frameSize = 0;
    int hopSize = 0;
    int windowLength = 0;
    int channels = 0;
    float* frame = nullptr; // frameSize floats, zero beyond the window
    float* scratch = nullptr; // pre-processing work area
    int scratchFloats = 0;
    int chunkFrames = 0; // input frames pre-processed between two framing passes
    float largestLevel = 0.0f;
    TrackResult result;
};

// kind 0: frame 4096, hop 256; kind 1: frame 8192, hop 128 (window 1024 for
// both). *out is null on failure: kSampleRateError below 8000 Hz or above
// 384000 Hz, kChannelCountError for channels outside 1 .. 48,
// kInvalidArgumentError for another kind or a null out, kMemAllocError when
// memory runs out (nothing leaks).
[[nodiscard]] TrvError_t CreatePitchTrack (CPitchTrack** out, int sampleRate, int channels, int kind);
// kInvalidArgumentError for a null tracker; else deletes it, clears *p, 0.
TrvError_t DestroyPitchTrack (CPitchTrack** p);

// A ring of NextPowerOfTwo(frames) zeroed floats, indices 0. Throws
// std::bad_alloc when memory runs out (*out null, nothing leaks).
[[nodiscard]] TrvError_t CreatePitchTrackRing (BuffSrcRing** out, int frames);
