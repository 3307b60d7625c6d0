/*
 * LfoView draws one cycle of its owner's waveform, with the live output as a dot. A timer, started
 * and stopped as visibility and resting change, calls poll. poll reads the key and value
 * callbacks, clamps the value as paint will, and repaints only when either one moved.
 */
namespace ui
{
    namespace
    {
        /** A waveform value as drawn: within -1..+1, and 0 when it is not a number. */
        float lfoExcursion (float v) noexcept
        {
            // A value that is not a number fails both comparisons and lands on 0; e.g. 1.7 gives 1
            // and -3 gives -1.
            return v > -1.0f ? (v < 1.0f ? v : 1.0f) : (v <= -1.0f ? -1.0f : 0.0f);
        }
    }

    LfoView::LfoView()
    {
        setInterceptsMouseClicks (false, false);
    }

    LfoView::~LfoView()
    {
        // The timer must be dead before the callbacks it calls go.
        stopTimer();
        liveValue = nullptr;
        shapeKey = nullptr;
        shapeAt = nullptr;
    }

    void LfoView::poll()
    {
        // A missing callback counts as key 0 or as no value; since lastKey starts at -1, the first
        // poll always repaints.
        const auto key = shapeKey ? shapeKey() : 0;
        auto value = liveValue ? liveValue() : std::optional<float>();

        // Kept as drawn, so that a value that is not a number cannot hide later changes.
        if (value.has_value())
            value = lfoExcursion (*value);

        // E.g. a move from 0.300 to 0.305 is not redrawn, but 0.300 to 0.312 is.
        const auto changed = value.has_value() != lastValue.has_value()
                          || (value.has_value() && std::abs (*value - *lastValue) > valueTolerance)
                          || key != lastKey;

        if (! changed)
            return;

        lastKey = key;
        lastValue = value;
        repaint();
    }

    void LfoView::visibilityChanged()
    {
        followVisibility();
    }

    void LfoView::restingChanged()
    {
        followVisibility();
    }

    void LfoView::followVisibility()
    {
        if (! isVisible() || isResting (*this))
        {
            stopTimer();
            return;
        }

        // Shown again, the view catches up at once rather than on the first tick.
        if (isVisibleBelowTopLevel (*this))
            poll();

        startTimer (intervalMs);
    }

    void LfoView::timerCallback()
    {
        if (isVisibleBelowTopLevel (*this))
            poll();
    }

    void LfoView::paint (juce::Graphics& g)
    {
        const auto& p = palette();
        const auto w = (float) getWidth(), h = (float) getHeight();

        drawScreen (g, getLocalBounds().toFloat(), 2.5f);

        // While the LFO runs the right 6 pixels hold the dot.
        const auto live = lastValue.has_value();
        const auto span = juce::jmax (h - 5.0f, 0.0f);
        const auto centre = span / 2.0f + 2.5f;
        // E.g. at 100 by 40 px: span 35 and centre 20, so +1 draws at y 2.5 and -1 at 37.5; the
        // trace is 94 px wide, or 88 while the dot's strip is kept.
        const auto traceWidth = juce::jmax (juce::jmax (w - 6.0f, 0.0f) - (live ? 6.0f : 0.0f), 0.0f);
        const auto yOf = [&] (float v) { return centre - 0.5f * span * lfoExcursion (v); };

        g.setColour (p.slot (12).withAlpha ((juce::uint8) 0xb2));
        g.fillRect (juce::Rectangle<float> (3.0f, centre - 0.25f, traceWidth, 0.5f));

        if (shapeAt && traceWidth > 0.0f)
        {
            const auto m = (int) traceWidth;
            juce::Path trace;

            for (int i = 0; i <= m; ++i)
            {
                // For a width of 88, i runs from 0 to 88, giving 89 points; the last one reads
                // phase 0.999 rather than 1.
                const auto phase = juce::jmin ((double) i / (double) traceWidth, 0.999);
                const juce::Point<float> point (3.0f + (float) i, yOf (shapeAt (phase)));

                if (i == 0)
                    trace.startNewSubPath (point);
                else
                    trace.lineTo (point);
            }

            g.setColour (waveColour.withAlpha ((juce::uint8) (live ? 0x8c : 0xd9)));
            // The line is h/20 wide, held within 1 to 1.6: 24 px high gives 1.2.
            g.strokePath (trace, juce::PathStrokeType (juce::jlimit (1.0f, 1.6f, h / 20.0f),
                                                       juce::PathStrokeType::mitered,
                                                       juce::PathStrokeType::butt));
        }

        if (live)
        {
            constexpr float diameter = 4.5f;
            g.setColour (waveColour.brighter (0.6f));
            g.fillEllipse (w - 4.5f - diameter / 2.0f, yOf (*lastValue) - diameter / 2.0f, diameter, diameter);
        }
    }
}
