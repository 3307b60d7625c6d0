// How the modulation matrix moves a voice: the global LFOs' amounts as this
// voice hears them, each operator's pitch, level, position, pan and LFO, the
// stage times of the envelopes, operator 7's feedback, and the modulated
// values the voice publishes in the slot map.

#include "FMVoice.h"
#include "ModulationTables.h"
#include "VoiceKernels.h"
#include "../processor/ModMatrix.h"

namespace
{
    /** The time factor of a stage modulation m: 2^(4 m), exactly 1 for none. */
    inline float stageFactor (float m) noexcept
    {
        return m == 0.0f ? 1.0f : std::exp2 (4.0f * m);
    }

    inline float sampleOf (const juce::AudioBuffer<float>& buffer, int channel, int sample) noexcept
    {
        return channel < buffer.getNumChannels() && sample >= 0 && sample < buffer.getNumSamples()
                 ? buffer.getSample (channel, sample) : 0.0f;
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

    // The same sums over a run of n samples, one row per source. A depth of 0
    // adds nothing to a source sum (which starts at +0 and so never becomes -0),
    // so only the non-zero depths are visited.

    /** out = the LFO sum, its terms in the order above. A term at depth 0
        adds nothing (but, where every term is a zero, the sign of the sum's
        zero, which every use adds to a value), so only the LFOs at a depth
        here are read. */
    inline void lfoTermOver (float* __restrict out, const float (&sums)[4], const std::array<const float*, 4>& output, int n) noexcept
    {
        bool written = false;
        for (size_t l = 0; l < 4; ++l)
        {
            const auto depth = sums[l];
            if (depth == 0.0f)
                continue;
            const float* __restrict x = output[l];
            if (written)
                for (int j = 0; j < n; ++j)
                    out[j] += depth * x[j];
            else
                for (int j = 0; j < n; ++j)
                    out[j] = depth * x[j];
            written = true;
        }
        if (! written)
            std::fill (out, out + n, 0.0f);
    }

    /** out = the per-voice source sum. */
    inline void sourceTermOver (float* __restrict out, const float (&sums)[ModMatrix::voiceSlotCount],
                                const std::array<const float*, 17>& v, int bound, int n) noexcept
    {
        std::fill (out, out + n, 0.0f);
        for (int s = 0; s < bound; ++s)
            if (const auto d = sums[s]; d != 0.0f)
            {
                const float* __restrict x = v[(size_t) s];
                for (int j = 0; j < n; ++j)
                    out[j] += d * x[j];
            }
    }

    /** out = the product of the level gains of the per-voice sources x (0 to 1)
        at their depths d: a positive depth lowers the level while the source is
        low, a negative one while it is high. */
    inline void levelGainOver (float* __restrict out, const float (&sums)[ModMatrix::voiceSlotCount],
                               const std::array<const float*, 17>& u, int bound, int n) noexcept
    {
        std::fill (out, out + n, 1.0f);
        for (int s = 0; s < bound; ++s)
            if (const auto d = sums[s]; d != 0.0f)
            {
                const float* __restrict x = u[(size_t) s];
                if (d < 0.0f)
                    for (int j = 0; j < n; ++j)
                        out[j] *= 1.0f + d * x[j];
                else
                    for (int j = 0; j < n; ++j)
                        out[j] *= 1.0f - d * (1.0f - x[j]);
            }
    }

    /** out += the dip that the global LFOs at their depths p = sums x amount
        make: |p| x (0.5 + 0.5 x lfo), the LFO upside down for a negative depth.
        The amounts are never negative, so a depth's sign is that of its sum;
        an amount of 0 adds |0| x (0..1) = 0 whichever way up. */
    template <typename Depths>
    inline void lfoDipOver (float* __restrict out, const float (&sums)[4], const Depths& d, int n) noexcept
    {
        for (size_t l = 0; l < 4; ++l)
        {
            const auto depth = sums[l];
            if (depth == 0.0f)
                continue;

            const float* __restrict half = depth < 0.0f ? d.falling[l] : d.rising[l];
            const float* __restrict amount = d.amount[l];
            if (d.steadyAmounts)
            {
                const auto size = std::abs (depth * amount[0]);
                for (int j = 0; j < n; ++j)
                    out[j] += size * half[j];
            }
            else
            {
                for (int j = 0; j < n; ++j)
                    out[j] += std::abs (depth * amount[j]) * half[j];
            }
        }
    }
}

void FMVoice::LfoDepths::pointAtOwn() noexcept
{
    for (size_t l = 0; l < 4; ++l)
    {
        amount[l] = ownAmount[l].data();
        output[l] = ownOutput[l].data();
        rising[l] = ownRising[l].data();
        falling[l] = ownFalling[l].data();
    }
}

void FMVoice::LfoDepths::pointAt (const LfoDepths& other) noexcept
{
    amount = other.amount;
    output = other.output;
    rising = other.rising;
    falling = other.falling;
    steadyAmounts = other.steadyAmounts;
}

int FMVoice::voiceSourceBound() const noexcept
{
    return (int) std::min<uint64_t> (matrix.voiceSourceCount, (uint64_t) voiceSources);
}

void FMVoice::OperatorRows::mark (bool& group, int n) noexcept
{
    if (group)
        return;
    group = true;

    const auto fill = [n] (Row& row, float value) { std::fill (row.begin(), row.begin() + n, value); };
    if (&group == &pitch)         { fill (pitchOctaves, 0.0f); fill (pitchSemitones, 0.0f); }
    else if (&group == &level)    { fill (levelDip, 0.0f); fill (levelFactor, 1.0f); }
    else if (&group == &moved)    { fill (lfoPosition, 0.0f); fill (position, 0.0f); }
    else if (&group == &panned)   { fill (pan, 0.0f); }
    else if (&group == &rated)    { fill (lfoRate, 0.0f); }
    else if (&group == &deepened) { fill (lfoDepth, plainDepth); }
}

FMVoice::OperatorModulation FMVoice::OperatorRows::at (int j) const noexcept
{
    const auto i = (size_t) j;
    OperatorModulation r;
    r.pitchOctaves = pitch ? pitchOctaves[i] : 0.0f;
    r.levelDip = level ? levelDip[i] : 0.0f;
    r.lfoPosition = moved ? lfoPosition[i] : 0.0f;
    r.pitchSemitones = pitch ? pitchSemitones[i] : 0.0f;
    r.levelFactor = level ? levelFactor[i] : 1.0f;
    r.position = moved ? position[i] : 0.0f;
    r.pan = panned ? pan[i] : 0.0f;
    r.lfoRate = rated ? lfoRate[i] : 0.0f;
    r.lfoDepth = deepened ? lfoDepth[i] : plainDepth;
    return r;
}

void FMVoice::lfoDepthsOver (const Sources& s, int n, LfoDepths& d) const noexcept
{
    onKernelPath ([&]
    {
        d.pointAtOwn();
        float plain[4];
        for (int j = 0; j < 4; ++j)
            plain[j] = globalValue (GlobalParameter::lfo1amount + j);

        const bool modulated = matrix.reaches (ModDestination::lfoDepth);
        const auto& lfoSums = matrix.lfoSums;
        const auto& voiceSums = matrix.voiceSums;
        const int bound = voiceSourceBound();

        for (size_t j = 0; j < 4; ++j)
        {
            auto& amount = d.ownAmount[j];
            std::fill (amount.begin(), amount.begin() + n, plain[j]);

            // Another LFO moves this amount by its own plain amount, not its modulated one.
            if (modulated)
            {
                for (size_t l = 0; l < 4; ++l)
                    if (const auto depth = lfoSums.lfoAmount[j][l]; depth != 0.0f)
                        for (int i = 0; i < n; ++i)
                            amount[(size_t) i] += depth * s.lfo[l][i] * plain[l];

                Row sum;
                sourceTermOver (sum.data(), voiceSums.lfoAmount[j], s.v, bound, n);
                for (int i = 0; i < n; ++i)
                    amount[(size_t) i] += sum[(size_t) i];
            }

            for (int i = 0; i < n; ++i)
                amount[(size_t) i] = juce::jlimit (0.0f, 1.0f, amount[(size_t) i]);

            // While no depth has a global LFO for its source, no sum reads the
            // outputs of a run (their LFO terms are 0 whatever they hold).
            if (matrix.lfosUsed || n == 1)
            {
                for (int i = 0; i < n; ++i)
                {
                    const auto lfo = s.lfo[j][i];
                    d.ownOutput[j][(size_t) i] = amount[(size_t) i] * lfo;
                    d.ownRising[j][(size_t) i] = 0.5f + 0.5f * lfo;
                    d.ownFalling[j][(size_t) i] = 0.5f + 0.5f * -lfo;
                }
            }
            else
            {
                std::fill (d.ownOutput[j].begin(), d.ownOutput[j].begin() + n, 0.0f);
            }
        }
        d.steadyAmounts = ! modulated;
    });
}

void FMVoice::modulationOver (size_t op, const Sources& s, const LfoDepths& d, int n, OperatorRows& r) const noexcept
{
    onKernelPath ([&]
    {
        r.pitch = r.level = r.moved = r.panned = r.rated = r.deepened = false;
        r.plainDepth = operators[op].value (OperatorParameter::lfoDepth);

        // Only the tables that some depth of this span reaches are summed.
        const auto reached = matrix.operatorTables[op];
        if (reached == 0)
            return;

        const auto fromLfos = [reached] (uint16_t table) { return (reached & table) != 0; };
        const auto fromSources = [reached] (uint16_t table) { return (reached & (table << ModMatrix::voiceTableShift)) != 0; };
        const auto fromEither = [&] (uint16_t table) { return fromLfos (table) || fromSources (table); };
        const auto& lfoSums = matrix.lfoSums;
        const auto& voiceSums = matrix.voiceSums;
        const int bound = voiceSourceBound();

        // Each row of a group is written whole: by its term, or as its
        // neutral value where no depth reaches it.
        const auto sourceRow = [&] (Row& row, uint16_t table, const float (&sums)[ModMatrix::voiceSlotCount]) noexcept
        {
            if (fromSources (table))
                sourceTermOver (row.data(), sums, s.v, bound, n);
            else
                std::fill (row.begin(), row.begin() + n, 0.0f);
        };
        const auto lfoRow = [&] (Row& row, uint16_t table, const float (&sums)[4]) noexcept
        {
            if (fromLfos (table))
                lfoTermOver (row.data(), sums, d.output, n);
            else
                std::fill (row.begin(), row.begin() + n, 0.0f);
        };

        if (fromEither (ModMatrix::pitchTable))
        {
            r.pitch = true;
            // Per-voice sources: a depth of 1 on pitch is two octaves.
            sourceRow (r.pitchSemitones, ModMatrix::pitchTable, voiceSums.pitch[op]);
            if (fromSources (ModMatrix::pitchTable))
                for (int j = 0; j < n; ++j)
                    r.pitchSemitones[(size_t) j] *= 24.0f;
            lfoRow (r.pitchOctaves, ModMatrix::pitchTable, lfoSums.pitch[op]);
        }

        if (fromEither (ModMatrix::levelTable))
        {
            r.level = true;
            if (fromSources (ModMatrix::levelTable))
                levelGainOver (r.levelFactor.data(), voiceSums.level[op], s.u, bound, n);
            else
                std::fill (r.levelFactor.begin(), r.levelFactor.begin() + n, 1.0f);
            std::fill (r.levelDip.begin(), r.levelDip.begin() + n, 0.0f);
            if (fromLfos (ModMatrix::levelTable))
                lfoDipOver (r.levelDip.data(), lfoSums.level[op], d, n);
        }

        if (fromEither (ModMatrix::positionTable))
        {
            r.moved = true;
            sourceRow (r.position, ModMatrix::positionTable, voiceSums.position[op]);
            lfoRow (r.lfoPosition, ModMatrix::positionTable, lfoSums.position[op]);
        }

        // Pan and the operator LFO's rate and depth take both kinds of source:
        // (LFO term or 0) + (source term or 0), set as pan and rate, added to the depth.
        const auto both = [&] (Row& row, bool add, uint16_t table, const float (&lfoTable)[4],
                               const float (&sourceTable)[ModMatrix::voiceSlotCount])
        {
            Row lfoPart, sourcePart;
            std::fill (lfoPart.begin(), lfoPart.begin() + n, 0.0f);
            std::fill (sourcePart.begin(), sourcePart.begin() + n, 0.0f);
            if (fromLfos (table))
                lfoTermOver (lfoPart.data(), lfoTable, d.output, n);
            if (fromSources (table))
                sourceTermOver (sourcePart.data(), sourceTable, s.v, bound, n);
            for (size_t j = 0; j < (size_t) n; ++j)
                row[j] = add ? row[j] + (lfoPart[j] + sourcePart[j]) : lfoPart[j] + sourcePart[j];
        };
        if (fromEither (ModMatrix::panTable))
        {
            r.mark (r.panned, n);
            both (r.pan, false, ModMatrix::panTable, lfoSums.pan[op], voiceSums.pan[op]);
        }
        if (fromEither (ModMatrix::lfoRateTable))
        {
            r.mark (r.rated, n);
            both (r.lfoRate, false, ModMatrix::lfoRateTable, lfoSums.opLfoRate[op], voiceSums.opLfoRate[op]);
        }
        if (fromEither (ModMatrix::lfoDepthTable))
        {
            r.mark (r.deepened, n);
            both (r.lfoDepth, true, ModMatrix::lfoDepthTable, lfoSums.opLfoDepth[op], voiceSums.opLfoDepth[op]);
        }
    });
}

void FMVoice::feedbackOver (const Sources& s, const LfoDepths& d, int n, float* feedback) const noexcept
{
    onKernelPath ([&]
    {
        const auto plain = globalValue (GlobalParameter::feedback);
        if (! matrix.reaches (ModDestination::feedback))
        {
            std::fill (feedback, feedback + n, juce::jlimit (0.0f, 1.0f, plain));
            return;
        }

        Row lfoPart, sourcePart;
        lfoTermOver (lfoPart.data(), matrix.lfoSums.feedback, d.output, n);
        sourceTermOver (sourcePart.data(), matrix.voiceSums.feedback, s.v, voiceSourceBound(), n);
        for (size_t j = 0; j < (size_t) n; ++j)
            feedback[j] = juce::jlimit (0.0f, 1.0f, plain + (lfoPart[j] + sourcePart[j]));
    });
}

void FMVoice::volumeOver (const Sources& s, const LfoDepths& d, int n, float* volume) const noexcept
{
    onKernelPath ([&]
    {
        if (! matrix.reaches (ModDestination::volume))
        {
            std::fill (volume, volume + n, 1.0f);
            return;
        }

        // The global LFOs dip the volume between 0 and |p|, upside down for a negative depth.
        Row dip, sources;
        std::fill (dip.begin(), dip.begin() + n, 0.0f);
        lfoDipOver (dip.data(), matrix.lfoSums.volume, d, n);

        levelGainOver (sources.data(), matrix.voiceSums.volume, s.u, voiceSourceBound(), n);
        for (size_t j = 0; j < (size_t) n; ++j)
            volume[j] = std::max (0.0f, 1.0f - dip[j]) * sources[j];
    });
}

//==============================================================================
// The same for one set of source values: a run of one sample.

namespace
{
    template <size_t N>
    std::array<const float*, N> pointersTo (const float* values) noexcept
    {
        std::array<const float*, N> p;
        for (size_t i = 0; i < N; ++i)
            p[i] = values + i;
        return p;
    }
}

void FMVoice::computeLfoDepths (const float* lfo, const float* v, float* amount, float* output) const noexcept
{
    Sources s;
    s.lfo = pointersTo<4> (lfo);
    s.v = s.u = pointersTo<voiceSources> (v);
    LfoDepths d;
    lfoDepthsOver (s, 1, d);
    for (size_t j = 0; j < 4; ++j)
    {
        amount[j] = d.amount[j][0];
        output[j] = d.output[j][0];
    }
}

FMVoice::OperatorModulation FMVoice::matrixModulation (size_t op, const float* lfo, const float* v, const float* u,
                                                       const float* amount, const float* output) noexcept
{
    Sources s;
    s.lfo = pointersTo<4> (lfo);
    s.v = pointersTo<voiceSources> (v);
    s.u = pointersTo<voiceSources> (u);
    LfoDepths d;
    for (size_t j = 0; j < 4; ++j)
    {
        d.ownAmount[j][0] = amount[j];
        d.ownOutput[j][0] = output[j];
        d.ownRising[j][0] = 0.5f + 0.5f * lfo[j];
        d.ownFalling[j][0] = 0.5f + 0.5f * -lfo[j];
    }
    OperatorRows r;
    modulationOver (op, s, d, 1, r);
    return r.at (0);
}

float FMVoice::modulatedFeedback (const float* lfo, const float* v, const float* output) const noexcept
{
    Sources s;
    s.lfo = pointersTo<4> (lfo);
    s.v = s.u = pointersTo<voiceSources> (v);
    LfoDepths d;
    for (size_t j = 0; j < 4; ++j)
        d.ownOutput[j][0] = output[j];
    float feedback;
    feedbackOver (s, d, 1, &feedback);
    return feedback;
}

float FMVoice::modulatedVolume (const float* lfo, const float* u, const float* amount) const noexcept
{
    Sources s;
    s.lfo = pointersTo<4> (lfo);
    s.v = s.u = pointersTo<voiceSources> (u);
    LfoDepths d;
    for (size_t j = 0; j < 4; ++j)
    {
        d.ownAmount[j][0] = amount[j];
        d.ownRising[j][0] = 0.5f + 0.5f * lfo[j];
        d.ownFalling[j][0] = 0.5f + 0.5f * -lfo[j];
    }
    float volume;
    volumeOver (s, d, 1, &volume);
    return volume;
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
        auto* slot = slotValues.data() + n * slotsPerOperator;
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
        auto* slot = slotValues.data() + firstModEnvelopeSlot + e * slotsPerModEnvelope;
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
    auto* slot = slotValues.data() + index * slotsPerOperator;

    const auto pitchFactor = std::exp2 ((12.0f * r.pitchOctaves + r.pitchSemitones) / 12.0f);
    slot[0] = juce::jlimit (0.0f, 1.0f, op.value (P::position) + 0.5f * r.lfoPosition + r.position);
    slot[1] = juce::jlimit (-1.0f, 1.0f, op.value (P::pan) + r.pan);
    slot[2] = op.value (P::level) * std::max (1.0f - r.levelDip, 0.0f) * r.levelFactor;
    slot[3] = op.value (P::ratio) * pitchFactor;
    slot[4] = op.value (P::freq) * pitchFactor;
    slot[5] = op.value (P::lfoRate) * std::exp2 (4.0f * r.lfoRate);
    slot[6] = juce::jlimit (0.0f, 1.0f, r.lfoDepth);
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
    std::copy (amount, amount + 4, slotValues.begin() + firstLfoAmountSlot);

    // matrixModulation leaves out the operator's own LFO, as wanted here.
    for (size_t k = 0; k < operators.size(); ++k)
        storeOperatorDisplay (k, matrixModulation (k, lfo, v, u, amount, output));

    slotValues[feedbackSlot] = modulatedFeedback (lfo, v, output);
    slotValues[gainSlot] = gainSlotValue (globalValue (GlobalParameter::gain), modulatedVolume (lfo, u, amount));
    storeStageDisplay (stageModulationFrom (lfo, v));
}
