#pragma once

#include <nesk_family/nesk_family.h>

/**
    The wavetable oscillator of one operator. Once per block the owner picks
    the table and the band-limited copy that keeps the operator's highest
    reachable pitch below half the render rate; per oversampled step it reads
    the table across samples and frames at its phase pushed by the phase
    modulation and its own feedback, follows hard or soft sync to its master
    with polynomial corrections that keep the sync edges band-limited, and
    advances its phase. Nothing here allocates.

    The owner runs the operators from the highest number down, so a master and
    every modulator have already stepped when an operator steps.
*/
class OperatorOscillator
{
public:
    enum SyncMode { syncOff = 0, syncHard = 1, syncSoft = 2 };

    /** Note start: phase 0, running forward, no feedback history, no pending correction. */
    void start() noexcept;

    /** Block start: the table read this block, the highest frequency the operator
        can reach (its base frequency raised by peakSemitones) and the mip level
        for it. glideRise (semitones) is 0 for fixed-frequency operators. */
    void chooseTable (const dv::wavetable::Wavetable* newTable, double baseFrequency, double peakSemitones,
                      double newRenderRate, double glideRise) noexcept;

    /** Recomputes the mip level while a glide falls. */
    void updateMipLevel (double glideRise) noexcept;

    /** The band-limited level whose harmonics all stay below half the render rate. */
    static int mipLevelFor (double frequency, double renderRate) noexcept;

    /** The table at a phase in cycles and a frame position 0 to 1, interpolated
        across samples and frames, in the current mip level. */
    float read (double phase, float position) const noexcept;

    /** One oversampled step; returns the operator's output (y x envelope x level).
        modulation: the sum of this step's outputs of the operators that modulate
        this one; feedback: the feedback amount, 0 when the operator has none;
        increment: phase increment per step; master: the next operator (already
        stepped this step) when sync is on, else may be null. */
    double step (double modulation, float feedback, float fmDepth, double increment,
                 float envelope, float level, float position, int sync,
                 const OperatorOscillator* master) noexcept;

    /** Equal-power pan gains for a carrier; recomputed only when the pan moves. */
    void updatePan (float pan) noexcept;

    float getPanLeft() const noexcept        { return panLeft; }
    float getPanRight() const noexcept       { return panRight; }
    double getOutput() const noexcept        { return lastOutput; }
    double getPhase() const noexcept         { return phase; }
    double getDirection() const noexcept     { return direction; }
    bool hasWrapped() const noexcept         { return wrapped; }
    double getWrapFraction() const noexcept  { return wrapFraction; }
    int getMipLevel() const noexcept         { return mipLevel; }
    double getPitchScale() const noexcept    { return pitchScale; }
    double getPeakFrequency() const noexcept { return peakFrequency; }

    /** Off only to measure what the sync corrections remove. */
    bool correctSync = true;

private:
    forcedinline float readRow (double phase, float position) const noexcept;
    double bandLimitSync (double y, int sync, double increment, double masterWrapFraction,
                          double offset, float position) noexcept;
    void advance (double increment) noexcept;
    void wrapTest (double increment) noexcept;

    const dv::wavetable::Wavetable* table = nullptr;
    const float* samples = nullptr;     // the table's samples, null when it has no frame
    int lastFrame = 0;
    int mipLevel = 0;
    double peakFrequency = 0.0;
    double renderRate = 44100.0;
    double pitchScale = 1.0;
    double phase = 0.0;
    double direction = 1.0;
    bool wrapped = false;
    double wrapFraction = 0.0;
    double pendingCorrection = 0.0;
    double lastOutput = 0.0, previousOutput = 0.0;
    float panLeft = 1.0f, panRight = 1.0f;
    float lastPanValue = 0.0f;
};
