#pragma once

#include <nesk_family/nesk_family.h>
#include "Lfo.h"
#include "MidiExpression.h"
#include "OversampledOutput.h"

struct ModMatrix;
namespace dv { class TempoTracker; }

/** The one sound every voice plays. */
struct FMSound : public juce::SynthesiserSound
{
    bool appliesToNote (int) override      { return true; }
    bool appliesToChannel (int) override   { return true; }
};

/**
    One voice: seven wavetable operators wired by the current algorithm, with
    their envelopes and LFOs, rendered into the host or oversampled buffer.
*/
class FMVoice : public juce::SynthesiserVoice
{
public:
    /** The spread offsets that successive notes take, in slot order. */
    static constexpr float spreadPattern[8] { -1.0f, 1.0f, -0.5f, 0.5f, -0.75f, 0.75f, -0.25f, 0.25f };

    /** Where a voice counts its spread slots until the processor gives it its own. */
    static int unsharedSpreadSlot;

    FMVoice (juce::AudioProcessorValueTreeState& tree, const ModMatrix& modMatrix,
             const dv::TempoTracker& tempoTracker, const juce::AudioBuffer<float>& lfoBuffer,
             const juce::AudioBuffer<float>& followerBuffer, const std::atomic<float>& modWheel,
             OversampledOutput& output, const dv::wavetable::LoadedTables& userWavetables,
             MidiExpression& midiExpression, const juce::AudioBuffer<float>& controlBuffer);

    bool canPlaySound (juce::SynthesiserSound*) override;
    void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound*, int currentPitchWheelPosition) override;
    void stopNote (float velocity, bool allowTailOff) override;
    void pitchWheelMoved (int) override {}
    void controllerMoved (int, int) override {}
    void renderNextBlock (juce::AudioBuffer<float>&, int startSample, int numSamples) override;

    uint32_t voiceSeed = 1;
    int* spreadSlot = &unsharedSpreadSlot;
    const bool* songLock = nullptr;
    std::array<Lfo, 7> operatorLfos;

private:
    juce::AudioProcessorValueTreeState& parameters;
    const ModMatrix& matrix;
    const dv::TempoTracker& tempo;
    const juce::AudioBuffer<float>& lfos;
    const juce::AudioBuffer<float>& followers;
    const std::atomic<float>& wheel;
    OversampledOutput& oversampled;
    const dv::wavetable::LoadedTables& tables;
    MidiExpression& expression;
    const juce::AudioBuffer<float>& controls;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FMVoice)
};
