#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace dv
{
    namespace hostautomation
    {
        /** A value a parameter reaches at a sample of the coming block. */
        struct TimedPoint
        {
            int sample = 0;     // the sample index within the block where the ramp arrives
            float value = 0.0f; // the parameter's normalised value there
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

        A host's timed points become linear ramps for the coming block. The audio
        callback applies them on a grid of 8 samples, each step holding the ramp's
        value in the middle of the samples it covers, and ends a sub-block wherever
        an applied value changes, so the voices see each value from its sample.
        A change that does not come from the audio thread itself makes the next
        ramp start from the parameter's new value.

        Every write to a parameter, from any thread, raises its dirty flag; once per
        sub-block the audio thread compares the flagged values with those it saw
        last and reports whether one really changed.

        Everything but the listener runs on the audio thread, without locks; the
        segment and group storage is reserved at attach, so nothing allocates.
    */
    class HostAutomation : public juce::AudioProcessorParameter::Listener
    {
    public:
        /** A ramp from the normalised value `from` at sample `start` to `to` at `end`. */
        struct Segment
        {
            int start = 0, end = 0;
            double from = 0.0, to = 0.0;
        };

        /** The consecutive segments one call of add produced. */
        struct Group
        {
            juce::AudioProcessorParameter* parameter = nullptr;
            int index = 0;
            uint64_t firstSegment = 0;
            uint64_t segmentCount = 0;
        };

        /** The most segments a block can hold; a call that would pass it is dropped whole. */
        static constexpr size_t maxSegments = 16384;

        HostAutomation() = default;
        ~HostAutomation() override;

        /** Sizes the per-parameter tables and listens to every parameter. */
        void attach (juce::AudioProcessor& processor, juce::AudioProcessorValueTreeState& tree);

        /** Takes a parameter's timed points for the coming block, in ascending
            sample order, as one group of segments. Audio thread, before the block. */
        void add (juce::AudioProcessorParameter& parameter, const hostautomation::TimedPoint* points, int count);

        /** Applies every ramp that steps at block sample t. */
        void applyAt (int t);

        /** The first sample after t, below end, where an applied value would change; end if none. */
        int cutAfter (int t, int end) const;

        /** Takes the change flags; true when a flagged parameter really changed. */
        bool refreshChanges();

        /** The number the engine works with for a parameter without a raw value. */
        static float engineNumber (const juce::AudioProcessorParameter& parameter);

        /** Empties the block's ramps and counts its samples. */
        void endBlock (int numSamples);

        void parameterValueChanged (int parameterIndex, float newValue) override;
        void parameterGestureChanged (int, bool) override {}

        std::vector<Segment> segments;
        std::vector<Group> groups;
        std::vector<float> rampStart;
        std::vector<float> applied;
        std::vector<bool> known;
        std::unique_ptr<std::atomic<bool>[]> externalChange;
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
        /** Whether the group steps at block sample t; if so, value receives the value it takes. */
        bool stepAt (const Group& group, int t, float& value) const noexcept;
        /** The grid position of block sample t, which may lie outside the block. */
        uint64_t gridPosition (int t) const noexcept;
        bool isGridSample (int t) const noexcept     { return (gridPosition (t) & 7u) == 0; }
        /** The first grid sample after t, or limit when none comes before it. */
        int nextGridSample (int t, int limit) const noexcept;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HostAutomation)
    };
}
