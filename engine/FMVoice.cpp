#include "FMVoice.h"

int FMVoice::unsharedSpreadSlot = 0;

FMVoice::FMVoice (juce::AudioProcessorValueTreeState& tree, const ModMatrix& modMatrix,
                  const dv::TempoTracker& tempoTracker, const juce::AudioBuffer<float>& lfoBuffer,
                  const juce::AudioBuffer<float>& followerBuffer, const std::atomic<float>& modWheel,
                  OversampledOutput& output, const dv::wavetable::LoadedTables& userWavetables,
                  MidiExpression& midiExpression, const juce::AudioBuffer<float>& controlBuffer)
    : parameters (tree), matrix (modMatrix), tempo (tempoTracker), lfos (lfoBuffer),
      followers (followerBuffer), wheel (modWheel), oversampled (output), tables (userWavetables),
      expression (midiExpression), controls (controlBuffer)
{
    for (auto& lfo : operatorLfos)
        lfo.generator = (uint64_t) juce::Random::getSystemRandom().nextInt64();
}

bool FMVoice::canPlaySound (juce::SynthesiserSound* sound)
{
    return dynamic_cast<FMSound*> (sound) != nullptr;
}

void FMVoice::startNote (int, float, juce::SynthesiserSound*, int)
{
}

void FMVoice::stopNote (float, bool)
{
    clearCurrentNote();
}

void FMVoice::renderNextBlock (juce::AudioBuffer<float>&, int, int)
{
}
