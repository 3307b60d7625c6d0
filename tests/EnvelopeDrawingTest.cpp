#include "EnvelopeTestSupport.h"

using namespace envtest;
using ui::ThemeName;

namespace
{
    const auto& themes = uitest::allThemes;

    juce::Colour over (juce::Colour background, juce::Colour ink)   { return background.overlaidWith (ink); }

    /** Columns of a row, from x0 to x1, whose pixel differs from a colour: as runs. */
    int runsAlong (const juce::Image& image, int y, int x0, int x1, juce::Colour background)
    {
        int runs = 0;
        bool inside = false;

        for (int x = x0; x <= x1; ++x)
        {
            const auto ink = ! uitest::near (image.getPixelAt (x, y), background, 12);
            runs += ink && ! inside ? 1 : 0;
            inside = ink;
        }

        return runs;
    }
}

TEST (EnvelopeDrawing, WithoutStagesOnlyTheScreenAndTheLevelLineShow)
{
    for (const auto& [theme, name] : themes)
    {
        SCOPED_TRACE (name);
        uitest::ThemeScope scope (theme, true);
        Display d ({}, 120, 40);
        d.head = ui::EnvelopePlayhead { 0.5, -1.0, 0.5f };
        d.display.setEditable (true);
        d.display.mouseEnter (uitest::mouseEvent (d.display, { 60.0f, 20.0f }));
        d.display.update();

        const auto image = uitest::render (d.display);
        uitest::savePng (image, juce::String ("envelope-empty-") + name);

        // The level line covers half of row 20 (y 20 to 20.5) from x 5 to 115.
        const auto screen = ui::palette().slot (2);
        const auto inside = image.getClippedImage ({ 3, 3, 114, 34 });
        EXPECT_EQ (uitest::whereNotColour (inside, screen), juce::Rectangle<int> (2, 17, 110, 1));
        EXPECT_TRUE (uitest::pixelIs (image, 60, 20, over (screen, ui::palette().slot (12).withAlpha (0.6f * 0.5f)), 4));
    }
}

TEST (EnvelopeDrawing, AReleaseFromFullIsDashedAndUnfilled)
{
    // Held: a ramp to 0.5. Released: one second flat, then down to 0. Each 66.7 px wide.
    auto released = flat (1.0f);
    ui::EnvelopeShape shape;
    shape.stages = { ramp (1.0f, 0.5f), released, ramp (1.0f, 0.0f) };
    shape.releaseIndex = 1;

    for (const bool fromFull : { false, true })
    {
        SCOPED_TRACE (fromFull ? "from full" : "from the held level");
        shape.releaseFromFull = fromFull;
        Display d (shape);
        const auto image = uitest::render (d.display);
        uitest::savePng (image, fromFull ? "envelope-release-from-full" : "envelope-release-from-held");

        const auto screen = ui::palette().slot (2);
        const auto filled = over (screen, d.display.getCurveColour().withAlpha ((juce::uint8) 0x29));

        // The held part keeps its fill; the release part has one only when it is not from full.
        EXPECT_TRUE (uitest::pixelIs (image, 60, 58, filled));
        EXPECT_TRUE (uitest::pixelIs (image, 105, 50, fromFull ? screen : filled));

        // The flat release: a solid line at level 0.5, or dashes 4 on, 3 off at level 1.
        const auto y = fromFull ? 4 : 34;
        const auto runs = runsAlong (image, y, 75, 136, screen);
        if (fromFull)
            EXPECT_GE (runs, 8);
        else
            EXPECT_EQ (runs, 1);
    }
}

TEST (EnvelopeDrawing, LabelsThatDoNotFitAreLeftOutWhole)
{
    // Segments of about 135, 54 and 11 px.
    ui::EnvelopeShape shape;
    shape.stages = { ramp (1.0f, 1.0f, "ATTACK"), ramp (0.16f, 0.4f, "A very long stage name"), ramp (0.0064f, 0.0f, "B") };

    for (const auto& [theme, name] : themes)
    {
        SCOPED_TRACE (name);
        uitest::ThemeScope scope (theme, true);
        Display d (shape);
        d.display.setLabelsShown (true);

        const auto image = uitest::render (d.display);
        uitest::savePng (image, juce::String ("envelope-labels-") + name);

        const auto geo = d.display.geometry();
        const auto top = juce::roundToInt (geo.top + geo.height) + 2;
        const auto labelled = [&] (const ui::EnvelopeDisplay::Segment& s)
        {
            const juce::Rectangle<int> row ((int) s.x0 + 1, top, (int) (s.x1 - s.x0) - 2, 68 - top - 2);
            return ! uitest::whereNotColour (image.getClippedImage (row), ui::palette().slot (2), 6).isEmpty();
        };

        ASSERT_EQ (d.display.segments.size(), 3u);
        EXPECT_NEAR (d.display.segments[1].x1 - d.display.segments[1].x0, 54.0f, 1.0f);
        EXPECT_LT (d.display.segments[2].x1 - d.display.segments[2].x0, 12.0f);
        EXPECT_TRUE (labelled (d.display.segments[0]));
        EXPECT_FALSE (labelled (d.display.segments[1])) << "too wide: left out, not cut short";
        EXPECT_FALSE (labelled (d.display.segments[2])) << "narrower than 12 px";
    }
}

TEST (EnvelopeDrawing, TrailDotsFadeFrom0x50To0x09BehindTheGlowAndCore)
{
    // One flat stage of 100 s over 200 px: the head moves 2 px a second, drawn at level 0.8.
    auto still = flat (100.0f);
    ui::EnvelopeShape shape;
    shape.stages = { still };
    Display d (shape);

    for (int i = 0; i < 10; ++i)
    {
        d.head = ui::EnvelopePlayhead { 5.0 + 10.0 * i, -1.0, 0.8f };
        d.display.update();
    }

    ASSERT_EQ (d.display.trailCount, 10);
    const auto image = uitest::render (d.display);
    uitest::savePng (image, "envelope-trail");

    const auto screen = ui::palette().slot (2);
    const auto dot = d.display.getCurveColour().brighter (0.5f);
    EXPECT_FLOAT_EQ (d.display.trail[1].y, 16.0f);

    for (int k = 1; k <= 9; ++k)
    {
        const auto alpha = (juce::uint8) juce::roundToInt ((1.0f - (float) k / 10.0f) * 0.35f * 255.0f);
        const auto p = d.display.trail[(size_t) k];
        EXPECT_TRUE (uitest::pixelIs (image, (int) p.x, (int) p.y, over (screen, dot.withAlpha (alpha)))) << "k = " << k;
    }

    EXPECT_EQ (juce::roundToInt (0.9f * 0.35f * 255.0f), 0x50);
    EXPECT_EQ (juce::roundToInt (0.1f * 0.35f * 255.0f), 0x09);

    const auto head = d.display.trail[0];
    EXPECT_TRUE (uitest::pixelIs (image, (int) head.x, (int) head.y, d.display.getCurveColour().brighter (0.9f)));
    // The glow is 12 px across on a 68-px display: 5 px out from the centre it still shows.
    EXPECT_TRUE (uitest::pixelIs (image, (int) head.x + 4, (int) head.y,
                                  over (screen, d.display.getCurveColour().brighter (0.4f).withAlpha ((juce::uint8) 0x59)), 4));
    EXPECT_TRUE (uitest::pixelIs (image, (int) head.x + 8, (int) head.y, screen));
}

TEST (EnvelopeDrawing, HandlesShowWhileTheMouseIsOverAndTheReadoutStaysInside)
{
    for (const auto& [theme, name] : themes)
    {
        SCOPED_TRACE (name);
        uitest::ThemeScope scope (theme, true);
        Bench bench;
        bench.display.setLabelsShown (true);
        bench.display.setCurveColour (ui::palette().slot (19));
        bench.display.playheadSource = [] { return ui::EnvelopePlayhead { 0.5, -1.0, 0.25f }; };
        bench.display.update();

        const auto away = uitest::render (bench.display);
        bench.display.mouseEnter (uitest::mouseEvent (bench.display, { 100.0f, 30.0f }));
        const auto over = uitest::render (bench.display);
        EXPECT_FALSE (uitest::sameImage (away, over));

        const auto sustain = bench.positionOf (bench.level);
        const auto hovered = bench.display.handles[(size_t) bench.handleFor (bench.level)];
        bench.display.mouseMove (uitest::mouseEvent (bench.display, sustain));
        EXPECT_EQ (bench.display.hoveredHandle, bench.handleFor (bench.level));
        EXPECT_EQ (bench.display.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::UpDownResizeCursor));

        // The hovered handle: 9 px across, outlined 1.6 px in slot 7; its middle in slot 2.
        const auto hoverImage = uitest::render (bench.display);
        uitest::savePng (hoverImage, juce::String ("envelope-hover-") + name);
        EXPECT_TRUE (uitest::pixelIs (hoverImage, (int) hovered.position.x, (int) hovered.position.y, ui::palette().slot (2), 6));
        const auto around = juce::Rectangle<float> (12.0f, 12.0f).withCentre (hovered.position).toNearestInt();
        EXPECT_FALSE (uitest::whereColourLies (hoverImage.getClippedImage (around), ui::palette().slot (7), 30).isEmpty());

        // Dragging the attack's end, the peak in the top-left corner: no room above it, so
        // the readout box stands below the handle, at the display's left margin.
        bench.setPlain (bench.attack, 0.005f);
        uitest::Mouse mouse (bench.display);
        const auto corner = bench.positionOf (bench.attack);
        mouse.press (corner);
        mouse.drag (corner + juce::Point<float> (2.0f, 0.0f));
        const auto peak = bench.display.handles[(size_t) bench.display.draggedHandle].position;
        const auto dragImage = uitest::render (bench.display);
        uitest::savePng (dragImage, juce::String ("envelope-drag-") + name);
        mouse.release (corner + juce::Point<float> (2.0f, 0.0f));

        // (The Vintage handle's outline is the LCD's green too: look below the handle only.)
        const auto text = ui::palette().slot (theme == ThemeName::Vintage ? 40 : 6);
        const auto handle = juce::Rectangle<float> (11.0f, 11.0f).withCentre (peak);
        const auto below = (int) std::ceil (handle.getBottom());
        const auto ink = uitest::whereColourLies (dragImage.getClippedImage ({ 0, below, 80, 30 }), text, 60);
        EXPECT_FLOAT_EQ (peak.y, 4.0f);
        EXPECT_FALSE (ink.isEmpty());
        EXPECT_GE (ink.getX(), 1);
        EXPECT_LT (ink.getX(), 12);
        EXPECT_FLOAT_EQ (bench.display.readoutBox (peak, 30.0f).getY(), peak.y + (theme == ThemeName::Vintage ? 7.0f : 6.0f));
    }
}

TEST (EnvelopeDrawing, TheDragReadoutNeverCoversItsHandleAndStaysInside)
{
    // An active handle: 9 px across with a 1.6-px outline, 10.6 px in all. Vintage draws
    // its LCD a pixel around the box.
    for (const auto& [theme, name] : themes)
    {
        uitest::ThemeScope scope (theme, true);
        Display d (adsr());
        const auto vintage = theme == ThemeName::Vintage;

        for (auto y : { 4.0f, 10.0f, 22.0f, 24.0f, 40.0f, 64.0f })
            for (auto x : { 5.0f, 60.0f, 205.0f })
            {
                SCOPED_TRACE (juce::String (name) + " handle at " + juce::String (x) + ", " + juce::String (y));
                const auto box = d.display.readoutBox ({ x, y }, 40.0f);
                const auto drawn = vintage ? box.expanded (1.0f) : box;
                const auto handle = juce::Rectangle<float> (10.6f, 10.6f).withCentre ({ x, y });

                EXPECT_FALSE (drawn.intersects (handle)) << drawn.toString();
                EXPECT_TRUE (d.display.getLocalBounds().toFloat().contains (drawn)) << drawn.toString();
                EXPECT_TRUE (juce::Rectangle<float> (1.0f, 1.0f, 208.0f, 66.0f).contains (box)) << box.toString();
                EXPECT_EQ (box.getHeight(), 16.0f);
                // Above when there is room, else below.
                EXPECT_EQ (box.getY() < y, y >= (vintage ? 24.0f : 23.0f)) << box.toString();
            }
    }
}

TEST (EnvelopeDrawing, AllStageNamesStandOnOneLine)
{
    // A short attack (about 12 px) shows no text under its name; D, S and R do.
    for (const auto& [theme, name] : themes)
    {
        SCOPED_TRACE (name);
        uitest::ThemeScope scope (theme, true);
        Bench bench;
        bench.setPlain (bench.attack, 0.005f);
        bench.display.setLabelsShown (true);
        bench.display.setTextsShown (theme != ThemeName::Vintage);

        const auto labels = bench.display.stageLabels();
        ASSERT_EQ (labels.size(), 4u);

        const auto geo = bench.display.geometry();
        const auto row = juce::Rectangle<float> (0.0f, geo.top + geo.height + 2.0f, 210.0f, 68.0f - (geo.top + geo.height + 2.0f));

        for (const auto& label : labels)
        {
            EXPECT_EQ (label.name.getY(), labels.front().name.getY()) << label.segment;
            EXPECT_EQ (label.name.getHeight(), labels.front().name.getHeight()) << label.segment;
            EXPECT_TRUE (row.contains (label.name)) << label.name.toString();

            if (label.withText)
            {
                EXPECT_FALSE (label.text.toFloat().intersects (label.name)) << label.segment;
                EXPECT_TRUE (row.contains (label.text.toFloat())) << label.text.toString();
            }
        }

        EXPECT_FALSE (labels[0].withText);
        EXPECT_EQ (labels[1].withText, theme != ThemeName::Vintage);
    }
}

TEST (EnvelopeDrawing, StageTextsAreSetWholeAtTheSmallestReadoutHeight)
{
    // The values printed under the stage names, in the looks that print them, for the
    // shortest and the longest texts the times give: each is drawn whole, in the mono
    // face, no smaller than the panel sets any value, so that it still reads at 70 %.
    struct Case { ThemeName theme; const char* name; float time; };
    const Case cases[] { { ThemeName::Night, "night", 0.1f }, { ThemeName::Panel, "panel", 0.1f },
                         { ThemeName::Night, "night", 9.5f }, { ThemeName::Panel, "panel", 0.95f } };

    for (const auto& c : cases)
    {
        uitest::ThemeScope scope (c.theme, true);
        Bench bench;
        bench.setPlain (bench.attack, 0.005f);
        bench.setPlain (bench.decay, c.time);
        bench.setPlain (bench.release, c.time);
        bench.display.setLabelsShown (true);

        juce::String expected;
        for (const auto& label : bench.display.stageLabels())
            if (label.withText)
                expected << bench.display.shape.stages[(size_t) bench.display.segments[(size_t) label.segment].stage].text.removeCharacters (" ");

        SCOPED_TRACE (juce::String (c.name) + " " + expected);
        ASSERT_EQ (expected.length() > 0, true);

        const auto drawn = uitest::glyphsDrawn (210, 68, [&] (juce::Graphics& g) { bench.display.paint (g); }).in ("IBM Plex Mono");
        EXPECT_EQ (drawn.text().removeCharacters (" "), expected);
        EXPECT_TRUE (drawn.below (ui::fonts::smallestReadoutHeight).isEmpty())
            << "set below " << ui::fonts::smallestReadoutHeight << " px: " << drawn.below (ui::fonts::smallestReadoutHeight);
    }
}
