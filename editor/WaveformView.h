#pragma once

#include <nesk_family/nesk_family.h>

class UserWavetables;

/**
    A small screen showing the frame an operator reads: its wavetable (the
    operator's own user table when the wave is "User") at its position, morphed
    between neighbouring frames. It takes no clicks. Its owner calls refresh()
    on its timer; the view repaints only when the wave, the position or the user
    tables changed.
*/
class WaveformView : public juce::Component
{
public:
    WaveformView (UserWavetables& tables, juce::AudioProcessorValueTreeState& parameters, int index);
    ~WaveformView() override;

    /** Re-reads the wave, the position and the user tables' change count;
        repaints when any differs from what was drawn. */
    void refresh();

    void paint (juce::Graphics&) override;

private:
    UserWavetables& tables;
    const int index;
    std::atomic<float>* wave;
    std::atomic<float>* position;
    int shownWave = -1;
    int shownGeneration = -1;
    float shownPosition = -1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformView)
};
