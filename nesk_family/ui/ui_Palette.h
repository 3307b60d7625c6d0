#pragma once

namespace ui
{
    /** The three looks of the panel. Stored as a 32-bit integer. */
    enum class ThemeName : juce::int32
    {
        Night   = 0,
        Panel   = 1,
        Vintage = 2
    };

    /**
        Every colour and look switch the painters use, for one theme.
        A plain value: a theme change assigns a whole new record, and painters read
        the current one (palette()) each time they paint, never keeping colours.
    */
    struct Palette
    {
        static constexpr int numColours = 45;

        /** Palette slot n (0 to 44), in the order of the members below. */
        juce::Colour slot (int n) const noexcept;
        juce::Colour& slot (int n) noexcept;

        bool dark = true;

        juce::Colour windowColour, raisedColour, screenColour, outlineColour, textColour,
                     dimTextColour, accentColour, traceColour, screenTextColour, background,
                     woodColour, cardColour, gridColour, holeColour, alertColour,
                     brassColour, carrierColour, modulatorColour, lfoColour, envelopeColour,
                     followerColour, performColour, modulationColour, shadowColour, highlightColour,
                     plateTextColour, skirtLightColour, skirtDarkColour, capLightColour, capDarkColour,
                     socketColour, scopeColour, phosphorColour, keyCapColour, accentKeyColour,
                     keyDownColour, keyInkColour, redLampColour, greenLampColour, lcdColour,
                     lcdTextColour, litLcdColour, litLcdTextColour, bezelColour, segmentColour;

        /** Brightness factor of an unlit LED segment's colour. */
        float unlitLedBrightness = 0.2f;
        /** Opacity of disabled controls; 0 or less leaves each painter its own fallback. */
        float disabledAlpha = 0.0f;
        /** Opacity of a pin standing in a dimmed hole of a pin board. */
        float dimmedPinAlpha = 0.3f;
        /** Popup-menu section headings in the toolkit's own style. */
        bool printedMenuHeadings = false;
        /** Follower level meters drawn as LED ladders instead of bars. */
        bool ledMeters = false;
        /** Text editors drawn as unlit LCD windows. */
        bool lcdFields = false;
    };

    /** The current palette: Night until a theme is set. Message thread, after the first use. */
    Palette& palette();

    /** The Night palette, as it stands before any theme is set. */
    Palette nightPalette();

    /** Makes a theme current and overwrites the whole palette with it (then runs the
        Vintage hook for Vintage). Neither repaints nor refills any look and feel. */
    void setTheme (ThemeName theme);

    /** The theme set last; Night until the first setTheme. Only setTheme writes it. */
    extern ThemeName themeInUse;

    /** The application's finishing touch on the Vintage palette; empty until installed. */
    extern std::function<void (Palette&)> vintageCharacter;

    /** Installs (or, given an empty callback, removes) the Vintage hook. While Vintage is
        in use the palette is rebuilt at once, so the hook shows without a theme change. */
    void setVintageCharacter (std::function<void (Palette&)> hook);

    /** When true, popup-menu section headings use the toolkit's own style in every theme.
        The application switches it on and never off. */
    bool& familyMenuHeadingsEverywhere();

    /** The relative luminance of a colour's red, green and blue, 0 (black) to 1 (white);
        alpha is ignored. */
    float relativeLuminance (juce::Colour);

    /** How far apart two colours stand in relative luminance, from 1 (alike) to 21
        (black and white); alpha is ignored. Text wants 4.5 against its ground, a
        pointer or indicator 3. */
    float contrastRatio (juce::Colour, juce::Colour);

    /** The colour itself when it stands at least `ratio` against `other`; otherwise the
        nearest shade of it, taken further from `other` (brighter or darker), that does.
        Alpha is kept. */
    juce::Colour withContrast (juce::Colour colour, juce::Colour other, float ratio);
}
