/*
 * Turns button clicks, wheel moves and timer ticks into a new zone width or a new view position.
 * Zooming goes through fractionAt and zoomAround, which work on fractions of the zone's width
 * because pixel positions lose their meaning once the width changes. Each path that moves the view
 * then calls placeLabels with the resulting left edge.
 */
#include "trvAudioThumbnail.h"

trvAudioThumbnail::trvAudioThumbnail (juce::AudioFormatManager& formats) : zone (formats)
{
    // The false keeps the viewport from deleting the zone, which is a member here.
    viewport.setViewedComponent (&zone, false);
    viewport.setScrollBarsShown (false, true);
    viewport.getHorizontalScrollBar().addListener (this);
    addAndMakeVisible (viewport);

    zoomInButton.setTooltip ("zoom in");
    zoomOutButton.setTooltip ("zoom out");
    zoomInButton.addListener (this);
    zoomOutButton.addListener (this);
    addAndMakeVisible (zoomOutButton);
    addAndMakeVisible (zoomInButton);

    label.setJustificationType (juce::Justification::centred);
    // The label lies over the waveform, so clicks must pass through it to reach the zone.
    label.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (label);

    zone.addListener (this);
    startTimer (kTimerMs);
}

trvAudioThumbnail::~trvAudioThumbnail()
{
    stopTimer();
    zone.removeListener (this);
    viewport.getHorizontalScrollBar().removeListener (this);
    viewport.setViewedComponent (nullptr, false);
}

// Maps a view offset to a fraction of the zone: scrolled to 300 in a zone 1000 wide, viewX 100
// gives 0.4.
double trvAudioThumbnail::fractionAt (int viewX) const
{
    const int w = zone.getWidth();
    return w > 0 ? static_cast<double> (viewport.getViewPositionX() + viewX) / static_cast<double> (w) : 0.0;
}

// The anchor must be measured before the call, at the old width. With anchor 0.5 at view offset
// 200, a zone now 1200 wide puts the left edge at 600 - 200 = 400.
void trvAudioThumbnail::zoomAround (float delta, double anchor, int anchorInView)
{
    zone.zoomBy (delta);
    const int x = juce::roundToInt (anchor * zone.getWidth()) - anchorInView;
    viewport.setViewPosition (std::max (0, x), viewport.getViewPositionY());
    zone.placeLabels (viewport.getViewPositionX());
}

void trvAudioThumbnail::resized()
{
    const double proportion = fractionAt (0);
    viewport.setBounds (3, 3, std::max (0, getWidth() - 6), std::max (0, getHeight() - 6));
    zoomOutButton.setBounds (getWidth() - 51, 3, 24, 24);
    zoomInButton.setBounds (getWidth() - 27, 3, 24, 24);

    // Only a zone that has no width yet takes the viewport's; later layouts keep the zoomed width.
    const int zoneWidth = zone.getWidth() > 0 ? zone.getWidth() : viewport.getWidth();
    zone.setSize (zoneWidth, viewport.getHeight());
    viewport.setViewPosition (juce::roundToInt (proportion * zone.getWidth()), 0);

    label.setBounds (20, 20, std::max (0, viewport.getWidth() - 40), std::max (0, viewport.getHeight() - 40));
    zone.placeLabels (viewport.getViewPositionX());
}

void trvAudioThumbnail::buttonClicked (juce::Button* button)
{
    const int middle = viewport.getWidth() / 2;
    const double anchor = fractionAt (middle);
    if (button == &zoomInButton)
        zoomAround (kZoomStep, anchor, middle);
    else if (button == &zoomOutButton)
        zoomAround (-kZoomStep, anchor, middle);
}

void trvAudioThumbnail::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    if (std::abs (wheel.deltaY) >= std::abs (wheel.deltaX))
    {
        // The event may come from a child, so its position is converted to the viewport's
        // coordinates, which fractionAt expects.
        const auto inView = event.getEventRelativeTo (&viewport).getPosition().x;
        zoomAround (wheel.deltaY, fractionAt (inView), inView);
    }
    else
    {
        const double step = std::max (1.0, viewport.getHorizontalScrollBar().getSingleStepSize());
        const int dx = juce::roundToInt (static_cast<double> (wheel.deltaX) * 16.0 * step);
        viewport.setViewPosition (std::max (0, viewport.getViewPositionX() - dx), viewport.getViewPositionY());
        // Otherwise the next tick could pull the view back to the cursor.
        zone.stopFollowing();
        zone.placeLabels (viewport.getViewPositionX());
    }
}

void trvAudioThumbnail::followPlayback()
{
    if (zone.isFollowing() && zone.isCursorActive())
    {
        const int x = juce::roundToInt (zone.getCursorX());
        const auto visible = viewport.getViewArea();
        // Pages rather than glides: with 0 to 600 visible, a cursor at 600 becomes the new left
        // edge.
        if (x < visible.getX() || x >= visible.getRight())
            viewport.setViewPosition (x, viewport.getViewPositionY());
    }
    zone.placeLabels (viewport.getViewPositionX());
}

void trvAudioThumbnail::timerCallback()
{
    // The cursor moves first, so that following tests this tick's position.
    zone.updateCursor();
    followPlayback();
}

void trvAudioThumbnail::scrollBarMoved (juce::ScrollBar*, double)
{
    if (zone.isCursorActive())
        zone.stopFollowing();
}

void trvAudioThumbnail::zoneClicked (DrawnZone* clicked)
{
    // Counting down lets a listener remove itself during the call without another being skipped.
    for (int i = listeners.size(); --i >= 0;)
        listeners.getUnchecked (i)->zoneClicked (clicked);
}

void trvAudioThumbnail::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::white);
    g.setColour (juce::Colour (0xffbcbcbc));
    const int t = viewport.getScrollBarThickness();
    const float w = static_cast<float> (getWidth());
    const float h = static_cast<float> (getHeight());
    // At height 100 and thickness 8 this line covers 86 to 89, directly above the rounded strip
    // from 89 to 100 behind the scroll bar.
    g.fillRect (0, viewport.getHeight() - t, getWidth(), 3);
    g.drawRoundedRectangle (1.0f, 1.0f, w - 2.0f, h - 2.0f, 4.0f, 3.0f);
    g.fillRoundedRectangle (0.0f, h - static_cast<float> (t) - 3.0f, w, static_cast<float> (t) + 3.0f, 4.0f);
}
