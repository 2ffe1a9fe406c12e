// The main window on a display (Xvfb in the test script).
#include "AppTestSupport.h"
#include "FakeEngine.h"
#include "MainComponentTestAccess.h"
#include "morvatineDemoApplication.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

namespace
{
using MainWindow = morvatineDemoApplication::MainWindow;

TEST (MainWindow, OpensAtItsSizeWithItsTitleAndPaints)
{
    ASSERT_NE (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay(), nullptr) << "no display: run under xvfb-run";
    FakeEngineControl::get().reset();

    MainWindow window (fakeEngineFactory(), false);
    pumpMessages (300);

    EXPECT_EQ (window.getWidth(), 620);
    EXPECT_EQ (window.getHeight(), 250);
    EXPECT_EQ (window.getName(), "morvatine 9.8.7+fake");
    EXPECT_EQ (window.getTitleText(), "morvatine 9.8.7+fake");
    EXPECT_TRUE (window.isVisible());
    ASSERT_NE (window.getMainComponent(), nullptr);
    EXPECT_EQ (window.getContentComponent(), window.getMainComponent());
    EXPECT_EQ (window.getMainComponent()->getWidth(), 620);

    // Resizing is held between the minimum and the display's user area.
    window.setBoundsConstrained (window.getBounds().withSize (300, 100));
    EXPECT_EQ (window.getWidth(), 620);
    EXPECT_EQ (window.getHeight(), 250);
    const auto user = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    window.setBoundsConstrained (window.getBounds().withSize (5000, 5000));
    EXPECT_LE (window.getWidth(), user.getWidth());
    EXPECT_LE (window.getHeight(), user.getHeight());
    window.setBoundsConstrained (window.getBounds().withSize (620, 250));
    pumpMessages (300);

    // A screenshot of the screen shows the window with its content. A busy
    // machine may take a while to map and paint it: try a few times.
    TempFolder temp;
    const auto shot = temp.file ("shot.png");
    const auto command = "import -window root '" + shot.getFullPathName() + "' 2>/dev/null";
    size_t colourCount = 0;
    int dark = 0;
    for (const auto end = juce::Time::getMillisecondCounterHiRes() + kPatientMs; (colourCount <= 20 || dark <= 50) && juce::Time::getMillisecondCounterHiRes() < end;)
    {
        pumpMessages (200);
        ASSERT_TRUE (std::system (command.toRawUTF8()) == 0 && shot.existsAsFile()) << "imagemagick's import is not available";
        const auto image = juce::ImageFileFormat::loadFrom (shot);
        ASSERT_TRUE (image.isValid());
        const auto area = window.getScreenBounds().getIntersection (image.getBounds());
        ASSERT_FALSE (area.isEmpty());

        std::set<juce::uint32> colours;
        dark = 0;
        for (int y = area.getY(); y < area.getBottom(); y += 2)
            for (int x = area.getX(); x < area.getRight(); x += 2)
            {
                const auto c = image.getPixelAt (x, y);
                colours.insert (c.getARGB());
                dark += c.getBrightness() < 0.4f ? 1 : 0;
            }
        colourCount = colours.size();
    }
    EXPECT_GT (colourCount, 20u) << "a blank window has a few colours at most";
    EXPECT_GT (dark, 50) << "text and the logo draw dark pixels";
}

// The demo's application object, with the quit request counted instead of
// stopping the test's message loop.
struct QuitCountingApplication : morvatineDemoApplication
{
    void systemRequestedQuit() override { ++quitRequests; }
    int quitRequests = 0;
};

TEST (MainWindow, CloseButtonAsksTheApplicationToQuitOnlyWhenThereIsOne)
{
    ASSERT_NE (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay(), nullptr) << "no display: run under xvfb-run";
    {
        MainWindow window (fakeEngineFactory(), false);
        window.closeButtonPressed(); // no application object here: nothing happens
        EXPECT_TRUE (window.isVisible());
    }
    // JUCE expects an application object only in a program made to start one;
    // say this is one while the object is made.
    const auto previous = juce::JUCEApplicationBase::createInstance;
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase*
    { return nullptr; };
    QuitCountingApplication app;
    juce::JUCEApplicationBase::createInstance = previous;
    ASSERT_EQ (juce::JUCEApplication::getInstance(), &app);
    MainWindow window (fakeEngineFactory(), false);
    window.closeButtonPressed();
    EXPECT_EQ (app.quitRequests, 1);
}

// Counts the paints of the area it covers (it lies over the whole main
// component and draws nothing).
struct PaintCounter : juce::Component
{
    PaintCounter() { setInterceptsMouseClicks (false, false); }
    void paint (juce::Graphics&) override { ++paints; }
    int paints = 0;
};

// Waits until a paint-free spell of 200 ms passes in the component; false
// if none comes.
bool waitUntilIdle (PaintCounter& counter)
{
    for (const auto end = juce::Time::getMillisecondCounterHiRes() + kPatientMs; juce::Time::getMillisecondCounterHiRes() < end;)
    {
        counter.paints = 0;
        pumpMessages (200);
        if (counter.paints == 0)
            return true;
    }
    return false;
}

TEST (MainWindow, TheWindowIsRepaintedWhenTheFileChooserCloses)
{
    ASSERT_NE (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay(), nullptr) << "no display: run under xvfb-run";
    FakeEngineControl::get().reset();
    MainWindow window (fakeEngineFactory(), false);
    PaintCounter counter;
    window.getMainComponent()->addAndMakeVisible (counter);
    counter.setBounds (window.getMainComponent()->getLocalBounds());
    // A loaded machine (or a sanitizer build) may map and paint the window
    // late: wait until a quiet spell passes without a paint.
    ASSERT_TRUE (waitUntilIdle (counter)) << "the window must be idle before the chooser closes";
    window.getMainComponent()->chooserFinished ({}); // cancelled, nothing loaded: no control changes
    EXPECT_TRUE (pumpMessagesUntil ([&counter] { return counter.paints > 0; }));
    window.getMainComponent()->removeChildComponent (&counter);
}


// A visible window of the desktop other than `except` (a popup menu's), or null.
juce::Component* otherDesktopWindow (const juce::Component& except)
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i); c != &except && c->isVisible())
            return c;
    return nullptr;
}

juce::Component* findMenuItem (juce::Component& root, const juce::String& text)
{
    for (auto* child : root.getChildren())
    {
        if (auto* handler = child->getAccessibilityHandler(); handler != nullptr && handler->getTitle() == text)
            return child;
        if (auto* found = findMenuItem (*child, text))
            return found;
    }
    return nullptr;
}

// Pixels of the screen (a screenshot of the root window) in `area` (screen
// coordinates) that differ from what `component` draws there now.
int pixelsDifferingFromScreen (juce::Component& component, juce::Rectangle<int> area)
{
    TempFolder temp;
    const auto shot = temp.file ("shot.png");
    const auto command = "import -window root '" + shot.getFullPathName() + "' 2>/dev/null";
    if (std::system (command.toRawUTF8()) != 0 || ! shot.existsAsFile())
        return -1;
    const auto screen = juce::ImageFileFormat::loadFrom (shot);
    const auto local = component.getLocalArea (nullptr, area);
    const auto drawn = component.createComponentSnapshot (local);
    int differing = 0;
    for (int y = 0; y < area.getHeight(); ++y)
        for (int x = 0; x < area.getWidth(); ++x)
        {
            const auto a = screen.getPixelAt (area.getX() + x, area.getY() + y);
            const auto b = drawn.getPixelAt (x, y);
            if (std::abs (a.getRed() - b.getRed()) > 8 || std::abs (a.getGreen() - b.getGreen()) > 8 || std::abs (a.getBlue() - b.getBlue()) > 8)
                ++differing;
        }
    return differing;
}

// Records what a top-level window is asked to repaint through its component
// (its own repaints and its children's), not what the X server's expose
// events make its peer repaint. A window's cached image only sees repaints:
// the peer paints a top-level window directly.
struct WindowRepaintRecorder : juce::CachedComponentImage
{
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        whole = true;
        return true;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        asked.add (area);
        return true;
    }
    void releaseResources() override {}
    void clear()
    {
        whole = false;
        asked.clear();
    }
    bool covers (juce::Rectangle<int> area) const { return whole || asked.containsRectangle (area); }

    bool whole = false;
    juce::RectangleList<int> asked;
};

// The mode selector's menu is a window of its own over ours. Once an item is
// chosen (and the file reloaded in the new mode) and once the menu is
// dismissed, the screen where it lay shows the window's own content again,
// not the menu's rows. Whether the X server asks for that area again (an
// expose event) depends on its timing; the program asks for it itself.
TEST (MainWindow, WhatTheModeMenuCoveredIsRepaintedWhenItCloses)
{
    ASSERT_NE (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay(), nullptr) << "no display: run under xvfb-run";
    FakeEngineControl::get().reset();
    TempFolder temp;
    MainWindow window (fakeEngineFactory(), false);
    auto* mc = window.getMainComponent();
    MainComponentTestAccess access (*mc);
    mc->loadAndShow (writeTestAudioFile (temp.file ("a.wav"), 44100, 2, 44100));
    ASSERT_TRUE (mc->getPlayer().isLoaded());
    auto& box = access.modes();
    // The menu follows the real pointer: keep it away from the menu and the box.
    juce::Desktop::setMousePosition ({ 2, 2 });
    PaintCounter counter;
    mc->addAndMakeVisible (counter);
    counter.setBounds (mc->getLocalBounds());
    auto* recorder = new WindowRepaintRecorder(); // owned by the window
    window.setCachedComponentImage (recorder);

    // How the screen is left depends on the X server's timing: each way of
    // closing is tried twice.
    for (const bool choose : { true, false, true, false })
    {
        SCOPED_TRACE (choose ? "an item chosen" : "dismissed");
        // A menu takes stray input (a late event of our window on a busy
        // machine) as a click elsewhere and closes by itself: open it again then.
        juce::Component::SafePointer<juce::Component> menu;
        juce::Rectangle<int> covered;
        bool shown = false; // the screen showed the menu over the window
        for (int opening = 0; opening < 5 && menu == nullptr; ++opening)
        {
            ASSERT_TRUE (waitUntilIdle (counter));
            // A click on the box gives our window the focus (the menu of a
            // program without it closes at once), then opens the menu.
            const auto focused = [&box] { return juce::Process::isForegroundProcess() && box.hasKeyboardFocus (false); };
            for (const auto end = juce::Time::getMillisecondCounterHiRes() + kPatientMs; ! focused() && juce::Time::getMillisecondCounterHiRes() < end;)
            {
                if (auto* peer = window.getPeer())
                    peer->grabFocus();
                box.grabKeyboardFocus();
                pumpMessages (20);
            }
            ASSERT_TRUE (focused());
            box.showPopup();
            (void) pumpMessagesUntil ([&] { return (menu = otherDesktopWindow (window)) != nullptr; }, 5000);
            shown = false;
            if (menu == nullptr)
                continue;
            covered = menu->getScreenBounds().getIntersection (mc->getScreenBounds());
            if (covered.isEmpty())
                break;
            // Until the menu is mapped and painted over the window (unless it
            // closes by itself first).
            const int allowed = covered.getWidth() * covered.getHeight() / 200;
            for (const auto end = juce::Time::getMillisecondCounterHiRes() + kPatientMs; menu != nullptr && ! shown && juce::Time::getMillisecondCounterHiRes() < end;)
            {
                const int differing = pixelsDifferingFromScreen (*mc, covered);
                ASSERT_GE (differing, 0) << "imagemagick's import is not available";
                shown = differing >= allowed;
                if (! shown)
                    pumpMessages (100);
            }
        }
        ASSERT_NE (menu, nullptr) << "the menu did not open, or kept closing by itself";
        ASSERT_FALSE (covered.isEmpty());
        ASSERT_TRUE (shown) << "the menu never showed over the window";

        const int before = box.getSelectedId();
        recorder->clear();
        if (choose)
        {
            auto* item = findMenuItem (*menu, before == 2 ? "mobile" : "efficient");
            ASSERT_NE (item, nullptr);
            // What a click on the item does.
            ASSERT_TRUE (item->getAccessibilityHandler()->getActions().invoke (juce::AccessibilityActionType::press));
        }
        else
        {
            juce::PopupMenu::dismissAllActiveMenus();
        }
        ASSERT_TRUE (pumpMessagesUntil ([&window] { return otherDesktopWindow (window) == nullptr; })) << "the menu did not close";
        EXPECT_EQ (box.getSelectedId() != before, choose);
        EXPECT_TRUE (recorder->covers (window.getLocalArea (nullptr, covered))) << "the window was not asked to repaint " << covered.toString();

        // Seconds later the screen still shows the menu's rows unless the
        // area is painted again; a busy machine may take longer to paint it.
        pumpMessages (1500);
        const int allowed = covered.getWidth() * covered.getHeight() / 200;
        int differing = pixelsDifferingFromScreen (*mc, covered);
        for (const auto end = juce::Time::getMillisecondCounterHiRes() + kPatientMs; differing >= allowed && juce::Time::getMillisecondCounterHiRes() < end;)
        {
            pumpMessages (500);
            differing = pixelsDifferingFromScreen (*mc, covered);
        }
        ASSERT_GE (differing, 0) << "imagemagick's import is not available";
        EXPECT_LT (differing, allowed) << covered.toString();
    }
    window.setCachedComponentImage (nullptr);
    mc->removeChildComponent (&counter);
}
} // namespace
