namespace ui::fonts
{
    /*  The set is deleted with the framework's other shut-down objects rather than
        with the program's statics: the glyphs the typefaces cache carry the
        framework's leak counters, which statics created earlier would outlive. */
    JUCE_IMPLEMENT_SINGLETON (Typefaces)

    Typefaces::Typefaces()
        : condensedMedium   (juce::Typeface::createSystemTypefaceFor (UIFonts::BarlowCondensedMedium_ttf,
                                                                      (size_t) UIFonts::BarlowCondensedMedium_ttfSize)),
          condensedSemiBold (juce::Typeface::createSystemTypefaceFor (UIFonts::BarlowCondensedSemiBold_ttf,
                                                                      (size_t) UIFonts::BarlowCondensedSemiBold_ttfSize)),
          monoRegular       (juce::Typeface::createSystemTypefaceFor (UIFonts::IBMPlexMonoRegular_ttf,
                                                                      (size_t) UIFonts::IBMPlexMonoRegular_ttfSize)),
          monoMedium        (juce::Typeface::createSystemTypefaceFor (UIFonts::IBMPlexMonoMedium_ttf,
                                                                      (size_t) UIFonts::IBMPlexMonoMedium_ttfSize))
    {
        // The condensed typefaces have no arrows; cell descriptions and mapping texts
        // put a right arrow between two names, so the mono typeface lends its own.
        constexpr juce::juce_wchar rightArrow = 0x2192;
        dv::compat::lendGlyph (monoRegular, condensedMedium, rightArrow);
        dv::compat::lendGlyph (monoMedium, condensedSemiBold, rightArrow);
    }

    Typefaces::~Typefaces()
    {
        clearSingletonInstance();
    }

    juce::Font make (const juce::Typeface::Ptr& typeface, float height)
    {
        // The framework keeps heights within its own limits but lets a NaN through.
        const auto h = std::isnan (height) ? 0.0f : height;

        if (typeface == nullptr)
            return juce::Font().withHeight (h);

        return juce::Font (typeface).withHeight (h);
    }

    juce::Font legend (float height, bool strong)
    {
        auto* set = Typefaces::getInstance();
        return make (strong ? set->condensedSemiBold : set->condensedMedium, height);
    }

    juce::Font readout (float height, bool strong)
    {
        auto* set = Typefaces::getInstance();
        return make (strong ? set->monoMedium : set->monoRegular, height);
    }

    juce::Font engraved (float height, bool strong)
    {
        return legend (height, strong).withExtraKerningFactor (0.08f);
    }
}
