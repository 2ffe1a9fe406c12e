#pragma once

#include "EngineFactory.h"
#include "MainComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The JUCE application: one main window holding the main component. Takes no
// command line of its own and allows any number of instances.
//
// Message thread only. initialise creates the window (and with it the audio
// device); shutdown deletes it, which stops the audio before any file object
// goes.
class morvatineDemoApplication : public juce::JUCEApplication
{
public:
    morvatineDemoApplication() = default;
    ~morvatineDemoApplication() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;
    void systemRequestedQuit() override;

    // The document window: centred at 620 x 200, then held to at least
    // 620 x 250 and at most the primary display's user area; titled
    // "morvatine " and the engine's version. Does not own its content through
    // JUCE; the component member does.
    class MainWindow : public juce::DocumentWindow
    {
    public:
        static constexpr int kInitialWidth = 620;
        static constexpr int kInitialHeight = 200;
        static constexpr int kMinWidth = 620;
        static constexpr int kMinHeight = 250;

        explicit MainWindow (EngineFactory factory = EngineFactory::real(), bool openAudioDevice = true);
        ~MainWindow() override;

        void closeButtonPressed() override;

        MainComponent* getMainComponent() const noexcept { return mainComponent.get(); }
        const juce::String& getTitleText() const noexcept { return titleText; }

    private:
        std::unique_ptr<MainComponent> mainComponent;
        juce::String titleText;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
    };

private:
    std::unique_ptr<MainWindow> mainWindow;
};
