#pragma once

#include "AudioFilePlayer.h"
#include "DemoLook.h"
#include "EngineFactory.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// The main window's content: Load, Play and rewind buttons, stretch and pitch
// sliders, the mode selector, the status line, the header (picture, title,
// about line) and the logo button, over the audio file player.
//
// Message thread only. Holds the player by value, so the audio device opens
// when this component is built and closes when it goes. A file comes from the
// Load button's chooser or from a drop; load results show as status texts
// (black for ready and playing, red for errors). Slider moves keep
// stretch x pitch at 0.1 or above and are handed to the audio source for its
// next block; a mode change reloads the current file at the same position.
class MainComponent : public juce::Component,
                      public juce::Button::Listener,
                      public juce::FileDragAndDropTarget,
                      public juce::Slider::Listener,
                      public juce::ComboBox::Listener
{
public:
    static constexpr double kMinFactorProduct = 0.1;
    static constexpr float kRewindSeconds = 2.0f;

    explicit MainComponent (EngineFactory factory = EngineFactory::real(), bool openAudioDevice = true);
    ~MainComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    void buttonClicked (juce::Button* button) override;
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;
    void sliderValueChanged (juce::Slider* slider) override;
    void comboBoxChanged (juce::ComboBox* box) override;

    // Where the chooser's answer arrives; an empty list means it was cancelled.
    void chooserFinished (const juce::Array<juce::File>& results);
    // Loads a file as the chooser or a drop does, and shows the outcome.
    void loadAndShow (const juce::File& file);

    void showReady();
    void showPlaying();
    void showError (int code);

    static juce::String errorText (int code);
    static int modeFromComboId (int id);
    static int comboIdFromMode (int mode);
    static bool hasSupportedExtension (const juce::String& path);

    // The product floor: given both slider values and which one moved, the
    // (pitch, stretch) pair to hand over.
    struct Factors
    {
        double pitch;
        double stretch;
    };
    static Factors floorFactors (double pitch, double stretch, bool pitchMoved);

    // "morvatine " and the engine's version: the main window's title text.
    juce::String getVersionText() const;
    static juce::String homePageAddress();
    static std::unique_ptr<juce::Drawable> createLogoDrawable();
    static juce::Image createLogoImage();

    AudioFilePlayer& getPlayer() noexcept { return player; }

    // Opens the logo's web page; replaceable so that nothing launches a browser in tests.
    std::function<void (const juce::URL&)> urlLauncher;
    // Shows the file chooser, whose answer goes to chooserFinished; replaceable
    // so that tests answer in its place.
    std::function<void()> chooserLauncher;

private:
    friend struct MainComponentTestAccess;

    void openHomePage();
    void launchFileChooser();

    EngineFactory factory;

    juce::TextButton playButton { "Play" };
    juce::TextButton loadButton { "Load" };
    juce::TextButton rewindButton { "|<<" };
    juce::Slider pitchSlider { juce::Slider::LinearHorizontal, juce::Slider::TextBoxLeft };
    juce::Slider stretchSlider { juce::Slider::LinearHorizontal, juce::Slider::TextBoxLeft };
    juce::Label pitchLabel { {}, "Pitch Factor:" };
    juce::Label stretchLabel { {}, "Stretch Factor:" };
    juce::Label statusLabel;
    juce::Label redLabel;
    juce::Label modeLabel { {}, "Mode Selector:" };
    juce::ComboBox modeBox;
    DemoLook demoLook;
    juce::Label aboutLabel;
    juce::Label titleLabel;
    juce::Label subtitleLabel;
    juce::DrawableImage headerImage;
    std::unique_ptr<juce::Drawable> logoDrawable;
    juce::DrawableButton logoButton { {}, juce::DrawableButton::ImageFitted };
    AudioFilePlayer player;
    juce::File currentFile;
    std::unique_ptr<juce::FileChooser> chooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
