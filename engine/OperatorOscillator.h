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

    // Plain aggregates without initialisers, so that the owner's per-chunk
    // arrays of them cost nothing until written.

    /** What one host sample hands the operator for each of its steps, with the
        rows of the table its frame position reads (see completeControls). */
    struct StepControls
    {
        double increment;
        float feedback, fmDepth, envelope, level, position;
        float panLeft, panRight;
        int mipLevel;
        const float* row0;      // the frame at or below the position; null: no table
        const float* row1;      // the frame above, null when the position sits on a frame
        float frameFraction;    // how far towards row1
    };

    /** Completes the controls of one host sample, whose increment, feedback,
        depth, envelope, level and position are set: the pan gains and mip level
        as they stand now, and the rows the position reads. Fills the fields in
        place (a copy of the whole struct would cost more than the work). */
    inline void completeControls (StepControls& c) const noexcept;

    /** An operator's wrap in one step: wrapped, and where in the step it fell. */
    struct Wrap
    {
        bool wrapped;
        double fraction;
    };

    /** The same step as step(), with the controls of its host sample (their mip
        level included) and the master's wrap in this step (sync off: ignored). */
    inline double stepWith (double modulation, const StepControls& c, int sync, Wrap master) noexcept;

    Wrap getWrap() const noexcept            { return { wrapped, wrapFraction }; }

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
    static constexpr double pi = 3.14159265358979323846;

    // The fractional part in [0, 1); anything not finite reads as 0.
    static double wrapPhase (double x) noexcept
    {
        const double t = x - std::floor (x);
        return (t >= 0.0 && t < 1.0) ? t : 0.0;
    }

    static inline float readRows (double phase, const StepControls& c) noexcept;
    double bandLimitSync (double y, int sync, double increment, double masterWrapFraction,
                          double offset, float position) noexcept;
    void advance (double increment) noexcept
    {
        phase += direction * increment;
        wrapTest (increment);
    }
    void wrapTest (double increment) noexcept
    {
        if (phase >= 1.0 || phase < 0.0)
        {
            phase = wrapPhase (phase);
            wrapped = true;
            wrapFraction = increment > 0.0
                             ? std::clamp ((direction > 0.0 ? phase : 1.0 - phase) / increment, 0.0, 1.0)
                             : 0.0;
        }
    }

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

//==============================================================================
// The per-step path, inline so that the owner's loop over the operators keeps it in one piece.

inline void OperatorOscillator::completeControls (StepControls& c) const noexcept
{
    using Table = dv::wavetable::Wavetable;

    c.panLeft = panLeft;
    c.panRight = panRight;
    c.mipLevel = mipLevel;
    c.row0 = c.row1 = nullptr;
    c.frameFraction = 0.0f;
    if (samples == nullptr)
        return;

    const int last = lastFrame;
    const float fp = c.position * (float) last;
    const int f0 = std::clamp ((int) fp, 0, last);
    auto row = [&] (int frame) { return samples + (size_t) (frame * Table::levels + mipLevel) * Table::rowLength; };

    c.row0 = row (f0);
    // On a frame exactly (the last one included) the next frame counts nothing.
    if (! (f0 == last || fp == (float) f0))
    {
        c.row1 = row (f0 + 1);
        c.frameFraction = fp - (float) f0;
    }
}

// Reads the table at a phase across samples, then across the rows and frame
// fraction that completeControls picked for the position once per host sample.
inline float OperatorOscillator::readRows (double x, const StepControls& c) noexcept
{
    using Table = dv::wavetable::Wavetable;

    if (c.row0 == nullptr)
        return 0.0f;

    const double scaled = wrapPhase (x) * Table::cycleLength;
    const int j = std::clamp ((int) scaled, 0, Table::cycleLength - 1);
    const auto a = (float) (scaled - j);

    const float r0 = c.row0[j] + a * (c.row0[j + 1] - c.row0[j]);
    if (c.row1 == nullptr)
        return r0;
    return r0 + c.frameFraction * ((c.row1[j] + a * (c.row1[j + 1] - c.row1[j])) - r0);
}

inline double OperatorOscillator::stepWith (double modulation, const StepControls& c, int sync, Wrap master) noexcept
{
    mipLevel = c.mipLevel;

    double pm = 4.0 * pi * modulation;
    if (c.feedback != 0.0f)
        pm += c.feedback * (pi / 2.0) * (lastOutput + previousOutput);
    pm *= c.fmDepth * pitchScale;
    const double offset = pm / (2.0 * pi);

    double y = readRows (phase + offset, c) + pendingCorrection;
    pendingCorrection = 0.0;

    const bool synced = sync != syncOff && master.wrapped;
    if (synced)
        y = bandLimitSync (y, sync, c.increment, master.fraction, offset, c.position);

    const double out = y * c.envelope * c.level;

    if (! synced)
    {
        if (sync != syncSoft)
            direction = 1.0;
        wrapped = false;
        advance (c.increment);
    }

    // Only this operator reads its history, and only before its own step.
    previousOutput = lastOutput;
    lastOutput = out;
    return out;
}
