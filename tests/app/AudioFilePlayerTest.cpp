#include "AudioFilePlayer.h"
#include "AppTestSupport.h"
#include "FakeEngine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

#include <pthread.h>
#include <unistd.h>

namespace
{
class PlayerTest : public ::testing::Test
{
protected:
    void SetUp() override { FakeEngineControl::get().reset(); }
    TempFolder temp;
};

struct LoadCase
{
    const char* name;
    double rate;
    int channels;
    int frames;
    int expected;
};

TEST_F (PlayerTest, LoadResultsForGeneratedFiles)
{
    const LoadCase cases[] = {
        { "mono32k.wav", 32000, 1, 4000, 0 },
        { "stereo32k.wav", 32000, 2, 4000, 0 },
        { "mono44k.wav", 44100, 1, 4000, 0 },
        { "stereo44k.wav", 44100, 2, 4000, 0 },
        { "mono48k.wav", 48000, 1, 4000, 0 },
        { "stereo48k.wav", 48000, 2, 4000, 0 },
        { "mono96k.wav", 96000, 1, 4000, 0 },
        { "stereo96k.wav", 96000, 2, 4000, 0 },
        { "stereo44k.aiff", 44100, 2, 4000, 0 },
        { "mono48k.aif", 48000, 1, 4000, 0 },
        { "low22k.wav", 22050, 2, 4000, 1 },
        { "high192k.wav", 192000, 2, 4000, 1 },
        { "three44k.wav", 44100, 3, 4000, 1 },
        { "zeroframes.wav", 44100, 2, 0, 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        FakeEngineControl::get().reset();
        AudioFilePlayer player (fakeEngineFactory(), false);
        const auto file = writeTestAudioFile (temp.file (c.name), c.rate, c.channels, c.frames);
        EXPECT_EQ (player.loadFile (file, 1.0f, 1.0f, 1, false), c.expected);
        EXPECT_EQ (player.isLoaded(), c.expected == 0);
        EXPECT_EQ (player.getAudioSource() != nullptr, c.expected == 0);
        EXPECT_EQ (FakeEngineControl::get().live.load(), c.expected == 0 ? 1 : 0);
        if (c.expected == 0)
        {
            EXPECT_FLOAT_EQ (FakeEngineControl::get().lastSampleRate.load(), static_cast<float> (c.rate));
        }
        EXPECT_FALSE (player.isPlaying());
    }
    EXPECT_EQ (FakeEngineControl::get().live.load(), 0);
}

TEST_F (PlayerTest, UnreadableFilesGiveTwo)
{
    const auto garbage = temp.file ("garbage.wav");
    juce::Random random (42);
    juce::MemoryBlock bytes (4096);
    random.fillBitsRandomly (bytes.getData(), bytes.getSize());
    ASSERT_TRUE (garbage.replaceWithData (bytes.getData(), bytes.getSize()));
    const auto empty = temp.file ("empty.wav");
    ASSERT_TRUE (empty.create().wasOk());

    for (const auto& file : { garbage, empty, temp.file ("missing.wav"), juce::File() })
    {
        SCOPED_TRACE (file.getFullPathName());
        AudioFilePlayer player (fakeEngineFactory(), false);
        EXPECT_EQ (player.loadFile (file, 1.0f, 1.0f, 1, false), 2);
        EXPECT_FALSE (player.isLoaded());
        EXPECT_EQ (FakeEngineControl::get().created.load(), 0);
    }
}

// A load attaches the new source to the (stopped) transport before it makes
// the engine. A failed load leaves nothing loaded: after 1 and 2 the
// transport has no source and the old file's sources stay, detached, until
// the next load replaces them; after 3 the transport holds the new source,
// which has no engine.
TEST_F (PlayerTest, LoadAttachesBeforeMakingTheEngineAndFailuresLeaveTheirState)
{
    const int frames = 4000;
    const auto good = writeTestAudioFile (temp.file ("good.wav"), 44100, 2, frames);
    const auto bad = writeTestAudioFile (temp.file ("bad.wav"), 22050, 2, frames);

    for (int failure = 1; failure <= 3; ++failure)
    {
        SCOPED_TRACE (failure);
        FakeEngineControl::get().reset();
        AudioFilePlayer player (fakeEngineFactory(), false);
        juce::int64 attachedAtCreation = -1;
        FakeEngineControl::get().onCreate = [&]
        { attachedAtCreation = player.getTransport().getTotalLength(); };
        ASSERT_EQ (player.loadFile (good, 1.0f, 1.0f, 1, false), 0);
        EXPECT_EQ (attachedAtCreation, frames) << "the engine is made once its source is on the transport";
        ASSERT_EQ (FakeEngineControl::get().live.load(), 1);
        auto* oldSource = player.getAudioSource();

        int result = -1;
        if (failure == 1)
            result = player.loadFile (bad, 1.0f, 1.0f, 1, false);
        else if (failure == 2)
            result = player.loadFile (temp.file ("missing.wav"), 1.0f, 1.0f, 1, false);
        else
        {
            FakeEngineControl::get().createStatus = 1000001;
            result = player.loadFile (good, 1.0f, 1.0f, 1, false);
        }
        EXPECT_EQ (result, failure);
        EXPECT_FALSE (player.isLoaded());
        ASSERT_NE (player.getAudioSource(), nullptr);
        if (failure == 3)
        {
            EXPECT_NE (player.getAudioSource(), oldSource);
            EXPECT_FALSE (player.getAudioSource()->hasEngine());
            EXPECT_EQ (player.getTransport().getTotalLength(), frames) << "the new source stays on the transport";
            EXPECT_EQ (FakeEngineControl::get().live.load(), 0) << "the old engine went with its source";
        }
        else
        {
            EXPECT_EQ (player.getAudioSource(), oldSource);
            EXPECT_EQ (player.getTransport().getTotalLength(), 0) << "no source on the transport";
            EXPECT_EQ (FakeEngineControl::get().live.load(), 1) << "the old source is kept, detached";
        }

        // Nothing loaded: the controls do nothing.
        player.start();
        player.setPitchAndStretch (2.0f, 2.0f);
        player.rewind (2.0f);
        EXPECT_FALSE (player.isPlaying());
        EXPECT_FLOAT_EQ (player.getAudioSource()->getStretch(), 1.0f);

        // The next load replaces whatever the failure left.
        FakeEngineControl::get().createStatus = 0;
        ASSERT_EQ (player.loadFile (good, 1.0f, 1.0f, 1, false), 0);
        EXPECT_EQ (FakeEngineControl::get().live.load(), 1);
    }
    EXPECT_EQ (FakeEngineControl::get().live.load(), 0);
}

TEST_F (PlayerTest, EngineFailureGivesThreeAndModeReachesTheEngine)
{
    const auto good = writeTestAudioFile (temp.file ("good.wav"), 48000, 1, 4000);
    AudioFilePlayer player (fakeEngineFactory(), false);
    FakeEngineControl::get().createStatus = 1000001;
    EXPECT_EQ (player.loadFile (good, 1.0f, 1.0f, 2, false), 3);
    EXPECT_EQ (FakeEngineControl::get().lastMode.load(), 2);

    FakeEngineControl::get().createStatus = 0;
    EXPECT_EQ (player.loadFile (good, 1.0f, 1.0f, 3, false), 0);
    EXPECT_EQ (FakeEngineControl::get().lastMode.load(), 3);
}

// A PCM WAV whose samples are `bits` wide, written byte by byte (JUCE's
// writer makes only the sizes it can read).
juce::File writeWavWithSampleBits (const juce::File& file, int bits, int frames)
{
    const int bytesPerSample = (bits + 7) / 8;
    const auto dataBytes = static_cast<juce::uint32> (frames * bytesPerSample);
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    out.writeInt (static_cast<int> (36 + dataBytes));
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (1); // PCM
    out.writeShort (1); // mono
    out.writeInt (44100);
    out.writeInt (44100 * bytesPerSample);
    out.writeShort (static_cast<short> (bytesPerSample));
    out.writeShort (static_cast<short> (bits));
    out.write ("data", 4);
    out.writeInt (static_cast<int> (dataBytes));
    for (juce::uint32 i = 0; i < dataBytes; ++i)
        out.writeByte (static_cast<char> (i * 37));
    file.replaceWithData (out.getData(), out.getDataSize());
    return file;
}

juce::File fixture (const char* name)
{
    return juce::File (TRV_APP_FIXTURES).getChildFile (name);
}

// MP3 files decode (a 440 Hz tone comes out of the reader) and are judged by
// their rate like any other file; sample sizes the readers cannot decode are
// refused as unreadable instead of playing silence.
TEST_F (PlayerTest, Mp3FilesDecodeAndOddSampleSizesAreRefused)
{
    const auto mp3 = fixture ("sine44k.mp3");
    ASSERT_TRUE (mp3.existsAsFile()) << mp3.getFullPathName();
    {
        AudioFilePlayer player (fakeEngineFactory(), false);
        std::unique_ptr<juce::AudioFormatReader> reader (const_cast<juce::AudioFormatManager&> (player.getFormatManager()).createReaderFor (mp3));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->sampleRate, 44100.0);
        EXPECT_EQ (reader->numChannels, 2u);
        // Judge the middle of the tone: the encoder's delay and the fade at the end stay out.
        const int frames = 11025;
        juce::AudioBuffer<float> buffer (2, frames);
        ASSERT_TRUE (reader->read (&buffer, 0, frames, 5000, true, true));
        int crossings = 0;
        for (int i = 1; i < frames; ++i)
            crossings += (buffer.getSample (0, i - 1) < 0.0f) != (buffer.getSample (0, i) < 0.0f) ? 1 : 0;
        EXPECT_NEAR (buffer.getRMSLevel (0, 0, frames), 0.5 / std::sqrt (2.0), 0.05);
        EXPECT_NEAR (crossings / 2.0 * 44100.0 / frames, 440.0, 5.0);
    }

    const struct
    {
        juce::File file;
        int expected;
    } cases[] = {
        { mp3, 0 },
        { fixture ("sine22k.mp3"), 1 },
        { writeWavWithSampleBits (temp.file ("seven.wav"), 7, 4000), 2 },
        { writeWavWithSampleBits (temp.file ("twelve.wav"), 12, 4000), 2 },
        { writeWavWithSampleBits (temp.file ("eight.wav"), 8, 4000), 0 },
        { writeWavWithSampleBits (temp.file ("twentyfour.wav"), 24, 4000), 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file.getFileName());
        ASSERT_TRUE (c.file.existsAsFile());
        FakeEngineControl::get().reset();
        AudioFilePlayer player (fakeEngineFactory(), false);
        EXPECT_EQ (player.loadFile (c.file, 1.0f, 1.0f, 1, false), c.expected);
        EXPECT_EQ (player.isLoaded(), c.expected == 0);
    }
}

// A reload that keeps the position (a mode change) starts the new engine
// mid-signal: the output of its run over the audio before the position is
// dropped and what follows fades in; a fresh load does neither.
TEST_F (PlayerTest, ReloadKeepingThePositionFadesTheFirstBlockIn)
{
    const auto good = writeTestAudioFile (temp.file ("good.wav"), 44100, 2, 44100);
    for (const bool keep : { false, true })
    {
        SCOPED_TRACE (keep);
        AudioFilePlayer player (fakeEngineFactory(), false);
        ASSERT_EQ (player.loadFile (good, 1.0f, 1.0f, 1, keep), 0);
        auto* source = player.getAudioSource();
        ASSERT_NE (source, nullptr);
        source->prepareToPlay (512, 44100.0);
        juce::AudioBuffer<float> out (2, 1024);
        source->getNextAudioBlock (juce::AudioSourceChannelInfo (&out, 0, 1024));
        // The fake engine's frame n holds n; the fade halves frame 256.
        const float first = out.getSample (0, 600) - 600.0f;
        EXPECT_EQ (first > 0.0f, keep) << "engine frame handed out first: " << first;
        EXPECT_FLOAT_EQ (out.getSample (0, 256), (first + 256.0f) * (keep ? 0.5f : 1.0f));
        source->releaseResources();
    }
}

// A JACK output device as the JACK client library runs one, to the extent the
// teardown needs: a notification thread of its own, cancellable at any
// instruction as the library makes it, on which deactivating the client
// (close) starts a port-change handler inside a noexcept frame, as JUCE's is;
// the handler is still running when close returns, and stays inside until the
// test releases it. Closing the client (the destructor) ends that thread with
// pthread_cancel, as the library does. A thread cancelled inside a noexcept
// frame ends the program: "terminate called without an active exception";
// cancelled anywhere else, it ends cleanly.
struct RacingJackDevice : juce::AudioIODevice
{
    RacingJackDevice() : juce::AudioIODevice ("out", "JACK")
    {
        if (pthread_create (&notifier, nullptr, &RacingJackDevice::notificationThread, this) != 0)
            std::abort();
    }
    ~RacingJackDevice() override
    {
        close();
        pthread_cancel (notifier);
        pthread_join (notifier, nullptr);
    }
    juce::StringArray getOutputChannelNames() override { return { "1", "2" }; }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return { 48000.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { 512 }; }
    int getDefaultBufferSize() override { return 512; }
    juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override
    {
        isOpenNow = true;
        return {};
    }
    // Deactivating the client disconnects its ports; the server tells the
    // client so, and the handler runs while the client is closed.
    void close() override
    {
        if (! isOpenNow)
            return;
        isOpenNow = false;
        portsChanged = true;
        while (! handlerEntered)
            std::this_thread::yield();
    }
    bool isOpen() override { return isOpenNow; }
    void start (juce::AudioIODeviceCallback*) override {}
    void stop() override {}
    bool isPlaying() override { return false; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return 512; }
    double getCurrentSampleRate() override { return 48000.0; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return 3; }
    juce::BigInteger getActiveInputChannels() const override { return {}; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

    // Lets the handler finish and waits until its thread is out of it.
    void releaseHandler()
    {
        released = true;
        while (! handlerLeft)
            std::this_thread::yield();
    }

    // Kept out of line: its thread must be inside a noexcept frame of its
    // own, and the thread's loop must have no frame that ends the program.
    __attribute__ ((noinline)) void portChangeHandler() noexcept
    {
        handlerEntered = true;
        while (! released)
            ::usleep (100);
    }

    static void* notificationThread (void* self)
    {
        pthread_setcanceltype (PTHREAD_CANCEL_ASYNCHRONOUS, nullptr);
        auto& device = *static_cast<RacingJackDevice*> (self);
        for (;;)
        {
            if (device.portsChanged.exchange (false))
            {
                device.portChangeHandler();
                device.handlerLeft = true;
            }
            ::usleep (1000); // waiting for the server
        }
        return nullptr;
    }

    pthread_t notifier {};
    std::atomic<bool> portsChanged { false };
    std::atomic<bool> handlerEntered { false };
    std::atomic<bool> released { false };
    std::atomic<bool> handlerLeft { false };
    bool isOpenNow = false;
};

struct RacingJackDeviceType : juce::AudioIODeviceType
{
    RacingJackDeviceType() : juce::AudioIODeviceType ("JACK") {}
    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool wantInputNames) const override { return wantInputNames ? juce::StringArray() : juce::StringArray ("out"); }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice*, bool asInput) const override { return asInput ? -1 : 0; }
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String&) override
    {
        return outputName == "out" ? new RacingJackDevice() : nullptr;
    }
};
} // namespace

// The player waits for a fixed while between closing a JACK device and
// releasing it; the test takes that wait's place with one that releases the
// held handler and waits until its thread has left it.
struct AudioFilePlayerTestAccess
{
    static void setJackSettle (AudioFilePlayer& player, std::function<void()> settle)
    {
        player.settleJackHandlers = std::move (settle);
    }
};

namespace
{
// Destroying the player must not end the program while a JACK notification
// is being handled: the player closes a JACK device, lets the handler leave
// the toolkit's code, and only then releases the device (which closes the
// client and cancels the notification thread). The handler here stays inside
// until the player's wait releases it, so a player that releases the device
// without closing it first, or without that wait, aborts every time. (Exit
// codes: 2 the device did not open, 3 the wait ran before the device closed.)
TEST_F (PlayerTest, DestroyingThePlayerWhileAJackHandlerRunsDoesNotAbort)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (
        {
            {
                AudioFilePlayer player (fakeEngineFactory(), false);
                auto& dm = player.getDeviceManager();
                dm.addAudioDeviceType (std::make_unique<RacingJackDeviceType>());
                dm.setCurrentAudioDeviceType ("JACK", false);
                if (dm.initialise (0, 2, nullptr, false).isNotEmpty())
                    std::_Exit (2);
                auto* device = dynamic_cast<RacingJackDevice*> (dm.getCurrentAudioDevice());
                if (device == nullptr || ! device->isOpen())
                    std::_Exit (2);
                AudioFilePlayerTestAccess::setJackSettle (player, [device]
                {
                    if (device->isOpen())
                        std::_Exit (3);
                    device->releaseHandler();
                });
            }
            std::_Exit (0);
        },
        ::testing::ExitedWithCode (0),
        "");
}

TEST_F (PlayerTest, ReadsMp3AndTheBasicFormats)
{
    AudioFilePlayer player (fakeEngineFactory(), false);
    for (const char* ext : { ".wav", ".aif", ".aiff", ".mp3", ".flac", ".ogg" })
        EXPECT_NE (player.getFormatManager().findFormatForFileExtension (ext), nullptr) << ext;
}
} // namespace
