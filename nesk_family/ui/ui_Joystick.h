#pragma once

namespace dv { class JoystickRecorder; }

namespace ui
{
    /**
        The Perform page's X/Y pad: a ball on a stick over a square plate, bound to
        two parameters that run from -1 to +1. Each press moves both in one host
        gesture; Shift drags finely, Alt-click and double-click centre the stick.
        A short fading trail follows the ball.

        Given the processor's gesture recorder, it grows REC, PLAY and SYNC buttons
        that flip the recorder's switches, draws the recorded gesture, and shows the
        played-back position while the loop runs. The recorder does the recording
        and playing on the audio thread; this only sets switches and reads state.
    */
    class Joystick : public juce::Component,
                     public juce::SettableTooltipClient,
                     public juce::Timer,
                     public Poller
    {
    public:
        /** Binds to two parameters of the tree; if either is missing the pad is inert. */
        Joystick (juce::AudioProcessorValueTreeState& parameters,
                  const juce::String& xParameterID, const juce::String& yParameterID);
        ~Joystick() override;

        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void mouseDoubleClick (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;
        void resized() override;

        /** Follows the parameters (or the recorder's playback), the recorder's state
            and the trail; repaints only while something moves. */
        void timerCallback() override;
        /** Rests with the window; woken, it catches up at once. */
        void restingChanged() override;

        /** The IDs of the two parameters the pad moves, X then Y; empty while it is inert. */
        juce::StringArray parameterIds() const;

        /** Connects the recorder and its buttons. Called once, after construction. */
        void setRecorder (dv::JoystickRecorder*);

        /** Where the pad, the plate and the stick's travel lie for the present size. */
        struct Geometry
        {
            float padHeight, plateX, plateY, plateSide;
            float travelLeft, travelTop, travel;

            juce::Point<float> centre() const noexcept    { return { travelLeft + travel / 2.0f, travelTop + travel / 2.0f }; }
            juce::Point<float> toScreen (juce::Point<float> position) const noexcept;
            /** A mouse point as a position, each axis limited to -1..+1; needs travel > 0. */
            juce::Point<float> toPosition (juce::Point<float> mouse) const noexcept;
        };

        Geometry geometry() const noexcept;

        /** Where the X and Y readout is printed: a strip under the travel square's grid and
            over the plate's lower edge, in the readout font. Split, X stands at the strip's
            left end and Y at its right; otherwise they stand as one line from the left. */
        struct ReadoutLayout
        {
            juce::Rectangle<float> strip;
            juce::Font font;
            bool split = false;
        };

        ReadoutLayout readoutLayout() const;

        /** "X " or "Y " and the value with two decimals. */
        static juce::String readoutText (float value, bool vertical);

        /** The widest one-line readout, and the least room between split halves. */
        static constexpr const char* sampleReadout = "X -0.00   Y -0.00";
        static constexpr float readoutGap = 6.0f;

        juce::Point<float> getPosition() const noexcept                       { return position; }
        const std::deque<juce::Point<float>>& getTrail() const noexcept       { return trail; }
        const std::vector<juce::Point<float>>& getRecordedPath() const noexcept   { return recordedPath; }

        static constexpr int maxTrail = 14;
        static constexpr int maxPathPoints = 256;
        static constexpr int buttonStrip = 26;
        static constexpr int framePeriodMs = 33;

        juce::TextButton recButton { "REC" }, playButton { "PLAY" }, syncButton { "SYNC" };

    private:
        bool isBound() const noexcept    { return xParameter != nullptr && yParameter != nullptr; }
        juce::Point<float> parameterValues() const;
        void setBoth (juce::Point<float> value);
        void beginGesture();
        void endGesture();
        void copyRecording();

        juce::RangedAudioParameter* xParameter = nullptr;
        juce::RangedAudioParameter* yParameter = nullptr;
        juce::Point<float> position, dragStartValue, dragStartMouse;
        std::deque<juce::Point<float>> trail;
        dv::JoystickRecorder* recorder = nullptr;
        std::vector<juce::Point<float>> recordedPath;
        int lastRevision = -1;
        bool gestureOpen = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Joystick)
    };
}
