#pragma once

#include "EngineFactory.h"
#include "MorvatineAudioSource.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <memory>

// Everything between the default audio output and one loaded file: device
// manager, source player, transport (which resamples from the file's rate to
// the device's), format manager, and the current file's reader, looping reader
// source and engine-driven source.
//
// Message thread only. The audio thread runs inside the source player, the
// transport and the engine-driven source; every load stops the transport and
// detaches its source before any file object is replaced, and makes the new
// engine while the transport is stopped, so no audio block can reach an
// engine that is being built or destroyed.
//
// loadFile results: 0 loaded; 1 more than 2 channels or a rate outside
// 32000..96000 Hz; 2 no format reads the file, it holds no frames, or its
// samples are not 8, 16, 24 or 32 bits;
// 3 the engine could not be created. After 1, 2 or 3 nothing is loaded and
// start, stop, rewind and the factors do nothing. After 1 and 2 the transport
// has no source; the new reader is kept after 1, there is none after 2, and
// the previous file's reader source and engine-driven source stay, detached,
// until the next load replaces them. After 3 the transport holds the new
// source, which has no engine and is silent.
class AudioFilePlayer
{
public:
    enum LoadResult
    {
        kLoaded = 0,
        kBadFormat = 1,
        kUnreadable = 2,
        kEngineError = 3
    };

    static constexpr double kMinSampleRate = 32000.0;
    static constexpr double kMaxSampleRate = 96000.0;

    // openAudioDevice false leaves the device closed (tests that need no sound).
    explicit AudioFilePlayer (EngineFactory factory = EngineFactory::real(), bool openAudioDevice = true);
    ~AudioFilePlayer();

    [[nodiscard]] int loadFile (juce::File file, float pitch, float stretch, int mode, bool keepPosition);
    void setPitchAndStretch (float pitch, float stretch);
    void start();
    void stop();
    bool isPlaying() const;
    bool isLoaded() const noexcept { return loaded; }
    // Moves the position back by seconds / stretch, never before the start.
    void rewind (float seconds);

    // Position in the file, in seconds (0 when nothing is playable).
    double getCurrentPosition() const;
    void setPosition (double seconds);

    juce::AudioDeviceManager& getDeviceManager() noexcept { return deviceManager; }
    const juce::AudioFormatManager& getFormatManager() const noexcept { return formatManager; }
    const juce::AudioTransportSource& getTransport() const noexcept { return transportSource; }
    MorvatineAudioSource* getAudioSource() const noexcept { return audioSource.get(); }

private:
    // How long a closing JACK device waits between deactivating its client
    // and closing it: a notification handler still inside the toolkit's code
    // after this long ends the program (see closeDeviceQuietly).
    static constexpr int kJackSettleMs = 50;
    void closeDeviceQuietly();
    // Runs between the two steps (a test replaces it with a wait that lets
    // go of a handler it holds).
    std::function<void()> settleJackHandlers = [] { juce::Thread::sleep (kJackSettleMs); };
    friend struct AudioFilePlayerTestAccess;

    EngineFactory factory;
    juce::AudioDeviceManager deviceManager;
    juce::AudioSourcePlayer sourcePlayer;
    juce::AudioTransportSource transportSource;
    juce::AudioFormatManager formatManager;
    std::unique_ptr<MorvatineAudioSource> audioSource;
    std::unique_ptr<juce::AudioFormatReaderSource> readerSource;
    std::unique_ptr<juce::AudioFormatReader> reader;
    bool loaded = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioFilePlayer)
};
