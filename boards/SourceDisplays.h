#pragma once

#include <nesk_family/nesk_family.h>
#include <array>

class KovraProcessor;

/**
    The live source strip: a narrow column laid over the modulation board's row
    labels with one small display level with each of the 21 source rows, so that
    what every source is doing shows while patching. The global LFOs show their
    waveform and output, the modulation envelopes their shape and the newest
    note's playhead; the followers, the note's velocity, release velocity,
    aftertouch and slide, the joystick and the macros are small screens painted
    here, each repainted only when its value moves.

    The owner gives it one cell per source row (in strip coordinates) whenever
    the board lays itself out. Clicks and hovers pass through to the board.
*/
class SourceDisplays : public juce::Component,
                       public juce::Timer,
                       public ui::Poller
{
public:
    explicit SourceDisplays (KovraProcessor& processor);
    ~SourceDisplays() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;
    /** Rests with the window; woken, it catches up at once. */
    void restingChanged() override;

    /** One rectangle per source row, in board order; set by the owner, which then
        calls resized() and repaints. Nothing shows until all 21 are there. */
    std::vector<juce::Rectangle<float>> cells;

    /** Where a cell's display goes: 2 px in from the strip's edges and a little in
        from the row's top and bottom. */
    static juce::Rectangle<float> displayArea (juce::Rectangle<float> cell) noexcept;
    /** A painted row's drawing area: its display less 3 px all round. */
    static juce::Rectangle<float> innerArea (juce::Rectangle<float> cell) noexcept;

    /** The values the painted rows show, in this order: each follower's input meter
        then its output (rows 8 to 10), velocity, release velocity, aftertouch,
        slide, joystick X and Y, macros 1 to 4 (rows 11 to 20). */
    static constexpr int numShownValues = 16;
    float shownValue (int index) const noexcept;
    /** The source row of a shown value. */
    static int rowOf (int index) noexcept;

    /** A follower's input peak as its meter shows it: -60 to 0 dBFS onto 0 to 1. */
    static float meterLevel (float linearPeak) noexcept;

    ui::LfoView& lfoView (int n) noexcept                     { return lfoViews[(size_t) n]; }
    ui::EnvelopeDisplay& envelopeDisplay (int n) noexcept     { return envelopeDisplays[(size_t) n]; }

    static constexpr int numRows = 21;
    static constexpr int intervalMs = 33;

    /** Test hook: told of every area the strip asks to have repainted. */
    std::function<void (juce::Rectangle<int>)> repaintedForTest;

private:
    /** The value a painted row shows now, read from the display feed. */
    float currentValue (int index) const noexcept;
    void paintRow (juce::Graphics&, int index, juce::Rectangle<float> cell) const;

    KovraProcessor& processor;
    std::array<ui::LfoView, 4> lfoViews;
    std::array<ui::EnvelopeDisplay, 4> envelopeDisplays;
    std::array<float, numShownValues> shownValues {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SourceDisplays)
};
