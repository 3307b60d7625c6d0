#pragma once

#include <nesk_family/nesk_family.h>

class KovraProcessor;

/**
    The screen of the Perform page: a scope with one cycle of the newest note,
    and under it a strip of seven lamps, one per operator, lit by the operator's
    level and coloured as a carrier or a modulator of the current algorithm.
    It reads the processor's display feed and the "algorithm" parameter on its
    33 ms timer, and only while it is on screen and not resting (see ui::Poller).
*/
class PerformDisplay : public juce::Component,
                       private juce::Timer,
                       public ui::Poller
{
public:
    explicit PerformDisplay (KovraProcessor& processor);
    ~PerformDisplay() override;

    void resized() override;
    void paint (juce::Graphics&) override;

    /** One tick: runs update() while the display is on screen, else nothing. */
    void timerCallback() override;
    /** Rests with the window; woken, it catches up at once. */
    void restingChanged() override;
    /** Whether its timer runs. */
    bool isPolling() const      { return isTimerRunning(); }
    static constexpr int intervalMs = 33;

    /** Takes the operators' levels (a lamp rises at once and falls by at most a
        fifth per tick, dark below 0.003) and the algorithm, and repaints the
        strip when a lamp moved or the algorithm changed. */
    void update();

    /** The scope's feed: the processor's newest frame, resampled linearly to
        `count` points (first and last sample kept). Returns `count`, or 0 when
        fewer than 2 are asked for or no frame came since the last call. */
    static int readScopeFrame (KovraProcessor& processor, float* samples, int count);

    /** The level a lamp shows (operator 0 to 6) and the algorithm last seen. */
    float levelShown (int op) const noexcept    { return levels[(size_t) juce::jlimit (0, 6, op)]; }
    int algorithmShown() const noexcept          { return shownAlgorithm; }
    juce::Rectangle<int> stripArea() const noexcept   { return strip; }

    static constexpr int stripHeight = 44;
    static constexpr int lampSize = 18;

private:
    KovraProcessor& processor;
    ui::PhosphorScope scope;
    juce::Rectangle<int> strip;
    std::array<float, 7> levels {};
    int shownAlgorithm = 0;
    const std::atomic<float>* algorithm = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PerformDisplay)
};
