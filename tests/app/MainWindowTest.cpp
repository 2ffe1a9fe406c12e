// The main window on a display (Xvfb in the test script).
#include "AppTestSupport.h"
#include "FakeEngine.h"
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
    for (int attempt = 0; attempt < 10 && (colourCount <= 20 || dark <= 50); ++attempt)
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
    for (int attempt = 0; attempt < 25; ++attempt)
    {
        counter.paints = 0;
        pumpMessages (200);
        if (counter.paints == 0)
            break;
    }
    ASSERT_EQ (counter.paints, 0) << "the window must be idle before the chooser closes";
    window.getMainComponent()->chooserFinished ({}); // cancelled, nothing loaded: no control changes
    pumpMessages (300);
    EXPECT_GT (counter.paints, 0);
    window.getMainComponent()->removeChildComponent (&counter);
}
} // namespace
