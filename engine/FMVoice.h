#pragma once

#include <nesk_family/nesk_family.h>
#include "Lfo.h"
#include "MidiExpression.h"
#include "OversampledOutput.h"
#include "SmoothedFloat.h"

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

    The synthesiser fills in the start request (the start* members) before it
    starts a voice; startNote takes the request and puts it back to its
    defaults, so a voice started any other way plays a plain fresh note.
*/
class FMVoice : public juce::SynthesiserVoice
{
public:
    using RawValue = const std::atomic<float>*;

    /** The spread offsets that successive notes take, in slot order. */
    static constexpr float spreadPattern[8] { -1.0f, 1.0f, -0.5f, 0.5f, -0.75f, 0.75f, -0.25f, 0.25f };

    /** Where a voice counts its spread slots until the processor gives it its own. */
    static uint32_t unsharedSpreadSlot;

    /** Per-operator parameter fields, in the order of their identifiers' suffixes. */
    struct OperatorParameter
    {
        enum : int { ratio, level, attack, decay, sustain, release, envSync, envMode, envAmount, hold, off,
                     holdDiv, offDiv, attackDiv, decayDiv, releaseDiv, wave, position, lfoShape, lfoTarget,
                     lfoRate, lfoSync, lfoDivision, lfoDepth, sync, pan, fixed, freq, fine, feedback,
                     envCurve, attackCurve, keyRate, keyLevel, count };
        static const char* const names[count];
    };

    /** Per-modulation-envelope parameter fields. */
    struct EnvelopeParameter
    {
        enum : int { mode, delay, attack, hold, decay, sustain, release, off, sync, curve, attackCurve,
                     delayDiv, attackDiv, holdDiv, decayDiv, releaseDiv, offDiv, count };
        static const char* const names[count];
    };

    /** Global parameters a voice reads. */
    struct GlobalParameter
    {
        enum : int { lfo1amount, lfo2amount, lfo3amount, lfo4amount, bendRange, mpeBendRange, vibOn, vibWheel,
                     vibRate, vibDepth, vibFade, spread, algorithm, feedback, gain, count };
        static const char* const names[count];
    };

    /** One operator's note state. */
    struct Operator
    {
        float value (int field) const noexcept    { return parameter[(size_t) field]->load (std::memory_order_relaxed); }

        std::array<RawValue, OperatorParameter::count> parameter {};
        Lfo lfo;
        SmoothedFloat frequencyOrRatio, level, position, pan;
        bool fixed = false;
        float keyLevelGain = 1.0f;
    };

    FMVoice (juce::AudioProcessorValueTreeState& tree, const ModMatrix& modMatrix,
             const dv::TempoTracker& tempoTracker, const juce::AudioBuffer<float>& lfoBuffer,
             const juce::AudioBuffer<float>& followerBuffer, const std::atomic<float>& modWheel,
             OversampledOutput& output, const dv::wavetable::LoadedTables& userWavetables,
             MidiExpression& midiExpression, const juce::AudioBuffer<float>& controlBuffer);

    /** The raw value of "op" + (index + 1) + name, or null when the tree has none. */
    static RawValue operatorParameter (juce::AudioProcessorValueTreeState& tree, int index, const char* name);
    /** The raw value of "env" + (index + 1) + name, or null when the tree has none. */
    static RawValue envelopeParameter (juce::AudioProcessorValueTreeState& tree, int index, const char* name);

    bool canPlaySound (juce::SynthesiserSound*) override;
    void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound*, int currentPitchWheelPosition) override;
    void stopNote (float velocity, bool allowTailOff) override;
    void pitchWheelMoved (int newPitchWheelValue) override;
    void controllerMoved (int, int) override {}
    void setCurrentPlaybackSampleRate (double newRate) override;
    void renderNextBlock (juce::AudioBuffer<float>&, int startSample, int numSamples) override;
    using juce::SynthesiserVoice::renderNextBlock;

    /** Sets the note and each operator's key level gain. */
    void setNote (int midiNoteNumber, float detuneSemitones);

    /** Moves pressure and slide towards the note's channel expression. */
    void expressionChanged();

    /** Moves the per-note bend (-1 to 1) of an MPE note. */
    void setNoteBend (float bend) noexcept     { noteBend.setTarget (bend); }

    /** Starts the short fade of a voice that gave up its place to a new note. */
    void startStealFade() noexcept;

    /** The gain of the steal fade for the next sample, a straight line from
        just below 1 down to 0 on the fade's last sample. */
    float nextStealFade() noexcept;

    bool isStealFadeOver() const noexcept      { return stolen && stealFadePosition >= stealFadeRemaining; }

    /** The note is an MPE member note: per-note expression comes from its own channel. */
    bool isMemberMpeNote() const noexcept      { return expression.mpe && channel != 1; }

    float globalValue (int field) const noexcept   { return globalParameters[(size_t) field]->load (std::memory_order_relaxed); }

    // Random streams and spread slots, pointed at the processor's by the project seed.
    uint32_t* spreadSlot = &unsharedSpreadSlot;
    const bool* songLock = nullptr;
    const juce::int64* songLockPosition = nullptr;
    uint32_t voiceSeed = 1;

    std::array<Operator, 7> operators;
    std::array<std::array<RawValue, EnvelopeParameter::count>, 4> envelopeParameters {};
    std::array<RawValue, GlobalParameter::count> globalParameters {};

    SmoothedFloat pitchWheel, noteBend;
    SmoothedFloat pressureSmoothed, slideSmoothed;
    SmoothedFloat releaseVelocityFromZero, releaseVelocityFromOne;
    float noteReleaseVelocity = 0.0f;
    float polyAftertouch = 0.0f;
    int channel = 1;
    bool restage = true;
    juce::int64 samplesRendered = 0, retriggerSample = 0, releaseSample = -1;
    double cycleStart = -1.0, cycleEnd = -1.0;
    juce::int64 scopeWritten = 0;
    double scopeCyclePhase = 0.0;
    double noteFrequency = 440.0;
    int noteNumber = 60;
    float notePitch = 60.0f;
    float velocity = 0.0f;
    int velocityRampLength = 441, velocityRampPosition = 441;
    float velocityRampFrom = 0.0f, velocityRampTo = 0.0f, velocityNow = 0.0f;
    int stealFadeLength = 176, stealFadeRemaining = 176, stealFadePosition = 0;
    bool stolen = false;
    float panOffset = 0.0f;
    float gain = 1.0f;
    SmoothedFloat glideOffset;
    float glideRise = 0.0f;

    // The start request, written by the synthesiser just before it starts this voice.
    float startDetune = 0.0f;
    float startPan = 0.0f;
    float startGain = 1.0f;
    bool startContinues = false;
    bool startRetriggers = true;
    float startGlideFrom = -1.0f;
    float startGlideTime = 0.0f;

    /** Order of the last start, stamped by the synthesiser: larger is newer. */
    uint64_t noteOnOrder = 0;

private:
    void resetStartRequest() noexcept;
    void restartOperators (int midiNoteNumber);
    void startEnvelopes();
    void releaseEnvelopes();
    void silenceEnvelopes();
    void endNote();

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
