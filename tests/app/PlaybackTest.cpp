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

namespace
{
// A loaded machine (or a sanitizer build) may take seconds where an idle one
// takes milliseconds: to connect to the server, to see the connections, to
// run the first cycles. Every wait below is on a condition, with a limit
// only a hang reaches.
bool openJack (juce::AudioDeviceManager& dm)
{
    (void) dm.getAvailableDeviceTypes();
    dm.setCurrentAudioDeviceType ("JACK", false);
    const auto playing = [&dm]
    {
        auto* device = dm.getCurrentAudioDevice();
        return device != nullptr && device->isPlaying() && dm.getCurrentAudioDeviceType() == "JACK";
    };
    // A busy server refuses a client now and then (one that opens while
    // another is closing): try again. JUCE lists the server's ports once,
    // through a client of its own that the server may have refused too, and
    // without a list it opens nothing: list them again before each try.
    for (const auto end = juce::Time::getMillisecondCounterHiRes() + kPatientMs; ! playing() && juce::Time::getMillisecondCounterHiRes() < end;)
    {
        (void) dm.initialise (0, 2, nullptr, false);
        if (playing())
            break;
        pumpMessages (100);
        if (auto* type = dm.getCurrentDeviceTypeObject())
            type->scanForDevices();
    }
    if (! playing())
        return false;
    // JUCE calls back only for the outputs that it has seen connected. On a
    // busy server the connections made while opening may show only after the
    // device looked, and JUCE then learns of them on the message thread, as
    // the program does while its message loop runs.
    auto* device = dm.getCurrentAudioDevice();
    return pumpMessagesUntil ([device] { return ! device->getActiveOutputChannels().isZero(); });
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

// The player's position and the device clock, read between two device cycles.
void readTogether (AudioFilePlayer& player, const DeviceClock& clock, double& position, double& seconds)
{
    for (;;)
    {
        const auto before = clock.frames.load();
        position = player.getCurrentPosition();
        seconds = clock.seconds();
        if (clock.frames.load() == before)
            return;
    }
}

// File seconds advanced per second of played output, over `span` seconds of
// it; 0 when the device plays nothing for a long while.
double positionRate (AudioFilePlayer& player, double span)
{
    DeviceClock clock;
    player.getDeviceManager().addAudioCallback (&clock);
    double p0 = 0.0, t0 = 0.0, p1 = 0.0, t1 = 0.0;
    // Start a few cycles in, once the clock runs alongside the player.
    if (pumpMessagesUntil ([&clock] { return clock.seconds() >= 0.05; }))
    {
        readTogether (player, clock, p0, t0);
        (void) pumpMessagesUntil ([&clock, t0, span] { return clock.seconds() - t0 >= span; });
        readTogether (player, clock, p1, t1);
    }
    player.getDeviceManager().removeAudioCallback (&clock);
    return t1 - t0 >= span ? (p1 - p0) / (t1 - t0) : 0.0;
}

// Waits until the player has played past `seconds` of the file.
bool playsPast (AudioFilePlayer& player, double seconds)
{
    return pumpMessagesUntil ([&player, seconds] { return player.getCurrentPosition() > seconds; });
}

double msNow()
{
    return juce::Time::getMillisecondCounterHiRes();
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
        ASSERT_TRUE (playsPast (*player, 0.05)); // the chain runs
        ASSERT_TRUE (player->isPlaying());
        // The file advances 1 / stretch as fast as the output plays.
        EXPECT_NEAR (positionRate (*player, 1.0), 1.0 / stretch, 0.05 / stretch);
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
        const double from = real.getCurrentPosition();
        real.start();
        ASSERT_TRUE (playsPast (real, from + 0.05));
        ASSERT_TRUE (real.isPlaying());
        EXPECT_FALSE (real.getAudioSource()->hasEngineFailed());
        EXPECT_NEAR (positionRate (real, 1.5), 1.0 / stretch, 0.05 / stretch);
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
    ASSERT_TRUE (playsPast (*player, 6.05));
    // It goes back from where it is when asked: between these two readings,
    // which the audio thread may move apart by as long as this thread waits.
    const double start = msNow();
    const double before = player->getCurrentPosition();
    player->rewind (2.0f);
    const double after = player->getCurrentPosition();
    const double played = (msNow() - start) / 1000.0;
    EXPECT_GE (after, before - 2.0 - 0.02);
    EXPECT_LE (after, before - 2.0 + played + 0.05);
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
    ASSERT_TRUE (playsPast (p, 3.05));

    // The reload keeps the position it finds, which is at least `before` and
    // at most as far on as the time the mode change took.
    const double start = msNow();
    const double before = p.getCurrentPosition();
    MainComponentTestAccess (component).modes().setSelectedId (3, juce::sendNotificationSync);
    const double after = p.getCurrentPosition();
    const double played = (msNow() - start) / 1000.0;

    EXPECT_EQ (FakeEngineControl::get().lastMode.load(), 2);
    EXPECT_TRUE (p.isPlaying());
    EXPECT_GE (after, before - 0.02);
    EXPECT_LE (after, before + played + 0.1);
    const double rate = positionRate (p, 0.5);
    EXPECT_NEAR (rate, 1.0, 0.2);
}

TEST_F (PlaybackTest, DestroyingThePlayerWhilePlayingIsClean)
{
    for (int round = 0; round < 3; ++round)
    {
        ASSERT_EQ (player->loadFile (file, 1.0f, 1.0f + static_cast<float> (round), 1, false), 0);
        player->start();
        auto* engine = FakeEngineControl::get().last.load();
        ASSERT_NE (engine, nullptr);
        // Destroyed while the audio thread runs the engine.
        EXPECT_TRUE (pumpMessagesUntil ([engine] { return engine->processCalls.load() > 0; })) << "no callback";
        player.reset();
        EXPECT_EQ (FakeEngineControl::get().live.load(), 0);
        player = std::make_unique<AudioFilePlayer> (fakeEngineFactory(), false);
        ASSERT_TRUE (openJack (player->getDeviceManager()));
    }
}
} // namespace
