#include "UiTestSupport.h"

using ui::fonts::Typefaces;

namespace
{
    int inkedPixels (const juce::Font& font, const juce::String& text)
    {
        const auto image = uitest::render (200, 40, [&] (juce::Graphics& g)
        {
            g.setColour (juce::Colours::white);
            g.setFont (font);
            g.drawText (text, juce::Rectangle<float> (0, 0, 200, 40), juce::Justification::centredLeft, false);
        });

        int count = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                count += image.getPixelAt (x, y).getBrightness() > 0.5f ? 1 : 0;
        return count;
    }
}

TEST (Fonts, FirstRoleCallLoadsAllFourTypefaces)
{
    // Nothing in this program has asked for a font role before this test.
    ASSERT_TRUE (Typefaces::getInstanceWithoutCreating() == nullptr) << "no typeface is loaded yet";

    const auto font = ui::fonts::readout (12.0f, false);

    const auto* set = Typefaces::getInstanceWithoutCreating();
    ASSERT_NE (set, nullptr);

    const juce::Typeface::Ptr faces[] { set->condensedMedium, set->condensedSemiBold, set->monoRegular, set->monoMedium };
    const char* families[] { "Barlow Condensed", "Barlow Condensed", "IBM Plex Mono", "IBM Plex Mono" };

    for (size_t i = 0; i < 4; ++i)
    {
        ASSERT_NE (faces[i], nullptr);
        EXPECT_TRUE (faces[i]->getName().contains (families[i])) << faces[i]->getName();

        for (size_t j = 0; j < i; ++j)
            EXPECT_NE (faces[i], faces[j]);
    }

    EXPECT_EQ (font.getTypefacePtr(), set->monoRegular);

    // Later calls share the set.
    ui::fonts::legend (10.0f, true);
    EXPECT_TRUE (Typefaces::getInstanceWithoutCreating() == set) << "the same set";
}

TEST (Fonts, RolesPickTheirTypefaceWeightAndKerning)
{
    const auto* set = Typefaces::getInstance();

    struct Case { juce::Font font; juce::Typeface::Ptr face; const char* style; float kerning; };
    const Case cases[] {
        { ui::fonts::legend   (13.0f, false), set->condensedMedium,   "Medium",   0.0f },
        { ui::fonts::legend   (13.0f, true),  set->condensedSemiBold, "SemiBold", 0.0f },
        { ui::fonts::readout  (11.0f, false), set->monoRegular,       "Regular",  0.0f },
        { ui::fonts::readout  (11.0f, true),  set->monoMedium,        "Medium",   0.0f },
        { ui::fonts::engraved (13.0f, false), set->condensedMedium,   "Medium",   0.08f },
        { ui::fonts::engraved (13.0f, true),  set->condensedSemiBold, "SemiBold", 0.08f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ((c.face->getName() + " " + c.style).toStdString());
        EXPECT_EQ (c.font.getTypefacePtr(), c.face);
        EXPECT_EQ (c.font.getTypefaceStyle(), c.style);
        EXPECT_EQ (c.face->getStyle(), c.style);
        EXPECT_FLOAT_EQ (c.font.getExtraKerningFactor(), c.kerning);
        EXPECT_FLOAT_EQ (c.font.getHorizontalScale(), 1.0f);
        EXPECT_GT (inkedPixels (c.font, "Kovra 120.5 Hz"), 20);
    }

    EXPECT_FLOAT_EQ (cases[0].font.getHeight(), 13.0f);
    EXPECT_FLOAT_EQ (cases[2].font.getHeight(), 11.0f);

    // The same role and arguments give equal fonts; engraved differs from the legend
    // only by its kerning.
    EXPECT_EQ (ui::fonts::legend (13.0f, true), ui::fonts::legend (13.0f, true));
    EXPECT_EQ (ui::fonts::engraved (13.0f, true).getTypefacePtr(), ui::fonts::legend (13.0f, true).getTypefacePtr());
    EXPECT_EQ (ui::fonts::engraved (13.0f, true).getHeight(), ui::fonts::legend (13.0f, true).getHeight());
    EXPECT_FALSE (ui::fonts::engraved (13.0f, true) == ui::fonts::legend (13.0f, true));

    // make keeps the typeface it is given.
    EXPECT_EQ (ui::fonts::make (set->monoMedium, 20.0f).getTypefacePtr(), set->monoMedium);
    EXPECT_FLOAT_EQ (ui::fonts::make (set->monoMedium, 20.0f).getHeight(), 20.0f);

    // Readouts are monospaced: digits and points take the same advance.
    const auto mono = ui::fonts::readout (12.0f, false);
    EXPECT_FLOAT_EQ (mono.getStringWidthFloat ("1111"), mono.getStringWidthFloat ("8.8."));
}

TEST (Fonts, AnyHeightGivesAUsableFont)
{
    const float heights[] { 0.0f, -5.0f, 0.01f, 1.0e9f, std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() };

    for (auto h : heights)
    {
        for (const auto& font : { ui::fonts::legend (h, false), ui::fonts::readout (h, true), ui::fonts::engraved (h, true) })
        {
            EXPECT_TRUE (std::isfinite (font.getHeight())) << h;
            EXPECT_GT (font.getHeight(), 0.0f) << h;
            EXPECT_TRUE (std::isfinite (font.getStringWidthFloat ("120.5"))) << h;
            inkedPixels (font, "120.5");   // draws without a crash or an assertion
        }
    }
}

TEST (Fonts, SampleSheet)
{
    // The same text in every role, after its label, one row each; the ink of
    // each row's text is measured: where it lies and how much of it there is.
    const juce::String text ("OPERATOR 3 Level 0.75 dB -12.5 ms 120.5 BPM");
    struct Line { const char* label; juce::Font font; };
    const Line lines[] {
        { "legend 18",         ui::fonts::legend   (18.0f, false) },
        { "legend strong 18",  ui::fonts::legend   (18.0f, true) },
        { "engraved 18",       ui::fonts::engraved (18.0f, true) },
        { "readout 16",        ui::fonts::readout  (16.0f, false) },
        { "readout strong 16", ui::fonts::readout  (16.0f, true) },
        { "framework default", juce::Font (16.0f) },
    };
    enum { legend, legendStrong, engraved, readout, readoutStrong };

    constexpr int rowHeight = 27, textLeft = 130, width = 620;
    const auto row = [&] (int i) { return juce::Rectangle<int> (textLeft, 6 + i * rowHeight, width - textLeft - 6, 24); };

    const auto image = uitest::render (width, 6 + (int) std::size (lines) * rowHeight, [&] (juce::Graphics& g)
    {
        for (int i = 0; i < (int) std::size (lines); ++i)
        {
            g.setColour (juce::Colours::grey);
            g.setFont (ui::fonts::legend (13.0f, false));
            g.drawText (lines[i].label, row (i).withX (6).withWidth (textLeft - 12).toFloat(), juce::Justification::centredLeft, false);
            g.setColour (juce::Colours::white);
            g.setFont (lines[i].font);
            g.drawText (text, row (i).toFloat(), juce::Justification::centredLeft, false);
        }
    });
    uitest::savePng (image, "fonts");

    struct Ink { int pixels = 0; juce::Rectangle<int> box; };
    std::vector<Ink> inks;
    for (int i = 0; i < (int) std::size (lines); ++i)
    {
        SCOPED_TRACE (lines[i].label);
        const auto band = juce::Rectangle<int> (textLeft, row (i).getY() - 3, width - textLeft, rowHeight);
        Ink ink;
        for (int y = band.getY(); y < band.getBottom(); ++y)
            for (int x = band.getX(); x < band.getRight(); ++x)
                if (image.getPixelAt (x, y).getBrightness() > 0.5f)
                {
                    ++ink.pixels;
                    ink.box = ink.pixels == 1 ? juce::Rectangle<int> (x, y, 1, 1) : ink.box.getUnion ({ x, y, 1, 1 });
                }
        inks.push_back (ink);

        // Each text starts at its row's left edge and sits centred in its own row.
        EXPECT_GT (ink.pixels, 200);
        EXPECT_TRUE (row (i).contains (ink.box)) << ink.box.toString();
        EXPECT_NEAR (ink.box.getX(), textLeft, 3);
        EXPECT_NEAR (ink.box.getCentreY(), row (i).getCentreY(), 3);
    }

    // The strong forms are heavier.
    EXPECT_GT (inks[legendStrong].pixels, 1.05 * inks[legend].pixels);
    EXPECT_GT (inks[readoutStrong].pixels, 1.05 * inks[readout].pixels);

    // Engraved is the strong legend spread by 0.08 of its height between characters.
    EXPECT_NEAR (inks[engraved].box.getWidth() - inks[legendStrong].box.getWidth(), 0.08 * 18.0 * (text.length() - 1), 3.0);
    EXPECT_EQ (inks[engraved].box.getHeight(), inks[legendStrong].box.getHeight());
    EXPECT_NEAR (inks[engraved].pixels, inks[legendStrong].pixels, 0.05 * inks[legendStrong].pixels);

    // Readouts are monospaced, both weights on one advance, and much wider
    // than the condensed legend even at a smaller height.
    EXPECT_NEAR (inks[readoutStrong].box.getWidth(), inks[readout].box.getWidth(), 1);
    EXPECT_LT (inks[legend].box.getWidth(), 0.8 * inks[readout].box.getWidth());
}

TEST (Fonts, CondensedTypefacesDrawTheRightArrow)
{
    // Barlow Condensed has no arrow; without one lent to it, the framework would draw
    // the same empty box it draws for any glyph the typeface lacks (a snowman here).
    const auto arrow = dv::compat::utf8 (u8"\u2192"), missing = dv::compat::utf8 (u8"\u2603");

    const auto outline = [] (const juce::Font& font, const juce::String& text)
    {
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (font, text, 0.0f, 0.0f);
        juce::Path path;
        glyphs.createPath (path);
        return path.getBounds();
    };

    for (const auto& font : { ui::fonts::legend (30.0f, false), ui::fonts::legend (30.0f, true), ui::fonts::engraved (30.0f, true) })
    {
        const auto box = outline (font, arrow);
        EXPECT_NE (box, outline (font, missing));
        EXPECT_GT (box.getWidth(), box.getHeight()) << "an arrow is wider than high";
        EXPECT_GT (inkedPixels (font, arrow), 20);
    }
}

namespace
{
    /** A figure as the panel renders it: white on black, set at a height and drawn
        through the window's scale; the coverage of each pixel, 0 to 1. */
    std::vector<float> coverageOf (const juce::Font& font, juce::juce_wchar figure, float scale)
    {
        const auto image = uitest::render (40, 40, [&] (juce::Graphics& g)
        {
            g.addTransform (juce::AffineTransform::scale (scale));
            g.setColour (juce::Colours::white);
            g.setFont (font);
            g.drawSingleLineText (juce::String::charToString (figure), 4, 20);
        });

        std::vector<float> coverage;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                coverage.push_back (image.getPixelAt (x, y).getBrightness());
        return coverage;
    }

    /** How much of two figures' ink differs: 0 the same picture, 1 nothing in common. */
    float differingShare (const std::vector<float>& a, const std::vector<float>& b)
    {
        double differing = 0.0, either = 0.0;
        for (size_t i = 0; i < a.size(); ++i)
        {
            differing += std::abs (a[i] - b[i]);
            either += std::max (a[i], b[i]);
        }
        return either > 0.0 ? (float) (differing / either) : 0.0f;
    }
}

TEST (Fonts, FiguresStayApartAtTheSmallestLegibleHeightAtEveryScale)
{
    // The figures that close into one shape first, and the zero that must not read as
    // an 8, in both condensed weights at the smallest height the panel sets operator
    // numbers in, and in both mono weights at the smallest height it sets a value in,
    // through each window scale: each pair's pictures differ in at least a fifth of
    // their ink.
    const auto h = ui::fonts::smallestLegibleHeight, v = ui::fonts::smallestReadoutHeight;
    const std::pair<const char*, juce::Font> fonts[] {
        { "legend",          ui::fonts::legend (h, false) },   { "legend strong",   ui::fonts::legend (h, true) },
        { "engraved",        ui::fonts::engraved (h, false) }, { "engraved strong", ui::fonts::engraved (h, true) },
        { "readout",         ui::fonts::readout (v, false) },  { "readout strong",  ui::fonts::readout (v, true) },
    };
    const juce::String figures ("035689");

    for (const auto& [name, font] : fonts)
        for (const auto scale : { 0.7f, 1.0f, 1.5f })
        {
            std::vector<std::vector<float>> pictures;
            for (auto figure : figures)
                pictures.push_back (coverageOf (font, figure, scale));

            for (int i = 0; i < figures.length(); ++i)
                for (int j = i + 1; j < figures.length(); ++j)
                    EXPECT_GE (differingShare (pictures[(size_t) i], pictures[(size_t) j]), 0.2f)
                        << name << " at " << juce::String (scale, 1) << ": " << juce::String::charToString (figures[i])
                        << " and " << juce::String::charToString (figures[j]) << " look alike";
        }
}

TEST (Fonts, CondensedFiguresKeepTheWidthsOfTheCondensedFace)
{
    // The figures drawn in the condensed roles take exactly the room the condensed
    // face gives its own figures, spacing after them included, so no layout moves.
    struct Face { const char* name; const void* data; int size; bool strong; };
    const Face faces[] {
        { "medium",   UIFonts::BarlowCondensedMedium_ttf,   UIFonts::BarlowCondensedMedium_ttfSize,   false },
        { "semibold", UIFonts::BarlowCondensedSemiBold_ttf, UIFonts::BarlowCondensedSemiBold_ttfSize, true },
    };
    const char* texts[] { "0123456789", "OP 6 LFO", "1/16 T", "120.5 Hz", "16 bars", "-12.0 dB/oct", "17", "7.", "1/4" };

    for (const auto& face : faces)
    {
        const auto own = juce::Font (juce::Typeface::createSystemTypefaceFor (face.data, (size_t) face.size)).withHeight (13.0f);

        for (auto* text : texts)
        {
            EXPECT_FLOAT_EQ (ui::fonts::legend (13.0f, face.strong).getStringWidthFloat (text), own.getStringWidthFloat (text))
                << face.name << ": " << text;
            EXPECT_FLOAT_EQ (ui::fonts::engraved (13.0f, face.strong).getStringWidthFloat (text),
                             own.withExtraKerningFactor (0.08f).getStringWidthFloat (text))
                << face.name << ": " << text;
        }
    }
}

TEST (Fonts, MonoZeroIsThePlainOvalOnItsOwnAdvance)
{
    // The mono typefaces' zero loses only the dot in its counter: the same outer
    // outline and counter, the same advance and spacing, so every value keeps its
    // width; the other figures stay the mono face's own.
    const auto contours = [] (const juce::Path& outline)
    {
        size_t count = 0;
        for (juce::Path::Iterator element (outline); element.next();)
            count += element.elementType == juce::Path::Iterator::startNewSubPath ? 1 : 0;
        return count;
    };
    const auto outlineOf = [] (const juce::Font& font, juce::juce_wchar figure)
    {
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (font, juce::String::charToString (figure), 0.0f, 0.0f);
        juce::Path path;
        glyphs.createPath (path);
        return path;
    };

    struct Face { const char* name; const void* data; int size; bool strong; };
    const Face faces[] {
        { "regular", UIFonts::IBMPlexMonoRegular_ttf, UIFonts::IBMPlexMonoRegular_ttfSize, false },
        { "medium",  UIFonts::IBMPlexMonoMedium_ttf,  UIFonts::IBMPlexMonoMedium_ttfSize,  true },
    };
    const char* texts[] { "0", "0.00", "800 ms", "0%", "-0.50 dB", "100.0", "1/4 T", "X 0.00 Y 0.00" };

    for (const auto& face : faces)
    {
        SCOPED_TRACE (face.name);
        const auto own = juce::Font (juce::Typeface::createSystemTypefaceFor (face.data, (size_t) face.size)).withHeight (100.0f);
        const auto panel = ui::fonts::readout (100.0f, face.strong);

        const auto ownZero = outlineOf (own, '0'), zero = outlineOf (panel, '0');
        EXPECT_EQ (contours (ownZero), 3u) << "the face's own zero: outline, counter and dot";
        EXPECT_EQ (contours (zero), 2u) << "outline and counter";
        EXPECT_EQ (zero.getBounds(), ownZero.getBounds());

        // Where the dot stood, in the middle of the counter, nothing is inked.
        const auto middle = ownZero.getBounds().getCentre();
        EXPECT_TRUE (ownZero.contains (middle));
        EXPECT_FALSE (zero.contains (middle));

        for (auto figure : juce::String ("123456789"))
            EXPECT_EQ (outlineOf (panel, figure).getBounds(), outlineOf (own, figure).getBounds())
                << juce::String::charToString (figure);

        for (auto* text : texts)
            EXPECT_FLOAT_EQ (panel.getStringWidthFloat (text), own.getStringWidthFloat (text)) << text;
    }
}
