#include "morvatineDemoApplication.h"

morvatineDemoApplication::~morvatineDemoApplication()
{
    mainWindow.reset();
}

const juce::String morvatineDemoApplication::getApplicationName()
{
    return "MORVATINE_DEMO_3.4.5";
}

const juce::String morvatineDemoApplication::getApplicationVersion()
{
    return "0.1.0";
}

bool morvatineDemoApplication::moreThanOneInstanceAllowed()
{
    return true;
}

void morvatineDemoApplication::initialise (const juce::String&)
{
    mainWindow.reset();
    mainWindow = std::make_unique<MainWindow>();
}

void morvatineDemoApplication::shutdown()
{
    mainWindow.reset();
}

void morvatineDemoApplication::anotherInstanceStarted (const juce::String&)
{
}

void morvatineDemoApplication::systemRequestedQuit()
{
    juce::JUCEApplication::quit();
}

morvatineDemoApplication::MainWindow::MainWindow (EngineFactory factory, bool openAudioDevice)
    : juce::DocumentWindow ({}, juce::Colour (0xffd3d3d3), juce::DocumentWindow::allButtons, true)
{
    // Without a display (or before one is known) there is no primary display:
    // the window then has no upper size limit rather than a null dereference.
    int maxWidth = 32768;
    int maxHeight = 32768;
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    if (display != nullptr)
    {
        maxWidth = std::max (display->userArea.getWidth(), kMinWidth);
        maxHeight = std::max (display->userArea.getHeight(), kMinHeight);
        centreWithSize (kInitialWidth, kInitialHeight);
    }
    else
    {
        setBounds (0, 0, kInitialWidth, kInitialHeight);
    }
    setVisible (true);
    setResizable (true, true);
    setUsingNativeTitleBar (true);
    setResizeLimits (kMinWidth, kMinHeight, maxWidth, maxHeight);

    mainComponent = std::make_unique<MainComponent> (factory, openAudioDevice);
    titleText = juce::String ("morvatine ") + factory.versionText();
    setName (titleText);
    setContentNonOwned (mainComponent.get(), false);
}

morvatineDemoApplication::MainWindow::~MainWindow()
{
    // The content goes before the window's JUCE part, which must not keep a
    // pointer to it.
    clearContentComponent();
    mainComponent.reset();
}

void morvatineDemoApplication::MainWindow::closeButtonPressed()
{
    if (auto* app = juce::JUCEApplication::getInstance())
        app->systemRequestedQuit();
}
