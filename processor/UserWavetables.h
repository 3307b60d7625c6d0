#pragma once

#include <nesk_family/nesk_family.h>

/** The instrument's user wavetable slots, one per operator. */
class UserWavetables : public dv::wavetable::LoadedTables
{
public:
    static constexpr int maxFrames = 64;

    explicit UserWavetables (juce::AudioProcessorValueTreeState& tree);

private:
    juce::AudioProcessorValueTreeState& parameters;
};
