/*
 * Sets up the loaded-tables store with seven user slots, one per operator, of up to 64 frames
 * each. A slot counts as in use when its operator's wave parameter rounds to the user table index.
 */
#include "UserWavetables.h"

UserWavetables::UserWavetables (juce::AudioProcessorValueTreeState& tree)
    : LoadedTables (tree, config())
{
}

dv::wavetable::LoadedTables::Config UserWavetables::config()
{
    Config c;
    c.slotCount = 7;
    c.maxFrames = 64;
    c.treeType = "USER_WAVETABLES";
    c.entryType = "TABLE";
    c.presetTag = "USERWAVE";
    c.slotProperty = "op";
    c.inUse = slotInUse;
    return c;
}

bool UserWavetables::slotInUse (const juce::AudioProcessorValueTreeState& tree, int slot)
{
    // Slots count from 0 and parameter IDs count operators from 1, so slot 0 reads "op1wave".
    const auto* wave = tree.getRawParameterValue ("op" + juce::String (slot + 1) + "wave");
    jassert (wave != nullptr);
    return wave != nullptr && std::nearbyint (wave->load()) == (float) dv::wavetable::userTableIndex;
}
