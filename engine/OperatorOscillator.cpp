#include "OperatorOscillator.h"

#include <algorithm>
#include <cmath>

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

float OperatorOscillator::read (double x, float position) const noexcept
{
    // Only the position counts for the rows; the other controls go unread.
    StepControls c;
    c.position = position;
    completeControls (c);
    return readRows (x, c);
}

double OperatorOscillator::step (double modulation, float feedback, float fmDepth, double increment,
                                 float envelope, float level, float position, int sync,
                                 const OperatorOscillator* master) noexcept
{
    const bool masterWrapped = master != nullptr && master->wrapped;
    StepControls c;
    c.increment = increment;
    c.feedback = feedback;
    c.fmDepth = fmDepth;
    c.envelope = envelope;
    c.level = level;
    c.position = position;
    completeControls (c);
    return stepWith (modulation, c, sync, { masterWrapped, masterWrapped ? master->wrapFraction : 0.0 });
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
