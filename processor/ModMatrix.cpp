/*
 * Turns one depth parameter per source and destination pair into summed modulation rows. attach
 * binds each pair to its parameter and records each source's kind and index and each destination's
 * kind, index and stage; refill relies on those records. refill reads every depth and adds each
 * nonzero, finite one into lfoSums for global LFO sources or into voiceSums at the source's voice
 * slot. It then records which tables each operator needs and which operators have the same rows as
 * the next one.
 */
#include "ModMatrix.h"
#include "../engine/ModulationTables.h"

#include <cstring>

// Gives a voice source its column in voiceSums: envelopes by index, followers from 4, velocity 7,
// aftertouch 8, slide 9, joystick from 10, macros from 12 and release velocity 16. Kinds with no
// case, global LFOs among them, get -1, and refill adds no voice sums for them; for example,
// follower 2 lands in column 6.
int ModMatrix::voiceSlot (int kind, int index) noexcept
{
    switch (kind)
    {
        case ModSource::modEnvelope:      return index;
        case ModSource::follower:         return index + 4;
        case ModSource::velocity:         return 7;
        case ModSource::aftertouch:       return 8;
        case ModSource::slide:            return 9;
        case ModSource::joystick:         return index + 10;
        case ModSource::macro:            return index + 12;
        case ModSource::releaseVelocity:  return 16;
        default:                          return -1;
    }
}

void ModMatrix::attach (juce::AudioProcessorValueTreeState& tree)
{
    const auto& sourceTable = getModSources();
    const auto& destinationTable = getModDestinations();
    jassert ((int) sourceTable.size() == sourceCount && (int) destinationTable.size() == destinationCount);

    // Each depth parameter's ID is "mod_", the source ID, "_" and the destination ID. An ID the
    // tree lacks leaves a null pointer, which refill skips.
    for (size_t s = 0; s < sourceTable.size(); ++s)
        for (size_t d = 0; d < destinationTable.size(); ++d)
            depth[s][d] = tree.getRawParameterValue ("mod_" + sourceTable[s].id + "_" + destinationTable[d].id);

    // Records which destination column holds each operator envelope stage, indexed by operator and
    // stage.
    for (size_t d = 0; d < destinationTable.size(); ++d)
        if (destinationTable[d].kind == ModDestination::opEnvStage)
            opEnvStageDestination[destinationTable[d].index][destinationTable[d].stage] = (int64_t) d;

    for (size_t s = 0; s < sourceTable.size(); ++s)
        sources[s] = { sourceTable[s].kind, sourceTable[s].index, 0 };

    // A negative index or stage is stored as 0, so the row lookups in addInto never go below zero.
    for (size_t d = 0; d < destinationTable.size(); ++d)
        destinations[d] = { destinationTable[d].kind, juce::jmax (0, (int) destinationTable[d].index),
                            juce::jmax (0, (int) destinationTable[d].stage) };
}

namespace
{
    /** Where a depth went: the operator it reached (7 for all of them, -1 for
        none) and the table of that operator. */
    struct Reach { int op; uint16_t table; };

    /** Adds a depth into the entry of one destination of a block of sums, at
        the source's last index. */
    template <typename Sums>
    Reach addInto (Sums& sums, int kind, int index, int stage, size_t last, float v) noexcept
    {
        // Clamping keeps any index inside its array: operators stop at 6, and LFOs and envelopes
        // stop at 3, so index 9 reaches operator 6.
        const auto op = (size_t) juce::jmin (index, 6);
        const auto lfo = (size_t) juce::jmin (index, 3);
        const auto envelope = (size_t) juce::jmin (index, 3);
        const auto one = (int) op;

        switch (kind)
        {
            // The "all" destinations add into every operator's row and report operator 7, so
            // refill sets the table bit on every operator.
            case ModDestination::allPitch:          for (auto& e : sums.pitch) e[last] += v; return { 7, ModMatrix::pitchTable };
            case ModDestination::allPosition:       for (auto& e : sums.position) e[last] += v; return { 7, ModMatrix::positionTable };
            case ModDestination::allPan:            for (auto& e : sums.pan) e[last] += v; return { 7, ModMatrix::panTable };
            case ModDestination::operatorPitch:     sums.pitch[op][last] += v; return { one, ModMatrix::pitchTable };
            case ModDestination::operatorLevel:     sums.level[op][last] += v; return { one, ModMatrix::levelTable };
            case ModDestination::operatorPosition:  sums.position[op][last] += v; return { one, ModMatrix::positionTable };
            case ModDestination::operatorPan:       sums.pan[op][last] += v; return { one, ModMatrix::panTable };
            case ModDestination::operatorLfoRate:   sums.opLfoRate[op][last] += v; return { one, ModMatrix::lfoRateTable };
            case ModDestination::operatorLfoDepth:  sums.opLfoDepth[op][last] += v; return { one, ModMatrix::lfoDepthTable };
            // These destinations belong to no operator table, so they reach the final return and
            // report no operator.
            case ModDestination::lfoRate:           sums.lfoRate[lfo][last] += v; break;
            case ModDestination::lfoDepth:          sums.lfoAmount[lfo][last] += v; break;
            case ModDestination::modEnvStage:       sums.modEnvStage[envelope][(size_t) juce::jmin (stage, 6)][last] += v; break;
            case ModDestination::opEnvStage:        sums.opEnvStage[op][(size_t) juce::jmin (stage, 3)][last] += v; break;
            case ModDestination::volume:            sums.volume[last] += v; break;
            case ModDestination::feedback:          sums.feedback[last] += v; break;
            default:                                break;
        }
        return { -1, 0 };
    }
}

void ModMatrix::refill() noexcept
{
    // Everything is rebuilt from zero on each call, so a depth set back to 0 leaves no trace from
    // the previous fill.
    voiceSourceCount = 0;
    stagesModulated = false;
    lfoSums = {};
    voiceSums = {};
    std::fill (std::begin (operatorTables), std::end (operatorTables), (uint16_t) 0);
    kindsReached = 0;
    lfosUsed = false;

    for (int s = 0; s < sourceCount; ++s)
    {
        const auto& source = sources[s];
        const int slot = voiceSlot (source.kind, source.index);

        for (int d = 0; d < destinationCount; ++d)
        {
            // Each depth lives in its own parameter, away from the others: the
            // ones a few further on are asked for now, so that their misses overlap.
            if (d + 8 < destinationCount)
                __builtin_prefetch (depth[s][d + 8]);

            const auto* p = depth[s][d];
            if (p == nullptr)
                continue;

            // -0 counts as zero; a depth that is no number at all counts as none.
            const auto v = p->load (std::memory_order_relaxed);
            if (v == 0.0f || ! std::isfinite (v))
                continue;

            const auto& destination = destinations[d];
            stagesModulated |= destination.kind == ModDestination::modEnvStage
                            || destination.kind == ModDestination::opEnvStage;
            // kindsReached holds one bit per destination kind; kinds outside 0 to 31 are not
            // recorded.
            if (destination.kind >= 0 && destination.kind < 32)
                kindsReached |= 1u << destination.kind;

            Reach reach { -1, 0 };
            int shift = 0;
            if (source.kind == ModSource::globalLfo)
            {
                lfosUsed = true;
                // A global LFO's column is its index held to 0..3. Its table bits stay unshifted,
                // while voice sources move theirs up by voiceTableShift, so the two kinds of table
                // never share a bit.
                reach = addInto (lfoSums, destination.kind, destination.index, destination.stage,
                                 (size_t) juce::jlimit (0, 3, (int) source.index), v);
            }
            else if (slot >= 0)
            {
                reach = addInto (voiceSums, destination.kind, destination.index, destination.stage, (size_t) slot, v);
                // This becomes one past the highest slot used; a depth from macro 1 (slot 13)
                // makes it at least 14.
                voiceSourceCount = std::max (voiceSourceCount, (uint64_t) slot + 1);
                shift = voiceTableShift;
            }

            const auto bit = (uint16_t) (reach.table << shift);
            // Operator 7 marks every operator; -1 marks none.
            if (reach.op == 7)
                for (auto& tables : operatorTables)
                    tables |= bit;
            else if (reach.op >= 0)
                operatorTables[reach.op] |= bit;
        }
    }

    // Compared bit for bit: equal bits give equal rows, and a -0 that differs
    // from a +0 only costs the sharing.
    const auto same = [] (const auto& a, const auto& b) { return std::memcmp (a, b, sizeof (a)) == 0; };
    const auto sameDepths = [&] (const auto& sums, int k)
    {
        return same (sums.pitch[k], sums.pitch[k + 1]) && same (sums.level[k], sums.level[k + 1])
            && same (sums.position[k], sums.position[k + 1]) && same (sums.pan[k], sums.pan[k + 1])
            && same (sums.opLfoRate[k], sums.opLfoRate[k + 1]) && same (sums.opLfoDepth[k], sums.opLfoDepth[k + 1]);
    };
    // Operator k matches operator k + 1 only when both have the same table bits and bit-identical
    // rows in both sums. Entry 6 is always false because no operator follows it.
    for (int k = 0; k < 7; ++k)
        sameAsAbove[k] = k < 6 && operatorTables[k] == operatorTables[k + 1]
                      && sameDepths (lfoSums, k) && sameDepths (voiceSums, k);
}
