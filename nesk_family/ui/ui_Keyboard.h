#pragma once

namespace ui
{
    /**
        The on-screen keyboard: the framework's MIDI keyboard over the processor's
        keyboard state, horizontal, with all of its playing and key mapping. Only
        its drawing changes, and only in Vintage, where the keys are ivory and ink
        from the palette; the other themes draw exactly as the framework does.
        The framework's key polling rests with the window (see Poller).
    */
    class Keyboard : public juce::MidiKeyboardComponent,
                     public Poller
    {
    public:
        explicit Keyboard (juce::MidiKeyboardState& keyboardState);
        ~Keyboard() override;

        /** Stops the framework's key polling, or starts it again; keys that changed
            meanwhile are redrawn at its first tick. */
        void restingChanged() override;
        /** Whether the framework's key polling runs. */
        bool isPolling() const;

        /** The framework's own interval for its key polling (20 times a second). */
        static constexpr int pollIntervalMs = 50;

        void drawUpDownButton (juce::Graphics&, int w, int h, bool isMouseOver,
                               bool isButtonPressed, bool movesOctavesUp) override;
        void drawWhiteNote (int midiNote, juce::Graphics&, juce::Rectangle<float> area, bool isDown, bool isOver,
                            juce::Colour lineColour, juce::Colour textColour) override;
        void drawBlackNote (int midiNote, juce::Graphics&, juce::Rectangle<float> area, bool isDown, bool isOver,
                            juce::Colour noteFillColour) override;

        /** A white key's label, except where an octave button covers part of the key:
            drawWhiteNote then prints it in the key's uncovered part, or not at all. */
        juce::String getWhiteNoteText (int midiNote) override;

        /** Where a white key's label is printed: the key less its left line and bottom
            margin, and less any part an octave button covers; empty for a key without a
            label, and for a covered key whose label does not fit in what is left of it. */
        juce::Rectangle<float> labelArea (int midiNote);

        /** The octave buttons that are showing, in the keyboard's coordinates. */
        std::vector<juce::Rectangle<float>> octaveButtonAreas() const;

    private:
        bool isCovered (juce::Rectangle<float> key) const;
        juce::Rectangle<float> labelAreaIn (int midiNote, juce::Rectangle<float> key);
        juce::Font labelFont() const;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Keyboard)
    };
}
