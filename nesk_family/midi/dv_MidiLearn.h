#pragma once

namespace dv
{
    /**
        Binds MIDI controllers (a controller number on one channel) to parameters.

        The user arms learning in the panel, touches a control, then moves a knob
        on the controller. The audio thread records which controller moved into
        pendingKey; the 50 ms timer turns it into a mapping on the message thread.

        The mappings are kept in the per-user file "MIDI Mappings.xml" (read when
        an instance starts, written only when the user changes a mapping) and as
        a "MIDI_MAPPINGS" child of the parameter tree's state, so that the plug-in
        state carries them.

        The audio thread sees only atomics: armed, pendingParameter, pendingKey
        and the 2048-entry controllerTable (key → parameter index, −1 where
        nothing is mapped), plus parameters and rawValues, which are fixed after
        construction. Everything else is the message thread's.
    */
    class MidiLearn : public juce::AudioProcessorParameter::Listener,
                      public juce::Timer
    {
    public:
        /** One controller assignment. Its key is (channel − 1) × 128 + cc. */
        struct Mapping
        {
            int channel = 1;         // 1 to 16
            int cc = 0;              // 0 to 127
            juce::String parameterID;
        };

        static constexpr int tableSize = 2048;

        static const juce::Identifier mappingsType;   // "MIDI_MAPPINGS"
        static const juce::Identifier mappingType;    // "MAPPING"
        static const juce::Identifier channelProperty, ccProperty, paramProperty;

        /** Listens to every parameter, reads the mappings file, builds the
            controller table (without writing the file) and starts the timer. */
        MidiLearn (juce::AudioProcessor& owner, const juce::String& applicationName,
                   juce::AudioProcessorValueTreeState& tree);

        /** Writes no file. */
        ~MidiLearn() override;

        void parameterValueChanged (int, float) override {}

        /** While armed, the control whose gesture starts becomes the one waiting
            for a controller; one that cannot be learnt leaves none waiting. */
        void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;

        /** Calls completePendingLearn. */
        void timerCallback() override;

        /** The per-user mappings file:
            userApplicationData / "Drelvane" / applicationName / "MIDI Mappings.xml". */
        juce::File defaultsFile() const;

        /** Adds the valid "MAPPING" children of tree to mappings (a later one for
            the same controller replacing an earlier one). Clears nothing and leaves
            the controller table alone: call mappingsChanged afterwards. */
        void readFrom (const juce::ValueTree& tree);

        /** Rebuilds the controller table and the state's "MIDI_MAPPINGS" child from
            mappings, and writes the mappings file when writeFile is true. A failed
            write is reported on stderr. */
        void mappingsChanged (bool writeFile);

        /** Turns the controller recorded for the waiting control into its mapping. */
        void completePendingLearn();

        /** Bars these parameter IDs from learning and drops any mapping to them. */
        void setUnassignable (const juce::StringArray& ids);

        /** "CC 74 (ch 1) → Op 1 Level": the parameter's name (at most 40
            characters) when the tree has it, else its ID. */
        static juce::String describe (const Mapping& mapping, const juce::AudioProcessorValueTreeState& tree);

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
        bool isLearnable (const juce::String& id) const;
        void writeFile (const juce::ValueTree& tree) const;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiLearn)
    };
}
