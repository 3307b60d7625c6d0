#pragma once

#include <nesk_family/nesk_family.h>

/**
    The shapes every envelope display of the panel draws, built from the current
    parameter values of one envelope and the tempo, the way the engine runs them:
    stage times free in seconds or as tempo divisions, levels, bends and the
    parameters behind each handle. Each call reads the parameters afresh and
    keeps nothing; message thread only.
*/
namespace EnvelopeShapes
{
    /** One stage's duration and readout. */
    struct Timing
    {
        float seconds = 0.0f;
        juce::String text;
        /** What the stage's time handle moves: the seconds parameter when the
            envelope runs free, the division parameter when it is synced. */
        juce::RangedAudioParameter* parameter = nullptr;
    };

    /** A stage time from its seconds parameter or, when synced, from its division
        parameter at the tempo (below 1 BPM counts as 1). */
    Timing timing (const juce::AudioProcessorValueTreeState& parameters,
                   const juce::String& secondsID, const juce::String& divisionID,
                   bool synced, double bpm);

    /** The shape of operator envelope `index` (0 to 6), after its amount. */
    ui::EnvelopeShape operatorEnvelope (const juce::AudioProcessorValueTreeState& parameters, int index, double bpm);

    /** The shape of modulation envelope `index` (0 to 3) in its mode; no stages for
        a mode the envelope does not have. */
    ui::EnvelopeShape modEnvelope (const juce::AudioProcessorValueTreeState& parameters, int index, double bpm);

    /** Synced stage lengths: the readout of division `index` (0 to 19, the
        division parameters' item names; empty outside) and its length in quarter
        notes (from the nearest end of the table outside). */
    juce::String divisionText (int index);
    double divisionBeats (int index);
}
