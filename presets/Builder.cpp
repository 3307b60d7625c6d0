/*
 * Implements the chained preset writer. Each method turns its arguments into parameter IDs and
 * passes values to set, which appends them to preset.values. Operator fields get IDs like
 * "op3ratio". lfo and env build an "lfo1" or "env1" prefix and pass their depth to route. route
 * maps an old-style target number to a destination row and writes "mod_<source>_<destination>"
 * through pin.
 */
#include "Builder.h"
#include "../engine/ModulationTables.h"
#include "../processor/StateMigrations.h"

namespace factory
{
Builder::Builder (const juce::String& name)
{
    preset.name = name;
}

Builder& Builder::algorithm (int number)
{
    // The shown number counts from 1 but the stored choice counts from 0, so algorithm (5) writes
    // 4.
    return set ("algorithm", (float) (number - 1));
}

Builder& Builder::gain (float decibels)
{
    return set ("gain", decibels);
}

Builder& Builder::op (int i, float ratio, float level, float attack, float decay, float sustain, float release)
{
    return set (id (i, "ratio"), ratio)
          .set (id (i, "level"), level)
          .set (id (i, "attack"), attack)
          .set (id (i, "decay"), decay)
          .set (id (i, "sustain"), sustain)
          .set (id (i, "release"), release);
}

Builder& Builder::mute (std::initializer_list<int> operators)
{
    // An empty list appends nothing.
    for (auto i : operators)
        set (id (i, "level"), 0.0f);
    return *this;
}

Builder& Builder::pan (int i, float pan)
{
    return set (id (i, "pan"), pan);
}

Builder& Builder::wave (int i, Wave w, float position)
{
    return set (id (i, "wave"), (float) w).set (id (i, "position"), position);
}

Builder& Builder::lfo (int n, Shape shape, int target, float rate, float depth)
{
    const auto prefix = numbered ("lfo", n);
    return set (prefix + "shape", (float) shape)
          .set (prefix + "rate", rate)
          .route (prefix, target, depth);
}

Builder& Builder::env (int n, Mode mode, int target, float depth, float delay, float attack,
                       float hold, float decay, float sustain, float release)
{
    const auto prefix = numbered ("env", n);
    return set (prefix + "mode", (float) mode)
          .set (prefix + "delay", delay)
          .set (prefix + "attack", attack)
          .set (prefix + "hold", hold)
          .set (prefix + "decay", decay)
          .set (prefix + "sustain", sustain)
          .set (prefix + "release", release)
          .route (prefix, target, depth);
}

Builder& Builder::pin (const juce::String& source, const juce::String& destination, float depth)
{
    return set ("mod_" + source + "_" + destination, depth);
}

Builder& Builder::route (const juce::String& source, int target, float depth)
{
    const auto row = destinationForLegacyTarget (target);
    // A negative row means the target number chooses no destination, so no pair is appended.
    if (row < 0)
        return *this;

    for (const auto& s : getModSources())
        if (s.id == source)
            return pin (s.id, getModDestinations()[(size_t) row].id, depth);

    return *this;
}

Builder& Builder::set (const juce::String& parameterId, float value)
{
    // A repeated ID is appended again, never replaced.
    preset.values.emplace_back (parameterId, value);
    return *this;
}

juce::String Builder::id (int i, const char* name)
{
    // id (3, "ratio") gives "op3ratio".
    return "op" + juce::String (i) + name;
}

juce::String Builder::numbered (const char* prefix, int n)
{
    // The number is added as one character code, so numbered ("env", 2) gives "env2".
    return juce::String (prefix) + (juce::juce_wchar) ('0' + n);
}
}
