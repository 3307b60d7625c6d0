/*
 * Palette keeps one column of colour values per theme, each laid onto the Palette's members in the
 * order of colourMembers; slot(n) reaches member n through that same table. setTheme rebuilds the
 * single shared palette in place from a column, then lets a registered hook adjust the vintage
 * one. The contrast helpers measure relative luminance and, when two colours sit too close, push
 * one lighter or darker until they meet a ratio.
 */
namespace ui
{
    namespace
    {
        using ColourMember = juce::Colour Palette::*;

        // Slot numbers are positions in this table, so slot 5 is dimTextColour and slot 12 is
        // gridColour; each column below lists its values in this order, and a new member needs an
        // entry here and at the same place in every column.
        constexpr std::array<ColourMember, Palette::numColours> colourMembers {
            &Palette::windowColour, &Palette::raisedColour, &Palette::screenColour, &Palette::outlineColour,
            &Palette::textColour, &Palette::dimTextColour, &Palette::accentColour, &Palette::traceColour,
            &Palette::screenTextColour, &Palette::background, &Palette::woodColour, &Palette::cardColour,
            &Palette::gridColour, &Palette::holeColour, &Palette::alertColour, &Palette::brassColour,
            &Palette::carrierColour, &Palette::modulatorColour, &Palette::lfoColour, &Palette::envelopeColour,
            &Palette::followerColour, &Palette::performColour, &Palette::modulationColour, &Palette::shadowColour,
            &Palette::highlightColour, &Palette::plateTextColour, &Palette::skirtLightColour, &Palette::skirtDarkColour,
            &Palette::capLightColour, &Palette::capDarkColour, &Palette::socketColour, &Palette::scopeColour,
            &Palette::phosphorColour, &Palette::keyCapColour, &Palette::accentKeyColour, &Palette::keyDownColour,
            &Palette::keyInkColour, &Palette::redLampColour, &Palette::greenLampColour, &Palette::lcdColour,
            &Palette::lcdTextColour, &Palette::litLcdColour, &Palette::litLcdTextColour, &Palette::bezelColour,
            &Palette::segmentColour
        };

        using Column = std::array<juce::uint32, Palette::numColours>;

        // Slot 9 of the dark themes is mixed from slots 2 and 1 (see makePalette); 0 marks it here.
        constexpr Column nightColumn {
            0xff1e2229, 0xff2a2f38, 0xff15181d, 0xff3a404b, 0xffdfe3ea, 0xff979da8, 0xffffc46b, 0xffdfe3ea,
            0xff8b929e, 0,          0xff3b2513, 0xffeeeadf, 0xffcbc4b3, 0xff1b1c1f, 0xffff4b3a, 0xffcdbb82,
            0xffe8a33d, 0xff5b8def, 0xff5fbf8f, 0xffb07cd8, 0xff4fb8c8, 0xffe07a8f, 0xff54d6e6, 0xff000000,
            0xffffffff, 0xff15181d, 0xff3a3f48, 0xff101216, 0xff545a64, 0xff23272e, 0xff0b0c0e, 0xff050c08,
            0xff6dffa0, 0xffe3d7bb, 0xffe8a999, 0xff86c2ba, 0xff1f1611, 0xffff5238, 0xff4fe07a, 0xff0b1a10,
            0xff7dff9a, 0xffa9b84a, 0xff151b05, 0xff050505, 0xffff7052
        };

        // The light theme skips the mix, so its slot 9 is given here.
        constexpr Column panelColumn {
            0xffd8d3c6, 0xffcbc5b6, 0xff3b3d42, 0xff9d9686, 0xff24272c, 0xff4a4c50, 0xffffb54d, 0xffe9e4d6,
            0xffcbc4b3, 0xffe8e3d6, 0xff76502a, 0xffeeeadf, 0xffcbc4b3, 0xff1b1c1f, 0xffd12e1f, 0xffa8935a,
            0xffc9791a, 0xff3565c4, 0xff2f8f5f, 0xff8a52b5, 0xff23879a, 0xffc04f66, 0xff12879a, 0xff000000,
            0xffffffff, 0xff15181d, 0xff4a4c50, 0xff1c1d20, 0xff6a6c70, 0xff2e3034, 0xff0b0c0e, 0xff050c08,
            0xff6dffa0, 0xffe3d7bb, 0xffe8a999, 0xff86c2ba, 0xff1f1611, 0xffff5238, 0xff4fe07a, 0xff0b1a10,
            0xff7dff9a, 0xffa9b84a, 0xff151b05, 0xff050505, 0xffff7052
        };

        constexpr Column vintageColumn {
            0xff321c16, 0xff40271e, 0xff0b1a10, 0xff634435, 0xfff1e7cf, 0xffd0c1a5, 0xffffc46b, 0xff7dff9a,
            0xff5fc97f, 0,          0xff76502a, 0xffeeeadf, 0xffcbc4b3, 0xff1b1c1f, 0xfff2553f, 0xffcdbb82,
            0xffe2b173, 0xffa4bcdf, 0xff96c5a1, 0xffcab1dc, 0xff85c5cc, 0xffe6abb2, 0xff62cbd4, 0xff000000,
            0xffffffff, 0xff15181d, 0xff3a3f48, 0xff101216, 0xff545a64, 0xff23272e, 0xff0b0c0e, 0xff050c08,
            0xff6dffa0, 0xffe3d7bb, 0xffe8a999, 0xff86c2ba, 0xff1f1611, 0xffff5238, 0xff4fe07a, 0xff0b1a10,
            0xff7dff9a, 0xffa9b84a, 0xff151b05, 0xff050505, 0xffff7052
        };

        Palette makePalette (const Column& column, bool dark)
        {
            Palette p;
            p.dark = dark;

            // Slot 9's placeholder is copied too; in the dark themes it is replaced just below.
            for (int i = 0; i < Palette::numColours; ++i)
                p.slot (i) = juce::Colour (column[(size_t) i]);

            // The dark themes' field background sits between their screen and raised surfaces.
            if (dark)
                p.background = p.screenColour.interpolatedWith (p.raisedColour, 0.45f);

            return p;
        }
    }

    juce::Colour Palette::slot (int n) const noexcept
    {
        jassert (juce::isPositiveAndBelow (n, numColours));
        // A debug build stops on an index out of range; otherwise the index is clamped, so
        // slot(-1) reads slot 0.
        return this->*colourMembers[(size_t) juce::jlimit (0, numColours - 1, n)];
    }

    juce::Colour& Palette::slot (int n) noexcept
    {
        jassert (juce::isPositiveAndBelow (n, numColours));
        return this->*colourMembers[(size_t) juce::jlimit (0, numColours - 1, n)];
    }

    ThemeName themeInUse = ThemeName::Night;
    std::function<void (Palette&)> vintageCharacter;

    Palette& palette()
    {
        // Built on first call; setTheme assigns into this one object, so references taken earlier
        // see the new colours.
        static Palette current = nightPalette();
        return current;
    }

    Palette nightPalette()
    {
        return makePalette (nightColumn, true);
    }

    void setTheme (ThemeName theme)
    {
        themeInUse = theme;

        // Any theme other than Vintage or Panel gets the night palette.
        const auto next = theme == ThemeName::Vintage ? makePalette (vintageColumn, true)
                        : theme == ThemeName::Panel   ? makePalette (panelColumn, false)
                                                      : nightPalette();
        palette() = next;

        // The hook runs after each rebuild, so its changes come back whenever Vintage is chosen
        // again.
        if (theme == ThemeName::Vintage && vintageCharacter)
            vintageCharacter (palette());
    }

    void setVintageCharacter (std::function<void (Palette&)> hook)
    {
        vintageCharacter = std::move (hook);

        // Rebuilding first lets the new hook act on a fresh vintage palette rather than on one an
        // earlier hook already changed.
        if (themeInUse == ThemeName::Vintage)
            setTheme (ThemeName::Vintage);
    }

    bool& familyMenuHeadingsEverywhere()
    {
        static bool everywhere = false;
        return everywhere;
    }

    //==============================================================================
    float relativeLuminance (juce::Colour c)
    {
        const auto linear = [] (juce::uint8 v)
        {
            const auto s = (float) v / 255.0f;
            // E.g. a channel of 10 gives s of about 0.039, under 0.04045, so the result is about
            // 0.003.
            return s <= 0.04045f ? s / 12.92f : std::pow ((s + 0.055f) / 1.055f, 2.4f);
        };

        // White gives 1 and black 0, as the weights add up to 1.
        return 0.2126f * linear (c.getRed()) + 0.7152f * linear (c.getGreen()) + 0.0722f * linear (c.getBlue());
    }

    float contrastRatio (juce::Colour a, juce::Colour b)
    {
        const auto la = relativeLuminance (a), lb = relativeLuminance (b);
        // The result does not depend on argument order and runs from 1 for equal luminance up to
        // 21 for white on black.
        return (juce::jmax (la, lb) + 0.05f) / (juce::jmin (la, lb) + 0.05f);
    }

    juce::Colour withContrast (juce::Colour colour, juce::Colour other, float ratio)
    {
        if (contrastRatio (colour, other) >= ratio)
            return colour;

        // Away from the other colour first; only when that end cannot get far enough, the other way.
        const auto lighterFirst = relativeLuminance (colour) >= relativeLuminance (other);
        constexpr float furthest = 100.0f;

        for (auto lighter : { lighterFirst, ! lighterFirst })
        {
            const auto shade = [&] (float amount) { return lighter ? colour.brighter (amount) : colour.darker (amount); };

            // Even the largest shade falls short this way, so the other way is tried.
            if (contrastRatio (shade (furthest), other) < ratio)
                continue;

            float enough = furthest, tooLittle = 0.0f;

            // Bisection between 0 and 100, with enough always passing; 24 halvings narrow the gap
            // to about 0.000006, so the returned shade is close to the smallest that passes.
            for (int i = 0; i < 24; ++i)
            {
                const auto middle = (enough + tooLittle) / 2.0f;

                if (contrastRatio (shade (middle), other) >= ratio)
                    enough = middle;
                else
                    tooLittle = middle;
            }

            return shade (enough);
        }

        // When neither direction reaches the ratio, whichever of white and black contrasts more is
        // returned, at the colour's alpha.
        const auto white = juce::Colours::white.withAlpha (colour.getAlpha());
        const auto black = juce::Colours::black.withAlpha (colour.getAlpha());
        return contrastRatio (white, other) >= contrastRatio (black, other) ? white : black;
    }
}
