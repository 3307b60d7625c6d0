#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <array>
#include "ModEnvelope.h"

/**
    The amplitude envelope of one operator: an ADSR or a looping trapezoid,
    free or tempo-synced times, key-scaled, blended with a plain gate by its
    amount. A plain ADSR runs on the framework's linear ADSR; a trapezoid or
    any shaped curve runs on the shaped engine (dv::ModEnvelope). The engine is
    chosen at note start and kept for the note.

    The owner reads the operator's parameters into a Settings record; this
    class takes only those plain numbers, so it can be driven and tested alone.
*/
class OperatorEnvelope
{
public:
    /** The operator's envelope parameters, as plain values. */
    struct Settings
    {
        float attack = 0.01f, decay = 0.1f, sustain = 1.0f, release = 0.1f, hold = 0.0f, off = 0.0f;
        float attackDiv = 0.0f, decayDiv = 0.0f, releaseDiv = 0.0f, holdDiv = 0.0f, offDiv = 0.0f;
        float envSync = 0.0f;       // above 0.5: times are divisions of the tempo
        float envMode = 0.0f;       // above 0.5: trapezoid
        float envAmount = 1.0f;     // 1: full envelope, 0: plain gate
        float envCurve = 0.0f;
        float attackCurve = 0.0f;
    };

    void prepare (double newSampleRate) noexcept;

    /** At note start: picks the trapezoid and the engine from the settings. */
    void chooseEngine (const Settings& settings) noexcept;

    /** Computes the stage times and levels and hands them to both engines and
        the gate. stageModulation: attack, decay, sustain/on, release/off. */
    void update (const Settings& settings, double bpm, const std::array<float, 4>& stageModulation, float keyScale) noexcept;

    void noteOn() noexcept;
    void noteOff() noexcept;

    /** The next output: the envelope mixed with its gate by the amount. */
    float next() noexcept;

    /** The next n outputs, as next() would give them; returns how many of them
        the envelope ended still sounding: n, or the index of the sample after
        which it fell silent (and stays silent). */
    int render (float* out, int n) noexcept;

    /** True while the engine runs, or while a partial amount leaves the gate open. */
    bool isSounding() const noexcept;

    /** Both engines idle at 0 and the gate shut, as when the voice ends. */
    void reset() noexcept;

    bool usesShapedEngine() const noexcept   { return useShaped; }
    bool isTrapezoid() const noexcept        { return trapezoid; }
    const dv::ModEnvelope& getShaped() const noexcept { return shaped; }

    /** The time factor of a key: 1 for keyRate 0, else 2^((note - 60) / -12 x keyRate) held to 0.125..4. */
    static float keyScale (int noteNumber, float keyRate) noexcept;

    /** The level factor of a key for keyLevel dB per octave around note 60, at most 4;
        0 from -100 dB down. Worked out in float, bit for bit what the voice plays. */
    static float keyLevelGain (int noteNumber, float keyLevel) noexcept;

private:
    int renderRun (float* out, int n) noexcept;

    juce::ADSR linear;
    juce::ADSR::Parameters linearTimes;     // the latest times, kept for a note-on after a release
    bool released = false;
    dv::ModEnvelope shaped;
    bool trapezoid = false;
    bool useShaped = false;
    float amount = 1.0f;
    double gateRiseTime = 0.0;
    double gateFallTime = 0.0;
    double sampleRate = 44100.0;
    float gate = 0.0f;
    float gateStep = 0.0f;
    bool gateOpen = false;
};
