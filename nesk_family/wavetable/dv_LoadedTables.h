#pragma once

namespace dv::wavetable
{
    /**
        One user wavetable slot per operator. The message thread builds and
        publishes tables; the audio thread reads the slot pointers lock-free.

        Placeholder until tables can be imported: every slot plays the built-in
        "User" table.
    */
    class LoadedTables
    {
    public:
        static constexpr int slotCount = 7;

        LoadedTables();
        virtual ~LoadedTables();

        /** The table slot i plays now (acquire load); never null. */
        const Wavetable* get (int slot) const noexcept;

        std::array<std::atomic<const Wavetable*>, slotCount> slots;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoadedTables)
    };
}
