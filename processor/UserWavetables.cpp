#include "UserWavetables.h"

UserWavetables::UserWavetables (juce::AudioProcessorValueTreeState& tree)
    : parameters (tree)
{
}
