#include "AudioFilePlayer.h"
#include "AppTestSupport.h"
#include "FakeEngine.h"

#include <gtest/gtest.h>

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

TEST_F (PlayerTest, AFailedLoadLeavesNothingLoadedAndReleasesTheOldFile)
{
    const auto good = writeTestAudioFile (temp.file ("good.wav"), 44100, 2, 4000);
    const auto bad = writeTestAudioFile (temp.file ("bad.wav"), 22050, 2, 4000);

    for (int failure = 1; failure <= 3; ++failure)
    {
        SCOPED_TRACE (failure);
        FakeEngineControl::get().reset();
        AudioFilePlayer player (fakeEngineFactory(), false);
        ASSERT_EQ (player.loadFile (good, 1.0f, 1.0f, 1, false), 0);
        ASSERT_EQ (FakeEngineControl::get().live.load(), 1);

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
        EXPECT_EQ (player.getAudioSource(), nullptr);
        EXPECT_EQ (FakeEngineControl::get().live.load(), 0) << "the old engine is released";

        // Nothing loaded: the controls do nothing.
        player.start();
        player.setPitchAndStretch (2.0f, 2.0f);
        player.rewind (2.0f);
        EXPECT_FALSE (player.isPlaying());
    }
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

TEST_F (PlayerTest, ReadsMp3AndTheBasicFormats)
{
    AudioFilePlayer player (fakeEngineFactory(), false);
    for (const char* ext : { ".wav", ".aif", ".aiff", ".mp3", ".flac", ".ogg" })
        EXPECT_NE (player.getFormatManager().findFormatForFileExtension (ext), nullptr) << ext;
}
} // namespace
