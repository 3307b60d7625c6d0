/*
 * Renders each drawing-kit function into a small image and checks chosen pixels against the
 * current theme's palette colours. Pixels outside the drawing are compared with black, or with
 * grey when a test passes grey as the background so that bezels and edges stand out from it. The
 * helpers in the anonymous namespace work out what the kit should produce. ledCount counts LEDs
 * along a row, and SevenSegmentLayout works out where each segment's middle should fall.
 * paintKitSheet draws every element once so each theme can be saved as a picture. Palette lookups
 * happen inside a ThemeScope, so each comparison uses the theme being tested.
 */
#include "UiTestSupport.h"

using ui::ThemeName;
using uitest::pixelIs;

namespace
{
    // Used as a background wherever the test must tell "drawn in the bezel colour" apart from "not
    // drawn at all".
    const juce::Colour grey (0xff808080);
    const juce::Colour black (0xff000000);

    /** Counts the LEDs of a ladder: the runs of lit-or-unlit pixels along one row. */
    int ledCount (const juce::Image& image, int row)
    {
        int runs = 0;
        bool inside = false;

        for (int x = 0; x < image.getWidth(); ++x)
        {
            // Any pixel more than 2 away from black counts as part of an LED, so unlit LEDs count
            // too as long as they are not black. Only the black gaps between LEDs split them. Each
            // change from off to on starts a new run: off,on,on,off,on gives 2.
            const auto on = ! uitest::near (image.getPixelAt (x, row), black, 2);
            runs += (on && ! inside) ? 1 : 0;
            inside = on;
        }
        return runs;
    }

    /** Where each segment's middle falls, for text drawn in an area: the layout of
        slanted digits the kit promises, worked out here from its proportions. */
    struct SevenSegmentLayout
    {
        // d is the digit width and t the stroke thickness, and each cell is 1.28 d wide. For area
        // 100x60 with one cell, d = min(100/1.28 = 78.1, 0.56*60 = 33.6) = 33.6 and t = max(6.72,
        // 1.6) = 6.72. rowLeft = 10 + (100 - 43.008)/2 = 38.496, which centres the row. The
        // jmax(…, 1) keeps the divisor at 1 or more when there are fewer than one cell.
        SevenSegmentLayout (juce::Rectangle<float> a, float cells)
            : area (a),
              d (juce::jmin (a.getWidth() / juce::jmax (1.28f * cells, 1.0f), 0.56f * a.getHeight())),
              t (juce::jmax (0.2f * d, 1.6f)),
              rowLeft (a.getX() + (a.getWidth() - cells * 1.28f * d) / 2.0f)
        {
        }

        /** The left edge of the cell after the given number of cells. */
        float cellLeft (float cellsBefore) const    { return rowLeft + cellsBefore * 1.28f * d; }

        /** The middle of segment 0 (a) to 6 (g) of the digit in a cell, slant included. */
        juce::Point<int> segment (float cellsBefore, int index) const
        {
            // The digit starts 0.14 d into its cell. xl and xr are the centre lines of the left
            // and right strokes, half a stroke in from the digit's edges.
            const auto left = cellLeft (cellsBefore) + 0.14f * d;
            const auto xl = left + t / 2.0f, xr = left + d - t / 2.0f;
            // ya, yd and yg are the centre lines of the top, bottom and middle strokes. For the
            // 100x60 case, ya = 13.36, yd = 66.64 and yg = 40.
            const auto ya = area.getY() + t / 2.0f, yd = area.getBottom() - t / 2.0f, yg = (ya + yd) / 2.0f;

            // The entries run a top, b upper right, c lower right, d bottom, e lower left, f upper
            // left, g middle. In the masks of SevenSegmentDigits, bit s belongs to entry s.
            const juce::Point<float> middles[] {
                { (xl + xr) / 2.0f, ya }, { xr, (ya + yg) / 2.0f }, { xr, (yg + yd) / 2.0f },
                { (xl + xr) / 2.0f, yd }, { xl, (yg + yd) / 2.0f }, { xl, (ya + yg) / 2.0f },
                { (xl + xr) / 2.0f, yg } };

            const auto m = middles[index];
            // The slant moves a point 0.08 px right for each pixel it lies above the area's
            // centre, so upper segments lean right. Subtracting 0.5 turns a pixel-centre
            // coordinate into the pixel's index. Segment a of the 100x60 case: x = 60 + 0.08*26.64
            // - 0.5, which rounds to 62; y = 12.86, which rounds to 13.
            return { juce::roundToInt (m.x + 0.08f * (area.getCentreY() - m.y) - 0.5f), juce::roundToInt (m.y - 0.5f) };
        }

        juce::Rectangle<float> area;
        float d, t, rowLeft;
    };

    juce::Colour litSegment()    { return ui::palette().segmentColour; }
    // The dim level an unlit segment is expected to show.
    juce::Colour unlitSegment()  { return ui::palette().segmentColour.withMultipliedBrightness (0.16f); }

    /** Draws every element of the kit once, to look at. */
    void paintKitSheet (juce::Graphics& g)
    {
        const auto& p = ui::palette();
        g.fillAll (p.windowColour);

        ui::drawSectionHeader (g, { 10, 8, 300, 20 }, "Operators", p.textColour);
        ui::drawHeaderPlate (g, { 330, 8, 140, 20 }, "Envelope 1", p.envelopeColour);
        ui::drawHeaderPlate (g, { 480, 8, 110, 20 }, "LFO 2", p.lfoColour);

        // A fully transparent title colour: the box title falls back to the text colour, as
        // PrintedBoxIsBrokenUnderItsTitleOnly checks.
        ui::drawPrintedBox (g, { 10, 40, 280, 150 }, "Display", juce::Colour());
        const auto glass = ui::drawLcd (g, { 24, 64, 120, 26 }, false);
        ui::drawLcdText (g, "Basic", glass.reduced (4, 0), ui::fonts::readout (13, false),
                         juce::Justification::centredLeft, 0.7f, 1.0f, false);
        const auto lit = ui::drawLcd (g, { 154, 64, 120, 26 }, true);
        ui::drawLcdText (g, "-12.5 dB", lit.reduced (4, 0), ui::fonts::readout (13, true),
                         juce::Justification::centred, 0.7f, 1.0f, true);
        ui::drawScreen (g, { 24, 100, 250, 76 }, 4.0f);
        ui::drawLcdText (g, "screen text", { 34, 106, 200, 20 }, ui::fonts::legend (14, false),
                         juce::Justification::centredLeft, 1.0f, 0.8f, false);

        ui::drawPrintedBox (g, { 300, 40, 290, 150 }, "Meters", p.carrierColour);
        ui::drawLedLadder (g, { 314, 66, 260, 10 }, 0.8f, {}, true, 8.0f);
        ui::drawLedLadder (g, { 314, 84, 260, 10 }, 0.45f, p.followerColour, false, 6.0f);
        ui::drawLedLadder (g, { 314, 102, 40, 10 }, 0.6f, p.lfoColour, false, 7.0f);
        g.setColour (p.bezelColour);
        g.fillRoundedRectangle ({ 314, 122, 260, 56 }, 3.0f);
        ui::drawSevenSegment (g, { 322, 128, 244, 44 }, "120.5");

        // An empty title gives one unbroken outline.
        ui::drawPrintedBox (g, { 10, 200, 580, 60 }, {}, juce::Colour());
        ui::drawSevenSegment (g, { 24, 212, 200, 36 }, "-8A.9");
    }
}

TEST (DrawingKit, LcdWindowGlassAndBezel)
{
    struct Case { bool backlit; float inset; juce::Colour glass; };
    const auto& p = ui::palette();

    for (auto c : { Case { false, 1.5f, p.lcdColour }, Case { true, 2.0f, p.litLcdColour } })
    {
        juce::Rectangle<float> glass;
        const auto image = uitest::render (150, 60, [&] (juce::Graphics& g)
        {
            glass = ui::drawLcd (g, { 10, 10, 120, 30 }, c.backlit);
        }, grey);

        // The glass is the area inset by 1.5 px when unlit and 2 px when backlit. For example,
        // unlit gives (11.5, 11.5, 117, 27).
        EXPECT_EQ (glass, juce::Rectangle<float> (10 + c.inset, 10 + c.inset, 120 - 2 * c.inset, 30 - 2 * c.inset));
        EXPECT_TRUE (pixelIs (image, 10, 25, p.bezelColour));
        // x 10 and x 129 are the first and last columns of the 120 px area, so both lie on the
        // bezel.
        EXPECT_TRUE (pixelIs (image, 129, 25, p.bezelColour));
        EXPECT_TRUE (pixelIs (image, 70, 28, c.glass));
        EXPECT_TRUE (pixelIs (image, 70, 5, grey));

        if (c.backlit)
        {
            // The inner shadow lies along the glass's top and left edges.
            const auto shaded = c.glass.overlaidWith (p.shadowColour.withAlpha ((juce::uint8) 0x29));
            EXPECT_TRUE (pixelIs (image, 70, 12, shaded));
            EXPECT_TRUE (pixelIs (image, 12, 25, shaded));
            EXPECT_TRUE (pixelIs (image, 70, 13, c.glass));
        }

        // An area smaller than the insets has a glass of no size.
        uitest::render (10, 10, [&] (juce::Graphics& g) { glass = ui::drawLcd (g, { 3, 3, 2, 2 }, c.backlit); });
        EXPECT_EQ (glass.getWidth(), 0.0f);
        EXPECT_EQ (glass.getHeight(), 0.0f);
    }
}

TEST (DrawingKit, LcdTextGlowsOnDarkGlassAndCastsAShadowOnLitGlass)
{
    const auto& p = ui::palette();
    const auto font = ui::fonts::readout (28.0f, true);
    const juce::Rectangle<float> area (10, 8, 140, 40);

    for (auto backlit : { false, true })
    {
        SCOPED_TRACE (backlit ? "backlit" : "unlit");
        const auto glass = backlit ? p.litLcdColour : p.lcdColour;
        const auto ink = backlit ? p.litLcdTextColour : p.lcdTextColour;

        auto textAt = [&] (float opacity)
        {
            return uitest::render (160, 56, [&] (juce::Graphics& g)
            {
                ui::drawLcdText (g, "80", area, font, juce::Justification::centred, 1.0f, opacity, backlit);
            }, glass);
        };

        // The text alone, as the kit sets it, with no glow or shadow.
        const auto plain = uitest::render (160, 56, [&] (juce::Graphics& g)
        {
            g.setColour (ink);
            g.setFont (font);
            g.drawFittedText ("80", area.toNearestInt(), juce::Justification::centred, 1, 1.0f);
        }, glass);

        // drawn is the bounds of every pixel the kit changed. strong is the solid core of the
        // plain text (more than 25 away from the glass). faint includes the plain text's
        // antialiased edge.
        const auto drawn = uitest::whereNotColour (textAt (1.0f), glass, 0);
        const auto strong = uitest::whereNotColour (plain, glass, 25);
        const auto faint = uitest::whereNotColour (plain, glass, 0);
        ASSERT_FALSE (strong.isEmpty());

        if (! backlit)
        {
            // Four copies one pixel out, all round.
            EXPECT_TRUE (drawn.contains (strong.expanded (1))) << drawn.toString() << " / " << strong.toString();
            // The glow may reach at most one pixel past the faintest edge of the plain text.
            EXPECT_TRUE (faint.expanded (1).contains (drawn));
        }
        else
        {
            // One copy down and to the right, none up or to the left.
            EXPECT_TRUE (drawn.contains (strong.translated (1, 1)));
            EXPECT_GE (drawn.getX(), faint.getX());
            EXPECT_GE (drawn.getY(), faint.getY());
            // The shadow may only grow the plain text's bounds by one pixel to the right and one
            // downward.
            EXPECT_TRUE (faint.withSize (faint.getWidth() + 1, faint.getHeight() + 1).contains (drawn));
        }

        // At opacity 0 nothing shows.
        EXPECT_TRUE (uitest::whereNotColour (textAt (0.0f), glass, 0).isEmpty());
    }
}

TEST (DrawingKit, PrintedBoxIsBrokenUnderItsTitleOnly)
{
    const auto& p = ui::palette();
    const juce::Rectangle<float> area (10, 10, 200, 100);
    const auto f = ui::fonts::engraved (13.0f, true);
    // The title's right end is measured on the capitalised title, with 22.5 px before it and 12 px
    // of gap after it.
    const auto titleRight = 22.5f + std::ceil (f.getStringWidthFloat ("OPERATORS")) + 12.0f;

    auto box = [&] (const juce::String& title, juce::Colour colour)
    {
        return uitest::render (220, 120, [&] (juce::Graphics& g) { ui::drawPrintedBox (g, area, title, colour); });
    };

    const auto titled = box ("Operators", juce::Colour (0xffff0000));
    // The top line sits at half the font height below the area top, plus 2. floor(h/2) must be 6
    // here, so the engraved font is 12 to just under 14 px high.
    const int top = 10 + (int) std::floor (f.getHeight() / 2.0f) + 2;   // 18
    EXPECT_EQ (top, 18);
    EXPECT_TRUE (pixelIs (titled, 20, top, p.dimTextColour));
    // x 23 lies inside the gap in the top line, where the title goes.
    EXPECT_TRUE (pixelIs (titled, 23, top, black));                           // under the title
    EXPECT_TRUE (pixelIs (titled, (int) std::ceil (titleRight) + 2, top, p.dimTextColour));
    EXPECT_TRUE (pixelIs (titled, 150, top, p.dimTextColour));
    EXPECT_TRUE (pixelIs (titled, 10, 60, p.dimTextColour));                  // left side
    EXPECT_TRUE (pixelIs (titled, 209, 60, p.dimTextColour));                 // right side
    EXPECT_TRUE (pixelIs (titled, 100, 109, p.dimTextColour));                // bottom
    EXPECT_TRUE (pixelIs (titled, 100, 10, black));                           // nothing above the outline

    // The title in its own colour, inside its box, the capitals taller than the gap.
    const auto red = uitest::whereColourLies (titled, juce::Colour (0xffff0000), 60);
    ASSERT_FALSE (red.isEmpty());
    EXPECT_GE (red.getX(), 22);
    EXPECT_LE (red.getRight(), (int) std::ceil (titleRight));
    // The red title straddles the top line: it starts above row 18 and ends below it.
    EXPECT_LT (red.getY(), top);
    EXPECT_GT (red.getBottom(), top);

    // A fully transparent title colour prints in the text colour.
    const auto plainTitle = box ("Operators", juce::Colour());
    EXPECT_FALSE (uitest::whereColourLies (plainTitle, p.textColour, 60).isEmpty());

    // No title: one unbroken outline over the whole area.
    const auto untitled = box ({}, juce::Colour (0xffff0000));
    EXPECT_TRUE (pixelIs (untitled, 23, 10, p.dimTextColour));
    EXPECT_TRUE (pixelIs (untitled, 100, 10, p.dimTextColour));
    EXPECT_TRUE (pixelIs (untitled, 100, 109, p.dimTextColour));
    EXPECT_TRUE (uitest::whereColourLies (untitled, juce::Colour (0xffff0000), 60).isEmpty());
}

TEST (DrawingKit, LedLadderCountsZonesAndLevels)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    // The alpha of 0x80 is dropped when drawing, so the expected colours below use withAlpha(1.0).
    const auto colour = juce::Colour (0x803399ff);   // drawn fully opaque

    struct CountCase { float width, pitch; int leds; };
    // These cases agree with the larger of 8 and width/pitch rounded down. For example, 40/4 gives
    // 10 and 40/7 gives 5, which is raised to 8.
    const CountCase counts[] {
        { 40, 7, 8 }, { 40, 4, 10 }, { 40, 5, 8 }, { 96, 6, 16 },
        // A pitch that is no usable length gives the minimum.
        { 40, 0, 8 }, { 40, -3, 8 }, { 40, nan, 8 }, { 40, std::numeric_limits<float>::infinity(), 8 } };

    for (const auto& c : counts)
    {
        const auto image = uitest::render ((int) c.width, 10, [&] (juce::Graphics& g)
        {
            ui::drawLedLadder (g, { 0, 0, c.width, 10 }, 0.5f, colour, false, c.pitch);
        });
        EXPECT_EQ (ledCount (image, 5), c.leds) << "width " << c.width << ", pitch " << c.pitch;
    }

    // A pitch far below a pixel gives one LED per pixel, at once.
    const auto fine = uitest::render (40, 10, [&] (juce::Graphics& g)
    {
        // With this pitch the LED count is capped at the width, one LED per pixel. Each LED is
        // drawn as black blended 70 % toward the brightened colour.
        ui::drawLedLadder (g, { 0, 0, 40, 10 }, 1.0f, colour, false, 1.0e-30f);
    });
    for (int x = 0; x < 40; ++x)
        EXPECT_TRUE (pixelIs (fine, x, 5, black.interpolatedWith (colour.withAlpha (1.0f).brighter (0.2f), 0.7f), 8)) << x;

    // Zones: green, amber, one red.
    const auto& p = ui::palette();
    struct ZoneCase { float width, pitch; int green, amber; };

    // The red zone is one LED and the amber and green counts follow the total. 40/5 = 8 LEDs split
    // 5, 2, 1, and 256/8 = 32 LEDs split 28, 3, 1.
    for (auto z : { ZoneCase { 40, 5, 5, 2 }, ZoneCase { 256, 8, 28, 3 } })
    {
        const auto n = z.green + z.amber + 1;
        // The cell is the width shared among the LEDs. Each LED is probed one pixel into its cell,
        // to stay clear of the gap.
        const auto cell = z.width / (float) n;

        for (auto level : { 1.0f, 0.0f })
        {
            const auto image = uitest::render ((int) z.width, 10, [&] (juce::Graphics& g)
            {
                ui::drawLedLadder (g, { 0, 0, z.width, 10 }, level, colour, true, z.pitch);
            });
            ASSERT_EQ (ledCount (image, 5), n);

            for (int i = 0; i < n; ++i)
            {
                const auto base = i < z.green ? p.lfoColour : i < z.green + z.amber ? p.accentColour : p.redLampColour;
                const auto expected = level > 0.5f ? base.brighter (0.2f)
                                                   : base.withMultipliedSaturation (0.6f).withMultipliedBrightness (0.2f);
                EXPECT_TRUE (pixelIs (image, (int) ((float) i * cell) + 1, 5, expected)) << n << " LEDs, LED " << i;
            }
        }
    }

    // LED i is lit when its middle lies below the level.
    struct LevelCase { float level; int lit; };
    // Eight LEDs have middles at 0.0625, 0.1875, … 0.9375. Level 0.5 lights four of them and 0.07
    // lights only the first. Levels outside 0..1 act as the nearest end, and NaN lights none.
    for (auto l : { LevelCase { 0.5f, 4 }, LevelCase { 0.0f, 0 }, LevelCase { 1.0f, 8 }, LevelCase { 0.07f, 1 },
                    LevelCase { -1.0f, 0 }, LevelCase { 7.0f, 8 }, LevelCase { nan, 0 } })
    {
        const auto image = uitest::render (40, 10, [&] (juce::Graphics& g)
        {
            ui::drawLedLadder (g, { 0, 0, 40, 10 }, l.level, colour, false, 5.0f);
        });

        int lit = 0;
        for (int i = 0; i < 8; ++i)
            lit += uitest::near (image.getPixelAt (i * 5 + 1, 5), colour.withAlpha (1.0f).brighter (0.2f)) ? 1 : 0;
        EXPECT_EQ (lit, l.lit) << "level " << l.level;
    }
}

TEST (DrawingKit, SevenSegmentDigits)
{
    const juce::Rectangle<float> area (10, 10, 100, 60);

    auto digits = [&] (const juce::String& text)
    {
        return uitest::render (120, 80, [&] (juce::Graphics& g) { ui::drawSevenSegment (g, area, text); });
    };

    struct Case { const char* text; juce::uint8 lit; };
    // Segment bits run a = 1 to g = 0x40. 7 lights a, b and c. 2 is 0x5b, which lights a, b, d, e
    // and g. "A" has no pattern, so every segment shows unlit.
    for (auto c : { Case { "8", 0x7f }, Case { "-", 0x40 }, Case { "A", 0 }, Case { "7", 0x07 }, Case { "2", 0x5b } })
    {
        const auto image = digits (c.text);
        const SevenSegmentLayout layout (area, 1.0f);

        for (int s = 0; s < 7; ++s)
        {
            const auto at = layout.segment (0.0f, s);
            EXPECT_TRUE (pixelIs (image, at.x, at.y, ((c.lit >> s) & 1) ? litSegment() : unlitSegment(), 4))
                << "\"" << c.text << "\" segment " << s;
        }
    }

    // "120.5": four digits and a point make 4.42 cells, centred in the area.
    const juce::Rectangle<float> wide (0, 10, 200, 40);
    const auto image = uitest::render (200, 60, [&] (juce::Graphics& g) { ui::drawSevenSegment (g, wide, "120.5"); });
    uitest::savePng (image, "seven-segment-120.5");
    // Each digit takes one 1.28 d cell and the point takes 0.42 of a cell, so "120.5" spans 4.42
    // cells and the 5 starts 3.42 cells in. Here d = min(200/5.6576, 0.56*40) = 22.4.
    const SevenSegmentLayout layout (wide, 4.42f);

    EXPECT_TRUE (pixelIs (image, layout.segment (0, 1).x, layout.segment (0, 1).y, litSegment(), 4));     // 1: b
    EXPECT_TRUE (pixelIs (image, layout.segment (0, 0).x, layout.segment (0, 0).y, unlitSegment(), 4));   // 1: a
    EXPECT_TRUE (pixelIs (image, layout.segment (2, 4).x, layout.segment (2, 4).y, litSegment(), 4));     // 0: e
    EXPECT_TRUE (pixelIs (image, layout.segment (2, 6).x, layout.segment (2, 6).y, unlitSegment(), 4));   // 0: g
    EXPECT_TRUE (pixelIs (image, layout.segment (3.42f, 0).x, layout.segment (3.42f, 0).y, litSegment(), 4));   // 5: a
    EXPECT_TRUE (pixelIs (image, layout.segment (3.42f, 1).x, layout.segment (3.42f, 1).y, unlitSegment(), 4)); // 5: b
    EXPECT_TRUE (pixelIs (image, layout.segment (3.42f, 4).x, layout.segment (3.42f, 4).y, unlitSegment(), 4)); // 5: e

    // The point sits on the bottom edge in the middle of its narrow cell.
    const auto pointX = layout.cellLeft (3.0f) + 0.42f * 1.28f * layout.d / 2.0f;
    // The point is centred in its 0.42-cell slot and sits 0.75 of a stroke above the area's
    // bottom.
    EXPECT_TRUE (pixelIs (image, (int) pointX, (int) (wide.getBottom() - 0.75f * layout.t), litSegment(), 4));

    // Nothing to show draws nothing.
    EXPECT_TRUE (uitest::sameImage (digits ({}), uitest::render (120, 80, [] (juce::Graphics&) {})));
}

TEST (DrawingKit, ScreenBezelOnlyInVintageAndThemeChangesShowAtTheNextPaint)
{
    for (auto theme : { ThemeName::Night, ThemeName::Panel, ThemeName::Vintage })
    {
        uitest::ThemeScope scope (theme);
        const auto image = uitest::render (120, 70, [] (juce::Graphics& g) { ui::drawScreen (g, { 10, 10, 100, 50 }, 4.0f); }, grey);
        const auto& p = ui::palette();

        EXPECT_TRUE (pixelIs (image, 60, 35, p.screenColour)) << (int) theme;
        // Only Vintage frames the screen with a bezel. In the other themes the screen colour
        // reaches the area's edge at x 10 and y 10.
        EXPECT_TRUE (pixelIs (image, 10, 35, theme == ThemeName::Vintage ? p.bezelColour : p.screenColour)) << (int) theme;
        EXPECT_TRUE (pixelIs (image, 60, 10, theme == ThemeName::Vintage ? p.bezelColour : p.screenColour)) << (int) theme;
        EXPECT_TRUE (pixelIs (image, 60, 5, grey));
    }
}

TEST (DrawingKit, SectionHeaderAndHeaderPlate)
{
    const auto& p = ui::palette();
    const juce::Colour red (0xffff0000);

    const auto header = uitest::render (220, 40, [&] (juce::Graphics& g)
    {
        ui::drawSectionHeader (g, { 10, 10, 200, 20 }, "Operators", red);
    });
    // The rule fills the area's last two rows, 28 and 29, and row 30 below the area stays black.
    EXPECT_TRUE (pixelIs (header, 150, 28, red));
    EXPECT_TRUE (pixelIs (header, 150, 29, red));
    EXPECT_TRUE (pixelIs (header, 150, 30, black));
    // The title is searched above row 27 so the rule's red does not count.
    const auto title = uitest::whereColourLies (header.getClippedImage ({ 0, 0, 220, 27 }), red, 60);
    ASSERT_FALSE (title.isEmpty());
    EXPECT_LE (title.getX(), 12);                 // left-aligned
    EXPECT_LT (title.getRight(), 150);

    const juce::Colour plate (0xff3366cc);
    const auto plated = uitest::render (140, 40, [&] (juce::Graphics& g)
    {
        ui::drawHeaderPlate (g, { 10, 10, 120, 20 }, "Envelope 1", plate);
    });
    const auto fill = black.overlaidWith (plate.withAlpha ((juce::uint8) 0xe6));
    EXPECT_TRUE (pixelIs (plated, 12, 25, fill));
    // The top row of the plate carries a highlight at alpha 0x2e over the fill.
    EXPECT_TRUE (pixelIs (plated, 15, 11, fill.overlaidWith (p.highlightColour.withAlpha ((juce::uint8) 0x2e))));
    EXPECT_TRUE (pixelIs (plated, 70, 35, black));
    const auto name = uitest::whereColourLies (plated.getClippedImage ({ 12, 12, 116, 16 }), p.plateTextColour, 40);
    ASSERT_FALSE (name.isEmpty());
    // The plate's centre is x 70, which is 58 in the clipped image because of its 12 px offset.
    EXPECT_NEAR (name.getCentreX(), 70 - 12, 4);  // centred
}

TEST (DrawingKit, BadAreasTextsAndAmountsDrawSafely)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();
    // The areas are empty, negative, a single pixel, thin in each direction, NaN and infinite. The
    // test only checks that glass sizes stay non-negative and that every call returns.
    const juce::Rectangle<float> areas[] { { 0, 0, 0, 0 }, { 5, 5, -10, -3 }, { 1, 1, 1, 1 }, { 0, 0, 2, 2 },
                                           { 2, 2, 3, 40 }, { 2, 2, 40, 3 }, { nan, 0, 10, 10 }, { 0, 0, inf, 10 } };

    for (auto theme : { ThemeName::Night, ThemeName::Vintage })
    {
        uitest::ThemeScope scope (theme, true);

        for (const auto& area : areas)
        {
            uitest::render (50, 50, [&] (juce::Graphics& g)
            {
                for (auto backlit : { false, true })
                {
                    const auto glass = ui::drawLcd (g, area, backlit);
                    EXPECT_GE (glass.getWidth(), 0.0f);
                    EXPECT_GE (glass.getHeight(), 0.0f);

                    for (auto opacity : { 0.0f, 0.5f, 1.0f, 2.0f, -1.0f, nan })
                        for (const auto* text : { "", "X", "-12.5 dB" })
                            ui::drawLcdText (g, text, area, ui::fonts::readout (13, false),
                                             juce::Justification::centred, 0.7f, opacity, backlit);
                }

                for (auto corner : { 0.0f, 4.0f, -2.0f, nan })
                    ui::drawScreen (g, area, corner);

                for (const auto* text : { "", "x", "A long title that does not fit" })
                {
                    ui::drawSectionHeader (g, area, text, juce::Colours::white);
                    ui::drawPrintedBox (g, area, text, juce::Colour());
                    ui::drawHeaderPlate (g, area, text, juce::Colours::orange);
                    ui::drawSevenSegment (g, area, text);
                }

                for (auto level : { -1.0f, 0.0f, 0.5f, 1.0f, 2.0f, nan, inf })
                    for (auto pitch : { 0.0f, -1.0f, 1.0e-30f, 7.0f, nan, inf })
                        for (auto zoned : { false, true })
                            ui::drawLedLadder (g, area, level, juce::Colours::cyan, zoned, pitch);

                // Digits with points, then a letter with an accent, an emoji and a dash.
                ui::drawSevenSegment (g, area, juce::String::fromUTF8 (u8"8.8.\u00e9\U0001F600-"));
            });
        }
    }
}

TEST (DrawingKit, SheetsOfTheThreeThemes)
{
    const auto& themes = uitest::allThemes;

    for (auto [theme, name] : themes)
    {
        uitest::ThemeScope scope (theme, true);
        const auto image = uitest::render (600, 270, paintKitSheet);
        uitest::savePng (image, juce::String ("drawing-kit-") + name);
        // The corner at 595,265 lies outside every element on the sheet, so it shows the window
        // fill.
        EXPECT_TRUE (pixelIs (image, 595, 265, ui::palette().windowColour));
    }
}
