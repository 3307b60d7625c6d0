/*
 * Tests the functions that rewrite an older saved list of parameter id and value pairs, then one
 * real preset load that runs them. Legacy modulation target numbers map to destination rows,
 * legacy target and depth pairs become matrix depths named mod_<source>_<destination>, and sync
 * divisions shift in first-version files. Each case copies a vector of pairs, hands it by
 * reference to a migration that edits it in place, and compares the whole list, order and
 * duplicates included, with the expected one.
 */
#include <gtest/gtest.h>
#include "processor/StateMigrations.h"
#include "engine/ModulationTables.h"
#include "processor/KovraProcessor.h"
#include "TemporaryHome.h"

#include <cmath>
#include <limits>

namespace
{
    using Values = std::vector<std::pair<juce::String, float>>;

    // Prints the list a migration left, so a failed comparison shows all of it; values go through
    // std::to_string, so 0.3 prints as 0.300000.
    std::string describe (const Values& values)
    {
        std::string text;
        for (const auto& [id, value] : values)
            text += "(" + id.toStdString() + ", " + std::to_string (value) + ") ";
        return text;
    }
}

TEST (StateMigrations, LegacyTargetsNameTheirDestinations)
{
    // Targets 1 to 4 are the global destinations, then seven each for operator pitch (5 to 11),
    // level (12 to 18) and position (19 to 25), 26 pan and 27 to 33 the operator pans; any target
    // past 33 lands on op7pan, as 34 and 100000 show.
    const std::pair<int, const char*> cases[] {
        { 1, "pitch" }, { 2, "volume" }, { 3, "feedback" }, { 4, "position" },
        { 5, "op1pitch" }, { 11, "op7pitch" }, { 12, "op1level" }, { 18, "op7level" },
        { 19, "op1position" }, { 25, "op7position" }, { 26, "pan" }, { 27, "op1pan" },
        { 32, "op6pan" }, { 33, "op7pan" }, { 34, "op7pan" }, { 100000, "op7pan" },
    };

    for (const auto& [target, id] : cases)
    {
        const auto row = destinationForLegacyTarget (target);
        // The row indexes getModDestinations(), so the cast to size_t on the next line is only
        // sound once this has held.
        ASSERT_GE (row, 0) << target;
        EXPECT_EQ (getModDestinations()[(size_t) row].id, id) << target;
    }

    // Zero and every negative, down to the smallest int, name no destination and give -1.
    for (const int target : { 0, -3, std::numeric_limits<int>::min() })
        EXPECT_EQ (destinationForLegacyTarget (target), -1) << target;
}

TEST (StateMigrations, LegacyModulationBecomesMatrixDepths)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();

    struct Case { const char* name; Values in, out; };
    // A target alone takes depth 0.5, a depth alone is dropped, a target of 0 or NaN drops its
    // pair, and a fractional target rounds to even (2.5 to 2, volume; 3.5 to 4, position). Other
    // pairs keep their places and migrated depths are appended after them in the order of the
    // source list, not of the input: lfo4, env2, fol3, relvel, mac4. An existing mod_ depth is
    // kept and the migrated one added after it.
    const Case cases[] {
        { "target and depth", { { "lfo1target", 12 }, { "lfo1depth", 0.3f } }, { { "mod_lfo1_op1level", 0.3f } } },
        { "first follower", { { "followerTarget", 2 }, { "followerDepth", -0.7f } }, { { "mod_fol1_volume", -0.7f } } },
        { "target alone takes 0.5", { { "follower2Target", 26 } }, { { "mod_fol2_pan", 0.5f } } },
        { "depth alone goes", { { "env3depth", 0.8f } }, {} },
        { "target 0 goes with its depth", { { "mac1target", 0 }, { "mac1depth", 1 } }, {} },
        { "beyond the list", { { "lfo2target", 40 } }, { { "mod_lfo2_op7pan", 0.5f } } },
        { "last pan", { { "lfo2target", 32 } }, { { "mod_lfo2_op6pan", 0.5f } } },
        { "2.5 rounds to even", { { "lfo2target", 2.5f } }, { { "mod_lfo2_volume", 0.5f } } },
        { "3.5 rounds to even", { { "lfo2target", 3.5f } }, { { "mod_lfo2_position", 0.5f } } },
        { "not a number", { { "lfo2target", nan }, { "lfo2depth", 1 } }, {} },
        { "no legacy pairs", { { "op1level", 0.5f }, { "lfo1division", 3 } }, { { "op1level", 0.5f }, { "lfo1division", 3 } } },
        { "velocity never had one", { { "veltarget", 12 } }, { { "veltarget", 12 } } },
        { "last occurrence wins",
          { { "lfo4target", 12 }, { "lfo4depth", 0.1f }, { "lfo4target", 13 }, { "lfo4depth", 0.2f } },
          { { "mod_lfo4_op2level", 0.2f } } },
        { "an existing depth stays before the migrated one",
          { { "mod_lfo1_op1level", 0.2f }, { "lfo1target", 12 }, { "lfo1depth", 0.9f } },
          { { "mod_lfo1_op1level", 0.2f }, { "mod_lfo1_op1level", 0.9f } } },
        { "others keep their order, migrated ones follow in source order",
          { { "gain", -6 }, { "follower3Target", 5 }, { "env2target", 1 }, { "algorithm", 3 },
            { "mac4target", 33 }, { "relveltarget", 19 }, { "lfo4target", 12 }, { "unison", 2 } },
          { { "gain", -6 }, { "algorithm", 3 }, { "unison", 2 }, { "mod_lfo4_op1level", 0.5f },
            { "mod_env2_pitch", 0.5f }, { "mod_fol3_op1pitch", 0.5f }, { "mod_relvel_op1position", 0.5f },
            { "mod_mac4_op7pan", 0.5f } } },
    };

    for (const auto& c : cases)
    {
        auto values = c.in;
        migrateLegacyModulation (values);
        EXPECT_EQ (values, c.out) << c.name << ": " << describe (values);
    }

    // Every source but velocity has its pair, named by its ID (followers by number).
    for (const auto& source : getModSources())
    {
        // Velocity is left out because "veltarget" is no legacy key: the case above leaves it
        // untouched.
        if (source.kind == ModSource::velocity)
            continue;

        // Followers are keyed "follower", "follower2", "follower3" by index; every other source by
        // its own ID, as in "lfo1" or "env3".
        const auto prefix = source.kind == ModSource::follower
                                ? "follower" + (source.index == 0 ? juce::String() : juce::String (source.index + 1))
                                : source.id;
        // Follower keys are camel-cased ("followerTarget", "follower2Depth"); the others are lower
        // case ("lfo1target").
        const auto suffix = [&source] (const char* word)
        {
            return source.kind == ModSource::follower ? juce::String (word).substring (0, 1).toUpperCase() + juce::String (word).substring (1)
                                                      : juce::String (word);
        };

        // Target 18 is op7level in the table of the first test.
        Values values { { prefix + suffix ("target"), 18 }, { prefix + suffix ("depth"), -0.25f } };
        migrateLegacyModulation (values);
        EXPECT_EQ (values, (Values { { "mod_" + source.id + "_op7level", -0.25f } })) << source.id;
    }
}

TEST (StateMigrations, DivisionsMoveOnlyInFirstVersionFiles)
{
    // Only ids shaped exactly lfo<n>division or op<n>lfoDivision move, by 3 (8 to 11, 0 to 3);
    // rates and ids differing in case or wording stay.
    const Values in { { "lfo3division", 8 }, { "op5lfoDivision", 0 }, { "lfo3rate", 8 }, { "op5lfoRate", 8 },
                      { "op5division", 1 }, { "LFO1division", 1 }, { "lfo1Division", 1 } };
    const Values shifted { { "lfo3division", 11 }, { "op5lfoDivision", 3 }, { "lfo3rate", 8 }, { "op5lfoRate", 8 },
                           { "op5division", 1 }, { "LFO1division", 1 }, { "lfo1Division", 1 } };

    // Version 1 and anything below it, 0 and negatives included, counts as a first-version file.
    for (const int version : { 1, 0, -4 })
    {
        auto values = in;
        migrateLegacySyncDivisions (values, version);
        EXPECT_EQ (values, shifted) << version;
    }

    for (const int version : { 2, 3 })
    {
        auto values = in;
        migrateLegacySyncDivisions (values, version);
        EXPECT_EQ (values, in) << version;
    }
}

TEST (StateMigrations, OlderPresetFilesAreMigratedWhenTheyLoad)
{
    PresetHome home;
    const juce::String values = "<PARAM id=\"lfo1division\" value=\"5\"/><PARAM id=\"lfo1target\" value=\"12\"/>"
                                "<PARAM id=\"lfo1depth\" value=\"0.3\"/>";
    // "New" carries version 2, so its division stays 5; "Old" has no version attribute and is
    // migrated, 5 becoming 8.
    home.write ("New.kovra", "<KovraPreset version=\"2\">" + values + "</KovraPreset>");
    home.write ("Old.kovra", "<KovraPreset>" + values + "</KovraPreset>");

    KovraProcessor processor;
    const auto raw = [&processor] (const char* id) { return processor.parameterTree.getRawParameterValue (id)->load(); };
    const std::pair<const char*, float> cases[] { { "Old", 8.0f }, { "New", 5.0f } };

    for (const auto& [name, division] : cases)
    {
        // User files are numbered after the factory presets, hence the offset added in the
        // loadPreset call.
        const auto index = processor.presetManager.userFiles.indexOf (home.presetFolder().getChildFile (juce::String (name) + ".kovra"));
        ASSERT_GE (index, 0) << name;
        processor.presetManager.loadPreset ((int) processor.presetManager.factory.size() + index);
        EXPECT_EQ (raw ("lfo1division"), division) << name;
        // The modulation pair migrates whatever the file's version.
        EXPECT_EQ (raw ("mod_lfo1_op1level"), 0.3f) << name;
        EXPECT_TRUE (processor.presetManager.unheld.isEmpty()) << name;
    }
}
