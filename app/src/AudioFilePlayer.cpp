#include "AudioFilePlayer.h"

AudioFilePlayer::AudioFilePlayer (EngineFactory engineFactory, bool openAudioDevice)
    : factory (engineFactory)
{
    sourcePlayer.setSource (&transportSource);
    if (openAudioDevice)
    {
        // Without a device the program runs silent; the error text is not shown.
        (void) deviceManager.initialise (0, 2, nullptr, true);
    }
    deviceManager.addAudioCallback (&sourcePlayer);
    formatManager.registerBasicFormats();
}

AudioFilePlayer::~AudioFilePlayer()
{
    transportSource.stop();
    closeDeviceQuietly();
    deviceManager.closeAudioDevice();
    transportSource.setSource (nullptr);
    sourcePlayer.setSource (nullptr);
    deviceManager.removeAudioCallback (&sourcePlayer);
    // The members go in reverse order: the reader, the reader source, then
    // the engine-driven source with its engine. None of them touches the
    // next one on its way out, and nothing reaches them any more.
}

void AudioFilePlayer::closeDeviceQuietly()
{
    // The JACK client library ends its process and notification threads with
    // an asynchronous pthread_cancel when a client is deactivated and closed.
    // A thread cancelled inside a noexcept frame (JUCE's device code has many,
    // and its port-change handler posts a message from one) ends the program:
    // "terminate called without an active exception". So the device is closed
    // first, which deactivates the client and detaches JUCE's handlers from
    // it, and the client itself is closed once a notification that was
    // already being handled has left JUCE's code. Other device types join
    // their threads and need none of this.
    //
    // That moment cannot be observed, so it is waited for by time. JUCE keeps
    // the client to itself and says nothing when its handler returns; and the
    // JACK server's notifications to a deactivated client are one-way (a new
    // client, a port change), so nothing can be queued behind the handler on
    // the client's notification thread and waited for. The only answered ones
    // (buffer size, sample rate, freewheel) change the server for every
    // program on it. The limit: a handler whose thread is kept off the
    // processor for longer than kJackSettleMs after close returns is still
    // inside JUCE's code when the client closes, and the program ends.
    auto* device = deviceManager.getCurrentAudioDevice();
    if (device == nullptr || device->getTypeName() != "JACK")
        return;
    device->close();
    settleJackHandlers();
}

int AudioFilePlayer::loadFile (juce::File file, float pitch, float stretch, int mode, bool keepPosition)
{
    loaded = false;
    transportSource.stop();
    const double position = keepPosition ? transportSource.getCurrentPosition() : 0.0;

    // From here on the audio thread cannot reach the old objects. Each is
    // deleted when it is replaced below; until then it is not touched.
    transportSource.setSource (nullptr);

    reader.reset (formatManager.createReaderFor (file));
    if (reader == nullptr)
        return kUnreadable;

    // A reader with no frames would make the looping reader divide by zero.
    if (reader->lengthInSamples <= 0)
    {
        reader.reset();
        return kUnreadable;
    }

    // Only 8, 16, 24 and 32-bit samples are decoded; a reader of any other
    // size (a 7-bit WAV, a 64-bit float one) would play silence.
    const auto bits = reader->bitsPerSample;
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
    {
        reader.reset();
        return kUnreadable;
    }

    const double rate = reader->sampleRate;
    if (reader->numChannels < 1 || reader->numChannels > 2 || ! (rate >= kMinSampleRate && rate <= kMaxSampleRate))
        return kBadFormat;

    readerSource = std::make_unique<juce::AudioFormatReaderSource> (reader.get(), false);
    readerSource->setLooping (true);
    audioSource = std::make_unique<MorvatineAudioSource> (readerSource.get(), false, factory);

    transportSource.setSource (audioSource.get(), 0, nullptr, rate);
    transportSource.setPosition (position);

    // The transport is stopped, and a stopped transport does not pull its
    // source: the engine can be made while the source is attached.
    if (! audioSource->initialiseEngine (rate, pitch, stretch, mode))
        return kEngineError;

    // A reload that keeps the position (a mode change) resumes mid-signal:
    // the new engine first runs over the audio before that position, so it
    // neither clicks nor dips, and its output fades in. The position was set
    // above.
    if (keepPosition)
        audioSource->resumeMidSignal();

    loaded = true;
    return kLoaded;
}

void AudioFilePlayer::setPitchAndStretch (float pitch, float stretch)
{
    if (loaded)
        audioSource->setPitchAndStretch (pitch, stretch);
}

void AudioFilePlayer::start()
{
    if (loaded)
        transportSource.start();
}

void AudioFilePlayer::stop()
{
    if (loaded)
        transportSource.stop();
}

bool AudioFilePlayer::isPlaying() const
{
    return loaded && transportSource.isPlaying();
}

double AudioFilePlayer::getCurrentPosition() const
{
    return transportSource.getCurrentPosition();
}

void AudioFilePlayer::setPosition (double seconds)
{
    if (loaded)
        transportSource.setPosition (std::max (0.0, seconds));
}

void AudioFilePlayer::rewind (float seconds)
{
    if (! loaded)
        return;
    const float stretch = audioSource->getStretch();
    if (! (stretch > 0.0f))
        return;
    const double back = static_cast<double> (seconds / stretch);
    if (back >= transportSource.getCurrentPosition())
    {
        transportSource.setPosition (0.0);
        return;
    }
    // The audio thread moves on meanwhile (and the looping reader may wrap),
    // so the position is read again and the result kept at or after the start.
    transportSource.setPosition (std::max (0.0, transportSource.getCurrentPosition() - back));
}
