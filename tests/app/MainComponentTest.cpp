/*
 * Drives the demo's main component through its handlers and controls, then checks what its labels,
 * buttons, player and engine show afterwards. The plain tests call static rules directly and need
 * no component. The fixture tests build a fresh component on a fake engine, and reach its private
 * controls through a test access object. Engine settings and counters live in one shared control
 * object, so a test sets a failure there before the load that should meet it, and reads the counts
 * after. Most control changes are sent synchronously, so results can be checked on the next line;
 * posted work needs the message pump first.
 */
#include "MainComponent.h"
#include "AppTestSupport.h"
#include "FakeEngine.h"
#include "MainComponentTestAccess.h"

#include <gtest/gtest.h>

namespace
{
using Access = MainComponentTestAccess;

class MainComponentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The control object outlives every test, so counts and failure settings left by an
        // earlier one must go before the component can create an engine.
        FakeEngineControl::get().reset();
        component = std::make_unique<MainComponent> (fakeEngineFactory(), false);
        // Stands in for opening a browser. The true argument keeps the query parameters in the
        // recorded address, which the home page test compares in full.
        component->urlLauncher = [this] (const juce::URL& url)
        { launched.add (url.toString (true)); };
        // No dialog opens; a test plays the user's answer by calling chooserFinished itself.
        component->chooserLauncher = [this]
        { ++choosersOpened; };
        access = std::make_unique<Access> (*component);
    }
    void TearDown() override
    {
        // The access object was built on a reference to the component, so it goes first.
        access.reset();
        component.reset();
    }

    // The extension comes from the name, so the same helper also makes the .aiff case.
    juce::File wav (const char* name, double rate = 44100, int channels = 2)
    {
        return writeTestAudioFile (temp.file (name), rate, channels, 44100);
    }

    // Declared before the component so that the folder is destroyed after it, while no player can
    // still have a file in it open.
    TempFolder temp;
    std::unique_ptr<MainComponent> component;
    std::unique_ptr<Access> access;
    juce::StringArray launched;
    int choosersOpened = 0;
};

// When pitch times stretch falls below 0.1, the factor the user just moved is raised and the other
// stays as it was. The added 0.01 lifts the product clear of the limit: 0.25 x 0.41 = 0.1025.
TEST (MainComponentRules, ProductFloorKeepsStretchTimesPitchAtLeastOneTenth)
{
    struct Case
    {
        double pitch, stretch;
        bool pitchMoved;
        double expectedPitch, expectedStretch;
    };
    // In the 0.25 x 0.4 row the product equals the double 0.1 exactly, because multiplying by a
    // power of two does not round. It therefore catches a comparison that refuses equality.
    const Case cases[] = {
        { 0.25, 0.3, false, 0.25, 0.41 }, // stretch moved: 0.1 / 0.25 + 0.01
        { 0.5, 0.1, true, 1.01, 0.1 }, // pitch moved: 0.1 / 0.1 + 0.01
        { 0.25, 0.4, false, 0.25, 0.4 }, // exactly 0.1 is accepted
        { 0.25, 0.1, true, 1.01, 0.1 },
        { 4.0, 10.0, true, 4.0, 10.0 },
        { 1.0, 1.0, false, 1.0, 1.0 },
    };
    for (const auto& c : cases)
    {
        const auto f = MainComponent::floorFactors (c.pitch, c.stretch, c.pitchMoved);
        EXPECT_NEAR (f.pitch, c.expectedPitch, 1e-12) << c.pitch << " x " << c.stretch;
        EXPECT_NEAR (f.stretch, c.expectedStretch, 1e-12) << c.pitch << " x " << c.stretch;
    }
}

TEST (MainComponentRules, ModeMappingDropFilterAndErrorTexts)
{
    // JUCE uses id 0 for "nothing selected", so the four modes sit at ids 1 to 4, one above their
    // mode number. Ids outside that range fall back to mode 0.
    const std::pair<int, int> ids[] = { { 0, 0 }, { 1, 0 }, { 2, 1 }, { 3, 2 }, { 4, 3 }, { 5, 0 }, { -1, 0 } };
    for (const auto& [id, mode] : ids)
        EXPECT_EQ (MainComponent::modeFromComboId (id), mode) << id;
    for (int mode = 0; mode < 4; ++mode)
        EXPECT_EQ (MainComponent::modeFromComboId (MainComponent::comboIdFromMode (mode)), mode);

    // Case is ignored and the text after the last dot decides: "g.wav.txt" counts as txt, and a
    // bare "wav" has no extension at all. The paths need not exist.
    const std::pair<const char*, bool> names[] = {
        { "/a/b.wav", true },
        { "/a/B.WAV", true },
        { "c.Aiff", true },
        { "d.aif", true },
        { "e.mp3", false },
        { "f.flac", false },
        { "wav", false },
        { "g.wav.txt", false },
    };
    for (const auto& [name, accepted] : names)
        EXPECT_EQ (MainComponent::hasSupportedExtension (name), accepted) << name;

    EXPECT_EQ (MainComponent::errorText (1), "Bad sample rate or number of channels!");
    EXPECT_EQ (MainComponent::errorText (2), "File not readable! Try another file.");
    EXPECT_EQ (MainComponent::errorText (3), "Error initialising engine!");
    // Codes outside 1 to 3 give an empty text, including 0 for success.
    EXPECT_EQ (MainComponent::errorText (0), "");
    EXPECT_EQ (MainComponent::errorText (4), "");
}

TEST_F (MainComponentTest, DragInterestLooksAtTheFirstPathOnly)
{
    EXPECT_TRUE (component->isInterestedInFileDrag ({ "x.WAV", "y.mp3" }));
    EXPECT_FALSE (component->isInterestedInFileDrag ({ "y.mp3", "x.wav" }));
    // An empty list must be refused before its first entry is looked at.
    EXPECT_FALSE (component->isInterestedInFileDrag ({}));
}

TEST_F (MainComponentTest, StartsWithPlayAndRewindDisabledAndNoEngine)
{
    EXPECT_TRUE (access->load().isEnabled());
    EXPECT_FALSE (access->play().isEnabled());
    EXPECT_FALSE (access->rewind().isEnabled());
    EXPECT_EQ (access->status().getText(), "");
    EXPECT_EQ (access->modes().getSelectedId(), 1);
    EXPECT_EQ (access->modes().getNumItems(), 4);
    // Items are looked up by index from 0 here, not by id, so this is the fourth entry.
    EXPECT_EQ (access->modes().getItemText (3), "fejolin monophonic");

    // The start-up notifications and control moves without a file change nothing else.
    ASSERT_TRUE (pumpPendingMessages());
    access->modes().setSelectedId (2, juce::sendNotificationSync);
    access->pitch().setValue (2.0, juce::sendNotificationSync);
    ASSERT_TRUE (pumpPendingMessages());
    // Neither the mode handler nor the slider handler may create an engine while there is no file
    // to play.
    EXPECT_EQ (FakeEngineControl::get().created.load(), 0);
    EXPECT_FALSE (component->getPlayer().isLoaded());
}

TEST_F (MainComponentTest, LoadOutcomesShowTheirTextsColoursAndButtons)
{
    struct Case
    {
        juce::File file;
        int createStatus;
        const char* text;
        juce::uint32 colour;
        bool playEnabled;
    };
    // Its extension is a supported one, so its contents alone must make the load fail.
    const auto garbage = temp.file ("garbage.wav");
    garbage.replaceWithText ("not audio at all");
    // All rows run in order on one component. The failures follow a good load, so they also prove
    // that the buttons are disabled again, and the last row proves that no failure sticks.
    const Case cases[] = {
        { wav ("ok.wav"), 0, "Press play!", 0xff000000, true },
        { wav ("low.wav", 22050), 0, "Bad sample rate or number of channels!", 0xffff0000, false },
        { wav ("three.wav", 44100, 3), 0, "Bad sample rate or number of channels!", 0xffff0000, false },
        { garbage, 0, "File not readable! Try another file.", 0xffff0000, false },
        { wav ("ok2.wav"), 1000001, "Error initialising engine!", 0xffff0000, false },
        { wav ("ok3.aiff"), 0, "Press play!", 0xff000000, true }, // a later good load recovers
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file.getFileName());
        // Must be set before the drop, since the load creates its engine during that call.
        FakeEngineControl::get().createStatus = c.createStatus;
        component->filesDropped ({ c.file.getFullPathName() }, 10, 10);
        EXPECT_EQ (access->status().getText(), c.text);
        EXPECT_EQ (access->statusColour().getARGB(), c.colour);
        EXPECT_EQ (access->play().getButtonText(), "Play");
        EXPECT_EQ (access->play().isEnabled(), c.playEnabled);
        EXPECT_EQ (access->rewind().isEnabled(), c.playEnabled);
        // Loading never starts playback by itself, whether it succeeds or fails.
        EXPECT_FALSE (component->getPlayer().isPlaying());
    }
}

// Controls moved before any file is loaded are kept and read at load time. Id 3 arrives at the
// engine as mode 2.
TEST_F (MainComponentTest, LoadUsesTheSelectedModeAndSliderValues)
{
    access->modes().setSelectedId (3, juce::sendNotificationSync);
    access->stretch().setValue (2.0, juce::sendNotificationSync);
    component->loadAndShow (wav ("a.wav"));
    ASSERT_TRUE (component->getPlayer().isLoaded());
    EXPECT_EQ (FakeEngineControl::get().lastMode.load(), 2);
    EXPECT_FLOAT_EQ (component->getPlayer().getAudioSource()->getStretch(), 2.0f);
}

TEST_F (MainComponentTest, SliderFloorMovesTheSliderAndHandsOverTheComputedValue)
{
    component->loadAndShow (wav ("a.wav"));
    access->stretch().setValue (0.1, juce::sendNotificationSync);
    // The product would be 0.5 x 0.1 = 0.05, so the pitch becomes 0.1 / 0.1 + 0.01 = 1.01. Order
    // matters: had the stretch been moved last, it would have become 0.1 / 0.5 + 0.01 = 0.21
    // instead.
    access->pitch().setValue (0.5, juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ (access->pitch().getValue(), 1.01);
    auto* source = component->getPlayer().getAudioSource();
    // The source must get the corrected pitch, not the 0.5 first asked for, or sound and slider
    // would disagree.
    EXPECT_FLOAT_EQ (source->getPitch(), 1.01f);
    EXPECT_FLOAT_EQ (source->getStretch(), 0.1f);
}

TEST_F (MainComponentTest, PlayPauseAndCancellingTheChooserWhilePlaying)
{
    component->loadAndShow (wav ("a.wav"));
    // Calling the handler directly takes effect at once, whereas triggerClick would wait for the
    // message loop.
    component->buttonClicked (&access->play());
    EXPECT_TRUE (component->getPlayer().isPlaying());
    EXPECT_EQ (access->play().getButtonText(), "Pause");
    EXPECT_EQ (access->status().getText(), "Move the sliders!");

    // Load stops playback and opens the chooser; cancelling it must leave the
    // controls saying that playback stopped.
    component->buttonClicked (&access->load());
    EXPECT_EQ (choosersOpened, 1);
    EXPECT_FALSE (component->getPlayer().isPlaying());
    // An empty result means the user cancelled; the loaded file stays, ready to play.
    component->chooserFinished ({});
    EXPECT_EQ (access->play().getButtonText(), "Play");
    EXPECT_EQ (access->status().getText(), "Press play!");

    component->buttonClicked (&access->play());
    EXPECT_TRUE (component->getPlayer().isPlaying());
    component->buttonClicked (&access->play());
    EXPECT_FALSE (component->getPlayer().isPlaying());
    EXPECT_EQ (access->play().getButtonText(), "Play");

    // A chosen file loads like a drop.
    component->chooserFinished ({ wav ("b.wav", 22050) });
    // The refused rate shows that a chosen file passes the same checks as a dropped one.
    EXPECT_EQ (access->status().getText(), "Bad sample rate or number of channels!");
}

TEST_F (MainComponentTest, ModeChangeReloadsOnlyWhileAFileIsLoaded)
{
    auto& fake = FakeEngineControl::get();
    const auto file = wav ("a.wav");

    // Loaded and stopped: the same file comes back with the new mode's
    // engine and stays stopped.
    component->loadAndShow (file);
    access->modes().setSelectedId (3, juce::sendNotificationSync);
    // One engine from the first load and one from the mode change. The live count of 1 below shows
    // that the old engine was destroyed rather than kept beside the new one.
    EXPECT_EQ (fake.created.load(), 2);
    EXPECT_EQ (fake.lastMode.load(), 2);
    EXPECT_EQ (fake.live.load(), 1);
    EXPECT_EQ (access->status().getText(), "Press play!");
    EXPECT_FALSE (component->getPlayer().isPlaying());

    // The new mode's engine fails: its error shows and nothing is loaded.
    fake.createStatus = 1000001;
    access->modes().setSelectedId (4, juce::sendNotificationSync);
    EXPECT_EQ (access->status().getText(), "Error initialising engine!");
    EXPECT_FALSE (component->getPlayer().isLoaded());
    EXPECT_FALSE (access->play().isEnabled());

    // Nothing loaded: another mode changes only the selector, for the next load.
    fake.createStatus = 0;
    access->modes().setSelectedId (2, juce::sendNotificationSync);
    // Still 2: the failed creation was not counted, and this mode change attempted no load.
    EXPECT_EQ (fake.created.load(), 2);
    EXPECT_FALSE (component->getPlayer().isLoaded());
    // The old error stays because nothing has been reloaded to replace it.
    EXPECT_EQ (access->status().getText(), "Error initialising engine!");
    component->loadAndShow (file);
    // Id 2, picked while nothing was loaded, takes effect here as mode 1.
    EXPECT_EQ (fake.lastMode.load(), 1);
    EXPECT_EQ (access->status().getText(), "Press play!");
}

TEST_F (MainComponentTest, HeaderTitleLogoAndHomePage)
{
    // The title shows the bare number in capitals, while the version text below keeps the "+fake"
    // suffix.
    EXPECT_EQ (access->title().getText(), "MORVATINE 9.8.7");
    EXPECT_EQ (access->subtitle().getText(), "SDK Demo");
    EXPECT_TRUE (access->about().getText().contains (juce::String (juce::Time::getCurrentTime().getYear())));
    EXPECT_TRUE (access->about().getText().containsIgnoreCase ("morvatine"));
    EXPECT_EQ (component->getVersionText(), "morvatine 9.8.7+fake");

    auto image = MainComponent::createLogoImage();
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 136);
    EXPECT_EQ (image.getHeight(), 136);
    auto logo = MainComponent::createLogoDrawable();
    ASSERT_NE (logo, nullptr);
    EXPECT_NEAR (logo->getDrawableBounds().getWidth(), 800.0f, 1.0f);
    EXPECT_NE (access->logo().getNormalImage(), nullptr);

    // Parsing the address lets the path and the query be checked apart from the host.
    const juce::URL page (MainComponent::homePageAddress());
    EXPECT_TRUE (MainComponent::homePageAddress().startsWith ("http://"));
    EXPECT_EQ (page.getSubPath(), "index.php");
    EXPECT_EQ (page.getParameterNames()[0], "page");
    EXPECT_EQ (page.getParameterValues()[0], "home");
    EXPECT_EQ (access->logo().getTooltip(), "launch : " + MainComponent::homePageAddress());

    access->logo().triggerClick(); // handled through the message loop
    EXPECT_TRUE (pumpMessagesUntil ([this] { return ! launched.isEmpty(); }));
    // A second launch posted with the first would have arrived by now.
    ASSERT_TRUE (pumpPendingMessages());
    // Stops the test on a wrong count, since the next line reads the first entry.
    ASSERT_EQ (launched.size(), 1);
    EXPECT_EQ (launched[0], MainComponent::homePageAddress());
}

TEST_F (MainComponentTest, LayoutAtTwoWindowSizes)
{
    // The first is the main window's opening size. The larger one tells distances fixed from the
    // right or bottom edge apart from plain constants.
    for (const auto size : { juce::Point<int> (620, 250), juce::Point<int> (1000, 500) })
    {
        SCOPED_TRACE (size.toString());
        component->setSize (size.x, size.y);
        const int w = size.x;
        const int h = size.y;

        // Buttons row: 30 high, 10 from the bottom, fixed widths and gaps.
        EXPECT_EQ (access->load().getBounds(), juce::Rectangle<int> (10, h - 40, 50, 30));
        // Each 50-pixel button is followed by a 20-pixel gap: 10 + 50 + 20 = 80, then 80 + 50 + 20
        // = 150.
        EXPECT_EQ (access->play().getBounds(), juce::Rectangle<int> (80, h - 40, 50, 30));
        EXPECT_EQ (access->rewind().getBounds(), juce::Rectangle<int> (150, h - 40, 50, 30));
        // The status line takes the fixed 250-pixel gap after the rewind button.
        EXPECT_EQ (access->status().getBounds(), juce::Rectangle<int> (200, h - 40, 250, 30));
        // The logo button sits at the right edge, 5 pixels taller upwards.
        EXPECT_EQ (access->logo().getBounds(), juce::Rectangle<int> (w - 110, h - 45, 100, 35));

        // Labels column 150 wide; controls take the rest.
        EXPECT_EQ (access->stretchLabel().getX(), 10);
        EXPECT_EQ (access->stretchLabel().getWidth(), 150);
        EXPECT_EQ (access->stretch().getX(), 160);
        EXPECT_EQ (access->stretch().getRight(), w - 10);
        // The 10-pixel margin plus the 70-pixel header row.
        EXPECT_EQ (access->stretch().getY(), 80);
        EXPECT_EQ (access->modes().getRight(), w - 10);
        // Keeps at least 10 pixels between the selector and the buttons row, which starts at h -
        // 40.
        EXPECT_LE (access->modes().getBottom(), h - 50);

        // Header row 70 high: picture 50 wide (drawn 5 pixels larger all
        // round but no lower), title then subtitle on its line.
        const auto box = access->header().getBoundingBox();
        EXPECT_FLOAT_EQ (box.topLeft.x, 5.0f);
        EXPECT_FLOAT_EQ (box.topLeft.y, 5.0f);
        // The 50-pixel picture column plus 5 pixels on either side.
        EXPECT_FLOAT_EQ (box.getWidth(), 60.0f);
        EXPECT_FLOAT_EQ (box.getHeight(), 70.0f);
        EXPECT_EQ (access->title().getX(), 60);
        EXPECT_EQ (access->title().getY(), 10);
        // The title's width depends on its text and font, so the subtitle's left edge is measured
        // from the title rather than given as a number.
        EXPECT_EQ (access->subtitle().getBounds(),
                   juce::Rectangle<int> (access->title().getRight() + 2, -8, w, 70));
        EXPECT_EQ (access->about().getBottom(), 80);
    }
}
} // namespace
