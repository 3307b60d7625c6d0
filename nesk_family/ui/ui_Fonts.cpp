namespace ui::fonts
{
    namespace
    {
        /** The condensed typefaces have no arrows, and where the framework reads
            typefaces itself (Linux) it draws a glyph that a typeface lacks as an empty
            box instead of borrowing it. The mono typeface lends its right arrow, which
            cell descriptions and mapping texts put between two names. Elsewhere the
            system borrows missing glyphs, and this does nothing. */
        void lendArrow (const juce::Typeface::Ptr& from, const juce::Typeface::Ptr& to)
        {
            constexpr juce::juce_wchar arrow = 0x2192;
            auto* borrower = dynamic_cast<juce::CustomTypeface*> (to.get());
            juce::Path outline;

            if (borrower != nullptr && from != nullptr && from->getOutlineForGlyph ((int) arrow, outline))
                borrower->addGlyph (arrow, outline, from->getStringWidth (juce::String::charToString (arrow)));
        }
    }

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
        lendArrow (monoRegular, condensedMedium);
        lendArrow (monoMedium, condensedSemiBold);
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
