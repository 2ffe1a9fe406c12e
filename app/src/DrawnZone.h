#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

#include <memory>

// A waveform drawn across the zone's whole width, with marker lines, segment
// regions and labels laid over it and a 1.5-pixel playback cursor.
//
// Units: marker positions are fractions 0..1 of the width; times are seconds.
// The zone is meant to sit in a viewport: its width is the parent's width
// times the zoom (1..100). It works without a parent too (the monitor's width,
// or its own when there is none) and with a width of 0 (clicks and the cursor
// then map to time 0).
//
// Message thread only. Owns its thumbnail, cache and segment parts; listeners
// are not owned and are called on a click, last-added first.
class DrawnZone : public juce::Component, public juce::ChangeListener, public juce::ChangeBroadcaster
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void zoneClicked (DrawnZone* zone) = 0;
    };

    struct Marker
    {
        float position = 0.0f; // fraction of the width
        int value = 0;
        juce::String label;
    };

    struct Segment
    {
        Segment();
        ~Segment();
        juce::uint8 kind = 0; // 0 or 1
        juce::DrawableRectangle line;
        juce::DrawableRectangle region;
        juce::Label label;
    };

    static constexpr float kMinZoom = 1.0f;
    static constexpr float kMaxZoom = 100.0f;
    static constexpr float kCursorWidth = 1.5f;

    explicit DrawnZone (juce::AudioFormatManager& formats);
    ~DrawnZone() override;

    void setFile (const juce::File& file);
    // Markers with their segment kinds (0 or 1) and flags; sizes must match
    // (missing kinds are 0, missing flags false).
    void setMarkers (const juce::Array<Marker>& newMarkers, const juce::Array<int>& kinds = {}, const juce::Array<bool>& flags = {});
    void setTotalLength (double seconds);
    void setCursorTime (double seconds);
    void setCursorActive (bool active);

    virtual void zoomBy (float delta);
    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    // Moves the label of the segment under view position v (pixels) to v.
    void placeLabels (int viewPosition);
    void updateCursor();
    void drawWaveform (juce::Graphics& g);
    void stopFollowing() { following = false; }

    void addListener (Listener* l) { listeners.add (l); }
    void removeListener (Listener* l) { listeners.removeFirstMatchingValue (l); }

    int getNumMarkers() const noexcept { return markers.size(); }
    Marker getMarker (int index) const;
    bool isCursorActive() const noexcept { return cursorActive; }
    bool isFollowing() const noexcept { return following; }
    float getCursorX() const noexcept { return cursor.getRectangle().topLeft.x; }
    bool isCursorVisible() const noexcept { return cursor.isVisible(); }
    float getZoom() const noexcept { return zoom; }
    float getClickedTime() const noexcept { return clickedTime; }
    double getTotalLength() const noexcept { return totalLength; }
    const Segment* getSegment (int index) const { return segments[index]; }
    juce::AudioThumbnail& getThumbnail() noexcept { return thumbnail; }

private:
    float markerX (int index) const;

    juce::AudioThumbnailCache thumbnailCache { 5 };
    juce::AudioThumbnail thumbnail;
    juce::Array<Marker> markers;
    juce::OwnedArray<Segment> segments;
    juce::BigInteger flags;
    juce::DrawableRectangle cursor;
    juce::Array<Listener*> listeners;
    float zoom = 1.0f;
    float clickedTime = 0.0f;
    double cursorTime = 0.0;
    double totalLength = 0.0;
    bool following = false;
    bool cursorActive = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DrawnZone)
};
