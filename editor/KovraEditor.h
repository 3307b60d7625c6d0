#pragma once

#include <nesk_family/nesk_family.h>

class KovraProcessor;

/** The instrument's editor window.
    It joins the shared look and feel, sets the user's theme and help choice, and
    shows the framework's generic list of every parameter until the panel is built. */
class KovraEditor : public juce::AudioProcessorEditor
{
public:
    explicit KovraEditor (KovraProcessor& processor);
    ~KovraEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** The instrument's finishing touch on the Vintage palette: greyed controls and
        dimmed pins at half opacity, printed menu headings, LED meters, LCD fields. */
    static void applyVintageCharacter (ui::Palette&);

    static constexpr const char* settingsName = "Kovra FM-1";

private:
    // First of all members: the shared look and feel is the framework's default
    // before the theme is read and before anything is built.
    juce::SharedResourcePointer<ui::DefaultLookAndFeel> lookAndFeel;
    std::unique_ptr<juce::GenericAudioProcessorEditor> parameterList;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KovraEditor)
};
