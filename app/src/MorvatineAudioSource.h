#pragma once

#include "EngineFactory.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>
#include <memory>

// A positionable audio source that time-stretches and pitch-shifts a looping
// file reader through one engine instance.
//
// The engine runs at the file's rate with 2 channels and makes 512 output
// frames per call; the surplus of each call waits in an output store (2
// channels, at least the engine's maximum input frames long) until the next
// request. Requests of any size are served, in several passes when a request
// is larger than the store. Positions and lengths are the input's (file
// frames); a new read position moves only the reader, so the output already
// stored and what the engine still holds are heard first.
//
// Threads: the constructor, initialiseEngine, setPitchAndStretch, getStretch
// and the destructor run on the message thread; getNextAudioBlock on the audio
// thread; prepareToPlay and releaseResources come from the transport chain.
// initialiseEngine and the destructor must not overlap a block (the player
// detaches or stops the transport first). The factor hand-over is lock-free:
// the message thread publishes a (stretch, pitch) pair, the audio thread picks
// up the latest pair at the start of its next block and never waits.
//
// Audio path: no allocation, no lock. A block with no engine, with an engine
// that refused a call, or after the engine threw, is silent; a block that a
// monophonic engine ended early (its pitch marks ran out) keeps the frames
// written and is silent after them. After an exception (std::bad_alloc from
// the pro and monophonic modes) the engine is not called again until the
// next initialiseEngine. Does not own the input unless asked to.
class MorvatineAudioSource : public juce::PositionableAudioSource
{
public:
    static constexpr int kBlockFrames = 512;
    static constexpr int kChannels = 2;
    static constexpr float kMinCombinedFactor = 0.1f;
    // A resume mid-signal: the fade-in of the first output handed out, the
    // input that runs through the new engine before the resume point, and the
    // most output that run may make (and drop).
    static constexpr int kFadeFrames = 512;
    static constexpr double kPrimeSeconds = 0.1;
    static constexpr int kMaxPrimeOutputFrames = 64 * kBlockFrames;

    explicit MorvatineAudioSource (juce::PositionableAudioSource* source, bool deleteSourceWhenDeleted = false, EngineFactory factory = EngineFactory::real());
    ~MorvatineAudioSource() override;

    // Creates the engine for the file's rate and the mode (1, 2 and 3 as they
    // are, anything else as 0) and sizes the buffers by its maximum input.
    // False when the engine cannot be made; the source then stays silent.
    [[nodiscard]] bool initialiseEngine (double sampleRate, float pitch, float stretch, int mode);

    // Message thread, while no block can run (the transport that holds the
    // source is stopped, or it is not attached), once the input's read
    // position is where playback resumes: the engine made by the last
    // initialiseEngine starts mid-signal, as on a mode change.
    // A new engine that starts on the file mid-signal sees a step from its
    // empty history into full level, and at large stretches stretches that
    // step into an onset later than a short output fade: a click. Fading its
    // input in instead stretches the fade too: the sound comes back late and
    // then dips (by up to 20 dB at stretch 4). So the engine first
    // runs over the kPrimeSeconds of input before the resume point (across
    // the loop's end when the input loops; from its start when it does not),
    // with the factors already set, and the output those frames make (frames
    // x stretch, at most kMaxPrimeOutputFrames, which shortens the run at
    // very large stretches) is dropped: the engine's analysis is full when
    // the resume point is reached. The first kFadeFrames frames handed out
    // then fade in (raised cosine from 0), which leaves no step in the
    // output either. The run costs up to 64 engine calls here, none on the
    // audio thread. Does nothing without an engine or after it failed; an
    // engine that refuses or throws here is marked failed, as on the audio
    // thread, and the source stays silent.
    void resumeMidSignal();

    // Message thread: the factors that the next audio block hands to the engine.
    void setPitchAndStretch (float pitch, float stretch);
    float getStretch() const noexcept;
    float getPitch() const noexcept;

    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override;
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;
    void setNextReadPosition (juce::int64 newPosition) override;
    juce::int64 getNextReadPosition() const override;
    juce::int64 getTotalLength() const override;
    bool isLooping() const override;

    // State seen from outside, for the player and tests; read them while no
    // audio block runs.
    bool hasEngine() const noexcept { return engine != nullptr; }
    bool hasEngineFailed() const noexcept { return engineFailed.load (std::memory_order_relaxed); }
    int getStoredFrames() const noexcept { return outputFill; }
    int getStoreCapacity() const noexcept { return outBuffer != nullptr ? outBuffer->getNumSamples() : 0; }

private:
    static std::uint64_t packFactors (float stretch, float pitch) noexcept;
    void releaseEngine() noexcept;
    // Runs one engine call into the store; false when the engine misbehaved.
    bool produceOutputBlock();
    void applyPendingFactors();
    void dropFromStore (int frames) noexcept;
    void takeFromStore (juce::AudioBuffer<float>& destination, int destinationStart, int frames) noexcept;

    juce::OptionalScopedPointer<juce::PositionableAudioSource> input;
    EngineFactory factory;
    CMorvatineProV3If* engine = nullptr;

    // Message thread -> audio thread: the latest (stretch, pitch) bits, and
    // whether they changed since the audio thread last took them.
    std::atomic<std::uint64_t> requestedFactors;
    std::atomic<bool> paramsChanged { false };

    // Audio-thread state: the factors last handed to the engine (the engine
    // writes the pitch it actually uses back into `pitch`).
    float stretch = 1.0f;
    float pitch = 1.0f;
    // Written by the audio thread, read by the player and tests meanwhile.
    std::atomic<bool> engineFailed { false };

    bool engineReady = false;
    double engineRate = 0.0;
    // Frames of the resume fade handed out so far; kFadeFrames when none is due.
    int fadeDone = kFadeFrames;
    int outputFill = 0;
    int numChannels = 0;
    std::unique_ptr<juce::AudioBuffer<float>> inBuffer;
    std::unique_ptr<juce::AudioBuffer<float>> outBuffer;
    std::unique_ptr<juce::AudioSourceChannelInfo> inInfo;
    float* inPtr[kChannels] = { nullptr, nullptr };
    // The start of each channel of the output store, and the engine's write
    // position in it (recomputed before every engine call).
    float* storePtr[kChannels] = { nullptr, nullptr };
    float* outPtr[kChannels] = { nullptr, nullptr };

    static_assert (std::atomic<std::uint64_t>::is_always_lock_free, "the factor hand-over must not lock");

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorvatineAudioSource)
};
