#include "AppTestSupport.h"

#include <atomic>
#include <cmath>
#include <memory>

namespace juce
{
// JUCE's Linux message pump: one dispatch step (the public loop that returns
// after a while needs modal loops, which the app is built without).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

juce::File writeTestAudioFile (const juce::File& file, double sampleRate, int channels, int frames)
{
    file.deleteFile();
    std::unique_ptr<juce::AudioFormat> format;
    if (file.hasFileExtension ("aif;aiff"))
        format = std::make_unique<juce::AiffAudioFormat>();
    else
        format = std::make_unique<juce::WavAudioFormat>();

    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return file;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format->createWriterFor (stream.get(), sampleRate, static_cast<unsigned int> (channels), 16, {}, 0));
    if (writer == nullptr)
        return file;
    stream.release(); // the writer owns it now

    juce::AudioBuffer<float> buffer (channels, std::max (frames, 1));
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            buffer.setSample (c, i, 0.5f * static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * (c + 1) * i / sampleRate)));
    if (frames > 0)
        writer->writeFromAudioSampleBuffer (buffer, 0, frames);
    return file;
}

void pumpMessages (int ms)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (ms);
    while (juce::Time::getMillisecondCounter() < end)
    {
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }
}

bool pumpMessagesUntil (const std::function<bool()>& done, int limitMs)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + limitMs;
    while (! done())
    {
        if (juce::Time::getMillisecondCounterHiRes() > end)
            return done();
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }
    return true;
}

bool pumpPendingMessages (int limitMs)
{
    // Shared, so that a message delivered after the limit finds it alive.
    auto delivered = std::make_shared<std::atomic<bool>> (false);
    if (! juce::MessageManager::callAsync ([delivered] { *delivered = true; }))
        return false;
    return pumpMessagesUntil ([delivered] { return delivered->load(); }, limitMs);
}

// Each test runs in its own process and ctest runs them side by side: a name
// that is merely free at this moment could be taken (and later deleted) by a
// neighbour too, so every folder gets a name of its own.
TempFolder::TempFolder()
    : folder (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("trv_app_test_" + juce::Uuid().toString()))
{
    folder.createDirectory();
}

TempFolder::~TempFolder()
{
    folder.deleteRecursively();
}
