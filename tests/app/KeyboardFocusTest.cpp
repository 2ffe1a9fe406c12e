// How the demo's look-and-feel draws a focused control, with the controls of
// the main window: only a component in a window on a display can take the
// keyboard focus (Xvfb in the test script).
#include "AppTestSupport.h"
#include "DemoLook.h"
#include "FakeEngine.h"
#include "MainComponentTestAccess.h"
#include "morvatineDemoApplication.h"

#include <gtest/gtest.h>

namespace
{
using MainWindow = morvatineDemoApplication::MainWindow;

// Gives c the keyboard focus once its window is mapped; false if it never gets it.
bool focus (juce::Component& c)
{
    for (const auto end = juce::Time::getMillisecondCounterHiRes() + kPatientMs; juce::Time::getMillisecondCounterHiRes() < end;)
    {
        c.grabKeyboardFocus();
        if (c.hasKeyboardFocus (false))
            return true;
        pumpMessages (20);
    }
    return false;
}

// Summed brightness of the pixels of row y between x0 and x1.
float rowBrightness (const juce::Image& image, int y, int x0, int x1)
{
    float sum = 0.0f;
    for (int x = x0; x < x1; ++x)
        sum += image.getPixelAt (x, y).getBrightness();
    return sum;
}

// The base colour's saturation goes up (x1.3, not x0.9) while the button has
// the focus. For this blue that turns the pressed contrast from darker to
// lighter, so the white inner stroke above the bottom edge gets stronger.
TEST (KeyboardFocus, FocusedButtonStrokesFromAMoreSaturatedBase)
{
    ASSERT_NE (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay(), nullptr) << "no display: run under xvfb-run";
    DemoLook look;
    MainWindow window (fakeEngineFactory(), false);
    MainComponentTestAccess access (*window.getMainComponent());
    auto& button = access.load();
    auto& other = access.modes();
    button.setSize (60, 30);

    auto draw = [&]
    {
        auto image = juce::Image (juce::Image::ARGB, 60, 30, true);
        juce::Graphics g (image);
        look.drawButtonBackground (g, button, juce::Colour (0xff8080ff), false, true);
        return image;
    };
    ASSERT_TRUE (focus (other));
    ASSERT_FALSE (button.hasKeyboardFocus (true));
    const auto unfocused = draw();
    ASSERT_TRUE (focus (button));
    const auto focused = draw();

    // Row 28 holds the inner stroke's lower edge over the grey end of the face.
    // (about 3 levels of 255 brighter in each of its 40 pixels)
    EXPECT_GT (rowBrightness (focused, 28, 10, 50), rowBrightness (unfocused, 28, 10, 50) + 0.3f);
    // The face itself and the dark outer stroke do not change.
    EXPECT_EQ (focused.getPixelAt (30, 15).getARGB(), unfocused.getPixelAt (30, 15).getARGB());
}

// A focused combo box gets a 2-pixel outline in its button colour, an
// unfocused one a 1-pixel outline in its outline colour.
TEST (KeyboardFocus, FocusedComboBoxHasAThickOutlineInItsButtonColour)
{
    ASSERT_NE (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay(), nullptr) << "no display: run under xvfb-run";
    DemoLook look;
    MainWindow window (fakeEngineFactory(), false);
    MainComponentTestAccess access (*window.getMainComponent());
    auto& box = access.modes();
    auto& other = access.load();
    box.setColour (juce::ComboBox::buttonColourId, juce::Colours::red);
    box.setColour (juce::ComboBox::outlineColourId, juce::Colours::blue);

    auto draw = [&]
    {
        auto image = juce::Image (juce::Image::ARGB, 100, 30, true);
        juce::Graphics g (image);
        look.drawComboBox (g, 100, 30, false, 70, 0, 30, 30, box);
        return image;
    };
    ASSERT_TRUE (focus (other));
    const auto unfocused = draw();
    ASSERT_TRUE (focus (box));
    const auto focused = draw();

    const auto background = juce::Colour (0xffe6e6e6).getARGB();
    EXPECT_EQ (unfocused.getPixelAt (0, 15).getARGB(), juce::Colours::blue.getARGB());
    EXPECT_EQ (unfocused.getPixelAt (1, 15).getARGB(), background);
    EXPECT_EQ (unfocused.getPixelAt (50, 0).getARGB(), juce::Colours::blue.getARGB());
    for (const auto p : { juce::Point<int> (0, 15), juce::Point<int> (1, 15), juce::Point<int> (50, 1), juce::Point<int> (98, 15) })
        EXPECT_EQ (focused.getPixelAt (p.x, p.y).getARGB(), juce::Colours::red.getARGB()) << p.toString();
    EXPECT_EQ (focused.getPixelAt (2, 15).getARGB(), background);
}
} // namespace
