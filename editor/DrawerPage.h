#pragma once

#include <nesk_family/nesk_family.h>

class KovraProcessor;

/**
    The base of the panel's drawer pages. A page polls while it is shown: it
    refreshes at once when made visible or woken from rest (see ui::Poller) and
    then every 66 ms, and does no work while hidden or resting. It reads the current algorithm one way for every drawer, gives
    the carrier or modulator colour of an operator in that algorithm, and greys
    a control that has no effect at the moment (disabled and drawn faint).

    A drawer implements update(), paint() and resized(); update() compares what
    it reads with what it last showed and repaints only what changed.
*/
class DrawerPage : public juce::Component,
                   public juce::Timer,
                   public ui::Poller
{
public:
    explicit DrawerPage (KovraProcessor& processor);
    ~DrawerPage() override;

    void visibilityChanged() override;
    void restingChanged() override;

    /** Re-reads the parameters and display values and shows what changed. */
    virtual void update() = 0;

    void timerCallback() override;

    /** The index of the current algorithm, 0 to 11. */
    int currentAlgorithm() const;

    /** The carrier or modulator colour of operator `index` (0 to 6) in the current algorithm. */
    juce::Colour operatorColour (int index) const;

    /** Greys a control (disabled, drawn at the palette's greyed opacity) or restores it.
        A control that already counts as disabled, through a parent too, is left alone. */
    static void setGreyed (juce::Component& component, bool greyed);

    /** A parameter's raw value truncated toward zero into lo..hi; lo when it is not a number. */
    static int truncated (float value, int lo, int hi) noexcept;

    /** `count` columns side by side over a width, `gap` px apart, each as wide as the
        width less the gaps allows (divided evenly, truncated; never below 0). */
    static std::vector<juce::Rectangle<int>> columnsAcross (int width, int height, int count, int gap);

    /** What a column leaves its controls: 5 px inside its edges, under its header plate. */
    static juce::Rectangle<int> belowHeaderPlate (juce::Rectangle<int> column);

    /** Where a note-length box stands in for a knob's dial: under the knob's label,
        22 px high, 2 px in from each side and centred in what the label leaves. */
    static juce::Rectangle<int> inDialsPlace (juce::Rectangle<int> knobCell);

    /** The ID of an operator's parameter: "op" + operator number (index + 1) + field. */
    static juce::String operatorId (int index, const char* field);

    /** An envelope view's playhead source: while a voice sounds, the newest voice's times
        since note-on and note-off with the level of one of its envelopes; else none. */
    static std::function<std::optional<ui::EnvelopePlayhead>()> envelopePlayhead (KovraProcessor& processor,
                                                                                 const std::atomic<float>& level);

    /** Gives an envelope view operator `index`'s envelope (0 to 6) at the tempo, with
        its playhead. */
    static void showOperatorEnvelope (ui::EnvelopeDisplay& display, KovraProcessor& processor, int index);

    /** Sets a parameter to a plain value as one complete gesture, notifying the host. */
    void setAsGesture (const juce::String& parameterID, float plainValue);

    static constexpr int intervalMs = 66;

protected:
    KovraProcessor& processor;
    juce::AudioProcessorValueTreeState& parameters;
    /** The algorithm the page last drew with; -1 until the first update. */
    int shownAlgorithm = -1;

private:
    std::atomic<float>* algorithmValue = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DrawerPage)
};

/** The rounded panel behind a column of controls in every drawer; in the Vintage
    theme a printed outline instead. */
void paintColumnBackground (juce::Graphics&, juce::Rectangle<int> area);

/** A column's background with its name on a header plate of the given colour across its top. */
void paintPlatedColumn (juce::Graphics&, juce::Rectangle<int> column, const juce::String& name, juce::Colour plateColour);
