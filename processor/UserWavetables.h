#pragma once

#include <nesk_family/nesk_family.h>

/** The instrument's user wavetable slots, one per operator. */
class UserWavetables : public dv::wavetable::LoadedTables
{
public:
    // Placeholder until tables can be imported: the frame limit and the tree
    // that will list the loaded tables are kept for it, unused yet.
    static constexpr int maxFrames = 64;

    explicit UserWavetables (juce::AudioProcessorValueTreeState& tree);

private:
    juce::AudioProcessorValueTreeState& parameters;
};
