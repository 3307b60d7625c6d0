/*
 * Runs the envelope as a per-sample state machine: noteOn and noteOff choose a stage, startCurve
 * prepares a ramp from the present value, and render steps through the stages, each ending stage
 * setting up the next. A curved ramp multiplies a running product by a fixed factor each sample
 * until it reaches exp(-k), and the value is mapped from that product. A straight ramp adds or
 * subtracts a fixed step. Sustain, the attack step and the decay target are re-read on each render
 * call, so edits bend a running stage.
 */
#include "ModEnvelope.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace dv
{
namespace
{
    // Rounds halves away from zero and keeps the count inside 32 bits.
    int32_t nearestSamples (double x) noexcept
    {
        const double r = std::round (x);
        // The negated test sends negatives, zero and NaN to 0, and the maximum clamp keeps a huge
        // time from overflowing the cast.
        if (! (r > 0.0))
            return 0;
        return r >= (double) std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max() : (int32_t) r;
    }

    // A curved ramp's k is this steepness times the curve's magnitude, and its product falls to
    // exp(-k); a curve of 1 on a fall gives k = 8, ending near 0.00034.
    constexpr float attackSteepness = 6.0f;
    constexpr float fallSteepness = 8.0f;
    // Within this distance of its end a decay or attack counts as finished and snaps to its exact
    // end value.
    constexpr float settled = 1.0e-5f;
    constexpr float attackDone = 0.99999f;
}

int32_t ModEnvelope::stageSamples (float seconds) const noexcept
{
    // Example: 0.01 s at 44100 Hz gives 441 samples; 0 s gives 1, so render's step divisions never
    // divide by zero.
    return std::max (nearestSamples (sampleRate * (double) seconds), (int32_t) 1);
}

double ModEnvelope::divisionBeats (int index) noexcept
{
    static constexpr double beats[20] { 0.0, 0.125, 1.0 / 6.0, 0.25, 0.375, 1.0 / 3.0, 0.5, 0.75, 2.0 / 3.0, 1.0,
                                        1.5, 4.0 / 3.0, 2.0, 3.0, 4.0, 8.0, 16.0, 32.0, 64.0, 128.0 };
    return beats[std::clamp (index, 0, 19)];
}

double ModEnvelope::stageTime (double freeSeconds, int division, bool synced, double bpm, double modulation) noexcept
{
    // Example: division 9 (one beat) at 120 BPM gives 0.5 s, and a modulation of 0.5 multiplies
    // that by 4, giving 2 s; the tempo is floored at 1 BPM.
    const double base = synced ? divisionBeats (division) * 60.0 / std::max (bpm, 1.0) : freeSeconds;
    return modulation == 0.0 ? base : base * std::exp2 (4.0 * modulation);
}

void ModEnvelope::startCurve (Stage rampStage, float seconds) noexcept
{
    stage = rampStage;
    const bool rising = rampStage == attackStage;
    const float shape = rising ? attackCurve : curve;
    curved = shape != 0.0f;
    // Only the attack's curve can be negative, choosing render's slow-start mapping; decay and
    // release use the curve's magnitude.
    inverted = rising && shape < 0.0f;

    if (curved)
    {
        const float k = (rising ? attackSteepness : fallSteepness) * std::abs (shape);
        const int32_t n = stageSamples (seconds);
        rampStart = value;
        rampProduct = 1.0;
        rampEnd = std::exp (-k);
        rampRemaining = n;
        // rampFactor is the n-th root of rampEnd, so the product reaches exp(-k) on the ramp's
        // last sample; rampStart holds the present value, so a retriggered or early ramp starts
        // where the output is.
        rampFactor = std::exp (-(double) k / n);
    }
}

void ModEnvelope::enterAttack() noexcept
{
    startCurve (attackStage, attack);
}

void ModEnvelope::noteOn() noexcept
{
    // The value is not cleared, so a retrigger attacks from where the envelope stands; a zero
    // delay still spends one sample in delayStage.
    countdown = nearestSamples (sampleRate * (double) delay);
    gateHeld = true;

    if (mode == dadsr)
        stage = delayStage;
    else
        enterAttack();
}

void ModEnvelope::noteOff() noexcept
{
    gateHeld = false;

    if (mode == ad || stage == idle)
        return;

    if (mode == trapezoid)
    {
        if (stage == offStage || value <= 0.0f)
        {
            reset();
            return;
        }

        // Falls at the slope of a full decay, so the fall lasts value x decay.
        stage = decayStage;
        rampStart = value;
        curved = curve != 0.0f;
        inverted = false;

        if (curved)
        {
            const float k = fallSteepness * std::abs (curve);
            const auto full = nearestSamples (sampleRate * (double) decay);
            // Example: decay 1 s at 48000 Hz from value 0.5 gives a 24000-sample fall; the
            // straight path matches, since render's decay step with target 0 is 1 over the full
            // decay's samples.
            const int32_t n = std::max (nearestSamples ((double) value * (double) full), (int32_t) 1);
            rampEnd = std::exp (-k);
            rampFactor = std::exp (-(double) k / n);
            rampProduct = 1.0;
            rampRemaining = n;
        }
        return;
    }

    const int32_t n = stageSamples (release);
    // Example: value 0.8 with a 0.1 s release at 44100 Hz gives 4410 samples and a step of about
    // 0.00018.
    releaseStep = value / (float) n;
    startCurve (releaseStage, release);
    // The straight release counts its samples too, so it ends on its last one
    // even when the float steps leave a trace above 0.
    rampRemaining = n;
}

void ModEnvelope::reset() noexcept
{
    stage = idle;
    value = 0.0f;
    gateHeld = false;
}

float ModEnvelope::decayTarget() const noexcept
{
    return (mode == ad || mode == trapezoid) ? 0.0f : sustain;
}

void ModEnvelope::endDecay() noexcept
{
    value = decayTarget();

    if (mode == trapezoid)
    {
        // A held, looping trapezoid waits off samples at 0 and then attacks again; otherwise it
        // ends here.
        stage = (gateHeld && loop) ? offStage : idle;
        countdown = nearestSamples (sampleRate * (double) off);
    }
    else if (mode == ad)
    {
        stage = idle;
    }
    else
    {
        stage = sustainStage;
    }
}

float ModEnvelope::next() noexcept
{
    float v;
    render (&v, 1);
    return v;
}

int ModEnvelope::render (float* out, int n) noexcept
{
    // Each stage runs through as many samples as it lasts; the step that ends
    // it sets up the next stage, which takes over from the following sample.
    int i = 0;
    while (i < n)
    {
        switch (stage)
        {
            case idle:
                std::fill (out + i, out + n, value);
                return i;

            case delayStage:
            case offStage:
                // A countdown of m samples gives m samples in the stage, and at least one.
                while (i < n)
                {
                    out[i++] = value;
                    // Post-decrement: a countdown of 0 or 1 ends the stage on this first sample, a
                    // countdown of 3 after three.
                    if (countdown-- <= 1)
                    {
                        enterAttack();
                        break;
                    }
                }
                break;

            case attackStage:
            {
                const float k = rampEnd;
                // The step spreads a full 0-to-1 rise over the attack's samples, so an attack
                // begun above 0 finishes sooner; 441 samples give about 0.00227.
                const float step = curved ? 0.0f : 1.0f / (float) stageSamples (attack);
                bool done = false;
                while (i < n && ! done)
                {
                    if (curved)
                    {
                        const int32_t before = rampRemaining--;
                        rampProduct *= rampFactor;

                        if (before < 2)
                        {
                            value = 1.0f;
                        }
                        else
                        {
                            const auto r = (float) rampProduct;
                            // Both mappings run from 0 at r = 1 to 1 at r = rampEnd: the plain one
                            // rises fastest at first, the inverted one slowly at first and steeply
                            // at the end.
                            const float h = inverted ? (1.0f - r) * k / (r * (1.0f - k))
                                                     : (1.0f - r) / (1.0f - k);
                            value = rampStart + (1.0f - rampStart) * h;
                        }
                    }
                    else
                    {
                        value += step;
                    }

                    done = value >= attackDone;
                    if (done)
                        value = 1.0f;
                    out[i++] = value;
                }

                if (done)
                {
                    // AHDSR and trapezoid go on to hold, ASR to full-level sustain, and AD, ADSR
                    // and DADSR straight to decay.
                    if (mode == ahdsr || mode == trapezoid)
                    {
                        stage = holdStage;
                        countdown = nearestSamples (sampleRate * (double) hold);
                    }
                    else if (mode == asr)
                    {
                        stage = sustainStage;
                    }
                    else
                    {
                        startCurve (decayStage, decay);
                    }
                }
                break;
            }

            case holdStage:
                while (i < n)
                {
                    out[i++] = value;
                    if (countdown-- <= 1)
                    {
                        startCurve (decayStage, decay);
                        break;
                    }
                }
                break;

            case decayStage:
            {
                const float target = decayTarget();
                const float step = curved ? 0.0f : (1.0f - target) / (float) stageSamples (decay);
                bool ended = false;
                while (i < n && ! ended)
                {
                    if (curved)
                    {
                        const int32_t before = rampRemaining--;
                        rampProduct *= rampFactor;

                        if (before > 1)
                        {
                            // (r - rampEnd) / (1 - rampEnd) falls from near 1 to 0, carrying the
                            // value from rampStart down to the target.
                            value = target + (rampStart - target) * ((float) rampProduct - rampEnd) / (1.0f - rampEnd);
                            ended = ! (value > target + settled);
                        }
                        else
                        {
                            // The ramp's samples have run out: land on the target rather
                            // than hang just above it.
                            ended = true;
                        }
                    }
                    else
                    {
                        value -= step;
                        ended = ! (value > target + settled);
                    }

                    // endDecay writes the exact target and the next stage before this sample is
                    // stored.
                    if (ended)
                        endDecay();
                    out[i++] = value;
                }
                if (ended && stage == idle)
                {
                    std::fill (out + i, out + n, value);
                    // The count leaves out the sample that landed at 0; a move to sustain or off
                    // instead carries on in the outer loop.
                    return i - 1;
                }
                break;
            }

            case sustainStage:
                // ASR sustains at full level whatever sustain says.
                value = mode == asr ? 1.0f : sustain;
                std::fill (out + i, out + n, value);
                return n;

            case releaseStage:
                while (i < n)
                {
                    const int32_t before = rampRemaining--;

                    if (curved)
                    {
                        rampProduct *= rampFactor;
                        value = before >= 2 ? rampStart * ((float) rampProduct - rampEnd) / (1.0f - rampEnd) : 0.0f;
                    }
                    else
                    {
                        value = before >= 2 ? value - releaseStep : 0.0f;
                    }

                    if (value <= 0.0f)
                    {
                        stage = idle;
                        value = 0.0f;
                        out[i++] = value;
                        std::fill (out + i, out + n, value);
                        return i - 1;
                    }
                    out[i++] = value;
                }
                break;
        }
    }
    return n;
}
}
