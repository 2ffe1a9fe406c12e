#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

// Writes a sine test file (WAV, or AIFF for an .aif/.aiff name) of the given
// rate, channel count and length; returns the file.
juce::File writeTestAudioFile (const juce::File& file, double sampleRate, int channels, int frames);

// Runs the JUCE message loop on this (the message) thread for about ms
// milliseconds, so that async notifications, repaints and window events happen.
void pumpMessages (int ms);

// A temporary folder removed with the object.
struct TempFolder
{
    TempFolder();
    ~TempFolder();
    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }
    juce::File folder;
};
