#include "KovraSynthesiser.h"

KovraSynthesiser::KovraSynthesiser (juce::AudioProcessorValueTreeState& tree, MidiExpression& expression,
                                    std::atomic<float>& modWheel, int limit)
    : voiceLimit (limit), parameters (tree), midiExpression (expression), wheel (modWheel)
{
}

void KovraSynthesiser::reserveStealList (int voices)
{
    stealCandidates.reserve ((size_t) voices);
}
