#pragma once

namespace dv::wavetable
{
    /** A rendered table made from user frames, or nothing when the frames are
        unusable (no frames, fewer samples than the frames need). 16-bit frames
        start at the first frame's upward zero crossing and are matched in
        loudness; prepared frames are used as stored. Message thread. */
    std::unique_ptr<Wavetable> buildWavetable (const WavetableFrames& frames);

    /**
        The user wavetable slots: each slot is the table one operator plays when
        its wave is "User". The message thread builds a table whole, publishes it
        with a release store and keeps the replaced one for more than three
        seconds before deleting it, so that the audio thread, which takes a slot
        with one acquire load per block, never waits and never sees a table go.

        The loaded tables are listed in the parameter state under `treeType`, so
        that they are saved with the plug-in state and copied into presets.
    */
    class LoadedTables : public juce::Timer
    {
    public:
        struct Config
        {
            int slotCount = 1;
            int maxFrames = 64;
            juce::Identifier treeType;
            juce::Identifier entryType;
            juce::String presetTag;
            juce::String slotProperty;
            std::function<bool (const juce::AudioProcessorValueTreeState&, int)> inUse;
        };

        /** How long a replaced table is kept at least, and how often the list is swept. */
        static constexpr juce::uint32 keepMilliseconds = 3000;
        static constexpr int sweepMilliseconds = 1000;

        LoadedTables (juce::AudioProcessorValueTreeState& state, Config configToUse);
        ~LoadedTables() override;

        /** Makes the table built from `frames` the slot's table and retires the one it
            had; unusable frames change nothing. With writeTree, the slot's entry in
            the slot tree is rewritten too. Message thread. */
        void set (int slot, const WavetableFrames& frames, bool writeTree);

        /** Puts a slot that holds a loaded table back on the built-in "User" table
            and retires the loaded one; a slot already there is left alone.
            Message thread. */
        void returnToBuiltIn (int slot);

        /** Reads one entry of the slot tree; false when it is unusable. Its texts
            come without control characters, and details the guarded reader turns
            away are left out. */
        bool fromTree (const juce::ValueTree& entry, WavetableFrames& frames) const;

        /** Stores in an entry the texts that fromTree read from it (name, family,
            author, comment, details) where they read differently, so that the slot
            tree keeps what the slot shows. Message thread. */
        void keepAsRead (juce::ValueTree entry, const WavetableFrames& frames);

        /** The slot an entry names in its slotProperty: a number, or text that starts
            with one (after spaces and a sign); -1 when it is absent or names none. */
        int slotOf (const juce::ValueTree& entry) const;

        /** Takes a replaced table and deletes it once keepMilliseconds have passed. */
        void retire (std::unique_ptr<Wavetable> table);

        /** Deletes the retired tables older than keepMilliseconds; stops when none wait. */
        void timerCallback() override;

        /** The table a slot plays (acquire load); never null. Audio thread safe. */
        const Wavetable* get (int slot) const noexcept
        {
            return slotTables[(size_t) juce::jlimit (0, config.slotCount - 1, slot)].load (std::memory_order_acquire);
        }

        juce::AudioProcessorValueTreeState& parameterState;
        const Config config;
        std::vector<std::unique_ptr<Wavetable>> owners;

        // The panel's record of its last import; nothing here reads it.
        int lastStatus = 0;
        int lastBuiltIn = -1;
        TableInfo lastInfo;
        juce::String lastNotice;

        std::unique_ptr<std::atomic<const Wavetable*>[]> slotTables;
        std::atomic<int> changeCount { 0 };
        juce::CriticalSection retiredLock;
        std::vector<std::pair<std::unique_ptr<Wavetable>, juce::uint32>> retired;

        /** The millisecond clock that stamps and sweeps retired tables. */
        std::function<juce::uint32()> millisecondCounter { [] { return juce::Time::getMillisecondCounter(); } };

    private:
        void writeEntry (int slot, const WavetableFrames& frames);

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoadedTables)
    };
}
