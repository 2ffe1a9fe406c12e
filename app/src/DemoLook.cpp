/*
 * Paints buttons, tick boxes, combo boxes and progress bars on top of JUCE's V2 look, and repaints
 * what lay under a popup menu once it closes. The constructor fills the look's colour table, which
 * combo box and progress bar painting reads through findColour, so a component's own colour wins;
 * other shades are fixed in the drawing code. Menu windows go from preparePopupMenuWindow to a
 * component listener that keeps safe pointers to them and acts when one is hidden or deleted.
 */
#include "DemoLook.h"

#include <algorithm>
#include <cmath>

DemoLook::DemoLook()
{
    setColour (juce::Label::textColourId, juce::Colour (0xff4b4b4b));
    setColour (juce::TextButton::textColourOffId, juce::Colour (0xff333333));
    setColour (juce::TextButton::textColourOnId, juce::Colour (0xff333333));
    setColour (juce::ScrollBar::backgroundColourId, juce::Colour (0xffe6e6e6));
    setColour (juce::ScrollBar::trackColourId, juce::Colour (0xffe6e6e6));
    setColour (juce::ScrollBar::thumbColourId, juce::Colour (0xff969696));
    setColour (juce::ProgressBar::foregroundColourId, juce::Colour (0xff969696));
    setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xffe6e6e6));
    setColour (juce::ComboBox::buttonColourId, juce::Colour (0xff969696));
    setColour (juce::ComboBox::outlineColourId, juce::Colour (0xff969696));
    setColour (juce::ComboBox::arrowColourId, juce::Colour (0xff969696));
}

// The passed colour does not tint the face, whose gradient is fixed. It only sets the strength of
// the two edge lines, through its alpha and brightness.
void DemoLook::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    auto base = backgroundColour.withMultipliedSaturation (button.hasKeyboardFocus (true) ? 1.3f : 0.9f)
                    .withMultipliedAlpha (button.isEnabled() ? 0.9f : 0.5f);
    if (shouldDrawButtonAsDown)
        base = base.contrasting (0.2f);
    else if (shouldDrawButtonAsHighlighted)
        base = base.contrasting (0.1f);

    // Half a pixel of inset on each side keeps the 1-pixel stroke inside the button: at a width of
    // 80 the path runs from 0.5 to 79.5, its stroke from 0 to 80.
    const float w = static_cast<float> (button.getWidth()) - 1.0f;
    const float h = static_cast<float> (button.getHeight()) - 1.0f;
    // Leaves before h is used as a divisor in the highlight's scaling.
    if (! (w > 0.0f && h > 0.0f))
        return;

    juce::Path outline;
    // The flags run top left, top right, bottom left, bottom right. A corner is rounded only when
    // neither edge meeting there joins a neighbouring button.
    outline.addRoundedRectangle (0.5f, 0.5f, w, h, 4.0f, 4.0f, ! (button.isConnectedOnLeft() || button.isConnectedOnTop()), ! (button.isConnectedOnRight() || button.isConnectedOnTop()), ! (button.isConnectedOnLeft() || button.isConnectedOnBottom()), ! (button.isConnectedOnRight() || button.isConnectedOnBottom()));

    const float brightness =
        static_cast<float> (std::max ({ base.getRed(), base.getGreen(), base.getBlue() })) / 255.0f;
    const float alpha = static_cast<float> (base.getAlpha()) / 255.0f;

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffe6e6e6), w / 2.0f, h, juce::Colour (0xffffffff), w / 2.0f, 0.0f, false));
    g.fillPath (outline);

    g.setColour (juce::Colours::white.withAlpha (0.4f * alpha * brightness * brightness));
    // The highlight is the outline moved down by 1 and squeezed to fall just inside the dark line.
    // With h = 20 the factor is 0.92: the top edge goes from 0.5 to 1.38, the bottom edge from
    // 20.5 to 19.78.
    g.strokePath (outline, juce::PathStrokeType (1.0f), juce::AffineTransform::translation (0.0f, 1.0f).scaled (1.0f, (h - 1.6f) / h));

    g.setColour (juce::Colours::black.withAlpha (0.4f * alpha));
    g.strokePath (outline, juce::PathStrokeType (1.0f));
}

void DemoLook::drawTickBox (juce::Graphics& g, juce::Component&, float, float, float, float, bool ticked, bool, bool, bool)
{
    // Drawn at a fixed place whatever area the caller offers.
    g.setColour (juce::Colour (0xff969696));
    // The box spans 3 to 23 and the mark 8 to 18 both ways, so they share the centre 13 and must
    // be moved together.
    g.drawRoundedRectangle (3.0f, 3.0f, 20.0f, 20.0f, 4.0f, 1.0f);
    if (ticked)
    {
        g.setColour (juce::Colour (0xff000000));
        g.drawRect (8.0f, 8.0f, 10.0f, 10.0f, 1.0f);
        g.fillRect (8.0f, 8.0f, 10.0f, 10.0f);
    }
}

void DemoLook::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const float fontSize = std::min (15.0f, static_cast<float> (button.getHeight()) * 0.75f);
    const float tickWidth = fontSize * 1.1f;

    drawTickBox (g, button, 4.0f, (static_cast<float> (button.getHeight()) - tickWidth) * 0.5f, tickWidth, tickWidth, button.getToggleState(), button.isEnabled(), shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);

    g.setColour (button.findColour (juce::ToggleButton::textColourId));
    g.setFont (fontSize);
    // Must follow setColour, which would replace the reduced opacity.
    if (! button.isEnabled())
        g.setOpacity (0.5f);

    g.drawFittedText (button.getButtonText(),
                      button.getLocalBounds().withTrimmedLeft (juce::roundToInt (tickWidth) + 5).withTrimmedRight (2),
                      juce::Justification::centredRight,
                      10,
                      0.0f);
}

void DemoLook::drawPopupMenuBackground (juce::Graphics&, int, int)
{
}

void DemoLook::drawComboBox (juce::Graphics& g, int width, int height, bool, int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox& box)
{
    g.fillAll (box.findColour (juce::ComboBox::backgroundColourId));

    if (box.isEnabled() && box.hasKeyboardFocus (false))
    {
        g.setColour (box.findColour (juce::ComboBox::buttonColourId));
        g.drawRect (0, 0, width, height, 2);
    }
    else
    {
        g.setColour (box.findColour (juce::ComboBox::outlineColourId));
        g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, static_cast<float> (width), static_cast<float> (height)), 1.0f);
    }

    const float bx = static_cast<float> (buttonX);
    const float by = static_cast<float> (buttonY);
    const float bw = static_cast<float> (buttonW);
    const float bh = static_cast<float> (buttonH);
    const float upApex = 0.45f - 0.2f;

    // Two arrowheads mirrored about the button's middle. In a 20 by 20 button the upper one has
    // its tip at 5 and base at 9, the lower one its base at 11 and tip at 15, both 6 to 14 across.
    juce::Path arrows;
    arrows.addTriangle (bx + bw * 0.5f, by + bh * upApex, bx + bw * 0.7f, by + bh * 0.45f, bx + bw * 0.3f, by + bh * 0.45f);
    arrows.addTriangle (bx + bw * 0.5f, by + bh * 0.75f, bx + bw * 0.7f, by + bh * 0.55f, bx + bw * 0.3f, by + bh * 0.55f);

    g.setColour (box.findColour (juce::ComboBox::arrowColourId).withMultipliedAlpha (box.isEnabled() ? 1.0f : 0.3f));
    g.fillPath (arrows);
}

void DemoLook::drawProgressBar (juce::Graphics& g, juce::ProgressBar& bar, int width, int height, double progress, const juce::String& textToShow)
{
    if (! (progress >= 0.0 && progress < 1.0)) // indeterminate, complete (or NaN): the base look
    {
        juce::LookAndFeel_V2::drawProgressBar (g, bar, width, height, progress, textToShow);
        return;
    }

    const auto background = bar.findColour (juce::ProgressBar::backgroundColourId);
    const auto foreground = bar.findColour (juce::ProgressBar::foregroundColourId);

    g.fillAll (background);
    g.setColour (foreground);
    // A 1-pixel rim of background stays around the bar: width 102 at progress 0.5 fills 50. The
    // max keeps the upper limit from dropping below the lower one at widths under 2.
    const int barWidth = juce::jlimit (0, std::max (0, width - 2), juce::roundToInt (progress * (width - 2)));
    g.fillRect (1, 1, barWidth, height - 2);

    if (textToShow.isNotEmpty())
    {
        // The text can lie over both the filled and the empty part, so its colour is chosen
        // against both.
        g.setColour (juce::Colour::contrasting (background, foreground));
        g.setFont (static_cast<float> (height) * 0.6f);
        g.drawText (textToShow, 0, 0, width, height, juce::Justification::centred, false);
    }
}

void DemoLook::preparePopupMenuWindow (juce::Component& menuWindow)
{
    juce::LookAndFeel_V2::preparePopupMenuWindow (menuWindow);
    menuCloseRepainter.watch (menuWindow);
}

// Windows that outlive the look would otherwise call a destroyed listener. A deleted window's safe
// pointer is null and is skipped.
DemoLook::MenuCloseRepainter::~MenuCloseRepainter()
{
    for (auto& window : watched)
        if (window != nullptr)
            window->removeComponentListener (this);
}

void DemoLook::MenuCloseRepainter::watch (juce::Component& menuWindow)
{
    watched.removeIf ([] (const auto& window)
                      { return window == nullptr; });
    menuWindow.addComponentListener (this);
    watched.add (&menuWindow);
}

void DemoLook::MenuCloseRepainter::componentVisibilityChanged (juce::Component& component)
{
    if (! component.isVisible())
        repaintWindowsUnder (component);
}

// A window hidden earlier had its area repainted then, so only one deleted while visible needs it
// here, while its bounds can still be read.
void DemoLook::MenuCloseRepainter::componentBeingDeleted (juce::Component& component)
{
    if (component.isVisible())
        repaintWindowsUnder (component);
    component.removeComponentListener (this);
    // The safe pointer of the window being deleted need not be null yet, so it is also matched by
    // address.
    watched.removeIf ([&component] (const auto& window)
                      { return window == nullptr || window.getComponent() == &component; });
}

void DemoLook::MenuCloseRepainter::repaintWindowsUnder (const juce::Component& menuWindow)
{
    const auto covered = menuWindow.getScreenBounds();
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
    {
        auto* window = desktop.getComponent (i);
        // The covered area is in screen coordinates and each window needs it in its own: for an
        // unscaled window at (100, 50), a menu at (130, 90) becomes (30, 40). Parts outside the
        // window are clipped by repaint.
        if (window != nullptr && window != &menuWindow && window->isVisible())
            window->repaint (window->getLocalArea (nullptr, covered));
    }
}
