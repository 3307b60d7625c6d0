#pragma once

#include <nesk_family/nesk_family_core.h>
#include "Lfo.h"
#include "MidiExpression.h"
#include "ModEnvelope.h"
#include "OperatorEnvelope.h"
#include "OperatorOscillator.h"
#include "OversampledOutput.h"
#include "SmoothedFloat.h"

struct ModMatrix;
struct Algorithm;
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

        /** The envelope's parameters as they stand now. */
        OperatorEnvelope::Settings envelopeSettings() const noexcept;

        /** Hands the envelope its stage times and levels for the tempo, its
            stage modulation (attack, decay, sus/on, rel/off) and the key scale. */
        void updateEnvelope (double bpm, const std::array<float, 4>& stageModulation, float keyScale) noexcept;

        std::array<RawValue, OperatorParameter::count> parameter {};
        OperatorEnvelope envelope;
        OperatorOscillator oscillator;
        Lfo lfo;
        SmoothedFloat frequencyOrRatio, level, position, pan;
        bool fixed = false;
        float keyLevelGain = 1.0f;
        float meterLevel = 0.0f;        // level x envelope of the last host sample
        float envelopeOutput = 0.0f;    // envelope of the last host sample
    };

    /** Stage modulation of the four modulation envelopes (delay, attack, hold,
        decay, sustain, release, off) and of the seven operator envelopes
        (attack, decay, sus/on, rel/off); all 0 when nothing modulates a stage. */
    struct StageModulation
    {
        std::array<std::array<float, 7>, 4> modEnv {};
        std::array<std::array<float, 4>, 7> opEnv {};
    };

    /** What the matrix and the operator's own LFO do to one operator this sample. */
    struct OperatorModulation
    {
        float pitchOctaves = 0.0f;
        float levelDip = 0.0f;
        float lfoPosition = 0.0f;
        float pitchSemitones = 0.0f;
        float levelFactor = 1.0f;
        float position = 0.0f;
        float pan = 0.0f;
        float lfoRate = 0.0f;
        float lfoDepth = 0.0f;
    };

    static constexpr int voiceSources = 17;

    /** The modulation slot map that slotValues, the display feed and the panel's
        rings share: 13 slots per operator from 0, 7 per modulation envelope, the
        four global LFOs' rates and amounts, then "feedback" and "gain". */
    static constexpr int slotsPerOperator = 13;
    static constexpr int firstModEnvelopeSlot = 91, slotsPerModEnvelope = 7;
    static constexpr int firstLfoRateSlot = 119, firstLfoAmountSlot = 123;
    static constexpr int feedbackSlot = 127, gainSlot = 128;
    static constexpr int slotCount = 129;
    static constexpr int scopeLength = 8192;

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

    /** The most voices renderTogether takes. */
    static constexpr int maxTogether = OperatorOscillator::maxTogether;

    struct ChunkControls;
    struct LfoDepths;

    /** Room for what the chunks of a few voices work out, made off the audio
        thread. A synthesiser's voices share one for all their groups, so
        that it stays in the cache from one group to the next. */
    class ChunkRoom
    {
    public:
        explicit ChunkRoom (int voices);
        ~ChunkRoom();
        ChunkControls& operator[] (int voice) const noexcept;

        /** The global LFOs' amounts and outputs that a group's voices hear alike. */
        LfoDepths& groupLfoDepths() const noexcept   { return *lfoDepths; }

    private:
        std::unique_ptr<ChunkControls[]> controls;
        std::unique_ptr<LfoDepths> lfoDepths;
        std::unique_ptr<OperatorOscillator::DepthScales> depthScales;
        std::unique_ptr<OperatorOscillator::PhasesAhead> phasesAhead;
        JUCE_DECLARE_NON_COPYABLE (ChunkRoom)
    };

    /** Renders the blocks of up to maxTogether voices, one after the other as
        renderNextBlock would, to the same bits, but side by side: each of
        operator 7's feedback steps waits for the one before, and the other
        voices' steps fill those waits. The room holds at least count voices. */
    static void renderTogether (FMVoice* const* voices, int count, const ChunkRoom& room,
                                juce::AudioBuffer<float>&, int startSample, int numSamples);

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

    /** Configures the four modulation envelopes from their parameters, the
        tempo and a stage modulation. */
    void updateModEnvelopes (const StageModulation& m) noexcept;

    /** The time factor of the operator's envelope for the playing note. */
    float keyScale (const Operator& op) const noexcept;

    // Voice modulation by the matrix (see FMVoiceModulation.cpp).
    void computeLfoDepths (const float* lfo, const float* v, float* amount, float* output) const noexcept;
    OperatorModulation matrixModulation (size_t op, const float* lfo, const float* v, const float* u,
                                         const float* amount, const float* output) noexcept;
    StageModulation stageModulationFrom (const float* lfo, const float* v) const noexcept;
    StageModulation stageModulation (int sample) const noexcept;
    void storeStageDisplay (const StageModulation& m) noexcept;
    /** Operator 7's feedback for this sample, 0 to 1. */
    float modulatedFeedback (const float* lfo, const float* v, const float* output) const noexcept;
    /** Writes operator op's modulated values into its display slots 0 to 6. */
    void storeOperatorDisplay (size_t op, const OperatorModulation& r) noexcept;
    /** The voice volume the matrix leaves: the global LFOs' dip times the per-voice sources' gains. */
    float modulatedVolume (const float* lfo, const float* u, const float* amount) const noexcept;
    /** The "gain" slot: the gain in dB with the modulated volume added, within -48 to 0. */
    static float gainSlotValue (float gainDecibels, float volume) noexcept;

    /** Fills every slot value as a note would have them for the given sources
        (lfo, and the per-voice values v and u) if its operators' own LFOs and
        envelopes contributed nothing. The voice stays silent: only its slot
        values change, so an idle voice can show what the matrix does now. */
    void storeDisplayFor (const float* lfo, const float* v, const float* u) noexcept;

    /** The ratio (or fixed frequency) times the fine tuning, as the operator's parameters stand. */
    static float frequencyOrRatioTarget (const Operator& op, bool fixed) noexcept;

    // Random streams and spread slots, pointed at the processor's by the project seed.
    uint32_t* spreadSlot = &unsharedSpreadSlot;
    const bool* songLock = nullptr;
    const juce::int64* songLockPosition = nullptr;
    uint32_t voiceSeed = 1;

    std::array<Operator, 7> operators;
    std::array<dv::ModEnvelope, 4> modEnvelopes;
    std::array<float, slotCount> slotValues {};
    bool lastStagesModulated = false;
    uint32_t lastParameterChanges = 0;
    double vibratoPhase = 0.0;
    std::array<float, scopeLength> scopeRing {};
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
    /** The longest run of host samples rendered at once: what a chunk works out
        once is spread over its samples, so longer chunks cost less per sample,
        up to where their rows no longer stay in the processor's caches. */
    static constexpr int chunkSamples = OperatorOscillator::maxSamples;
    using Row = std::array<float, chunkSamples>;

    /** What stays fixed for one call of renderNextBlock. */
    struct BlockState
    {
        const Algorithm* algorithm = nullptr;
        int factor = 1;
        int end = 0;                    // the block's last sample + 1
        double rate = 44100.0;
        double bpm = 120.0;
        int sourceBound = 0;
        bool vibratoOn = false;
        float vibratoDepth = 0.0f, vibratoRate = 0.0f, bendRange = 2.0f, mpeBendRange = 48.0f;
        double vibratoFade = 1.0;
        float gainDecibels = 0.0f, outputScale = 1.0f;
        std::array<float, 7> feedback {};
        std::array<int, 7> sync {};
        std::array<std::array<uint8_t, 7>, 7> modulators {};
        std::array<int, 7> modulatorCount {};
        std::array<uint8_t, 7> carriers {};
        int carrierCount = 0;
        std::array<const float*, 4> lfo {};
        std::array<const float*, 3> follower {};
        std::array<const float*, 7> control {};
        std::array<float*, 2> out {};
        bool monoOut = false;
        std::array<double, 7> lfoRate {}, lfoStep {};   // each operator LFO's unmodulated rate in Hz, and that over fs
        std::array<int, 7> lfoShape {}, lfoTarget {};
    };

    /** Source values over a run of host samples, one row each: the global
        LFOs, and the per-voice sources v (bipolar use) and u (level and volume). */
    struct Sources
    {
        std::array<const float*, 4> lfo {};
        std::array<const float*, voiceSources> v {}, u {};
    };

    /** One operator's modulation over a run of host samples: the fields of
        OperatorModulation as rows. A row whose flag is clear was not written
        and stands for its neutral value (0; 1 for levelFactor; lfoDepth the
        operator's parameter). */
    struct OperatorRows
    {
        Row pitchOctaves, levelDip, lfoPosition, pitchSemitones, levelFactor, position, pan, lfoRate, lfoDepth;
        bool pitch = false;         // pitchOctaves, pitchSemitones
        bool level = false;         // levelDip, levelFactor
        bool moved = false;         // lfoPosition, position
        bool panned = false;        // pan
        bool rated = false;         // lfoRate
        bool deepened = false;      // lfoDepth
        float plainDepth = 0.0f;    // the operator's LFO depth parameter

        /** The operator's own LFO moves something (at depth 0 it adds nothing, but runs on). */
        bool movesLfo() const noexcept   { return deepened || plainDepth > 0.0f || rated; }

        /** Writes the neutral values into the rows of a group not yet written, and marks it. */
        void mark (bool& group, int n) noexcept;

        OperatorModulation at (int j) const noexcept;
    };

public:
    /** The global LFOs' amounts and outputs as a voice hears them, as rows:
        its own, or, while no depth moves an amount, those of its group. */
    struct LfoDepths
    {
        LfoDepths() noexcept   { pointAtOwn(); }

        std::array<const float*, 4> amount, output;
        bool steadyAmounts = false;     // every amount holds still through the run
        // How far a dip at full depth goes with each LFO: 0.5 + 0.5 x lfo, and
        // upside down 0.5 + 0.5 x -lfo (only while some depth has an LFO source).
        std::array<const float*, 4> rising, falling;

        // The rows this voice works out.
        std::array<Row, 4> ownAmount, ownOutput, ownRising, ownFalling;

        void pointAtOwn() noexcept;
        void pointAt (const LfoDepths& other) noexcept;

        JUCE_DECLARE_NON_COPYABLE (LfoDepths)
    };

private:
    /** The per-voice source slots that carry a depth: 0 to 17. */
    int voiceSourceBound() const noexcept;

    // The modulation over a run of n host samples; the per-sample operations
    // above are these with a run of one.
    void lfoDepthsOver (const Sources& s, int n, LfoDepths& d) const noexcept;
    /** lfoDepthsOver for the host samples from first that every voice hears
        alike: while no depth moves an amount, only the LFOs count. */
    void groupLfoDepthsOver (int first, int n, LfoDepths& d) const noexcept;
    void modulationOver (size_t op, const Sources& s, const LfoDepths& d, int n, OperatorRows& r) const noexcept;
    void feedbackOver (const Sources& s, const LfoDepths& d, int n, float* feedback) const noexcept;
    void volumeOver (const Sources& s, const LfoDepths& d, int n, float* volume) const noexcept;

    /** Moves operator k's LFO on one host sample at its rate for the block
        times 2^(4 m). An LFO at depth 0 still runs, so that it stands where it
        should when a depth arrives. */
    void advanceOperatorLfo (size_t k, float m) noexcept
    {
        operators[k].lfo.advance (m == 0.0f ? block.lfoStep[k]
                                            : block.lfoRate[k] * std::exp2 ((double) (4.0f * m)) / block.rate);
    }

    void beginBlock (juce::AudioBuffer<float>& output, int startSample, int numSamples) noexcept;
    void chooseOperatorTable (size_t index) noexcept;
    double peakPitch (size_t index) const noexcept;
    void refreshStages (const StageModulation& m) noexcept;

    // The steps of one chunk (see FMVoiceRendering.cpp).
    int chunkLengthAt (int first) const noexcept;
    void renderChunksFrom (int first, ChunkControls& c) noexcept;
    void prepareChunk (int first, int length, ChunkControls& c) noexcept;
    /** Moves on the operator LFOs that the voices' chunks left idle. */
    static void advanceIdleLfos (ChunkControls* const* controls, int count) noexcept;
    void finishChunk (int first, const ChunkControls& c) noexcept;
    /** Sets every field of operator k's run of the chunk; modulation is room
        for the sum of its modulators' outputs, used only where more than one
        modulates it. */
    void operatorRun (const ChunkControls& c, size_t k, double* modulation, OperatorOscillator::Run& run) const noexcept;
    /** Sets the fields of operator k's run that its phases follow. */
    void phaseFields (const ChunkControls& c, size_t k, OperatorOscillator::Run& run) const noexcept;
    void runOscillators (ChunkControls& c, size_t from) noexcept;
    static void runOscillatorsTogether (FMVoice* const* voices, ChunkControls* const* controls, int count) noexcept;
    int renderEnvelopes (ChunkControls& c, int length) noexcept;
    void advanceSources (ChunkControls& c, int first, int from, int to) noexcept;
    void refreshStagesFrom (const ChunkControls& c) noexcept;
    void controlOperators (ChunkControls& c, bool lastOfBlock) noexcept;
    /** Adds operator k's LFO to its rows and moves it on; returns false, moving
        nothing, where it adds nothing this chunk (the caller then moves it on
        with the other idle ones). */
    bool stepOperatorLfoOver (size_t k, OperatorRows& r, int n) noexcept;
    void writeOutput (const ChunkControls& c, int first) noexcept;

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
    const std::vector<dv::wavetable::Wavetable>& builtInTables;
    const std::vector<Algorithm>& algorithms;

    BlockState block;

    /** What a chunk of this voice rendered on its own works out, kept with the
        voice rather than on the audio thread's stack. */
    ChunkRoom chunk { 1 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FMVoice)
};
