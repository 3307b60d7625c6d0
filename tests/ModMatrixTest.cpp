// The processor's modulation matrix: the depth table and the per-span sums by
// destination kind and source slot.

#include <gtest/gtest.h>
#include "processor/KovraProcessor.h"
#include "engine/ModulationTables.h"

namespace
{
    // Each test gets a fresh processor with the default velocity depth on volume set to zero, so
    // every sum starts empty. Depths are written straight into the parameter tree, and refilled()
    // rebuilds the matrix on demand without processing any audio.
    struct MatrixFixture
    {
        MatrixFixture()
        {
            // Nothing routed: even the default velocity depth on volume is taken away.
            depth ("mod_vel_volume", 0.0f);
        }

        // Writes a depth by id. ASSERT_NE inside a void helper leaves only this helper on failure,
        // so the calling test carries on; the id is printed so the failure names the parameter
        // that is missing.
        void depth (const juce::String& id, float value)
        {
            auto* raw = processor.parameterTree.getRawParameterValue (id);
            ASSERT_NE (raw, nullptr) << id;
            // Stores into the tree's atomic in the parameter's own units, not normalised. The
            // matrix reads this same atomic through its depth pointers.
            raw->store (value);
        }

        ModMatrix& refilled()
        {
            // Re-reads every depth pointer and recomputes the sums, tables and flags, so the test
            // can inspect the result of the depths it has just stored.
            processor.modMatrix.refill();
            return processor.modMatrix;
        }

        KovraProcessor processor;
    };

    // Treats a sums struct as a flat run of floats and adds their absolute values, so a nonzero
    // entry anywhere in it shows up in the total.
    template <typename Sums>
    float total (const Sums& sums)
    {
        const auto* f = reinterpret_cast<const float*> (&sums);
        float t = 0.0f;
        for (size_t i = 0; i < sizeof (Sums) / sizeof (float); ++i)
            t += std::abs (f[i]);
        return t;
    }
}

// Checks that each depth[s][d] is the tree's own atomic for "mod_<source>_<destination>", or null
// where the tree has no such parameter.
TEST (ModMatrix, DepthTableAndStageMap)
{
    KovraProcessor processor;
    const auto& m = processor.modMatrix;
    const auto& sources = getModSources();
    const auto& destinations = getModDestinations();

    int missing = 0;
    for (size_t s = 0; s < sources.size(); ++s)
        for (size_t d = 0; d < destinations.size(); ++d)
        {
            const auto* expected = processor.parameterTree.getRawParameterValue ("mod_" + sources[s].id + "_" + destinations[d].id);
            // Compares pointers rather than values, so the matrix must hold the tree's atomics
            // themselves.
            EXPECT_TRUE (m.depth[s][d] == expected) << sources[s].id << " to " << destinations[d].id;
            missing += expected == nullptr ? 1 : 0;
        }
    // The number of null pairs and the combined float count of both sums structs are pinned, so
    // adding a source or destination changes these expectations.
    EXPECT_EQ (missing, 32);
    EXPECT_EQ (sizeof (ModMatrix::LfoSums) / sizeof (float) + sizeof (ModMatrix::VoiceSums) / sizeof (float), 2268u);

    // opEnvStageDestination[o][k] is an index into the destination list, whose id must be "op"
    // followed by o + 1 and the stage id for k.
    for (int o = 0; o < 7; ++o)
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ (destinations[(size_t) m.opEnvStageDestination[o][k]].id,
                       "op" + juce::String (o + 1) + opEnvStageIds[(size_t) k]);
}

TEST (ModMatrix, NoDepthLeavesEverySumAtZero)
{
    MatrixFixture f;
    f.depth ("mod_lfo3_op2pan", -0.0f);   // minus zero counts as zero
    auto& m = f.refilled();
    EXPECT_EQ (m.voiceSourceCount, 0u);
    EXPECT_FALSE (m.stagesModulated);
    EXPECT_EQ (total (m.lfoSums), 0.0f);
    EXPECT_EQ (total (m.voiceSums), 0.0f);
    // operatorTables holds a bit mask per operator; with nothing routed, every mask is zero.
    for (auto tables : m.operatorTables)
        EXPECT_EQ (tables, 0);
    EXPECT_EQ (m.kindsReached, 0u);

    // The default velocity depth on volume.
    KovraProcessor fresh;
    fresh.modMatrix.refill();
    // voiceSourceCount is one past the highest voice slot that has a depth: velocity is slot 7, so
    // the count is 8.
    EXPECT_EQ (fresh.modMatrix.voiceSourceCount, 8u);
    EXPECT_EQ (fresh.modMatrix.voiceSums.volume[7], 1.0f);
    EXPECT_EQ (total (fresh.modMatrix.voiceSums), 1.0f);
}

// A global destination adds its depth to every operator's entry, and an operator's own depth adds
// on top. Here lfo1 pitch 0.5 plus lfo1 op3pitch 0.25 gives 0.75 at index 2 and 0.5 elsewhere.
TEST (ModMatrix, GlobalDestinationsReachEveryOperatorAndAddToTheirOwn)
{
    MatrixFixture f;
    f.depth ("mod_lfo1_pitch", 0.5f);
    f.depth ("mod_lfo1_op3pitch", 0.25f);
    f.depth ("mod_lfo4_position", -0.5f);
    f.depth ("mod_mac2_pan", 0.125f);
    auto& m = f.refilled();

    for (int o = 0; o < 7; ++o)
    {
        // LFO sums are indexed by LFO number minus one: lfo1 is [0] and lfo4 is [3].
        EXPECT_EQ (m.lfoSums.pitch[o][0], o == 2 ? 0.75f : 0.5f);
        EXPECT_EQ (m.lfoSums.position[o][3], -0.5f);
        EXPECT_EQ (m.voiceSums.pan[o][13], 0.125f);
        // LFO table bits sit in the low bits; voice table bits are shifted up by voiceTableShift.
        EXPECT_EQ (m.operatorTables[o], ModMatrix::pitchTable | ModMatrix::positionTable
                                            | (ModMatrix::panTable << ModMatrix::voiceTableShift));
    }
    // Macro 2 is voice slot 13, so the count is 14.
    EXPECT_EQ (m.voiceSourceCount, 14u);
    EXPECT_FALSE (m.stagesModulated);

    // Operator 3's own depth keeps it, and operator 2 below it, from sharing
    // the modulation of the operator above; operator 7 has none above.
    const bool shared[7] { true, false, false, true, true, true, false };
    for (int o = 0; o < 7; ++o)
        EXPECT_EQ (m.sameAsAbove[o], shared[o]) << "operator " << o + 1;
}

TEST (ModMatrix, EverySourceLandsInItsOwnSlot)
{
    // Release velocity sits between velocity and aftertouch in the table but takes the last slot.
    struct Case { const char* source; int slot; };
    const Case cases[] {
        { "env1", 0 }, { "env4", 3 }, { "fol1", 4 }, { "fol3", 6 }, { "vel", 7 }, { "at", 8 }, { "slide", 9 },
        { "joyx", 10 }, { "joyy", 11 }, { "mac1", 12 }, { "mac4", 15 }, { "relvel", 16 },
    };

    for (const auto& c : cases)
    {
        MatrixFixture f;
        f.depth (juce::String ("mod_") + c.source + "_op2level", 0.5f);
        f.depth (juce::String ("mod_") + c.source + "_env2decay", -0.25f);
        auto& m = f.refilled();
        // Operator 2's entries are at index 1, and each source must land in exactly the slot
        // listed for it.
        EXPECT_EQ (m.voiceSums.level[1][c.slot], 0.5f) << c.source;
        // A depth on env2decay is read from modEnvStage[1][3]; any envelope stage depth sets
        // stagesModulated.
        EXPECT_EQ (m.voiceSums.modEnvStage[1][3][c.slot], -0.25f) << c.source;
        // For example, relvel in slot 16 gives a count of 17.
        EXPECT_EQ (m.voiceSourceCount, (uint64_t) c.slot + 1) << c.source;
        EXPECT_TRUE (m.stagesModulated) << c.source;
        // Only the level depth marks operator 2's table; the envelope stage depth sets no operator
        // table bit.
        EXPECT_EQ (m.operatorTables[1], ModMatrix::levelTable << ModMatrix::voiceTableShift) << c.source;
        EXPECT_EQ (m.operatorTables[0], 0) << c.source;
        // 0.5 on level plus |-0.25| on the stage gives 0.75, which leaves nothing stray anywhere
        // else in the struct.
        EXPECT_EQ (total (m.voiceSums), 0.75f) << c.source;
        EXPECT_EQ (total (m.lfoSums), 0.0f) << c.source;
    }
}

TEST (ModMatrix, EachDestinationKindHasItsTable)
{
    // One depth from macro 3 (slot 14) and one from LFO 2 per kind.
    struct Case { const char* destination; std::function<float (const ModMatrix::VoiceSums&)> voice; std::function<float (const ModMatrix::LfoSums&)> lfo; };
    const Case cases[] {
        { "volume",       [] (auto& s) { return s.volume[14]; },           [] (auto& s) { return s.volume[1]; } },
        { "feedback",     [] (auto& s) { return s.feedback[14]; },         [] (auto& s) { return s.feedback[1]; } },
        { "op5pitch",     [] (auto& s) { return s.pitch[4][14]; },         [] (auto& s) { return s.pitch[4][1]; } },
        { "op5level",     [] (auto& s) { return s.level[4][14]; },         [] (auto& s) { return s.level[4][1]; } },
        { "op5position",  [] (auto& s) { return s.position[4][14]; },      [] (auto& s) { return s.position[4][1]; } },
        { "op5pan",       [] (auto& s) { return s.pan[4][14]; },           [] (auto& s) { return s.pan[4][1]; } },
        { "lfo3rate",     [] (auto& s) { return s.lfoRate[2][14]; },       [] (auto& s) { return s.lfoRate[2][1]; } },
        { "lfo3depth",    [] (auto& s) { return s.lfoAmount[2][14]; },     [] (auto& s) { return s.lfoAmount[2][1]; } },
        { "op5lforate",   [] (auto& s) { return s.opLfoRate[4][14]; },     [] (auto& s) { return s.opLfoRate[4][1]; } },
        { "op5lfodepth",  [] (auto& s) { return s.opLfoDepth[4][14]; },    [] (auto& s) { return s.opLfoDepth[4][1]; } },
        { "env4off",      [] (auto& s) { return s.modEnvStage[3][6][14]; }, [] (auto& s) { return s.modEnvStage[3][6][1]; } },
        { "op7envreloff", [] (auto& s) { return s.opEnvStage[6][3][14]; }, [] (auto& s) { return s.opEnvStage[6][3][1]; } },
    };

    for (const auto& c : cases)
    {
        MatrixFixture f;
        f.depth (juce::String ("mod_mac3_") + c.destination, 0.375f);
        f.depth (juce::String ("mod_lfo2_") + c.destination, -0.625f);
        auto& m = f.refilled();
        EXPECT_EQ (c.voice (m.voiceSums), 0.375f) << c.destination;
        EXPECT_EQ (c.lfo (m.lfoSums), -0.625f) << c.destination;
        // Each struct totals exactly its one depth, so a kind must write to its own table only.
        EXPECT_EQ (total (m.voiceSums), 0.375f) << c.destination;
        EXPECT_EQ (total (m.lfoSums), 0.625f) << c.destination;
        // Macro 3 is slot 14, so the count is 15.
        EXPECT_EQ (m.voiceSourceCount, 15u);
        for (const auto& d : getModDestinations())
            if (d.id == c.destination)
            {
                // kindsReached is a bit mask with one bit per destination kind; a single routed
                // kind sets exactly 1 << kind.
                EXPECT_EQ (m.kindsReached, 1u << d.kind) << c.destination;
                EXPECT_TRUE (m.reaches (d.kind));
            }
    }

    // The per-note sources have no depth on a global LFO's rate.
    MatrixFixture f;
    const auto& sources = getModSources();
    const auto& destinations = getModDestinations();
    // The source and destination ids are printed so a failure names the pair behind these indices.
    EXPECT_TRUE (f.processor.modMatrix.depth[11][33] == nullptr) << sources[11].id << " " << destinations[33].id;
    EXPECT_NE (f.processor.modMatrix.depth[15][35], nullptr) << sources[15].id << " " << destinations[35].id;
}

TEST (ModMatrix, DepthsAreReadOncePerSpan)
{
    // A depth moved while the block plays takes effect at the next span, and
    // the sums keep the last span's values between blocks.
    MatrixFixture f;
    auto& p = f.processor;
    // 48 kHz with blocks of up to 256 samples; the buffer has four channels.
    p.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (4, 256);
    juce::MidiBuffer midi;

    f.depth ("mod_env1_op1pitch", 0.5f);
    p.processBlock (buffer, midi);
    EXPECT_EQ (p.modMatrix.voiceSums.pitch[0][0], 0.5f);
    f.depth ("mod_env1_op1pitch", 0.0f);
    // Storing a depth alone does not touch the sums; only the next block's refill reads it.
    EXPECT_EQ (p.modMatrix.voiceSums.pitch[0][0], 0.5f);
    p.processBlock (buffer, midi);
    EXPECT_EQ (p.modMatrix.voiceSums.pitch[0][0], 0.0f);
    // With the only depth back at zero, no voice slot remains in use.
    EXPECT_EQ (p.modMatrix.voiceSourceCount, 0u);
}
