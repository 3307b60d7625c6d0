#pragma once

namespace dv
{
    /**
        Binds MIDI controllers (a controller number on one channel) to parameters.
        The message thread owns the mappings; the audio thread reads only the
        lock-free controller table.

        Placeholder until learning and the saved mappings are built: the mappings
        start empty, and the timer and gestures complete nothing yet.
    */
    class MidiLearn : public juce::AudioProcessorParameter::Listener,
                      public juce::Timer
    {
    public:
        struct Mapping
        {
            int channel = 1;
            int cc = 0;
            juce::String parameterID;
        };

        static constexpr int tableSize = 2048;

        MidiLearn (juce::AudioProcessor& owner, const juce::String& applicationName,
                   juce::AudioProcessorValueTreeState& tree);
        ~MidiLearn() override;

        void parameterValueChanged (int, float) override {}
        void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;
        void timerCallback() override;

        /** Bars these parameter IDs from learning and drops any mapping to them. */
        void setUnassignable (const juce::StringArray& ids);

        /** Makes the audio thread's table match the mappings. */
        void rebuildControllerTable();

        juce::AudioProcessor& processor;
        juce::String applicationName;
        juce::AudioProcessorValueTreeState& parameterTree;
        juce::Array<juce::AudioProcessorParameter*> parameters;
        std::vector<std::atomic<float>*> rawValues;
        std::map<int, juce::String> mappings;
        std::array<std::atomic<int>, tableSize> controllerTable;
        std::atomic<bool> armed { false };
        std::atomic<int> pendingParameter { -1 };
        std::atomic<int> pendingKey { -1 };
        juce::String statusText;
        juce::StringArray unassignable;
        uint32_t statusTime = 0;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiLearn)
    };
}
