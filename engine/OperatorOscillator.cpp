#include "OperatorOscillator.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr double pi = 3.14159265358979323846;

    // The fractional part in [0, 1); anything not finite reads as 0.
    inline double wrapPhase (double x) noexcept
    {
        const double t = x - std::floor (x);
        return (t >= 0.0 && t < 1.0) ? t : 0.0;
    }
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

forcedinline float OperatorOscillator::readRow (double x, float position) const noexcept
{
    using Table = dv::wavetable::Wavetable;

    if (samples == nullptr)
        return 0.0f;

    const double scaled = wrapPhase (x) * Table::cycleLength;
    const int j = std::clamp ((int) scaled, 0, Table::cycleLength - 1);
    const auto a = (float) (scaled - j);

    const int last = lastFrame;
    const float fp = position * (float) last;
    const int f0 = std::clamp ((int) fp, 0, last);

    auto rowValue = [&] (int frame)
    {
        const float* row = samples + (size_t) (frame * Table::levels + mipLevel) * Table::rowLength;
        return row[j] + a * (row[j + 1] - row[j]);
    };

    const float r0 = rowValue (f0);
    // On a frame exactly (the last one included) the next frame counts nothing.
    if (f0 == last || fp == (float) f0)
        return r0;
    return r0 + (fp - (float) f0) * (rowValue (f0 + 1) - r0);
}

float OperatorOscillator::read (double x, float position) const noexcept
{
    return readRow (x, position);
}

void OperatorOscillator::advance (double increment) noexcept
{
    phase += direction * increment;
    wrapTest (increment);
}

void OperatorOscillator::wrapTest (double increment) noexcept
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

double OperatorOscillator::step (double modulation, float feedback, float fmDepth, double increment,
                                 float envelope, float level, float position, int sync,
                                 const OperatorOscillator* master) noexcept
{
    double pm = 4.0 * pi * modulation;
    if (feedback != 0.0f)
        pm += feedback * (pi / 2.0) * (lastOutput + previousOutput);
    pm *= fmDepth * pitchScale;
    const double offset = pm / (2.0 * pi);

    double y = readRow (phase + offset, position) + pendingCorrection;
    pendingCorrection = 0.0;

    const bool synced = sync != syncOff && master != nullptr && master->wrapped;
    if (synced)
        y = bandLimitSync (y, sync, increment, master->wrapFraction, offset, position);

    const double out = y * envelope * level;

    if (! synced)
    {
        if (sync != syncSoft)
            direction = 1.0;
        wrapped = false;
        advance (increment);
    }

    // Only this operator reads its history, and only before its own step.
    previousOutput = lastOutput;
    lastOutput = out;
    return out;
}

double OperatorOscillator::bandLimitSync (double y, int sync, double increment, double t,
                                          double offset, float position) noexcept
{
    const double w = 1.0 - t;
    const double atWrap = phase + increment * direction * w;

    // The output's change per step, by a central difference of 1e-4 cycles.
    auto slope = [&] (double x, double stepSize, double sign)
    {
        return sign * stepSize * (read (x + 1.0e-4 + offset, position) - read (x - 1.0e-4 + offset, position)) / 2.0e-4;
    };

    double jump = 0.0, bend = 0.0;
    if (sync == syncHard)
    {
        jump = read (offset, position) - read (atWrap + offset, position);
        bend = slope (0.0, increment, 1.0) - slope (atWrap, increment, direction);
    }
    else
    {
        bend = -2.0 * slope (atWrap, increment, direction);
    }

    // Two-sample polynomial residuals of the step and of the slope change,
    // split around the instant of the master's wrap.
    if (correctSync)
    {
        pendingCorrection = -0.5 * jump * w * w + bend * w * w * w / 6.0;
        y += 0.5 * jump * t * t + bend * t * t * t / 6.0;
    }

    if (sync == syncHard)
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
