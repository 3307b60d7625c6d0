#include "StateMigrations.h"
#include "../engine/ModulationTables.h"

#include <cmath>
#include <unordered_map>

int destinationForLegacyTarget (int target)
{
    if (target <= 0)
        return -1;

    // The old numbering: four global destinations, then pitch, level and
    // position of operators 1 to 7, the global pan and the operators' pans.
    int kind = 0, index = -1;

    if (target <= 4)        kind = target;
    else if (target <= 11)  { kind = ModDestination::operatorPitch;    index = target - 5; }
    else if (target <= 18)  { kind = ModDestination::operatorLevel;    index = target - 12; }
    else if (target <= 25)  { kind = ModDestination::operatorPosition; index = target - 19; }
    else if (target == 26)  kind = ModDestination::allPan;
    else                    { kind = ModDestination::operatorPan;      index = juce::jmin (target - 27, 6); }

    const auto& destinations = getModDestinations();
    for (size_t row = 0; row < destinations.size(); ++row)
        if (destinations[row].kind == kind && destinations[row].index == index)
            return (int) row;

    return -1;
}

namespace
{
    /** An old target value as a whole number, halves to even; anything that is
        not a number chooses no destination. */
    int legacyTargetNumber (float value)
    {
        if (std::isnan (value))
            return 0;

        const auto held = juce::jlimit (-1.0, 1000.0, (double) value);
        auto rounded = std::floor (held + 0.5);
        if (rounded - held == 0.5 && std::fmod (rounded, 2.0) != 0.0)
            rounded -= 1.0;
        return (int) rounded;
    }
}

void migrateLegacyModulation (std::vector<std::pair<juce::String, float>>& values)
{
    struct Legacy
    {
        juce::String targetId, depthId;
        const ModSource* source;
        const float* target = nullptr;
        const float* depth = nullptr;
    };

    std::vector<Legacy> legacy;
    for (const auto& source : getModSources())
    {
        // Velocity was never a legacy source.
        if (source.kind == ModSource::velocity)
            continue;

        if (source.kind == ModSource::follower)
        {
            const auto prefix = "follower" + (source.index == 0 ? juce::String() : juce::String (source.index + 1));
            legacy.push_back ({ prefix + "Target", prefix + "Depth", &source });
        }
        else
        {
            legacy.push_back ({ source.id + "target", source.id + "depth", &source });
        }
    }

    // Each legacy ID to its record and whether it is the target: one pass over
    // the values finds them all, however many values a file holds.
    std::unordered_map<juce::String, std::pair<size_t, bool>> legacyIds;
    for (size_t r = 0; r < legacy.size(); ++r)
    {
        legacyIds.emplace (legacy[r].targetId, std::make_pair (r, true));
        legacyIds.emplace (legacy[r].depthId, std::make_pair (r, false));
    }

    bool found = false;

    // The last pair of an ID counts.
    for (const auto& [id, value] : values)
    {
        if (const auto known = legacyIds.find (id); known != legacyIds.end())
        {
            auto& record = legacy[known->second.first];
            (known->second.second ? record.target : record.depth) = &value;
            found = true;
        }
    }

    if (! found)
        return;

    std::vector<std::pair<juce::String, float>> migrated;

    for (const auto& record : legacy)
    {
        if (record.target == nullptr)
            continue;

        const auto row = destinationForLegacyTarget (legacyTargetNumber (*record.target));
        if (row >= 0)
            migrated.emplace_back ("mod_" + record.source->id + "_" + getModDestinations()[(size_t) row].id,
                                   record.depth != nullptr ? *record.depth : 0.5f);
    }

    values.erase (std::remove_if (values.begin(), values.end(), [&legacyIds] (const auto& pair)
                                  {
                                      return legacyIds.count (pair.first) != 0;
                                  }),
                  values.end());

    values.insert (values.end(), migrated.begin(), migrated.end());
}

void migrateLegacySyncDivisions (std::vector<std::pair<juce::String, float>>& values, int version)
{
    if (version > 1)
        return;

    for (auto& [id, value] : values)
        if ((id.startsWith ("lfo") && id.endsWith ("division")) || (id.startsWith ("op") && id.endsWith ("lfoDivision")))
            value += 3.0f;
}
