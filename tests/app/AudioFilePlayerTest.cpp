#include "AudioFilePlayer.h"
#include "AppTestSupport.h"
#include "FakeEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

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

// A stand-in output device that only notes when it is closed and when it is
// released, under a type name of the caller's choice.
struct TeardownDevice : juce::AudioIODevice
{
    TeardownDevice (const juce::String& type, std::vector<juce::String>& log) : juce::AudioIODevice ("out", type), events (log) {}
    ~TeardownDevice() override { events.push_back ("released at " + juce::String (juce::Time::getMillisecondCounterHiRes(), 1)); }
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
    void close() override
    {
        if (isOpenNow)
            events.push_back ("closed at " + juce::String (juce::Time::getMillisecondCounterHiRes(), 1));
        isOpenNow = false;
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

    std::vector<juce::String>& events;
    bool isOpenNow = false;
};

struct TeardownDeviceType : juce::AudioIODeviceType
{
    TeardownDeviceType (const juce::String& type, std::vector<juce::String>& log) : juce::AudioIODeviceType (type), events (log) {}
    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool wantInputNames) const override { return wantInputNames ? juce::StringArray() : juce::StringArray ("out"); }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice*, bool asInput) const override { return asInput ? -1 : 0; }
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String&) override
    {
        return outputName == "out" ? new TeardownDevice (getTypeName(), events) : nullptr;
    }
    std::vector<juce::String>& events;
};

double eventTime (const juce::String& event)
{
    return event.fromLastOccurrenceOf (" at ", false, false).getDoubleValue();
}

// The JACK client library cancels its notification thread when a client is
// closed, even in the middle of JUCE's port handler, which ends the program.
// So a JACK device is closed (its client deactivated and JUCE's handlers
// detached) a while before it is released (its client closed); other device
// types are released at once.
TEST_F (PlayerTest, DestroyingThePlayerClosesAJackDeviceAWhileBeforeReleasingIt)
{
    for (const juce::String type : { "JACK", "ALSA" })
    {
        SCOPED_TRACE (type);
        std::vector<juce::String> events;
        {
            AudioFilePlayer player (fakeEngineFactory(), false);
            auto& dm = player.getDeviceManager();
            dm.addAudioDeviceType (std::make_unique<TeardownDeviceType> (type, events));
            dm.setCurrentAudioDeviceType (type, false);
            ASSERT_EQ (dm.initialise (0, 2, nullptr, false), juce::String());
            ASSERT_NE (dm.getCurrentAudioDevice(), nullptr);
        }
        ASSERT_GE (events.size(), 1u);
        ASSERT_TRUE (events.back().startsWith ("released"));
        if (type == "JACK")
        {
            ASSERT_EQ (events.size(), 2u);
            ASSERT_TRUE (events.front().startsWith ("closed"));
            EXPECT_GE (eventTime (events.back()) - eventTime (events.front()), 40.0);
        }
        else
        {
            EXPECT_EQ (events.size(), 1u) << "released without a separate close";
        }
    }
}

TEST_F (PlayerTest, ReadsMp3AndTheBasicFormats)
{
    AudioFilePlayer player (fakeEngineFactory(), false);
    for (const char* ext : { ".wav", ".aif", ".aiff", ".mp3", ".flac", ".ogg" })
        EXPECT_NE (player.getFormatManager().findFormatForFileExtension (ext), nullptr) << ext;
}
} // namespace
