#pragma once

namespace ui
{
    /**
        A small screen with one cycle of an LFO's waveform and, while the LFO runs,
        a dot at the right edge at its present output. The owner supplies the
        waveform, a key that changes whenever the waveform does, and the live value;
        the view polls the key and the value every 33 ms while it is visible and
        not resting (see Poller), and repaints only when one of them moved. Clicks
        pass through it.
    */
    class LfoView : public juce::Component,
                    public juce::Timer,
                    public Poller
    {
    public:
        LfoView();
        ~LfoView() override;

        void visibilityChanged() override;
        void restingChanged() override;
        void paint (juce::Graphics&) override;
        void timerCallback() override;

        static constexpr int intervalMs = 33;
        /** The smallest move of the live value that is redrawn. */
        static constexpr float valueTolerance = 0.01f;

        /** The waveform at a phase from 0 to 1, from -1 to +1. */
        std::function<float (double)> shapeAt;
        /** Changes whenever shapeAt would draw a different curve. */
        std::function<int()> shapeKey;
        /** The LFO's output from -1 to +1, or nothing while it is not running. */
        std::function<std::optional<float>()> liveValue;
        juce::Colour waveColour { 0xff5fbf8f };

        /** What the view last drew. */
        int lastKey = -1;
        std::optional<float> lastValue;

    private:
        void poll();
        void followVisibility();

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LfoView)
    };
}
