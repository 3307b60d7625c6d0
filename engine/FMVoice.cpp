/*
 * Binds a synthesiser voice to its parameters by name and handles its note lifecycle. The
 * constructor looks up raw parameter pointers once, and setCurrentPlaybackSampleRate sizes every
 * smoothing ramp and fade for the rate. startNote takes the start request the synthesiser filled
 * in and either starts a fresh note (jumping the smoothed values, restarting the operators) or
 * continues a sounding one (gliding from the current pitch, optionally ramping velocity). stopNote
 * records the release velocity once and releases or ends the note. Stage times go to the envelopes
 * through refreshStages, and the restage flag marks them as due again for the renderer.
 */
#include "FMVoice.h"
#include "ModulationTables.h"
#include "RandomStreams.h"
#include "../processor/ModMatrix.h"
#include "../processor/TempoTracker.h"

// Spread counter shared by every voice whose spreadSlot still points here.
uint32_t FMVoice::unsharedSpreadSlot = 0;

// Order must match the OperatorParameter enum; each name is appended to "op" and the one-based
// operator number, e.g. operator index 0 with "ratio" gives "op1ratio".
const char* const FMVoice::OperatorParameter::names[] {
    "ratio", "level", "attack", "decay", "sustain", "release", "envSync", "envMode", "envAmount", "hold", "off",
    "holdDiv", "offDiv", "attackDiv", "decayDiv", "releaseDiv", "wave", "position", "lfoShape", "lfoTarget",
    "lfoRate", "lfoSync", "lfoDivision", "lfoDepth", "sync", "pan", "fixed", "freq", "fine", "feedback",
    "envCurve", "attackCurve", "keyRate", "keyLevel"
};

// Order must match the EnvelopeParameter enum; used as "env" plus the one-based envelope number
// plus the name, e.g. "env1attack".
const char* const FMVoice::EnvelopeParameter::names[] {
    "mode", "delay", "attack", "hold", "decay", "sustain", "release", "off", "sync", "curve", "attackCurve",
    "delayDiv", "attackDiv", "holdDiv", "decayDiv", "releaseDiv", "offDiv"
};

// Order must match the GlobalParameter enum; these names are the identifiers as they stand, with
// no prefix.
const char* const FMVoice::GlobalParameter::names[] {
    "lfo1amount", "lfo2amount", "lfo3amount", "lfo4amount", "bendRange", "mpeBendRange", "vibOn", "vibWheel",
    "vibRate", "vibDepth", "vibFade", "spread", "algorithm", "feedback", "gain"
};

namespace
{
    // Whole samples in a ramp of the given length, rounded down: 48000 Hz and 0.02 s give 960.
    int rampSteps (double rate, double seconds) noexcept
    {
        return (int) std::floor (rate * seconds);
    }
}

FMVoice::RawValue FMVoice::operatorParameter (juce::AudioProcessorValueTreeState& tree, int index, const char* name)
{
    // Index is zero-based, so index 2 with "level" looks up "op3level".
    return tree.getRawParameterValue ("op" + juce::String (index + 1) + name);
}

FMVoice::RawValue FMVoice::envelopeParameter (juce::AudioProcessorValueTreeState& tree, int index, const char* name)
{
    return tree.getRawParameterValue ("env" + juce::String (index + 1) + name);
}

FMVoice::FMVoice (juce::AudioProcessorValueTreeState& tree, const ModMatrix& modMatrix,
                  const dv::TempoTracker& tempoTracker, const juce::AudioBuffer<float>& lfoBuffer,
                  const juce::AudioBuffer<float>& followerBuffer, const std::atomic<float>& modWheel,
                  OversampledOutput& output, const dv::wavetable::LoadedTables& userWavetables,
                  MidiExpression& midiExpression, const juce::AudioBuffer<float>& controlBuffer)
    : matrix (modMatrix), tempo (tempoTracker), lfos (lfoBuffer), followers (followerBuffer), wheel (modWheel),
      oversampled (output), tables (userWavetables), expression (midiExpression), controls (controlBuffer),
      builtInTables (dv::wavetable::getWavetables()), algorithms (getAlgorithms())
{
    for (int i = 0; i < 7; ++i)
    {
        auto& op = operators[(size_t) i];

        for (int f = 0; f < OperatorParameter::count; ++f)
            op.parameter[(size_t) f] = operatorParameter (tree, i, OperatorParameter::names[f]);

        // Operator 7 has no sync, and its feedback is the global one.
        if (i == 6)
            op.parameter[OperatorParameter::feedback] = tree.getRawParameterValue ("feedback");

        // Each operator LFO's generator starts from the system random source, so voices differ
        // unless restartOperators seeds them from the song lock.
        op.lfo.generator = (uint64_t) juce::Random::getSystemRandom().nextInt64();
    }

    for (int e = 0; e < 4; ++e)
        for (int f = 0; f < EnvelopeParameter::count; ++f)
            envelopeParameters[(size_t) e][(size_t) f] = envelopeParameter (tree, e, EnvelopeParameter::names[f]);

    for (int g = 0; g < GlobalParameter::count; ++g)
        globalParameters[(size_t) g] = tree.getRawParameterValue (GlobalParameter::names[g]);

    // Holds 1 before any note, matching the value startNote resets it to.
    releaseVelocityFromOne.reset (1.0f);
}

bool FMVoice::canPlaySound (juce::SynthesiserSound* sound)
{
    return dynamic_cast<FMSound*> (sound) != nullptr;
}

void FMVoice::setCurrentPlaybackSampleRate (double newRate)
{
    juce::SynthesiserVoice::setCurrentPlaybackSampleRate (newRate);

    // A 10 ms velocity ramp and a 4 ms steal fade: at 44100 Hz, 441 and roundToInt(176.4) = 176.
    // jmax keeps both at least 1, so nextStealFade never divides by zero. Setting the position to
    // the length means no ramp is running.
    velocityRampLength = velocityRampPosition = juce::jmax (1, juce::roundToInt (newRate / 100.0));
    stealFadeLength = juce::jmax (1, juce::roundToInt (newRate / 250.0));

    // The lengths above are set even for a rate of 0 or less, but the envelopes and ramps are left
    // unprepared.
    if (newRate <= 0.0)
        return;

    for (auto& op : operators)
    {
        op.envelope.prepare (newRate);

        // Operator ramps take 20 ms. The reset jumps each ramp to its target, so it does not
        // finish an old glide under the new step count.
        for (auto* ramp : { &op.frequencyOrRatio, &op.level, &op.position, &op.pan })
        {
            ramp->setSteps (rampSteps (newRate, 0.02));
            ramp->reset (ramp->target);
        }
    }

    // Bends smooth over 10 ms.
    for (auto* ramp : { &pitchWheel, &noteBend })
    {
        ramp->setSteps (rampSteps (newRate, 0.01));
        ramp->reset (ramp->target);
    }

    for (auto* ramp : { &pressureSmoothed, &slideSmoothed, &releaseVelocityFromZero, &releaseVelocityFromOne })
    {
        ramp->setSteps (rampSteps (newRate, 0.02));
        ramp->reset (ramp->target);
    }

    // A 100 ms default; startNote sets its own steps from each note's glide time.
    glideOffset.setSteps (rampSteps (newRate, 0.1));
    glideOffset.reset (0.0f);
    glideRise = 0.0f;

    for (auto& envelope : modEnvelopes)
        envelope.sampleRate = newRate;
}

// notePitch includes the detune, but the key level gain uses the bare note number.
void FMVoice::setNote (int midiNoteNumber, float detuneSemitones)
{
    noteNumber = midiNoteNumber;
    notePitch = (float) midiNoteNumber + detuneSemitones;

    // Equal temperament from A4 = 440 Hz at note 69: note 60 gives 440 × 2^(-9/12) ≈ 261.63 Hz,
    // and a detune of 0.5 multiplies that by 2^(0.5/12) ≈ 1.029.
    noteFrequency = 440.0 * std::pow (2.0, (midiNoteNumber - 69) / 12.0);
    if (detuneSemitones != 0.0f)
        noteFrequency *= std::pow (2.0, detuneSemitones / 12.0);

    for (auto& op : operators)
        op.keyLevelGain = OperatorEnvelope::keyLevelGain (midiNoteNumber, op.value (OperatorParameter::keyLevel));
}

void FMVoice::resetStartRequest() noexcept
{
    // A glideFrom of -1 means no glide; together these make a fresh, retriggered note with no
    // detune, pan or extra gain.
    startDetune = 0.0f;
    startPan = 0.0f;
    startGain = 1.0f;
    startContinues = false;
    startRetriggers = true;
    startGlideFrom = -1.0f;
    startGlideTime = 0.0f;
}

void FMVoice::startNote (int midiNoteNumber, float newVelocity, juce::SynthesiserSound*, int currentPitchWheelPosition)
{
    restage = true;
    stolen = false;

    // The request is copied first because resetStartRequest clears these members.
    const auto detune = startDetune;
    const auto pan = startPan;
    const auto noteGain = startGain;
    const auto continues = startContinues;
    const auto retriggers = startRetriggers;
    const auto glideFrom = startGlideFrom;
    const auto glideTime = startGlideTime;
    resetStartRequest();

    // The first channel from 1 to 16 that the note is playing on, or 1 if none matches.
    channel = 1;
    for (int c = 1; c <= 16; ++c)
    {
        if (isPlayingChannel (c))
        {
            channel = c;
            break;
        }
    }

    polyAftertouch = 0.0f;
    const auto& e = expression;
    const auto rate = getSampleRate();
    // Only MPE member notes take a per-note bend, from their own channel.
    const auto bend = isMemberMpeNote() ? MidiExpression::bendFromWheel (e.pitchBend[(size_t) channel]) : 0.0f;

    // A fresh note jumps its smoothed expression to the current values; a continuing one sets
    // targets so the values glide there.
    if (! continues)
    {
        noteBend.reset (bend);

        if (isMemberMpeNote())
        {
            // A member channel's value adds the master channel 1's value, capped at 1.
            pressureSmoothed.reset (juce::jmin (e.pressure[(size_t) channel] + e.pressure[1], 1.0f));
            slideSmoothed.reset (juce::jmin (e.slide[(size_t) channel] + e.slide[1], 1.0f));
        }
        else
        {
            pressureSmoothed.reset (juce::jmax (e.pressure[(size_t) channel], 0.0f));
            slideSmoothed.reset (e.slide[(size_t) channel]);
        }

        cycleStart = cycleEnd = -1.0;
        scopeWritten = 0;
        scopeCyclePhase = 0.0;

        // In MPE mode the wheel comes from channel 1's bend; otherwise it comes from the position
        // the framework passes in.
        pitchWheel.reset (MidiExpression::bendFromWheel (e.mpe ? e.pitchBend[1] : currentPitchWheelPosition));
        setNote (midiNoteNumber, detune);
        glideOffset.reset (0.0f);

        auto offset = 0.0f;
        // offset is in semitones from the new pitch: gliding from 67 down to 60 gives 7, ramped to
        // 0 over glideTime, and glideRise 7. Gliding up from 60 to 67 gives -7, and glideRise 0.
        if (glideFrom >= 0.0f && glideTime > 0.0f && rate > 0.0)
        {
            offset = glideFrom - notePitch;
            glideOffset.setSteps (rampSteps (rate, glideTime));
            glideOffset.reset (offset);
            glideOffset.setTarget (0.0f);
        }
        glideRise = juce::jmax (offset, 0.0f);
    }
    else
    {
        noteBend.setTarget (bend);
        expressionChanged();

        // Taken before setNote overwrites notePitch, so a continuing note glides from wherever the
        // pitch stands, even part way through an earlier glide.
        const auto previousPitch = notePitch + glideOffset.current;
        setNote (midiNoteNumber, detune);

        auto offset = 0.0f;
        if (glideTime > 0.0f && rate > 0.0)
        {
            offset = previousPitch - notePitch;
            glideOffset.setSteps (rampSteps (rate, glideTime));
            glideOffset.reset (offset);
            glideOffset.setTarget (0.0f);
        }
        else
        {
            glideOffset.reset (0.0f);
        }
        glideRise = juce::jmax (offset, 0.0f);
    }

    // releaseSample -1 marks the note as not yet released; stopNote records the release only while
    // it is negative.
    releaseSample = -1;
    noteReleaseVelocity = 0.0f;
    releaseVelocityFromZero.reset (0.0f);
    releaseVelocityFromOne.reset (1.0f);

    if (continues)
    {
        // Without a retrigger, the envelopes and velocity run on untouched and startEnvelopes is
        // skipped.
        if (! retriggers)
            return;

        velocity = velocityRampTo = newVelocity;
        // The new velocity is reached over velocityRampLength samples from the one now sounding,
        // unless they are already equal.
        if (velocityNow == newVelocity)
        {
            velocityRampPosition = velocityRampLength;
        }
        else
        {
            velocityRampFrom = velocityNow;
            velocityRampPosition = 0;
        }
        retriggerSample = samplesRendered;
    }
    else
    {
        velocity = velocityRampTo = velocityNow = newVelocity;
        velocityRampPosition = velocityRampLength;
        gain = noteGain;

        // Post-increments the shared counter, so successive notes walk the pattern: slot 9 takes
        // index 1, +1, scaled by the spread parameter, plus the requested pan. 2^32 is a multiple
        // of 8, so the wrap does not break the pattern.
        const auto slot = (*spreadSlot)++;
        panOffset = globalValue (GlobalParameter::spread) * spreadPattern[slot % 8u] + pan;
        samplesRendered = retriggerSample = 0;
        vibratoPhase = 0.0;

        restartOperators (midiNoteNumber);
    }

    startEnvelopes();
}

void FMVoice::restartOperators (int midiNoteNumber)
{
    // Locking needs both pointers set and the lock on. The seed then mixes the voice seed with the
    // low and the high 32 bits of the song position, so the same position gives the same seeds.
    const bool locked = songLock != nullptr && *songLock && songLockPosition != nullptr;
    uint32_t noteSeed = 0;
    if (locked)
    {
        const auto position = (uint64_t) *songLockPosition;
        noteSeed = mixSeed (mixSeed (voiceSeed, (uint32_t) position), (uint32_t) (position >> 32));
    }

    for (size_t i = 0; i < operators.size(); ++i)
    {
        auto& op = operators[i];

        op.lfo.phase = 0.0;
        op.lfo.cycle = 0;
        if (locked)
        {
            op.lfo.seeded = true;
            // Each operator's seed also depends on the note number and the operator index.
            op.lfo.seed = mixSeed (noteSeed, (uint32_t) midiNoteNumber * 31u + 16384u + 977u * (uint32_t) i);
        }
        else
        {
            op.lfo.seeded = false;
        }
        // Called after the phase, cycle and seed are set for the new note.
        op.lfo.redrawHeld();

        // The fixed-frequency switch is read only here at note start, with a threshold of 0.5.
        op.fixed = op.value (OperatorParameter::fixed) > 0.5f;
        op.frequencyOrRatio.reset (frequencyOrRatioTarget (op, op.fixed));
        op.level.reset (op.value (OperatorParameter::level));
        op.position.reset (op.value (OperatorParameter::position));
        // Pan includes the voice's spread offset from startNote.
        op.pan.reset (op.value (OperatorParameter::pan) + panOffset);

        op.oscillator.start();
        op.envelope.chooseEngine (op.envelopeSettings());
    }
}

// fine is in cents: 100 cents on a ratio of 2 gives 2 × 2^(1/12) ≈ 2.119. A fine of 0 skips the
// pow call.
float FMVoice::frequencyOrRatioTarget (const Operator& op, bool fixed) noexcept
{
    const auto fine = op.value (OperatorParameter::fine);
    const auto base = op.value (fixed ? OperatorParameter::freq : OperatorParameter::ratio);
    return base * (fine == 0.0f ? 1.0f : std::pow (2.0f, fine / 1200.0f));
}

void FMVoice::stopNote (float releaseVelocity, bool allowTailOff)
{
    // The synthesiser restarts a sounding voice for a continuing note; the
    // framework's stop just before the restart must not end it.
    if (startContinues)
        return;

    // A stolen voice ignores a tail-off stop; only a hard stop reaches it.
    if (stolen && allowTailOff)
        return;

    stolen = false;
    restage = true;

    if (! allowTailOff)
    {
        endNote();
        return;
    }

    // Only the first release records its sample and velocity; later stops just release the
    // envelopes again.
    if (releaseSample < 0)
    {
        releaseSample = samplesRendered;
        const auto note = juce::jlimit (0, 127, getCurrentlyPlayingNote());
        // The note is clamped to 0–127 for indexing. While the key is still down, the velocity
        // passed in is used; otherwise the note's stored release velocity is used.
        noteReleaseVelocity = isKeyDown() ? releaseVelocity : expression.releaseVelocity[(size_t) note];
        releaseVelocityFromZero.setTarget (noteReleaseVelocity);
        releaseVelocityFromOne.setTarget (noteReleaseVelocity);

        // Stage times that follow the release velocity take it before the release starts.
        if (matrix.voiceSourceCount > 16)
        {
            refreshStages (stageModulation (expression.renderedTo));
            // refreshStages clears restage, so it is set again for the renderer.
            restage = true;
        }
    }

    releaseEnvelopes();
}

void FMVoice::pitchWheelMoved (int newPitchWheelValue)
{
    // Glides to the new bend over the 10 ms ramp.
    pitchWheel.setTarget (MidiExpression::bendFromWheel (newPitchWheelValue));
}

void FMVoice::expressionChanged()
{
    restage = true;
    const auto& e = expression;
    // The channel is clamped so that it always indexes 1 to 16.
    const auto c = (size_t) juce::jlimit (1, 16, channel);

    if (isMemberMpeNote())
    {
        pressureSmoothed.setTarget (juce::jmin (e.pressure[c] + e.pressure[1], 1.0f));
        slideSmoothed.setTarget (juce::jmin (e.slide[c] + e.slide[1], 1.0f));
    }
    else
    {
        // Outside MPE, pressure follows whichever is larger, the channel pressure or the poly
        // aftertouch.
        pressureSmoothed.setTarget (juce::jmax (e.pressure[c], polyAftertouch));
        slideSmoothed.setTarget (e.slide[c]);
    }
}

void FMVoice::startStealFade() noexcept
{
    stolen = true;
    stealFadePosition = 0;
    stealFadeRemaining = stealFadeLength;
}

float FMVoice::nextStealFade() noexcept
{
    // A fade of 176 samples gives 175/176 ≈ 0.994 first, and 0 at position 175.
    const auto fade = (float) (stealFadeRemaining - 1 - stealFadePosition) / (float) stealFadeRemaining;
    ++stealFadePosition;
    return fade;
}

void FMVoice::startEnvelopes()
{
    // Stage times are worked out from the sources at expression.renderedTo before noteOn, so the
    // envelopes start with them.
    const auto m = stageModulation (expression.renderedTo);
    refreshStages (m);
    // Still due: where stages are modulated, the renderer takes them again at
    // its next sample, from that sample's sources.
    restage = true;

    for (auto& op : operators)
        op.envelope.noteOn();

    for (auto& envelope : modEnvelopes)
        envelope.noteOn();
}

void FMVoice::releaseEnvelopes()
{
    for (auto& op : operators)
        op.envelope.noteOff();

    for (auto& envelope : modEnvelopes)
        envelope.noteOff();
}

void FMVoice::silenceEnvelopes()
{
    // reset silences at once, unlike noteOff, which starts the release.
    for (auto& op : operators)
        op.envelope.reset();

    for (auto& envelope : modEnvelopes)
        envelope.reset();
}

void FMVoice::refreshStages (const StageModulation& m) noexcept
{
    // The mod envelopes and the display come first; then each operator envelope takes the tempo,
    // its own stage modulation and its key scale.
    updateModEnvelopes (m);
    storeStageDisplay (m);
    restage = false;

    const auto bpm = tempo.tempo;
    for (size_t i = 0; i < operators.size(); ++i)
        operators[i].updateEnvelope (bpm, m.opEnv[i], keyScale (operators[i]));
}

float FMVoice::keyScale (const Operator& op) const noexcept
{
    return OperatorEnvelope::keyScale (noteNumber, op.value (OperatorParameter::keyRate));
}

// Reads every field fresh from its atomic, so it reflects parameter changes at each call.
OperatorEnvelope::Settings FMVoice::Operator::envelopeSettings() const noexcept
{
    using P = OperatorParameter;
    OperatorEnvelope::Settings s;
    s.attack = value (P::attack);
    s.decay = value (P::decay);
    s.sustain = value (P::sustain);
    s.release = value (P::release);
    s.hold = value (P::hold);
    s.off = value (P::off);
    s.attackDiv = value (P::attackDiv);
    s.decayDiv = value (P::decayDiv);
    s.releaseDiv = value (P::releaseDiv);
    s.holdDiv = value (P::holdDiv);
    s.offDiv = value (P::offDiv);
    s.envSync = value (P::envSync);
    s.envMode = value (P::envMode);
    s.envAmount = value (P::envAmount);
    s.envCurve = value (P::envCurve);
    s.attackCurve = value (P::attackCurve);
    return s;
}

void FMVoice::Operator::updateEnvelope (double bpm, const std::array<float, 4>& m, float scale) noexcept
{
    envelope.update (envelopeSettings(), bpm, m, scale);
}

void FMVoice::updateModEnvelopes (const StageModulation& m) noexcept
{
    using P = EnvelopeParameter;
    const auto bpm = tempo.tempo;

    for (size_t e = 0; e < modEnvelopes.size(); ++e)
    {
        const auto& parameter = envelopeParameters[e];
        // Values are loaded relaxed; sync is on above 0.5.
        const auto value = [&parameter] (int field) { return parameter[(size_t) field]->load (std::memory_order_relaxed); };
        const bool synced = value (P::sync) > 0.5f;
        const auto& stage = m.modEnv[e];
        const auto time = [&] (int freeField, int divisionField, float modulation)
        {
            return (float) dv::ModEnvelope::stageTime (value (freeField), (int) value (divisionField), synced, bpm, modulation);
        };

        auto& envelope = modEnvelopes[e];
        // Stage modulation indices 0 to 6 follow delay, attack, hold, decay, sustain, release and
        // off.
        envelope.delay = time (P::delay, P::delayDiv, stage[0]);
        envelope.attack = time (P::attack, P::attackDiv, stage[1]);
        envelope.hold = time (P::hold, P::holdDiv, stage[2]);
        envelope.decay = time (P::decay, P::decayDiv, stage[3]);
        // Sustain is a level, so the modulation adds to it directly and is clamped: 0.8 + 0.3
        // gives 1.
        envelope.sustain = juce::jlimit (0.0f, 1.0f, value (P::sustain) + stage[4]);
        envelope.release = time (P::release, P::releaseDiv, stage[5]);
        envelope.off = time (P::off, P::offDiv, stage[6]);
        // The mode is truncated and clamped to 0–5.
        envelope.mode = juce::jlimit (0, 5, (int) value (P::mode));
        envelope.curve = value (P::curve);
        envelope.attackCurve = value (P::attackCurve);
        envelope.loop = true;
    }
}

void FMVoice::endNote()
{
    stolen = false;
    // The envelopes are silenced before clearCurrentNote frees the voice, so nothing keeps
    // sounding on its next note.
    silenceEnvelopes();
    clearCurrentNote();
}
