#pragma once

namespace ui
{
    /**
        Follows the live value of one modulated parameter for a knob or a fader.
        Every 33 ms it polls its source, keeps the latest value and the lowest and
        highest values of about the last 1.2 seconds (36 polls), and calls onChange
        when any of them moved. It polls only while it has a source and its
        component is not resting (see Poller), and skips a poll while its component
        or one of the component's parents is hidden.
    */
    class ModulationTracker : public juce::Timer
    {
    public:
        /** The component gates the polling by its visibility; it must outlive the tracker. */
        ModulationTracker (juce::Component& component, std::function<void()> onChange);
        ~ModulationTracker() override;

        /** Replaces the source: a callback returning the live value (0 to 1), or
            nothing while no modulation acts. A source starts the 33 ms polling,
            an empty callback stops it. */
        void setSource (std::function<std::optional<float>()> source);

        /** The component was put to rest or woken (its owner forwards Poller's call):
            stops polling, or polls at once and goes on. */
        void restingChanged();

        /** One poll. */
        void timerCallback() override;

        static constexpr int windowSize = 36;
        static constexpr int intervalMs = 33;

        std::function<void()> onChange;
        juce::Component& component;
        std::function<std::optional<float>()> valueSource;
        std::optional<float> latest;
        std::array<float, windowSize> window {};
        int count = 0;
        int next = 0;
        float lowest = 0.0f, highest = 0.0f;

    private:
        bool componentIsShowing() const;
        void followSource();

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModulationTracker)
    };
}
