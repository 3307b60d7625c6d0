#pragma once

#include <nesk_family/nesk_family.h>
#include "MidiExpression.h"

/**
    Voice allocation for the instrument: poly, mono and legato play, unison,
    stealing with a short fade, and per-channel MPE expression.
*/
class KovraSynthesiser : public juce::Synthesiser
{
public:
    KovraSynthesiser (juce::AudioProcessorValueTreeState& tree, MidiExpression& expression,
                      std::atomic<float>& modWheel, int voiceLimit);

    /** Room for the steal candidates, reserved so that stealing never allocates. */
    void reserveStealList (int voices);

    /** What a reset request clears besides the notes: pitch wheels, the
        modulation wheel and the per-channel expression. */
    void clearExpression();

    int voiceLimit;
    int renderedTo = 0;
    const bool* songLock = nullptr;
    const juce::int64* blockPositions = nullptr;
    int blockPositionCount = 0;

private:
    juce::AudioProcessorValueTreeState& parameters;
    MidiExpression& midiExpression;
    std::atomic<float>& wheel;
    std::vector<juce::SynthesiserVoice*> stealCandidates;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KovraSynthesiser)
};
