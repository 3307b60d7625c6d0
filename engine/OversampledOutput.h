#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** Where the voices render: the host buffer at 1x, or this stereo buffer at
    the oversampled rate. */
struct OversampledOutput
{
    int factor = 1;
    juce::AudioBuffer<float> buffer;
};
