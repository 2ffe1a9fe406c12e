// Playback through a real, paced audio thread: JUCE's JACK device on the
// dummy server that tools/run-tests.sh starts. Without a JACK server they fail:
// start one (`jackd --no-realtime -d dummy`) or run them through that script.
#include "AppTestSupport.h"
#include "AudioFilePlayer.h"
#include "FakeEngine.h"
#include "MainComponent.h"
#include "MainComponentTestAccess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
bool openJack (juce::AudioDeviceManager& dm)
{
    (void) dm.getAvailableDeviceTypes();
    dm.setCurrentAudioDeviceType ("JACK", false);
    (void) dm.initialise (0, 2, nullptr, false);
    auto* device = dm.getCurrentAudioDevice();
    if (device == nullptr || ! device->isPlaying() || dm.getCurrentAudioDeviceType() != "JACK")
        return false;
    // JUCE calls back only for the outputs that it has seen connected. On a
    // busy server the connections made while opening may show only after the
    // device looked, and JUCE then learns of them on the message thread, as
    // the program does while its message loop runs.
    for (int attempt = 0; attempt < 200 && device->getActiveOutputChannels().isZero(); ++attempt)
        pumpMessages (10);
    return ! device->getActiveOutputChannels().isZero();
}

void sleepMs (int ms)
{
    std::this_thread::sleep_for (std::chrono::milliseconds (ms));
}

// Counts the frames the device plays: the clock that the audio chain really
// follows (a loaded machine may skip device cycles; wall time would then lie).
struct DeviceClock : juce::AudioIODeviceCallback
{
    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const*, int, int numSamples, const juce::AudioIODeviceCallbackContext&) override
    {
        frames += numSamples;
    }
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override { rate = device->getCurrentSampleRate(); }
    void audioDeviceStopped() override {}
    double seconds() const { return rate > 0.0 ? static_cast<double> (frames.load()) / rate : 0.0; }

    std::atomic<juce::int64> frames { 0 };
    std::atomic<double> rate { 0.0 };
};

// File seconds advanced per second of played output, over about `ms`.
double positionRate (AudioFilePlayer& player, int ms)
{
    DeviceClock clock;
    player.getDeviceManager().addAudioCallback (&clock);
    sleepMs (50);
    const double p0 = player.getCurrentPosition();
    const double t0 = clock.seconds();
    sleepMs (ms);
    const double p1 = player.getCurrentPosition();
    const double t1 = clock.seconds();
    player.getDeviceManager().removeAudioCallback (&clock);
    return t1 > t0 ? (p1 - p0) / (t1 - t0) : 0.0;
}

class PlaybackTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FakeEngineControl::get().reset();
        player = std::make_unique<AudioFilePlayer> (fakeEngineFactory(), false);
        ASSERT_TRUE (openJack (player->getDeviceManager())) << "no JACK server running";
        file = writeTestAudioFile (temp.file ("ten.wav"), 48000, 2, 48000 * 10);
    }
    void TearDown() override { player.reset(); }

    TempFolder temp;
    juce::File file;
    std::unique_ptr<AudioFilePlayer> player;
};

TEST_F (PlaybackTest, PositionAdvancesAtTheStretchedRate)
{
    for (const float stretch : { 2.0f, 0.5f })
    {
        SCOPED_TRACE (stretch);
        ASSERT_EQ (player->loadFile (file, 1.0f, stretch, 1, false), 0);
        player->start();
        sleepMs (200); // let the chain settle
        ASSERT_TRUE (player->isPlaying());
        // The file advances 1 / stretch as fast as the output plays.
        EXPECT_NEAR (positionRate (*player, 1000), 1.0 / stretch, 0.05 / stretch);
        player->stop();
    }
}

TEST_F (PlaybackTest, RealEfficientEnginePlaysAtTheStretchedRate)
{
    player.reset();
    AudioFilePlayer real (EngineFactory::real(), false);
    ASSERT_TRUE (openJack (real.getDeviceManager()));
    const auto file44 = writeTestAudioFile (temp.file ("ten44.wav"), 44100, 2, 44100 * 10);
    ASSERT_EQ (real.loadFile (file44, 1.0f, 1.0f, kModeEfficient, false), 0);

    for (const float stretch : { 1.5f, 0.75f })
    {
        SCOPED_TRACE (stretch);
        ASSERT_EQ (real.loadFile (file44, 1.0f, stretch, kModeEfficient, true), 0);
        real.start();
        sleepMs (300);
        ASSERT_TRUE (real.isPlaying());
        EXPECT_FALSE (real.getAudioSource()->hasEngineFailed());
        EXPECT_NEAR (positionRate (real, 1500), 1.0 / stretch, 0.05 / stretch);
        real.stop();
    }
}

TEST_F (PlaybackTest, RewindGoesBackTwoSecondsOverStretchNeverBelowZero)
{
    ASSERT_EQ (player->loadFile (file, 1.0f, 4.0f, 1, false), 0);
    player->setPosition (5.0);
    player->rewind (2.0f);
    EXPECT_NEAR (player->getCurrentPosition(), 4.5, 1e-3);

    player->setPitchAndStretch (1.0f, 0.1f);
    player->rewind (2.0f); // 20 s back from 4.5 s: the start
    EXPECT_EQ (player->getCurrentPosition(), 0.0);

    // While playing as well.
    player->setPitchAndStretch (1.0f, 1.0f);
    player->setPosition (6.0);
    player->start();
    sleepMs (100);
    const double before = player->getCurrentPosition();
    player->rewind (2.0f);
    EXPECT_NEAR (player->getCurrentPosition(), before - 2.0, 0.1);
    EXPECT_TRUE (player->isPlaying());
}

TEST_F (PlaybackTest, ModeChangeWhilePlayingKeepsThePositionAndPlaysOn)
{
    player.reset();
    MainComponent component (fakeEngineFactory(), false);
    ASSERT_TRUE (openJack (component.getPlayer().getDeviceManager()));
    component.loadAndShow (file);
    auto& p = component.getPlayer();
    ASSERT_TRUE (p.isLoaded());
    p.setPosition (3.0);
    p.start();
    sleepMs (300);
    const double before = p.getCurrentPosition();
    ASSERT_GT (before, 3.0);

    MainComponentTestAccess (component).modes().setSelectedId (3, juce::sendNotificationSync);

    EXPECT_EQ (FakeEngineControl::get().lastMode.load(), 2);
    EXPECT_TRUE (p.isPlaying());
    EXPECT_NEAR (p.getCurrentPosition(), before, 0.1);
    const double rate = positionRate (p, 500);
    EXPECT_NEAR (rate, 1.0, 0.2);
}

TEST_F (PlaybackTest, DestroyingThePlayerWhilePlayingIsClean)
{
    for (int round = 0; round < 3; ++round)
    {
        ASSERT_EQ (player->loadFile (file, 1.0f, 1.0f + static_cast<float> (round), 1, false), 0);
        player->start();
        sleepMs (150);
        auto* engine = FakeEngineControl::get().last.load();
        ASSERT_NE (engine, nullptr);
        EXPECT_GT (engine->processCalls.load(), 0);
        player.reset();
        EXPECT_EQ (FakeEngineControl::get().live.load(), 0);
        player = std::make_unique<AudioFilePlayer> (fakeEngineFactory(), false);
        ASSERT_TRUE (openJack (player->getDeviceManager()));
    }
}
} // namespace
