#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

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

private:
    juce::GenericAudioProcessorEditor parameterList;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KovraEditor)
};
