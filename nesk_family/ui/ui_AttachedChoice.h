#pragma once

namespace ui
{
    /**
        A drop-down choice box bound to a choice parameter: the position of the
        selected entry (headings not counted) is the parameter's choice, a selection
        is one complete gesture, and a parameter change moves the selection. Item
        IDs count from 1. While its list is open, only a pick changes it (see
        ChoiceBox). The box needs exactly as many entries as the parameter has
        choices. An ID that names no parameter leaves a plain, unbound box.
    */
    class AttachedChoice : public ChoiceBox
    {
    public:
        /** Entries grouped under a heading (an empty heading adds none). */
        struct Section
        {
            juce::String heading;
            juce::StringArray items;
        };

        /** A flat list: every string is an entry, empty ones included. */
        AttachedChoice (juce::AudioProcessorValueTreeState& parameters, const juce::String& parameterID,
                        const juce::StringArray& items, const juce::String& tooltip);

        /** Entries under headings; the IDs run on across sections, and an empty item
            text adds no entry but still takes its ID. */
        AttachedChoice (juce::AudioProcessorValueTreeState& parameters, const juce::String& parameterID,
                        const std::vector<Section>& sections, const juce::String& tooltip);

        ~AttachedChoice() override;

        /** The ID the box was built for, bound or not. */
        const juce::String parameterId;

    private:
        void attach (juce::AudioProcessorValueTreeState&, const juce::String& parameterID, const juce::String& tooltip);

        std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> attachment;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AttachedChoice)
    };
}
