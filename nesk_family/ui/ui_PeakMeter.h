#pragma once

namespace ui
{
    /**
        The header's stereo output meter: two bars side by side, left and right,
        each showing a level from 0 (silence) to 1 (full scale). The owner writes
        the levels and repaints; the meter has no timer. Vintage draws columns of
        LED segments, the other themes gradient bars in dark tracks.
    */
    class PeakMeter : public juce::Component,
                      public juce::SettableTooltipClient
    {
    public:
        PeakMeter();
        ~PeakMeter() override;

        void paint (juce::Graphics&) override;

        /** How many LED segments a Vintage bar of this height has. */
        static int segmentsFor (float height) noexcept;

        float left = 0.0f, right = 0.0f;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PeakMeter)
    };
}
