// The voice's audio: per block the choices that hold for the block, per host
// sample the control-rate work, per oversampled step the seven oscillators.

#include "FMVoice.h"
#include "ModulationTables.h"
#include "../processor/ModMatrix.h"
#include "../processor/TempoTracker.h"

namespace
{
    constexpr double twoPi = 6.283185307179586476925286766559;
    constexpr float bendRanges[8] { 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 7.0f, 12.0f, 24.0f };
    constexpr float mpeBendRanges[4] { 12.0f, 24.0f, 48.0f, 96.0f };

    // Per-voice source slots of the joystick, whose values run from -1 to 1.
    constexpr int joystickXSlot = 10, joystickYSlot = 11;
    // The first source slot past the velocity, pressure and slide sources.
    constexpr int firstPerformanceSlot = 10;
    constexpr int releaseVelocitySlot = 16;

    /** A channel's samples when the buffer holds them up to end, else null (reads as 0). */
    const float* channelOrNull (const juce::AudioBuffer<float>& buffer, int channel, int end) noexcept
    {
        return channel < buffer.getNumChannels() && end <= buffer.getNumSamples() ? buffer.getReadPointer (channel) : nullptr;
    }

    inline float valueAt (const float* samples, int i) noexcept
    {
        return samples != nullptr ? samples[i] : 0.0f;
    }
}

void FMVoice::renderNextBlock (juce::AudioBuffer<float>& output, int startSample, int numSamples)
{
    if (! isVoiceActive())
        return;

    beginBlock (output, startSample, numSamples);
    if (numSamples < 1)
        return;

    // The controls of a chunk's samples come first: the end of the note
    // depends on them alone, so the chunk stops at the sample where it ends.
    SampleControls controlsNow;
    ChunkControls chunk;
    const int samplesPerChunk = juce::jmin (chunkSteps / block.factor, chunkSamples);
    jassert (samplesPerChunk >= 1);

    for (int n = 0; n < numSamples;)
    {
        const int first = startSample + n;
        const int length = juce::jmin (samplesPerChunk, numSamples - n);
        int count = 0;
        bool ended = false;
        while (count < length && ! ended)
        {
            advanceControls (first + count, n + count == numSamples - 1, controlsNow);
            chunk.keep (count++, controlsNow, operators);
            ended = isStealFadeOver() || ! carriersSounding();
        }

        renderChunk (chunk, first, count);
        if (ended)
        {
            endNote();
            return;
        }
        n += count;
    }
}

void FMVoice::ChunkControls::keep (int j, const SampleControls& c, const std::array<Operator, 7>& operators) noexcept
{
    for (size_t n = 0; n < operators.size(); ++n)
    {
        auto& o = op[(size_t) j][n];
        o.increment = c.increment[n];
        o.feedback = c.feedback[n];
        o.fmDepth = c.fmDepth;
        o.envelope = c.envelope[n];
        o.level = c.level[n];
        o.position = c.position[n];
        operators[n].oscillator.completeControls (o);
    }
    outputGain[(size_t) j] = c.outputGain;
    fade[(size_t) j] = c.fade;
    noteRatio[(size_t) j] = c.noteRatio;
}

//==============================================================================
void FMVoice::beginBlock (juce::AudioBuffer<float>& output, int startSample, int numSamples) noexcept
{
    using G = GlobalParameter;
    auto& b = block;

    b.algorithm = &algorithms[(size_t) juce::jlimit (0, (int) algorithms.size() - 1, (int) globalValue (G::algorithm))];
    b.factor = juce::jmax (oversampled.factor, 1);
    b.rate = getSampleRate();
    b.bpm = tempo.tempo;
    b.sourceBound = (int) std::min<uint64_t> (matrix.voiceSourceCount, (uint64_t) voiceSources);

    const auto changes = expression.parameterChanges.load (std::memory_order_relaxed);
    if (matrix.stagesModulated != lastStagesModulated || changes != lastParameterChanges)
        restage = true;
    lastStagesModulated = matrix.stagesModulated;
    lastParameterChanges = changes;

    const int end = startSample + juce::jmax (numSamples, 0);
    for (int l = 0; l < 4; ++l)
        b.lfo[(size_t) l] = channelOrNull (lfos, l, end);
    for (int f = 0; f < 3; ++f)
        b.follower[(size_t) f] = channelOrNull (followers, f, end);
    for (int c = 0; c < 7; ++c)
        b.control[(size_t) c] = channelOrNull (controls, c, end);

    if (b.factor > 1)
    {
        jassert (oversampled.buffer.getNumChannels() >= 2 && oversampled.buffer.getNumSamples() >= end * b.factor);
        b.out = { oversampled.buffer.getWritePointer (0), oversampled.buffer.getWritePointer (1) };
        b.monoOut = false;
    }
    else
    {
        b.monoOut = output.getNumChannels() < 2;
        b.out = { output.getNumChannels() > 0 ? output.getWritePointer (0) : nullptr,
                  b.monoOut ? nullptr : output.getWritePointer (1) };
    }

    // Without stage modulation the envelopes take their times once per block.
    if (! matrix.stagesModulated)
        refreshStages (stageModulation (startSample));

    b.bendRange = bendRanges[juce::jlimit (0, 7, (int) globalValue (G::bendRange))];
    b.mpeBendRange = mpeBendRanges[juce::jlimit (0, 3, (int) globalValue (G::mpeBendRange))];
    b.vibratoOn = globalValue (G::vibOn) > 0.5f;

    // The wiring: each operator's modulators (higher numbers only) and the carriers.
    const auto& algorithm = *b.algorithm;
    b.carrierCount = 0;
    for (int c = 0; c < 7; ++c)
    {
        int count = 0;
        for (int m = c + 1; m < 7; ++m)
            if (algorithm.connects[m][c] != 0)
                b.modulators[(size_t) c][(size_t) count++] = (uint8_t) m;
        b.modulatorCount[(size_t) c] = count;

        if (algorithm.carrier[c] != 0)
            b.carriers[(size_t) b.carrierCount++] = (uint8_t) c;
    }

    for (size_t k = 0; k < operators.size(); ++k)
        chooseOperatorTable (k);

    // The operator LFOs' settings hold for the block; their modulation moves per sample.
    for (size_t k = 0; k < operators.size(); ++k)
    {
        using P = OperatorParameter;
        const auto& op = operators[k];
        b.lfoRate[k] = op.value (P::lfoSync) > 0.5f ? b.bpm / 60.0 / Lfo::divisionBeats ((int) op.value (P::lfoDivision))
                                                     : (double) op.value (P::lfoRate);
        b.lfoStep[k] = b.lfoRate[k] / b.rate;
        b.lfoShape[k] = (int) op.value (P::lfoShape);
        b.lfoTarget[k] = (int) op.value (P::lfoTarget);
    }

    const auto wheelFactor = globalValue (G::vibWheel) > 0.5f ? wheel.load (std::memory_order_relaxed) : 1.0f;
    b.vibratoDepth = globalValue (G::vibDepth) / 100.0f * wheelFactor;
    b.vibratoFade = juce::jmax (b.rate * (double) globalValue (G::vibFade), 1.0);
    b.vibratoRate = globalValue (G::vibRate);

    b.gainDecibels = globalValue (G::gain);
    const auto linearGain = b.gainDecibels <= -100.0f ? 0.0f : std::pow (10.0f, b.gainDecibels / 20.0f);
    b.outputScale = linearGain / (float) juce::jmax (algorithm.carrierCount, 1) * gain;
}

void FMVoice::chooseOperatorTable (size_t k) noexcept
{
    using P = OperatorParameter;
    auto& b = block;
    auto& op = operators[k];

    // A change of mode jumps to the new frequency instead of ramping.
    const bool fixed = op.value (P::fixed) > 0.5f;
    const auto target = frequencyOrRatioTarget (op, fixed);
    if (fixed != op.fixed)
    {
        op.fixed = fixed;
        op.frequencyOrRatio.reset (target);
    }

    op.frequencyOrRatio.setTarget (target);
    op.level.setTarget (op.value (P::level));
    op.position.setTarget (op.value (P::position));
    op.pan.setTarget (op.value (P::pan) + panOffset);

    b.feedback[k] = juce::jlimit (0.0f, 1.0f, op.value (P::feedback));
    b.sync[k] = k < 6 ? juce::jlimit (0, 2, (int) op.value (P::sync)) : OperatorOscillator::syncOff;
    b.master[k] = b.sync[k] != OperatorOscillator::syncOff ? &operators[k + 1].oscillator : nullptr;

    const auto wave = (int) op.value (P::wave);
    const auto* table = wave == dv::wavetable::userTableIndex
                          ? tables.get ((int) k)
                          : &builtInTables[(size_t) juce::jlimit (0, (int) builtInTables.size() - 1, wave)];

    const double base = fixed ? (double) target : noteFrequency * (double) target;
    op.oscillator.chooseTable (table, base, peakPitch (k), b.rate * b.factor, fixed ? 0.0 : (double) glideRise);
}

double FMVoice::peakPitch (size_t k) const noexcept
{
    using P = OperatorParameter;
    const auto& op = operators[k];
    const auto& lfoSums = matrix.lfoSums;
    const auto& voiceSums = matrix.voiceSums;

    double lfoPitch = 0.0;
    for (int l = 0; l < 4; ++l)
        lfoPitch += std::abs (lfoSums.pitch[k][l]);

    double operatorLfo = 0.0;
    if ((int) op.value (P::lfoTarget) == 0)
    {
        double depth = op.value (P::lfoDepth);
        for (int l = 0; l < 4; ++l)
            depth += std::abs (lfoSums.opLfoDepth[k][l]);
        for (int s = 0; s < voiceSources; ++s)
            depth += std::abs (voiceSums.opLfoDepth[k][s]);
        operatorLfo = std::min (depth, 1.0);
    }

    // Per-voice sources only raise the pitch through positive depths, except
    // the joystick, which swings both ways: either sign of its depth can raise it.
    double sourcePitch = 0.0;
    for (int s = 0; s < voiceSources; ++s)
    {
        const double depth = voiceSums.pitch[k][s];
        sourcePitch += (s == joystickXSlot || s == joystickYSlot) ? std::abs (depth) : std::max (depth, 0.0);
    }

    const double vibrato = block.vibratoOn ? globalValue (GlobalParameter::vibDepth) / 100.0 : 0.0;

    return 12.0 * (lfoPitch + operatorLfo) + 24.0 * sourcePitch + vibrato
         + std::max (pitchWheel.target, 0.0f) * block.bendRange
         + std::max (noteBend.target, 0.0f) * block.mpeBendRange;
}

//==============================================================================
void FMVoice::advanceControls (int i, bool lastSample, SampleControls& c) noexcept
{
    auto& b = block;

    float lfo[4];
    for (size_t l = 0; l < 4; ++l)
        lfo[l] = valueAt (b.lfo[l], i);

    // Vibrato fades in from the note start.
    float vibrato = 0.0f;
    if (b.vibratoOn)
    {
        const auto fadeIn = (float) std::min ((double) samplesRendered / b.vibratoFade, 1.0);
        vibrato = b.vibratoDepth * fadeIn * (float) std::sin (twoPi * vibratoPhase);
        vibratoPhase += b.vibratoRate / b.rate;
        vibratoPhase -= std::floor (vibratoPhase);
    }
    ++samplesRendered;

    const auto wheelNow = pitchWheel.next();
    const auto bendNow = noteBend.next();
    auto glide = glideOffset.next();
    if (! glideOffset.isRunning())
        glide = 0.0f;

    // The band-limited copy follows a falling glide down.
    if (glideRise > 0.0f && ((samplesRendered & 31) == 1 || ! glideOffset.isRunning()))
    {
        glideRise = std::max (glide, 0.0f);
        for (auto& op : operators)
            if (! op.fixed)
                op.oscillator.updateMipLevel (glideRise);
    }

    // Per-voice source values: v for bipolar use, u for level and volume.
    float v[voiceSources] {};
    float u[voiceSources];
    for (size_t e = 0; e < 4; ++e)
        v[e] = modEnvelopes[e].next();
    for (size_t f = 0; f < 3; ++f)
        v[4 + f] = valueAt (b.follower[f], i);

    if (velocityRampPosition < velocityRampLength)
    {
        ++velocityRampPosition;
        velocityNow = velocityRampPosition == velocityRampLength
                          ? velocityRampTo
                          : velocityRampFrom + (velocityRampTo - velocityRampFrom) * (float) velocityRampPosition / (float) velocityRampLength;
    }
    v[7] = velocityNow;
    v[8] = pressureSmoothed.next();
    v[9] = slideSmoothed.next();

    // The release velocity ramps run always, so they stand where they should
    // when a depth starts using them: held back, a note released before such
    // a depth appeared would read its held value and sweep to its release
    // velocity only then. The joystick, macros and release velocity are only
    // read while a depth uses them.
    const auto releaseFromZero = releaseVelocityFromZero.next();
    const auto releaseFromOne = releaseVelocityFromOne.next();

    const float* unipolar = v;
    if (b.sourceBound > firstPerformanceSlot)
    {
        for (size_t k = 0; k < 6; ++k)
            v[firstPerformanceSlot + k] = valueAt (b.control[k], i);
        v[releaseVelocitySlot] = releaseFromZero;

        std::copy (v, v + voiceSources, u);
        u[joystickXSlot] = (v[joystickXSlot] + 1.0f) / 2.0f;
        u[joystickYSlot] = (v[joystickYSlot] + 1.0f) / 2.0f;
        u[releaseVelocitySlot] = releaseFromOne;
        unipolar = u;
    }

    // With stage modulation in use the stage times follow it every 32 samples.
    if (matrix.stagesModulated && (restage || (samplesRendered & 31) == 1))
    {
        float now[voiceSources];
        std::copy (v, v + voiceSources, now);
        now[releaseVelocitySlot] = releaseVelocityFromZero.target;
        refreshStages (stageModulationFrom (lfo, now));
    }

    // The matrix modulation enters below: the LFO amounts, each operator's
    // modulation with its own LFO, and operator 7's feedback.
    const float globalPitch = bendNow * b.mpeBendRange + wheelNow * b.bendRange + vibrato;
    c.fmDepth = b.control[6] != nullptr ? b.control[6][i] : 1.0f;

    const auto fs = b.rate;
    const auto notePerSample = noteFrequency / fs;
    const auto sharedShift = globalPitch + glide;
    c.noteRatio = globalPitch == 0.0f && glide == 0.0f ? notePerSample
                                                        : notePerSample * std::exp2 ((double) sharedShift / 12.0);

    float amount[4], lfoOut[4];
    computeLfoDepths (lfo, v, amount, lfoOut);
    if (lastSample)
        std::copy (amount, amount + 4, slotValues.begin() + 123);

    for (size_t k = operators.size(); k-- > 0;)
    {
        auto& op = operators[k];
        OperatorModulation r;
        if (matrix.operatorTables[k] != 0)
            r = matrixModulation (k, lfo, v, unipolar, amount, lfoOut);
        else
            r.lfoDepth = op.value (OperatorParameter::lfoDepth);   // as the matrix would leave it
        if (r.lfoDepth > 0.0f)
            stepOperatorLfo (k, r);
        else
            advanceOperatorLfo (k, r.lfoRate);   // at depth 0 the LFO adds nothing, but runs on

        if (k == 6)
        {
            c.feedback[k] = modulatedFeedback (lfo, v, lfoOut);
            if (lastSample)
                slotValues[127] = c.feedback[k];
        }
        else
        {
            c.feedback[k] = b.feedback[k];
        }

        c.position[k] = juce::jlimit (0.0f, 1.0f, op.position.next() + 0.5f * r.lfoPosition + r.position);
        c.level[k] = op.level.next() * std::max (1.0f - r.levelDip, 0.0f) * r.levelFactor * op.keyLevelGain;

        if (lastSample)
            storeOperatorDisplay (k, r);

        const auto env = op.envelope.next();
        c.envelope[k] = env;
        op.meterLevel = c.level[k] * env;
        op.envelopeOutput = env;

        const auto ratio = op.frequencyOrRatio.next();
        double base = op.fixed ? ratio / fs : notePerSample * ratio;
        auto shift = 12.0f * r.pitchOctaves + r.pitchSemitones + globalPitch;
        if (! op.fixed)
            shift += glide;
        if (shift != 0.0f)
        {
            // Most operators share the note's shift: reuse its factor.
            if (shift != lastPitchShift)
            {
                lastPitchShift = shift;
                lastPitchFactor = std::exp2 ((double) shift / 12.0);
            }
            base *= lastPitchFactor;
        }
        c.increment[k] = base / b.factor * op.oscillator.getPitchScale();

        const auto pan = op.pan.next() + r.pan;
        if (b.algorithm->carrier[k] != 0)
            op.oscillator.updatePan (pan);
    }

    const auto volume = modulatedVolume (lfo, unipolar, amount);
    if (lastSample)
        slotValues[128] = gainSlotValue (b.gainDecibels, volume);

    c.outputGain = b.outputScale * volume;
    c.fade = stolen ? nextStealFade() : 1.0f;
}

//==============================================================================
void FMVoice::renderChunk (const ChunkControls& chunk, int first, int samples) noexcept
{
    const auto& b = block;
    const int os = b.factor;
    const int steps = samples * os;

    std::array<std::array<double, chunkSteps>, 7> outs;
    using Wrap = OperatorOscillator::Wrap;
    std::array<std::array<Wrap, chunkSteps>, 7> wraps;
    std::array<int, chunkSteps> sampleOfStep;
    for (int j = 0, s = 0; j < samples; ++j)
        for (int k = 0; k < os; ++k)
            sampleOfStep[(size_t) s++] = j;

    // A wavefront: in round t operator n takes step t - (6 - n), so every
    // modulator and master (a higher number) took that step a round earlier.
    // The steps of one round depend on earlier rounds only and overlap, where
    // all operators in the same step would wait on each other in turn.
    constexpr int lastOperator = 6;
    auto stepOperator = [&] (auto index, int t, bool checked) __attribute__ ((always_inline))
    {
        constexpr auto k = (size_t) decltype (index)::value;
        const int s = t - (lastOperator - (int) k);
        if (checked && (s < 0 || s >= steps))
            return;

        double modulation = 0.0;
        for (int m = 0; m < b.modulatorCount[k]; ++m)
            modulation += outs[b.modulators[k][(size_t) m]][(size_t) s];

        Wrap master { false, 0.0 };
        if constexpr (k < lastOperator)
            if (b.master[k] != nullptr)
                master = wraps[k + 1][(size_t) s];

        auto& osc = operators[k].oscillator;
        outs[k][(size_t) s] = osc.stepWith (modulation, chunk.op[(size_t) sampleOfStep[(size_t) s]][k], b.sync[k], master);
        if constexpr (k > 0)
            if (b.master[k - 1] != nullptr)
                wraps[k][(size_t) s] = osc.getWrap();
    };

    auto round = [&] (int t, bool checked) __attribute__ ((always_inline))
    {
        stepOperator (std::integral_constant<int, 6>(), t, checked);
        stepOperator (std::integral_constant<int, 5>(), t, checked);
        stepOperator (std::integral_constant<int, 4>(), t, checked);
        stepOperator (std::integral_constant<int, 3>(), t, checked);
        stepOperator (std::integral_constant<int, 2>(), t, checked);
        stepOperator (std::integral_constant<int, 1>(), t, checked);
        stepOperator (std::integral_constant<int, 0>(), t, checked);
    };

    // Rounds where some operators have no step (the first and last six) check
    // for it; the rounds between run all seven unchecked.
    const int fullFrom = lastOperator, fullTo = steps;
    for (int t = 0; t < std::min (fullFrom, steps + lastOperator); ++t)
        round (t, true);
    for (int t = fullFrom; t < fullTo; ++t)
        round (t, false);
    for (int t = std::max (fullTo, fullFrom); t < steps + lastOperator; ++t)
        round (t, true);

    for (int j = 0, s = 0; j < samples; ++j)
    {
        const int i = first + j;
        for (int k = 0; k < os; ++k, ++s)
        {
            // Carriers summed from the highest number down, as they step.
            float left = 0.0f, right = 0.0f;
            for (int q = b.carrierCount; q-- > 0;)
            {
                const auto n = (size_t) b.carriers[(size_t) q];
                const auto out = outs[n][(size_t) s];
                const auto& c = chunk.op[(size_t) j][n];
                left = (float) (left + out * c.panLeft);
                right = (float) (right + out * c.panRight);
            }

            left = left * chunk.outputGain[(size_t) j] * chunk.fade[(size_t) j];
            right = right * chunk.outputGain[(size_t) j] * chunk.fade[(size_t) j];

            if (k == os - 1)
            {
                const auto noteRatio = chunk.noteRatio[(size_t) j];
                scopeRing[(size_t) (scopeWritten & (scopeLength - 1))] = 0.5f * (left + right);
                scopeCyclePhase += noteRatio;
                if (scopeCyclePhase >= 1.0)
                {
                    scopeCyclePhase -= std::floor (scopeCyclePhase);
                    cycleStart = cycleEnd;
                    cycleEnd = (double) (scopeWritten + 1) - scopeCyclePhase / std::max (noteRatio, 1.0e-9);
                }
                ++scopeWritten;
            }

            if (os > 1)
            {
                b.out[0][i * os + k] += left;
                b.out[1][i * os + k] += right;
            }
            else if (! b.monoOut)
            {
                b.out[0][i] += left;
                b.out[1][i] += right;
            }
            else if (b.out[0] != nullptr)
            {
                b.out[0][i] += 0.5f * (left + right);
            }
        }
    }
}

bool FMVoice::carriersSounding() const noexcept
{
    for (int n = 0; n < block.carrierCount; ++n)
        if (operators[block.carriers[(size_t) n]].envelope.isSounding())
            return true;
    return false;
}
