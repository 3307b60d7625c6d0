#include "EnvelopeFollower.h"

EnvelopeFollower::EnvelopeFollower()
{
    setFilter (1000.0, 0.70710677);
}

juce::String EnvelopeFollower::idPrefix (int followerIndex)
{
    return followerIndex == 0 ? juce::String ("follower") : "follower" + juce::String (followerIndex + 1);
}

void EnvelopeFollower::attach (juce::AudioProcessorValueTreeState& tree, int followerIndex)
{
    index = followerIndex;
    const auto prefix = idPrefix (followerIndex);
    sourceParameter = tree.getRawParameterValue (prefix + "Source");
    filterParameter = tree.getRawParameterValue (prefix + "Filter");
    freqParameter = tree.getRawParameterValue (prefix + "Freq");
    gainParameter = tree.getRawParameterValue (prefix + "Gain");
    attackParameter = tree.getRawParameterValue (prefix + "Attack");
    releaseParameter = tree.getRawParameterValue (prefix + "Release");
}

void EnvelopeFollower::prepare (double newRate)
{
    sampleRate = newRate;
    std::memset (state, 0, sizeof (state));
    setFilter (frequency, q);
    level = 0.0f;
}

void EnvelopeFollower::setFilter (double newFrequency, double quality)
{
    frequency = newFrequency;
    q = quality;
    g = std::tan (juce::MathConstants<double>::pi * frequency / sampleRate);
    k = 1.0 / q;
    h = 1.0 / (1.0 + k * g + g * g);
}

float EnvelopeFollower::process (const float* const*, int, float* output, int numSamples,
                                 const dv::follower::Settings&)
{
    if (output != nullptr && numSamples > 0)
        std::fill (output, output + numSamples, 0.0f);
    inputLevel.store (0.0f);
    outputLevel.store (0.0f);
    return 0.0f;
}
