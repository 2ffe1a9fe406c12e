#pragma once

#include "CBuffSrc.h"
#include "CTBuffer.h"
#include "core/CMorvatineCoreBase.h"
#include "frontend/CMorvatineV3DirectIf.h"

#include <memory>

// Drives one core hop by hop. Input is queued in a ring until the core's
// analysis hop is complete; each hop's input goes through the work buffer,
// the core runs the hop's sub-steps and writes the hop's output over it. The
// output length of a hop varies with the factors (synthesis hop resampled by
// the pitch), so the owner (CMorvatineV3, or the pro core) turns hops into
// blocks.
//
// Ownership: owns the core from construction and deletes it. Init allocates
// the rings and buffers (std::bad_alloc passes through, statuses 0 or
// 1000001); after that nothing here allocates, locks or throws. One thread at
// a time.
//
// Factor setters return 2 (nothing changes) for factors at or below 0, not
// finite, a stretch or product below the core's minimum combined factor, a
// pitch below kMinPitchFactor or a product above the core's largest
// (CMorvatineCoreBase::GetLargestCombinedFactor). High pitches are taken:
// the work per output frame grows with the pitch (every analysis hop is
// synthesised about pitch / 4 times and resampled down again), and what the
// pitch moves above the output's Nyquist frequency is not synthesised.
class CMorvatineV3Direct : public CMorvatineV3DirectIf
{
public:
    // Below this pitch one hop's resampled output could outgrow the buffers
    // sized at Init (three octaves down is far past any musical use).
    static constexpr float kMinPitchFactor = 0.125f;
    // Input samples are limited to this magnitude before they reach the
    // core: far above any audio level (integer-scaled samples included), far
    // below what overflows the spectra's magnitude and energy sums.
    static constexpr float kInputLimit = 1.0e6f;

    // The most output frames one hop of a core with this FFT size can yield:
    // a synthesis hop of at most half an FFT, resampled at half the lowest
    // pitch (the drift correction can halve the rate).
    static int GetMaxHopOutputFrames (int fftSize);

    // The factor setters' test: 0 when they take the pair on this core, else
    // 2.
    [[nodiscard]] static int CheckFactors (CMorvatineCoreBase& core, float stretch, float pitch);
    // The factor a setter writes back (the pitch when pitchWritten, else the
    // stretch), moved by the fewest float steps that make the setters take
    // the pair again: dividing a product on the hop grid back by the other
    // factor can round it under a floor it was held to.
    static float FitWrittenBack (CMorvatineCoreBase& core, float stretch, float pitch, bool pitchWritten);

    CMorvatineV3Direct (std::unique_ptr<CMorvatineCoreBase> core, int channels);
    ~CMorvatineV3Direct() override;

    CMorvatineV3Direct (const CMorvatineV3Direct&) = delete;
    CMorvatineV3Direct& operator= (const CMorvatineV3Direct&) = delete;

    // Initialises the core and sizes rings and buffers; 0 or 1000001.
    [[nodiscard]] int Init();
    void Deinit();
    CMorvatineCoreBase* GetCore() { return core.get(); }

    // Start-up: takes the core's latency worth of input (frames), runs the
    // analysis-only hops it covers and one full hop; returns the hop's output
    // frames (written to out when given), 0 once started.
    int PrimeFirstHop (float** in, int frames, float** out) override;
    int GetOutputLatency() override;
    int ProcessStep() override;
    int PushInput (float** in, int frames) override;
    int FetchOutput (float** out) override;
    int GetStepsForHop() override;
    int GetHopOutputFrames() override;
    int GetPendingInputLatency() override;
    int GetInputFramesForNextHop() override;
    int GetMaxInputFramesNeeded() override;
    [[nodiscard]] int SetFactorsAdjustStretch (float* stretch, float pitch, bool syncPosition) override;
    [[nodiscard]] int SetFactorsAdjustPitch (float stretch, float* pitch, bool syncPosition) override;
    void Reset() override;
    int64_t GetPositionWithLatency() override;
    // After the input has ended: one more hop over the queued input, zero
    // padded, or -1 when the hops owed for the tail have all run.
    int FlushHop (float** out) override;
    int SetIndependentChannels (bool on) override;
    int SetCutoffFrequency (float hz) override;
    [[nodiscard]] int SetVocoderFlags (bool first, bool second) override;
    void GetPositions (int64_t* inputPosition, int64_t* outputPosition) override;
    bool IsSyncMarkerReached() override;

    int64_t GetPosition();
    // Input frames the hop hopIndex places ahead consumes (0 for a partial hop).
    int GetInputFramesForHop (int hopIndex);
    // One hop: input in (frames), all sub-steps, output to out; returns the
    // hop's output frames, 0 when out is null.
    int ProcessHop (float** in, int frames, float** out);
    int ProcessHopWithSecondInput (float** in, float** in2, int frames, float** out);
    int PushInputWithSecondInput (float** in, float** in2, int frames);
    // Queues input without running a hop (the owner hands over what it still
    // holds when the input ends); false when it does not fit.
    bool QueueInput (float** in, int frames);
    // Makes the input ring hold at least frames (the owner's own ring size);
    // false when it cannot.
    [[nodiscard]] bool ReserveInputCapacity (int frames);
    int GetQueuedInputFrames() { return inputRing.GetFramesAvailable(); }
    // Largest hop output the work buffer holds.
    int GetWorkFrames() const { return workBuffer.length; }
    // Input frames queued and not yet taken by a hop.
    int GetQueuedInputFrames() const { return inputRing.GetFramesAvailable(); }

private:
    void PrimeHops (int count);
    int ComputePositionOffset (int frames);
    void ResetState();
    // Reads frames of queued input into the work buffer; zeros instead when
    // fewer are queued, so a starved hop runs on silence rather than on the
    // previous hop's output.
    void ReadHopInput (int frames);
    // Reads frames of queued input into the work buffer with every NaN or
    // infinity replaced by 0; false (nothing read) when fewer are queued.
    bool ReadCleanInput (int frames);

    int channels;
    std::unique_ptr<CMorvatineCoreBase> core;
    CBuffSrc inputRing;
    CBuffSrc secondInputRing;
    CTBuffer<float> workBuffer;
    CTBuffer<float> secondWorkBuffer;
    int hopFrames = 0;
    int flushRemaining = -1;
    int positionOffset = 0;
    int referenceHop = 0;
    // Only the position queries read it; 64 bits so that long runs cannot
    // overflow it.
    int64_t outputCounter = 0;
    bool started = false;
    bool flushFirst = true;
    bool secondInputPresent = false;
};
