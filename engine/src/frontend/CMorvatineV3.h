#pragma once

#include "CBuffSrc.h"
#include "CTBuffer.h"
#include "TrvfMemory.h"
#include "frontend/CMorvatineV3Direct.h"
#include "frontend/CMorvatineV3If.h"
#include "frontend/CPlayhead.h"
#include "frontend/CTempoSteering.h"

#include <cstdint>
#include <memory>

// Fixed-block front end: every ProcessBlock delivers exactly one block of the
// current output block size, takes in all the input it is given and queues
// what the hops do not use yet. GetInputFramesNeeded predicts the input the
// next block needs; the engine's start-up latency is dropped from the output
// when a factor setter succeeded before the first block; FlushOutput drains
// the tail after the input has ended.
//
// Audio is float** (one pointer per channel). Embeds the variable-hop layer,
// which owns the core. Init allocates (std::bad_alloc passes through);
// afterwards nothing here allocates, locks or throws. One thread at a time.
//
// ProcessBlock returns 0, 5000003 (too little input, more than the input
// ring can take, or null arrays) or 5000002 (input after a flush, before a
// Reset); frame queries return -1 when they refuse.
class CMorvatineV3 : public CMorvatineV3If
{
public:
    TRVF_DECLARE_HEAP_OPERATORS

    CMorvatineV3 (std::unique_ptr<CMorvatineCoreBase> core, int maxFramesPerCall, int channels);
    ~CMorvatineV3() override;

    CMorvatineV3 (const CMorvatineV3&) = delete;
    CMorvatineV3& operator= (const CMorvatineV3&) = delete;

    // 0 or 1000001.
    [[nodiscard]] int Init();
    void Deinit();
    CMorvatineCoreBase* GetCore() { return direct.GetCore(); }

    [[nodiscard]] int ProcessBlock (float** in, int inFrames, float** out) override;
    int GetInputFramesNeeded() override;
    [[nodiscard]] int SetOutputBlockSize (int outFrames) override;
    int GetMaxInputFramesNeeded() override;
    [[nodiscard]] int SetFactorsAdjustStretch (float* stretch, float pitch, bool syncPosition) override;
    [[nodiscard]] int SetFactorsAdjustPitch (float stretch, float* pitch, bool syncPosition) override;
    void Reset() override;
    [[nodiscard]] int FlushOutput (float** out) override;
    int GetBufferedOutputFrames() override;
    [[nodiscard]] int SetIndependentChannels (bool on) override;
    [[nodiscard]] int SetCutoffFrequency (float hz) override;
    int64_t GetInputPosition() override;
    [[nodiscard]] int SetVocoderFlags (bool first, bool second) override;

    // ProcessBlock with an optional second input (one block of it per call)
    // that is handed to the core hop by hop.
    [[nodiscard]] int ProcessWithSecondInput (float** in, float** in2, int inFrames, float** out);
    void ClearBuffers();

    // Frames the input ring can hold.
    int GetInputCapacity() const { return inputCapacity; }
    // Counts frames as taken without queuing them: with the core's position
    // moved on as well, tests reach the arithmetic of streams hours long
    // without running them.
    void CountInputTakenForTesting (int64_t frames)
    {
        inputTaken += frames;
        playhead.SkipForTesting (frames);
    }
    // Blocks whose hops stopped short of a full block, for want of input
    // (passed or allowed); a caller that passes what is asked for at factors
    // the maximum holds never sees one.
    long GetBlocksCutShortForTesting() const { return blocksCutShort; }
    // Hops run since creation (each one synthesis step of the core): the
    // work the position keeping's trims add, counted.
    long GetHopsRunForTesting() const { return hopsRun; }
    // Off, the position keeping applies no trims at all: the hops run at the
    // factors' own lengths, as the plain front end runs them (tests compare
    // against it). On by default; not reachable through the public header.
    void SetPositionTrimsForTesting (bool on);

private:
    // The largest input one call can need, worked out from the core's hops
    // at the minimum factor (meant for Init, before the stream starts).
    int ComputeMaxInputFrames();
    // Appends one hop's output to the output ring, dropping what is left of
    // the start-up latency; the core's position before the hop goes to the
    // playhead with it.
    void AppendHopOutput (int frames, int64_t positionBefore);
    // Reads frames from the output ring into out, padding with zeros when the
    // ring holds fewer; returns what the frames read stand for.
    COutputRuns::Taken ReadOutput (float** out, int frames);
    int GetMaxHopsPerCall() const;
    // The input the next block needs as the hops will run, net of what is
    // queued. The hops stop where the input of the block's start-up and hops
    // would pass budget.
    long long PredictInputFrames (long long budget = 0x7fffffffffffffffLL);
    // The most input one block may ask for: the maximum callers sized their
    // buffers by, and what the input ring has room for.
    long long InputCap() const;
    // Input frames the hops have consumed beyond (positive) or short of
    // (negative) what the output delivered and buffered stands for at the
    // reported stretches, since the stream started to follow them.
    double MeasureInputError();
    // Between blocks: the trim the position keeping asks for, applied to
    // the core within what the next block's input may take.
    void SteerTempo();
    // Puts the core's hops back to the ones its factors chose.
    void EndTrim();
    // What both factor setters do once the core took the new factors: the
    // start-up drop and latency recount, the trim and the position keeping.
    void FactorsChanged (float oldPitch, bool syncPosition, float newStretch, float newPitch);
    // After a pitch change that comes while start-up latency is still to be
    // dropped (a first block of 0 frames): the rest of it, counted in output
    // frames at the old pitch, recounted at the new one.
    // toNewLatency: and no more than the start-up at the new factors.
    void RecountLatencyToDrop (float oldPitch, bool toNewLatency);
    // After a factor change that comes after the start-up hop ran without a
    // drop armed, but before any output was delivered: arms the drop of the
    // rest of the start-up.
    void DropStartupBeforeItIsHeard();
    // Every hop of a working core yields output; this many empty hops in a
    // row mean it yields none, and the call gives up with silence for the
    // rest of the block rather than spin through the whole hop budget.
    static constexpr int kMaxEmptyHops = 16;
    // Runs of output and steps of the core's position the playhead keeps
    // apart; past them it merges (see CPlayhead).
    static constexpr int kPlayheadRuns = 256;
    static constexpr int kPlayheadSteps = 32;

    CMorvatineV3Direct direct;
    int blockSize;
    int maxBlock;
    // Output frames still to drop while negative; once positive it is no
    // longer advanced, so long runs cannot wrap it.
    int latencyCounter = 0;
    int inputNeeded = 0;
    int channels;
    bool firstCallPending = true;
    float stretch = 1.0f;
    float pitch = 1.0f;
    CBuffSrc inputRing;
    CBuffSrc secondInputRing;
    CBuffSrc outputRing;
    // What the output buffered stands for, and the input position of the
    // next frame delivered.
    CPlayhead playhead;
    CTBuffer<float> workBuffer;
    CTBuffer<float> secondWorkBuffer;
    int inputCapacity = 0;
    int maxInputFrames = 0;
    // Set by the first FlushOutput: the stream has ended and takes no more
    // input until a Reset.
    bool flushed = false;
    // The input position last reported (see GetInputPosition).
    int64_t lastPosition = 0;
    // Output frames the flush may still deliver: the input queued when it
    // began and the core's latency, at the stretch in force, plus the output
    // latency. The hop layer's own count of what it owes cannot stand alone:
    // a frozen sound takes no input and a subdivided group only part of one.
    long long flushBudget = 0;
    // Output frames delivered, each over the stretch reported when it was
    // delivered: the input the caller has been promised so far.
    double inputAsked = 0.0;
    // The error measured when the stream started to follow the stretches
    // (after the start-up latency, outside a freeze); the error is counted
    // from it.
    double errorReference = 0.0;
    bool following = false;
    CTempoSteering steering;
    // Input frames taken since creation or the last Reset: the input
    // position never runs past them (the flush's hops run on silence beyond
    // the end of the stream).
    int64_t inputTaken = 0;
    long blocksCutShort = 0;
    long hopsRun = 0;
    bool trimsOn = true;
    // Of the output latency when the start-up hop ran without a drop armed
    // (else 0), the frames not yet delivered.
    int startupToHear = 0;
};
