#include "PainterTestSupport.h"
#include "boards/AlgorithmDiagram.h"
#include "engine/ModulationTables.h"

namespace
{
    using ui::ThemeName;
    using Centres = std::vector<juce::Point<float>>;

    int algorithmNamed (const char* name)
    {
        const auto& all = getAlgorithms();
        for (size_t i = 0; i < all.size(); ++i)
            if (all[i].name == name)
                return (int) i;
        ADD_FAILURE() << "no algorithm " << name;
        return 0;
    }

    const int stack = algorithmNamed ("Stack");
    const int sixIntoOne = algorithmNamed ("Six Into One");
    const int binaryTree = algorithmNamed ("Binary Tree");
    const int additive = algorithmNamed ("Additive");

    /** A theme with the application's Vintage hook and its look and feel as the
        framework's default, as the editor sets them up. */
    struct Themed
    {
        explicit Themed (ThemeName theme) : scope (theme, true)
        {
            shared->lookAndFeel.applyPalette();
        }

        uitest::ThemeScope scope;
        juce::SharedResourcePointer<ui::DefaultLookAndFeel> shared;
    };

    /** A diagram of a size showing one algorithm. */
    struct Diagram
    {
        Diagram (int algorithm, int w, int h)
        {
            diagram.algorithm = algorithm;
            diagram.setSize (w, h);
        }

        /** As it paints on the panel's colour, at a scale. */
        juce::Image paint (float scale = 1.0f)
        {
            const auto w = std::max (1, juce::roundToInt ((float) diagram.getWidth() * scale));
            const auto h = std::max (1, juce::roundToInt ((float) diagram.getHeight() * scale));
            return uitest::render (w, h, [this, scale] (juce::Graphics& g)
            {
                g.addTransform (juce::AffineTransform::scale (scale));
                diagram.paint (g);
            }, ui::palette().windowColour);
        }

        AlgorithmDiagram diagram;
    };

    float contrast (juce::Colour a, juce::Colour b) { return ui::contrastRatio (a, b); }

    using uitest::strongestContrast;

    juce::Point<int> pixelAt (float x, float y)
    {
        return { (int) std::floor (x), (int) std::floor (y) };
    }

    /** Screen-look centres of the Additive row at 330 x 144. */
    Centres additiveOnScreen()
    {
        Centres c;
        for (int j = 0; j < 7; ++j)
            c.push_back ({ 8.0f + 314.0f / 7.0f * ((float) j + 0.5f), 63.0f });
        return c;
    }
}

TEST (AlgorithmDiagram, PrintedLayoutPlacesRowsAndTheBus)
{
    struct Case
    {
        const char* name;
        int algorithm, w, h;
        float box;
        bool tight;
        Centres centres;
        juce::Rectangle<float> bus;
    };

    const Case cases[] {
        { "Additive: one row", additive, 330, 140, 22.0f, false,
          { { 33, 63 }, { 77, 63 }, { 121, 63 }, { 165, 63 }, { 209, 63 }, { 253, 63 }, { 297, 63 } },
          { 32.5f, 129.5f, 259.0f, 1.0f } },
        { "Stack: tight rows step left as they rise", stack, 330, 140, 15.0f, true,
          { { 231, 111 }, { 209, 95 }, { 187, 79 }, { 165, 63 }, { 143, 47 }, { 121, 31 }, { 99, 15 } },
          { 230.5f, 129.5f, 61.0f, 1.0f } },
        { "Binary Tree: equal wants keep operator order, a pitch apart", binaryTree, 330, 140, 22.0f, false,
          { { 165, 101 }, { 149, 63 }, { 180, 63 }, { 118, 25 }, { 149, 25 }, { 179, 25 }, { 210, 25 } },
          { 164.5f, 129.5f, 127.0f, 1.0f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Diagram d (c.algorithm, c.w, c.h);
        const auto layout = d.diagram.getPrintedLayout();

        EXPECT_FLOAT_EQ (layout.boxSize, c.box);
        EXPECT_EQ (layout.tight, c.tight);
        EXPECT_EQ (layout.bus, c.bus);

        for (size_t k = 0; k < 7; ++k)
            EXPECT_EQ (layout.centres[k], c.centres[k]) << "operator " << k + 1;
    }
}

TEST (AlgorithmDiagram, ARowTooWideForItsBoundsEndsOnTheRightBound)
{
    // Seven 22 px boxes 30.8 px apart need 206.8 px; 200 px leave 178 between the bounds.
    Diagram d (additive, 200, 140);
    const auto layout = d.diagram.getPrintedLayout();
    const auto rightBound = 189.0f - 11.0f, leftBound = 11.0f + 11.0f;

    EXPECT_NEAR (layout.centres[6].x, rightBound, 1.0f);
    EXPECT_LT (layout.centres[0].x, leftBound) << "the right bound wins over the left";

    // A pitch apart, give or take the truncation (toward zero, so upwards left of 0).
    for (size_t k = 1; k < 7; ++k)
        EXPECT_NEAR (layout.centres[k].x - layout.centres[k - 1].x, 30.8f, 2.0f) << "operator " << k + 1;
}

TEST (AlgorithmDiagram, ScreenBoxesStandWhereTheRowsPlaceThem)
{
    struct Case
    {
        const char* name;
        int algorithm;
        float box;
        Centres centres;
    };

    Centres stacked;
    for (int k = 0; k < 7; ++k)
        stacked.push_back ({ 165.0f, 118.0f - 110.0f / 7.0f * ((float) k + 0.5f) });

    const auto third = 110.0f / 3.0f;
    const Case cases[] {
        { "Additive", additive, 26.0f, additiveOnScreen() },
        { "Stack", stack, 0.72f * 110.0f / 7.0f, stacked },
        { "Binary Tree", binaryTree, 26.0f,
          { { 165.0f, 118.0f - third / 2 }, { 149.4f, 63.0f }, { 180.6f, 63.0f },
            { 118.2f, 118.0f - 2.5f * third }, { 149.4f, 118.0f - 2.5f * third },
            { 180.6f, 118.0f - 2.5f * third }, { 211.8f, 118.0f - 2.5f * third } } },
    };

    EXPECT_NEAR (stacked.front().y, 110.14f, 0.01f);
    EXPECT_NEAR (stacked.back().y, 15.86f, 0.01f);

    for (const auto theme : { ThemeName::Night, ThemeName::Panel })
    {
        Themed themed (theme);
        const auto& palette = ui::palette();

        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.name) + " in " + paintertest::nameOf (theme));
            Diagram d (c.algorithm, 330, 144);
            const auto image = d.paint();
            const auto& algorithm = getAlgorithms()[(size_t) c.algorithm];

            for (size_t k = 0; k < 7; ++k)
            {
                SCOPED_TRACE ("operator " + juce::String (k + 1));
                const auto fill = algorithm.carrier[k] != 0 ? palette.carrierColour : palette.modulatorColour;
                const auto centre = c.centres[k];

                // Inside the box, to the left of its number; and just outside its left edge.
                const auto inside = pixelAt (centre.x - 0.32f * c.box, centre.y);
                const auto outside = pixelAt (centre.x - c.box / 2.0f - 1.5f, centre.y);
                EXPECT_TRUE (uitest::pixelIs (image, inside.x, inside.y, fill));
                EXPECT_TRUE (uitest::pixelIs (image, outside.x, outside.y, palette.raisedColour));
            }
        }
    }
}

TEST (AlgorithmDiagram, ScreenWiresRunToTheOutBarAndLoopsFollowTheFlags)
{
    Themed themed (ThemeName::Night);
    const auto& palette = ui::palette();
    Diagram d (additive, 330, 144);
    const auto plain = d.paint();
    const auto centres = additiveOnScreen();

    // Each carrier's arrow runs down to the bar; between them is the ground.
    for (const auto& c : centres)
    {
        EXPECT_FALSE (uitest::near (plain.getPixelAt ((int) c.x, 100), palette.raisedColour, 20)) << c.x;
        EXPECT_TRUE (uitest::pixelIs (plain, (int) c.x + 20, 100, palette.raisedColour));
    }

    // The bar from y 124 to 136, its label in the middle.
    EXPECT_TRUE (uitest::pixelIs (plain, 14, 130, palette.raisedColour.overlaidWith (palette.textColour.withAlpha ((juce::uint8) 0x40))));
    EXPECT_TRUE (uitest::pixelIs (plain, 14, 122, palette.raisedColour));
    EXPECT_GT (strongestContrast (plain, { 150, 125, 30, 10 }, plain.getPixelAt (14, 130)), 3.0f) << "OUT";

    // Operator 7 loops with every flag off: its right leg stands 6.5 px out from the box.
    EXPECT_FALSE (uitest::near (plain.getPixelAt (318, 56), palette.raisedColour, 20));

    // Operator 3's flag adds its loop there and nowhere else; operator 7's changes nothing.
    d.diagram.feedback[2] = true;
    const auto looped = d.paint();
    d.diagram.feedback[2] = false;
    d.diagram.feedback[6] = true;
    EXPECT_TRUE (uitest::sameImage (d.paint(), plain));

    juce::Rectangle<int> changed;
    for (int y = 0; y < plain.getHeight(); ++y)
        for (int x = 0; x < plain.getWidth(); ++x)
            if (plain.getPixelAt (x, y) != looped.getPixelAt (x, y))
                changed = changed.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : changed.getUnion ({ x, y, 1, 1 });

    // From the box's top centre (120.1, 50) up 6.5 px and out to 6.5 px right of its edge (133.1).
    EXPECT_FALSE (changed.isEmpty());
    EXPECT_TRUE (juce::Rectangle<int> (119, 42, 23, 23).contains (changed)) << changed.toString();
}

TEST (AlgorithmDiagram, PrintedLookDrawsItsLayoutOnThePanel)
{
    Themed themed (ThemeName::Vintage);
    const auto& palette = ui::palette();
    const auto panel = palette.windowColour;

    for (const auto algorithm : { additive, stack })
    {
        SCOPED_TRACE (getAlgorithms()[(size_t) algorithm].name);
        Diagram d (algorithm, 330, 140);
        const auto layout = d.diagram.getPrintedLayout();
        const auto image = d.paint();
        const auto b = layout.boxSize;

        // No ground of its own.
        EXPECT_TRUE (uitest::pixelIs (image, 2, 2, panel));
        EXPECT_TRUE (uitest::pixelIs (image, 327, 137, panel));

        for (size_t k = 0; k < 7; ++k)
        {
            const auto c = layout.centres[k];
            const auto fill = getAlgorithms()[(size_t) algorithm].carrier[k] != 0 ? palette.carrierColour : palette.modulatorColour;
            const auto inside = pixelAt (c.x - 0.32f * b, c.y);
            const auto outside = pixelAt (c.x - 0.32f * b, c.y + b / 2.0f + 1.0f);
            EXPECT_TRUE (uitest::pixelIs (image, inside.x, inside.y, fill)) << "operator " << k + 1;
            EXPECT_FALSE (uitest::near (image.getPixelAt (outside.x, outside.y), fill, 20)) << "operator " << k + 1;
        }

        // The bus, half a pixel on each of rows 129 and 130, and the carriers' drops onto it.
        const auto busX = (int) layout.bus.getCentreX();
        EXPECT_FALSE (uitest::near (image.getPixelAt (busX, 129), panel, 20));
        EXPECT_FALSE (uitest::near (image.getPixelAt (busX, 130), panel, 20));
        EXPECT_TRUE (uitest::pixelIs (image, busX, 132, panel));
        EXPECT_FALSE (uitest::near (image.getPixelAt ((int) layout.centres[0].x, 125), panel, 20));

        // "OUT" right-aligned in (296, 122, 28, 16), nothing right of it.
        EXPECT_GT (paintertest::countColour (image, { 296, 122, 28, 16 }, palette.textColour, 40), 5);
        EXPECT_EQ (paintertest::countColour (image, { 325, 0, 5, 140 }, panel, 3), 5 * 140);
    }

    // Tight rows: the wire leaves operator 2's right edge at its centre height and drops into operator 1.
    Diagram d (stack, 330, 140);
    const auto image = d.paint();
    EXPECT_FALSE (uitest::near (image.getPixelAt (224, 95), panel, 20));
    EXPECT_FALSE (uitest::near (image.getPixelAt (231, 101), panel, 20));
    EXPECT_TRUE (uitest::pixelIs (image, 224, 100, panel));
}

TEST (AlgorithmDiagram, PrintedLoopsStandOnTheOuterSide)
{
    Themed themed (ThemeName::Vintage);
    Diagram d (additive, 330, 140);
    const auto plain = d.paint();

    d.diagram.feedback[6] = true;
    EXPECT_TRUE (uitest::sameImage (d.paint(), plain)) << "operator 7 loops always";
    d.diagram.feedback[6] = false;

    // Operator 3 (centre 121, left of the middle 165.5) loops on its left; operator 6 on its right.
    const struct { int op; juce::Rectangle<int> where; } cases[] {
        { 3, { 105, 47, 17, 17 } },     // x0 - 4 = 106 to x0 + B / 4 = 115.5, y0 - 4 = 48 to y = 63
        { 6, { 258, 47, 11, 17 } },     // x0 + B - B / 4 = 258.5 to x0 + B + 4 = 268
    };

    for (const auto& c : cases)
    {
        d.diagram.feedback[c.op - 1] = true;
        const auto looped = d.paint();
        d.diagram.feedback[c.op - 1] = false;

        juce::Rectangle<int> changed;
        for (int y = 0; y < plain.getHeight(); ++y)
            for (int x = 0; x < plain.getWidth(); ++x)
                if (plain.getPixelAt (x, y) != looped.getPixelAt (x, y))
                    changed = changed.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : changed.getUnion ({ x, y, 1, 1 });

        EXPECT_FALSE (changed.isEmpty()) << "operator " << c.op;
        EXPECT_TRUE (c.where.contains (changed)) << "operator " << c.op << ": " << changed.toString();
    }
}

TEST (AlgorithmDiagram, NumbersAndTheOutMarkStandOutInEveryTheme)
{
    // Six Into One at 330 x 144: operator 1 alone below, the six modulators 31.2 px apart above it.
    Centres sixOnScreen { { 165.0f, 90.5f } };
    for (int j = 0; j < 6; ++j)
        sixOnScreen.push_back ({ 87.0f + 31.2f * (float) j, 35.5f });

    for (const auto& [theme, name] : uitest::allThemes)
    {
        Themed themed (theme);
        const auto& palette = ui::palette();
        const bool printed = theme == ThemeName::Vintage;

        // Carriers, then modulators, with boxes of 26 px on screen.
        for (const auto algorithm : { additive, sixIntoOne })
        {
            SCOPED_TRACE (juce::String (name) + ", " + getAlgorithms()[(size_t) algorithm].name);
            Diagram d (algorithm, 330, printed ? 140 : 144);
            const auto image = d.paint();
            const auto layout = d.diagram.getPrintedLayout();
            const auto box = printed ? layout.boxSize : 26.0f;

            for (size_t k = 0; k < 7; ++k)
            {
                const auto fill = getAlgorithms()[(size_t) algorithm].carrier[k] != 0 ? palette.carrierColour : palette.modulatorColour;
                const auto centre = printed ? layout.centres[k] : (algorithm == additive ? additiveOnScreen() : sixOnScreen)[k];
                const auto edge = pixelAt (centre.x - 0.4f * box, centre.y);
                ASSERT_TRUE (uitest::pixelIs (image, edge.x, edge.y, fill)) << "operator " << k + 1;

                // The core of the number, inside the middle of the box.
                const auto middle = juce::Rectangle<float> (0.6f * box, 0.6f * box).withCentre (centre).getSmallestIntegerContainer();
                EXPECT_GE (strongestContrast (image, middle, fill), 4.5f) << "operator " << k + 1;
            }
        }

        if (printed)
        {
            EXPECT_GE (contrast (palette.textColour, palette.windowColour), 4.5f) << "OUT on the panel";
        }
        else
        {
            Diagram d (additive, 330, 144);
            EXPECT_GE (contrast (palette.textColour, d.paint().getPixelAt (14, 130)), 4.5f) << "OUT on its bar";
        }
    }
}

TEST (AlgorithmDiagram, NumbersAndTheOutMarkKeepTheLegibleFloor)
{
    // Stack's seven rows give the smallest boxes (11.3 px on screen); the numbers and
    // OUT keep the board's smallest legible height all the same, and every number is drawn.
    for (const auto& [theme, name] : uitest::allThemes)
        for (const auto algorithm : { stack, binaryTree, additive })
        {
            Themed themed (theme);
            SCOPED_TRACE (juce::String (name) + ", " + getAlgorithms()[(size_t) algorithm].name);
            Diagram d (algorithm, 330, theme == ThemeName::Vintage ? 140 : 144);
            const auto drawn = uitest::glyphsDrawn (330, 144, [&] (juce::Graphics& g) { d.diagram.paint (g); });

            // Each look draws the seven numbers and OUT, in an order of its own.
            const auto text = drawn.text();
            EXPECT_EQ (text.length(), 10) << text;
            EXPECT_TRUE (text.contains ("OUT") && text.containsOnly ("1234567OUT")) << text;
            for (auto digit : juce::String ("1234567"))
                EXPECT_TRUE (text.containsChar (digit)) << text;
            EXPECT_TRUE (drawn.below (ui::fonts::smallestLegibleHeight).isEmpty())
                << "set below " << ui::fonts::smallestLegibleHeight << " px: " << drawn.below (ui::fonts::smallestLegibleHeight);
        }
}

TEST (AlgorithmDiagram, OutOfRangeAlgorithmsAndTinySizesStaySafe)
{
    for (const auto theme : { ThemeName::Night, ThemeName::Vintage })
    {
        Themed themed (theme);
        SCOPED_TRACE (paintertest::nameOf (theme));

        // An index outside the table draws its nearest end.
        const struct { int index, drawnAs; } clamped[] { { -3, 0 }, { 12, 11 }, { 4000, 11 } };
        for (const auto& c : clamped)
        {
            Diagram wrong (c.index, 330, 144), right (c.drawnAs, 330, 144);
            EXPECT_TRUE (uitest::sameImage (wrong.paint(), right.paint())) << c.index;
            EXPECT_EQ (wrong.diagram.getPrintedLayout().centres, right.diagram.getPrintedLayout().centres) << c.index;
        }

        // Too small for the margins: zero sizes, never negative ones, and nothing asserts.
        const juce::Point<int> sizes[] { { 0, 0 }, { 8, 8 }, { 15, 15 }, { 16, 16 }, { 25, 300 }, { 330, 10 }, { 10, 140 } };
        for (const auto size : sizes)
            for (const auto algorithm : { stack, binaryTree, additive })
            {
                Diagram d (algorithm, size.x, size.y);
                d.paint();
                const auto layout = d.diagram.getPrintedLayout();
                EXPECT_GE (layout.boxSize, 0.0f);
                EXPECT_GE (layout.bus.getWidth(), 0.0f) << size.toString();
                EXPECT_EQ (layout.bus.getHeight(), 1.0f);
            }
    }
}

TEST (AlgorithmDiagram, Gallery)
{
    // Every algorithm in every theme, with operator 2's and 5's feedback on in the
    // second half, at 2x to look at.
    for (const auto& [theme, name] : uitest::allThemes)
    {
        Themed themed (theme);
        const int w = 330, h = theme == ThemeName::Vintage ? 140 : 144, gap = 10, scale = 2;
        juce::Image sheet (juce::Image::ARGB, scale * (4 * w + 5 * gap), scale * (3 * h + 4 * gap), true);
        juce::Graphics g (sheet);
        g.fillAll (ui::palette().windowColour);

        for (int i = 0; i < 12; ++i)
        {
            Diagram d (i, w, h);
            d.diagram.feedback[1] = d.diagram.feedback[4] = i >= 6;
            juce::Graphics::ScopedSaveState save (g);
            g.addTransform (juce::AffineTransform::translation ((float) (gap + (i % 4) * (w + gap)), (float) (gap + (i / 4) * (h + gap)))
                                .scaled ((float) scale));
            d.diagram.paint (g);
        }

        uitest::savePng (sheet, juce::String ("diagram-") + name);
    }
}
