/*
 * Drives ui::LabelledKnob with synthetic mouse input and checks both the knob's position and the
 * gesture log of its parameter. Bench owns a temporary home, the processor and a GestureLog
 * watching op1level and mod_lfo1_pan. setPosition moves a knob without a gesture and clears the
 * log, so each case sees only its own gestures. uitest::Mouse hands events straight to the knob
 * with the shared fine-drag listener attached, except in the last test, which routes them through
 * a desktop window. Layout, binding and an unknown parameter id are checked as well.
 */
#include "WidgetTestSupport.h"

using ui::ThemeName;
using uitest::shift;
using uitest::alt;

namespace
{
    /** A processor with a log of its knob parameters' gestures. */
    struct Bench
    {
        juce::RangedAudioParameter& parameter (const char* id)
        {
            // Expects an id present in the tree, since the result is dereferenced without a check;
            // in this file only op1level is passed.
            return *processor.parameterTree.getParameter (id);
        }

        /** Puts a knob at a position of its travel without any gesture, and forgets the log. */
        void setPosition (ui::LabelledKnob& knob, double position)
        {
            // Notifies synchronously so that listeners have run before log.clear(), leaving
            // nothing of this move in the log.
            knob.knob.setValue (knob.knob.proportionOfLengthToValue (position), juce::sendNotificationSync);
            log.clear();
        }

        static double positionOf (ui::LabelledKnob& knob)
        {
            // Position as a proportion of the travel, from 0 to 1.
            return knob.knob.valueToProportionOfLength (knob.knob.getValue());
        }

        // Members are constructed in declaration order, home, then processor, then log, which
        // takes the processor.
        uitest::TemporaryHome home;
        KovraProcessor processor;
        uitest::GestureLog log { processor, { "op1level", "mod_lfo1_pan" } };
    };

    // The middle of a 60 px wide knob, used as the press point.
    const juce::Point<float> centre { 30.0f, 30.0f };
}

TEST (LabelledKnob, ShiftWheelMovesAFifteenthOfAPercentPerUnitAsOneGesture)
{
    Bench bench;
    ui::LabelledKnob level (bench.processor.parameterTree, "op1level", "Level", "");
    ui::LabelledKnob pan (bench.processor.parameterTree, "mod_lfo1_pan", "Pan", "");

    // dx and dy are wheel deltas in units, and reversed flips the wheel's direction.
    struct Case { const char* name; ui::LabelledKnob* knob; double from; float dx, dy; bool reversed; double to; };
    // Each unit moves 0.015 of the travel: from 0.5, one unit gives 0.515, two down give 0.47 and
    // half a unit gives 0.5075. From 0.995, one unit would reach 1.01 and is clamped to 1.0. A
    // horizontal delta of 1 outweighs dy 0.5 and moves a full unit, right down to 0.485 and left
    // up to 0.515.
    const Case cases[] {
        { "one unit up",                  &level, 0.5,   0.0f,  1.0f,  false, 0.515 },
        { "two units down",               &level, 0.5,   0.0f, -2.0f,  false, 0.47 },
        { "half a unit",                  &level, 0.5,   0.0f,  0.5f,  false, 0.5075 },
        { "clamped at the top",           &level, 0.995, 0.0f,  1.0f,  false, 1.0 },
        { "clamped at the bottom",        &level, 0.005, 0.0f, -1.0f,  false, 0.0 },
        { "horizontal right turns down",  &level, 0.5,   1.0f,  0.5f,  false, 0.485 },
        { "horizontal left turns up",     &level, 0.5,  -1.0f,  0.5f,  false, 0.515 },
        { "reversed wheel",               &level, 0.5,   0.0f,  1.0f,  true,  0.485 },
        { "bipolar from its centre",      &pan,   0.5,   0.0f,  1.0f,  false, 0.515 },
        { "no movement",                  &level, 0.5,   0.0f,  0.0f,  false, 0.5 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        bench.setPosition (*c.knob, c.from);

        uitest::Mouse mouse (c.knob->knob, &ui::fineDrag());
        mouse.wheel (c.dx, c.dy, shift, true, c.reversed);

        EXPECT_NEAR (Bench::positionOf (*c.knob), c.to, 1e-5);
        // A move logs exactly one begin, value, end; the case with no movement, 0.5 to 0.5, leaves
        // the log empty.
        EXPECT_EQ (bench.log.shape (c.knob->parameterId), c.to != c.from ? "begin value end" : "");
    }

    // The same event arriving twice moves once; the next event moves again.
    bench.setPosition (level, 0.5);
    uitest::Mouse mouse (level.knob, &ui::fineDrag());
    mouse.wheel (0.0f, 1.0f, shift);
    // Passing false for the fourth argument repeats the previous event, which must not move the
    // knob again.
    mouse.wheel (0.0f, 1.0f, shift, false);
    EXPECT_NEAR (Bench::positionOf (level), 0.515, 1e-5);
    mouse.wheel (0.0f, 1.0f, shift);
    // The next fresh event adds another 0.015, giving 0.53.
    EXPECT_NEAR (Bench::positionOf (level), 0.53, 1e-5);
    EXPECT_EQ (bench.log.shape ("op1level"), "begin value end begin value end");

    // Without Shift the framework's coarse step stands.
    bench.setPosition (level, 0.5);
    mouse.wheel (0.0f, 1.0f);
    // Without Shift one unit moves 0.15, ten times the fine step.
    EXPECT_NEAR (Bench::positionOf (level), 0.65, 1e-5);
}

TEST (LabelledKnob, WheelDuringADragIsIgnored)
{
    Bench bench;
    ui::LabelledKnob level (bench.processor.parameterTree, "op1level", "Level", "");
    level.setSize (60, 80);
    bench.setPosition (level, 0.2);

    uitest::Mouse mouse (level.knob, &ui::fineDrag());
    mouse.press (centre);
    // 25 px up moves from 0.2 to 0.3: a tenth of the travel over the default 250 px drag extent.
    mouse.drag (centre.translated (0.0f, -25.0f));
    const auto dragged = Bench::positionOf (level);
    EXPECT_NEAR (dragged, 0.3, 1e-5);

    // Wheel events with and without Shift, both sent while the button is still down.
    for (auto modifiers : { shift, 0 })
        mouse.wheel (0.0f, 1.0f, modifiers);

    EXPECT_EQ (Bench::positionOf (level), dragged);
    // The drag's gesture must still be open, so the wheel neither ended it nor started a second
    // one.
    EXPECT_TRUE (bench.log.isOpen ("op1level"));
    mouse.release (centre.translated (0.0f, -25.0f));
    EXPECT_EQ (bench.log.shape ("op1level"), "begin value end");
}

TEST (LabelledKnob, ShiftInMidDragRebasesWithoutAJumpAndTenTimesFiner)
{
    Bench bench;
    ui::LabelledKnob level (bench.processor.parameterTree, "op1level", "Level", "");
    level.setSize (60, 80);
    // Sets the coarse drag extent to 300 px, which Shift multiplies by ten.
    level.knob.setMouseDragSensitivity (300);
    bench.setPosition (level, 0.2);

    uitest::Mouse mouse (level.knob, &ui::fineDrag());

    // Right and up both turn the knob up: 30 px of 300 is a tenth of the travel.
    struct Step { float x, y; int modifiers; double position; int extent; };
    // Each change of Shift rebases the drag at the current point, so the next step is measured
    // from there: from (30, 10), 30 px up at 3000 gives 0.31, and later 30 px right at 300 goes
    // from 0.32 to 0.42.
    const Step steps[] {
        { 30, 10,  0,     0.3,  300 },
        { 30, 10,  shift, 0.3,  3000 },   // Shift pressed: no jump
        { 30, -20, shift, 0.31, 3000 },   // 30 px now move a hundredth
        { 60, -20, shift, 0.32, 3000 },
        { 60, -20, 0,     0.32, 300 },    // released: no jump, coarse again
        { 90, -20, 0,     0.42, 300 },
        { 90, -20, shift, 0.42, 3000 },
    };

    mouse.press ({ 30, 40 });

    for (size_t i = 0; i < std::size (steps); ++i)
    {
        const auto& s = steps[i];
        mouse.drag ({ s.x, s.y }, s.modifiers);
        EXPECT_NEAR (Bench::positionOf (level), s.position, 1e-4) << "step " << i;
        EXPECT_EQ (level.knob.getMouseDragSensitivity(), s.extent) << "step " << i;
    }

    // Released with Shift still held: the knob's own extent comes back.
    mouse.release ({ 90, -20 }, shift);
    EXPECT_EQ (level.knob.getMouseDragSensitivity(), 300);

    // One gesture per segment, each ended before the next began (the log checks).
    EXPECT_EQ (bench.log.shape ("op1level"), "begin value end begin value end begin value end begin end");
    // The segments 0.2 to 0.3, 0.3 to 0.32 and 0.32 to 0.42 each log a value; the final Shift
    // segment moves nothing, so it logs begin and end only. No value may fall outside a gesture.
    EXPECT_TRUE (bench.log.valuesOutsideGestures ("op1level").empty());

    // A press that starts under Shift runs fine from the start.
    bench.setPosition (level, 0.5);
    mouse.press ({ 30, 40 }, shift);
    EXPECT_EQ (level.knob.getMouseDragSensitivity(), 3000);
    mouse.drag ({ 30, 10 }, shift);
    // 30 px up over 3000 px from 0.5 gives 0.51.
    EXPECT_NEAR (Bench::positionOf (level), 0.51, 1e-4);
    mouse.release ({ 30, 10 });
    EXPECT_EQ (level.knob.getMouseDragSensitivity(), 300);
}

TEST (LabelledKnob, DoubleClickAndAltClickReturnToTheDefaultInOneGesture)
{
    Bench bench;
    ui::LabelledKnob level (bench.processor.parameterTree, "op1level", "Level", "");
    level.setSize (60, 80);
    auto& parameter = bench.parameter ("op1level");
    const auto standard = parameter.getDefaultValue();

    for (auto how : { "double-click", "Alt-click" })
    {
        SCOPED_TRACE (how);
        // Starts on the far side of the default, so the reset is a real move.
        bench.setPosition (level, standard > 0.5f ? 0.1 : 0.9);

        uitest::Mouse mouse (level.knob, &ui::fineDrag());
        if (juce::String (how) == "Alt-click")
            mouse.click (centre, alt);
        else
            mouse.doubleClick (centre);

        EXPECT_NEAR (parameter.getValue(), standard, 1e-6);
        const auto gestures = bench.log.gesturesWithValues ("op1level");
        // Exactly one gesture, ending on the default.
        ASSERT_EQ (gestures.size(), 1u);
        EXPECT_NEAR (gestures[0].back(), standard, 1e-6);
        EXPECT_TRUE (bench.log.valuesOutsideGestures ("op1level").empty());
        EXPECT_FALSE (bench.log.isOpen ("op1level"));
    }
}

TEST (LabelledKnob, LaysOutLabelKnobAndValueBox)
{
    Bench bench;

    struct Case { int w, h; juce::Rectangle<int> knob; int box; };
    // The label takes the top min(h, 13) px and the knob takes the rest. The value box is the
    // width minus 4, never under 20: 60 gives 56, 25 gives 21, and 24, 20 and 0 give 20.
    const Case cases[] {
        { 60, 80, {  0, 13, 60, 67 }, 56 },
        { 60, 12, {  0, 12, 60, 0 },  56 },   // under 13 px the label takes it all
        { 20, 60, {  0, 13, 20, 47 }, 20 },   // never narrower than 20
        { 24, 60, {  0, 13, 24, 47 }, 20 },
        { 25, 60, {  0, 13, 25, 47 }, 21 },
        { 0,  0,  {  0, 0,  0,  0 },  20 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h));
        ui::LabelledKnob knob (bench.processor.parameterTree, "op1level", "", "");
        knob.setSize (c.w, c.h);

        EXPECT_EQ (knob.label.getBounds(), juce::Rectangle<int> (0, 0, c.w, juce::jmin (c.h, 13)));
        EXPECT_EQ (knob.knob.getBounds(), c.knob);
        EXPECT_EQ (knob.knob.getTextBoxPosition(), juce::Slider::TextBoxBelow);
        EXPECT_EQ (knob.knob.getTextBoxWidth(), c.box);
        EXPECT_EQ (knob.knob.getTextBoxHeight(), 14);
        // Painting must complete at every size, including 0 x 0.
        uitest::render (8, 8, [&] (juce::Graphics& g) { knob.paintEntireComponent (g, true); });
    }

    // The box the slider lays out really is 20 px wide at 20 px.
    ui::LabelledKnob narrow (bench.processor.parameterTree, "op1level", "Level", "");
    narrow.setSize (20, 60);
    juce::Label* box = nullptr;
    // The last Label child of the slider is taken as its value box.
    for (auto* child : narrow.knob.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            box = label;
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getWidth(), 20);
    EXPECT_EQ (box->getHeight(), 14);

    // The switch takes the box away and brings it back.
    narrow.setValueBoxShown (false);
    EXPECT_FALSE (narrow.isValueBoxShown());
    EXPECT_EQ (narrow.knob.getTextBoxPosition(), juce::Slider::NoTextBox);
    narrow.setValueBoxShown (true);
    EXPECT_EQ (narrow.knob.getTextBoxPosition(), juce::Slider::TextBoxBelow);
    EXPECT_EQ (narrow.knob.getTextBoxWidth(), 20);

    // A hidden label gives its band to the knob.
    narrow.label.setVisible (false);
    // resized is called directly so the layout reflects the hidden label.
    narrow.resized();
    EXPECT_EQ (narrow.knob.getBounds(), juce::Rectangle<int> (0, 0, 20, 60));
}

TEST (LabelledKnob, BindsToItsParameterAndLeavesAnUnknownIdUnbound)
{
    Bench bench;

    for (auto theme : { ThemeName::Night, ThemeName::Vintage })
    {
        uitest::ThemeScope scope (theme);
        ui::LabelledKnob level (bench.processor.parameterTree, "op1level", "Level", "Operator 1 level");

        EXPECT_EQ (level.parameterId, "op1level");
        // The label text is shown in upper case.
        EXPECT_EQ (level.label.getText(), "LEVEL");
        EXPECT_FLOAT_EQ (level.label.getFont().getHeight(), theme == ThemeName::Vintage ? 13.0f : 11.5f);
        EXPECT_EQ (level.label.findColour (juce::Label::textColourId), ui::palette().slot (5));
        EXPECT_EQ (level.knob.getTooltip(), "Operator 1 level");
        EXPECT_EQ (level.knob.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
        // The bubble is a dark screen: its text is the screens' ink, LCD green in Vintage.
        EXPECT_EQ (level.knob.findColour (juce::TooltipWindow::textColourId),
                   ui::palette().slot (theme == ThemeName::Vintage ? 40 : 7));
        EXPECT_EQ (level.knob.getTextFromValue (level.knob.getValue()),
                   bench.parameter ("op1level").getCurrentValueAsText());
    }

    // Collects errors raised while the unbound knob is used; the inner block closes before the
    // check, so destroying the knob is covered too.
    CapturedErrors errors;
    {
        ui::LabelledKnob loose (bench.processor.parameterTree, "noSuchParameter", "Loose", "");
        loose.setSize (60, 80);
        uitest::Mouse mouse (loose.knob, &ui::fineDrag());
        mouse.press (centre);
        mouse.drag (centre.translated (0.0f, -20.0f));
        mouse.release (centre.translated (0.0f, -20.0f));
        mouse.wheel (0.0f, 1.0f, shift);
        // The knob still moves locally although it is bound to nothing.
        EXPECT_GT (loose.knob.getValue(), 0.0);
    }
    EXPECT_EQ (errors.str(), "");
    // The loose knob must leave op1level's log untouched.
    EXPECT_EQ (bench.log.shape ("op1level"), "");
}

TEST (LabelledKnob, FineDragWorksThroughTheFrameworksOwnMouseDispatch)
{
    // The other tests hand events to the handlers; this one sends them through a
    // window, so it shows the knob really carries the shared fine-drag listener.
    Bench bench;
    ui::LabelledKnob level (bench.processor.parameterTree, "op1level", "Level", "");
    level.setSize (60, 80);
    level.addToDesktop (0);
    level.setVisible (true);
    bench.setPosition (level, 0.5);

    auto* peer = level.getPeer();
    ASSERT_NE (peer, nullptr);

    // Event times advance by 20 ms per send, so each event is newer than the one before it.
    auto time = juce::Time::currentTimeMillis();
    const auto send = [&] (float y, int modifiers)
    {
        // The window reads the keys from the framework's modifier state, as its X events set it.
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys (modifiers);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, { 30.0f, y },
                                juce::ModifierKeys (modifiers), juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation, time += 20);
    };

    const auto left = juce::ModifierKeys::leftButtonModifier;
    // A move without a button comes first, so the window knows the pointer is over the knob before
    // the press.
    send (60.0f, 0);                    // over the knob
    send (60.0f, left | shift);         // press under Shift
    // Shift held at the press gives ten times the default 250 px extent.
    EXPECT_EQ (level.knob.getMouseDragSensitivity(), 2500);
    send (35.0f, left | shift);         // 25 px of 2500
    EXPECT_NEAR (Bench::positionOf (level), 0.51, 1e-4);
    send (35.0f, 0);                    // released
    EXPECT_EQ (level.knob.getMouseDragSensitivity(), 250);
    EXPECT_EQ (bench.log.shape ("op1level"), "begin value end");

    level.removeFromDesktop();
    // Resets the global modifier state so that later tests do not start with keys held.
    juce::ModifierKeys::currentModifiers = {};
}
