#include "OperatorOscillator.h"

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

    /** The table at a phase in cycles, across samples and then, when
        blending, across the rows' frames (both rows set). The phase in samples
        is cut into a whole part (towards minus infinity, by truncation and a
        step down below 0) and a fraction; a phase far out of range, or no
        number at all, reads the cycle's start. */
    template <bool blending>
    inline float readRows (double x, const OperatorOscillator::Rows& rows) noexcept
    {
        double scaled = x * Table::cycleLength;
        if (! (std::abs (scaled) < 0x1.0p62))
            scaled = 0.0;
        const auto whole = (int64_t) scaled;
        const double below = scaled - (double) whole;
        const bool negative = below < 0.0;
        const auto a = (float) (negative ? below + 1.0 : below);
        const auto j = (size_t) ((whole - (negative ? 1 : 0)) & (Table::cycleLength - 1));

        const auto* r = rows.row0;
        const float r0 = r[j] + a * (r[j + 1] - r[j]);
        if (! blending)
            return r0;
        const auto* q = rows.row1;
        return r0 + rows.fraction * ((q[j] + a * (q[j + 1] - q[j])) - r0);
    }

    /** The same for rows that may lack a second frame. */
    inline float readRows (double x, const OperatorOscillator::Rows& rows) noexcept
    {
        return rows.row1 != nullptr ? readRows<true> (x, rows) : readRows<false> (x, rows);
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
                     const OperatorOscillator::Rows& rows, bool correct) noexcept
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
    Rows rows;
    rows.row0 = silentRow;
    if (samples == nullptr)
        return rows;

    const int last = lastFrame;
    const float fp = position * (float) last;
    const int f0 = std::clamp ((int) fp, 0, last);
    auto row = [&] (int frame) { return samples + (size_t) (frame * Table::levels + level) * Table::rowLength; };

    rows.row0 = row (f0);
    // On a frame exactly (the last one included) the next frame counts nothing.
    if (! (f0 == last || fp == (float) f0))
    {
        rows.row1 = row (f0 + 1);
        rows.fraction = fp - (float) f0;
    }
    return rows;
}

float OperatorOscillator::read (double x, float position) const noexcept
{
    return readRows (x, rowsFor (position, mipLevel));
}

template <bool withFeedback, bool blending, bool syncing>
void OperatorOscillator::renderSteps (const Run& run, const Scales& scales, double* output, Wraps* wraps) noexcept
{
    Motion m { phase, direction, wrapped, wrapFraction, pendingCorrection };
    double last = lastOutput, previous = previousOutput;
    const int shift = run.factor >= 4 ? 2 : run.factor - 1;
    const int steps = run.samples << shift;

    // Without sync the operator runs forward, and no correction is pending.
    if (! syncing)
        m.direction = 1.0;

    for (int s = 0; s < steps; ++s)
    {
        const int j = s >> shift;
        const double increment = run.increment[j];
        auto rows = run.rows[j];
        if (blending && rows.row1 == nullptr)
            rows.row1 = rows.row0;   // a fraction of 0 reads row0 alone

        double offset = run.modulation[s] * scales.modulation[j];
        if (withFeedback)
            offset += (last + previous) * scales.feedback[j];

        double y = readRows<blending> (m.phase + offset, rows);
        bool syncNow = false;
        if (syncing)
        {
            y += m.pendingCorrection;
            m.pendingCorrection = 0.0;
            syncNow = run.sync != syncOff && run.master->wrapped[s];
            if (syncNow)
                y = m.sync (y, run.sync, increment, run.master->fraction[s], offset, rows, correctSync);
        }

        const double out = y * scales.gain[j];

        if (! syncNow)
        {
            if (syncing && run.sync != syncSoft)
                m.direction = 1.0;
            m.wrapped = false;
            m.phase += syncing ? m.direction * increment : increment;
            m.wrapTest (increment);
        }

        if (withFeedback)
        {
            previous = last;
            last = out;
        }
        output[s] = out;
        if (syncing && wraps != nullptr)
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
    if (! withFeedback && steps > 0)
    {
        last = output[steps - 1];
        previous = steps > 1 ? output[steps - 2] : lastOutput;
    }
    lastOutput = last;
    previousOutput = previous;
}

void OperatorOscillator::render (const Run& run, double* output, Wraps* wraps) noexcept
{
    jassert (run.factor == 1 || run.factor == 2 || run.factor == 4);

    // Per host sample: the phase offset in cycles is 4 pi per unit of the
    // modulators' output and (pi / 2) x feedback per unit of the last two
    // outputs, scaled by the depth and the table's pitch, over 2 pi; the
    // output is the table's value times envelope times level.
    Scales scales;
    const int n = run.samples;
    for (int j = 0; j < n; ++j)
    {
        const double depth = run.fmDepth[j] * pitchScale;
        scales.modulation[j] = 2.0 * depth;
        scales.feedback[j] = 0.25 * run.feedback[j] * depth;
        scales.gain[j] = (double) run.envelope[j] * (double) run.level[j];
    }
    const bool feedback = std::any_of (run.feedback, run.feedback + n, [] (float f) { return f != 0.0f; });
    const bool blending = std::any_of (run.rows, run.rows + n, [] (const Rows& r) { return r.row1 != nullptr; });

    // The checks a run can do without, decided once for it.
    const bool syncing = run.sync != syncOff || wraps != nullptr || pendingCorrection != 0.0 || direction != 1.0;

    using Steps = void (OperatorOscillator::*) (const Run&, const Scales&, double*, Wraps*) noexcept;
    static constexpr Steps variants[8] {
        &OperatorOscillator::renderSteps<false, false, false>, &OperatorOscillator::renderSteps<false, false, true>,
        &OperatorOscillator::renderSteps<false, true, false>,  &OperatorOscillator::renderSteps<false, true, true>,
        &OperatorOscillator::renderSteps<true, false, false>,  &OperatorOscillator::renderSteps<true, false, true>,
        &OperatorOscillator::renderSteps<true, true, false>,   &OperatorOscillator::renderSteps<true, true, true>
    };
    (this->*variants[(feedback ? 4 : 0) + (blending ? 2 : 0) + (syncing ? 1 : 0)]) (run, scales, output, wraps);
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
    run.rows = &rows;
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
