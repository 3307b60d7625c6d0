namespace dv::wavetable
{
Wavetable::Wavetable (juce::String tableName, int frameCount)
    : name (std::move (tableName)), frames (frameCount),
      samples ((size_t) frameCount * (size_t) frameLength, 0.0f)
{
}

namespace
{
    struct CatalogueEntry
    {
        const char* name;
        const char* section;
        int frames;
        int pitchOffset;
    };

    const CatalogueEntry catalogue[] = {
        { "Basic", "Classic", 4, 0 }, { "Pulse", "Classic", 8, 0 }, { "Bright", "Classic", 8, 0 },
        { "Hollow", "Classic", 8, 0 }, { "Vowel", "Classic", 5, 0 }, { "Organ", "Classic", 5, 0 },
        { "Sync", "Classic", 8, 0 }, { "Fold", "Classic", 8, 0 },
        { "Skew Sine", "Analogue", 8, 0 }, { "Round Saw", "Analogue", 8, 0 }, { "Soft Tri", "Analogue", 8, 0 },
        { "Slope Pulse", "Analogue", 8, 0 }, { "Sag Square", "Analogue", 8, 0 }, { "Shark Fin", "Analogue", 8, 0 },
        { "Warm Sine", "Analogue", 8, 0 }, { "Charge Ramp", "Analogue", 8, 0 },
        { "Half Sine", "FM Chip", 1, 0 }, { "Rect Sine", "FM Chip", 1, 0 }, { "Quarter Pulse", "FM Chip", 1, 0 },
        { "Alt Sine", "FM Chip", 1, 0 }, { "Camel Sine", "FM Chip", 1, 0 }, { "Log Square", "FM Chip", 1, 0 },
        { "Pinch Sine", "FM Chip", 8, 0 }, { "Chip Morph", "FM Chip", 8, 0 },
        { "Stepped Saw", "Digital", 8, 0 }, { "Stepped Sine", "Digital", 8, 0 }, { "Crushed Sine", "Digital", 8, 0 },
        { "Formant Scan", "Digital", 16, 0 }, { "Digi Vox", "Digital", 5, 0 }, { "Step Pulse", "Digital", 8, 0 },
        { "Glass Bits", "Digital", 8, 0 }, { "Data Scan", "Digital", 8, 0 },
        { "User", "User", 1, 0 },
        { "Tonewheel 888", "Organ", 1, -12 }, { "Drawbar Sweep", "Organ", 8, -12 },
        { "Divide-Down Mellow", "Organ", 1, -12 }, { "Divide-Down Bright", "Organ", 1, -12 },
        { "Combo Reed", "Organ", 1, -12 }, { "Combo Flute", "Organ", 1, -12 },
    };
}

const std::vector<Wavetable>& getWavetables()
{
    // Placeholder content: every frame is a sine until the recipes are in.
    static const std::vector<Wavetable> tables = []
    {
        std::vector<Wavetable> result;
        for (const auto& entry : catalogue)
        {
            Wavetable table (entry.name, entry.frames);
            table.section = entry.section;
            table.pitchOffset = entry.pitchOffset;

            for (int f = 0; f < table.frames; ++f)
                for (int m = 0; m < Wavetable::levels; ++m)
                    for (int j = 0; j < Wavetable::rowLength; ++j)
                        table.samples[(size_t) ((f * Wavetable::levels + m) * Wavetable::rowLength + j)]
                            = (float) std::sin (juce::MathConstants<double>::twoPi * (j % Wavetable::cycleLength) / Wavetable::cycleLength);

            result.push_back (std::move (table));
        }
        return result;
    }();
    return tables;
}

juce::StringArray getWavetableNames()
{
    juce::StringArray names;
    for (const auto& table : getWavetables())
        names.add (table.name);
    return names;
}

const std::vector<WavetableSection>& getWavetableSections()
{
    static const std::vector<WavetableSection> sections {
        { "Classic", 0, 8 }, { "Analogue", 8, 8 }, { "FM Chip", 16, 8 },
        { "Digital", 24, 8 }, { "User", 32, 1 }, { "Organ", 33, 6 }
    };
    return sections;
}
}
