/*
 * Tests a two-axis pad, ui::Joystick, that drives the joyX and joyY parameters of a KovraProcessor
 * tree and can show and switch a dv::JoystickRecorder. The pad never advances on its own here:
 * each test calls timerCallback by hand to move the trail, copy the recorder's points and flags,
 * and follow playback. Interaction goes through uitest::Mouse, and a GestureLog on both parameters
 * checks that every change falls inside one begin/end gesture. Layout is checked through
 * geometry() and readoutLayout(), and drawing through pixels of rendered images in each theme.
 */
#include "WidgetTestSupport.h"

using ui::ThemeName;
using uitest::shift;
using uitest::alt;

namespace
{
    /** A pad of 232 x 232 without a recorder: plate (2, 2) of side 228, a travel
        square of 200 from (16, 16), centre (116, 116). */
    struct Bench
    {
        // Without a recorder there is no button strip, so the whole 232 px height is pad: plate
        // 232 - 4 = 228, travel 228 - 28 = 200, matching the first row of GeometryAndButtonStrip.
        Bench()   { pad.setSize (232, 232); }

        // Turns the normalised parameter values back into each parameter's own range, which the
        // cases treat as -1 to +1 with the centre at 0.
        juce::Point<float> values() const
        {
            return { x.convertFrom0to1 (x.getValue()), y.convertFrom0to1 (y.getValue()) };
        }

        // The setup's own notifications are cleared from the log, so later shape and
        // outside-gesture checks see only what the pad sends.
        void setValues (juce::Point<float> v)
        {
            x.setValueNotifyingHost (x.convertTo0to1 (v.x));
            y.setValueNotifyingHost (y.convertTo0to1 (v.y));
            log.clear();
        }

        /** Gesture shapes of both axes, when they agree. */
        juce::String shape() const
        {
            const auto sx = log.shape ("joyX"), sy = log.shape ("joyY");
            // When the axes differ, both shapes come back labelled, so a failed comparison shows
            // which axis went its own way.
            return sx == sy ? sx : "x: " + sx + ", y: " + sy;
        }

        // Members are built in declaration order, so the processor exists before x, y, the log and
        // the pad refer to its tree.
        uitest::TemporaryHome home;
        KovraProcessor processor;
        juce::RangedAudioParameter& x { *processor.parameterTree.getParameter ("joyX") };
        juce::RangedAudioParameter& y { *processor.parameterTree.getParameter ("joyY") };
        // Records begin, value and end events for both axes; its values are normalised, so a
        // centred axis logs 0.5.
        uitest::GestureLog log { processor, { "joyX", "joyY" } };
        ui::Joystick pad { processor.parameterTree, "joyX", "joyY" };
    };

    // The travel square starts at 16 and is 200 wide, so its middle is 16 + 100 = 116 on both
    // axes.
    constexpr juce::Point<float> centre { 116.0f, 116.0f };

    void expectNear (juce::Point<float> actual, juce::Point<float> expected, const char* what)
    {
        EXPECT_NEAR (actual.x, expected.x, 1.0e-5f) << what;
        EXPECT_NEAR (actual.y, expected.y, 1.0e-5f) << what;
    }

    /** A recorder holding a ramp of `count` points (X from -1 to +1, Y its negative). */
    void record (dv::JoystickRecorder& recorder, int count)
    {
        // The points, count and revision are written under the recorder's own lock, and revision
        // changes on every call, even for an unchanged count.
        const juce::SpinLock::ScopedLockType hold (recorder.lock);
        for (int i = 0; i < count; ++i)
        {
            // With count 5, t runs 0, 0.25, 0.5, 0.75, 1, giving X -1, -0.5, 0, 0.5, 1 and Y the
            // reverse; a count of 1 takes t = 0 to avoid dividing by zero, and 0 writes nothing.
            const auto t = count > 1 ? (float) i / (float) (count - 1) : 0.0f;
            recorder.points[(size_t) i] = { t, 2.0f * t - 1.0f, 1.0f - 2.0f * t };
        }
        recorder.pointCount = count;
        ++recorder.revision;
    }

    /** The inked extent of a text as Graphics::drawText lays it out in an area. */
    juce::Rectangle<float> inkOf (const juce::Font& font, const juce::String& text, juce::Rectangle<float> area,
                                  juce::Justification justification, bool ellipsis)
    {
        juce::GlyphArrangement glyphs;
        // The text is cut to the area's width first (with an ellipsis only when asked), then
        // placed by the justification, and the glyph outlines' bounds are returned rather than the
        // font's line box.
        glyphs.addCurtailedLineOfText (font, text, 0.0f, 0.0f, area.getWidth(), ellipsis);
        glyphs.justifyGlyphs (0, glyphs.getNumGlyphs(), area.getX(), area.getY(), area.getWidth(), area.getHeight(), justification);

        juce::Path path;
        glyphs.createPath (path);
        return path.getBounds();
    }
}

// For each theme and four sizes, with and without buttons, the readout's ink at its widest values
// must sit below the grid's last line and inside the plate.
TEST (Joystick, TheReadoutStandsUnderTheGridAndInsideThePlate)
{
    uitest::TemporaryHome home;
    KovraProcessor processor;
    dv::JoystickRecorder recorder;

    struct Case { int w, h; bool recorder; };
    for (const auto& [theme, name] : uitest::allThemes)
        for (const auto& c : { Case { 232, 258, true }, Case { 110, 110, false }, Case { 90, 90, false }, Case { 594, 548, true } })
        {
            SCOPED_TRACE (juce::String (name) + " " + juce::String (c.w) + " x " + juce::String (c.h));
            uitest::ThemeScope scope (theme, true);
            ui::Joystick pad (processor.parameterTree, "joyX", "joyY");
            if (c.recorder)
                pad.setRecorder (&recorder);
            pad.setSize (c.w, c.h);

            const auto geo = pad.geometry();
            const auto layout = pad.readoutLayout();
            // A one-pixel row at the floored bottom of the travel square; for the 232 and 232 x
            // 258 pads that is 16 + 200 = 216.
            const auto gridFoot = juce::Rectangle<float> (geo.travelLeft, std::floor (geo.travelTop + geo.travel), geo.travel, 1.0f);
            // Shrunk by a pixel so ink may not touch the plate's edge.
            const auto insidePlate = juce::Rectangle<float> (geo.plateX, geo.plateY, geo.plateSide, geo.plateSide).reduced (1.0f);

            // The widest values: both at -1.
            const auto x = ui::Joystick::readoutText (-1.0f, false), y = ui::Joystick::readoutText (-1.0f, true);
            std::vector<juce::Rectangle<float>> inks;

            // A split readout puts X at the left and Y at the right of the same strip, and the two
            // inks must not meet; otherwise both go on one line three spaces apart, cut with an
            // ellipsis if too wide.
            if (layout.split)
            {
                inks.push_back (inkOf (layout.font, x, layout.strip, juce::Justification::centredLeft, false));
                inks.push_back (inkOf (layout.font, y, layout.strip, juce::Justification::centredRight, false));
                EXPECT_FALSE (inks[0].intersects (inks[1])) << inks[0].toString() << " and " << inks[1].toString();
            }
            else
            {
                inks.push_back (inkOf (layout.font, x + "   " + y, layout.strip, juce::Justification::centredLeft, true));
            }

            // Only Vintage splits, and only below 200 px wide: the 110 and 90 cases split there,
            // the 232 and 594 cases do not.
            EXPECT_EQ (layout.split, theme == ThemeName::Vintage && c.w < 200);

            for (const auto& ink : inks)
            {
                EXPECT_FALSE (ink.isEmpty());
                EXPECT_FALSE (ink.intersects (gridFoot)) << ink.toString() << " crosses " << gridFoot.toString();
                EXPECT_GE (ink.getY(), gridFoot.getBottom()) << ink.toString();
                EXPECT_TRUE (insidePlate.contains (ink)) << ink.toString() << " leaves " << insidePlate.toString();
                // The ink may stray half a pixel past either side of the strip.
                EXPECT_GE (ink.getX(), layout.strip.getX() - 0.5f) << ink.toString();
                EXPECT_LE (ink.getRight(), layout.strip.getRight() + 0.5f) << ink.toString();
            }
        }
}

TEST (Joystick, ReadoutsShowTwoDecimalsAndNoNegativeZero)
{
    struct Case { float value; bool vertical; const char* text; };
    // Values that round to zero print unsigned: -0.004 gives 0.00, while -0.006 rounds to -0.01
    // and keeps its sign.
    const Case cases[] {
        { 0.0f, false, "X 0.00" },    { -0.0f, true, "Y 0.00" },     { -0.001f, false, "X 0.00" },  { -0.004f, true, "Y 0.00" },
        { 0.004f, false, "X 0.00" },  { -0.006f, true, "Y -0.01" },  { 0.5f, false, "X 0.50" },     { -1.0f, true, "Y -1.00" },
        { 1.0f, false, "X 1.00" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ui::Joystick::readoutText (c.value, c.vertical), juce::String (c.text)) << c.value;
}

TEST (Joystick, GeometryAndButtonStrip)
{
    struct Case { int w, h; bool recorder; float padHeight, plateX, plateY, plateSide, travel; juce::Point<float> centre; };
    // Rows trace plate = padHeight - 4 and travel = plate - 28, centred across the width: 300 x
    // 200 gives plate 196 at x (300 - 196) / 2 = 52 and travel 168; with a recorder the strip
    // takes 26 px, so 258 leaves 232; a 28 px plate leaves no travel.
    const Case cases[] {
        { 232, 232, false, 232.0f, 2.0f,  2.0f, 228.0f, 200.0f, { 116.0f, 116.0f } },
        { 232, 258, true,  232.0f, 2.0f,  2.0f, 228.0f, 200.0f, { 116.0f, 116.0f } },
        { 300, 200, false, 200.0f, 52.0f, 2.0f, 196.0f, 168.0f, { 150.0f, 100.0f } },
        { 100, 25,  true,  0.0f,   52.0f, 2.0f, 0.0f,   0.0f,   { 66.0f, 16.0f } },
        { 32,  32,  false, 32.0f,  2.0f,  2.0f, 28.0f,  0.0f,   { 16.0f, 16.0f } },
    };

    uitest::TemporaryHome home;
    KovraProcessor processor;
    dv::JoystickRecorder recorder;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h) + (c.recorder ? " with recorder" : ""));
        ui::Joystick pad (processor.parameterTree, "joyX", "joyY");
        if (c.recorder)
            pad.setRecorder (&recorder);
        pad.setSize (c.w, c.h);

        const auto geo = pad.geometry();
        EXPECT_FLOAT_EQ (geo.padHeight, c.padHeight);
        EXPECT_FLOAT_EQ (geo.plateX, c.plateX);
        EXPECT_FLOAT_EQ (geo.plateY, c.plateY);
        EXPECT_FLOAT_EQ (geo.plateSide, c.plateSide);
        EXPECT_FLOAT_EQ (geo.travel, c.travel);
        EXPECT_EQ (geo.centre(), c.centre);
        // The recorder adds exactly three children, the record, play and sync buttons.
        EXPECT_EQ (pad.getNumChildComponents(), c.recorder ? 3 : 0);
    }

    // The buttons share the bottom 26 px in three columns, the last taking the rest.
    ui::Joystick pad (processor.parameterTree, "joyX", "joyY");
    pad.setRecorder (&recorder);
    pad.setSize (301, 326);
    // Traced: margin 2, width 96, gap 4 to 102, width 96, gap 4 to 202, then 97 up to 299, leaving
    // 2 px at the right; the strip starts at 326 - 22 = 304.
    EXPECT_EQ (pad.recButton.getBounds(), juce::Rectangle<int> (2, 304, 96, 22));
    EXPECT_EQ (pad.playButton.getBounds(), juce::Rectangle<int> (102, 304, 96, 22));
    EXPECT_EQ (pad.syncButton.getBounds(), juce::Rectangle<int> (202, 304, 97, 22));

    // 25 px high: no pad, and the buttons get the whole height less 4.
    pad.setSize (100, 25);
    EXPECT_EQ (pad.recButton.getBounds(), juce::Rectangle<int> (2, 4, 29, 21));
    EXPECT_EQ (pad.syncButton.getBounds(), juce::Rectangle<int> (68, 4, 30, 21));
}

TEST (Joystick, PressesAndDragsMoveBothAxesInOneGesture)
{
    using P = juce::Point<float>;
    struct Step { P at; int modifiers; P value; };
    struct Case { const char* name; P start; std::vector<Step> steps; };

    // A press maps the point absolutely, with screen up as +Y: 50 px right and up of a 100 px
    // half-travel gives (0.5, 0.5); Shift makes a press keep the value and scales a drag to a
    // tenth, so 100 px adds 0.1; Alt centres, and dropping Shift maps absolutely again.
    const Case cases[] {
        { "a press maps the point", { 0.3f, 0.3f }, { { centre + P (50, -50), 0, { 0.5f, 0.5f } },
                                                     { centre + P (-100, 25), 0, { -1.0f, -0.25f } } } },
        { "outside the pad pins at the ends", {}, { { centre, 0, {} },
                                                    { P (-500, 900), 0, { -1.0f, -1.0f } },
                                                    { P (2000, -40), 0, { 1.0f, 1.0f } } } },
        { "Shift-press stays, Shift-drag of 100 px is 0.1", { 0.2f, -0.4f }, { { centre + P (80, 80), shift, { 0.2f, -0.4f } },
                                                                               { centre + P (180, 80), shift, { 0.3f, -0.4f } },
                                                                               { centre + P (180, 180), shift, { 0.3f, -0.5f } } } },
        { "a fine drag stops at the ends", { 0.95f, 0.0f }, { { centre, shift, { 0.95f, 0.0f } },
                                                              { centre + P (300, -2000), shift, { 1.0f, 1.0f } } } },
        { "Alt centres, then the drag maps again", { 0.7f, -0.7f }, { { centre + P (90, 90), alt, {} },
                                                                      { centre + P (20, -40), 0, { 0.2f, 0.4f } } } },
        { "Shift in mid-drag goes on finely from there", {}, { { centre, 0, {} },
                                                               { centre + P (40, 0), 0, { 0.4f, 0.0f } },
                                                               { centre + P (140, 0), shift, { 0.5f, 0.0f } },
                                                               { centre + P (140, 100), shift, { 0.5f, -0.1f } },
                                                               { centre + P (-20, -20), 0, { -0.2f, 0.2f } } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Bench bench;
        bench.setValues (c.start);
        bench.pad.timerCallback();      // the pad shows where the stick stands

        uitest::Mouse mouse (bench.pad);
        // Only the first step presses; every later step drags with the button still down, so the
        // whole case is one interaction.
        for (size_t i = 0; i < c.steps.size(); ++i)
        {
            const auto& s = c.steps[i];
            if (i == 0)
                mouse.press (s.at, s.modifiers);
            else
                mouse.drag (s.at, s.modifiers);

            SCOPED_TRACE ((int) i);
            expectNear (bench.values(), s.value, "value");
        }

        mouse.release (c.steps.back().at);
        // However many steps or modifier changes there were, all values must come inside one
        // gesture that starts with begin and ends with end.
        EXPECT_EQ (bench.log.valuesOutsideGestures ("joyX").size(), 0u);
        EXPECT_EQ (bench.log.shape ("joyX").upToFirstOccurrenceOf (" ", false, false), "begin");
        EXPECT_TRUE (bench.log.shape ("joyX").endsWith ("end"));
        EXPECT_EQ (bench.log.gesturesWithValues ("joyX").size(), 1u);
    }
}

TEST (Joystick, DoubleClickCentresInAGestureOfItsOwn)
{
    // JUCE 7.0.5 sends the double-click after the second release: a gesture for
    // each press, then one for the centring, none inside another (the log fails on that).
    Bench bench;
    uitest::Mouse mouse (bench.pad);
    // The press lands 30 px above the centre, so Y is 0.3, logged normalised as (0.3 + 1) / 2 =
    // 0.65, and the centring gesture ends at 0.5.
    mouse.doubleClick (centre + juce::Point<float> (60.0f, -30.0f));

    expectNear (bench.values(), {}, "centred");
    EXPECT_EQ (bench.shape(), "begin value end begin value end begin value end");

    const auto gestures = bench.log.gesturesWithValues ("joyY");
    ASSERT_EQ (gestures.size(), 3u);
    EXPECT_FLOAT_EQ (gestures[0].back(), 0.65f);
    EXPECT_FLOAT_EQ (gestures[2].back(), 0.5f);
}

// A pad with no size, no travel, only buttons, or an id the tree lacks must send nothing for any
// press, drag or modifier, and must still tick and draw.
TEST (Joystick, NoTravelOrNoParametersLeaveThePadInert)
{
    uitest::TemporaryHome home;
    KovraProcessor processor;
    dv::JoystickRecorder recorder;
    uitest::GestureLog log { processor, { "joyX", "joyY" } };
    auto& tree = processor.parameterTree;

    struct Case { const char* name; const char* xId; const char* yId; int w, h; bool recorder; };
    const Case cases[] {
        { "no size", "joyX", "joyY", 0, 0, false },
        { "a plate of 28 px", "joyX", "joyY", 32, 32, false },
        { "buttons only", "joyX", "joyY", 200, 26, true },
        { "no X parameter", "noSuchX", "joyY", 232, 232, false },
        { "no Y parameter", "joyX", "", 232, 258, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ui::Joystick pad (tree, c.xId, c.yId);
        if (c.recorder)
            pad.setRecorder (&recorder);
        pad.setSize (c.w, c.h);

        uitest::Mouse mouse (pad);
        for (int modifiers : { 0, shift, alt })
        {
            // The press near the corner and the drag far past the pad's edge would move the stick
            // on a working pad.
            mouse.press ({ 3.0f, 5.0f }, modifiers);
            mouse.drag ({ 150.0f, -70.0f }, modifiers);
            mouse.release ({ 150.0f, -70.0f }, modifiers);
        }

        EXPECT_EQ (log.shape ("joyX"), "");
        EXPECT_EQ (log.shape ("joyY"), "");

        // Without one of the parameters not even a double-click moves the other.
        if (juce::String (c.name).startsWith ("no ") && c.w > 0)
        {
            // Values are set, then the log cleared, so a double-click's centring would be the only
            // thing logged.
            tree.getParameter ("joyY")->setValueNotifyingHost (0.9f);
            tree.getParameter ("joyX")->setValueNotifyingHost (0.1f);
            log.clear();
            mouse.doubleClick ({ 100.0f, 100.0f });
            EXPECT_EQ (log.shape ("joyX") + log.shape ("joyY"), "");
        }

        pad.timerCallback();
        // Even with no travel or no parameter the shown position stays a real number.
        EXPECT_TRUE (std::isfinite (pad.getPosition().x) && std::isfinite (pad.getPosition().y));
        // A zero-sized pad is not rendered.
        if (c.w > 0)
            uitest::render (pad);
    }
}

TEST (Joystick, TrailFollowsTheStickAndEndsAfterFourteenTicks)
{
    Bench bench;
    // The pad runs its own timer; the tests still tick it by hand for exact steps.
    EXPECT_TRUE (bench.pad.isTimerRunning());

    // A resting pad does nothing.
    bench.pad.timerCallback();
    EXPECT_TRUE (bench.pad.getTrail().empty());

    // Twenty moves keep the newest fourteen old positions, newest first.
    for (int i = 1; i <= 20; ++i)
    {
        // Each tick after a move pushes the old position; after i = 20 (0.8) the trail holds i =
        // 19 down to 6, fourteen entries from 0.76 to 0.24.
        bench.setValues ({ (float) i * 0.04f, 0.0f });
        bench.pad.timerCallback();
    }

    ASSERT_EQ (bench.pad.getTrail().size(), 14u);
    EXPECT_NEAR (bench.pad.getTrail().front().x, 0.76f, 1.0e-5f);
    EXPECT_NEAR (bench.pad.getTrail().back().x, 0.24f, 1.0e-5f);
    EXPECT_NEAR (bench.pad.getPosition().x, 0.8f, 1.0e-5f);

    // At rest it shrinks by one a tick: gone after fourteen.
    for (int tick = 1; tick <= 14; ++tick)
    {
        bench.pad.timerCallback();
        EXPECT_EQ (bench.pad.getTrail().size(), (size_t) (14 - tick));
    }

    bench.pad.timerCallback();
    EXPECT_TRUE (bench.pad.getTrail().empty());
}

TEST (Joystick, RecorderSwitchesPathAndPlayback)
{
    Bench bench;
    dv::JoystickRecorder recorder;
    bench.pad.setRecorder (&recorder);
    bench.pad.setSize (232, 258);

    EXPECT_EQ (bench.pad.recButton.getTooltip().substring (0, 17), "Record a gesture:");
    EXPECT_EQ (bench.pad.getTooltip(), "Joystick: drag to move (Shift = fine), double-click to centre. Patch Joystick X / Y on the matrix");
    // The sync button's on colour is palette slot 16 darkened by 0.2.
    EXPECT_EQ (bench.pad.syncButton.findColour (juce::TextButton::buttonOnColourId), ui::palette().slot (16).darker (0.2f));

    // The first tick copies whatever the recorder holds: nothing, so PLAY is off.
    bench.pad.timerCallback();
    EXPECT_TRUE (bench.pad.getRecordedPath().empty());
    EXPECT_FALSE (bench.pad.playButton.isEnabled());

    // The buttons set the switches (a click toggles, then calls back).
    const auto click = [] (juce::Button& b) { b.setToggleState (! b.getToggleState(), juce::dontSendNotification); b.onClick(); };
    click (bench.pad.recButton);
    EXPECT_TRUE (recorder.recordArmed.load());
    click (bench.pad.syncButton);
    EXPECT_TRUE (recorder.synced.load());
    click (bench.pad.playButton);
    // Play toggles the request between 1 and 0 rather than counting presses.
    EXPECT_EQ (recorder.playRequest.load(), 1);
    click (bench.pad.playButton);
    EXPECT_EQ (recorder.playRequest.load(), 0);
    click (bench.pad.recButton);
    EXPECT_FALSE (recorder.recordArmed.load());

    // The buttons show the recorder's flags at the next tick.
    recorder.recording = true;
    recorder.playing = false;
    bench.pad.timerCallback();
    EXPECT_TRUE (bench.pad.recButton.getToggleState());
    recorder.recording = false;

    // Recordings are resampled to at most 256 points, keeping the first and last.
    struct Case { int count; size_t shown; };
    // Worked for 5000 points: the middle shown index 128 reads point 128 * 4999 / 255 = 2509 in
    // integer division; 256 or fewer points are kept as they are, and PLAY needs at least two.
    for (const auto& c : { Case { 5000, 256 }, Case { 12000, 256 }, Case { 256, 256 }, Case { 3, 3 }, Case { 1, 1 }, Case { 0, 0 } })
    {
        SCOPED_TRACE (c.count);
        record (recorder, c.count);
        bench.pad.timerCallback();

        const auto& path = bench.pad.getRecordedPath();
        ASSERT_EQ (path.size(), c.shown);
        EXPECT_EQ (bench.pad.playButton.isEnabled(), c.count > 1);

        if (c.count > 1)
        {
            EXPECT_EQ (path.front(), juce::Point<float> (-1.0f, 1.0f));
            EXPECT_EQ (path.back(), juce::Point<float> (1.0f, -1.0f));
            const auto i = path.size() / 2;
            const auto k = (juce::int64) i * (c.count - 1) / ((juce::int64) c.shown - 1);
            EXPECT_EQ (path[i].x, recorder.points[(size_t) k].x);
        }
    }

    // A count past the points held reads no further than they go.
    record (recorder, 5000);
    // The count now claims far more points than are held; the path still has 256 points and ends
    // on the last point held.
    recorder.pointCount = 1 << 20;
    bench.pad.timerCallback();
    EXPECT_EQ (bench.pad.getRecordedPath().size(), 256u);
    EXPECT_EQ (bench.pad.getRecordedPath().back(), juce::Point<float> (recorder.points.back().x, recorder.points.back().y));

    // While the loop plays the ball follows it; the parameters stay.
    record (recorder, 5000);
    bench.setValues ({ 0.1f, 0.1f });
    recorder.playing = true;
    // While the recorder plays, the ball follows playX and playY exactly, and the parameters are
    // neither changed nor logged.
    for (const auto& p : { juce::Point<float> (0.4f, -0.3f), juce::Point<float> (-0.9f, 0.6f) })
    {
        recorder.playX = p.x;
        recorder.playY = p.y;
        bench.pad.timerCallback();
        EXPECT_EQ (bench.pad.getPosition(), p);
        EXPECT_TRUE (bench.pad.playButton.getToggleState());
    }
    expectNear (bench.values(), { 0.1f, 0.1f }, "parameters");
    EXPECT_EQ (bench.log.shape ("joyX"), "");

    recorder.playing = false;
    // Once playback stops, the next tick puts the ball back on the parameters' values.
    bench.pad.timerCallback();
    expectNear (bench.pad.getPosition(), { 0.1f, 0.1f }, "back on the parameters");
    EXPECT_FALSE (bench.pad.playButton.getToggleState());
}

TEST (Joystick, EachThemeDrawsPlateGridGestureTrailAndBall)
{
    uitest::TemporaryHome home;
    KovraProcessor processor;
    juce::SharedResourcePointer<ui::DefaultLookAndFeel> lookAndFeel;
    auto& tree = processor.parameterTree;

    const auto& themes = uitest::allThemes;

    for (const auto& [theme, name] : themes)
    {
        SCOPED_TRACE (name);
        uitest::ThemeScope scope (theme, true);
        lookAndFeel->lookAndFeel.applyPalette();
        const auto& p = ui::palette();

        dv::JoystickRecorder recorder;
        record (recorder, 400);
        recorder.playing = true;

        ui::Joystick pad (tree, "joyX", "joyY");
        pad.setRecorder (&recorder);
        pad.setSize (232, 258);

        // The ball comes up from the lower left and rests at (0.5, 0.5).
        for (int i = 0; i <= 8; ++i)
        {
            const auto t = (float) i / 8.0f;
            recorder.playX = -0.6f + 1.1f * t;
            recorder.playY = -0.6f + 1.1f * t;
            pad.timerCallback();
        }

        const auto image = uitest::render (pad);
        uitest::savePng (image, juce::String ("joystick-") + name);

        // Plate (2, 2, 228), travel square from 16 with 200 px: grid lines at 16, 66, 116, 166, 216.
        const auto plate = p.slot (2);
        // Pixel (8, 200) lies outside the travel square, so it shows bare plate; the next two sit
        // on grid lines at 166 and 66, and (116, 30) on the centre line with a stronger alpha.
        EXPECT_TRUE (uitest::pixelIs (image, 8, 200, plate));
        EXPECT_TRUE (uitest::pixelIs (image, 40, 166, plate.overlaidWith (p.slot (8).withAlpha ((juce::uint8) 0x2e))));
        EXPECT_TRUE (uitest::pixelIs (image, 66, 40, plate.overlaidWith (p.slot (8).withAlpha ((juce::uint8) 0x2e))));
        EXPECT_TRUE (uitest::pixelIs (image, 116, 30, plate.overlaidWith (p.slot (8).withAlpha ((juce::uint8) 0x73))));

        // The ball at (166, 66): lit from its upper left, in its halo. Its rose is the theme's
        // own where it stands out from the plate (lifted in the light theme).
        const auto perform = ui::withContrast (p.slot (21), plate, 3.0f);
        // Every theme but Panel must keep slot 21 unchanged.
        if (theme != ThemeName::Panel)
        {
            EXPECT_EQ (perform, p.slot (21));
        }
        // A radial gradient from (162, 61) out to (172, 73); the pixel centre (166.5, 66.5) is
        // (4.5, 5.5) from its start, set against a radius of hypot(10, 12).
        const juce::ColourGradient shading (perform.brighter (0.6f), 162.0f, 61.0f, perform.darker (0.5f), 172.0f, 73.0f, true);
        const auto lit = shading.getColourAtPosition (std::hypot (4.5f, 5.5f) / std::hypot (10.0f, 12.0f));
        EXPECT_TRUE (uitest::pixelIs (image, 166, 66, lit, 10));
        // The halo is checked 13 px right of the ball's centre, as the rose at a low alpha over
        // the plate.
        EXPECT_TRUE (uitest::pixelIs (image, 166 + 13, 68, plate.overlaidWith (perform.withAlpha ((juce::uint8) 0x40)), 4));

        EXPECT_TRUE (pad.playButton.getToggleState());
        EXPECT_EQ (pad.getRecordedPath().size(), 256u);
    }

    // Narrow pads: Vintage splits the readout to both corners, the others keep one line.
    for (auto theme : { ThemeName::Night, ThemeName::Vintage })
    {
        uitest::ThemeScope scope (theme, true);
        ui::Joystick pad (tree, "joyX", "joyY");
        pad.setSize (110, 110);
        // These two are only saved as images to look at; nothing about them is asserted.
        uitest::savePng (uitest::render (pad), theme == ThemeName::Vintage ? "joystick-narrow-vintage" : "joystick-narrow-night");
    }
}
