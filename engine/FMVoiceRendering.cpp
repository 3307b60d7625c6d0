// The voice's audio, a chunk of up to 128 host samples at a time (a few voices
// side by side where the synthesiser asks for it). Per block:
// the choices that hold for the block. Per chunk: the operator envelopes (which
// decide where the note ends), the per-voice sources, and the modulation and
// controls of every operator, each as a row over the chunk's samples; then each
// operator's oscillator through all the chunk's oversampled steps, from
// operator 7 down, so an operator's modulators and master have already run;
// then the carriers into the output.

#include "FMVoice.h"
#include "ModulationTables.h"
#include "VoiceKernels.h"
#include "../processor/ModMatrix.h"
#include "../processor/TempoTracker.h"

#include <cstring>
#include <type_traits>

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

    /** Rows standing for a missing buffer channel, for a depth of 1, and for
        the modulation of an operator that no other modulates. */
    struct ConstantRows
    {
        float zeros[OperatorOscillator::maxSamples] {};
        float ones[OperatorOscillator::maxSamples];
        double zeroSteps[OperatorOscillator::maxSteps] {};
        ConstantRows() { std::fill (std::begin (ones), std::end (ones), 1.0f); }
    };
    const ConstantRows constantRows;
}

/** Everything one chunk works out before and while its oscillators run. */
struct FMVoice::ChunkControls
{
    static constexpr int maxSteps = OperatorOscillator::maxSteps;

    int samples = 0;        // host samples rendered: the chunk, or up to the end of the note
    bool ended = false;     // the note ends on the chunk's last rendered sample

    // The sources and what the whole voice shares, per host sample.
    Sources sources;
    std::array<Row, 4> modEnvelope;
    Row velocity, pressure, slide, releaseFromZero, releaseFromOne, joystickX, joystickY;
    Row vibrato, wheel, bend, glide, globalPitch;
    std::array<double, chunkSamples> noteRatio;
    const float* fmDepth = nullptr;
    OperatorOscillator::DepthScales* depthScales = nullptr;   // the room's, shared by its voices
    OperatorOscillator::PhasesAhead* phasesAhead = nullptr;   // the room's, for its voices rendered together
    LfoDepths lfoDepths;
    const LfoDepths* groupLfoDepths = nullptr;   // where the group has worked them out for every voice

    // The operator LFOs that add nothing this chunk, but run on: moved on
    // after the chunk's controls, with those of the other voices of a group.
    std::array<Lfo*, 7> idleLfos;
    std::array<double, 7> idleSteps;
    int idleCount = 0;
    Row outputGain, fade;

    // Per operator, per host sample.
    std::array<Row, 7> envelope, level, feedback, panLeft, panRight;
    std::array<bool, 7> levelHolds;   // only the first entry of level is written
    std::array<std::array<double, chunkSamples>, 7> increment;
    std::array<bool, 7> incrementsInUnit;   // every increment lies in [0, 1), as an operator running freely needs
    std::array<std::array<int, chunkSamples>, 7> mipLevel;   // only while mipRows
    bool mipRows = false;   // a falling glide moves the band-limited levels; else each holds
    std::array<std::array<int32_t, chunkSamples>, 7> row0, row1;   // what each frame position reads (OperatorOscillator::Rows)
    std::array<Row, 7> frameFraction;
    std::array<bool, 7> rowsHold;   // only the first entries of row0, row1 and frameFraction are written

    // Per operator, per oversampled step.
    std::array<std::array<double, maxSteps>, 7> output;
    std::array<double, maxSteps> summed;    // an operator's modulators added, where it has several
};

FMVoice::ChunkRoom::ChunkRoom (int voices)
    : controls (std::make_unique<ChunkControls[]> ((size_t) voices)), lfoDepths (std::make_unique<LfoDepths>()),
      depthScales (std::make_unique<OperatorOscillator::DepthScales>()),
      phasesAhead (std::make_unique<OperatorOscillator::PhasesAhead>())
{
    for (int v = 0; v < voices; ++v)
    {
        controls[(size_t) v].depthScales = depthScales.get();
        controls[(size_t) v].phasesAhead = phasesAhead.get();
    }
}
FMVoice::ChunkRoom::~ChunkRoom() = default;
FMVoice::ChunkControls& FMVoice::ChunkRoom::operator[] (int voice) const noexcept   { return controls[(size_t) voice]; }

void FMVoice::renderNextBlock (juce::AudioBuffer<float>& output, int startSample, int numSamples)
{
    if (! isVoiceActive())
        return;

    beginBlock (output, startSample, numSamples);
    if (numSamples < 1)
        return;

    renderChunksFrom (startSample, chunk[0]);
}

void FMVoice::renderTogether (FMVoice* const* voices, int count, const ChunkRoom& room,
                              juce::AudioBuffer<float>& output, int startSample, int numSamples)
{
    // The voices through the same chunks (where a chunk ends does not change
    // what a voice renders), each chunk's output added voice after voice, as
    // when each voice renders its block after the one before.
    jassert (count <= maxTogether);
    FMVoice* going[maxTogether];
    ChunkControls* controls[maxTogether];
    int goingCount = 0;
    for (int v = 0; v < count; ++v)
    {
        if (! voices[v]->isVoiceActive())
            continue;
        voices[v]->beginBlock (output, startSample, numSamples);
        controls[goingCount] = &room[goingCount];
        going[goingCount++] = voices[v];
    }

    for (int first = startSample; first < startSample + numSamples && goingCount > 0;)
    {
        int length = chunkSamples;
        for (int v = 0; v < goingCount; ++v)
            length = juce::jmin (length, going[v]->chunkLengthAt (first));

        // While no depth moves a global LFO's amount, every voice hears the
        // LFOs alike: the group works out their rows once for all.
        const LfoDepths* groupLfoDepths = nullptr;
        if (goingCount > 1 && ! going[0]->matrix.reaches (ModDestination::lfoDepth))
        {
            going[0]->groupLfoDepthsOver (first, length, room.groupLfoDepths());
            groupLfoDepths = &room.groupLfoDepths();
        }
        for (int v = 0; v < goingCount; ++v)
        {
            controls[v]->groupLfoDepths = groupLfoDepths;
            going[v]->prepareChunk (first, length, *controls[v]);
        }
        advanceIdleLfos (controls, goingCount);
        onKernelPath ([&] { runOscillatorsTogether (going, controls, goingCount); });
        for (int v = 0; v < goingCount; ++v)
            going[v]->finishChunk (first, *controls[v]);
        first += length;

        // A voice whose note ended leaves the others to go on.
        int kept = 0;
        for (int v = 0; v < goingCount; ++v)
        {
            if (controls[v]->ended)
            {
                going[v]->endNote();
                continue;
            }
            controls[kept] = controls[v];
            going[kept++] = going[v];
        }
        goingCount = kept;
    }
}

int FMVoice::chunkLengthAt (int first) const noexcept
{
    int length = juce::jmin (chunkSamples, block.end - first);

    // With stage modulation in use the stage times follow it every 32
    // samples of the note: a chunk ends before the next such sample.
    if (matrix.stagesModulated)
    {
        const auto toNext = (int) (-samplesRendered & 31);
        length = juce::jmin (length, toNext == 0 ? 32 : toNext);
    }
    return length;
}

void FMVoice::renderChunksFrom (int first, ChunkControls& c) noexcept
{
    while (first < block.end)
    {
        const int length = chunkLengthAt (first);
        prepareChunk (first, length, c);
        ChunkControls* const alone[] { &c };
        advanceIdleLfos (alone, 1);
        onKernelPath ([&] { runOscillators (c, operators.size() - 1); });
        finishChunk (first, c);
        if (c.ended)
        {
            endNote();
            return;
        }
        first += length;
    }
}

void FMVoice::prepareChunk (int first, int length, ChunkControls& c) noexcept
{
    onKernelPath ([&]
    {
        // A stage refresh due at the chunk's first sample takes that sample's
        // sources, the modulation envelopes advanced, before the operator envelopes step.
        int sourced = 0;
        c.mipRows = false;
        if (matrix.stagesModulated && (restage || (samplesRendered & 31) == 0))
        {
            advanceSources (c, first, 0, 1);
            refreshStagesFrom (c);
            sourced = 1;
        }

        // The envelopes decide how far the note goes; the rest stops there.
        c.samples = renderEnvelopes (c, length);
        advanceSources (c, first, sourced, c.samples);
        controlOperators (c, first + c.samples == block.end);
    });
}

void FMVoice::advanceIdleLfos (ChunkControls* const* controls, int count) noexcept
{
    // Those of voices through the same samples side by side, each addition
    // overlapping the others'; a voice ending early moves its own alone.
    Lfo* lfos[maxTogether * 7];
    double steps[maxTogether * 7];
    bool moved[maxTogether] {};
    for (int v = 0; v < count; ++v)
    {
        if (moved[v])
            continue;
        const auto samples = controls[v]->samples;
        int gathered = 0;
        for (int w = v; w < count; ++w)
        {
            auto& c = *controls[w];
            if (moved[w] || c.samples != samples)
                continue;
            std::copy (c.idleLfos.begin(), c.idleLfos.begin() + c.idleCount, lfos + gathered);
            std::copy (c.idleSteps.begin(), c.idleSteps.begin() + c.idleCount, steps + gathered);
            gathered += c.idleCount;
            c.idleCount = 0;
            moved[w] = true;
        }
        Lfo::advanceTogether (lfos, steps, gathered, samples);
    }
}

void FMVoice::finishChunk (int first, const ChunkControls& c) noexcept
{
    onKernelPath ([&] { writeOutput (c, first); });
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
    b.end = end;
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
int FMVoice::renderEnvelopes (ChunkControls& c, int length) noexcept
{
    // The voice ends after the sample where the last of its carriers falls
    // silent: the envelopes of a note that ends here run on past that sample,
    // but the note's end puts every one of them to rest.
    int silentFrom = 0;
    for (size_t k = 0; k < operators.size(); ++k)
    {
        const int sounding = operators[k].envelope.render (c.envelope[k].data(), length);
        if (block.algorithm->carrier[k] != 0)
            silentFrom = juce::jmax (silentFrom, sounding);
    }

    // A stolen voice ends on the sample where its fade runs out.
    if (stolen)
        silentFrom = juce::jmin (silentFrom, juce::jmax (0, stealFadeRemaining - 1 - stealFadePosition));

    c.ended = silentFrom < length;
    const int samples = c.ended ? silentFrom + 1 : length;

    for (int j = 0; j < samples; ++j)
        c.fade[(size_t) j] = stolen ? nextStealFade() : 1.0f;
    return samples;
}

void FMVoice::advanceSources (ChunkControls& c, int first, int from, int to) noexcept
{
    auto& b = block;
    auto& s = c.sources;
    const int n = to - from;
    const auto at = [first] (const float* samples) { return samples != nullptr ? samples + first : constantRows.zeros; };

    for (size_t l = 0; l < 4; ++l)
        s.lfo[l] = at (b.lfo[l]);
    c.fmDepth = b.control[6] != nullptr ? b.control[6] + first : constantRows.ones;
    c.depthScales->fmDepth = nullptr;   // the row's values are new: every voice's operators work them out again
    if (n <= 0)
        return;

    // Vibrato fades in from the note start.
    const auto firstSample = samplesRendered;
    for (int j = from; j < to; ++j)
    {
        float vibrato = 0.0f;
        if (b.vibratoOn)
        {
            const auto fadeIn = (float) std::min ((double) samplesRendered / b.vibratoFade, 1.0);
            vibrato = b.vibratoDepth * fadeIn * (float) std::sin (twoPi * vibratoPhase);
            vibratoPhase += b.vibratoRate / b.rate;
            vibratoPhase -= std::floor (vibratoPhase);
        }
        c.vibrato[(size_t) j] = vibrato;
        ++samplesRendered;
    }

    pitchWheel.fill (c.wheel.data() + from, n);
    noteBend.fill (c.bend.data() + from, n);

    // The glide, and the band-limited copies following a falling glide down:
    // each operator's level as a row from the first run of the chunk that glides.
    const bool gliding = glideOffset.isRunning() || glideRise > 0.0f;
    if (gliding && ! c.mipRows)
    {
        for (size_t k = 0; k < operators.size(); ++k)
            std::fill (c.mipLevel[k].begin(), c.mipLevel[k].begin() + from, operators[k].oscillator.getMipLevel());
        c.mipRows = true;
    }
    if (c.mipRows)
        for (size_t k = 0; k < operators.size(); ++k)
            std::fill (c.mipLevel[k].begin() + from, c.mipLevel[k].begin() + to, operators[k].oscillator.getMipLevel());
    if (gliding)
    {
        for (int j = from; j < to; ++j)
        {
            auto glide = glideOffset.next();
            if (! glideOffset.isRunning())
                glide = 0.0f;
            c.glide[(size_t) j] = glide;

            const auto rendered = firstSample + (j - from) + 1;
            if (glideRise > 0.0f && ((rendered & 31) == 1 || ! glideOffset.isRunning()))
            {
                glideRise = std::max (glide, 0.0f);
                for (size_t k = 0; k < operators.size(); ++k)
                    if (! operators[k].fixed)
                    {
                        auto& oscillator = operators[k].oscillator;
                        oscillator.updateMipLevel (glideRise);
                        std::fill (c.mipLevel[k].begin() + j, c.mipLevel[k].begin() + to, oscillator.getMipLevel());
                    }
            }
        }
    }
    else
    {
        std::fill (c.glide.begin() + from, c.glide.begin() + to, 0.0f);
    }

    // Per-voice source values: v for bipolar use, u for level and volume.
    for (size_t e = 0; e < 4; ++e)
    {
        modEnvelopes[e].render (c.modEnvelope[e].data() + from, n);
        s.v[e] = c.modEnvelope[e].data();
    }
    for (size_t f = 0; f < 3; ++f)
        s.v[4 + f] = at (b.follower[f]);

    for (int j = from; j < to; ++j)
    {
        if (velocityRampPosition < velocityRampLength)
        {
            ++velocityRampPosition;
            velocityNow = velocityRampPosition == velocityRampLength
                              ? velocityRampTo
                              : velocityRampFrom + (velocityRampTo - velocityRampFrom) * (float) velocityRampPosition / (float) velocityRampLength;
        }
        c.velocity[(size_t) j] = velocityNow;
    }
    s.v[7] = c.velocity.data();

    pressureSmoothed.fill (c.pressure.data() + from, n);
    slideSmoothed.fill (c.slide.data() + from, n);
    s.v[8] = c.pressure.data();
    s.v[9] = c.slide.data();

    // The release velocity ramps run always, so they stand where they should
    // when a depth starts using them: held back, a note released before such
    // a depth appeared would read its held value and sweep to its release
    // velocity only then. The joystick, macros and release velocity are only
    // read while a depth uses them.
    releaseVelocityFromZero.fill (c.releaseFromZero.data() + from, n);
    releaseVelocityFromOne.fill (c.releaseFromOne.data() + from, n);

    if (b.sourceBound > firstPerformanceSlot)
    {
        for (size_t k = 0; k < 6; ++k)
            s.v[firstPerformanceSlot + k] = at (b.control[k]);
        s.v[releaseVelocitySlot] = c.releaseFromZero.data();

        s.u = s.v;
        for (int j = from; j < to; ++j)
        {
            c.joystickX[(size_t) j] = (s.v[joystickXSlot][j] + 1.0f) / 2.0f;
            c.joystickY[(size_t) j] = (s.v[joystickYSlot][j] + 1.0f) / 2.0f;
        }
        s.u[joystickXSlot] = c.joystickX.data();
        s.u[joystickYSlot] = c.joystickY.data();
        s.u[releaseVelocitySlot] = c.releaseFromOne.data();
    }
    else
    {
        for (size_t k = firstPerformanceSlot; k < voiceSources; ++k)
            s.v[k] = constantRows.zeros;
        s.u = s.v;
    }
}

void FMVoice::groupLfoDepthsOver (int first, int n, LfoDepths& d) const noexcept
{
    jassert (! matrix.reaches (ModDestination::lfoDepth));
    Sources s;
    for (size_t l = 0; l < 4; ++l)
        s.lfo[l] = block.lfo[l] != nullptr ? block.lfo[l] + first : constantRows.zeros;
    lfoDepthsOver (s, n, d);
}

void FMVoice::refreshStagesFrom (const ChunkControls& c) noexcept
{
    // The first sample's sources, the release velocity taken at once.
    float lfo[4], now[voiceSources];
    for (size_t l = 0; l < 4; ++l)
        lfo[l] = c.sources.lfo[l][0];
    for (size_t k = 0; k < voiceSources; ++k)
        now[k] = c.sources.v[k][0];
    now[releaseVelocitySlot] = releaseVelocityFromZero.target;
    refreshStages (stageModulationFrom (lfo, now));
}

//==============================================================================
void FMVoice::controlOperators (ChunkControls& c, bool lastOfBlock) noexcept
{
    auto& b = block;
    const int n = c.samples;
    const auto last = (size_t) n - 1;

    for (size_t j = 0; j < (size_t) n; ++j)
        c.globalPitch[j] = c.bend[j] * b.mpeBendRange + c.wheel[j] * b.bendRange + c.vibrato[j];

    // The pitch every operator shares: the bends and vibrato, and the glide
    // for the operators that are not fixed.
    int bent = 0, gliding = 0;
    for (size_t j = 0; j < (size_t) n; ++j)
    {
        bent |= c.globalPitch[j] != 0.0f ? 1 : 0;
        gliding |= c.glide[j] != 0.0f ? 1 : 0;
    }
    const bool sharedPitch = bent != 0, glides = gliding != 0;

    // 2^(shift / 12) of a row of semitones, worked out again only where the
    // row differs from the last one: operators whose pitch moves alike (the
    // bends, the vibrato, the glide, the same matrix depths) share the factors.
    float lastShift[chunkSamples];
    double factors[chunkSamples];
    bool factorsKnown = false;
    const auto pitchFactors = [&] (const float* shift) -> const double*
    {
        if (! factorsKnown || std::memcmp (shift, lastShift, sizeof (float) * (size_t) n) != 0)
        {
            voicekernels::semitoneFactors (shift, factors, n);
            std::copy (shift, shift + n, lastShift);
            factorsKnown = true;
        }
        return factors;
    };

    const auto fs = b.rate;
    const auto notePerSample = noteFrequency / fs;
    if (sharedPitch || glides)
    {
        float shift[chunkSamples];
        for (size_t j = 0; j < (size_t) n; ++j)
            shift[j] = c.globalPitch[j] + c.glide[j];
        const auto* ratio = pitchFactors (shift);
        for (size_t j = 0; j < (size_t) n; ++j)
            c.noteRatio[j] = ratio[j] * notePerSample;
    }
    else
    {
        std::fill (c.noteRatio.begin(), c.noteRatio.begin() + n, notePerSample);
    }

    // The matrix modulation enters below: the LFO amounts, each operator's
    // modulation with its own LFO, operator 7's feedback and the volume.
    if (c.groupLfoDepths != nullptr)
        c.lfoDepths.pointAt (*c.groupLfoDepths);
    else
        lfoDepthsOver (c.sources, n, c.lfoDepths);
    if (lastOfBlock)
        for (size_t l = 0; l < 4; ++l)
            slotValues[firstLfoAmountSlot + l] = c.lfoDepths.amount[l][last];

    const double perStep = 1.0 / b.factor;   // exact: the factor is a power of two

    c.idleCount = 0;

    // An operator whose depths are those of the operator above it (the same
    // sources routed to every operator, say) takes that operator's matrix
    // rows as they were worked out; where its own LFO then steps into them,
    // it steps into a copy, so that the rows stay for the operator below.
    OperatorRows matrixRows, ownRows;
    bool matrixRowsKept = false;

    for (size_t k = operators.size(); k-- > 0;)
    {
        auto& op = operators[k];
        auto& oscillator = op.oscillator;

        // An LFO depth row starts from the operator's own depth parameter.
        const auto plainDepth = op.value (OperatorParameter::lfoDepth);
        if (! (matrixRowsKept && matrix.sameAsAbove[k] && ! (matrixRows.deepened && matrixRows.plainDepth != plainDepth)))
            modulationOver (k, c.sources, c.lfoDepths, n, matrixRows);
        matrixRows.plainDepth = plainDepth;

        const bool ownLfoSteps = matrixRows.movesLfo();
        const bool keepForBelow = ownLfoSteps && k > 0 && matrix.sameAsAbove[k - 1];
        if (keepForBelow)
            ownRows = matrixRows;
        auto& r = keepForBelow ? ownRows : matrixRows;
        matrixRowsKept = ! ownLfoSteps || keepForBelow;

        if (! stepOperatorLfoOver (k, r, n))
        {
            c.idleLfos[(size_t) c.idleCount] = &op.lfo;
            c.idleSteps[(size_t) c.idleCount++] = block.lfoStep[k];
        }

        if (k == 6)
        {
            feedbackOver (c.sources, c.lfoDepths, n, c.feedback[k].data());
            if (lastOfBlock)
                slotValues[feedbackSlot] = c.feedback[k][last];
        }
        else if (b.feedback[k] != 0.0f)
        {
            std::fill (c.feedback[k].begin(), c.feedback[k].begin() + n, b.feedback[k]);   // else it reads as zeros
        }

        // Rows that hold nothing are left out (x + 0 and x * 1 are x), and a
        // value that holds still through the chunk is worked out once. A
        // still position and band-limited level need only the first sample's.
        const auto& mip = c.mipLevel[k];
        const int mip0 = c.mipRows ? mip[0] : oscillator.getMipLevel();
        int mipMoves = 0;
        if (c.mipRows)
            for (size_t j = 1; j < (size_t) n; ++j)
                mipMoves |= mip[j] != mip0 ? 1 : 0;

        Row position, ramp;
        const bool positionStill = ! r.moved && ! op.position.isRunning();
        if (positionStill && mipMoves == 0)
        {
            position[0] = juce::jlimit (0.0f, 1.0f, op.position.next());
        }
        else
        {
            // The ramp (its one value while it holds) moved by the matrix,
            // held to [0, 1], in one pass.
            const bool rampHolds = ! op.position.isRunning();
            const float held = rampHolds ? op.position.next() : 0.0f;
            if (! rampHolds)
                op.position.fill (position.data(), n);
            const auto positionsOf = [&] (auto holds, auto moved)
            {
                for (size_t j = 0; j < (size_t) n; ++j)
                {
                    const float p = decltype (holds)::value ? held : position[j];
                    position[j] = juce::jlimit (0.0f, 1.0f, decltype (moved)::value ? p + 0.5f * r.lfoPosition[j] + r.position[j] : p);
                }
            };
            using Yes = std::true_type;
            using No = std::false_type;
            if (rampHolds)
                r.moved ? positionsOf (Yes(), Yes()) : positionsOf (Yes(), No());
            else
                r.moved ? positionsOf (No(), Yes()) : positionsOf (No(), No());
        }

        auto& level = c.level[k];
        c.levelHolds[k] = ! r.level && ! op.level.isRunning();
        if (c.levelHolds[k])
        {
            level[0] = op.level.next() * op.keyLevelGain;
        }
        else if (! op.level.isRunning())
        {
            const auto held = op.level.next();
            for (size_t j = 0; j < (size_t) n; ++j)
                level[j] = held * std::max (1.0f - r.levelDip[j], 0.0f) * r.levelFactor[j] * op.keyLevelGain;
        }
        else
        {
            op.level.fill (level.data(), n);
            if (r.level)
                for (size_t j = 0; j < (size_t) n; ++j)
                    level[j] = level[j] * std::max (1.0f - r.levelDip[j], 0.0f) * r.levelFactor[j];
            for (size_t j = 0; j < (size_t) n; ++j)
                level[j] *= op.keyLevelGain;
        }

        if (lastOfBlock)
            storeOperatorDisplay (k, r.at (n - 1));

        op.meterLevel = level[c.levelHolds[k] ? 0 : last] * c.envelope[k][last];
        op.envelopeOutput = c.envelope[k][last];

        // Frequency per host sample, and the phase increment per oversampled
        // step: the pitch shift in semitones raises it by 2^(shift / 12).
        auto& increment = c.increment[k];
        const double scale = perStep * oscillator.getPitchScale();
        const bool shifted = r.pitch || sharedPitch || (glides && ! op.fixed);
        const bool rampStill = ! op.frequencyOrRatio.isRunning();   // then its first value stands for all
        const bool frequencyStill = ! shifted && rampStill;
        const int samples = frequencyStill ? 1 : n;
        if (rampStill)
            ramp[0] = op.frequencyOrRatio.next();
        else
            op.frequencyOrRatio.fill (ramp.data(), n);

        const double* pitchFactor = nullptr;   // valid until the next operator's factors
        if (shifted)
        {
            float shift[chunkSamples];
            for (size_t j = 0; j < (size_t) n; ++j)
            {
                shift[j] = 12.0f * (r.pitch ? r.pitchOctaves[j] : 0.0f) + (r.pitch ? r.pitchSemitones[j] : 0.0f) + c.globalPitch[j];
                if (! op.fixed)
                    shift[j] += c.glide[j];
            }
            pitchFactor = pitchFactors (shift);
        }

        // In one pass, each choice made once for the run; noting on the way
        // whether every increment lies in [0, 1), by its bits: as unsigned
        // numbers those of [0, 1) lie below 1.0's, 0x3ff0000000000000. Adding
        // 2^52 carries any at or above it (no number and the infinities
        // included) into the top two bits; a negative number has the top bit
        // already. (A -0 counts as outside: it only takes the step-by-step
        // way, which gives the same bits.)
        const auto incrementsOf = [&] (auto fixed, auto withShift, auto still)
        {
            uint64_t bits = 0, raised = 0;
            for (size_t j = 0; j < (size_t) samples; ++j)
            {
                const auto frequencyOrRatio = ramp[decltype (still)::value ? 0 : j];
                auto base = decltype (fixed)::value ? frequencyOrRatio / fs : notePerSample * frequencyOrRatio;
                if (decltype (withShift)::value)
                    base *= pitchFactor[j];   // exactly 1 for no shift
                increment[j] = base * scale;
                uint64_t of;
                std::memcpy (&of, &increment[j], sizeof (of));
                bits |= of;
                raised |= of + (uint64_t (1) << 52);
            }
            return ((bits | raised) >> 62) == 0;
        };
        using Yes = std::true_type;
        using No = std::false_type;
        const auto still = [&] (auto fixed, auto withShift)
        {
            return rampStill ? incrementsOf (fixed, withShift, Yes()) : incrementsOf (fixed, withShift, No());
        };
        if (op.fixed)
            c.incrementsInUnit[k] = shifted ? still (Yes(), Yes()) : still (Yes(), No());
        else
            c.incrementsInUnit[k] = shifted ? still (No(), Yes()) : still (No(), No());
        if (frequencyStill)
            std::fill (increment.begin() + 1, increment.begin() + n, increment[0]);

        // Carriers' pan gains, recomputed only when the pan moves; modulators
        // only move their pan ramp on.
        if (b.algorithm->carrier[k] != 0)
        {
            const bool panStill = ! r.panned && ! op.pan.isRunning();
            if (panStill)
                ramp[0] = op.pan.next();   // the pan at rest: only its value is read
            else
                op.pan.fill (ramp.data(), n);
            if (r.panned)
                for (size_t j = 0; j < (size_t) n; ++j)
                    ramp[j] += r.pan[j];
            for (size_t j = 0; j < (panStill ? 1 : (size_t) n); ++j)
            {
                oscillator.updatePan (ramp[j]);
                c.panLeft[k][j] = oscillator.getPanLeft();
                c.panRight[k][j] = oscillator.getPanRight();
            }
            if (panStill)
            {
                std::fill (c.panLeft[k].begin() + 1, c.panLeft[k].begin() + n, c.panLeft[k][0]);
                std::fill (c.panRight[k].begin() + 1, c.panRight[k].begin() + n, c.panRight[k][0]);
            }
        }
        else
        {
            op.pan.skip (n);
        }

        // The rows each frame position reads, worked out again only where it moves.
        if (positionStill && mipMoves == 0)
        {
            const auto rows = oscillator.rowsFor (position[0], mip0);
            c.row0[k][0] = rows.row0;
            c.row1[k][0] = rows.row1;
            c.frameFraction[k][0] = rows.fraction;
            c.rowsHold[k] = true;
        }
        else
        {
            c.rowsHold[k] = false;
            const int lastFrame = oscillator.getLastFrame();
            if (lastFrame < 0)
            {
                std::fill (c.row0[k].begin(), c.row0[k].begin() + n, 0);
                std::fill (c.row1[k].begin(), c.row1[k].begin() + n, 0);
                std::fill (c.frameFraction[k].begin(), c.frameFraction[k].begin() + n, 0.0f);
            }
            else
            {
                using Table = dv::wavetable::Wavetable;
                voicekernels::FrameRowsRun in;
                in.position = position.data();
                in.levels = c.mipRows ? mip.data() : nullptr;
                in.level = mip0;
                in.lastFrame = lastFrame;
                in.frameStride = Table::levels * Table::rowLength;
                in.levelStride = Table::rowLength;
                in.samples = n;
                voicekernels::frameRows (in, c.row0[k].data(), c.row1[k].data(), c.frameFraction[k].data());
            }
        }
    }

    Row volume;
    volumeOver (c.sources, c.lfoDepths, n, volume.data());
    if (lastOfBlock)
        slotValues[gainSlot] = gainSlotValue (b.gainDecibels, volume[last]);
    for (size_t j = 0; j < (size_t) n; ++j)
        c.outputGain[j] = b.outputScale * volume[j];
}

bool FMVoice::stepOperatorLfoOver (size_t k, OperatorRows& r, int n) noexcept
{
    auto& lfo = operators[k].lfo;

    // At depth 0 the LFO adds nothing, but runs on.
    if (! r.movesLfo())
        return false;

    const int shape = block.lfoShape[k];
    const int target = block.lfoTarget[k];
    auto* into = target == 0 ? &r.pitch : target == 1 ? &r.level : target == 2 ? &r.moved : target == 3 ? &r.panned : nullptr;
    if (into != nullptr)
        r.mark (*into, n);

    // At a steady depth and rate (as mostly), the LFO's values for the run
    // first, then added to their row; the depth is then above 0, or the LFO
    // would not move anything.
    if (! r.deepened && ! r.rated)
    {
        const auto d = juce::jlimit (0.0f, 1.0f, r.plainDepth);
        float w[chunkSamples];
        lfo.valuesOver (shape, block.lfoStep[k], w, n);
        const auto add = [&] (Row& row, auto amountOf)
        {
            for (size_t j = 0; j < (size_t) n; ++j)
                row[j] += amountOf (w[j]);
        };
        switch (target)
        {
            case 0:  add (r.pitchOctaves, [d] (float x) { return d * x; }); break;
            case 1:  add (r.levelDip, [d] (float x) { return d * (0.5f + 0.5f * x); }); break;
            case 2:  add (r.lfoPosition, [d] (float x) { return d * x; }); break;
            case 3:  add (r.pan, [d] (float x) { return d * x; }); break;
            default: break;
        }
        return true;
    }

    for (size_t j = 0; j < (size_t) n; ++j)
    {
        // The value comes from the present phase, then the phase moves on.
        const auto depth = r.deepened ? r.lfoDepth[j] : r.plainDepth;
        const auto d = juce::jlimit (0.0f, 1.0f, depth);
        if (depth > 0.0f && d > 0.0f)
        {
            const auto w = lfo.value (shape);
            switch (target)
            {
                case 0:  r.pitchOctaves[j] += d * w; break;
                case 1:  r.levelDip[j] += d * (0.5f + 0.5f * w); break;
                case 2:  r.lfoPosition[j] += d * w; break;
                case 3:  r.pan[j] += d * w; break;
                default: break;
            }
        }
        advanceOperatorLfo (k, r.rated ? r.lfoRate[j] : 0.0f);
    }
    return true;
}

//==============================================================================
void FMVoice::operatorRun (const ChunkControls& c, size_t k, double* modulation, OperatorOscillator::Run& run) const noexcept
{
    const auto& b = block;
    const int steps = c.samples * b.factor;

    // Each step's modulation: the sum of its modulators' outputs, from the
    // lowest number up; a lone modulator's outputs are read where they lie.
    const int count = b.modulatorCount[k];
    const double* summed = constantRows.zeroSteps;
    if (count == 1)
    {
        summed = c.output[b.modulators[k][0]].data();
    }
    else if (count > 1)
    {
        const auto& first = c.output[b.modulators[k][0]];
        std::copy (first.begin(), first.begin() + steps, modulation);
        for (int m = 1; m < count; ++m)
        {
            const auto& from = c.output[b.modulators[k][(size_t) m]];
            for (int s = 0; s < steps; ++s)
                modulation[s] += from[(size_t) s];
        }
        summed = modulation;
    }

    // Field by field into the caller's run: a whole run built here and copied
    // there goes through memory in pieces that the copy then reads whole.
    phaseFields (c, k, run);
    run.envelope = c.envelope[k].data();
    run.level = c.level[k].data();
    run.levelHolds = c.levelHolds[k];
    run.feedback = k == 6 || b.feedback[k] != 0.0f ? c.feedback[k].data() : nullptr;
    run.fmDepth = c.fmDepth;
    run.depthScales = c.depthScales;
    run.row0 = c.row0[k].data();
    run.row1 = c.row1[k].data();
    run.fraction = c.frameFraction[k].data();
    run.rowsHold = c.rowsHold[k];
    run.modulation = summed;
    run.master = nullptr;
}

void FMVoice::phaseFields (const ChunkControls& c, size_t k, OperatorOscillator::Run& run) const noexcept
{
    run.samples = c.samples;
    run.factor = block.factor;
    run.increment = c.increment[k].data();
    run.incrementsInUnit = c.incrementsInUnit[k];
    run.sync = block.sync[k];
}

void FMVoice::runOscillators (ChunkControls& c, size_t from) noexcept
{
    OperatorOscillator::Wraps wraps[2];
    for (size_t k = from + 1; k-- > 0;)
    {
        OperatorOscillator::Run run;
        operatorRun (c, k, c.summed.data(), run);
        run.master = run.sync != OperatorOscillator::syncOff ? &wraps[(k + 1) & 1] : nullptr;

        // The operator below reads this one's wraps when it syncs to it.
        const bool isMaster = k > 0 && block.sync[k - 1] != OperatorOscillator::syncOff;
        operators[k].oscillator.render (run, c.output[k].data(), isMaster ? &wraps[k & 1] : nullptr);
    }
}

void FMVoice::runOscillatorsTogether (FMVoice* const* voices, ChunkControls* const* controls, int count) noexcept
{
    // Operator by operator across the voices, from 7 down, so that the same
    // operator of each voice goes side by side (each voice's modulators and
    // master have still run first). A voice whose operators sync gives and
    // takes wraps between them: it runs on its own.
    FMVoice* plain[maxTogether];
    ChunkControls* plainControls[maxTogether];
    int plainCount = 0;
    for (int v = 0; v < count; ++v)
    {
        auto& voice = *voices[v];
        const auto& sync = voice.block.sync;
        if (std::any_of (sync.begin(), sync.end(), [] (int mode) { return mode != OperatorOscillator::syncOff; }))
        {
            voice.runOscillators (*controls[v], voice.operators.size() - 1);
        }
        else
        {
            plainControls[plainCount] = controls[v];
            plain[plainCount++] = &voice;
        }
    }

    if (plainCount == 0)
        return;

    // Operators 7 and 3 step the phases of the three and the two below them
    // beside their own: the phases only follow the increments, known for
    // every operator by now, and the more lanes step side by side, the more
    // of each one's wait the others fill.
    OperatorOscillator::Run runs[maxTogether];   // every field set afresh
    OperatorOscillator::Run nextRuns[OperatorOscillator::maxAhead][maxTogether];
    auto* ahead = plainControls[0]->phasesAhead;
    for (size_t k = 7; k-- > 0;)
    {
        OperatorOscillator* oscillators[maxTogether];
        const OperatorOscillator::Run* runPointers[maxTogether];
        double* outputs[maxTogether];
        OperatorOscillator::NextRuns next;
        next.operators = k == 6 ? 3 : k == 2 ? 2 : 0;
        next.count = plainCount;
        for (int v = 0; v < plainCount; ++v)
        {
            auto& voice = *plain[v];
            auto& c = *plainControls[v];
            voice.operatorRun (c, k, c.summed.data(), runs[v]);
            runPointers[v] = &runs[v];
            oscillators[v] = &voice.operators[k].oscillator;
            outputs[v] = c.output[k].data();
            for (int a = 0; a < next.operators; ++a)
            {
                const auto lower = k - 1 - (size_t) a;
                voice.phaseFields (c, lower, nextRuns[a][v]);
                next.runs[a][v] = &nextRuns[a][v];
                next.oscillators[a][v] = &voice.operators[lower].oscillator;
            }
        }
        OperatorOscillator::renderTogether (oscillators, runPointers, outputs, plainCount, ahead, next.operators > 0 ? &next : nullptr);
    }
}

void FMVoice::writeOutput (const ChunkControls& c, int first) noexcept
{
    const auto& b = block;
    const int os = b.factor;
    const int steps = c.samples * os;

    // The carriers summed from the highest number down, as they step, each
    // through its pan; then the voice's gain and steal fade of the host sample.
    // The first carrier's pass starts the sums (from 0, as before: an
    // addition to 0, which turns a -0 into +0) and the last one's applies
    // the gain and fade, so that the sums take no passes of their own.
    float left[OperatorOscillator::maxSteps], right[OperatorOscillator::maxSteps];

    // With the steps per host sample fixed at compile time the loops go
    // several steps at a time.
    const auto mix = [&] (auto stepsPerSample)
    {
        constexpr int perSample = decltype (stepsPerSample)::value;
        const auto carry = [&] (size_t n, auto startsSums, auto endsSums)
        {
            const auto* out = c.output[n].data();
            for (int j = 0, s = 0; j < c.samples; ++j)
            {
                const double panLeft = c.panLeft[n][(size_t) j], panRight = c.panRight[n][(size_t) j];
                const auto outputGain = c.outputGain[(size_t) j], fade = c.fade[(size_t) j];
                for (int k = 0; k < perSample; ++k, ++s)
                {
                    auto l = (float) ((decltype (startsSums)::value ? 0.0f : left[s]) + out[s] * panLeft);
                    auto r = (float) ((decltype (startsSums)::value ? 0.0f : right[s]) + out[s] * panRight);
                    if (decltype (endsSums)::value)
                    {
                        l = l * outputGain * fade;
                        r = r * outputGain * fade;
                    }
                    left[s] = l;
                    right[s] = r;
                }
            }
        };
        using Yes = std::true_type;
        using No = std::false_type;
        const int count = b.carrierCount;
        for (int q = count; q-- > 0;)
        {
            const auto n = (size_t) b.carriers[(size_t) q];
            if (count == 1)
                carry (n, Yes(), Yes());
            else if (q == count - 1)
                carry (n, Yes(), No());
            else if (q == 0)
                carry (n, No(), Yes());
            else
                carry (n, No(), No());
        }
        if (count == 0)
            for (int j = 0, s = 0; j < c.samples; ++j)
                for (int k = 0; k < perSample; ++k, ++s)
                    left[s] = right[s] = 0.0f * c.outputGain[(size_t) j] * c.fade[(size_t) j];
    };
    if (os == 1)
        mix (std::integral_constant<int, 1>());
    else if (os == 2)
        mix (std::integral_constant<int, 2>());
    else
        mix (std::integral_constant<int, 4>());

    // The scope takes the last step of each host sample, at the host rate;
    // its cycle is followed in locals, so that each step's addition waits only
    // for the one before, not for a store and load of it.
    auto cyclePhase = scopeCyclePhase;
    auto written = scopeWritten;
    auto start = cycleStart, end = cycleEnd;
    for (int j = 0; j < c.samples; ++j)
    {
        const int s = j * os + os - 1;
        const auto noteRatio = c.noteRatio[(size_t) j];
        scopeRing[(size_t) (written & (scopeLength - 1))] = 0.5f * (left[s] + right[s]);
        cyclePhase += noteRatio;
        if (cyclePhase >= 1.0)
        {
            cyclePhase -= std::floor (cyclePhase);
            start = end;
            end = (double) (written + 1) - cyclePhase / std::max (noteRatio, 1.0e-9);
        }
        ++written;
    }
    scopeCyclePhase = cyclePhase;
    scopeWritten = written;
    cycleStart = start;
    cycleEnd = end;

    // Oversampled, or stereo at the host rate, or a mono host buffer taking the mean.
    if (os > 1 || ! b.monoOut)
    {
        auto* __restrict outLeft = b.out[0] + first * os;
        auto* __restrict outRight = b.out[1] + first * os;
        for (int s = 0; s < steps; ++s)
        {
            outLeft[s] += left[s];
            outRight[s] += right[s];
        }
    }
    else if (b.out[0] != nullptr)
    {
        auto* __restrict out = b.out[0] + first;
        for (int s = 0; s < steps; ++s)
            out[s] += 0.5f * (left[s] + right[s]);
    }
}
