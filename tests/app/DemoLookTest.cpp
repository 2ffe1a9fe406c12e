/*
 * Checks DemoLook by painting into off-screen images and reading pixels back, with no window
 * needed. The drawing tests start from an image of known content, pass a Graphics on it straight
 * to one draw method, and compare colour or alpha at points worked out from the sizes passed in.
 * The control handed along supplies state such as enabled, toggled or its own colours, so that
 * state must be set before the draw call. The look is declared before the control and so outlives
 * it.
 */
#include "DemoLook.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
// The final true clears the image, so every pixel starts at alpha 0 and any other alpha means
// something was drawn there.
juce::Image blank (int w, int h)
{
    return juce::Image (juce::Image::ARGB, w, h, true);
}

// Stops at the first pixel with any alpha; an image with no pixels counts as transparent.
bool allTransparent (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return false;
    return true;
}

TEST (DemoLook, SetsItsColours)
{
    DemoLook look;
    const std::pair<int, juce::uint32> colours[] = {
        { juce::Label::textColourId, 0xff4b4b4b },
        { juce::TextButton::textColourOffId, 0xff333333 },
        { juce::TextButton::textColourOnId, 0xff333333 },
        { juce::ScrollBar::backgroundColourId, 0xffe6e6e6 },
        { juce::ScrollBar::trackColourId, 0xffe6e6e6 },
        { juce::ScrollBar::thumbColourId, 0xff969696 },
        { juce::ProgressBar::foregroundColourId, 0xff969696 },
        { juce::ComboBox::backgroundColourId, 0xffe6e6e6 },
        { juce::ComboBox::buttonColourId, 0xff969696 },
        { juce::ComboBox::outlineColourId, 0xff969696 },
        { juce::ComboBox::arrowColourId, 0xff969696 },
    };
    // getARGB includes alpha, so a translucent version of the right colour fails too. std::hex
    // only affects how the id is printed on failure.
    for (const auto& [id, argb] : colours)
        EXPECT_EQ (look.findColour (id).getARGB(), argb) << std::hex << id;
}

TEST (DemoLook, ButtonFaceIsAWhiteToGreyGradientAndTooNarrowDrawsNothing)
{
    DemoLook look;
    juce::TextButton button ("x");
    button.setLookAndFeel (&look);

    button.setSize (60, 30);
    auto image = blank (60, 30);
    {
        // The inner scope ends the Graphics before the pixels are read.
        juce::Graphics g (image);
        look.drawButtonBackground (g, button, juce::Colours::red, false, false);
    }
    // Rows 3 and 26 of 30 lie near the two ends of the gradient but inside the outline.
    const auto top = image.getPixelAt (30, 3);
    const auto bottom = image.getPixelAt (30, 26);
    EXPECT_GT (top.getBrightness(), bottom.getBrightness());
    // 0xe6 is 230, so red may be 222 to 238: the sampled row is close to the gradient's end, not
    // on it.
    EXPECT_NEAR (bottom.getRed(), 0xe6, 8);
    // The background colour does not tint the face.
    EXPECT_EQ (image.getPixelAt (30, 15).getRed(), image.getPixelAt (30, 15).getGreen());
    // The outline is drawn dark at the edge.
    EXPECT_LT (image.getPixelAt (30, 0).getBrightness() * image.getPixelAt (30, 0).getFloatAlpha(),
               image.getPixelAt (30, 15).getBrightness());

    // Both state flags are true in this call, so the test also shows that a highlighted, pressed
    // button draws nothing at this width.
    button.setSize (1, 30);
    auto narrow = blank (1, 30);
    {
        juce::Graphics g (narrow);
        look.drawButtonBackground (g, button, juce::Colours::red, true, true);
    }
    EXPECT_TRUE (allTransparent (narrow));
    button.setLookAndFeel (nullptr);
}

TEST (DemoLook, TickBoxDrawsAtAFixedPlace)
{
    DemoLook look;
    juce::ToggleButton toggle;
    // Two different requests must give the same picture. The second area covers x 30 to 35 and y
    // 15 to 20, so the check at (33, 17) would catch a box drawn where it was asked for; (1, 1)
    // does the same for the first area.
    for (const auto area : { juce::Rectangle<float> (0, 0, 10, 10), juce::Rectangle<float> (30, 15, 5, 5) })
    {
        auto image = blank (40, 30);
        {
            juce::Graphics g (image);
            look.drawTickBox (g, toggle, area.getX(), area.getY(), area.getWidth(), area.getHeight(), true, true, false, false);
        }
        EXPECT_EQ (image.getPixelAt (13, 13).getARGB(), 0xff000000u); // inside the tick
        EXPECT_GT (image.getPixelAt (3, 13).getAlpha(), 0); // the box's left edge
        EXPECT_EQ (image.getPixelAt (33, 17).getAlpha(), 0); // nothing where it was asked
        EXPECT_EQ (image.getPixelAt (1, 1).getAlpha(), 0);
    }
}

TEST (DemoLook, ProgressBarFillsProportionallyAndLeavesEndsToTheBase)
{
    DemoLook look;
    // The bar keeps a reference to this variable, so it must outlive the bar. The fill tested
    // below comes from the 0.5 passed to the draw call.
    double progress = 0.5;
    juce::ProgressBar bar (progress);
    bar.setLookAndFeel (&look);
    bar.setColour (juce::ProgressBar::backgroundColourId, juce::Colours::white);

    auto image = blank (102, 20);
    {
        juce::Graphics g (image);
        look.drawProgressBar (g, bar, 102, 20, 0.5, {});
    }
    const auto foreground = juce::Colour (0xff969696).getARGB();
    // A 1-pixel margin on each side leaves 100 of the 102 columns, and half of that is 50: columns
    // 1 to 50 are filled, while 51 and the margin at 0 keep the white background.
    EXPECT_EQ (image.getPixelAt (1, 10).getARGB(), foreground);
    EXPECT_EQ (image.getPixelAt (50, 10).getARGB(), foreground);
    EXPECT_EQ (image.getPixelAt (51, 10).getARGB(), 0xffffffffu);
    EXPECT_EQ (image.getPixelAt (0, 10).getARGB(), 0xffffffffu);

    // Complete: the base look-and-feel draws it, not the flat fill. The base animates
    // its stripes with the millisecond counter (a step per 15 ms), so both pictures
    // are drawn within one step of it; retried when a step boundary falls between.
    auto done = blank (102, 20);
    auto base = blank (102, 20);
    // If no attempt fits within one step, the last pair is compared all the same; the limit only
    // keeps the loop from running for ever.
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        // The counter divided by 15 numbers the animation step: 44 ms is step 2 and 45 ms is step
        // 3, so equal numbers before and after mean both pictures used the same stripes.
        const auto step = juce::Time::getMillisecondCounter() / 15;
        done = blank (102, 20);
        base = blank (102, 20);
        {
            juce::Graphics g (done);
            look.drawProgressBar (g, bar, 102, 20, 1.0, {});
            juce::LookAndFeel_V2 v2;
            juce::Graphics gb (base);
            v2.drawProgressBar (gb, bar, 102, 20, 1.0, {});
        }
        if (juce::Time::getMillisecondCounter() / 15 == step)
            break;
    }
    // Samples 15 columns, 0 to 98, enough to cross the stripes along the whole bar.
    for (int x = 0; x < 102; x += 7)
        EXPECT_EQ (done.getPixelAt (x, 10).getARGB(), base.getPixelAt (x, 10).getARGB()) << x;
    bar.setLookAndFeel (nullptr);
}

TEST (DemoLook, DisabledComboBoxStillDrawsFaintArrowsAndAThinOutline)
{
    DemoLook look;
    juce::ComboBox box;
    box.setLookAndFeel (&look);
    box.setSize (100, 30);

    // Returns the arrow pixel first and the outline pixel second; the structured bindings below
    // rely on that order.
    auto arrowAlpha = [&] (bool enabled)
    {
        box.setEnabled (enabled);
        auto image = blank (100, 30);
        juce::Graphics g (image);
        look.drawComboBox (g, 100, 30, false, 70, 0, 30, 30, box);
        // Upper arrow's middle: (70 + 15, 0.375 * 30); outline at x = 0.
        return std::make_pair (image.getPixelAt (85, 11), image.getPixelAt (0, 15));
    };
    const auto [enabledArrow, enabledEdge] = arrowAlpha (true);
    const auto [disabledArrow, disabledEdge] = arrowAlpha (false);
    const auto background = juce::Colour (0xffe6e6e6);
    // The arrow colour over the background: full strength enabled, 0.3 when disabled.
    EXPECT_EQ (enabledArrow.getARGB(), 0xff969696u);
    // Red goes from 230 towards 150 by 0.3 of the way: 230 - 24 = 206, with 2 levels allowed for
    // rounding.
    EXPECT_NEAR (disabledArrow.getRed(), background.getRed() + 0.3 * (0x96 - background.getRed()), 2.0);
    EXPECT_EQ (enabledEdge.getARGB(), 0xff969696u);
    // Only the arrows fade; the outline keeps its full colour when disabled.
    EXPECT_EQ (disabledEdge.getARGB(), 0xff969696u);
    box.setLookAndFeel (nullptr);
}

// The columns (x) that hold any pixel of at least `minAlpha` within rows y0..y1.
juce::Range<int> inkColumns (const juce::Image& image, int x0, int x1, int minAlpha = 40)
{
    // Columns run from x0 up to but not including x1, over the full height of the image; -1 means
    // no ink found yet.
    int first = -1;
    int last = -1;
    for (int x = x0; x < x1; ++x)
        for (int y = 0; y < image.getHeight(); ++y)
            if (image.getPixelAt (x, y).getAlpha() >= minAlpha)
            {
                if (first < 0)
                    first = x;
                last = x;
                // One strong enough pixel settles a column, so the rest of its rows are skipped.
                break;
            }
    // The end is exclusive: ink first seen in column 130 and last in 157 gives 130 to 158. Gaps
    // between letters count as part of the range.
    return first < 0 ? juce::Range<int>() : juce::Range<int> (first, last + 1);
}

// Gives 0 for an empty area. The cast is needed because std::max wants both arguments of one type
// and getAlpha returns a byte.
int maxAlpha (const juce::Image& image, juce::Rectangle<int> area)
{
    int most = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            most = std::max (most, static_cast<int> (image.getPixelAt (x, y).getAlpha()));
    return most;
}

// The text sits right-aligned between the tick box and a 2-pixel margin,
// vertically centred, at half opacity when disabled; the box is ticked with
// the toggle state.
TEST (DemoLook, ToggleButtonTextRightAlignedAfterTheTickBoxAndFaintWhenDisabled)
{
    DemoLook look;
    juce::ToggleButton toggle ("On");
    // Opaque black text makes a pixel's alpha a direct measure of the opacity the text was drawn
    // with.
    toggle.setColour (juce::ToggleButton::textColourId, juce::Colours::black);
    toggle.setSize (160, 20);

    // Captures the toggle by reference, so each call paints its state at that moment; change the
    // state first, then call.
    auto draw = [&]
    {
        auto image = blank (160, 20);
        juce::Graphics g (image);
        look.drawToggleButton (g, toggle, false, false);
        return image;
    };

    toggle.setToggleState (true, juce::dontSendNotification);
    const auto on = draw();
    EXPECT_EQ (on.getPixelAt (13, 13).getARGB(), 0xff000000u); // the tick
    // Font 15 (0.75 x 20), tick width 16.5: the text area runs from 21 or
    // 22 (depending on how 16.5 rounds) to 158.
    const auto text = inkColumns (on, 24, 160);
    ASSERT_FALSE (text.isEmpty());
    EXPECT_GE (text.getStart(), 130) << "right-aligned: nothing near the tick box";
    EXPECT_LE (text.getEnd(), 158) << "2 pixels kept free on the right";
    EXPECT_GE (text.getEnd(), 154);
    // Start values are reversed so that the first inked pixel sets both. The assertion above that
    // text is not empty ensures there is one.
    int top = 20;
    int bottom = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = text.getStart(); x < text.getEnd(); ++x)
            if (on.getPixelAt (x, y).getAlpha() >= 40)
            {
                top = std::min (top, y);
                bottom = std::max (bottom, y + 1);
            }
    // bottom is exclusive, so ink in rows 5 to 14 gives (5 + 15) / 2 = 10, the middle of the
    // 20-pixel height.
    EXPECT_NEAR ((top + bottom) / 2.0, 10.0, 2.0) << "vertically centred";

    toggle.setToggleState (false, juce::dontSendNotification);
    const auto off = draw();
    EXPECT_EQ (off.getPixelAt (13, 13).getAlpha(), 0);
    EXPECT_GT (maxAlpha (off, { 130, 0, 30, 20 }), 240);

    toggle.setEnabled (false);
    const auto disabled = draw();
    // Half of 255 is about 128. The peak is used because antialiased glyph edges are fainter than
    // the text's real opacity.
    EXPECT_NEAR (maxAlpha (disabled, { 130, 0, 30, 20 }), 128, 8);
    // Uses a threshold of 1 instead of 40: an edge pixel of alpha 60 drops to about 30 at half
    // opacity, and would make the disabled text look narrower.
    EXPECT_EQ (inkColumns (disabled, 24, 160, 1), inkColumns (off, 24, 160, 1)) << "same place when disabled";
}

TEST (DemoLook, PopupMenuBackgroundDrawsNothing)
{
    DemoLook look;
    // Needs no clearing, as the next line fills every pixel.
    auto image = juce::Image (juce::Image::ARGB, 40, 30, false);
    // An opaque, uncommon colour shows up both painting over and clearing.
    image.clear (image.getBounds(), juce::Colour (0xff123456));
    {
        juce::Graphics g (image);
        look.drawPopupMenuBackground (g, 40, 30);
    }
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ (image.getPixelAt (x, y).getARGB(), juce::Colour (0xff123456).getARGB()) << x << "," << y;
}
} // namespace
