/*
 * Builds the modulation source, destination and algorithm tables, each once on first call inside a
 * function-local static, counting each build in a shared atomic. Source and destination entries
 * take their IDs, names and indexes from loops over numbered instruments, so an ID such as
 * "op3level" is assembled from a prefix, a number and a suffix. Algorithms are written as 1-based
 * modulator-to-carrier edges and carrier lists, then turned into 0-based flag arrays;
 * getAlgorithmNames numbers them from 1 for display.
 */
#include "ModulationTables.h"

// ID and name arrays run in parallel, and the position in them is what destinations store as their
// stage.
const std::array<const char*, 7> modEnvStageIds { "delay", "attack", "hold", "decay", "sustain", "release", "off" };
const std::array<const char*, 7> modEnvStageNames { "Delay", "Attack", "Hold/On", "Decay", "Sustain", "Release", "Off" };
const std::array<const char*, 4> opEnvStageIds { "envattack", "envdecay", "envsuson", "envreloff" };
const std::array<const char*, 4> opEnvStageNames { "Attack", "Decay", "Sus/On", "Rel/Off" };

namespace
{
    // A function-local static initialises only once, even with several threads calling, so each
    // table adds one here at most and the count never passes three.
    std::atomic<int> tableBuilds { 0 };
}

int getModulationTableBuildCount() noexcept
{
    return tableBuilds.load();
}

const std::vector<ModSource>& getModSources()
{
    // LFOs 1 to 4, envelopes 1 to 4, followers 1 to 3, six performance sources and macros 1 to 4:
    // 21 entries, index being the zero-based number; joystick X and Y differ only by index 0 and
    // 1.
    static const std::vector<ModSource> sources = []
    {
        ++tableBuilds;
        std::vector<ModSource> s;
        for (int n = 1; n <= 4; ++n)
            s.push_back ({ "lfo" + juce::String (n), "LFO " + juce::String (n), ModSource::globalLfo, n - 1 });
        for (int n = 1; n <= 4; ++n)
            s.push_back ({ "env" + juce::String (n), "Env " + juce::String (n), ModSource::modEnvelope, n - 1 });
        for (int n = 1; n <= 3; ++n)
            s.push_back ({ "fol" + juce::String (n), "Follower " + juce::String (n), ModSource::follower, n - 1 });
        s.push_back ({ "vel", "Velocity", ModSource::velocity, 0 });
        s.push_back ({ "relvel", "Release Vel", ModSource::releaseVelocity, 0 });
        s.push_back ({ "at", "Aftertouch", ModSource::aftertouch, 0 });
        s.push_back ({ "slide", "Slide (CC 74)", ModSource::slide, 0 });
        s.push_back ({ "joyx", "Joystick X", ModSource::joystick, 0 });
        s.push_back ({ "joyy", "Joystick Y", ModSource::joystick, 1 });
        for (int n = 1; n <= 4; ++n)
            s.push_back ({ "mac" + juce::String (n), "Macro " + juce::String (n), ModSource::macro, n - 1 });
        return s;
    }();
    return sources;
}

const std::vector<ModDestination>& getModDestinations()
{
    static const std::vector<ModDestination> destinations = []
    {
        ++tableBuilds;
        std::vector<ModDestination> d;
        // Fields in order: id, display name, short label, kind, zero-based index, group heading,
        // page and stage.
        auto add = [&d] (juce::String id, juce::String name, juce::String label, int kind, int index,
                         juce::String group, int page, int stage)
        {
            d.push_back ({ std::move (id), std::move (name), std::move (label), kind, index, std::move (group), page, stage });
        };

        // Whole-voice destinations have no instrument or stage (both -1) and sit on page 0 under
        // ALL.
        add ("pitch", "Pitch (all)", "Pitch", ModDestination::allPitch, -1, "ALL", 0, -1);
        add ("volume", "Volume", "Volume", ModDestination::volume, -1, "ALL", 0, -1);
        add ("feedback", "Feedback", "Feedback", ModDestination::feedback, -1, "ALL", 0, -1);
        add ("position", "Position (all)", "Position", ModDestination::allPosition, -1, "ALL", 0, -1);
        add ("pan", "Pan (all)", "Pan", ModDestination::allPan, -1, "ALL", 0, -1);

        const std::pair<const char*, int> operatorEntries[] {
            { "Pitch", ModDestination::operatorPitch }, { "Level", ModDestination::operatorLevel },
            { "Position", ModDestination::operatorPosition }, { "Pan", ModDestination::operatorPan }
        };

        // Seven operators times four entries; the ID lower-cases the label, so operator 3's level
        // becomes "op3level" under "OP 3".
        for (int n = 1; n <= 7; ++n)
            for (const auto& [label, kind] : operatorEntries)
                add ("op" + juce::String (n) + juce::String (label).toLowerCase(),
                     "Op " + juce::String (n) + " " + label, label, kind, n - 1, "OP " + juce::String (n), 0, -1);

        for (int n = 1; n <= 4; ++n)
        {
            const auto lfo = "LFO " + juce::String (n);
            add ("lfo" + juce::String (n) + "rate", lfo + " Rate", "Rate", ModDestination::lfoRate, n - 1, lfo, 1, -1);
            add ("lfo" + juce::String (n) + "depth", lfo + " Depth", "Depth", ModDestination::lfoDepth, n - 1, lfo, 1, -1);
        }

        for (int n = 1; n <= 7; ++n)
        {
            const auto op = "Op " + juce::String (n);
            const auto group = "OP " + juce::String (n) + " LFO";
            add ("op" + juce::String (n) + "lforate", op + " LFO Rate", "Rate", ModDestination::operatorLfoRate, n - 1, group, 1, -1);
            add ("op" + juce::String (n) + "lfodepth", op + " LFO Depth", "Depth", ModDestination::operatorLfoDepth, n - 1, group, 1, -1);
        }

        // Envelope stages go on page 2 and operator envelope stages on page 3; "env2decay" gets
        // index 1 and stage 3, its position in modEnvStageIds. With the LFO entries on page 1 the
        // list holds 111 destinations.
        for (int n = 1; n <= 4; ++n)
            for (int k = 0; k < (int) modEnvStageIds.size(); ++k)
                add ("env" + juce::String (n) + modEnvStageIds[(size_t) k],
                     "Env " + juce::String (n) + " " + modEnvStageNames[(size_t) k],
                     modEnvStageNames[(size_t) k], ModDestination::modEnvStage, n - 1, "ENV " + juce::String (n), 2, k);

        for (int n = 1; n <= 7; ++n)
            for (int k = 0; k < (int) opEnvStageIds.size(); ++k)
                add ("op" + juce::String (n) + opEnvStageIds[(size_t) k],
                     "Op " + juce::String (n) + " Env " + opEnvStageNames[(size_t) k],
                     opEnvStageNames[(size_t) k], ModDestination::opEnvStage, n - 1, "OP " + juce::String (n) + " ENV", 3, k);

        return d;
    }();
    return destinations;
}

const std::vector<Algorithm>& getAlgorithms()
{
    struct Def
    {
        const char* name;
        std::vector<std::pair<int, int>> edges;
        std::vector<int> carriers;
    };

    static const std::vector<Algorithm> algorithms = []
    {
        ++tableBuilds;
        // Each edge is {modulator, carrier} in 1-based operator numbers: in "Stack" operator 7
        // drives 6, on down to 2 driving 1, and only operator 1 is heard; "Additive" has no edges
        // and all seven carriers.
        const Def defs[] {
            { "Stack", { { 7, 6 }, { 6, 5 }, { 5, 4 }, { 4, 3 }, { 3, 2 }, { 2, 1 } }, { 1 } },
            { "4 + 3 Stacks", { { 4, 3 }, { 3, 2 }, { 2, 1 }, { 7, 6 }, { 6, 5 } }, { 1, 5 } },
            { "3 + 2 + 2 Stacks", { { 3, 2 }, { 2, 1 }, { 5, 4 }, { 7, 6 } }, { 1, 4, 6 } },
            { "Pairs + Sine", { { 2, 1 }, { 4, 3 }, { 6, 5 } }, { 1, 3, 5, 7 } },
            { "Six Into One", { { 2, 1 }, { 3, 1 }, { 4, 1 }, { 5, 1 }, { 6, 1 }, { 7, 1 } }, { 1 } },
            { "Two Chains Into 1", { { 4, 3 }, { 3, 2 }, { 2, 1 }, { 7, 6 }, { 6, 5 }, { 5, 1 } }, { 1 } },
            { "Stack Feeds Three", { { 7, 6 }, { 6, 5 }, { 5, 4 }, { 4, 3 }, { 4, 2 }, { 4, 1 } }, { 1, 2, 3 } },
            { "One Into Six", { { 7, 1 }, { 7, 2 }, { 7, 3 }, { 7, 4 }, { 7, 5 }, { 7, 6 } }, { 1, 2, 3, 4, 5, 6 } },
            { "5 Stack + Pair", { { 5, 4 }, { 4, 3 }, { 3, 2 }, { 2, 1 }, { 7, 6 } }, { 1, 6 } },
            { "Twin Branches", { { 3, 1 }, { 2, 1 }, { 6, 4 }, { 5, 4 } }, { 1, 4, 7 } },
            { "Binary Tree", { { 4, 2 }, { 5, 2 }, { 6, 3 }, { 7, 3 }, { 2, 1 }, { 3, 1 } }, { 1 } },
            { "Additive", {}, { 1, 2, 3, 4, 5, 6, 7 } },
        };

        std::vector<Algorithm> result;
        for (const auto& def : defs)
        {
            Algorithm a;
            a.name = def.name;
            for (const auto& [m, c] : def.edges)
                a.connects[m - 1][c - 1] = 1;
            for (auto c : def.carriers)
            {
                a.carrier[c - 1] = 1;
                ++a.carrierCount;
            }
            result.push_back (a);
        }
        return result;
    }();
    return algorithms;
}

juce::StringArray getAlgorithmNames()
{
    juce::StringArray names;
    int number = 1;
    for (const auto& algorithm : getAlgorithms())
        names.add (juce::String (number++) + ". " + algorithm.name);
    return names;
}
