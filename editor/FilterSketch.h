#pragma once

#include <nesk_family/nesk_family.h>

/**
    The magnitude response of a follower's filter over 20 Hz to 20 kHz, with its
    cutoff marked, or a flat line and "NO FILTER" while the filter is off. Reads
    the filter's type and frequency parameters, repaints only when one of them
    moved, and takes no clicks.
*/
class FilterSketch : public juce::Component,
                     public juce::Timer,
                     public ui::Poller
{
public:
    /** Bound to the raw values of a follower's "Filter" and "Freq" parameters. */
    FilterSketch (const std::atomic<float>& filterType, const std::atomic<float>& frequency);
    ~FilterSketch() override;

    void paint (juce::Graphics&) override;
    void timerCallback() override;
    /** Rests with the window; woken, it catches up at once. */
    void restingChanged() override;

    /** The response of a filter type (0 off, 1 low-pass, 2 high-pass, 3 band-pass;
        any other is flat) with a cutoff, in dB at a frequency. */
    static float responseDb (int type, float cutoff, double frequency);

    /** The y of a level in dB on a plot from y0 and ph px high: +3 dB at the top,
        -36 dB at the bottom. */
    static float yOfDb (float dB, float y0, float ph);

    /** The response as drawn on a plot pw x ph px from (6, 5): one point a pixel
        from 20 Hz to 20 kHz, and a plot with no width a single point at 20 Hz. */
    static juce::Path responseCurve (int type, float cutoff, float pw, float ph);

    static constexpr int intervalMs = 66;

    int shownType = -1;
    float shownFrequency = 0.0f;

private:
    const std::atomic<float>& filterType;
    const std::atomic<float>& frequency;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilterSketch)
};
