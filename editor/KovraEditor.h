#pragma once

#include <nesk_family/nesk_family.h>

class KovraProcessor;

/** The instrument's editor window.
    Placeholder until the instrument's panel is built: the framework's generic
    editor lists every parameter. */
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

private:
    juce::GenericAudioProcessorEditor parameterList;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KovraEditor)
};
