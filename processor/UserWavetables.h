#pragma once

#include <nesk_family/nesk_family_core.h>

/** The instrument's user wavetable slots: one per operator, listed in the
    parameter state as "USER_WAVETABLES" so that they travel with the plug-in
    state and, while their operator plays "User", with presets. */
class UserWavetables : public dv::wavetable::LoadedTables
{
public:
    explicit UserWavetables (juce::AudioProcessorValueTreeState& tree);

    static Config config();

    /** Whether slot's operator (0 to 6) plays its user table: its "wave" rounds to "User". */
    static bool slotInUse (const juce::AudioProcessorValueTreeState& tree, int slot);
};
