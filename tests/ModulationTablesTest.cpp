/*
 * Checks the shared modulation tables: that the table accessors build each table once, even when
 * four threads reach them at the same moment; that their sizes and sampled rows hold the expected
 * ids, names, kinds, indices, groups, pages and stages; and that each algorithm wires operators
 * only from a higher index into a lower one, with the stated carrier and connection counts. The
 * first test must run before anything else in the program touches the tables, or the build counter
 * it reads would already be above zero.
 */
#include <gtest/gtest.h>
#include "engine/ModulationTables.h"

#include <thread>

// Runs first in this program, so the threads race for the first builds.
TEST (ModulationTables, ConcurrentFirstCallsBuildEachTableOnce)
{
    // Four threads race into the same three accessors. With a one-time build per table, exactly
    // one thread builds each table and the others wait for it or reuse its result.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back ([]
        {
            getModSources();
            getModDestinations();
            getAlgorithmNames();
        });
    for (auto& thread : threads)
        thread.join();

    // One build for each table the threads reached. The test also expects the later getAlgorithms
    // call to add no build, so that table must already exist once getAlgorithmNames has run.
    EXPECT_EQ (getModulationTableBuildCount(), 3);
    getModSources();
    getModDestinations();
    getAlgorithms();
    EXPECT_EQ (getModulationTableBuildCount(), 3) << "later uses build nothing";
}

TEST (ModulationTables, SizesAndAlgorithmNames)
{
    // Sizes are fixed counts. The row tests below index up to 20 and 110, so these bound those
    // lookups.
    EXPECT_EQ (getModSources().size(), 21u);
    EXPECT_EQ (getModDestinations().size(), 111u);
    EXPECT_EQ (getAlgorithms().size(), 12u);

    const auto names = getAlgorithmNames();
    ASSERT_EQ (names.size(), 12);
    // Each name carries its 1-based position as a prefix: index 0 is "1.", index 9 is "10." and
    // index 11 is "12.".
    EXPECT_EQ (names[0], "1. Stack");
    EXPECT_EQ (names[9], "10. Twin Branches");
    EXPECT_EQ (names[11], "12. Additive");
}

TEST (ModulationTables, SourceRows)
{
    // Each Row names a table index and its expected fields. kind does not follow row order
    // (release velocity at row 12 has kind 8), and index counts within a kind (env4 at row 7 has
    // index 3).
    struct Row { size_t row; const char* id; const char* name; int kind; int index; };
    const Row rows[] {
        { 0, "lfo1", "LFO 1", 0, 0 },   { 7, "env4", "Env 4", 1, 3 },       { 10, "fol3", "Follower 3", 2, 2 },
        { 11, "vel", "Velocity", 3, 0 }, { 12, "relvel", "Release Vel", 8, 0 }, { 13, "at", "Aftertouch", 4, 0 },
        { 14, "slide", "Slide (CC 74)", 5, 0 }, { 16, "joyy", "Joystick Y", 6, 1 }, { 20, "mac4", "Macro 4", 7, 3 },
    };

    for (const auto& r : rows)
    {
        const auto& s = getModSources()[r.row];
        EXPECT_EQ (s.id, r.id) << r.row;
        EXPECT_EQ (s.name, r.name) << r.row;
        EXPECT_EQ (s.kind, r.kind) << r.row;
        EXPECT_EQ (s.index, r.index) << r.row;
    }
}

TEST (ModulationTables, DestinationRows)
{
    // Globals have index -1, and every row that is not an envelope stage has stage -1. Pages run 0
    // for global and operator targets, 1 for LFO rate and depth, 2 for the envelope stages and 3
    // for operator envelopes.
    struct Row { size_t row; const char* id; const char* name; const char* label; int kind; int index; const char* group; int page; int stage; };
    const Row rows[] {
        { 0, "pitch", "Pitch (all)", "Pitch", 1, -1, "ALL", 0, -1 },
        { 1, "volume", "Volume", "Volume", 2, -1, "ALL", 0, -1 },
        { 2, "feedback", "Feedback", "Feedback", 3, -1, "ALL", 0, -1 },
        { 4, "pan", "Pan (all)", "Pan", 8, -1, "ALL", 0, -1 },
        { 5, "op1pitch", "Op 1 Pitch", "Pitch", 5, 0, "OP 1", 0, -1 },
        { 32, "op7pan", "Op 7 Pan", "Pan", 9, 6, "OP 7", 0, -1 },
        { 33, "lfo1rate", "LFO 1 Rate", "Rate", 10, 0, "LFO 1", 1, -1 },
        { 40, "lfo4depth", "LFO 4 Depth", "Depth", 11, 3, "LFO 4", 1, -1 },
        { 41, "op1lforate", "Op 1 LFO Rate", "Rate", 12, 0, "OP 1 LFO", 1, -1 },
        { 54, "op7lfodepth", "Op 7 LFO Depth", "Depth", 13, 6, "OP 7 LFO", 1, -1 },
        { 55, "env1delay", "Env 1 Delay", "Delay", 14, 0, "ENV 1", 2, 0 },
        { 57, "env1hold", "Env 1 Hold/On", "Hold/On", 14, 0, "ENV 1", 2, 2 },
        { 82, "env4off", "Env 4 Off", "Off", 14, 3, "ENV 4", 2, 6 },
        { 83, "op1envattack", "Op 1 Env Attack", "Attack", 15, 0, "OP 1 ENV", 3, 0 },
        { 110, "op7envreloff", "Op 7 Env Rel/Off", "Rel/Off", 15, 6, "OP 7 ENV", 3, 3 },
    };

    for (const auto& r : rows)
    {
        const auto& d = getModDestinations()[r.row];
        EXPECT_EQ (d.id, r.id) << r.row;
        EXPECT_EQ (d.name, r.name) << r.row;
        EXPECT_EQ (d.label, r.label) << r.row;
        EXPECT_EQ (d.kind, r.kind) << r.row;
        EXPECT_EQ (d.index, r.index) << r.row;
        EXPECT_EQ (d.group, r.group) << r.row;
        EXPECT_EQ (d.page, r.page) << r.row;
        EXPECT_EQ (d.stage, r.stage) << r.row;
    }

    // removeDuplicates (false) compares case-sensitively. The count stays at 111 only if no two
    // destinations share an id.
    juce::StringArray ids;
    for (const auto& d : getModDestinations())
        ids.add (d.id);
    ids.removeDuplicates (false);
    EXPECT_EQ (ids.size(), 111);
}

TEST (ModulationTables, AlgorithmsOnlyModulateDownwardsAndCountCarriers)
{
    // One entry per algorithm, in table order. For example, algorithm 11 ("12. Additive") has all
    // 7 operators as carriers and no connections.
    const int expectedCarriers[] { 1, 2, 3, 4, 1, 1, 3, 6, 2, 3, 1, 7 };
    const int expectedEdges[] { 6, 5, 4, 3, 6, 6, 6, 6, 5, 4, 6, 0 };

    for (size_t a = 0; a < getAlgorithms().size(); ++a)
    {
        const auto& algorithm = getAlgorithms()[a];
        int carriers = 0, edges = 0;

        // connects[m][c] nonzero means operator m feeds operator c. Requiring m > c rules out
        // feedback loops between operators, since wiring can only flow toward lower indices.
        for (int m = 0; m < 7; ++m)
        {
            carriers += algorithm.carrier[m];
            for (int c = 0; c < 7; ++c)
            {
                if (algorithm.connects[m][c] != 0)
                {
                    ++edges;
                    EXPECT_GT (m, c) << "algorithm " << a << " wires operator " << m + 1 << " into " << c + 1;
                }
            }
        }

        // The stored carrierCount must agree with the sum of the per-operator carrier flags.
        EXPECT_EQ (carriers, algorithm.carrierCount) << a;
        EXPECT_EQ (carriers, expectedCarriers[a]) << a;
        EXPECT_EQ (edges, expectedEdges[a]) << a;
    }

    // Operator 7 is an unmodulated carrier in "Pairs + Sine" and "Twin Branches".
    for (size_t a : { 3u, 9u })
    {
        // Index 6 is operator 7. It must be a carrier and feed nothing, and the loop below also
        // checks that no operator is wired from it.
        const auto& algorithm = getAlgorithms()[a];
        EXPECT_EQ (algorithm.carrier[6], 1) << a;
        for (int c = 0; c < 7; ++c)
            EXPECT_EQ (algorithm.connects[6][c], 0) << a;
    }
}
