/*
 * Lays out a waveform, marker segments and a playback cursor along one horizontal scale, and turns
 * clicks back into times. Markers split the width into segments; zooming and new markers both lead
 * to resized, which places each segment's parts and then the cursor. The stored total length
 * scales only the cursor and clicks, while the waveform is drawn over the thumbnail's own length.
 * Setting the cursor time only stores it, so the cursor moves at the next updateCursor.
 */
#include "DrawnZone.h"

#include <cmath>

namespace
{
const juce::Colour kLineColour (0xff505050);
const juce::Colour kRegionColour (0x10000000);
} // namespace

DrawnZone::Segment::Segment()
{
    line.setFill (kLineColour);
    region.setFill (kRegionColour);
    label.setFont (juce::Font (12.0f));
    // Clicks pass through these parts to the zone's own mouseDown.
    label.setInterceptsMouseClicks (false, false);
    line.setInterceptsMouseClicks (false, false);
    region.setInterceptsMouseClicks (false, false);
}

DrawnZone::Segment::~Segment() = default;

DrawnZone::DrawnZone (juce::AudioFormatManager& formats) : thumbnail (512, formats, thumbnailCache)
{
    thumbnail.addChangeListener (this);
    cursor.setFill (juce::Colours::black);
    cursor.setInterceptsMouseClicks (false, false);
    addChildComponent (cursor);
}

DrawnZone::~DrawnZone()
{
    thumbnail.removeChangeListener (this);
}

void DrawnZone::setFile (const juce::File& file)
{
    // The thumbnail takes ownership of the source and scans the file in the background; its change
    // messages arrive at changeListenerCallback.
    thumbnail.setSource (new juce::FileInputSource (file));
    totalLength = thumbnail.getTotalLength();
    updateCursor();
    repaint();
}

void DrawnZone::setMarkers (const juce::Array<Marker>& newMarkers, const juce::Array<int>& kinds, const juce::Array<bool>& newFlags)
{
    markers = newMarkers;
    segments.clear();
    flags.clear();
    for (int i = 0; i < markers.size(); ++i)
    {
        auto* s = segments.add (new Segment());
        s->kind = static_cast<juce::uint8> (kinds[i] == 1 ? 1 : 0);
        s->label.setText (markers[i].label, juce::dontSendNotification);
        flags.setBit (i, newFlags[i]);
        addAndMakeVisible (s->region);
        addAndMakeVisible (s->line);
        addAndMakeVisible (s->label);
    }
    // The parts just added lie above the cursor, so it is raised again. New markers leave the size
    // unchanged, so resized has to be called directly.
    cursor.toFront (false);
    resized();
}

void DrawnZone::setTotalLength (double seconds)
{
    totalLength = seconds > 0.0 ? seconds : 0.0;
    updateCursor();
}

void DrawnZone::setCursorTime (double seconds)
{
    cursorTime = seconds;
}

void DrawnZone::setCursorActive (bool active)
{
    cursorActive = active;
    updateCursor();
}

DrawnZone::Marker DrawnZone::getMarker (int index) const
{
    if (index < 0 || index >= markers.size())
        return {};
    return markers.getReference (index);
}

void DrawnZone::zoomBy (float delta)
{
    zoom = juce::jlimit (kMinZoom, kMaxZoom, zoom * (1.0f + delta));

    // With a parent, the width is derived from the parent's and not from the current one, which
    // already includes the zoom: a parent of 800 at zoom 2.5 gives 2000.
    int baseWidth = getWidth();
    if (auto* parent = getParentComponent())
        baseWidth = parent->getWidth();
    else if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        baseWidth = display->totalArea.getWidth();

    setBounds (getX(), getY(), juce::roundToInt (static_cast<float> (baseWidth) * zoom), getHeight());
    updateCursor();
    if (cursorActive)
        following = false;
}

void DrawnZone::mouseDown (const juce::MouseEvent& event)
{
    const int w = getWidth();
    // The inverse of the mapping in updateCursor: x = 200 of 800 with a length of 60 s gives 15 s.
    clickedTime = w > 0 ? static_cast<float> (event.x) / static_cast<float> (w) * static_cast<float> (totalLength)
                        : 0.0f;
    following = true;
    // Counting down lets a listener remove itself during the call without another being skipped.
    for (int i = listeners.size(); --i >= 0;)
        listeners.getUnchecked (i)->zoneClicked (this);
}

void DrawnZone::updateCursor()
{
    if (! cursorActive)
    {
        cursor.setVisible (false);
        return;
    }
    const float x = totalLength > 0.0
                        ? static_cast<float> (cursorTime / totalLength * static_cast<double> (getWidth()))
                        : 0.0f;
    const juce::Rectangle<float> area (x, 0.0f, kCursorWidth, static_cast<float> (getHeight()));
    if (cursor.getRectangle() != juce::Parallelogram<float> (area))
        cursor.setRectangle (area);
    cursor.setVisible (true);
}

float DrawnZone::markerX (int index) const
{
    // The index past the last marker stands for the right edge, which closes the last segment:
    // positions 0 and 0.25 in a width of 800 give segments of 200 and 600 pixels.
    if (index >= markers.size())
        return static_cast<float> (getWidth());
    return static_cast<float> (getWidth()) * markers.getReference (index).position;
}

void DrawnZone::resized()
{
    const float h = static_cast<float> (getHeight());
    int setFlags = 0;
    for (int i = 0; i < segments.size(); ++i)
    {
        auto& seg = *segments.getUnchecked (i);
        const float x = markerX (i);
        const float s = markerX (i + 1) - x;
        if (flags[i])
            ++setFlags;

        seg.line.setRectangle (juce::Rectangle<float> (x, 0.0f, kCursorWidth, h));
        seg.region.setRectangle (juce::Rectangle<float> (x, 0.0f, std::max (s, 0.0f), h));
        seg.label.setBounds (juce::roundToInt (x + 3.0f), 0, std::max (0, juce::roundToInt (s - 6.0f)), 24);

        // Narrow segments shed detail: first the kind-0 lines, then regions,
        // then every other kind-1 line, then three of every four.
        bool lineVisible = true;
        bool regionVisible = true;
        if (s <= 8.0f)
        {
            if (seg.kind == 0)
                lineVisible = false;
            regionVisible = s > 3.0f;
            if (seg.kind == 1)
            {
                // setFlags counts the flagged markers up to and including this one, so thinning
                // follows the flags and not the index. Below 3 pixels even counts lose their line;
                // below 1 pixel counts such as 3 and 7 do too, which leaves 1, 5, 9.
                if (s < 3.0f && setFlags % 2 == 0)
                    lineVisible = false;
                if (s < 1.0f && (setFlags + 1) % 4 == 0)
                    lineVisible = false;
            }
        }
        else if (seg.kind == 0)
        {
            lineVisible = s > 10.0f;
        }
        seg.line.setVisible (lineVisible);
        seg.region.setVisible (regionVisible);
    }
    updateCursor();
}

void DrawnZone::placeLabels (int viewPosition)
{
    if (segments.isEmpty())
        return;
    const float v = static_cast<float> (viewPosition);
    int index = segments.size() - 1;
    for (int i = 0; i < segments.size(); ++i)
        if (markerX (i) <= v && v <= markerX (i + 1))
        {
            index = i;
            break;
        }
    // The label starts at the view position and still stops 3 pixels short of the segment's end:
    // with v = 150 and an end at 200 it sits at 153 and is 44 wide.
    const float right = markerX (index + 1);
    segments.getUnchecked (index)->label.setBounds (juce::roundToInt (v + 3.0f), 0, std::max (0, juce::roundToInt (right - v - 6.0f)), 24);
}

void DrawnZone::drawWaveform (juce::Graphics& g)
{
    // Without a parent the zone's own height stands in for the viewport's.
    const int parentHeight = getParentComponent() != nullptr ? getParentComponent()->getHeight() : getHeight();
    // The 33 covers the 25 pixels above the waveform and 8 below it: a parent height of 300 puts
    // it between 25 and 292.
    const int h = std::max (0, parentHeight - 33);
    if (getWidth() <= 0 || h <= 0 || thumbnail.getTotalLength() <= 0.0)
        return;
    g.setColour (juce::Colour (0xff4b4b4b));
    thumbnail.drawChannels (g, { 0, 25, getWidth(), h }, 0.0, thumbnail.getTotalLength(), 1.0f);
}

void DrawnZone::paint (juce::Graphics& g)
{
    drawWaveform (g);
}

void DrawnZone::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &thumbnail)
        repaint();
}
