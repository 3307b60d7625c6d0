#include "OperatorEnvelope.h"
#include "VoiceKernels.h"

#include <algorithm>
#include <cmath>

void OperatorEnvelope::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    linear.setSampleRate (newSampleRate);
    shaped.sampleRate = newSampleRate;
}

void OperatorEnvelope::chooseEngine (const Settings& s) noexcept
{
    trapezoid = s.envMode > 0.5f;
    useShaped = trapezoid || s.envCurve > 0.0f || s.attackCurve != 0.0f;
}

void OperatorEnvelope::update (const Settings& s, double bpm, const std::array<float, 4>& m, float keyScale) noexcept
{
    const bool synced = s.envSync > 0.5f;
    auto time = [&] (float freeSeconds, float division, float modulation)
    {
        return (float) (dv::ModEnvelope::stageTime (freeSeconds, (int) division, synced, bpm, modulation) * keyScale);
    };

    const float a = time (s.attack, s.attackDiv, m[0]);
    const float d = time (s.decay, s.decayDiv, m[1]);
    const float r = time (s.release, s.releaseDiv, m[3]);
    const float level = std::clamp (s.sustain + m[2], 0.0f, 1.0f);

    // The framework's ADSR moves a running stage on itself when its new rate
    // makes the stage empty; after the release its rates are left alone.
    linearTimes = { a, d, level, r };
    if (! released)
        linear.setParameters (linearTimes);

    shaped.mode = trapezoid ? dv::ModEnvelope::trapezoid : dv::ModEnvelope::adsr;
    shaped.delay = 0.0f;
    shaped.attack = a;
    shaped.hold = trapezoid ? time (s.hold, s.holdDiv, m[2]) : 0.0f;
    shaped.decay = d;
    shaped.sustain = trapezoid ? 0.5f : level;
    shaped.release = trapezoid ? 0.3f : r;
    shaped.off = trapezoid ? time (s.off, s.offDiv, m[3]) : 0.25f;
    shaped.curve = s.envCurve;
    shaped.attackCurve = s.attackCurve;
    shaped.loop = true;

    amount = s.envAmount;
    gateRiseTime = a;
    gateFallTime = trapezoid ? d : r;
}

void OperatorEnvelope::noteOn() noexcept
{
    if (useShaped)
    {
        shaped.noteOn();
    }
    else
    {
        // After a release the linear engine kept its old rates, and its note-on
        // picks attack, decay or sustain by them: hand it the latest times first.
        // A running release keeps its level unless the new rates would end it
        // at once (no sustain or no release time); then the old rates choose.
        if (released && (! linear.isActive() || (linearTimes.sustain > 0.0f && linearTimes.release > 0.0f)))
            linear.setParameters (linearTimes);
        linear.noteOn();
    }

    released = false;
    gateOpen = true;
    gateStep = (float) (1.0 / std::max (gateRiseTime * sampleRate, 1.0));
}

void OperatorEnvelope::noteOff() noexcept
{
    if (useShaped)
        shaped.noteOff();
    else
        linear.noteOff();

    released = true;
    gateOpen = false;
    gateStep = (float) (gate / std::max (gateFallTime * sampleRate, 1.0));
}

float OperatorEnvelope::next() noexcept
{
    const float e = useShaped ? shaped.next() : linear.getNextSample();

    gate = gateOpen ? std::min (gate + gateStep, 1.0f) : std::max (gate - gateStep, 0.0f);

    return amount >= 1.0f ? e : (1.0f - amount) * gate + amount * e;
}

int OperatorEnvelope::render (float* out, int n) noexcept
{
    // Compiled for AVX2 too, as the voice's other per-sample work.
    int result = 0;
    onKernelPath ([&] { result = renderRun (out, n); });
    return result;
}

int OperatorEnvelope::renderRun (float* out, int n) noexcept
{
    // The engine first: samples after which it still runs.
    int running = n;
    if (useShaped)
    {
        running = shaped.render (out, n);
    }
    else
    {
        const bool active = linear.isActive();
        std::fill (out, out + n, 1.0f);
        float* channels[] { out };
        juce::AudioBuffer<float> envelope (channels, 1, n);
        linear.applyEnvelopeToBuffer (envelope, 0, n);   // idle and sustain without a step per sample

        // Only the release ends the linear engine, on the first sample that
        // reads 0; before the release it cannot go idle.
        if (! active)
            running = 0;
        else if (released)
            running = (int) (std::find (out, out + n, 0.0f) - out);
    }

    // Then the gate, which rises while the key is held and falls after, until
    // it stands at 1 or at 0; with a partial amount it is mixed in.
    const bool mixed = amount < 1.0f;
    int silentGate = n;   // the first sample after which the gate stands at 0
    int i = 0;
    for (; i < n && gate != (gateOpen ? 1.0f : 0.0f); ++i)
    {
        gate = gateOpen ? std::min (gate + gateStep, 1.0f) : std::max (gate - gateStep, 0.0f);
        if (mixed)
            out[i] = (1.0f - amount) * gate + amount * out[i];
        if (silentGate == n && ! (gate > 0.0f))
            silentGate = i;
    }
    if (i < n && silentGate == n && ! (gate > 0.0f))
        silentGate = i;

    if (! mixed)
        return running;

    // At amount 0 (the gate alone) the engine's finite levels add 0 x level, nothing.
    const float still = (1.0f - amount) * gate;
    if (amount == 0.0f)
        std::fill (out + i, out + n, still);
    else
        for (; i < n; ++i)
            out[i] = still + amount * out[i];

    // Silent once the engine has stopped and the gate stands at 0.
    return std::min (std::max (running, silentGate), n);
}

bool OperatorEnvelope::isSounding() const noexcept
{
    const bool running = useShaped ? shaped.stage != dv::ModEnvelope::idle : linear.isActive();
    return running || (amount < 1.0f && gate > 0.0f);
}

void OperatorEnvelope::reset() noexcept
{
    linear.reset();
    shaped.reset();
    gate = 0.0f;
    gateOpen = false;
}

float OperatorEnvelope::keyScale (int noteNumber, float keyRate) noexcept
{
    if (keyRate == 0.0f)
        return 1.0f;
    return (float) std::clamp (std::exp2 ((noteNumber - 60) / -12.0 * keyRate), 0.125, 4.0);
}

float OperatorEnvelope::keyLevelGain (int noteNumber, float keyLevel) noexcept
{
    if (keyLevel == 0.0f)
        return 1.0f;
    const auto decibels = (float) (noteNumber - 60) / 12.0f * keyLevel;
    const auto g = decibels <= -100.0f ? 0.0f : std::pow (10.0f, decibels / 20.0f);
    return juce::jmin (g, 4.0f);
}
