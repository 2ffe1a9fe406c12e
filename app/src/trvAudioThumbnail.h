#pragma once

#include "DrawnZone.h"

#include <juce_audio_utils/juce_audio_utils.h>

// A zoomable waveform view: a DrawnZone inside a viewport, with zoom-in and
// zoom-out buttons, a caption label, a tooltip window and a timer that moves
// the cursor and keeps it in view while following playback.
//
// Message thread only. Owns all its parts; listeners are not owned and hear
// the zone's clicks, last-added first. Never divides by a zero width.
class trvAudioThumbnail : public juce::Component,
                          public juce::Button::Listener,
                          public juce::Timer,
                          public DrawnZone::Listener,
                          public juce::ScrollBar::Listener
{
public:
    static constexpr float kZoomStep = 0.1f;
    static constexpr int kTimerMs = 40;

    explicit trvAudioThumbnail (juce::AudioFormatManager& formats);
    ~trvAudioThumbnail() override;

    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void timerCallback() override;
    void scrollBarMoved (juce::ScrollBar* bar, double newRangeStart) override;
    void zoneClicked (DrawnZone* zone) override;

    // Scrolls the cursor into view when following; the timer does the same
    // after moving the cursor.
    void followPlayback();

    void addListener (DrawnZone::Listener* l) { listeners.add (l); }
    void removeListener (DrawnZone::Listener* l) { listeners.removeFirstMatchingValue (l); }

    DrawnZone& getZone() noexcept { return zone; }
    juce::Viewport& getViewport() noexcept { return viewport; }
    juce::TextButton& getZoomInButton() noexcept { return zoomInButton; }
    juce::TextButton& getZoomOutButton() noexcept { return zoomOutButton; }
    juce::Label& getLabel() noexcept { return label; }

private:
    // Zooms by delta keeping the fraction `anchor` of the zone at view offset `anchorInView`.
    void zoomAround (float delta, double anchor, int anchorInView);
    double fractionAt (int viewX) const;

    DrawnZone zone;
    juce::TextButton zoomInButton { "+" };
    juce::TextButton zoomOutButton { "-" };
    juce::Label label;
    juce::TooltipWindow tooltipWindow { this };
    juce::Viewport viewport;
    juce::Array<DrawnZone::Listener*> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (trvAudioThumbnail)
};
