#pragma once

namespace ui
{
    /**
        A text button that toggles a boolean parameter: it shows on while the value
        is at least 0.5, and a click sets 1 or 0 as one complete gesture. It lights
        in its on colour. An ID that names no parameter leaves a plain toggle.
    */
    class AttachedToggle : public juce::TextButton
    {
    public:
        AttachedToggle (juce::AudioProcessorValueTreeState& parameters, const juce::String& parameterID,
                        const juce::String& buttonText, juce::Colour onColour, const juce::String& tooltip);
        ~AttachedToggle() override;

        /** The ID the button was built for, bound or not. */
        const juce::String parameterId;

    private:
        std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> attachment;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AttachedToggle)
    };
}
