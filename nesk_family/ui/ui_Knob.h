#pragma once

namespace ui
{
    /**
        A rotary slider with a Shift-fine mouse wheel and the modulation tracker from
        which the look and feel draws the knob's live modulation ring.
    */
    class Knob : public juce::Slider,
                 public Poller
    {
    public:
        Knob();
        ~Knob() override;

        /** Shift + wheel moves 0.015 of the travel per unit of delta, one gesture per
            event; anything else is the slider's own wheel. Ignored while a mouse
            button is down, so that no gesture opens inside a drag's gesture. */
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

        /** The ring's tracker rests with the window. */
        void restingChanged() override   { tracker.restingChanged(); }

        /** Fine wheel step, as a share of the knob's travel per unit of wheel delta. */
        static constexpr double fineWheelStep = 0.015;

        ModulationTracker tracker;

    private:
        juce::Time lastWheelTime;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Knob)
    };
}
