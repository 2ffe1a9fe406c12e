#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The demo's look-and-feel: JUCE's V2 look with greys for labels, text
// buttons, scroll bars, combo boxes and progress bars, white-to-grey button
// faces, a fixed 20-pixel tick box, outline-only combo boxes with a double
// arrow, flat progress bars and no popup-menu background.
//
// A popup menu is a window of its own over the program's windows. Without a
// window manager nothing may ask for the area it covered once it closes, and
// its rows would stay on screen; so the windows under a closing menu repaint
// that area, as the main window does after the file chooser.
//
// Message thread only (it paints); besides its colours it only remembers the
// menu windows that are open, to stop listening to them when it goes first.
class DemoLook : public juce::LookAndFeel_V2
{
public:
    DemoLook();
    ~DemoLook() override = default;

    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawTickBox (juce::Graphics& g, juce::Component& component, float x, float y, float w, float h, bool ticked, bool isEnabled, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawPopupMenuBackground (juce::Graphics& g, int width, int height) override;
    void drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox& box) override;
    void drawProgressBar (juce::Graphics& g, juce::ProgressBar& bar, int width, int height, double progress, const juce::String& textToShow) override;
    void preparePopupMenuWindow (juce::Component& menuWindow) override;

private:
    // Repaints what a menu window covered when it is hidden or deleted.
    struct MenuCloseRepainter : juce::ComponentListener
    {
        ~MenuCloseRepainter() override;
        void watch (juce::Component& menuWindow);
        void componentVisibilityChanged (juce::Component& component) override;
        void componentBeingDeleted (juce::Component& component) override;
        static void repaintWindowsUnder (const juce::Component& menuWindow);

        juce::Array<juce::Component::SafePointer<juce::Component>> watched;
    };

    MenuCloseRepainter menuCloseRepainter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DemoLook)
};
