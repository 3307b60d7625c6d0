#pragma once

namespace ui
{
    /**
        A knob bound to one parameter of the processor's tree, with a printed label
        over it, a value box under it, a hover text and a value bubble while
        dragging. An ID that names no parameter leaves the knob unbound.
    */
    class LabelledKnob : public juce::Component
    {
    public:
        LabelledKnob (juce::AudioProcessorValueTreeState& parameters, const juce::String& parameterID,
                      const juce::String& labelText, const juce::String& tooltip);
        ~LabelledKnob() override;

        void resized() override;

        /** Shows or hides the value box under the knob (shown unless switched off). */
        void setValueBoxShown (bool shouldBeShown);
        bool isValueBoxShown() const noexcept   { return valueBoxShown; }

        static constexpr int labelHeight = 13;
        static constexpr int valueBoxHeight = 14;

        Knob knob;
        juce::Label label;
        const juce::String parameterId;

    private:
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
        bool valueBoxShown = true;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LabelledKnob)
    };
}
