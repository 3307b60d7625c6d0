#pragma once

namespace ui
{
    /** The Perform page's fifth knob, after the four macros: what it is bound to
        and what it is called. */
    struct PerformFifthKnob
    {
        juce::String parameterID, label, tooltip;
    };

    /**
        The Perform page: a display section at the top left, the joystick section at
        the top right and a row of knobs along the bottom (four macros and a fifth),
        each a framed section with its title. It owns what it shows; the owner hands
        it the display and attaches the processor's gesture recorder to `joystick`.
    */
    class PerformPage : public juce::Component
    {
    public:
        /** The instrument's own page: the display under "FM" and FM Depth as the
            fifth knob, under "MACROS & FM DEPTH". */
        PerformPage (juce::AudioProcessorValueTreeState& parameters, std::unique_ptr<juce::Component> display);

        /** A page with its titles and fifth knob given. Without a display the page
            shows a scope of its own (with no feed) in the display section. */
        PerformPage (juce::AudioProcessorValueTreeState& parameters, const juce::String& displayTitle,
                     std::unique_ptr<juce::Component> display, const PerformFifthKnob& fifthKnob,
                     const juce::String& knobTitle);

        ~PerformPage() override;

        void paint (juce::Graphics&) override;
        void resized() override;

        /** The standard fifth knob: FM Depth. */
        static PerformFifthKnob fmDepthKnob();

        static constexpr int macroCount = 4;

        PhosphorScope scope { {} };
        std::unique_ptr<juce::Component> display;
        Joystick joystick;
        std::array<std::unique_ptr<LabelledKnob>, macroCount> macros;
        LabelledKnob fmDepth;
        juce::Rectangle<int> scopeArea, joystickArea, macroArea;
        juce::String scopeTitle, macroTitle;

    private:
        /** What stands in the display section: the given display, else the own scope. */
        juce::Component& shownDisplay() noexcept;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PerformPage)
    };
}
