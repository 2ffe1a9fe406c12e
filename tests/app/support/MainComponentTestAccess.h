/*
 * Hands tests references to the component's own controls, so whatever a test sets or triggers
 * through them acts on the live component.
 */
#pragma once

#include "MainComponent.h"

// The tests' view of the main component's controls (a friend of it).
struct MainComponentTestAccess
{
    explicit MainComponentTestAccess (MainComponent& c) : mc (c) {}
    // Not owned: the component must outlive this object and the references taken through it.
    MainComponent& mc;
    juce::TextButton& play() { return mc.playButton; }
    juce::TextButton& load() { return mc.loadButton; }
    juce::TextButton& rewind() { return mc.rewindButton; }
    juce::Slider& pitch() { return mc.pitchSlider; }
    juce::Slider& stretch() { return mc.stretchSlider; }
    juce::Label& status() { return mc.statusLabel; }
    juce::Label& title() { return mc.titleLabel; }
    juce::Label& subtitle() { return mc.subtitleLabel; }
    juce::Label& about() { return mc.aboutLabel; }
    juce::Label& stretchLabel() { return mc.stretchLabel; }
    juce::ComboBox& modes() { return mc.modeBox; }
    juce::DrawableButton& logo() { return mc.logoButton; }
    juce::DrawableImage& header() { return mc.headerImage; }
    // A copy, so read it again after the status changes; without a colour set on the label,
    // findColour falls back to the look-and-feel's.
    juce::Colour statusColour() { return mc.statusLabel.findColour (juce::Label::textColourId); }
};
