#pragma once

namespace ui
{
    /**
        A vertical fader bound to one parameter, with a live level meter beside its
        track, a band of the parameter's recent modulation over it and the value as
        text below. Flat in Night and Panel; printed scale, LED column, ridged cap and
        LCD readout in Vintage. A drag is one gesture from press to release; the
        default (Alt-click, double-click) and each wheel step are gestures of their own.
    */
    class Fader : public juce::Component,
                  public juce::SettableTooltipClient,
                  public Poller
    {
    public:
        explicit Fader (juce::RangedAudioParameter& parameter);
        ~Fader() override;

        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void mouseDoubleClick (const juce::MouseEvent&) override;
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
        void paint (juce::Graphics&) override;

        /** The modulation band's tracker rests with the window. */
        void restingChanged() override   { tracker.restingChanged(); }

        /** Where the value range runs, top (value 1) to bottom (value 0), and the
            left edge of the track, for the fader's present size. */
        struct Geometry
        {
            float travel, top, bottom, trackLeft;

            float yOf (float proportion) const noexcept   { return bottom - proportion * travel; }
        };

        Geometry geometry() const noexcept;

        /** The cap as it stands at the present value, and the readout's band (empty when
            hidden): the cap stays inside the fader and clear of the readout at every value. */
        juce::Rectangle<float> capBounds() const;
        juce::Rectangle<float> readoutBounds() const;

        /** The colour of the live-modulation line across the track, in the theme in use. */
        static juce::Colour modulationMark();

        /** The readout's height, and how far a cap reaches from the value line (Vintage's
            ridged cap, the taller, reaches 9 px) with a pixel to spare. */
        static constexpr float readoutHeight = 16.0f;
        static constexpr float capReach = 10.0f;

        /** The number of LEDs of the Vintage column for a travel. */
        static int ledsFor (float travel) noexcept;

        static constexpr float wheelStep = 0.02f;
        /** Wheel steps that end this close to either end land on it. */
        static constexpr float endTolerance = 1.0e-5f;

        juce::RangedAudioParameter& parameter;
        /** Fill, meter and LED colour; the owner repaints after setting it. */
        juce::Colour colour;
        /** The live level shown by the meter, in the parameter's plain units. */
        float meterValue = 0.0f;
        /** The value readout under the track; the owner repaints after setting it. */
        bool readoutShown = true;
        ModulationTracker tracker;

    private:
        void setProportion (float proportion);
        void setDefaultValue();
        void paintFlat (juce::Graphics&, const Geometry&, float yValue, float yMeter);
        void paintVintage (juce::Graphics&, const Geometry&, float yValue, float meter);
        void paintModulation (juce::Graphics&, const Geometry&);
        void paintReadout (juce::Graphics&, bool vintage);
        static juce::Rectangle<float> capAt (float trackLeft, float y, bool vintage) noexcept;

        juce::ParameterAttachment attachment;
        float dragStartValue = 0.0f;
        float dragStartY = 0.0f;
        bool dragging = false;
        bool fine = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Fader)
    };
}
