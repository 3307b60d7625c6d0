#include "OperatorOscillator.h"
#include "VoiceKernels.h"

#include <algorithm>
#include <cmath>

namespace
{
    using Table = dv::wavetable::Wavetable;
    constexpr double pi = 3.14159265358979323846;

    /** The fractional part in [0, 1); anything not finite reads as 0. */
    inline double wrapPhase (double x) noexcept
    {
        const double t = x - std::floor (x);
        return (t >= 0.0 && t < 1.0) ? t : 0.0;
    }

    /** The rows of one host sample, as addresses. */
    struct RowPair
    {
        const float* row0;
        const float* row1;
        float fraction;
    };

    /** The table at a phase in cycles, across samples and frames. */
    inline float readRows (double x, const RowPair& rows) noexcept
    {
        return readTableAt (x, rows.row0, rows.row1, rows.fraction);
    }

    /** What an operator without a table reads: silence. */
    const float silentRow[Table::rowLength] {};

    /** The running state of one operator through a run, kept in locals. */
    struct Motion
    {
        double phase, direction;
        bool wrapped;
        double wrapFraction;
        double pendingCorrection;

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

        /** The sync step at the master's wrap, a fraction t of the step from its
            end: restarts (hard) or turns back (soft) the operator there, and adds
            to y and to the next step the two-sample polynomial residuals of the
            jump and of the change of slope, split around that instant. */
        double sync (double y, int mode, double increment, double t, double offset,
                     const RowPair& rows, bool correct) noexcept
        {
            const double w = 1.0 - t;
            const double atWrap = phase + increment * direction * w;

            // The output's change per step, by a central difference of 1e-4 cycles.
            auto slope = [&] (double x, double stepSize, double sign)
            {
                return sign * stepSize * (readRows (x + 1.0e-4 + offset, rows) - readRows (x - 1.0e-4 + offset, rows)) / 2.0e-4;
            };

            double jump = 0.0, bend = 0.0;
            if (mode == OperatorOscillator::syncHard)
            {
                jump = readRows (offset, rows) - readRows (atWrap + offset, rows);
                bend = slope (0.0, increment, 1.0) - slope (atWrap, increment, direction);
            }
            else
            {
                bend = -2.0 * slope (atWrap, increment, direction);
            }

            if (correct)
            {
                pendingCorrection = -0.5 * jump * w * w + bend * w * w * w / 6.0;
                y += 0.5 * jump * t * t + bend * t * t * t / 6.0;
            }

            if (mode == OperatorOscillator::syncHard)
            {
                phase = increment * t;
                direction = 1.0;
                wrapped = true;
                wrapFraction = t;
            }
            else
            {
                phase += increment * direction * (1.0 - 2.0 * t);
                direction = -direction;
                wrapped = false;
                wrapTest (increment);
            }
            return y;
        }
    };
}

void OperatorOscillator::start() noexcept
{
    phase = 0.0;
    direction = 1.0;
    wrapped = false;
    wrapFraction = 0.0;
    lastOutput = previousOutput = pendingCorrection = 0.0;
}

int OperatorOscillator::mipLevelFor (double frequency, double rate) noexcept
{
    const double q = 0.5 * rate / std::max (frequency, 1.0);
    if (q >= 1024.0)
        return 0;
    return std::clamp ((int) std::ceil (std::log2 (1024.0 / std::max (q, 1.0))), 0, 10);
}

void OperatorOscillator::chooseTable (const dv::wavetable::Wavetable* newTable, double baseFrequency,
                                      double peakSemitones, double newRenderRate, double glideRise) noexcept
{
    table = newTable;
    samples = table != nullptr && table->frames >= 1 ? table->samples.data() : nullptr;
    lastFrame = table != nullptr ? table->frames - 1 : 0;
    pitchScale = table != nullptr ? std::exp2 (table->pitchOffset / 12.0) : 1.0;
    peakFrequency = baseFrequency * std::exp2 (peakSemitones / 12.0);
    renderRate = newRenderRate;
    updateMipLevel (glideRise);
}

void OperatorOscillator::updateMipLevel (double glideRise) noexcept
{
    const double glide = glideRise == 0.0 ? 1.0 : std::exp2 (glideRise / 12.0);
    mipLevel = mipLevelFor (peakFrequency * pitchScale * glide, renderRate);
}

OperatorOscillator::Rows OperatorOscillator::rowsFor (float position, int level) const noexcept
{
    if (samples == nullptr)
        return {};
    const auto rows = frameRowsAt (position, lastFrame, level * Table::rowLength, Table::levels * Table::rowLength);
    return { rows.row0, rows.row1, rows.fraction };
}

const float* OperatorOscillator::rowBase() const noexcept
{
    return samples != nullptr ? samples : silentRow;
}

float OperatorOscillator::read (double x, float position) const noexcept
{
    const auto rows = rowsFor (position, mipLevel);
    const auto* base = rowBase();
    return readRows (x, { base + rows.row0, base + rows.row1, rows.fraction });
}

template <bool withFeedback>
void OperatorOscillator::renderSteps (const Run& run, const Scales& scales, double* output, Wraps* wraps) noexcept
{
    Motion m { phase, direction, wrapped, wrapFraction, pendingCorrection };
    double last = lastOutput, previous = previousOutput;
    const auto* base = rowBase();
    const int shift = run.factor >= 4 ? 2 : run.factor - 1;
    const int steps = run.samples << shift;

    for (int s = 0; s < steps; ++s)
    {
        const int j = s >> shift;
        const int r = run.rowsHold ? 0 : j;
        const double increment = run.increment[j];
        const RowPair rows { base + run.row0[r], base + run.row1[r], run.fraction[r] };

        double offset = run.modulation[s] * scales.modulation[j];
        if (withFeedback)
            offset += (last + previous) * scales.feedback[j];

        double y = readRows (m.phase + offset, rows) + m.pendingCorrection;
        m.pendingCorrection = 0.0;
        const bool syncNow = run.sync != syncOff && run.master->wrapped[s];
        if (syncNow)
            y = m.sync (y, run.sync, increment, run.master->fraction[s], offset, rows, correctSync);

        const double out = y * scales.gain[j];

        if (! syncNow)
        {
            if (run.sync != syncSoft)
                m.direction = 1.0;
            m.wrapped = false;
            m.phase += m.direction * increment;
            m.wrapTest (increment);
        }

        previous = last;
        last = out;
        output[s] = out;
        if (wraps != nullptr)
        {
            wraps->wrapped[s] = m.wrapped;
            wraps->fraction[s] = m.wrapFraction;
        }
    }

    phase = m.phase;
    direction = m.direction;
    wrapped = m.wrapped;
    wrapFraction = m.wrapFraction;
    pendingCorrection = m.pendingCorrection;
    lastOutput = last;
    previousOutput = previous;
}

void OperatorOscillator::finishFree (const FreeSteps& f, const double* output, int steps) noexcept
{
    // Whether the last step wrapped, and where in its step the last wrap fell.
    if (steps > 0)
    {
        wrapped = f.wrappedLast;
        if (f.phaseAfterWrap >= 0.0)
            wrapFraction = f.incrementAtWrap > 0.0 ? std::clamp (f.phaseAfterWrap / f.incrementAtWrap, 0.0, 1.0) : 0.0;
        previousOutput = steps > 1 ? output[steps - 2] : lastOutput;
        lastOutput = output[steps - 1];
    }
    phase = f.end;
    direction = 1.0;
}

/** The steps of a free run with feedback: each pushed by the last two
    outputs, so each waits for the one before. */
struct OperatorOscillator::FeedbackChain
{
    const Run* run;
    const Scales* scales;
    const double* phases;
    const float* base;
    double* output;
    double last, previous;
    int shift;          // log2 of the steps per host sample
    int rowMask;        // 0 where the run's rows hold (only the first entry is read), else all ones
    const float* row;   // where the run reads one row only (see readOneRowAt), that row, else null
    float zeroBlend;

    static FeedbackChain of (const Run& run, const Scales& scales, const double* phases, const float* base,
                             double* output, double last, double previous, int shift) noexcept
    {
        const bool oneRow = heldRowsAreOne (run.rowsHold, run.row0, run.row1, run.fraction);
        return { &run, &scales, phases, base, output, last, previous, shift, run.rowsHold ? 0 : ~0,
                 oneRow ? base + run.row0[0] : nullptr, run.fraction[0] * 0.0f };
    }

    void step (int s) noexcept
    {
        const int j = s >> shift;
        const double offset = run->modulation[s] * scales->modulation[j] + (last + previous) * scales->feedback[j];
        const double x = phases[s] + offset;
        float y;
        if (row != nullptr)
        {
            y = readOneRowAt (x, row, zeroBlend);
        }
        else
        {
            const int r = j & rowMask;
            y = readRows (x, { base + run->row0[r], base + run->row1[r], run->fraction[r] });
        }
        const double out = y * scales->gain[j];
        previous = last;
        last = out;
        output[s] = out;
    }
};

namespace
{
    /** Steps chains of one kind side by side, one step of each in turn, so
        that while one waits for its last step the others work; a chain cut
        short by the end of its note leaves the others to finish alone. */
    template <typename Chain, int count>
    void stepInTurns (const Chain* from, const int* steps) noexcept
    {
        // Copies that nothing else can reach, so that they stay in registers.
        Chain chains[(size_t) count];
        std::copy (from, from + count, chains);

        int shortest = steps[0];
        for (int i = 1; i < count; ++i)
            shortest = std::min (shortest, steps[i]);

        // Unrolled, so that each chain is named and its state can stay in registers.
        for (int s = 0; s < shortest; ++s)
        {
            #pragma GCC unroll 4
            for (int i = 0; i < count; ++i)
                chains[i].step (s);
        }

        for (int i = 0; i < count; ++i)
            for (int s = shortest; s < steps[i]; ++s)
                chains[i].step (s);
    }

    /** stepInTurns for a count known only at run time, up to four: each count
        its own loop, so that the chains stay in registers. */
    template <typename Chain>
    void stepInTurns (const Chain* chains, const int* steps, int count) noexcept
    {
        switch (count)
        {
            case 4:  stepInTurns<Chain, 4> (chains, steps); break;
            case 3:  stepInTurns<Chain, 3> (chains, steps); break;
            case 2:  stepInTurns<Chain, 2> (chains, steps); break;
            case 1:  stepInTurns<Chain, 1> (chains, steps); break;
            default: break;
        }
    }
}

template <int factor, int count>
void OperatorOscillator::renderFree (OperatorOscillator* const* oscillators, const Run* const* runs, double* const* outputs,
                                     PhasesAhead* ahead, const NextRuns* next) noexcept
{
    // The phase of every step first, the runs' chains side by side (with
    // those of the next runs, or taken from where they were stepped ahead);
    // then the table for them: the runs with feedback step by step, in
    // turns, the rest every step at once.
    static_assert ((1 + maxAhead) * count <= voicekernels::PhaseLanes::maxLanes);
    constexpr int shift = factor == 4 ? 2 : factor - 1;
    double phases[(size_t) count][maxSteps];
    const double* phaseRows[(size_t) count];
    FreeSteps ends[(size_t) count];
    int lane[(size_t) count];
    Scales scales[(size_t) count];
    FeedbackChain feedbackChains[(size_t) count];
    int steps[(size_t) count], feedbackSteps[(size_t) count];
    int withFeedback = 0;

    voicekernels::PhaseLanes lanes;
    lanes.count = 0;
    lanes.factor = factor;
    const auto addLane = [&lanes] (const OperatorOscillator& o, const Run& run, double* into) noexcept
    {
        const int l = lanes.count++;
        lanes.increment[l] = run.increment;
        lanes.phases[l] = into;
        lanes.steps[l] = run.samples * factor;
        lanes.phase[l] = o.phase;
        lanes.wrappedLast[l] = o.wrapped;
        lanes.phaseAfterWrap[l] = -1.0;
        lanes.incrementAtWrap[l] = 0.0;
        return l;
    };
    const auto endOf = [&lanes] (int l) noexcept
    {
        FreeSteps f;
        f.end = lanes.phase[l];
        f.wrappedLast = lanes.wrappedLast[l];
        f.phaseAfterWrap = lanes.phaseAfterWrap[l];
        f.incrementAtWrap = lanes.incrementAtWrap[l];
        return f;
    };

    const bool stepsNext = ahead != nullptr && next != nullptr && next->operators > 0;
    int readAhead[(size_t) count];
    for (int i = 0; i < count; ++i)
    {
        steps[i] = runs[i]->samples * factor;
        lane[i] = -1;
        readAhead[i] = -1;
        phaseRows[i] = phases[i];
        if (ahead != nullptr && ! stepsNext)
            for (int a = 0; a < PhasesAhead::rows; ++a)
                if (ahead->owner[a] == oscillators[i])
                {
                    phaseRows[i] = ahead->phases[a];
                    ends[i] = ahead->end[a];
                    readAhead[i] = a;
                }
        if (phaseRows[i] == phases[i])
            lane[i] = addLane (*oscillators[i], *runs[i], phases[i]);
    }

    // The next runs that will run forward when their turn comes: their
    // operators do not move before then. Every row is claimed afresh.
    int nextLane[PhasesAhead::rows];
    if (stepsNext)
    {
        for (int a = 0; a < PhasesAhead::rows; ++a)
        {
            ahead->owner[a] = nullptr;
            nextLane[a] = -1;
            const int op = a / maxTogether, n = a % maxTogether;
            if (op < next->operators && n < next->count)
            {
                auto* o = next->oscillators[op][n];
                const auto& run = *next->runs[op][n];
                if (run.factor == factor && o->runsFree (run, nullptr))
                {
                    nextLane[a] = addLane (*o, run, ahead->phases[a]);
                    ahead->owner[a] = o;
                }
            }
        }
    }
    voicekernels::stepPhases (lanes);
    if (stepsNext)
        for (int a = 0; a < PhasesAhead::rows; ++a)
            if (nextLane[a] >= 0)
                ahead->end[a] = endOf (nextLane[a]);

    for (int i = 0; i < count; ++i)
    {
        auto& o = *oscillators[i];
        const auto& run = *runs[i];
        const bool feedback = hasFeedback (run);
        o.scalesFor (run, scales[i], feedback);
        if (feedback)
        {
            feedbackSteps[withFeedback] = steps[i];
            feedbackChains[withFeedback++] = FeedbackChain::of (run, scales[i], phaseRows[i], o.rowBase(), outputs[i],
                                                                o.lastOutput, o.previousOutput, shift);
            continue;
        }

        voicekernels::TableRun in;
        in.table = o.samples;
        in.phase = phaseRows[i];
        in.modulation = run.modulation;
        in.modulationScale = scales[i].modulation;
        in.gain = scales[i].gain;
        in.row0 = run.row0;
        in.row1 = run.row1;
        in.fraction = run.fraction;
        in.rowsHold = run.rowsHold;
        in.samples = run.samples;
        in.factor = factor;
        voicekernels::readTable (in, outputs[i]);
    }
    stepInTurns (feedbackChains, feedbackSteps, withFeedback);

    for (int i = 0; i < count; ++i)
        oscillators[i]->finishFree (lane[i] >= 0 ? endOf (lane[i]) : ends[i], outputs[i], steps[i]);

    // What was stepped ahead is read once.
    for (int i = 0; i < count; ++i)
        if (readAhead[i] >= 0)
            ahead->owner[readAhead[i]] = nullptr;
}

template <int factor>
void OperatorOscillator::renderFree (OperatorOscillator* const* oscillators, const Run* const* runs, double* const* outputs, int count,
                                     PhasesAhead* ahead, const NextRuns* next) noexcept
{
    switch (count)
    {
        case 4:  renderFree<factor, 4> (oscillators, runs, outputs, ahead, next); break;
        case 3:  renderFree<factor, 3> (oscillators, runs, outputs, ahead, next); break;
        case 2:  renderFree<factor, 2> (oscillators, runs, outputs, ahead, next); break;
        case 1:  renderFree<factor, 1> (oscillators, runs, outputs, ahead, next); break;
        default: break;
    }
}

void OperatorOscillator::renderFree (OperatorOscillator* const* oscillators, const Run* const* runs, double* const* outputs, int count,
                                     PhasesAhead* ahead, const NextRuns* next) noexcept
{
    if (count < 1)
    {
        // Nothing of this operator runs forward: whatever was stepped ahead
        // is not read (the lower runs step their own phases).
        if (ahead != nullptr)
            std::fill (std::begin (ahead->owner), std::end (ahead->owner), nullptr);
        return;
    }
    if (runs[0]->factor == 1)
        renderFree<1> (oscillators, runs, outputs, count, ahead, next);
    else if (runs[0]->factor == 2)
        renderFree<2> (oscillators, runs, outputs, count, ahead, next);
    else
        renderFree<4> (oscillators, runs, outputs, count, ahead, next);
}

bool OperatorOscillator::hasFeedback (const Run& run) noexcept
{
    return run.feedback != nullptr && voicekernels::anyNonZero (run.feedback, run.samples);
}

void OperatorOscillator::scalesFor (const Run& run, Scales& scales, bool withFeedback) const noexcept
{
    // Per host sample: the phase offset in cycles is 4 pi per unit of the
    // modulators' output and (pi / 2) x feedback per unit of the last two
    // outputs, scaled by the depth and the table's pitch, over 2 pi; the
    // output is the table's value times envelope times level. The feedback's
    // offsets are worked out only for a run that has feedback.
    const double scale = pitchScale;
    // The shared row is taken when empty and read where it matches; it is
    // never overwritten, as runs rendered beside this one may still read it.
    auto* shared = run.depthScales;
    const bool empty = shared != nullptr && shared->fmDepth == nullptr;
    const bool known = shared != nullptr && ! empty && shared->fmDepth == run.fmDepth
                        && shared->pitchScale == scale && shared->samples == run.samples;
    double* modulation = empty || known ? shared->modulation : scales.ownModulation;
    scales.modulation = modulation;
    if (empty)
    {
        shared->fmDepth = run.fmDepth;
        shared->pitchScale = scale;
        shared->samples = run.samples;
    }

    onKernelPath ([&]
    {
        if (! known)
            for (int j = 0; j < run.samples; ++j)
                modulation[j] = 2.0 * (run.fmDepth[j] * scale);
        if (run.levelHolds)
        {
            const auto level = (double) run.level[0];
            for (int j = 0; j < run.samples; ++j)
                scales.gain[j] = (double) run.envelope[j] * level;
        }
        else
        {
            for (int j = 0; j < run.samples; ++j)
                scales.gain[j] = (double) run.envelope[j] * (double) run.level[j];
        }
        if (withFeedback)
            for (int j = 0; j < run.samples; ++j)
                scales.feedback[j] = 0.25 * run.feedback[j] * (run.fmDepth[j] * scale);
    });
}

bool OperatorOscillator::runsFree (const Run& run, const Wraps* wraps) const noexcept
{
    // An operator that only runs forward, on a table, takes its steps' phases
    // first, then reads the table for them; sync takes every step in turn.
    return run.sync == syncOff && wraps == nullptr && pendingCorrection == 0.0 && direction == 1.0
            && (run.incrementsInUnit || voicekernels::allWithinUnit (run.increment, run.samples)) && samples != nullptr && phase >= 0.0 && phase < 1.0;
}

void OperatorOscillator::render (const Run& run, double* output, Wraps* wraps) noexcept
{
    jassert (run.factor == 1 || run.factor == 2 || run.factor == 4);

    if (runsFree (run, wraps))
    {
        auto* self = this;
        const Run* runs[] { &run };
        renderFree (&self, runs, &output, 1, nullptr, nullptr);
        return;
    }

    Scales scales;
    const bool feedback = hasFeedback (run);
    scalesFor (run, scales, feedback);
    if (feedback)
        renderSteps<true> (run, scales, output, wraps);
    else
        renderSteps<false> (run, scales, output, wraps);
}

void OperatorOscillator::renderTogether (OperatorOscillator* const* oscillators, const Run* const* runs,
                                         double* const* outputs, int count, PhasesAhead* ahead, const NextRuns* next) noexcept
{
    // The runs that only run forward, at the first one's factor, go
    // together; the rest one at a time.
    OperatorOscillator* free[maxTogether];
    const Run* freeRuns[maxTogether];
    double* freeOutputs[maxTogether];
    int together = 0;
    for (int i = 0; i < count; ++i)
    {
        auto& o = *oscillators[i];
        const auto& run = *runs[i];
        if (together < maxTogether && run.factor == runs[0]->factor && o.runsFree (run, nullptr))
        {
            free[together] = &o;
            freeRuns[together] = &run;
            freeOutputs[together++] = outputs[i];
        }
        else
        {
            o.render (run, outputs[i], nullptr);
        }
    }
    renderFree (free, freeRuns, freeOutputs, together, ahead, next);
}

double OperatorOscillator::step (double modulation, float feedback, float fmDepth, double increment,
                                 float envelope, float level, float position, int sync,
                                 const OperatorOscillator* master) noexcept
{
    Wraps masterWrap;
    masterWrap.wrapped[0] = master != nullptr && master->wrapped;
    masterWrap.fraction[0] = masterWrap.wrapped[0] ? master->wrapFraction : 0.0;
    const auto rows = rowsFor (position, mipLevel);

    Run run;
    run.samples = 1;
    run.increment = &increment;
    run.envelope = &envelope;
    run.level = &level;
    run.feedback = &feedback;
    run.fmDepth = &fmDepth;
    run.row0 = &rows.row0;
    run.row1 = &rows.row1;
    run.fraction = &rows.fraction;
    run.modulation = &modulation;
    run.sync = sync;
    run.master = &masterWrap;

    double out;
    render (run, &out, nullptr);
    return out;
}

void OperatorOscillator::updatePan (float pan) noexcept
{
    if (pan == lastPanValue)
        return;

    lastPanValue = pan;
    if (pan == 0.0f)
    {
        panLeft = panRight = 1.0f;
        return;
    }

    const double a = (std::clamp (pan, -1.0f, 1.0f) + 1.0) * pi / 4.0;
    panLeft = (float) (std::sqrt (2.0) * std::cos (a));
    panRight = (float) (std::sqrt (2.0) * std::sin (a));
}
