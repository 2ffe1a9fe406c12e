// Linked into every app test program: JUCE's message manager and GUI support
// exist for the whole run, on the main thread (the message thread).
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
class JuceEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { juce.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};

const auto* const registered = ::testing::AddGlobalTestEnvironment (new JuceEnvironment);
} // namespace
