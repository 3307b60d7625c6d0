#pragma once

namespace ui::fonts
{
    /**
        The four typefaces compiled into the program: Barlow Condensed Medium and
        SemiBold for legends, IBM Plex Mono Regular and Medium for readouts.
        Parsed once, by the first font request of the process, and shared by every
        font the roles make.
    */
    class Typefaces : private juce::DeletedAtShutdown
    {
    public:
        Typefaces();
        ~Typefaces() override;

        juce::Typeface::Ptr condensedMedium, condensedSemiBold, monoRegular, monoMedium;

        JUCE_DECLARE_SINGLETON (Typefaces, false)

    private:
        JUCE_DECLARE_NON_COPYABLE (Typefaces)
    };

    /** The smallest height of the board's labels, legends and help lines and of the
        operator numbers, in every theme: 13 px still reads at the window's smallest
        scale (70 %), where smaller condensed capitals blur into one another. */
    constexpr float smallestLegibleHeight = 13.0f;

    /** The smallest height of a value set in the mono face, in every theme: at the
        window's smallest scale (70 %) smaller figures run together (3, 5, 6 and 8
        alike). */
    constexpr float smallestReadoutHeight = 10.5f;

    /** A font of one typeface at a height in pixels. */
    juce::Font make (const juce::Typeface::Ptr& typeface, float height);

    /** Legends: Barlow Condensed Medium, SemiBold when strong. */
    juce::Font legend (float height, bool strong);

    /** Numbers and readouts: IBM Plex Mono Regular, Medium when strong. */
    juce::Font readout (float height, bool strong);

    /** Engraved titles: the legend font with a little extra letter spacing. */
    juce::Font engraved (float height, bool strong);
}
