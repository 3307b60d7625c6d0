namespace ui::fonts
{
    namespace
    {
        juce::Path outlineOf (juce::Typeface& typeface, juce::juce_wchar character)
        {
            juce::Array<int> glyphs;
            juce::Array<float> offsets;
            typeface.getGlyphPositions (juce::String::charToString (character), glyphs, offsets);

            juce::Path outline;
            if (! glyphs.isEmpty())
                typeface.getOutlineForGlyph (glyphs.getFirst(), outline);
            return outline;
        }

        /** The extra advance a typeface puts after a character before each printable
            ASCII character that may follow it. */
        std::vector<std::pair<juce::juce_wchar, float>> kerningAfter (juce::Typeface& typeface, juce::juce_wchar character)
        {
            const auto text = juce::String::charToString (character);
            const auto advance = typeface.getStringWidth (text);
            std::vector<std::pair<juce::juce_wchar, float>> kerning;

            for (auto next = (juce::juce_wchar) ' '; next <= '~'; ++next)
            {
                juce::Array<int> glyphs;
                juce::Array<float> offsets;
                typeface.getGlyphPositions (text + juce::String::charToString (next), glyphs, offsets);

                if (offsets.size() > 1 && offsets[1] != advance)
                    kerning.push_back ({ next, offsets[1] - advance });
            }

            return kerning;
        }

        /** An outline's closed contours, each as a path of its own. */
        std::vector<juce::Path> contoursOf (const juce::Path& outline)
        {
            std::vector<juce::Path> contours;
            juce::Path::Iterator element (outline);

            while (element.next())
            {
                using Type = juce::Path::Iterator::PathElementType;

                if (element.elementType == Type::startNewSubPath || contours.empty())
                {
                    contours.emplace_back();
                    contours.back().startNewSubPath (element.x1, element.y1);
                }

                auto& contour = contours.back();

                switch (element.elementType)
                {
                    case Type::lineTo:       contour.lineTo (element.x1, element.y1); break;
                    case Type::quadraticTo:  contour.quadraticTo (element.x1, element.y1, element.x2, element.y2); break;
                    case Type::cubicTo:      contour.cubicTo (element.x1, element.y1, element.x2, element.y2, element.x3, element.y3); break;
                    case Type::closePath:    contour.closeSubPath(); break;
                    case Type::startNewSubPath: break;
                }
            }

            return contours;
        }

        /** An outline without its islands: the contours that stand inside a counter,
            that is, inside a contour that itself stands inside another. */
        juce::Path withoutIslands (const juce::Path& outline)
        {
            const auto contours = contoursOf (outline);
            const auto inside = [&] (size_t inner, size_t outer)
            {
                return inner != outer && contours[outer].getBounds().contains (contours[inner].getBounds());
            };

            juce::Path kept;
            kept.setUsingNonZeroWinding (outline.isUsingNonZeroWinding());

            for (size_t i = 0; i < contours.size(); ++i)
            {
                auto depth = 0;

                for (size_t j = 0; j < contours.size(); ++j)
                    if (inside (i, j))
                        ++depth;

                if (depth < 2)
                    kept.addPath (contours[i]);
            }

            return kept;
        }

        /*  The condensed face's figures 3, 5, 6, 8 and 9 close into one shape at the
            small sizes of the panel's labels ("OP 6" reads "OP 8", at 70 % a 5 reads
            as a 6). The condensed typefaces draw the mono typeface's figures 1 to 9
            instead, whose bowls and tails stay open: scaled to the condensed figures'
            height and narrowed to their advance, with the condensed face's own spacing
            after them, so that every text keeps the width and the layout it had.
            Narrowing thins their upright strokes, so each figure is struck twice, the
            strike (a fraction of the font height) apart, to match the weight of the
            letters beside it. The zero stays the condensed face's own plain oval. */
        void drawFiguresOf (const juce::Typeface::Ptr& mono, const juce::Typeface::Ptr& condensed, const void* data, size_t size,
                            float strike)
        {
            // A second reading of the condensed face, to measure its own figures
            // without loading them into the shared one.
            const auto own = juce::Typeface::createSystemTypefaceFor (data, size);

            if (own == nullptr || mono == nullptr || condensed == nullptr)
                return;

            const auto ownHeight = outlineOf (*own, '8').getBounds().getHeight();
            const auto monoHeight = outlineOf (*mono, '8').getBounds().getHeight();

            if (! (ownHeight > 0.0f && monoHeight > 0.0f))
                return;

            for (auto figure = (juce::juce_wchar) '1'; figure <= '9'; ++figure)
            {
                const auto text = juce::String::charToString (figure);
                const auto advance = own->getStringWidth (text), monoAdvance = mono->getStringWidth (text);

                if (! (advance > 0.0f && monoAdvance > 0.0f))
                    continue;

                auto narrowed = outlineOf (*mono, figure);
                narrowed.applyTransform (juce::AffineTransform::scale (advance / monoAdvance, ownHeight / monoHeight));

                auto outline = narrowed;
                outline.addPath (narrowed, juce::AffineTransform::translation (strike, 0.0f));
                outline.setUsingNonZeroWinding (true);

                dv::compat::setGlyph (condensed, figure, outline, advance, kerningAfter (*own, figure));
            }
        }

        /*  The mono face's zero carries a dot in its counter, which at the sizes of
            value boxes and stage readouts fills the counter, so that "0.50" reads
            "8.58" and "800 ms" reads "888 ms". The mono typefaces draw their zero
            without it: the same outline with every contour that stands inside the
            counter taken out, on the same advance and spacing. */
        void drawPlainZeroOf (const juce::Typeface::Ptr& mono, const void* data, size_t size)
        {
            // A second reading of the typeface, so that the shared one has not yet
            // loaded the zero it is given.
            const auto own = juce::Typeface::createSystemTypefaceFor (data, size);

            if (own == nullptr || mono == nullptr)
                return;

            const auto advance = own->getStringWidth ("0");

            if (! (advance > 0.0f))
                return;

            dv::compat::setGlyph (mono, '0', withoutIslands (outlineOf (*own, '0')), advance, kerningAfter (*own, '0'));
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
        // Both weights take the mono face's regular figures, whose counters stay the
        // most open; the semibold strikes them further apart.
        drawFiguresOf (monoRegular, condensedMedium, UIFonts::BarlowCondensedMedium_ttf,
                       (size_t) UIFonts::BarlowCondensedMedium_ttfSize, 0.01f);
        drawFiguresOf (monoRegular, condensedSemiBold, UIFonts::BarlowCondensedSemiBold_ttf,
                       (size_t) UIFonts::BarlowCondensedSemiBold_ttfSize, 0.02f);

        drawPlainZeroOf (monoRegular, UIFonts::IBMPlexMonoRegular_ttf, (size_t) UIFonts::IBMPlexMonoRegular_ttfSize);
        drawPlainZeroOf (monoMedium, UIFonts::IBMPlexMonoMedium_ttf, (size_t) UIFonts::IBMPlexMonoMedium_ttfSize);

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
