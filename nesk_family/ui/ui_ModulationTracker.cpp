/*
 * ModulationTracker polls its source on a timer that setSource and restingChanged start or stop.
 * It keeps the latest value and a ring of recent values. It calls onChange only when the value
 * came or went, or when the latest value, the ring's lowest or its highest moved by more than
 * 0.001.
 */
namespace ui
{
    ModulationTracker::ModulationTracker (juce::Component& c, std::function<void()> changed)
        : onChange (std::move (changed)), component (c)
    {
    }

    ModulationTracker::~ModulationTracker()
    {
        // The timer must be dead before the callbacks it calls go.
        stopTimer();
    }

    void ModulationTracker::setSource (std::function<std::optional<float>()> source)
    {
        valueSource = std::move (source);
        followSource();
    }

    void ModulationTracker::followSource()
    {
        if (valueSource && ! isResting (component))
            startTimer (intervalMs);
        else
            stopTimer();
    }

    void ModulationTracker::restingChanged()
    {
        followSource();

        // Woken, it polls at once instead of a tick later.
        if (isTimerRunning())
            timerCallback();
    }

    bool ModulationTracker::componentIsShowing() const
    {
        return isVisibleBelowTopLevel (component);
    }

    void ModulationTracker::timerCallback()
    {
        if (! componentIsShowing() || ! valueSource)
            return;

        const auto previousLatest = latest;
        const auto previousLowest = lowest, previousHighest = highest;
        const auto value = valueSource();
        latest = value;

        if (! value.has_value())
        {
            // With no modulation the ring is emptied, so the range starts afresh when a value
            // returns.
            count = 0;
            next = 0;

            if (previousLatest.has_value() && onChange)
                onChange();

            return;
        }

        window[(size_t) next] = *value;
        next = (next + 1) % windowSize;
        // next wraps at 36 and count stops there: after 40 polls count is 36 and next is 4, and
        // the four oldest values have been overwritten.
        count = juce::jmin (count + 1, windowSize);

        lowest = highest = *value;

        for (int i = 0; i < count; ++i)
        {
            lowest = juce::jmin (lowest, window[(size_t) i]);
            highest = juce::jmax (highest, window[(size_t) i]);
        }

        const auto moved = [] (float a, float b) { return std::abs (a - b) > 0.001f; };

        if (! previousLatest.has_value() || moved (*value, *previousLatest)
             || moved (lowest, previousLowest) || moved (highest, previousHighest))
        {
            if (onChange)
                onChange();
        }
    }
}
