#pragma once

namespace ui
{
    /**
        The on-screen keyboard: the framework's MIDI keyboard over the processor's
        keyboard state, horizontal, with all of its playing and key mapping. Only
        its drawing changes, and only in Vintage, where the keys are ivory and ink
        from the palette; the other themes draw exactly as the framework does.
    */
    class Keyboard : public juce::MidiKeyboardComponent
    {
    public:
        explicit Keyboard (juce::MidiKeyboardState& keyboardState);
        ~Keyboard() override;

        void drawUpDownButton (juce::Graphics&, int w, int h, bool isMouseOver,
                               bool isButtonPressed, bool movesOctavesUp) override;
        void drawWhiteNote (int midiNote, juce::Graphics&, juce::Rectangle<float> area, bool isDown, bool isOver,
                            juce::Colour lineColour, juce::Colour textColour) override;
        void drawBlackNote (int midiNote, juce::Graphics&, juce::Rectangle<float> area, bool isDown, bool isOver,
                            juce::Colour noteFillColour) override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Keyboard)
    };
}
