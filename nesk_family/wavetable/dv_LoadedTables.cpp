namespace dv::wavetable
{
LoadedTables::LoadedTables()
{
    const auto* placeholder = &getWavetables()[(size_t) userTableIndex];
    for (auto& slot : slots)
        slot.store (placeholder, std::memory_order_release);
}

LoadedTables::~LoadedTables() = default;

const Wavetable* LoadedTables::get (int slot) const noexcept
{
    return slots[(size_t) juce::jlimit (0, slotCount - 1, slot)].load (std::memory_order_acquire);
}
}
