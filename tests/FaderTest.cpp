/*
 * Tests ui::Fader bound to the "op1level" parameter of a KovraProcessor. They cover its geometry
 * and drawn pixels, where the cap sits across themes, sizes and values, drag, wheel and reset
 * input, the Vintage LED column, and how it handles stray values. Each test builds a Bench that
 * owns the processor, a reference to the parameter, a gesture log and the fader. It then either
 * renders the fader to an image or drives it with uitest::Mouse, and checks the parameter value
 * and the shape of the logged gestures.
 */
#include "WidgetTestSupport.h"

using ui::ThemeName;
using uitest::shift;
using uitest::alt;

namespace
{
    // Members initialise in declaration order, so processor must come before level, and level
    // before log and fader, which both depend on it.
    struct Bench
    {
        Bench()
        {
            fader.setSize (46, 200);
            // Every bench starts at the bottom with an empty log, so each test sees only the
            // gesture events it causes itself.
            setValue (0.0f);
        }

        /** Sets the parameter without any gesture and forgets the log. */
        void setValue (float normalised)
        {
            level.setValueNotifyingHost (normalised);
            // Clearing here keeps the setup notification out of later shape() checks.
            log.clear();
        }

        uitest::TemporaryHome home;
        KovraProcessor processor;
        // A reference into the processor's parameter tree, valid only while processor lives.
        juce::RangedAudioParameter& level { *processor.parameterTree.getParameter ("op1level") };
        uitest::GestureLog log { processor, { "op1level" } };
        ui::Fader fader { level };
    };

    /** Runs of pixels down one column that show a colour: how many separate lights. */
    int runsOf (const juce::Image& image, int x, juce::Colour colour)
    {
        // A run is counted when a matching pixel follows a non-matching one. For example, a column
        // reading no, yes, yes, no, yes gives 2.
        int runs = 0;
        bool inside = false;

        for (int y = 0; y < image.getHeight(); ++y)
        {
            const auto here = uitest::near (image.getPixelAt (x, y), colour, 6);
            runs += here && ! inside ? 1 : 0;
            inside = here;
        }

        return runs;
    }
}

// At 200 px the cap travels from top 10 to bottom 174, which is 164 px. Below that a 10 px gap
// stays above the 16 px readout (184 to 200).
TEST (Fader, GeometryOfA46By200Fader)
{
    Bench bench;
    const auto geo = bench.fader.geometry();
    EXPECT_FLOAT_EQ (geo.travel, 164.0f);
    EXPECT_FLOAT_EQ (geo.top, 10.0f);
    EXPECT_FLOAT_EQ (geo.bottom, 174.0f);
    EXPECT_FLOAT_EQ (geo.trackLeft, 11.5f);

    // The meter well marks the value range; a meter at half the range stops at its middle.
    const auto& p = ui::palette();
    const auto meterColour = bench.fader.colour.brighter (0.4f);
    // meterValue is in the parameter's own units, hence the conversion. Half the range puts the
    // meter top at 10 + 164 × 0.5 = 92.
    bench.fader.meterValue = bench.level.convertFrom0to1 (0.5f);
    const auto image = uitest::render (bench.fader);
    uitest::savePng (image, "fader-geometry-night");

    EXPECT_TRUE (uitest::pixelIs (image, 31, 12, p.slot (2)));          // well from y 10
    EXPECT_EQ (image.getPixelAt (31, 8).getAlpha(), 0);
    // y 89 lies just above the meter's top at 92, so it still shows the well colour.
    EXPECT_TRUE (uitest::pixelIs (image, 31, 89, p.slot (2)));          // meter from y 92
    EXPECT_TRUE (uitest::pixelIs (image, 31, 95, meterColour));
    EXPECT_TRUE (uitest::pixelIs (image, 33, 171, meterColour));        // down to y 174
    EXPECT_EQ (image.getPixelAt (33, 176).getAlpha(), 0);

    // The track spans x 11.5 to 23.5: whole pixels 12 to 22, half-covered 11 and 23.
    for (int x = 12; x <= 22; ++x)
        EXPECT_TRUE (uitest::pixelIs (image, x, 60, p.slot (2)));
    // The pixels at the track's edges are half covered, so their alpha is about 128, give or take
    // 8.
    for (int x : { 11, 23 })
        EXPECT_NEAR (image.getPixelAt (x, 60).getAlpha(), 128, 8) << x;
    for (int x : { 10, 24 })
        EXPECT_EQ (image.getPixelAt (x, 60).getAlpha(), 0) << x;

    // The readout takes the bottom 16 px; without it the travel grows by as much.
    bench.setValue (0.5f);
    const auto empty = juce::Rectangle<int>();
    // Something must be drawn in the readout band y 184 to 200. An empty rectangle would mean
    // nothing was found.
    EXPECT_NE (uitest::whereNotColour (uitest::render (bench.fader).getClippedImage ({ 0, 184, 46, 16 }), {}, 0), empty);
    bench.fader.readoutShown = false;
    // With the readout hidden, bottom becomes 190, so travel is 200 − 10 − 10 = 180. The last 9
    // rows must then stay blank.
    EXPECT_FLOAT_EQ (bench.fader.geometry().travel, 180.0f);
    EXPECT_EQ (uitest::whereNotColour (uitest::render (bench.fader).getClippedImage ({ 0, 191, 46, 9 }), {}, 0), empty);
}

TEST (Fader, CapStaysInsideAndClearOfTheReadoutAtEveryValue)
{
    // One bench is reused through every combination; setValue re-clears the log each time.
    Bench bench;

    for (const auto& [theme, name] : uitest::allThemes)
        for (auto readout : { true, false })
            for (auto height : { 200, 68, 40 })
                for (auto value : { 0.0f, 0.5f, 1.0f })
                {
                    SCOPED_TRACE (juce::String (name) + (readout ? " with" : " without") + " readout, "
                                  + juce::String (height) + " px, at " + juce::String (value));
                    uitest::ThemeScope scope (theme, true);
                    bench.fader.readoutShown = readout;
                    bench.fader.setSize (46, height);
                    bench.setValue (value);

                    const auto cap = bench.fader.capBounds();
                    const auto area = bench.fader.readoutBounds();
                    // The cap must fit inside the component and never overlap the readout.
                    // readoutBounds must be empty exactly when the readout is hidden.
                    EXPECT_TRUE (bench.fader.getLocalBounds().toFloat().contains (cap)) << cap.toString();
                    EXPECT_FALSE (cap.intersects (area)) << cap.toString() << " and " << area.toString();
                    EXPECT_EQ (area.isEmpty(), ! readout);
                }

    // The cap is drawn where capBounds says: at 0 its darker foot ends just above the readout.
    uitest::ThemeScope night (ThemeName::Night);
    bench.fader.readoutShown = true;
    bench.fader.setSize (46, 200);
    bench.setValue (0.0f);
    const auto cap = bench.fader.capBounds();
    const auto image = uitest::render (bench.fader);
    // At value 0 the cap's centre is 167 + 7 = 174, the geometry's bottom, and its x centre 17.5
    // matches the track's. Its bottom at 181 leaves 3 px above the readout at 184.
    EXPECT_EQ (cap, juce::Rectangle<float> (2.5f, 167.0f, 30.0f, 14.0f));
    // (20, 180) falls in the cap's last row, which is drawn darker, with a colour tolerance of 12.
    EXPECT_TRUE (uitest::pixelIs (image, 20, 180, ui::palette().slot (4).darker (0.35f), 12));
    EXPECT_FLOAT_EQ (bench.fader.readoutBounds().getY(), 184.0f);
}

// Travel is 164 px, so 82 px is half the range. Under Shift the same distance moves a tenth as far
// (0.05), and 41 px down from 0.5 gives 0.25.
TEST (Fader, DragIsRelativeOneGestureAndFinerUnderShift)
{
    struct Case { const char* name; int modifiers; float from; float dy; float expected; };
    const Case cases[] {
        { "82 px up from 0",            0,     0.0f,  -82.0f, 0.5f },
        { "the same under Shift",       shift, 0.0f,  -82.0f, 0.05f },
        { "down from the middle",       0,     0.5f,   41.0f, 0.25f },
        { "past the top stops at 1",    0,     0.5f, -300.0f, 1.0f },
        { "past the bottom stops at 0", 0,     0.5f,  300.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Bench bench;
        bench.setValue (c.from);

        uitest::Mouse mouse (bench.fader);
        // At y 30 the press lands far from the cap for every starting value, so a press that
        // jumped to the pointer would show up in the check below.
        mouse.press ({ 23.0f, 30.0f }, c.modifiers);     // far from the cap: no jump to the press
        EXPECT_FLOAT_EQ (bench.level.getValue(), c.from);
        // The move is split into two drags, which must still log a single begin and end.
        mouse.drag ({ 23.0f, 30.0f + c.dy * 0.5f }, c.modifiers);
        mouse.drag ({ 23.0f, 30.0f + c.dy }, c.modifiers);
        mouse.release ({ 23.0f, 30.0f + c.dy }, c.modifiers);

        EXPECT_NEAR (bench.level.getValue(), c.expected, 1e-5);
        EXPECT_EQ (bench.log.shape ("op1level"), "begin value end");
    }

    // Shift pressed and released in mid-drag: no jump, finer in between, one gesture.
    Bench bench;
    uitest::Mouse mouse (bench.fader);
    mouse.press ({ 23.0f, 150.0f });

    struct Step { float y; int modifiers; float value; };
    // From 0, 41 px up gives 0.25. Under Shift the next 41 px adds only 0.025, reaching 0.275.
    // Without Shift the last 41 px adds 0.25, reaching 0.525. Toggling Shift at a fixed y must not
    // move the value.
    const Step steps[] {
        { 109.0f, 0,     0.25f },
        { 109.0f, shift, 0.25f },
        { 68.0f,  shift, 0.275f },
        { 68.0f,  0,     0.275f },
        { 27.0f,  0,     0.525f },
    };

    for (const auto& s : steps)
    {
        mouse.drag ({ 23.0f, s.y }, s.modifiers);
        EXPECT_NEAR (bench.level.getValue(), s.value, 1e-5) << "at y " << s.y;
    }

    // Wheel events while the button is down are ignored.
    mouse.wheel (0.0f, 1.0f);
    mouse.wheel (0.0f, -1.0f, shift);
    EXPECT_NEAR (bench.level.getValue(), 0.525f, 1e-5);

    mouse.release ({ 23.0f, 27.0f });
    EXPECT_EQ (bench.log.shape ("op1level"), "begin value end");
}

TEST (Fader, EveryWheelEventIsOneFixedStepAndOneGesture)
{
    struct Case { float dx, dy; int modifiers; bool reversed; float step; };
    // Each event moves a fixed 0.02, or 0.002 under Shift, whatever its size. The larger axis
    // decides direction, with rightward counting as down, and reversed flips the sign. A zero
    // delta changes nothing and logs no gesture.
    const Case cases[] {
        { 0.0f,  1.0f,   0,     false,  0.02f },
        { 0.0f,  0.01f,  0,     false,  0.02f },    // the size never matters
        { 0.0f,  7.0f,   0,     false,  0.02f },
        { 0.0f, -0.3f,   0,     false, -0.02f },
        { 0.0f,  1.0f,   shift, false,  0.002f },
        { 0.0f, -5.0f,   shift, false, -0.002f },
        { 1.0f,  0.5f,   0,     false, -0.02f },    // mostly to the right: down
        { 0.0f,  1.0f,   0,     true,  -0.02f },
        { 0.0f,  0.0f,   0,     false,  0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.dx) + ", " + juce::String (c.dy) + (c.modifiers != 0 ? " with Shift" : ""));
        Bench bench;
        bench.setValue (0.5f);

        uitest::Mouse mouse (bench.fader);
        mouse.wheel (c.dx, c.dy, c.modifiers, true, c.reversed);

        EXPECT_NEAR (bench.level.getValue(), 0.5f + c.step, 1e-5);
        EXPECT_EQ (bench.log.shape ("op1level"), c.step != 0.0f ? "begin value end" : "");
    }

    // Fifty steps from 0 reach the top, and more stay there without a gesture.
    Bench bench;
    uitest::Mouse mouse (bench.fader);

    // 50 steps × 0.02 = 1.0, one gesture each.
    for (int i = 0; i < 50; ++i)
        mouse.wheel (0.0f, 1.0f);

    EXPECT_FLOAT_EQ (bench.level.getValue(), 1.0f);
    EXPECT_EQ (bench.log.gesturesWithValues ("op1level").size(), 50u);

    bench.log.clear();
    // Already at the top, another step leaves the value alone and logs nothing.
    mouse.wheel (0.0f, 1.0f);
    EXPECT_FLOAT_EQ (bench.level.getValue(), 1.0f);
    EXPECT_EQ (bench.log.shape ("op1level"), "");
}

TEST (Fader, AltClickAndDoubleClickSetTheDefaultInOneGestureEach)
{
    for (auto how : { "double-click", "Alt-click" })
    {
        SCOPED_TRACE (how);
        Bench bench;
        const auto standard = bench.level.getDefaultValue();
        // The start is chosen on the far side from the default, so the reset is visible as a
        // change.
        bench.setValue (standard > 0.5f ? 0.1f : 0.9f);

        uitest::Mouse mouse (bench.fader);
        if (juce::String (how) == "Alt-click")
            mouse.click ({ 23.0f, 100.0f }, alt);
        else
            mouse.doubleClick ({ 23.0f, 100.0f });

        EXPECT_NEAR (bench.level.getValue(), standard, 1e-6);
        EXPECT_EQ (bench.log.gesturesWithValues ("op1level").size(), 1u);
        EXPECT_TRUE (bench.log.valuesOutsideGestures ("op1level").empty());
        // A double-click's first two press-release pairs log empty gestures. Only the last one
        // carries the value, so exactly one gesture has a value.
        EXPECT_EQ (bench.log.shape ("op1level"),
                   juce::String (how) == "Alt-click" ? "begin value end" : "begin end begin end begin value end");
    }
}

TEST (Fader, VintageLedColumnCountsFromTheTravel)
{
    uitest::ThemeScope vintage (ThemeName::Vintage, true);

    struct Case { int height; int leds; };
    const Case cases[] {
        { 200, 23 },    // travel 164
        { 76,  8 },     // travel 40: 6 by the pitch, but never fewer than 8
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.height) + " px");
        Bench bench;
        bench.fader.setSize (47, c.height);     // the column x 30 ... 34 clear of the cap's shadow at x 33
        EXPECT_EQ (ui::Fader::ledsFor (bench.fader.geometry().travel), c.leds);

        // A full meter lights every LED; an empty one none.
        bench.fader.meterValue = 1.0f;
        const auto full = uitest::render (bench.fader);
        uitest::savePng (full, "fader-leds-" + juce::String (c.height));
        // Column 33 lies in the LED column. Counting runs of the LED colour gives the number of
        // separate lit LEDs.
        EXPECT_EQ (runsOf (full, 33, bench.fader.colour.brighter (0.25f)), c.leds);

        // A meter value below the range lights no LEDs.
        bench.fader.meterValue = -2.0f;
        EXPECT_EQ (runsOf (uitest::render (bench.fader), 33, bench.fader.colour.brighter (0.25f)), 0);
    }

    EXPECT_EQ (ui::Fader::ledsFor (172.0f), 25);
    EXPECT_EQ (ui::Fader::ledsFor (40.0f), 8);
    // The floor of 8 also covers zero travel.
    EXPECT_EQ (ui::Fader::ledsFor (0.0f), 8);
}

TEST (Fader, ModulationBandAndStrayInputsDrawSafely)
{
    Bench bench;
    // The band colour is palette slot 22 at alpha 0x4c, compared with a tolerance of 4.
    const auto band = ui::palette().slot (22).withAlpha ((juce::uint8) 0x4c);

    // No live value: no band left of the track.
    EXPECT_EQ (uitest::render (bench.fader).getPixelAt (9, 60).getAlpha(), 0);

    bench.fader.tracker.latest = 0.5f;
    bench.fader.tracker.lowest = 0.25f;
    bench.fader.tracker.highest = 0.75f;
    const auto image = uitest::render (bench.fader);
    // lowest 0.25 and highest 0.75 map to y 174 − 41 = 133 and 174 − 123 = 51. y 40 lies above the
    // band.
    EXPECT_TRUE (uitest::pixelIs (image, 9, 60, band, 4));      // the band spans y 51 ... 133
    EXPECT_EQ (image.getPixelAt (9, 40).getAlpha(), 0);
    // latest 0.5 maps to y 92, where the live mark is drawn.
    EXPECT_TRUE (uitest::pixelIs (image, 8, 91, ui::Fader::modulationMark()));   // the live line at y 92

    // Out-of-range and broken values, and sizes down to nothing.
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    bench.fader.tracker.latest = nan;
    bench.fader.tracker.lowest = -3.0f;
    bench.fader.tracker.highest = 1e9f;
    bench.fader.meterValue = nan;

    for (auto theme : { ThemeName::Night, ThemeName::Vintage })
    {
        uitest::ThemeScope scope (theme);
        for (auto size : { juce::Point<int> (0, 0), juce::Point<int> (1, 1), juce::Point<int> (10, 10), juce::Point<int> (46, 27) })
        {
            bench.fader.setSize (size.x, size.y);
            // The fader is painted into a fixed 50×50 image, so even a zero-size fader is drawn
            // into a real context.
            uitest::render (50, 50, [&] (juce::Graphics& g) { bench.fader.paint (g); });

            uitest::Mouse mouse (bench.fader);
            mouse.press ({ 0, 0 });
            // Dragging above the component must still leave the value within 0 to 1. The bench is
            // reused, so the value carries across sizes and themes.
            mouse.drag ({ 0, -10 });
            mouse.release ({ 0, -10 });
            EXPECT_TRUE (bench.level.getValue() >= 0.0f && bench.level.getValue() <= 1.0f);
        }
    }
}
