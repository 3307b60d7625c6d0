// How the modulation matrix moves a voice: the global LFOs' amounts as this
// voice hears them, each operator's pitch, level, position, pan and LFO, the
// stage times of the envelopes, operator 7's feedback, and the modulated
// values the voice publishes in the slot map.

#include "FMVoice.h"
#include "ModulationTables.h"
#include "../processor/ModMatrix.h"

namespace
{
    /** The time factor of a stage modulation m: 2^(4 m), exactly 1 for none. */
    inline float stageFactor (float m) noexcept
    {
        return m == 0.0f ? 1.0f : std::exp2 (4.0f * m);
    }

    /** The level factor of a per-voice source x (0 to 1) at depth d: a positive
        depth lowers the level while the source is low, a negative one while it is high. */
    inline float levelGain (float d, float x) noexcept
    {
        return d < 0.0f ? 1.0f + d * x : 1.0f - d * (1.0f - x);
    }

    /** The sum of a block of LFO sums weighted by the LFO outputs. */
    inline float lfoTerm (const float (&sums)[4], const float* output) noexcept
    {
        return sums[0] * output[0] + sums[1] * output[1] + sums[2] * output[2] + sums[3] * output[3];
    }

    /** The sum of a block of per-voice sums weighted by the source values, up to the bound. */
    inline float sourceTerm (const float (&sums)[ModMatrix::voiceSlotCount], const float* v, int bound) noexcept
    {
        float sum = 0.0f;
        for (int s = 0; s < bound; ++s)
            sum += sums[s] * v[s];
        return sum;
    }

    inline float sampleOf (const juce::AudioBuffer<float>& buffer, int channel, int sample) noexcept
    {
        return channel < buffer.getNumChannels() && sample >= 0 && sample < buffer.getNumSamples()
                 ? buffer.getSample (channel, sample) : 0.0f;
    }
}

int FMVoice::voiceSourceBound() const noexcept
{
    return (int) std::min<uint64_t> (matrix.voiceSourceCount, (uint64_t) voiceSources);
}

void FMVoice::computeLfoDepths (const float* lfo, const float* v, float* amount, float* output) const noexcept
{
    float plain[4];
    for (int j = 0; j < 4; ++j)
        plain[j] = globalValue (GlobalParameter::lfo1amount + j);

    if (! matrix.reaches (ModDestination::lfoDepth))
    {
        for (size_t j = 0; j < 4; ++j)
        {
            amount[j] = juce::jlimit (0.0f, 1.0f, plain[j]);
            output[j] = amount[j] * lfo[j];
        }
        return;
    }

    const auto& lfoSums = matrix.lfoSums;
    const auto& voiceSums = matrix.voiceSums;
    const int bound = voiceSourceBound();

    for (size_t j = 0; j < 4; ++j)
    {
        // Another LFO moves this amount by its own plain amount, not its modulated one.
        auto a = plain[j];
        for (size_t l = 0; l < 4; ++l)
            if (const auto d = lfoSums.lfoAmount[j][l]; d != 0.0f)
                a += d * lfo[l] * plain[l];
        a += sourceTerm (voiceSums.lfoAmount[j], v, bound);

        amount[j] = juce::jlimit (0.0f, 1.0f, a);
        output[j] = amount[j] * lfo[j];
    }
}

FMVoice::OperatorModulation FMVoice::matrixModulation (size_t op, const float* lfo, const float* v, const float* u,
                                                       const float* amount, const float* output) noexcept
{
    OperatorModulation r;
    r.lfoDepth = operators[op].value (OperatorParameter::lfoDepth);

    // Only the tables that some depth of this span reaches are summed.
    const auto reached = matrix.operatorTables[op];
    if (reached == 0)
        return r;

    const auto fromLfos = [reached] (uint16_t table) { return (reached & table) != 0; };
    const auto fromSources = [reached] (uint16_t table) { return (reached & (table << ModMatrix::voiceTableShift)) != 0; };
    const auto& lfoSums = matrix.lfoSums;
    const auto& voiceSums = matrix.voiceSums;
    const int bound = voiceSourceBound();

    // Per-voice sources: a depth of 1 on pitch is two octaves.
    if (fromSources (ModMatrix::pitchTable))
        r.pitchSemitones = 24.0f * sourceTerm (voiceSums.pitch[op], v, bound);
    if (fromSources (ModMatrix::levelTable))
        for (int s = 0; s < bound; ++s)
            if (const auto d = voiceSums.level[op][s]; d != 0.0f)
                r.levelFactor *= levelGain (d, u[s]);
    if (fromSources (ModMatrix::positionTable))
        r.position = sourceTerm (voiceSums.position[op], v, bound);

    // Global LFOs: the level dips between 0 and |p| with the LFO, upside down for a negative depth.
    if (fromLfos (ModMatrix::pitchTable))
        r.pitchOctaves = lfoTerm (lfoSums.pitch[op], output);
    if (fromLfos (ModMatrix::levelTable))
        for (size_t l = 0; l < 4; ++l)
            if (const auto p = lfoSums.level[op][l] * amount[l]; p != 0.0f)
                r.levelDip += std::abs (p) * (0.5f + 0.5f * (p < 0.0f ? -lfo[l] : lfo[l]));
    if (fromLfos (ModMatrix::positionTable))
        r.lfoPosition = lfoTerm (lfoSums.position[op], output);

    // Pan and the operator LFO's rate and depth take both kinds of source.
    const auto both = [&] (uint16_t table, const float (&lfoTable)[4], const float (&sourceTable)[ModMatrix::voiceSlotCount])
    {
        return (fromLfos (table) ? lfoTerm (lfoTable, output) : 0.0f)
             + (fromSources (table) ? sourceTerm (sourceTable, v, bound) : 0.0f);
    };
    r.pan = both (ModMatrix::panTable, lfoSums.pan[op], voiceSums.pan[op]);
    r.lfoRate = both (ModMatrix::lfoRateTable, lfoSums.opLfoRate[op], voiceSums.opLfoRate[op]);
    r.lfoDepth += both (ModMatrix::lfoDepthTable, lfoSums.opLfoDepth[op], voiceSums.opLfoDepth[op]);
    return r;
}

void FMVoice::stepOperatorLfo (size_t index, OperatorModulation& r) noexcept
{
    // The value comes from the present phase, then the phase moves on.
    const auto d = juce::jlimit (0.0f, 1.0f, r.lfoDepth);
    if (d > 0.0f)
    {
        const auto w = operators[index].lfo.value (block.lfoShape[index]);
        switch (block.lfoTarget[index])
        {
            case 0:  r.pitchOctaves += d * w; break;
            case 1:  r.levelDip += d * (0.5f + 0.5f * w); break;
            case 2:  r.lfoPosition += d * w; break;
            case 3:  r.pan += d * w; break;
            default: break;
        }
    }

    advanceOperatorLfo (index, r.lfoRate);
}

float FMVoice::modulatedFeedback (const float*, const float* v, const float* output) const noexcept
{
    auto feedback = globalValue (GlobalParameter::feedback);
    if (matrix.reaches (ModDestination::feedback))
        feedback += lfoTerm (matrix.lfoSums.feedback, output) + sourceTerm (matrix.voiceSums.feedback, v, voiceSourceBound());
    return juce::jlimit (0.0f, 1.0f, feedback);
}

FMVoice::StageModulation FMVoice::stageModulationFrom (const float* lfo, const float* v) const noexcept
{
    StageModulation m;
    if (! matrix.stagesModulated)
        return m;   // no depth reaches a stage: every value is 0

    float amount[4], output[4];
    computeLfoDepths (lfo, v, amount, output);

    const auto& lfoSums = matrix.lfoSums;
    const auto& voiceSums = matrix.voiceSums;
    const int bound = voiceSourceBound();

    for (size_t e = 0; e < m.modEnv.size(); ++e)
        for (size_t k = 0; k < m.modEnv[e].size(); ++k)
            m.modEnv[e][k] = lfoTerm (lfoSums.modEnvStage[e][k], output) + sourceTerm (voiceSums.modEnvStage[e][k], v, bound);

    for (size_t o = 0; o < m.opEnv.size(); ++o)
        for (size_t k = 0; k < m.opEnv[o].size(); ++k)
            m.opEnv[o][k] = lfoTerm (lfoSums.opEnvStage[o][k], output) + sourceTerm (voiceSums.opEnvStage[o][k], v, bound);

    return m;
}

FMVoice::StageModulation FMVoice::stageModulation (int sample) const noexcept
{
    if (! matrix.stagesModulated)
        return {};

    float lfo[4];
    for (int l = 0; l < 4; ++l)
        lfo[l] = sampleOf (lfos, l, sample);

    // The sources as they stand, nothing advanced; the release velocity at once.
    float v[voiceSources] {};
    for (size_t e = 0; e < 4; ++e)
        v[e] = modEnvelopes[e].value;
    for (int f = 0; f < 3; ++f)
        v[4 + f] = sampleOf (followers, f, sample);
    v[7] = velocityNow;
    v[8] = pressureSmoothed.current;
    v[9] = slideSmoothed.current;
    for (int c = 0; c < 6; ++c)
        v[10 + c] = sampleOf (controls, c, sample);
    v[16] = releaseVelocityFromZero.target;

    return stageModulationFrom (lfo, v);
}

void FMVoice::storeStageDisplay (const StageModulation& m) noexcept
{
    using P = OperatorParameter;
    for (size_t n = 0; n < operators.size(); ++n)
    {
        const auto& op = operators[n];
        const auto& stage = m.opEnv[n];
        auto* slot = slotValues.data() + n * 13;
        slot[7] = op.value (P::attack) * stageFactor (stage[0]);
        slot[8] = op.value (P::decay) * stageFactor (stage[1]);
        slot[9] = juce::jlimit (0.0f, 1.0f, op.value (P::sustain) + stage[2]);
        slot[10] = op.value (P::hold) * stageFactor (stage[2]);
        slot[11] = op.value (P::release) * stageFactor (stage[3]);
        slot[12] = op.value (P::off) * stageFactor (stage[3]);
    }

    // Delay, attack, hold, decay, sustain (a level), release and off of each envelope.
    using E = EnvelopeParameter;
    constexpr int fields[] { E::delay, E::attack, E::hold, E::decay, E::sustain, E::release, E::off };
    for (size_t e = 0; e < modEnvelopes.size(); ++e)
    {
        const auto& parameter = envelopeParameters[e];
        auto* slot = slotValues.data() + 91 + e * 7;
        for (size_t k = 0; k < 7; ++k)
        {
            const auto value = parameter[(size_t) fields[k]]->load (std::memory_order_relaxed);
            const auto stage = m.modEnv[e][k];
            slot[k] = fields[k] == E::sustain ? juce::jlimit (0.0f, 1.0f, value + stage) : value * stageFactor (stage);
        }
    }
}

void FMVoice::storeOperatorDisplay (size_t index, const OperatorModulation& r) noexcept
{
    using P = OperatorParameter;
    const auto& op = operators[index];
    auto* slot = slotValues.data() + index * 13;

    const auto pitchFactor = std::exp2 ((12.0f * r.pitchOctaves + r.pitchSemitones) / 12.0f);
    slot[0] = juce::jlimit (0.0f, 1.0f, op.value (P::position) + 0.5f * r.lfoPosition + r.position);
    slot[1] = juce::jlimit (-1.0f, 1.0f, op.value (P::pan) + r.pan);
    slot[2] = op.value (P::level) * std::max (1.0f - r.levelDip, 0.0f) * r.levelFactor;
    slot[3] = op.value (P::ratio) * pitchFactor;
    slot[4] = op.value (P::freq) * pitchFactor;
    slot[5] = op.value (P::lfoRate) * std::exp2 (4.0f * r.lfoRate);
    slot[6] = juce::jlimit (0.0f, 1.0f, r.lfoDepth);
}

float FMVoice::modulatedVolume (const float* lfo, const float* u, const float* amount) const noexcept
{
    if (! matrix.reaches (ModDestination::volume))
        return 1.0f;

    // The global LFOs dip the volume between 0 and |p|, upside down for a negative depth.
    const auto& lfoSums = matrix.lfoSums;
    float dip = 0.0f;
    for (size_t l = 0; l < 4; ++l)
    {
        const auto p = lfoSums.volume[l] * amount[l];
        dip += std::abs (p) * (0.5f + 0.5f * (p < 0.0f ? -lfo[l] : lfo[l]));
    }
    const auto lfoVolume = std::max (0.0f, 1.0f - dip);

    const auto& voiceSums = matrix.voiceSums;
    const int bound = voiceSourceBound();
    auto sourceVolume = 1.0f;
    for (int s = 0; s < bound; ++s)
        if (const auto d = voiceSums.volume[s]; d != 0.0f)
            sourceVolume *= levelGain (d, u[s]);

    return lfoVolume * sourceVolume;
}

float FMVoice::gainSlotValue (float gainDecibels, float volume) noexcept
{
    const auto volumeDecibels = volume > 0.0f ? std::max (20.0f * std::log10 (volume), -100.0f) : -100.0f;
    return juce::jlimit (-48.0f, 0.0f, gainDecibels + volumeDecibels);
}

void FMVoice::storeDisplayFor (const float* lfo, const float* v, const float* u) noexcept
{
    float amount[4], output[4];
    computeLfoDepths (lfo, v, amount, output);
    std::copy (amount, amount + 4, slotValues.begin() + 123);

    // matrixModulation leaves out the operator's own LFO, as wanted here.
    for (size_t k = 0; k < operators.size(); ++k)
        storeOperatorDisplay (k, matrixModulation (k, lfo, v, u, amount, output));

    slotValues[127] = modulatedFeedback (lfo, v, output);
    slotValues[128] = gainSlotValue (globalValue (GlobalParameter::gain), modulatedVolume (lfo, u, amount));
    storeStageDisplay (stageModulationFrom (lfo, v));
}
