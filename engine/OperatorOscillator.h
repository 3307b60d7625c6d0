#pragma once

#include <nesk_family/nesk_family_core.h>

/**
    The wavetable oscillator of one operator. Once per block the owner picks
    the table and the band-limited copy that keeps the operator's highest
    reachable pitch below half the render rate; per oversampled step it reads
    the table across samples and frames at its phase pushed by the phase
    modulation and its own feedback, follows hard or soft sync to its master
    with polynomial corrections that keep the sync edges band-limited, and
    advances its phase. Nothing here allocates.

    The owner runs the operators from the highest number down, each through a
    whole run of steps (render), so a master and every modulator have already
    produced the steps an operator reads.
*/
class OperatorOscillator
{
public:
    enum SyncMode { syncOff = 0, syncHard = 1, syncSoft = 2 };

    /** The longest run of host samples, and of oversampled steps (at 4x), that
        render takes. */
    static constexpr int maxSamples = 256, maxSteps = 4 * maxSamples;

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

    /** The rows a frame position reads in one band-limited level, as offsets
        from the table's first sample: the frame at or below the position and
        the one above (the same one when the position sits on a frame), with
        how far towards the second. */
    struct Rows
    {
        int32_t row0 = 0, row1 = 0;
        float fraction = 0.0f;
    };

    Rows rowsFor (float position, int level) const noexcept;

    /** The last frame of the table read, or -1 where there is none (rowsFor then gives Rows()). */
    int getLastFrame() const noexcept   { return samples != nullptr ? lastFrame : -1; }

    /** Where the rows' offsets count from: the table's samples, or a silent
        row when there is no table. */
    const float* rowBase() const noexcept;

    /** The table at a phase in cycles and a frame position 0 to 1, interpolated
        across samples and frames, in the current mip level. */
    float read (double phase, float position) const noexcept;

    /** Where an operator wrapped in each step of a run (or was restarted by hard
        sync), and how much of the step lay after it: what its slave syncs to. */
    struct Wraps
    {
        bool wrapped[maxSteps];
        double fraction[maxSteps];
    };

    /** 2 x fmDepth x a table's pitch scale per host sample: the phase offset in
        cycles per unit of modulation. Every operator of every voice reads the
        same depth row, and mostly tables of one pitch scale, so their owner
        keeps one of these for them all: the first operator that needs it works
        it out, those after it with the same row, scale and length read it.
        The owner clears it (fmDepth null) whenever the row's values change. */
    struct DepthScales
    {
        const float* fmDepth = nullptr;   // the row it was worked out from; null: none yet
        double pitchScale = 0.0;
        int samples = 0;
        double modulation[maxSamples];
    };

    /** One operator's controls for a run of host samples, each array one value
        per host sample, and its inputs per oversampled step. */
    struct Run
    {
        int samples = 0, factor = 1;                    // host samples, steps per host sample
        const double* increment = nullptr;              // phase increment per step
        bool incrementsInUnit = false;                  // every increment is known to lie in [0, 1)
        const float* envelope = nullptr;
        const float* level = nullptr;
        bool levelHolds = false;                        // only level's first entry is read
        const float* feedback = nullptr;                // 0, or null: no feedback
        const float* fmDepth = nullptr;
        DepthScales* depthScales = nullptr;             // room shared with other runs of the same depth row, if any
        const int32_t* row0 = nullptr;                  // what the frame position reads (see Rows)
        const int32_t* row1 = nullptr;
        const float* fraction = nullptr;
        bool rowsHold = false;                          // row0, row1 and fraction hold: only their first entries are read
        const double* modulation = nullptr;             // per step: the sum of the modulators' outputs
        int sync = syncOff;
        const Wraps* master = nullptr;                  // the next operator's wraps, when sync is on
    };

    /** Steps through a run: writes the operator's output (y x envelope x level)
        of every step, and its wraps when asked for them. */
    void render (const Run& run, double* output, Wraps* wraps) noexcept;

    /** The most runs renderTogether takes. */
    static constexpr int maxTogether = 4;

    /** Where the phases of a run that only runs forward leave the operator. */
    struct FreeSteps
    {
        double end = 0.0;
        bool wrappedLast = false;
        double phaseAfterWrap = -1.0, incrementAtWrap = 0.0;   // of the run's last wrap; -1: none
    };

    /** The most lower operators whose phases renderTogether steps beside its own runs'. */
    static constexpr int maxAhead = 3;

    /** The runs that renderTogether renders next: those of the next lower
        operators of the same voices (the first, the one below it, and so
        on), whose phases it can step beside those of its own. */
    struct NextRuns
    {
        int operators = 0;      // up to maxAhead
        int count = 0;          // runs of each
        OperatorOscillator* oscillators[maxAhead][maxTogether];
        const Run* runs[maxAhead][maxTogether];
    };

    /** Phases of the next runs stepped ahead, until renderTogether renders
        them: room their owner keeps, off the audio thread's stack. */
    struct PhasesAhead
    {
        static constexpr int rows = maxAhead * maxTogether;
        const OperatorOscillator* owner[rows] {};   // whose phases each row holds; null: none
        double phases[rows][maxSteps];
        FreeSteps end[rows];
    };

    /** Renders the runs of up to maxTogether operators that share nothing
        (the same operator of several voices, say), none giving wraps, as
        render renders each. Where they run forward, their phases, each step
        of which waits for the one before, are stepped in turns, as are the
        steps of those with feedback, so that one's wait is the others' work.
        With next (and ahead to keep them in), the phases of the next runs
        that run forward are stepped beside these runs' own; without next,
        the runs whose phases ahead holds take them from there. */
    static void renderTogether (OperatorOscillator* const* oscillators, const Run* const* runs,
                                double* const* outputs, int count,
                                PhasesAhead* ahead = nullptr, const NextRuns* next = nullptr) noexcept;

    /** One oversampled step, as render takes it; returns the operator's output.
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
    /** What render works out once per host sample of a run. */
    struct Scales
    {
        const double* modulation;   // the run's DepthScales, or ownModulation
        double ownModulation[maxSamples], feedback[maxSamples], gain[maxSamples];
    };

    template <bool withFeedback>
    void renderSteps (const Run& run, const Scales& scales, double* output, Wraps* wraps) noexcept;
    struct FeedbackChain;

    static bool hasFeedback (const Run& run) noexcept;
    void scalesFor (const Run& run, Scales& scales, bool withFeedback) const noexcept;
    bool runsFree (const Run& run, const Wraps* wraps) const noexcept;
    void finishFree (const FreeSteps& steps, const double* output, int stepCount) noexcept;

    /** Renders free runs (see runsFree) of one factor together. */
    static void renderFree (OperatorOscillator* const* oscillators, const Run* const* runs, double* const* outputs, int count,
                            PhasesAhead* ahead, const NextRuns* next) noexcept;
    template <int factor>
    static void renderFree (OperatorOscillator* const* oscillators, const Run* const* runs, double* const* outputs, int count,
                            PhasesAhead* ahead, const NextRuns* next) noexcept;
    template <int factor, int count>
    static void renderFree (OperatorOscillator* const* oscillators, const Run* const* runs, double* const* outputs,
                            PhasesAhead* ahead, const NextRuns* next) noexcept;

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
