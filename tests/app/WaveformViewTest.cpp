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
    ASSERT_TRUE (pumpMessagesUntil ([&view] { return view.getZone().getThumbnail().isFullyLoaded(); }));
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

// Records what a component asks to have repainted, without a window: a
// repaint of a visible component reaches its cached image first.
struct RepaintRecorder : juce::CachedComponentImage
{
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        ++whole;
        return true;
    }
    bool invalidate (const juce::Rectangle<int>&) override
    {
        ++parts;
        return true;
    }
    void releaseResources() override {}
    int whole = 0;
    int parts = 0; // repaints of a part only
};

juce::MouseEvent mouseEventAt (juce::Component& component, juce::Point<float> position)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (source, position, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &component, &component, now, position, now, 1, false);
}

juce::MouseWheelDetails wheel (float dx, float dy)
{
    juce::MouseWheelDetails w;
    w.deltaX = dx;
    w.deltaY = dy;
    w.isReversed = false;
    w.isSmooth = false;
    w.isInertial = false;
    return w;
}

// The thumbnail's change messages (as it reads a file) repaint the whole
// zone; another broadcaster's do not.
TEST_F (WaveformViewTest, ThumbnailChangesRepaintTheWholeZone)
{
    TempFolder temp;
    const auto file = writeTestAudioFile (temp.file ("w.wav"), 44100, 1, 44100);
    DrawnZone zone (formats);
    zone.setSize (200, 80);
    zone.setVisible (true);
    auto* recorder = new RepaintRecorder();
    zone.setCachedComponentImage (recorder);
    recorder->whole = 0;
    recorder->parts = 0;

    juce::ChangeBroadcaster other;
    zone.changeListenerCallback (&other);
    EXPECT_EQ (recorder->whole + recorder->parts, 0);
    zone.changeListenerCallback (&zone.getThumbnail());
    EXPECT_EQ (recorder->whole, 1);

    zone.setFile (file);
    recorder->whole = 0;
    // The thumbnail reads the file on a thread of its own and tells the zone
    // through the message loop.
    EXPECT_TRUE (pumpMessagesUntil ([&zone] { return zone.getThumbnail().isFullyLoaded(); }));
    EXPECT_TRUE (pumpMessagesUntil ([recorder] { return recorder->whole > 0; }));
}

// A mostly vertical wheel zooms around the mouse; a mostly horizontal one
// scrolls and stops following; moving the scroll bar stops following only
// while the cursor is on.
TEST_F (WaveformViewTest, WheelZoomsAroundTheMouseOrScrollsAndScrollingStopsFollowing)
{
    trvAudioThumbnail view (formats);
    view.setSize (306, 120); // a 300-pixel viewport at (3, 3)
    auto& zone = view.getZone();
    auto& viewport = view.getViewport();
    zone.setTotalLength (10.0);
    view.buttonClicked (&view.getZoomInButton());
    for (int i = 0; i < 9; ++i)
        view.buttonClicked (&view.getZoomInButton()); // zoom 1.1^10, about 2.6
    viewport.setViewPosition (200, 0);

    // Zoom in around x = 100 of the view: the fraction under the mouse stays there.
    const double under = (200.0 + 100.0) / zone.getWidth();
    const float zoom = zone.getZoom();
    view.mouseWheelMove (mouseEventAt (view, { 103.0f, 50.0f }), wheel (0.0f, 0.5f));
    EXPECT_FLOAT_EQ (zone.getZoom(), zoom * 1.5f);
    EXPECT_NEAR ((viewport.getViewPositionX() + 100.0) / zone.getWidth(), under, 1.0 / zone.getWidth());

    // A horizontal wheel scrolls back and stops following, even with the
    // cursor off; a moved scroll bar stops it only while the cursor is on.
    zone.mouseDown (mouseEventAt (zone, { 10.0f, 10.0f }));
    ASSERT_TRUE (zone.isFollowing());
    const int before = viewport.getViewPositionX();
    view.mouseWheelMove (mouseEventAt (view, { 103.0f, 50.0f }), wheel (0.5f, 0.1f));
    EXPECT_LT (viewport.getViewPositionX(), before);
    EXPECT_FLOAT_EQ (zone.getZoom(), zoom * 1.5f) << "no zoom from a horizontal wheel";
    EXPECT_FALSE (zone.isFollowing());

    zone.mouseDown (mouseEventAt (zone, { 10.0f, 10.0f }));
    view.scrollBarMoved (&viewport.getHorizontalScrollBar(), 0.0);
    EXPECT_TRUE (zone.isFollowing()) << "no cursor, nothing to stop";
    zone.setCursorActive (true);
    view.scrollBarMoved (&viewport.getHorizontalScrollBar(), 0.0);
    EXPECT_FALSE (zone.isFollowing());
}

// The timer moves the cursor to its time and, while following, scrolls it
// into view; followPlayback scrolls to where the cursor already is; labels
// follow the view position.
TEST_F (WaveformViewTest, TimerMovesTheCursorAndFollowsItIntoView)
{
    trvAudioThumbnail view (formats);
    view.stopTimer();
    view.setSize (306, 120);
    auto& zone = view.getZone();
    auto& viewport = view.getViewport();
    zone.setTotalLength (10.0);
    zone.zoomBy (3.0f); // 4 x the viewport's width: 1200 pixels
    ASSERT_EQ (zone.getWidth(), 1200);
    juce::Array<DrawnZone::Marker> markers;
    markers.add ({ 0.0f, 0, "a" });
    markers.add ({ 0.5f, 0, "b" });
    zone.setMarkers (markers);
    zone.setCursorActive (true);

    // Not following: the cursor moves, the view stays.
    zone.setCursorTime (5.0);
    view.timerCallback();
    EXPECT_FLOAT_EQ (zone.getCursorX(), 600.0f);
    EXPECT_EQ (viewport.getViewPositionX(), 0);

    // Following: the view jumps to the cursor once it is out of sight. The
    // viewport reports the jump through its scroll bar at once, and a moved
    // scroll bar ends following while the cursor is on.
    zone.mouseDown (mouseEventAt (zone, { 10.0f, 10.0f }));
    view.timerCallback();
    EXPECT_EQ (viewport.getViewPositionX(), 600);
    EXPECT_EQ (zone.getSegment (0)->label.getX(), 603) << "the label sits at the view position";
    EXPECT_FALSE (zone.isFollowing());

    // Still in view: no scroll, and following goes on.
    zone.mouseDown (mouseEventAt (zone, { 10.0f, 10.0f }));
    zone.setCursorTime (7.0);
    view.timerCallback();
    EXPECT_FLOAT_EQ (zone.getCursorX(), 840.0f);
    EXPECT_EQ (viewport.getViewPositionX(), 600);
    EXPECT_TRUE (zone.isFollowing());

    // followPlayback scrolls to where the cursor is, without moving it.
    zone.setCursorTime (9.5);
    view.followPlayback();
    EXPECT_FLOAT_EQ (zone.getCursorX(), 840.0f);
    EXPECT_EQ (viewport.getViewPositionX(), 600);
    zone.updateCursor();
    view.followPlayback();
    EXPECT_EQ (viewport.getViewPositionX(), 900); // as far as the viewport goes
    EXPECT_EQ (zone.getSegment (1)->label.getX(), 903);
}
} // namespace
