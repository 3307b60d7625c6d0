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

void KovraSynthesiser::clearExpression()
{
    const juce::ScopedLock sl (lock);

    for (auto& value : lastPitchWheelValues)
        value = 8192;

    wheel.store (0.0f);
    midiExpression.pitchBend.fill (8192);
    midiExpression.pressure.fill (0.0f);
    midiExpression.slide.fill (0.0f);
    midiExpression.releaseVelocity.fill (0.0f);
}
