#pragma once

#include <juce_core/juce_core.h>
#include <utility>
#include <vector>

/*  Turning values written by older versions into current ones. States and
    preset files are read into a plain list of (parameter ID, plain value)
    pairs, and these functions rewrite that list in place before any value
    reaches a parameter. Callers run the modulation migration first.
*/

/** The row of getModDestinations() that an old per-source target number chose,
    or -1 for a number of 0 or below. */
int destinationForLegacyTarget (int target);

/** Replaces each source's old target and depth pair by the matching "mod_"
    depth, appended after the other pairs. A list without old pairs is left
    as it is. */
void migrateLegacyModulation (std::vector<std::pair<juce::String, float>>& values);

/** Files of version 1 or lower numbered the LFO tempo divisions three places
    lower; moves them up. Later versions are left alone. */
void migrateLegacySyncDivisions (std::vector<std::pair<juce::String, float>>& values, int version);
