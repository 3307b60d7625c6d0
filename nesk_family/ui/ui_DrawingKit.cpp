/*
 * Paints the panel's recurring parts: LCD glass and its text, screens, section headers, titled
 * outlines, name plates, LED ladders and seven-segment readouts. Each function first passes its
 * area through drawable and takes its colours from palette(). Insets go through sizedAtLeastZero,
 * so an area too small for them yields an empty rectangle.
 */
namespace ui
{
    namespace
    {
        /** The area as drawn: negative sizes are empty, and an area that is not a
            finite rectangle draws nothing at all. */
        juce::Rectangle<float> drawable (juce::Rectangle<float> r)
        {
            // Any NaN or infinite coordinate yields an empty rectangle at the origin.
            if (! (std::isfinite (r.getX()) && std::isfinite (r.getY())
                    && std::isfinite (r.getWidth()) && std::isfinite (r.getHeight())))
                return {};

            return { r.getX(), r.getY(), juce::jmax (r.getWidth(), 0.0f), juce::jmax (r.getHeight(), 0.0f) };
        }

        juce::Rectangle<float> sizedAtLeastZero (float x, float y, float w, float h)
        {
            return { x, y, juce::jmax (w, 0.0f), juce::jmax (h, 0.0f) };
        }

        juce::Rectangle<int> snapped (juce::Rectangle<float> r)
        {
            // Each value is rounded on its own, so the right edge can land a pixel away from the
            // rounded float right edge.
            return { juce::roundToInt (r.getX()), juce::roundToInt (r.getY()),
                     juce::roundToInt (r.getWidth()), juce::roundToInt (r.getHeight()) };
        }

        /** The colour at an opacity, which the framework wants within 0..1. */
        juce::Colour atOpacity (juce::Colour c, float opacity)
        {
            // A NaN opacity fails the comparison and becomes fully transparent, as does anything
            // at or below 0.
            return c.withAlpha (opacity > 0.0f ? juce::jmin (opacity, 1.0f) : 0.0f);
        }

        juce::Font engravedFont()
        {
            return fonts::engraved (13.0f, true);
        }

        constexpr juce::uint8 digitSegments[10] { 0x3f, 0x06, 0x5b, 0x4f, 0x66, 0x6d, 0x7d, 0x07, 0x7f, 0x6f };

        juce::uint8 segmentsFor (juce::juce_wchar c)
        {
            if (c >= '0' && c <= '9')
                return digitSegments[c - '0'];

            // A minus lights only bit 6, the middle segment; any other character lights none and
            // shows as an unlit digit.
            return c == '-' ? 0x40 : 0;
        }
    }

    juce::Rectangle<float> drawLcd (juce::Graphics& g, juce::Rectangle<float> area, bool backlit)
    {
        const auto& p = palette();
        area = drawable (area);

        g.setColour (p.bezelColour);
        g.fillRoundedRectangle (area, 2.5f);

        // Lit glass sits half a pixel further in. The returned glass rectangle is where callers
        // place the LCD's text.
        const auto inset = backlit ? 2.0f : 1.5f;
        const auto glass = sizedAtLeastZero (area.getX() + inset, area.getY() + inset,
                                             area.getWidth() - 2.0f * inset, area.getHeight() - 2.0f * inset);

        g.setColour (backlit ? p.litLcdColour : p.lcdColour);
        g.fillRoundedRectangle (glass, 1.2f);

        // Inner shadow along the top and left edges of the glass.
        g.setColour (p.shadowColour.withAlpha ((juce::uint8) 0x29));
        g.fillRect (juce::Rectangle<float> (glass.getX(), glass.getY(), glass.getWidth(), 1.0f));
        g.fillRect (juce::Rectangle<float> (glass.getX(), glass.getY(), 1.0f, glass.getHeight()));

        return glass;
    }

    void drawLcdText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                      const juce::Font& font, juce::Justification justification,
                      float minimumHorizontalScale, float opacity, bool backlit)
    {
        const auto& p = palette();
        const auto ink   = backlit ? p.litLcdTextColour : p.lcdTextColour;
        const auto glass = backlit ? p.litLcdColour : p.lcdColour;
        // Rounded to whole pixels because drawFittedText takes an integer rectangle; the one-pixel
        // offsets below then move whole pixels.
        const auto box = snapped (drawable (area));

        g.setFont (font);

        auto draw = [&] (juce::Rectangle<int> where, float alpha)
        {
            g.setColour (atOpacity (ink, alpha));
            g.drawFittedText (text, where, justification, 1, minimumHorizontalScale);
        };

        // Comparing the ink with its glass picks glow or shadow, so each palette decides it. The
        // full-strength text is drawn last, over either.
        if (ink.getPerceivedBrightness() > glass.getPerceivedBrightness())
        {
            // Light segments on dark glass glow a little all round.
            for (auto [dx, dy] : { std::pair { -1, 0 }, { 1, 0 }, { 0, -1 }, { 0, 1 } })
                draw (box.translated (dx, dy), 0.16f * opacity);
        }
        else
        {
            // Dark ink on lit glass casts a shadow down and to the right.
            draw (box.translated (1, 1), 0.14f * opacity);
        }

        draw (box, opacity);
    }

    void drawScreen (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize)
    {
        const auto& p = palette();
        area = drawable (area);
        // A negative or NaN corner size gives square corners.
        const auto corner = cornerSize > 0.0f ? cornerSize : 0.0f;

        g.setColour (p.screenColour);
        g.fillRoundedRectangle (area, corner);

        if (themeInUse == ThemeName::Vintage)
        {
            g.setColour (p.bezelColour);
            // The rim is inset by half its 1.5 px stroke, so the whole stroke stays inside the
            // area.
            g.drawRoundedRectangle (sizedAtLeastZero (area.getX() + 0.75f, area.getY() + 0.75f,
                                                      area.getWidth() - 1.5f, area.getHeight() - 1.5f),
                                    corner, 1.5f);
        }
    }

    void drawSectionHeader (juce::Graphics& g, juce::Rectangle<float> area,
                            const juce::String& title, juce::Colour colour)
    {
        area = drawable (area);

        g.setColour (colour);
        g.setFont (engravedFont());
        // The text keeps clear of the bottom 3 px: the 2 px rule below plus a 1 px gap.
        g.drawText (title.toUpperCase(),
                    sizedAtLeastZero (area.getX(), area.getY(), area.getWidth(), area.getHeight() - 3.0f),
                    juce::Justification::centredLeft, true);
        g.fillRect (juce::Rectangle<float> (area.getX(), area.getBottom() - 2.0f, area.getWidth(), 2.0f));
    }

    void drawPrintedBox (juce::Graphics& g, juce::Rectangle<float> area,
                         const juce::String& title, juce::Colour titleColour)
    {
        const auto& p = palette();
        area = drawable (area);

        const auto font = engravedFont();
        const auto caption = title.toUpperCase();
        const auto f = font.getHeight();

        juce::Rectangle<float> outline, titleBox;

        if (caption.isNotEmpty())
        {
            // The outline's top line runs half a font height down, floored, plus 2, so the title
            // straddles it. For a font height of 13, it runs 8 px below the area's top and the
            // title box starts 2 px below it.
            const auto top = area.getY() + std::floor (f / 2.0f) + 2.0f;
            outline = sizedAtLeastZero (area.getX() + 0.5f, top + 0.5f,
                                        area.getWidth() - 1.0f, (area.getBottom() - top) - 1.0f);
            // The title box starts 12.5 px in and is 12 px wider than the caption, leaving 6 px on
            // each side of the centred text.
            titleBox = { area.getX() + 12.5f, top + 0.5f - f / 2.0f,
                         std::ceil (font.getStringWidthFloat (caption)) + 12.0f, f };
        }
        else
        {
            outline = sizedAtLeastZero (area.getX() + 0.5f, area.getY() + 0.5f,
                                        area.getWidth() - 1.0f, area.getHeight() - 1.0f);
        }

        {
            // The outline is broken where the title stands.
            juce::Graphics::ScopedSaveState state (g);

            // Without a caption, titleBox stays empty and nothing is cut out.
            if (titleBox.getWidth() > 0.0f && titleBox.getHeight() > 0.0f)
                g.excludeClipRegion (titleBox.getSmallestIntegerContainer());

            g.setColour (p.dimTextColour);
            g.drawRoundedRectangle (outline, 4.0f, 1.0f);
        }

        if (caption.isNotEmpty())
        {
            // A fully transparent title colour means the palette's text colour.
            g.setColour (titleColour.getAlpha() == 0 ? p.textColour : titleColour);
            g.setFont (font);
            g.drawText (caption, titleBox, juce::Justification::centred, true);
        }
    }

    void drawHeaderPlate (juce::Graphics& g, juce::Rectangle<float> area,
                          const juce::String& name, juce::Colour plateColour)
    {
        const auto& p = palette();
        area = drawable (area);

        g.setColour (plateColour.withAlpha ((juce::uint8) 0xe6));
        g.fillRoundedRectangle (area, 3.0f);

        g.setColour (p.highlightColour.withAlpha ((juce::uint8) 0x2e));
        g.fillRect (sizedAtLeastZero (area.getX() + 3.0f, area.getY() + 1.0f, area.getWidth() - 6.0f, 1.0f));

        g.setColour (p.plateTextColour);
        g.setFont (engravedFont());
        // The name may be squeezed to 70% of its width to fit on one line before it is truncated.
        g.drawFittedText (name.toUpperCase(), snapped (area), juce::Justification::centred, 1, 0.7f);
    }

    void drawLedLadder (juce::Graphics& g, juce::Rectangle<float> area, float level,
                        juce::Colour colour, bool zoned, float pitch)
    {
        const auto& p = palette();
        area = drawable (area);
        const auto w = area.getWidth();

        // One LED per pitch pixels, but never more than one per pixel (nor more than any
        // screen is wide), never fewer than 8, and the minimum when the pitch is no usable length.
        constexpr double widestScreen = 65536.0;
        int n = 8;

        // For a width of 200 and a pitch of 6, 200/6 = 33.3, so n = 33. A width of 5 caps n at 5,
        // which the floor then lifts back to 8.
        if (std::isfinite (pitch) && pitch > 0.0f)
            n = juce::jmax (8, (int) juce::jmin ((double) w / (double) pitch, std::floor ((double) w), widestScreen));

        const auto cell = w / (float) n;
        // The gap between LEDs is 30% of a cell, at most 1.5 px, so a 6 px cell gives 4.5 px LEDs.
        const auto ledWidth = cell - juce::jmin (0.3f * cell, 1.5f);
        // When zoned, the top k LEDs form the warning zones, with k = n/8 but at least 3. With n =
        // 33, k = 4: 29 LEDs in the LFO colour, 3 accent, 1 red.
        const auto k = juce::jmax (n / 8, 3);
        const auto plain = colour.withAlpha (1.0f);

        for (int i = 0; i < n; ++i)
        {
            auto base = plain;

            if (zoned)
                base = i < n - k ? p.lfoColour : (i < n - 1 ? p.accentColour : p.redLampColour);

            // An LED lights when its centre, as a fraction of the ladder, lies below level. With n
            // = 8 and level 0.5, LEDs 0 to 3 light, since 3.5/8 < 0.5 but 4.5/8 is not. A NaN
            // level lights none.
            const auto lit = ((float) i + 0.5f) / (float) n < level;
            g.setColour (lit ? base.brighter (0.2f)
                             : base.withMultipliedSaturation (0.6f).withMultipliedBrightness (0.2f));
            g.fillRect (juce::Rectangle<float> (area.getX() + (float) i * cell, area.getY(),
                                                ledWidth, area.getHeight()));
        }
    }

    void drawSevenSegment (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& text)
    {
        const auto& p = palette();
        area = drawable (area);

        constexpr float pointCells = 0.42f;
        float cells = 0.0f;

        // A decimal point takes 0.42 of a cell, any other character a whole one.
        for (auto c : text)
            cells += c == '.' ? pointCells : 1.0f;

        // d is the digit's width and a cell is 1.28 d wide. For a 100 by 40 area and "12.5", cells
        // = 3.42 and 100/4.3776 ≈ 22.8, but 0.56 × 40 = 22.4 wins. The jmax keeps an empty text
        // from dividing by zero.
        const auto d = juce::jmin (area.getWidth() / juce::jmax (1.28f * cells, 1.0f), 0.56f * area.getHeight());

        if (cells <= 0.0f || d <= 0.0f)
            return;

        const auto cellWidth = 1.28f * d;
        // Strokes are a fifth of d but never thinner than 1.6 px; gap shortens each segment's ends
        // so neighbours do not touch.
        const auto t = juce::jmax (0.2f * d, 1.6f);
        const auto gap = 0.6f * t;

        const auto ya = area.getY() + t / 2.0f;
        const auto yd = area.getBottom() - t / 2.0f;
        const auto yg = (ya + yd) / 2.0f;
        const auto centreY = area.getCentreY();

        const auto lit = p.segmentColour;
        const auto unlit = p.segmentColour.withMultipliedBrightness (0.16f);

        auto segment = [&] (float x1, float y1, float x2, float y2)
        {
            // The digits lean forward: points above the middle move right, below it left.
            g.drawLine ({ x1 + 0.08f * (centreY - y1), y1, x2 + 0.08f * (centreY - y2), y2 }, t);
        };

        auto x = area.getX() + (area.getWidth() - cells * cellWidth) / 2.0f;

        for (auto c : text)
        {
            if (c == '.')
            {
                const auto pointWidth = pointCells * cellWidth;
                const auto diameter = 1.5f * t;
                g.setColour (lit);
                g.fillEllipse (x + (pointWidth - diameter) / 2.0f, area.getBottom() - diameter, diameter, diameter);
                x += pointWidth;
                continue;
            }

            // The digit's box starts 0.14 d into its cell and is d wide; the half-stroke insets
            // keep the vertical strokes inside it.
            const auto xl = x + 0.14f * d + t / 2.0f;
            const auto xr = x + 0.14f * d + d - t / 2.0f;
            const auto bits = segmentsFor (c);

            // Unlit segments are drawn first in a dim colour, so every digit shows its ghost
            // segments, and the lit ones follow in full colour.
            for (auto litPass : { false, true })
            {
                g.setColour (litPass ? lit : unlit);

                auto draw = [&] (int bit, float x1, float y1, float x2, float y2)
                {
                    if (((bits >> bit) & 1) == (litPass ? 1 : 0))
                        segment (x1, y1, x2, y2);
                };

                draw (0, xl + gap, ya, xr - gap, ya);          // a: top
                draw (1, xr, ya + gap, xr, yg - gap);          // b: upper right
                draw (2, xr, yg + gap, xr, yd - gap);          // c: lower right
                draw (3, xl + gap, yd, xr - gap, yd);          // d: bottom
                draw (4, xl, yg + gap, xl, yd - gap);          // e: lower left
                draw (5, xl, ya + gap, xl, yg - gap);          // f: upper left
                draw (6, xl + gap, yg, xr - gap, yg);          // g: middle
            }

            x += cellWidth;
        }
    }
}
