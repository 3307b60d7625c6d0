/*
 * Checks the envelope display from shape to screen. It covers how stages are laid out as segments
 * (the default 210-px Display spans x = 5 to 205), where the playhead and its trail stand for
 * given times since note-on and note-off, and which handle a point hits. It also covers how
 * presses, drags, Alt-clicks and double-clicks become parameter gestures. Display wraps a bare
 * shape, while Bench ties the display to a processor's parameters and logs each gesture as a
 * string such as "begin value end". The last test feeds out-of-range indices and non-finite values
 * and requires finite points throughout.
 */
#include "EnvelopeTestSupport.h"

using namespace envtest;
using uitest::shift;
using uitest::alt;

TEST (EnvelopeDisplay, LayoutFollowsTheSquareRootsOfTheStageTimes)
{
    // Three zero-time stages with no loop and no release, so no segment takes any width; the copy
    // below puts a sustain in the middle.
    auto zeroTimes = looped (3, 0.0f);
    zeroTimes.loopStart = -1;
    zeroTimes.releaseIndex = -1;
    auto zeroWithSustain = zeroTimes;
    zeroWithSustain.stages[1] = sustain();

    struct Case
    {
        const char* name;
        ui::EnvelopeShape shape;
        const char* order;
        std::vector<float> widths;
        float releaseX;
        float end = 205.0f;
    };

    // The ADSR widths add up to 200, and releaseX = 5 + 11.77 + 58.85 + 46.15 = 121.77, the left
    // edge of segment 3. With all times 0 every segment is 0 wide and the last ends at 5, hence
    // that case's end. With one sustain, that segment takes the full 200 px. In the order strings,
    // r marks a segment drawn again for the loop and x the stage the release starts from.
    const Case cases[] {
        { "ADSR at 210 px", adsr(), "0 1 2 3x", { 11.77f, 58.85f, 46.15f, 83.23f }, 121.77f },
        { "all times 0", zeroTimes, "0 1 2", { 0.0f, 0.0f, 0.0f }, -1.0f, 5.0f },
        { "times 0 with one sustain", zeroWithSustain, "0 1 2", { 0.0f, 200.0f, 0.0f }, -1.0f },
        { "loop over four held stages", looped (5, 1.0f), "0 1 2 3 0r 1r 2r 3r 4x", {}, -1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Display d (c.shape);
        EXPECT_EQ (orderOf (d.display), c.order);
        // In each case the first segment starts at the plot's left edge, x = 5.
        EXPECT_FLOAT_EQ (d.display.segments.front().x0, 5.0f);

        for (size_t i = 0; i < c.widths.size(); ++i)
            EXPECT_NEAR (d.display.segments[i].x1 - d.display.segments[i].x0, c.widths[i], 0.01f) << "segment " << i;

        // A negative expected releaseX means there is no exact value to check: a shape with an
        // x-marked stage must still place the release right of the start, and one without keeps
        // -1.
        if (c.releaseX >= 0.0f)
            EXPECT_NEAR (d.display.releaseX, c.releaseX, 0.01f);
        else if (juce::String (c.order).contains ("x"))
            EXPECT_GT (d.display.releaseX, 5.0f);
        else
            EXPECT_EQ (d.display.releaseX, -1.0f);

        EXPECT_NEAR (d.display.segments.back().x1, c.end, 0.01f);
    }

    // The loop band: none at 29 px, 6 px from 30 px.
    Display low (looped (5, 1.0f), 210, 29), high (looped (5, 1.0f), 210, 30);
    // Heights 29 and 30 bracket the threshold: at 30 the plot's top moves from 4 to 10, making
    // room for the 6-px loop band.
    EXPECT_FLOAT_EQ (low.display.geometry().top, 4.0f);
    EXPECT_FLOAT_EQ (high.display.geometry().top, 10.0f);
}

TEST (EnvelopeDisplay, PlayheadWalksTheLoopTheSustainAndTheRelease)
{
    struct Case
    {
        const char* name;
        ui::EnvelopeShape shape;
        double sinceNoteOn, sinceNoteOff;
        int segment;        // the segment the head stands in
        float fraction;     // of that segment's width
    };

    auto unreleasable = adsr();
    unreleasable.releaseIndex = -1;

    // 1.5 s into the sustain gives 0.9 (1 - e^-1), about 0.569 of its width, and even 1000 s
    // reaches only 0.9.
    const Case cases[] {
        { "9 s: even pass, first drawing",   looped (5, 1.0f), 9.0,  -1.0, 0, 1.0f },
        { "13 s: odd pass, repeat drawing",  looped (5, 1.0f), 13.0, -1.0, 4, 1.0f },
        { "10.5 s: stage 2, first drawing",  looped (5, 1.0f), 10.5, -1.0, 2, 0.5f },
        { "14.5 s: stage 2, repeat drawing", looped (5, 1.0f), 14.5, -1.0, 6, 0.5f },
        { "1.5 s into the sustain",          adsr(), 0.26 + 1.5, -1.0, 2, 0.9f * (1.0f - std::exp (-1.0f)) },
        { "a sustain never passes 90 %",     adsr(), 1000.0, -1.0, 2, 0.9f },
        { "halfway through the release",     adsr(), 3.0, 0.25, 3, 0.5f },
        { "after the release",               adsr(), 9.0, 7.0,  3, 1.0f },
        { "released without a release part", unreleasable, 0.135, 0.2, 1, 0.5f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Display d (c.shape);
        const auto& s = d.display.segments[(size_t) c.segment];
        // Every case passes level 0.75, so y must be the same in all of them and only x tells
        // which stage the head is in.
        const auto head = d.headAt (c.sinceNoteOn, c.sinceNoteOff, 0.75f);
        // x is interpolated within the chosen segment: fraction 0.5 of segment 2 lands halfway
        // between its x0 and x1.
        EXPECT_NEAR (head.x, s.x0 + c.fraction * (s.x1 - s.x0), 0.01f);
        EXPECT_NEAR (head.y, d.display.geometry().yOf (0.75f), 0.001f);
    }

    // 0.569 of the sustain, as the formula gives it.
    EXPECT_NEAR (0.9f * (1.0f - std::exp (-1.0f)), 0.569f, 0.0005f);

    // The head shows the live level, limited to the plot.
    Display d (adsr());
    // Level 2 is clamped to the plot top at y = 4 and level -1 to the bottom at y = 64, so the
    // plot is 60 px tall.
    EXPECT_FLOAT_EQ (d.headAt (0.1, -1.0, 2.0f).y, 4.0f);
    EXPECT_FLOAT_EQ (d.headAt (0.1, -1.0, -1.0f).y, 64.0f);
}

TEST (EnvelopeDisplay, TrailTakesMovesOfMoreThanAQuarterPixelAndKeepsTen)
{
    // One ramp of 200 s over a 200-px plot: the head moves 1 px a second.
    ui::EnvelopeShape shape;
    shape.stages = { ramp (200.0f, 1.0f) };
    Display d (shape);

    // At 10 s the head is 10 px into the ramp, x = 5 + 10 = 15, which becomes the first trail
    // entry.
    d.head = ui::EnvelopePlayhead { 10.0, -1.0, 0.5f };
    d.display.update();
    EXPECT_EQ (d.display.trailCount, 1);
    EXPECT_NEAR (d.display.trail[0].x, 15.0f, 0.001f);

    // 10.2 s moves the head only 0.2 px, under the quarter-pixel threshold, so no point is added.
    d.head->sinceNoteOn = 10.2;
    d.display.update();
    EXPECT_EQ (d.display.trailCount, 1) << "0.2 px is no move";

    // At 10.3 s the head is 0.3 px away, so a point is taken; the newest sits at index 0 and older
    // ones move down.
    d.head->sinceNoteOn = 10.3;
    d.display.update();
    EXPECT_EQ (d.display.trailCount, 2);
    EXPECT_NEAR (d.display.trail[0].x, 15.3f, 0.001f);
    EXPECT_NEAR (d.display.trail[1].x, 15.0f, 0.001f);

    for (int i = 1; i <= 20; ++i)
    {
        d.head->sinceNoteOn = 10.3 + i;
        d.display.update();
    }

    // Twenty more one-pixel steps overflow the ten entries: the newest is 5 + 30.3 = 35.3 and the
    // oldest kept, nine steps back, is 26.3.
    EXPECT_EQ (d.display.trailCount, 10);
    EXPECT_NEAR (d.display.trail[0].x, 35.3f, 0.001f);
    EXPECT_NEAR (d.display.trail[9].x, 26.3f, 0.001f);

    // No playhead: the head and its trail go.
    d.head.reset();
    d.display.update();
    EXPECT_FALSE (d.display.playhead.has_value());
    EXPECT_EQ (d.display.trailCount, 0);
}

TEST (EnvelopeDisplay, HitTestTakesTheNearestHandleStrictlyWithinNinePixels)
{
    Bench bench;
    const auto at = bench.positionOf (bench.attack);
    const auto index = bench.handleFor (bench.attack);

    // 8.9 px below the handle hits and 9.0 misses, so the limit is strict. On the diagonal, (6.3,
    // 6.3) is about 8.91 px away and hits, while (6.4, 6.4) is about 9.05 px away and misses, so
    // distance is measured as a straight line rather than per axis.
    EXPECT_EQ (bench.display.handleAt (at), index);
    EXPECT_EQ (bench.display.handleAt (at + juce::Point<float> (0.0f, 8.9f)), index);
    EXPECT_EQ (bench.display.handleAt (at + juce::Point<float> (0.0f, 9.0f)), -1);
    EXPECT_EQ (bench.display.handleAt (at + juce::Point<float> (-6.3f, 6.3f)), index);
    EXPECT_EQ (bench.display.handleAt (at + juce::Point<float> (-6.4f, 6.4f)), -1);

    // A ramp narrower than 18 px gets no diamond, even with a bend parameter.
    EXPECT_GE (bench.handleFor (bench.bend, true), 0);
    // A short attack makes segment 0 narrower than 18 px, and its bend diamond leaves the handle
    // list.
    bench.setPlain (bench.attack, 0.005f);
    EXPECT_LT (bench.display.segments[0].x1 - bench.display.segments[0].x0, 18.0f);
    EXPECT_EQ (bench.handleFor (bench.bend, true), -1);
}

TEST (EnvelopeDisplay, DragsMoveTheirParameterInOneGesture)
{
    struct Case
    {
        const char* name;
        const char* id;
        bool diamond;
        juce::Point<float> move;
        int modifiers;
        float change;       // of the normalised value
    };

    // The scales these cases imply: 30 px up on the 60-px plot is half the normalised range, and
    // Shift divides the change by ten. A time moves 0.1 per 16 px, so 160 px spans its range, and
    // a bend moves 0.1 per 12 px. Vertical movement leaves a time handle unchanged.
    const Case cases[] {
        { "level 30 px up on a 60-px plot",    "env1sustain",     false, { 0.0f, -30.0f }, 0,     0.5f },
        { "the same with Shift",               "env1sustain",     false, { 0.0f, -30.0f }, shift, 0.05f },
        { "level 15 px down",                  "env1sustain",     false, { 0.0f, 15.0f },  0,     -0.25f },
        { "a time 16 px to the right",         "env1release",     false, { 16.0f, 0.0f },  0,     0.1f },
        { "a time moved up does not change",   "env1release",     false, { 0.0f, -40.0f }, 0,     0.0f },
        { "a bend 12 px up",                   "env1attackCurve", true,  { 0.0f, -12.0f }, 0,     0.1f },
        { "a bend 12 px up with Shift",        "env1attackCurve", true,  { 0.0f, -12.0f }, shift, 0.01f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Bench bench;
        auto& p = *bench.processor.parameterTree.getParameter (c.id);
        const auto before = p.getValue();
        const auto from = bench.positionOf (p, c.diamond);

        uitest::Mouse mouse (bench.display);
        mouse.press (from, c.modifiers);
        mouse.drag (from + c.move * 0.5f, c.modifiers);
        mouse.drag (from + c.move, c.modifiers);
        mouse.release (from + c.move, c.modifiers);

        EXPECT_NEAR (p.getValue() - before, c.change, 1e-5f);
        // The parameter shows one gesture, opened on the press and closed on the release, and the
        // display holds no dragged handle afterwards.
        EXPECT_EQ (bench.log.shape (c.id), "begin value end");
        EXPECT_EQ (bench.display.draggedHandle, -1);
    }

    // Shift pressed and released in mid-drag: no jump, finer in between, one gesture.
    Bench bench;
    uitest::Mouse mouse (bench.display);
    const auto from = bench.positionOf (bench.level);
    mouse.press (from);

    struct Step { float dy; int modifiers; float value; };
    // From the implied start of 0.25, 12 px unshifted adds 0.2 to reach 0.45, and pressing Shift
    // in place changes nothing. 12 px more under Shift adds 0.02 to reach 0.47, and letting go of
    // Shift there again leaves it. The last 12 px unshifted add 0.2 to reach 0.67, so a modifier
    // change carries on from the current value instead of rescaling the whole offset.
    const Step steps[] {
        { -12.0f, 0,     0.45f },
        { -12.0f, shift, 0.45f },
        { -24.0f, shift, 0.47f },
        { -24.0f, 0,     0.47f },
        { -36.0f, 0,     0.67f },
    };

    for (const auto& s : steps)
    {
        mouse.drag (from + juce::Point<float> (0.0f, s.dy), s.modifiers);
        EXPECT_NEAR (bench.level.getValue(), s.value, 1e-5f) << "at " << s.dy;
    }

    mouse.release (from + juce::Point<float> (0.0f, -36.0f));
    EXPECT_EQ (bench.log.shape ("env1sustain"), "begin value end");
}

TEST (EnvelopeDisplay, AltClickAndDoubleClickSetTheDefaultAsGesturesOfTheirOwn)
{
    for (auto how : { "Alt-click", "double-click" })
    {
        SCOPED_TRACE (how);
        Bench bench;
        // The release is moved off its default first, so going back to the default is a visible
        // change.
        bench.setPlain (bench.release, 3.0f);
        const auto from = bench.positionOf (bench.release);
        uitest::Mouse mouse (bench.display);

        if (juce::String (how) == "Alt-click")
        {
            mouse.press (from, alt);
            // Alt-click sets the value on the press itself, in a gesture that is already closed,
            // and starts no drag.
            EXPECT_EQ (bench.display.draggedHandle, -1);
            EXPECT_EQ (bench.log.shape ("env1release"), "begin value end");
            EXPECT_FALSE (bench.log.isOpen ("env1release"));

            // No drag follows the press.
            mouse.drag (from + juce::Point<float> (40.0f, 0.0f), alt);
            mouse.release (from + juce::Point<float> (40.0f, 0.0f), alt);
            EXPECT_EQ (bench.log.shape ("env1release"), "begin value end");
        }
        else
        {
            // The two clicks before the double-click each open and close an empty gesture; only
            // the double-click's own gesture carries a value.
            mouse.doubleClick (from);
            EXPECT_EQ (bench.log.shape ("env1release"), "begin end begin end begin value end");
        }

        EXPECT_FLOAT_EQ (bench.release.getValue(), bench.release.getDefaultValue());
    }

    // Off the handles nothing happens.
    Bench bench;
    uitest::Mouse mouse (bench.display);
    // This point lies on the plot's bottom edge, away from the handles.
    mouse.doubleClick ({ 100.0f, 64.0f });
    mouse.click ({ 100.0f, 64.0f }, alt);
    for (auto* id : { "env1attack", "env1decay", "env1sustain", "env1release", "env1attackCurve" })
        EXPECT_EQ (bench.log.shape (id), "") << id;
}

TEST (EnvelopeDisplay, ADragStaysWithItsParameterWhenTheHandlesAreLaidOutAnew)
{
    // Lengthening the decay narrows the attack below 18 px: its diamond goes and
    // every later handle moves down one place in the list.
    Bench bench;
    const auto handlesBefore = bench.display.handles.size();
    ASSERT_GE (bench.handleFor (bench.bend, true), 0);

    uitest::Mouse mouse (bench.display);
    const auto from = bench.positionOf (bench.decay);
    mouse.press (from);

    // The decay is dragged right in 10-px steps up to 200 px. At each step draggedHandle must
    // still index a handle bound to the decay, even after the attack's diamond is removed and
    // later indices move down.
    for (float dx = 10.0f; dx <= 200.0f; dx += 10.0f)
    {
        mouse.drag (from + juce::Point<float> (dx, 0.0f));
        ASSERT_TRUE (juce::isPositiveAndBelow (bench.display.draggedHandle, (int) bench.display.handles.size()));
        const auto& dragged = bench.display.handles[(size_t) bench.display.draggedHandle];
        EXPECT_EQ (dragged.parameter, &bench.decay) << "at " << dx;
        EXPECT_FALSE (dragged.vertical);
    }

    const auto& attack = bench.display.segments[0];
    EXPECT_LT (attack.x1 - attack.x0, 18.0f);
    EXPECT_EQ (bench.display.handles.size(), handlesBefore - 1);
    EXPECT_EQ (bench.handleFor (bench.bend, true), -1);
    // 200 px is beyond the 160 px a time needs for its full range, so the decay stops at 1.
    EXPECT_FLOAT_EQ (bench.decay.getValue(), 1.0f);

    uitest::savePng (uitest::render (bench.display), "envelope-drag-after-layout");
    mouse.release (from + juce::Point<float> (200.0f, 0.0f));

    EXPECT_EQ (bench.log.shape ("env1decay"), "begin value end");
    for (auto* id : { "env1attack", "env1sustain", "env1release", "env1attackCurve" })
        EXPECT_EQ (bench.log.shape (id), "") << id;

    // The owner drops every stage in mid-drag: the drag goes on, on its own parameter,
    // with no handle to show, and the release ends its gesture.
    Bench empty;
    // From 0.4 on, this bench's owner drops every stage, so the handle list empties while the
    // mouse is still down.
    empty.ownerDropsStagesAbove = 0.4f;
    uitest::Mouse other (empty.display);
    const auto start = empty.positionOf (empty.decay);
    other.press (start);
    other.drag (start + juce::Point<float> (60.0f, 0.0f));
    EXPECT_TRUE (empty.display.handles.empty());
    EXPECT_EQ (empty.display.draggedHandle, -1);
    // The value keeps rising with further movement though no handle is shown, so the drag follows
    // its parameter, not a handle index.
    const auto value = empty.decay.getValue();
    other.drag (start + juce::Point<float> (80.0f, 0.0f));
    EXPECT_GT (empty.decay.getValue(), value);
    // Painting with no handles and a dragged parameter still held must go through.
    uitest::render (empty.display);
    other.release (start + juce::Point<float> (80.0f, 0.0f));

    EXPECT_EQ (empty.log.shape ("env1decay"), "begin value end");
    EXPECT_FALSE (empty.log.isOpen ("env1decay"));
}

TEST (EnvelopeDisplay, IndicesAndValuesFromOutsideNeverReachPastTheListOrIntoAPath)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();

    // Release index 7 and loop start 5 lie past the four stages, so both are ignored and the plain
    // four stages are drawn with no release mark.
    auto pastTheEnd = adsr();
    pastTheEnd.releaseIndex = 7;
    pastTheEnd.loopStart = 5;

    // A loop starting at the release stage yields no loop, leaving the usual release at stage 3.
    auto loopAtRelease = looped (4, 0.5f);
    loopAtRelease.loopStart = 3;

    // With the release index out of range, the loop on the last stage survives, drawn once more as
    // 3r, and no stage is marked x.
    auto releasePastTheEnd = looped (4, 0.5f);
    releasePastTheEnd.loopStart = 3;
    releasePastTheEnd.releaseIndex = 99;

    auto wild = adsr();
    wild.stages[0].time = nan;
    wild.stages[1].level = inf;
    wild.stages[1].curve = -inf;
    wild.stages[3].time = inf;
    wild.stages[3].curve = 1.0e30f;
    wild.startLevel = nan;
    wild.curvature = nan;

    auto steep = adsr();
    steep.stages[0].curve = -40.0f;     // e^240 does not fit a float
    steep.stages[1].curve = 40.0f;

    struct Case { const char* name; ui::EnvelopeShape shape; const char* order; };
    const Case cases[] {
        { "release index and loop start past the stages", pastTheEnd, "0 1 2 3" },
        { "a loop starting at the release is no loop", loopAtRelease, "0 1 2 3x" },
        { "release index past the stages, loop on the last", releasePastTheEnd, "0 1 2 3 3r" },
        { "values that are not numbers", wild, "0 1 2 3x" },
        { "steep bends", steep, "0 1 2 3x" },
    };

    const auto finite = [] (juce::Point<float> p) { return std::isfinite (p.x) && std::isfinite (p.y); };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Display d (c.shape);
        d.display.setEditable (true);
        d.display.setLabelsShown (true);

        EXPECT_EQ (orderOf (d.display), c.order);

        // Every segment is sampled from t = 0 to 1 in 0.05 steps, and no point may be NaN or
        // infinite.
        for (const auto& s : d.display.segments)
            for (float t = 0.0f; t <= 1.0f; t += 0.05f)
                ASSERT_TRUE (finite (d.display.pointAt (s, t))) << "stage " << s.stage << " at " << t;

        for (const auto& h : d.display.handles)
            EXPECT_TRUE (finite (h.position));

        // Playheads whose times and levels are NaN, infinite or 1e300 must still put the head at a
        // finite point.
        for (auto head : { ui::EnvelopePlayhead { 0.3, -1.0, 0.5f }, ui::EnvelopePlayhead { 99.0, 2.0, 0.5f },
                           ui::EnvelopePlayhead { (double) nan, (double) nan, nan },
                           ui::EnvelopePlayhead { (double) inf, (double) -inf, inf },
                           ui::EnvelopePlayhead { 1.0e300, -1.0, 0.5f } })
            EXPECT_TRUE (finite (d.headAt (head.sinceNoteOn, head.sinceNoteOff, head.level)));

        // A press and release at an arbitrary point while editable, then a paint, take the damaged
        // shape through the mouse and drawing paths.
        uitest::Mouse mouse (d.display);
        mouse.press ({ 100.0f, 30.0f });
        mouse.release ({ 100.0f, 30.0f });
        uitest::render (d.display);
    }

    // A shape that is not a number but otherwise the same is taken as unchanged.
    Display again (wild);
    // The segments are cleared by hand; since update() takes the NaN shape as unchanged, it does
    // not lay them out again and the list stays empty.
    again.display.segments.clear();
    again.display.update();
    EXPECT_TRUE (again.display.segments.empty());
}
