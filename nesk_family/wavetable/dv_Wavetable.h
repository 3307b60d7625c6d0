#pragma once

namespace dv::wavetable
{
    /** One morphable wavetable: frames of 11 band-limited copies of a 2048-sample
        cycle, each row followed by a guard sample. */
    struct Wavetable
    {
        static constexpr int cycleLength = 2048;
        static constexpr int levels = 11;
        static constexpr int rowLength = cycleLength + 1;
        static constexpr int frameLength = levels * rowLength;

        Wavetable (juce::String tableName, int frameCount);

        juce::String name;
        juce::String section;
        int frames = 1;
        int pitchOffset = 0;
        std::vector<float> samples;
    };

    /** One run of consecutive catalogue entries under one menu heading. */
    struct WavetableSection
    {
        juce::String name;
        int first = 0;
        int count = 0;
    };

    /** The built-in tables, built on the first call. */
    const std::vector<Wavetable>& getWavetables();
    juce::StringArray getWavetableNames();
    const std::vector<WavetableSection>& getWavetableSections();

    /** The catalogue index of the "User" placeholder table. */
    constexpr int userTableIndex = 32;
}
