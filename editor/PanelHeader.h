#pragma once

#include <nesk_family/nesk_family.h>

/**
    What the front panel paints of its header band, and the arithmetic behind
    the header's 33 ms refresh: the band with its rule, the printed legends beside
    the oversampling choice and the gain knob, the status line (or, while it is
    empty, the tempo readout with its clock source) and the backdrop behind the
    drawers; the status line's text and the output meter's fall.

    It keeps nothing: the panel hands in where its widgets stand and what it last
    showed. Colours come from the current palette at every paint.
*/
class PanelHeader
{
public:
    /** Where the printed parts of the header lie, in panel pixels. */
    struct Layout
    {
        juce::Rectangle<float> status;              // status line or tempo readout; nothing when not wider than 0
        juce::Rectangle<float> oversamplingLegend, gainLegend;
    };

    static constexpr int bandHeight = 54;

    /** The areas beside the oversampling choice and the gain knob; the status area
        leaves the help button 70 px in Vintage. */
    static Layout layoutFor (juce::Rectangle<int> qualityChoice, juce::Rectangle<int> gainKnob, bool vintage);

    /** Everything the panel paints itself, for a panel `width` wide. */
    static void paint (juce::Graphics&, int width, const Layout&,
                       const juce::String& statusText, float tempo, int clockSource, bool performShown);

    /** The tempo window and its "BPM  INT" label, drawn in the status area. */
    static void paintTempo (juce::Graphics&, juce::Rectangle<float> status, float tempo, int clockSource);

    /** The part of the panel to repaint when the status line or tempo changes;
        empty when the status area has no room. */
    static juce::Rectangle<int> statusRepaintArea (const Layout&, int width, int height);

    /** "INT", "HOST" or "CLOCK"; sources out of range show the nearest end. */
    static juce::String clockSourceName (int source);

    /** The tempo with one decimal, as in "120.0". */
    static juce::String tempoText (float bpm);

    /** A notice of the panel's own for the status line (a preset that would not
        load): its text, and the millisecond counter when it was posted. */
    struct Notice
    {
        juce::String text;
        juce::uint32 time = 0;

        /** Whether it still stands at counter `now`: 3 seconds from its posting. */
        bool standsAt (juce::uint32 now) const noexcept;
    };

    /** The status line at millisecond counter `now`: a message of MIDI learn or
        the panel's notice for 3 seconds after it was posted (the newer of the two
        while both stand), else the learn prompt while learning is armed, else
        nothing. */
    static juce::String statusLine (const dv::MidiLearn&, juce::uint32 now, const Notice& notice);
    static juce::String statusLine (const dv::MidiLearn&, juce::uint32 now);

    /** A peak (linear) as a meter level: -60 dBFS and below 0, 0 dBFS 1. A peak
        that is not a finite positive number counts as silence. */
    static float meterLevel (float peak);

    /** The level a meter shows next: it rises at once and falls by at most 0.03 a tick. */
    static float nextShownLevel (float peak, float shown);

    static constexpr juce::uint32 messageMilliseconds = 3000;
    static constexpr float meterFallPerTick = 0.03f;
};
