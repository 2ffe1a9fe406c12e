// Linked into every app test program: JUCE's message manager and GUI support
// exist for the whole run, on the main thread (the message thread).
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
class JuceEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // Run as the app does: JUCE then sets Xlib up for threads and installs
        // its X error handlers (without them Xlib's default handler ends the
        // process on the first harmless BadAtom of a window-manager-less Xvfb).
        // The function is never called: there is no application object here.
        juce::JUCEApplicationBase::createInstance = []
        { return static_cast<juce::JUCEApplicationBase*> (nullptr); };
        juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }
    void TearDown() override { juce.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};

const auto* const registered = ::testing::AddGlobalTestEnvironment (new JuceEnvironment);
} // namespace
