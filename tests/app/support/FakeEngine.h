#pragma once

#include "EngineFactory.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

// A stand-in engine behind the real interface, so that the app's audio path
// runs without the signal path. It stretches ideally: every 512-frame output
// block takes 512 / stretch input frames (fractions carried over), so the
// input position advances at 1 / stretch of the output rate. Output frame n
// of channel c holds n + 0.25 c, a counter that shows any dropped, repeated or
// stale frame; the input is consumed but not looked at.
//
// All knobs and counters are atomics: the audio tests read them while a real
// audio thread drives the engine.
class FakeEngine : public CMorvatineProV3If
{
public:
    FakeEngine (int maxFramesPerCall, float sampleRate, MorvatineMode_t mode);
    ~FakeEngine() override;

    int ProcessBlock (float** in, int inFrames, float** out) override;
    int GetInputFramesNeeded() override;
    int SetOutputBlockSize (int outFrames) override;
    int GetMaxInputFramesNeeded() override;
    int SetFactorsAdjustStretch (float* stretch, float pitch, bool syncPosition) override;
    int SetFactorsAdjustPitch (float stretch, float* pitch, bool syncPosition) override;
    int SetEnvelopeFactor (float) override { return 0; }
    int SetEnvelopeOrder (int) override { return 0; }
    void Reset() override;
    int FlushOutput (float**) override { return -1; }
    int GetBufferedOutputFrames() override { return 0; }
    int SetIndependentChannels (bool) override { return 0; }
    int64_t GetInputPosition() override { return inputTaken.load(); }
    int SetVocoderFlags (bool, bool) override { return 0; }

    const int maxFramesPerCall;
    const float sampleRate;
    const MorvatineMode_t mode;

    std::atomic<int> processCalls { 0 };
    std::atomic<int> factorCalls { 0 };
    std::atomic<int> resetCalls { 0 };
    std::atomic<int> processCallsBeforeFirstFactors { -1 };
    std::atomic<float> lastStretch { 1.0f };
    std::atomic<float> lastPitch { 1.0f };
    // Factor pairs whose product was not 1 (the stress test only sets such pairs).
    std::atomic<int> tornPairs { 0 };
    std::atomic<int64_t> inputTaken { 0 };
    std::atomic<int64_t> outputMade { 0 };

private:
    int blockSize;
    double pendingInput = 0.0; // fractional input frames carried between blocks
    int needed = 0;
};

// What the fake factory does and what it saw; one process-wide instance.
struct FakeEngineControl
{
    static FakeEngineControl& get();
    void reset();

    std::atomic<int> createStatus { 0 }; // a non-zero status fails creation
    std::atomic<int> maxInputFrames { 5200 }; // what GetMaxInputFramesNeeded reports
    std::atomic<int> refuseProcessFrom { -1 }; // ProcessBlock call index from which it returns 5000003
    std::atomic<int> throwOnProcessCall { -1 }; // ProcessBlock call index that throws std::bad_alloc
    // ProcessBlock call index that ends short as the monophonic modes do when
    // their pitch marks run out: it writes shortBlockStatus frames when that
    // lies in 1..block-1 (none otherwise), leaves the rest of the block as it
    // was and returns shortBlockStatus.
    std::atomic<int> shortBlockCall { -1 };
    std::atomic<int> shortBlockStatus { 0 };
    std::atomic<bool> checkPairs { false };
    // Called by the factory before it makes an engine (message thread only).
    std::function<void()> onCreate;

    std::atomic<int> created { 0 };
    std::atomic<int> live { 0 };
    std::atomic<FakeEngine*> last { nullptr };
    std::atomic<int> lastMode { -1 };
    std::atomic<float> lastSampleRate { 0.0f };
    std::atomic<int> lastMaxFrames { 0 };
    std::atomic<int> lastChannels { 0 };
    std::atomic<float> lastMinFactor { 0.0f };
};

EngineFactory fakeEngineFactory();
inline const char* fakeEngineVersion()
{
    return "9.8.7+fake";
}
