#pragma once

/*  The organ tables at the end of the catalogue, built from harmonic maps on a
    nine-drawbar model. Their cycle sounds one octave below the note (harmonic 1 is
    the 16-foot pitch, the note's own 8-foot pitch is harmonic 2), hence their pitch
    offset of -12 semitones and their loudness matching an octave below middle C. */
namespace dv::wavetable::organ
{
    /** Harmonic number of the stored cycle -> amplitude in sine phase. */
    using HarmonicMap = std::map<int, double>;

    /** One drawbar: its footage label and the harmonic of the stored cycle it sounds. */
    struct Footage
    {
        const char* label;
        int harmonic;
    };

    /** The nine drawbars in drawbar order. */
    const std::array<Footage, 9>& getOrganFootages();

    /** Drawbar levels of a nine-digit registration: digit d > 0 gives 3 (8 - d) dB
        below full level, "0" silence. */
    std::array<double, 9> registration (const char* text);

    /** A tonewheel organ: each drawbar with a second harmonic 36 dB and a third 40 dB down. */
    HarmonicMap tonewheel (const char* text);

    /** A divide-down organ: each drawbar a square wave, rolled off above `cutoff`. */
    HarmonicMap divideDown (const char* text, double cutoff);

    /** {2 i: law(i)} for i = 1 to count, leaving out zeros: a series on the 8-foot pitch. */
    HarmonicMap eightFoot (const std::function<double (int)>& law, int count);

    /** The law k -> map[k], 0 where k is not a key. */
    std::function<double (int)> fromHarmonicList (const HarmonicMap& map);

    /** A finished organ table, one frame per map, all frames on frame 0's crossing. */
    Wavetable makeOrganTable (const juce::String& name, const std::vector<HarmonicMap>& frames);

    /** Appends the six organ tables in catalogue order. */
    void appendOrganTables (std::vector<Wavetable>& tables);
}
