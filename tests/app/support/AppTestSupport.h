#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Writes a sine test file (WAV, or AIFF for an .aif/.aiff name) of the given
// rate, channel count and length; returns the file.
juce::File writeTestAudioFile (const juce::File& file, double sampleRate, int channels, int frames);

// Runs the JUCE message loop on this (the message) thread for about ms
// milliseconds, so that async notifications, repaints and window events happen.
void pumpMessages (int ms);

// Runs the message loop until done() holds or, on a machine too busy to get
// there, limitMs milliseconds have passed; returns done(). A test waits on
// what it needs, not for a fixed while: a loaded machine or a sanitizer
// build may take many times longer than an idle one.
constexpr int kPatientMs = 30000;
bool pumpMessagesUntil (const std::function<bool()>& done, int limitMs = kPatientMs);

// Runs the message loop until every message posted before the call has been
// delivered (the queue is first-in first-out: a message posted now arrives
// after them), or limitMs have passed; returns whether they were. A test that
// checks something did not happen waits for this rather than for a while.
bool pumpPendingMessages (int limitMs = kPatientMs);

// A temporary folder removed with the object.
struct TempFolder
{
    TempFolder();
    ~TempFolder();
    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }
    juce::File folder;
};
