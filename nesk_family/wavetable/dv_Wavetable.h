#pragma once

namespace dv::wavetable
{
    /** One morphable wavetable: `frames` single cycles, each stored as 11
        band-limited copies (levels) of a 2048-sample cycle. Level m keeps the
        harmonics 1 to 1024 >> m and never a DC component; all levels of a frame
        share one gain. Each row is followed by a copy of its first sample, so an
        interpolating reader never has to wrap. Row (frame f, level m) starts at
        element (f * levels + m) * rowLength of `samples`. */
    struct Wavetable
    {
        static constexpr int cycleLength = 2048;
        static constexpr int levels = 11;
        static constexpr int rowLength = cycleLength + 1;
        static constexpr int frameLength = levels * rowLength;

        Wavetable (juce::String tableName, int frameCount);

        /** The first of the 2049 samples of one row. */
        const float* getRow (int frame, int level) const noexcept
        {
            jassert (frame >= 0 && frame < frames && level >= 0 && level < levels);
            jassert (samples.size() == (size_t) frames * (size_t) frameLength);
            return samples.data() + (size_t) (frame * levels + level) * (size_t) rowLength;
        }

        juce::String name;
        juce::String section;
        int frames = 1;
        int pitchOffset = 0;
        std::vector<float> samples;
    };

    static_assert (Wavetable::frameLength == 22539, "rows of 2049 floats, 11 per frame");

    /** One run of consecutive catalogue entries under one menu heading. */
    struct WavetableSection
    {
        juce::String name;
        int first = 0;
        int count = 0;
    };

    /** The built-in tables, built on the first call from any thread and never
        changed afterwards. Their order is the value list of the "wave" choices. */
    const std::vector<Wavetable>& getWavetables();

    /** The names of the built-in tables in catalogue order. */
    juce::StringArray getWavetableNames();

    /** The runs of neighbouring tables that share a menu section. */
    const std::vector<WavetableSection>& getWavetableSections();

    /** Computes a fresh catalogue. The program uses getWavetables(), which calls
        this once; a second call gives identical tables. */
    std::vector<Wavetable> buildTables();

    /** How many catalogues buildTables() has computed in this process: one in
        the running program, however many threads asked first. */
    int getCatalogueBuildCount() noexcept;

    /** Number of built-in tables. */
    constexpr int builtInTableCount = 39;

    /** The catalogue index of the "User" placeholder table. */
    constexpr int userTableIndex = 32;
}
