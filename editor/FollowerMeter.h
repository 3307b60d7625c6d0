#pragma once

#include <nesk_family/nesk_family.h>

class EnvelopeFollower;

/**
    A follower's two level bars: what it hears ("IN", after its filter, on a
    -60 to 0 dB scale with a falling hold) and what it sends ("OUT"). When its
    input has been silent for two seconds it says so over the IN bar. Reads the
    levels the audio thread publishes; takes no clicks.
*/
class FollowerMeter : public juce::Component,
                      public juce::Timer,
                      public ui::Poller
{
public:
    explicit FollowerMeter (const EnvelopeFollower& follower);
    ~FollowerMeter() override;

    void paint (juce::Graphics&) override;
    void timerCallback() override;
    /** Rests with the window; woken, it catches up at once. */
    void restingChanged() override;

    /** One tick at a millisecond counter reading: notes input, works out the silence
        and repaints. The timer calls it with the present count. */
    void tick (juce::uint32 now);

    static constexpr int intervalMs = 33;
    static constexpr juce::uint32 silenceMs = 2000;
    static constexpr float heardLevel = 0.001f;
    /** How far the drawn input falls per paint, of the bar's length. */
    static constexpr float inputFall = 0.02f;

    static const juce::String noInputText;

    /** The input as drawn, 0 to 1. */
    float shownInput = 0.0f;
    juce::uint32 lastHeard = 0;
    bool silent = false;

private:
    void paintBar (juce::Graphics&, const juce::String& label, juce::Rectangle<float> area, juce::Colour colour,
                   float value, bool input) const;

    const EnvelopeFollower& follower;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FollowerMeter)
};
