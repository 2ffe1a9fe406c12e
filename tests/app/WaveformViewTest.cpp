#include "AppTestSupport.h"
#include "trvAudioThumbnail.h"

#include <gtest/gtest.h>

namespace
{
struct ClickLog : DrawnZone::Listener
{
    ClickLog (juce::StringArray& l, const char* n) : log (l), name (n) {}
    void zoneClicked (DrawnZone*) override { log.add (name); }
    juce::StringArray& log;
    juce::String name;
};

class WaveformViewTest : public ::testing::Test
{
protected:
    WaveformViewTest() { formats.registerBasicFormats(); }
    juce::AudioFormatManager formats;
};

TEST_F (WaveformViewTest, ZeroWidthAndNoParentNeverDivideByZero)
{
    DrawnZone zone (formats);
    zone.setTotalLength (10.0);
    zone.setCursorTime (5.0);
    zone.setCursorActive (true);
    EXPECT_EQ (zone.getCursorX(), 0.0f);

    // A click on a zone of width 0 maps to time 0.
    const juce::ModifierKeys mods;
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const juce::MouseEvent click (source, { 0.0f, 0.0f }, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &zone, &zone, juce::Time::getCurrentTime(), { 0.0f, 0.0f }, juce::Time::getCurrentTime(), 1, false);
    zone.mouseDown (click);
    EXPECT_EQ (zone.getClickedTime(), 0.0f);
    EXPECT_TRUE (zone.isFollowing());

    // Zoom without a parent, and a length of 0 with the cursor on.
    zone.zoomBy (0.5f);
    EXPECT_FLOAT_EQ (zone.getZoom(), 1.5f);
    zone.setTotalLength (0.0);
    zone.updateCursor();
    EXPECT_EQ (zone.getCursorX(), 0.0f);

    auto image = juce::Image (juce::Image::ARGB, 10, 10, true);
    juce::Graphics g (image);
    zone.paint (g);
}

TEST_F (WaveformViewTest, ZoomFollowsTheParentWidthWithinItsLimits)
{
    juce::Component parent;
    parent.setSize (200, 100);
    DrawnZone zone (formats);
    parent.addAndMakeVisible (zone);
    zone.setBounds (0, 0, 200, 100);
    zone.setTotalLength (4.0);
    zone.setCursorTime (1.0);
    zone.setCursorActive (true);
    EXPECT_FLOAT_EQ (zone.getCursorX(), 50.0f);

    zone.zoomBy (1.0f);
    EXPECT_EQ (zone.getWidth(), 400);
    EXPECT_FLOAT_EQ (zone.getCursorX(), 100.0f);
    zone.zoomBy (1000.0f);
    EXPECT_FLOAT_EQ (zone.getZoom(), 100.0f);
    EXPECT_EQ (zone.getWidth(), 20000);
    zone.zoomBy (-0.9999f);
    EXPECT_FLOAT_EQ (zone.getZoom(), 1.0f);
    EXPECT_EQ (zone.getWidth(), 200);
}

TEST_F (WaveformViewTest, SegmentsAreLaidOutBetweenMarkersAndShedDetailWhenNarrow)
{
    DrawnZone zone (formats);
    zone.setSize (200, 80);
    // Segment widths: 100, 90, 6, 2, 2 (the last runs to the width).
    juce::Array<DrawnZone::Marker> markers;
    for (const auto& [position, name] : { std::pair<float, const char*> { 0.0f, "a" }, { 0.5f, "b" }, { 0.95f, "c" }, { 0.98f, "d" }, { 0.99f, "e" } })
        markers.add ({ position, 0, name });
    zone.setMarkers (markers, { 0, 0, 0, 1, 1 }, { false, false, false, true, true });
    EXPECT_EQ (zone.getNumMarkers(), 5);
    EXPECT_EQ (zone.getMarker (7).label, "");

    const auto* a = zone.getSegment (0);
    EXPECT_EQ (a->label.getBounds(), juce::Rectangle<int> (3, 0, 94, 24));
    EXPECT_FLOAT_EQ (a->region.getRectangle().getBoundingBox().getWidth(), 100.0f);
    EXPECT_TRUE (a->line.isVisible()); // kind 0, wider than 10
    EXPECT_TRUE (a->region.isVisible());

    const auto* c = zone.getSegment (2); // 6 wide, kind 0: no line, region kept
    EXPECT_FALSE (c->line.isVisible());
    EXPECT_TRUE (c->region.isVisible());

    const auto* d = zone.getSegment (3); // 2 wide, kind 1, one flag so far (odd): line kept
    EXPECT_TRUE (d->line.isVisible());
    EXPECT_FALSE (d->region.isVisible());
    const auto* e = zone.getSegment (4); // two flags so far (even): line hidden
    EXPECT_FALSE (e->line.isVisible());

    zone.placeLabels (120);
    EXPECT_EQ (zone.getSegment (1)->label.getBounds(), juce::Rectangle<int> (123, 0, 64, 24));
}

TEST_F (WaveformViewTest, ThumbnailViewLaysOutZoomsAroundTheMiddleAndForwardsClicks)
{
    TempFolder temp;
    const auto file = writeTestAudioFile (temp.file ("w.wav"), 44100, 2, 44100);

    trvAudioThumbnail view (formats);
    view.setSize (300, 120);
    EXPECT_EQ (view.getViewport().getBounds(), juce::Rectangle<int> (3, 3, 294, 114));
    EXPECT_EQ (view.getZoomOutButton().getBounds(), juce::Rectangle<int> (249, 3, 24, 24));
    EXPECT_EQ (view.getZoomInButton().getBounds(), juce::Rectangle<int> (273, 3, 24, 24));
    EXPECT_EQ (view.getZone().getHeight(), 114);

    view.getZone().setFile (file);
    pumpMessages (200);
    EXPECT_NEAR (view.getZone().getTotalLength(), 1.0, 1e-3);

    view.buttonClicked (&view.getZoomInButton());
    EXPECT_FLOAT_EQ (view.getZone().getZoom(), 1.1f);
    // The middle of the view stays at the middle of the zone.
    const double middle = (view.getViewport().getViewPositionX() + 147) / double (view.getZone().getWidth());
    EXPECT_NEAR (middle, 0.5, 0.01);

    juce::StringArray log;
    ClickLog first (log, "first"), second (log, "second");
    view.addListener (&first);
    view.addListener (&second);
    view.zoneClicked (&view.getZone());
    EXPECT_EQ (log.joinIntoString (","), "second,first");

    auto image = view.createComponentSnapshot (view.getLocalBounds());
    int drawn = 0; // the waveform shows between the top band and the scroll bar
    for (int y = 30; y < 90; ++y)
        for (int x = 10; x < 290; ++x)
            drawn += image.getPixelAt (x, y).getBrightness() < 0.5f ? 1 : 0;
    EXPECT_GT (drawn, 500);

    view.setSize (4, 4); // smaller than the margins
    EXPECT_EQ (view.getViewport().getWidth(), 0);
    EXPECT_EQ (view.getLabel().getWidth(), 0);
}
} // namespace
