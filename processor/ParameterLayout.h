#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** The pitch bend range entries of "bendRange", in semitones: "±1" to "±24". */
juce::StringArray getBendRangeNames();

/** The MPE note bend range entries of "mpeBendRange", in semitones: "±12" to "±96". */
juce::StringArray getMpeBendRangeNames();

/** Tempo-synced stage lengths of the operator and modulation envelopes, shortest first,
    entry 0 being a stage of zero beats. */
juce::StringArray getEnvelopeDivisionNames();

/** Tempo-synced LFO cycle lengths, longest first. */
juce::StringArray getLfoDivisionNames();

/** A range from start to end whose middle sits at the geometric mean of its ends. */
juce::NormalisableRange<float> logRange (float start, float end);
