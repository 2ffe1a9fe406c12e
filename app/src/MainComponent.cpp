/*
 * Builds and lays out the demo's window content and turns widget events into calls on one audio
 * file player. A chosen file, a dropped file and a mode change all end in the player's loadFile,
 * and its result decides which of showReady, showPlaying and showError runs. Those three set the
 * status text, the Play button's caption and the enabled state of Play and rewind together, so the
 * controls agree with each other. Pitch, stretch and mode are read back from the widgets at each
 * load, and currentFile is kept so that a mode change can load the same file again.
 */
#include "MainComponent.h"

#include "TrvAppResources.h"

#include <cmath>

namespace
{
const juce::Colour kTextBlack (0xff000000);
const juce::Colour kErrorRed (0xffff0000);
} // namespace

MainComponent::MainComponent (EngineFactory engineFactory, bool openAudioDevice)
    : urlLauncher ([] (const juce::URL& url)
                   { (void) url.launchInDefaultBrowser(); }),
      chooserLauncher ([this]
                       { launchFileChooser(); }),
      factory (engineFactory),
      player (engineFactory, openAudioDevice)
{
    // The desktop does not own this look, which is a member here, so the destructor has to take it
    // back before the member goes.
    juce::Desktop::getInstance().setDefaultLookAndFeel (&demoLook);

    addAndMakeVisible (loadButton);
    loadButton.addListener (this);

    addAndMakeVisible (playButton);
    playButton.addListener (this);
    // Play and rewind stay off until a load succeeds and showReady turns them on.
    playButton.setEnabled (false);

    addAndMakeVisible (rewindButton);
    rewindButton.addListener (this);
    rewindButton.setEnabled (false);

    addAndMakeVisible (pitchSlider);
    pitchSlider.setRange (0.25, 4.0, 0.01);
    // Puts 1.0, no change, in the middle of the travel: the left half covers 0.25 to 1 and the
    // right half 1 to 4.
    pitchSlider.setSkewFactorFromMidPoint (1.0);
    pitchSlider.setValue (1.0);
    pitchSlider.setColour (juce::Slider::textBoxTextColourId, kTextBlack);
    pitchSlider.addListener (this);
    addAndMakeVisible (pitchLabel);

    addAndMakeVisible (stretchSlider);
    stretchSlider.setRange (0.1, 10.0, 0.01);
    // Same idea with a wider range: 0.1 to 1 on the left half, 1 to 10 on the right.
    stretchSlider.setSkewFactorFromMidPoint (1.0);
    stretchSlider.setValue (1.0);
    stretchSlider.setColour (juce::Slider::textBoxTextColourId, kTextBlack);
    stretchSlider.addListener (this);
    addAndMakeVisible (stretchLabel);

    addAndMakeVisible (statusLabel);
    statusLabel.setJustificationType (juce::Justification::centred);

    addAndMakeVisible (redLabel);
    redLabel.setJustificationType (juce::Justification::centred);
    redLabel.setColour (juce::Label::textColourId, kErrorRed);

    addAndMakeVisible (modeLabel);
    // The ids are the engine's mode numbers plus one, because a ComboBox keeps id 0 for "nothing
    // selected". modeFromComboId undoes the shift, so the order of these items matters.
    modeBox.addItem ("pro", 1);
    modeBox.addItem ("efficient", 2);
    modeBox.addItem ("mobile", 3);
    modeBox.addItem ("fejolin monophonic", 4);
    modeBox.setSelectedId (1);
    addAndMakeVisible (modeBox);
    modeBox.addListener (this);

    const juce::String version (factory.versionText());
    // The title drops everything from the first '+': "x+y" shows as "x". Without a '+' the index
    // is -1 and the whole text is used.
    const int plus = version.indexOfChar ('+');
    titleLabel.setText ("MORVATINE " + (plus >= 0 ? version.substring (0, plus) : version), juce::dontSendNotification);
    titleLabel.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), 24.0f, juce::Font::plain));
    addAndMakeVisible (titleLabel);

    subtitleLabel.setText ("SDK Demo", juce::dontSendNotification);
    subtitleLabel.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), 24.0f, juce::Font::plain));
    addAndMakeVisible (subtitleLabel);

    // The year is the local clock's at start-up.
    aboutLabel.setText (juce::String (juce::CharPointer_UTF8 ("\xc2\xa9 ")) + juce::String (juce::Time::getCurrentTime().getYear()) + " the morvatine project, GPL-3.0-or-later",
                        juce::dontSendNotification);
    addAndMakeVisible (aboutLabel);

    logoDrawable = createLogoDrawable();
    logoButton.setImages (logoDrawable.get());
    logoButton.onClick = [this]
    { openHomePage(); };
    logoButton.setTooltip ("launch : " + homePageAddress());
    addAndMakeVisible (logoButton);

    headerImage.setImage (createLogoImage());
    headerImage.setOverlayColour (kTextBlack);
    addAndMakeVisible (headerImage);

    // Has to come last: the size change calls resized() at once, and that measures the title's
    // text in the title's font.
    setSize (300, 300);
}

MainComponent::~MainComponent()
{
    // Any chooser still open must not call back into a dead component.
    chooser.reset();
    // The default look is shared by the whole process, so it is reset only while it is still ours;
    // a look that somebody else installed later stays. Passing nullptr brings back JUCE's built-in
    // one.
    if (&juce::Desktop::getInstance().getDefaultLookAndFeel() == &demoLook)
        juce::Desktop::getInstance().setDefaultLookAndFeel (nullptr);
}

// Keeps the full version text, including the part after a '+' that the title label cuts off.
juce::String MainComponent::getVersionText() const
{
    return juce::String ("morvatine ") + factory.versionText();
}

// Feeds both the tooltip and the click, so the address shown is the one opened.
juce::String MainComponent::homePageAddress()
{
    return "http://morvatine.example.org/index.php?page=home";
}

// Parses the embedded SVG text and hands ownership of the new drawable to the caller. The result
// is null when the text is not well-formed XML.
std::unique_ptr<juce::Drawable> MainComponent::createLogoDrawable()
{
    const juce::String svgText = juce::String::fromUTF8 (TrvAppResources::morvatine_logo_svg,
                                                         TrvAppResources::morvatine_logo_svgSize);
    juce::XmlDocument document (svgText);
    const auto xml = document.getDocumentElement();
    if (xml == nullptr)
        return nullptr;
    return juce::Drawable::createFromSVG (*xml);
}

juce::Image MainComponent::createLogoImage()
{
    // The false makes the stream read the embedded bytes in place instead of copying them, which
    // works because that data outlives this local stream.
    juce::MemoryInputStream stream (TrvAppResources::header_forms_png,
                                    static_cast<size_t> (TrvAppResources::header_forms_pngSize),
                                    false);
    juce::PNGImageFormat png;
    return png.decodeImage (stream);
}

void MainComponent::openHomePage()
{
    // The launcher is a public member that can be replaced or emptied, and calling an empty
    // std::function would throw.
    if (urlLauncher)
        urlLauncher (juce::URL (homePageAddress()));
}

void MainComponent::launchFileChooser()
{
    // Modal loops are off: the chooser answers asynchronously and is kept
    // alive as a member until then.
    chooser = std::make_unique<juce::FileChooser> ("Please select an audio file...", juce::File(), "*.wav;*.aif;*.aiff; *.mp3");
    // The answer can arrive after this component has gone. The safe pointer is null by then, and
    // the answer is dropped.
    juce::Component::SafePointer<MainComponent> safeThis (this);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [safeThis] (const juce::FileChooser& fc)
                          {
                              if (safeThis != nullptr)
                                  safeThis->chooserFinished (fc.getResults());
                          });
}

void MainComponent::paint (juce::Graphics& g)
{
    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());
    // Runs diagonally, from white in the bottom left corner to light grey in the top right.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffffffff), 0.0f, h, juce::Colour (0xffeaeaea), w, 0.0f, false));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 2.0f);
}

// Nests flex boxes into one column: a header of 70, the sliders and mode row, a gap of 10 and a
// button row of 30. At the constructor's 300 by 300 the area inside the margins is 280 by 280,
// which leaves 170 for the middle row. A FlexItem only points at the box it wraps, so the local
// boxes must live until performLayout has run.
void MainComponent::resized()
{
    using juce::FlexBox;
    using juce::FlexItem;

    auto box = [] (FlexBox::Direction direction)
    {
        FlexBox b;
        b.flexDirection = direction;
        b.flexWrap = FlexBox::Wrap::noWrap;
        b.alignContent = FlexBox::AlignContent::stretch;
        b.alignItems = FlexBox::AlignItems::stretch;
        b.justifyContent = FlexBox::JustifyContent::flexStart;
        return b;
    };
    // Items made this way share the space left over in equal parts.
    auto grow = [] (FlexItem item)
    { return item.withFlex (1.0f, 1.0f, 0.0f); };
    // Items made this way keep the width or height they are given and do not grow, but their
    // shrink factor of 1 lets them give way when the row is too small.
    auto fixed = [] (FlexItem item)
    { return item.withFlex (0.0f, 1.0f, 0.0f); };

    FlexBox titleColumn = box (FlexBox::Direction::column);
    // The subtitle is placed from the title label's right edge further down, so the label gets the
    // measured width of its text. Rounding up keeps the last fraction of a pixel.
    const float titleWidth = std::ceil (titleLabel.getFont().getStringWidthFloat (titleLabel.getText()));
    titleColumn.items.add (grow (FlexItem (titleLabel).withWidth (titleWidth)));
    titleColumn.items.add (grow (FlexItem (aboutLabel)));

    FlexBox headerRow = box (FlexBox::Direction::row);
    headerRow.items.add (fixed (FlexItem (headerImage).withWidth (50.0f)));
    headerRow.items.add (grow (FlexItem (titleColumn)));

    // Must mirror controlsColumn item by item (50, gap, 50, gap, 35, gap), or the labels no longer
    // line up with their controls. With a height of 170 the fixed items take 135, and each gap
    // gets a third of the remaining 35.
    FlexBox labelsColumn = box (FlexBox::Direction::column);
    labelsColumn.items.add (fixed (FlexItem (stretchLabel).withHeight (50.0f)));
    labelsColumn.items.add (grow (FlexItem()));
    labelsColumn.items.add (fixed (FlexItem (pitchLabel).withHeight (50.0f)));
    labelsColumn.items.add (grow (FlexItem()));
    labelsColumn.items.add (fixed (FlexItem (modeLabel).withHeight (35.0f)));
    labelsColumn.items.add (grow (FlexItem()));

    FlexBox controlsColumn = box (FlexBox::Direction::column);
    controlsColumn.items.add (fixed (FlexItem (stretchSlider).withHeight (50.0f)));
    controlsColumn.items.add (grow (FlexItem()));
    controlsColumn.items.add (fixed (FlexItem (pitchSlider).withHeight (50.0f)));
    controlsColumn.items.add (grow (FlexItem()));
    controlsColumn.items.add (fixed (FlexItem (modeBox).withHeight (35.0f)));
    controlsColumn.items.add (grow (FlexItem()));

    FlexBox middleRow = box (FlexBox::Direction::row);
    middleRow.items.add (fixed (FlexItem (labelsColumn).withWidth (150.0f)));
    middleRow.items.add (grow (FlexItem (controlsColumn)));

    // The fixed widths add up to 540, so a narrower row, such as the 280 of the initial size,
    // shrinks its items.
    FlexBox buttonsRow = box (FlexBox::Direction::row);
    buttonsRow.items.add (fixed (FlexItem (loadButton).withWidth (50.0f)));
    buttonsRow.items.add (fixed (FlexItem().withWidth (20.0f)));
    buttonsRow.items.add (fixed (FlexItem (playButton).withWidth (50.0f)));
    buttonsRow.items.add (fixed (FlexItem().withWidth (20.0f)));
    buttonsRow.items.add (fixed (FlexItem (rewindButton).withWidth (50.0f)));
    // Index of the status gap in buttonsRow.items: load, gap, play, gap and rewind take 0 to 4.
    // Adding or removing an item before it means changing this number.
    constexpr int kStatusGap = 5;
    buttonsRow.items.add (fixed (FlexItem().withWidth (250.0f)));
    // Takes up spare width, which pushes the logo to the right edge.
    buttonsRow.items.add (grow (FlexItem()));
    buttonsRow.items.add (fixed (FlexItem (logoButton).withWidth (100.0f)));

    constexpr float kHeaderHeight = 70.0f;
    FlexBox mainColumn = box (FlexBox::Direction::column);
    mainColumn.items.add (fixed (FlexItem (headerRow).withHeight (kHeaderHeight)));
    mainColumn.items.add (grow (FlexItem (middleRow)));
    mainColumn.items.add (fixed (FlexItem().withHeight (10.0f)));
    mainColumn.items.add (fixed (FlexItem (buttonsRow).withHeight (30.0f)));

    const auto area = getLocalBounds().reduced (10).toFloat();
    // Sets the components' bounds and fills in currentBounds of the items, nested ones included.
    // The adjustments below read both, so they have to follow it.
    mainColumn.performLayout (area);

    // Lets the picture reach into the margin: its slot of 50 by 70 at (10, 10) becomes 60 by 70 at
    // (5, 5).
    headerImage.setBoundingBox (headerImage.getBounds().toFloat().expanded (5.0f).withTrimmedBottom (10.0f));
    // withTop keeps the bottom edge, so the button grows upwards by 5 pixels instead of moving.
    logoButton.setBounds (logoButton.getBounds().withTop (logoButton.getY() - 5));

    // Item 0 is the header row, which starts at y 10 and is 70 high. The subtitle therefore runs
    // from y -8 to 62, and its middle, 27, falls beside that of the title label, which fills the
    // header's upper half from 10 to 45. The excess width is clipped by this component.
    const auto headerBounds = mainColumn.items.getReference (0).currentBounds;
    subtitleLabel.setBounds (titleLabel.getRight() + 2, juce::roundToInt (2.0f - headerBounds.getY()), getWidth(), juce::roundToInt (headerBounds.getHeight()));

    // The status line takes the buttons row's fixed gap after the rewind
    // button, so it is seen without moving any other control. The gap's
    // bounds are turned into pixels the way the layout places components.
    const auto gap = buttonsRow.items.getReference (kStatusGap).currentBounds;
    statusLabel.setBounds (juce::Rectangle<int>::leftTopRightBottom (static_cast<int> (gap.getX()), static_cast<int> (gap.getY()), static_cast<int> (gap.getRight()), static_cast<int> (gap.getBottom())));
}

// Turns a failed load's result into the status text; a code outside 1 to 3 gives an empty text.
juce::String MainComponent::errorText (int code)
{
    switch (code)
    {
        case 1:
            return "Bad sample rate or number of channels!";
        case 2:
            return "File not readable! Try another file.";
        case 3:
            return "Error initialising engine!";
        default:
            return {};
    }
}

// Id 4 gives mode 3. Ids outside 1 to 4, including 0 for no selection, fall back to mode 0.
int MainComponent::modeFromComboId (int id)
{
    return (id >= 1 && id <= 4) ? id - 1 : 0;
}

// Inverse of modeFromComboId for modes 0 to 3; it does no range check of its own.
int MainComponent::comboIdFromMode (int mode)
{
    return mode + 1;
}

// Judges by the end of the name alone, ignoring case, so "take.WAV" passes whatever the file
// holds.
bool MainComponent::hasSupportedExtension (const juce::String& path)
{
    return path.endsWithIgnoreCase (".wav") || path.endsWithIgnoreCase (".aif") || path.endsWithIgnoreCase (".aiff");
}

MainComponent::Factors MainComponent::floorFactors (double pitch, double stretch, bool pitchMoved)
{
    if (stretch * pitch < kMinFactorProduct)
    {
        if (pitchMoved)
            return { kMinFactorProduct / stretch + 0.01, stretch };
        return { pitch, kMinFactorProduct / pitch + 0.01 };
    }
    return { pitch, stretch };
}

// Serves for a fresh load and for a pause alike, as both leave a file waiting for Play.
void MainComponent::showReady()
{
    statusLabel.setColour (juce::Label::textColourId, kTextBlack);
    statusLabel.setText ("Press play!", juce::sendNotification);
    playButton.setButtonText ("Play");
    playButton.setEnabled (true);
    rewindButton.setEnabled (true);
}

void MainComponent::showPlaying()
{
    statusLabel.setColour (juce::Label::textColourId, kTextBlack);
    statusLabel.setText ("Move the sliders!", juce::sendNotification);
    playButton.setButtonText ("Pause");
    playButton.setEnabled (true);
    rewindButton.setEnabled (true);
}

// Switches Play and rewind off until showReady or showPlaying runs again; a code without a text
// still does this.
void MainComponent::showError (int code)
{
    statusLabel.setColour (juce::Label::textColourId, kErrorRed);
    statusLabel.setText (errorText (code), juce::sendNotification);
    playButton.setButtonText ("Play");
    playButton.setEnabled (false);
    rewindButton.setEnabled (false);
}

void MainComponent::loadAndShow (const juce::File& file)
{
    // Stored before the outcome is known, so after a failure it names the file last tried.
    currentFile = file;
    const int mode = modeFromComboId (modeBox.getSelectedId());
    // The factors come from the sliders, so a new file starts with what the window shows. The
    // final argument is false here and true for a mode change, which keeps the position.
    const int result = player.loadFile (currentFile, static_cast<float> (pitchSlider.getValue()), static_cast<float> (stretchSlider.getValue()), mode, false);
    if (result == AudioFilePlayer::kLoaded)
        showReady();
    else
        showError (result);
}

void MainComponent::chooserFinished (const juce::Array<juce::File>& results)
{
    // The chooser's window lay over ours; on some window systems nothing asks
    // for the uncovered area until the mouse moves over it.
    if (auto* top = getTopLevelComponent())
        top->repaint();

    if (results.isEmpty())
    {
        // Cancelled: the Load button stopped playback, so the controls must
        // say so.
        if (player.isLoaded())
            showReady();
        // With nothing loaded, the status line and the buttons stay as they were.
        return;
    }
    loadAndShow (results.getFirst());
}

void MainComponent::buttonClicked (juce::Button* button)
{
    if (button == &loadButton)
    {
        // Stops before the user has chosen anything, and cancelling does not start playback again.
        player.stop();
        if (chooserLauncher)
            chooserLauncher();
    }
    else if (button == &playButton)
    {
        if (! player.isLoaded())
            return;
        // One button toggles: the player's state, not the caption, decides which way.
        if (player.isPlaying())
        {
            showReady();
            player.stop();
        }
        else
        {
            showPlaying();
            player.start();
        }
    }
    else if (button == &rewindButton)
    {
        player.rewind (kRewindSeconds);
    }
}

bool MainComponent::isInterestedInFileDrag (const juce::StringArray& files)
{
    // Looks at the first file only, because filesDropped loads only that one.
    return ! files.isEmpty() && hasSupportedExtension (files[0]);
}

void MainComponent::filesDropped (const juce::StringArray& files, int, int)
{
    if (files.isEmpty())
        return;
    loadAndShow (juce::File (files[0]));
}

// Hands the player a pair that respects the floor and corrects the moved slider when floorFactors
// raised its value.
void MainComponent::sliderValueChanged (juce::Slider* slider)
{
    if (slider != &pitchSlider && slider != &stretchSlider)
        return;

    const double p = pitchSlider.getValue();
    const double s = stretchSlider.getValue();
    const bool pitchMoved = slider == &pitchSlider;
    const Factors f = floorFactors (p, s, pitchMoved);
    // Written back without a notification, which would otherwise call this method again for its
    // own correction.
    if (pitchMoved && f.pitch != p)
        pitchSlider.setValue (f.pitch, juce::dontSendNotification);
    else if (! pitchMoved && f.stretch != s)
        stretchSlider.setValue (f.stretch, juce::dontSendNotification);

    // Passes the unrounded pair: at stretch 0.3 the player gets a pitch of 0.3433 while the slider
    // snaps to 0.34.
    player.setPitchAndStretch (static_cast<float> (f.pitch), static_cast<float> (f.stretch));
}

void MainComponent::comboBoxChanged (juce::ComboBox* box)
{
    // With nothing loaded the new mode simply waits for the next load.
    if (box != &modeBox || ! player.isLoaded())
        return;

    // Has to be asked before loadFile, which may change the playing state; the branches below
    // restore it.
    const bool wasPlaying = player.isPlaying();
    const int result = player.loadFile (currentFile, static_cast<float> (pitchSlider.getValue()), static_cast<float> (stretchSlider.getValue()), modeFromComboId (modeBox.getSelectedId()), true);
    if (result != AudioFilePlayer::kLoaded)
    {
        showError (result);
        return;
    }
    if (wasPlaying)
    {
        showPlaying();
        player.start();
    }
    else
    {
        showReady();
        player.stop();
    }
}
