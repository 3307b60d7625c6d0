#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace dv
{
    namespace hostautomation
    {
        /** A value a parameter reaches at a sample of the coming block. */
        struct TimedPoint
        {
            int sample = 0;
            float value = 0.0f;
        };

        /** What a host wrapper with sample-accurate automation talks to. */
        class Receiver
        {
        public:
            virtual ~Receiver() = default;
            virtual void hostParameterPoints (juce::AudioProcessorParameter& parameter,
                                              const TimedPoint* points, int count) = 0;
        };
    }

    /** True on a thread while it writes a parameter on the audio thread's own
        behalf (learnt controllers, automation), so listeners can tell those
        writes from changes made elsewhere. */
    bool& settingOwnParameter() noexcept;

    /**
        Sample-accurate host automation, and the processor's watch on parameter
        changes from every origin.
    */
    class HostAutomation : public juce::AudioProcessorParameter::Listener
    {
    public:
        struct Segment
        {
            int start = 0, end = 0;
            double from = 0.0, to = 0.0;
        };

        HostAutomation() = default;
        ~HostAutomation() override;

        /** Sizes the per-parameter tables and listens to every parameter. */
        void attach (juce::AudioProcessor& processor, juce::AudioProcessorValueTreeState& tree);

        /** Takes a parameter's timed points for the coming block.
            Not built yet: drops the points; parameters move only by their ordinary value changes. */
        void add (juce::AudioProcessorParameter& parameter, const hostautomation::TimedPoint* points, int count);

        /** Applies every ramp that steps at block sample t.
            Not built yet: there are no ramps, so it does nothing. */
        void applyAt (int t);

        /** The first sample after t, below end, where an applied value would change; end if none.
            Not built yet: always end, so automation never cuts a sub-block. */
        int cutAfter (int t, int end);

        /** Takes the change flags; true when a flagged parameter really changed. */
        bool refreshChanges();

        /** The number the engine works with for a parameter without a raw value. */
        static float engineNumber (const juce::AudioProcessorParameter& parameter);

        /** Empties the block's ramps and counts its samples. */
        void endBlock (int numSamples);

        void parameterValueChanged (int parameterIndex, float newValue) override;
        void parameterGestureChanged (int, bool) override {}

        std::vector<Segment> segments;
        std::vector<juce::AudioProcessorParameter*> parameters;
        std::unique_ptr<std::atomic<bool>[]> dirty;
        std::atomic<bool> anyDirty { false };
        std::vector<float> snapshot;
        std::vector<std::atomic<float>*> rawValues;
        juce::int64 gridOrigin = 0;
        juce::int64 sampleCounter = 0;
        bool usePositions = false;
        const juce::int64* positions = nullptr;
        int positionCount = 0;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HostAutomation)
    };
}
