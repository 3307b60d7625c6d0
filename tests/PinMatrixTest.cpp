/*
 * Drives ui::PinMatrix through its model interface, mouse, wheel, popup menu and timer, and checks
 * what each action does to the processor's parameters, to the board's layout numbers and to the
 * areas it asks to repaint. Most tests build an Example (a 7 x 8 GridModel with holes wired to
 * real processor depths), act on it, then read the Bench's gesture log, whose shapes such as
 * "begin value end" tell whether each edit was one host gesture. Repaint tests compare the logged
 * rectangles with sets worked out from the board's own cellBounds, columnX, rowY, plateArea and
 * statusArea. Most tests detach the model before the board and model go.
 */
#include "PinBoardTestSupport.h"

using pintest::Cell;
using pintest::GridModel;
using uitest::shift;
using uitest::alt;

namespace
{
    // Raw modifier flags, passed to the mouse helpers as the int they take.
    constexpr int ctrl = juce::ModifierKeys::ctrlModifier;
    constexpr int right = juce::ModifierKeys::rightButtonModifier;

    // The separator the board puts between row and column names, and the sign it writes before a
    // negative depth; the expected texts below are built from these so they match byte for byte.
    const juce::String arrow = dv::compat::utf8 (u8"  \u2192  ");
    const juce::String minus = dv::compat::utf8 (u8"\u2212");

    /** The example board: 7 rows in one section, 8 columns in two groups (7 + 1),
        a 58 px label column, cells of at most 27 x 27 and one legend line. */
    struct Example
    {
        // The default 330 x 338 size yields the numbers the layout test checks: 25 x 27 cells, the
        // first column at x 70 and the plate from y 68 to 281.
        explicit Example (int w = 330, int h = 338)
        {
            model.groups = { "A", "A", "A", "A", "A", "A", "A", "B" };
            board.setSize (w, h);
            board.setModel (&model);
            board.setRowLabelWidth (58.0f);
            board.setMaxCellSize (27.0f, 27.0f);
            board.setLegend ({ "one line" });
        }

        // Detaches the model first, so the board lets go of it while the model and the processor
        // parameters its holes point at still exist.
        ~Example()
        {
            board.setModel (nullptr);
        }

        /** Holds a parameter in a cell. */
        void hole (Cell c, const juce::String& id)
        {
            // The model stores a pointer into the bench's parameter tree, so the bench has to
            // outlive the model; it is declared first, and members are destroyed in reverse order.
            model.holes[{ c.row, c.column }] = bench.processor.parameterTree.getParameter (id);
            // Hands the model over again so the board rereads its cells after the change.
            board.setModel (&model);
        }

        juce::Point<float> at (Cell c) const   { return pintest::centre (board, c); }

        // Declared first so the processor outlives the model's hole pointers and the board; the
        // mouse, declared last, goes first.
        pintest::Bench bench;
        GridModel model { 7, 8 };
        ui::PinMatrix board;
        uitest::Mouse mouse { board };
    };
}

//==============================================================================
TEST (PinMatrixModel, BaseBehaviourServesParameterHoles)
{
    // The bench is needed only for real parameters to put in holes later in the test.
    pintest::Bench bench;
    GridModel model (2, 2);

    // Without parameters there are no holes, and the base answers 0, 0, (-1, +1).
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c)
        {
            // A GridModel with no holes falls back to the base Model's answers for every hole
            // query, and the gesture and set calls on a missing hole must not fail.
            EXPECT_FALSE (model.hasHole (r, c));
            EXPECT_EQ (model.getHoleValue (r, c), 0.0f);
            EXPECT_EQ (model.getHoleDefault (r, c), 0.0f);
            EXPECT_EQ (model.getHoleRange (r, c), juce::Range<float> (-1.0f, 1.0f));
            model.beginHoleGesture (r, c);
            model.setHoleValue (r, c, 0.5f);
            model.endHoleGesture (r, c);
        }

    // The value a click inserts into an empty hole.
    EXPECT_EQ (model.getInsertValue (0, 0), 0.5f);
    EXPECT_FALSE (model.isDimmed (0, 0));

    // A -1..1 depth set to -0.25 holds 0.375 after one notification, without a gesture.
    model.holes[{ 0, 1 }] = &bench.parameter ("mod_lfo1_pitch");
    // Velocity to volume is wired here only to read its default below, which differs from the
    // pitch depth's 0.
    model.holes[{ 1, 0 }] = &bench.parameter ("mod_vel_volume");
    EXPECT_TRUE (model.hasHole (0, 1));
    model.setHoleValue (0, 1, -0.25f);
    // setHoleValue works in plain units: -0.25 on a -1..1 range normalises to (-0.25 + 1) / 2 =
    // 0.375, sent with one notification and no begin or end around it.
    EXPECT_EQ (bench.parameter ("mod_lfo1_pitch").getValue(), 0.375f);
    EXPECT_EQ (bench.log.shape ("mod_lfo1_pitch"), "value");
    EXPECT_EQ (bench.log.valuesOutsideGestures ("mod_lfo1_pitch").size(), 1u);
    EXPECT_EQ (model.getHoleValue (0, 1), -0.25f);
    EXPECT_EQ (model.getHoleRange (0, 1), juce::Range<float> (-1.0f, 1.0f));
    EXPECT_EQ (model.getHoleDefault (1, 0), 1.0f) << "velocity to volume starts at full depth";

    // Begin and end are passed straight to the parameter, adding them after the earlier lone
    // value.
    model.beginHoleGesture (0, 1);
    model.endHoleGesture (0, 1);
    EXPECT_EQ (bench.log.shape ("mod_lfo1_pitch"), "value begin end");

    // A range whose end lies below its start has no width, at its start.
    juce::AudioParameterFloat odd ("odd", "Odd", juce::NormalisableRange<float> (-1.0f, 1.0f), 0.0f);
    // Forces an end below the start; the base range then collapses to the start, giving (-1, -1),
    // not (-1, -3).
    odd.range.end = -3.0f;
    model.holes[{ 1, 1 }] = &odd;
    EXPECT_EQ (model.getHoleRange (1, 1), juce::Range<float> (-1.0f, -1.0f));

    // The base switch does nothing.
    model.ui::PinMatrix::Model::switchClicked (0, 0);
    // Calls the base versions explicitly to bypass GridModel's overrides.
    EXPECT_EQ (model.ui::PinMatrix::Model::getSwitch (0, 0), 0);
}

//==============================================================================
TEST (PinMatrix, LayoutOfCellsGapsAndBands)
{
    pintest::Bench bench;

    {
        Example e;
        // The width stays below the 27 px maximum while the height reaches it.
        EXPECT_FLOAT_EQ (e.board.cellWidth, 25.0f);
        EXPECT_FLOAT_EQ (e.board.cellHeight, 27.0f);
        // 58 px of row labels plus a 12 px plate margin.
        EXPECT_FLOAT_EQ (e.board.columnX[0], 70.0f);
        // Columns 0 to 6 of group A sit back to back; column 7 opens group B, so it starts 8 px
        // after 70 + 7 x 25 = 245, at 253.
        EXPECT_FLOAT_EQ (e.board.columnX[7], 70.0f + 7 * 25.0f + 8.0f) << "a new group leaves 8 px";
        // The plate runs from the label edge at 58 to the last column's right edge (253 + 25) plus
        // 12, and from y 68 to the last row's bottom (80 + 7 x 27 = 269) plus 12, so its bottom is
        // 281.
        EXPECT_EQ (e.board.plateArea, juce::Rectangle<float>::leftTopRightBottom (58, 68, 253 + 25 + 12, 80 + 7 * 27 + 12));
        // The status band starts 10 px below the plate bottom (281) and takes the remaining 47 px
        // of the 338 px height, across the width after the labels.
        EXPECT_EQ (e.board.statusArea, juce::Rectangle<float> (58, 281 + 10, 330 - 58, 47));

        // Hit test: cells, and no cell in the group gap, the plate margin, the header band
        // or at a cell's right and bottom edges.
        struct Case { const char* name; juce::Point<float> p; Cell cell; };
        // Cells are half-open: (277.9, 268.9) falls in the last cell, which spans x 253 to 278 and
        // y 242 to 269, while x 95 already belongs to column 1; x 248 lies between column 6's end
        // at 245 and column 7's start at 253.
        const Case cases[] {
            { "first cell's corner",     { 70.0f, 80.0f },   { 0, 0 } },
            { "last cell",               { 277.9f, 268.9f }, { 6, 7 } },
            { "right edge is outside",   { 95.0f, 90.0f },   { 0, 1 } },
            { "group gap",               { 248.0f, 90.0f },  {} },
            { "plate margin",            { 62.0f, 90.0f },   {} },
            { "header band",             { 100.0f, 40.0f },  {} },
            { "row labels",              { 20.0f, 90.0f },   {} },
            { "below the last row",      { 100.0f, 275.0f }, {} },
            { "status band",             { 100.0f, 300.0f }, {} },
        };

        // A default-constructed Cell is the expected answer where no cell is hit.
        for (const auto& c : cases)
            EXPECT_EQ (e.board.cellAt (c.p), c.cell) << c.name;
    }

    // The modulation board of the panel: 150 px labels, two legend lines, page 0.
    ModulationBoardModel modulation (bench.processor.parameterTree);
    // The modulation model reads the processor's parameter tree, so the bench is created before
    // this block.
    ui::PinMatrix board;
    int layouts = 0;
    // Counts how often the board lays out with a model whose grid has rows.
    board.onLayout = [&layouts] { ++layouts; };
    board.setSize (910, 494);
    board.setModel (&modulation);
    board.setRowLabelWidth (150.0f);
    board.setLegend ({ "usage", "page" });
    // With 33 columns and 150 px of labels in 910 px, the cells shrink to 19 x 14.
    EXPECT_FLOAT_EQ (board.cellWidth, 19.0f);
    EXPECT_FLOAT_EQ (board.cellHeight, 14.0f);
    // As in the example, the first column sits 12 px after the label width; the rows start at 144
    // - 4 x 14 = 88.
    EXPECT_FLOAT_EQ (board.columnX[0], 162.0f);
    EXPECT_FLOAT_EQ (board.rowY[4], 144.0f);
    EXPECT_EQ (board.columnX.size(), 33u);
    EXPECT_EQ (board.rowY.size(), 21u);
    // Four setup calls but three layouts: setSize runs before any model is set and so produces
    // none.
    EXPECT_EQ (layouts, 3);
    board.setModel (nullptr);
    // Detaching the model relays out with no rows and must not fire onLayout.
    EXPECT_EQ (layouts, 3) << "a layout without a model finds no rows";
}

TEST (PinMatrix, EmptyTinyAndSingleCellBoardsStayWellFormed)
{
    pintest::Bench bench;

    // No rows or no columns: blank and inert.
    for (auto [rows, columns] : { std::pair { 0, 5 }, std::pair { 5, 0 } })
    {
        // One case has no rows and the other no columns; either way the board must build no layout
        // arrays.
        GridModel model (rows, columns);
        ui::PinMatrix board;
        pintest::RepaintLog repaints (board);
        board.setSize (300, 300);
        board.setModel (&model);
        EXPECT_TRUE (board.columnX.empty() && board.rowY.empty());

        uitest::Mouse mouse (board);
        // Clears what setup painted, so only repaints caused by the input below are counted.
        repaints.areas.clear();
        mouse.click ({ 150.0f, 150.0f });
        pintest::wheel (board, { 150.0f, 150.0f }, 0.0f, 1.0f);
        pintest::move (board, { 150.0f, 150.0f });
        board.timerCallback();
        EXPECT_TRUE (repaints.areas.empty());
        EXPECT_TRUE (board.getTooltip().isEmpty());
        // A zero-sized board renders an empty image; otherwise every pixel of the render must
        // still be transparent.
        EXPECT_TRUE (uitest::render (board).getBounds().isEmpty()
                     || uitest::whereNotColour (uitest::render (board), juce::Colours::transparentBlack, 0).isEmpty());
        board.setModel (nullptr);
    }

    // Boards of 0 x 0, smaller than their margins, and of one cell.
    struct Case { const char* name; int rows, columns, w, h; };
    // Each case holds a hole with a note at (0, 0), so hover, status and help painting have a real
    // cell to describe even when the board is too small for its margins.
    const Case cases[] {
        { "0 x 0 board",      3, 4, 0, 0 },
        { "20 x 20 board",    3, 4, 20, 20 },
        { "one cell",         1, 1, 200, 200 },
        { "one cell, 0 x 0",  1, 1, 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        GridModel model (c.rows, c.columns);
        model.holes[{ 0, 0 }] = &bench.parameter ("mod_lfo1_pitch");
        model.notes[{ 0, 0 }] = "a note";
        ui::PinMatrix board;
        board.setSize (c.w, c.h);
        board.setModel (&model);
        board.setLegend ({ "a", "b" });

        // Whatever space is left, cells never shrink below 12 x 14, and the plate and status
        // widths never go negative.
        EXPECT_GE (board.cellWidth, 12.0f);
        EXPECT_GE (board.cellHeight, 14.0f);
        EXPECT_GE (board.plateArea.getWidth(), 0.0f);
        EXPECT_GE (board.statusArea.getWidth(), 0.0f);

        // The crosshair may extend past the board, but no rectangle in it may be empty or
        // inverted.
        for (const auto& r : board.getCrosshairArea (0, 0))
            EXPECT_TRUE (r.getWidth() > 0 && r.getHeight() > 0);

        for (auto theme : { ui::ThemeName::Night, ui::ThemeName::Vintage })
        {
            uitest::ThemeScope scope (theme, true);
            pintest::move (board, pintest::centre (board, { 0, 0 }));
            board.timerCallback();

            // Rendering is skipped for 0 x 0 boards; the help card and status band are still
            // painted into a small image to check they cope with the degenerate layout.
            if (c.w > 0 && c.h > 0)
                uitest::render (board);

            juce::Image image (juce::Image::ARGB, 10, 10, true);
            juce::Graphics g (image);
            board.paintHelpCard (g);
            board.paintStatus (g);
        }

        board.setModel (nullptr);
    }
}

//==============================================================================
TEST (PinMatrix, PressInsertsAPinAndDragSetsItsDepth)
{
    struct Case
    {
        const char* name;
        float start;
        // Positive distances move the mouse up, which raises the depth.
        std::vector<std::pair<float, int>> drags;   // distance up from the press, modifiers
        float expected;
    };

    // Worked numbers: 80 px up moves a -1..1 depth by 0.5 (1/160 per pixel), so 16 px is 0.1 and
    // the insert of 0.5 becomes 0.6; Shift cuts the rate to a fifth, so 80 px gives 0.1. The
    // mid-drag case shows Shift applies to the whole distance from the press, not only to what
    // follows the key.
    const Case cases[] {
        { "a press on an empty hole inserts +0.50", 0.0f,  {},                             0.5f },
        { "the insert can be dragged at once",      0.0f,  { { 16.0f, 0 } },               0.6f },
        { "80 px up from +0.25",                    0.25f, { { 80.0f, 0 } },               0.75f },
        { "80 px up with Shift",                    0.25f, { { 80.0f, shift } },           0.35f },
        { "far up stops at the end",                0.25f, { { 400.0f, 0 } },              1.0f },
        { "far down stops at the start",            0.25f, { { -400.0f, 0 } },             -1.0f },
        { "Shift in mid-drag rescales the distance", 0.25f, { { 80.0f, 0 }, { 80.0f, shift } }, 0.35f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Example e;
        e.hole ({ 2, 3 }, "mod_lfo1_pitch");
        // setPlain clears the log, so the shapes below hold only what the press and drag produced.
        e.bench.setPlain ("mod_lfo1_pitch", c.start);

        const auto p = e.at ({ 2, 3 });
        e.mouse.press (p);
        // The gesture opens on the press itself, before any movement.
        EXPECT_TRUE (e.bench.log.isOpen ("mod_lfo1_pitch"));

        for (const auto& [up, mods] : c.drags)
            e.mouse.drag (p.translated (0.0f, -up), mods);

        // Releases where the last drag ended, so the release adds no further distance.
        e.mouse.release (p.translated (0.0f, c.drags.empty() ? 0.0f : -c.drags.back().first));
        EXPECT_NEAR (e.bench.plain ("mod_lfo1_pitch"), c.expected, 1.0e-6f);
        // Every case here either inserts into an empty hole or drags, so each is expected to log
        // exactly one value between begin and end.
        EXPECT_EQ (e.bench.log.shape ("mod_lfo1_pitch"), c.start == 0.0f || ! c.drags.empty() ? "begin value end" : "begin end");
    }

    // The routing board's diagonal hole inserts +0.25 feedback.
    pintest::Bench bench;
    // A second bench, since the Example benches above are gone with their loops.
    RoutingBoardModel routing (bench.processor.parameterTree);
    ui::PinMatrix board;
    board.setSize (330, 338);
    board.setModel (&routing);
    uitest::Mouse mouse (board);
    // A click on the diagonal hole at (6, 0) writes the feedback depth of 0.25 inside one gesture.
    mouse.click (pintest::centre (board, { 6, 0 }));
    EXPECT_FLOAT_EQ (bench.plain ("op1feedback"), 0.25f);
    EXPECT_EQ (bench.log.shape ("op1feedback"), "begin value end");
    board.setModel (nullptr);
}

TEST (PinMatrix, WheelAltClickAndDoubleClickAreOneGestureEach)
{
    struct Case
    {
        const char* name;
        float start;
        std::function<void (Example&, juce::Point<float>)> act;
        float expected;
    };

    // Each wheel notch moves 0.05 whatever its size (-3.0 gives only -0.05), 0.01 with Shift, and
    // the reversed flag flips the direction. From 0.123, up lands on 0.17 rather than 0.173, and
    // 0.98 stops at the end, 1.0. The sideways case goes up although the sideways movement is
    // larger. Alt-click and double-click both return to the default of 0.
    const Case cases[] {
        { "wheel up on +0.123",      0.123f, [] (Example& e, auto p) { pintest::wheel (e.board, p, 0.0f, 0.2f); },         0.17f },
        { "wheel down on empty",     0.0f,   [] (Example& e, auto p) { pintest::wheel (e.board, p, 0.0f, -3.0f); },        -0.05f },
        { "wheel with Shift",        0.5f,   [] (Example& e, auto p) { pintest::wheel (e.board, p, 0.0f, 0.1f, shift); },  0.51f },
        { "sideways wheel",          0.5f,   [] (Example& e, auto p) { pintest::wheel (e.board, p, -0.3f, 0.1f); },        0.55f },
        { "reversed wheel",          0.5f,   [] (Example& e, auto p) { pintest::wheel (e.board, p, 0.0f, 0.1f, 0, true); }, 0.45f },
        { "wheel past the end",      0.98f,  [] (Example& e, auto p) { pintest::wheel (e.board, p, 0.0f, 0.1f); },         1.0f },
        { "Alt-click",               0.6f,   [] (Example& e, auto p) { e.mouse.click (p, alt); },                          0.0f },
        { "double-click",            0.6f,   [] (Example& e, auto p) { e.mouse.doubleClick (p); },                         0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Example e;
        e.hole ({ 1, 1 }, "mod_lfo1_pitch");
        e.bench.setPlain ("mod_lfo1_pitch", c.start);
        c.act (e, e.at ({ 1, 1 }));

        EXPECT_NEAR (e.bench.plain ("mod_lfo1_pitch"), c.expected, 1.0e-6f);
        // Each case must wrap its single value in a gesture; nothing may be sent between gestures.
        const auto gestures = e.bench.log.gesturesWithValues ("mod_lfo1_pitch");
        ASSERT_FALSE (gestures.empty());
        EXPECT_EQ (gestures.back().size(), 1u) << "one value in the last gesture";
        EXPECT_TRUE (e.bench.log.valuesOutsideGestures ("mod_lfo1_pitch").empty());
    }

    // A wheel of no movement, or over a cell that is no hole, does nothing.
    Example e;
    e.hole ({ 1, 1 }, "mod_lfo1_pitch");
    e.model.switches[{ 1, 2 }] = 1;
    // A zero wheel delta and a wheel over a switch cell both leave the pitch depth's log empty.
    pintest::wheel (e.board, e.at ({ 1, 1 }), 0.0f, 0.0f);
    pintest::wheel (e.board, e.at ({ 1, 2 }), 0.0f, 1.0f);
    EXPECT_EQ (e.bench.log.shape ("mod_lfo1_pitch"), "");
}

TEST (PinMatrix, SwitchesClickOnlyInStatesOneAndTwo)
{
    Example e;
    // Puts switch states 0, 1, 2 and 3 in row 0, columns 0 to 3.
    for (int s = 0; s <= 3; ++s)
        e.model.switches[{ 0, s }] = s;
    e.model.switches[{ 1, 0 }] = 1;
    e.hole ({ 2, 0 }, "mod_lfo1_pitch");
    pintest::RepaintLog repaints (e.board);

    for (int s = 0; s <= 3; ++s)
        e.mouse.click (e.at ({ 0, s }));

    // Only the switches in states 1 and 2 reach the model's switchClicked, in click order.
    ASSERT_EQ (e.model.clicked.size(), 2u);
    EXPECT_EQ (e.model.clicked[0], (Cell { 0, 1 }));
    EXPECT_EQ (e.model.clicked[1], (Cell { 0, 2 }));
    // The whole 330 x 338 board is repainted after a switch click, not only the cell.
    EXPECT_EQ (repaints.set().count ({ 0, 0, 330, 338 }), 1u) << "a switch click repaints the board";

    // Never on a popup-menu click, right button or Ctrl.
    e.mouse.click (e.at ({ 1, 0 }), right);
    e.mouse.click (e.at ({ 1, 0 }), ctrl);
    EXPECT_EQ (e.model.clicked.size(), 2u);
    // dismissAllActiveMenus reports whether a menu was open, which is how these lines tell whether
    // a menu appeared.
    EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus()) << "no menu for a switch";

    // A right-click on a hole opens its menu and edits nothing.
    e.mouse.click (e.at ({ 2, 0 }), right);
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    EXPECT_EQ (e.bench.log.shape ("mod_lfo1_pitch"), "");
}

//==============================================================================
TEST (PinMatrix, APressKeepsItsOneGestureThroughWheelPageChangeAndTeardown)
{
    // Press, wheel, drag, release: the wheel does nothing while the press is open.
    {
        Example e;
        e.hole ({ 1, 1 }, "mod_lfo1_pitch");
        e.bench.setPlain ("mod_lfo1_pitch", 0.25f);
        const auto p = e.at ({ 1, 1 });
        e.mouse.press (p);
        // This wheel would move the depth by 0.05 if it counted; the final 0.35 equals 0.25 plus
        // the 16 px drag alone.
        pintest::wheel (e.board, p, 0.0f, 1.0f);
        e.mouse.drag (p.translated (0.0f, -16.0f));
        e.mouse.release (p.translated (0.0f, -16.0f));
        EXPECT_EQ (e.bench.log.shape ("mod_lfo1_pitch"), "begin value end");
        EXPECT_NEAR (e.bench.plain ("mod_lfo1_pitch"), 0.35f, 1.0e-6f);
    }

    pintest::Bench bench;

    struct Case
    {
        const char* name;
        std::function<void (ModulationBoardModel&, std::unique_ptr<ui::PinMatrix>&)> interrupt;
    };

    // Each case cuts a gesture off midway: a page change remaps the pressed cell, detaching
    // removes the model, and reset destroys the board.
    const Case cases[] {
        { "a page change", [] (ModulationBoardModel& m, auto& board) { m.setPage (1); board->setModel (&m); } },
        { "detaching the model", [] (ModulationBoardModel&, auto& board) { board->setModel (nullptr); } },
        { "deleting the board", [] (ModulationBoardModel&, auto& board) { board.reset(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ModulationBoardModel modulation (bench.processor.parameterTree);
        auto board = std::make_unique<ui::PinMatrix>();
        board->setSize (910, 494);
        board->setModel (&modulation);
        // Clears what earlier loop passes logged on the shared bench.
        bench.log.clear();

        // Cell (0, 0) is LFO 1 to pitch on page 0 and LFO 1 to its own rate on page 1.
        const auto p = pintest::centre (*board, { 0, 0 });
        // Calls the handlers directly, so the board has no open press state beyond what these two
        // calls create.
        board->mouseDown (uitest::mouseEvent (*board, p));
        board->mouseDrag (uitest::mouseEvent (*board, p.translated (0.0f, -8.0f)));
        // Whatever the interruption, the open gesture must be closed at once with its single
        // value.
        c.interrupt (modulation, board);

        EXPECT_EQ (bench.log.shape ("mod_lfo1_pitch"), "begin value end");
        EXPECT_FALSE (bench.log.isOpen ("mod_lfo1_pitch"));

        if (board != nullptr)
        {
            // Later drag and release events for the old press must send nothing, whether to the
            // old parameter or to the new one now at (0, 0).
            board->mouseDrag (uitest::mouseEvent (*board, p.translated (0.0f, -40.0f)));
            board->mouseUp (uitest::mouseEvent (*board, p.translated (0.0f, -40.0f)));
            board->setModel (nullptr);
        }

        EXPECT_EQ (bench.log.shape ("mod_lfo1_pitch"), "begin value end") << "nothing after the gesture ended";
        EXPECT_EQ (bench.log.shape ("mod_lfo1_lfo1rate"), "") << "the cell's new parameter is left alone";
        // Puts the depth back to 0, so the next case's drag starts from the same value.
        bench.setPlain ("mod_lfo1_pitch", 0.0f);
    }
}

//==============================================================================
TEST (PinMatrix, MenuIsBuiltFromTheValuesAndHandledLater)
{
    struct Item { int id; juce::String text; bool enabled, ticked; };

    // Flattens a menu into its items, skipping separators and giving section headers id -1 so they
    // stay in the indexes checked below.
    const auto itemsOf = [] (const juce::PopupMenu& menu)
    {
        std::vector<Item> items;
        juce::PopupMenu::MenuItemIterator it (menu);

        while (it.next())
        {
            const auto& i = it.getItem();
            if (! i.isSeparator)
                items.push_back ({ i.isSectionHeader ? -1 : i.itemID, i.text, i.isEnabled, i.isTicked });
        }

        return items;
    };

    Example e;
    e.hole ({ 1, 2 }, "mod_lfo1_pitch");
    e.hole ({ 3, 4 }, "mod_vel_volume");

    // An empty hole: invert and remove disabled, no reset for a default of 0, nothing ticked.
    {
        const auto items = itemsOf (e.board.createMenu ({ 1, 2 }).menu);
        // A header, invert, remove and eight depth presets with ids 10 to 17 from +1.00 down to
        // -1.00; with a default of 0 there is no reset item.
        ASSERT_EQ (items.size(), 11u);
        EXPECT_EQ (items[0].text, "Row 1" + arrow + "Column 2");
        EXPECT_EQ (items[1].text, "Invert (0.00)");
        EXPECT_FALSE (items[1].enabled);
        EXPECT_EQ (items[2].text, "Remove pin");
        EXPECT_FALSE (items[2].enabled);
        // The depth presets start at index 3 only because no reset item comes before them.
        EXPECT_EQ (items[3].id, 10);
        EXPECT_EQ (items[3].text, "Depth +1.00");
        EXPECT_EQ (items[10].text, "Depth " + minus + "1.00");

        for (const auto& i : items)
            EXPECT_FALSE (i.ticked) << i.text;
    }

    // A pin at -0.5 ticks its depth.
    e.bench.setPlain ("mod_lfo1_pitch", -0.5f);
    {
        const auto items = itemsOf (e.board.createMenu ({ 1, 2 }).menu);
        EXPECT_EQ (items[1].text, "Invert (+0.50)");
        EXPECT_TRUE (items[1].enabled && items[2].enabled);

        for (const auto& i : items)
            EXPECT_EQ (i.ticked, i.text == "Depth " + minus + "0.50") << i.text;
    }

    // A default other than 0 has its reset item, enabled while the value differs.
    e.bench.setPlain ("mod_vel_volume", 0.5f);
    // For velocity to volume the default is +1.00, so a reset item appears at index 3, enabled
    // while the value is 0.5 and disabled at 1.0.
    EXPECT_TRUE (itemsOf (e.board.createMenu ({ 3, 4 }).menu)[3].enabled);
    EXPECT_EQ (itemsOf (e.board.createMenu ({ 3, 4 }).menu)[3].text, "Reset to default (+1.00)");
    e.bench.setPlain ("mod_vel_volume", 1.0f);
    EXPECT_FALSE (itemsOf (e.board.createMenu ({ 3, 4 }).menu)[3].enabled);

    // Results apply the values captured when the menu opened, one gesture each.
    struct Result { int result; float expected; };
    // The captured value is -0.5 and the captured default 0.25: result 1 inverts to 0.5, 2 removes
    // to 0, 3 resets to 0.25, 12 and 17 are the presets +0.50 and -1.00, while 0 (dismissed), 4
    // and 99 change nothing.
    const Result results[] { { 1, 0.5f }, { 2, 0.0f }, { 3, 0.25f }, { 12, 0.5f }, { 17, -1.0f }, { 0, -0.5f }, { 4, -0.5f }, { 99, -0.5f } };

    for (const auto& r : results)
    {
        SCOPED_TRACE (r.result);
        e.bench.setPlain ("mod_lfo1_pitch", -0.5f);
        const juce::Component::SafePointer<ui::PinMatrix> board (&e.board);
        // Called statically with a SafePointer, as for a menu result that arrives after the menu
        // has closed.
        ui::PinMatrix::menuItemChosen (board, { 1, 2 }, r.result, -0.5f, 0.25f);
        EXPECT_FLOAT_EQ (e.bench.plain ("mod_lfo1_pitch"), r.expected);
        // Only a result that changes the value logs a gesture, so the unchanged cases expect an
        // empty log.
        EXPECT_EQ (e.bench.log.shape ("mod_lfo1_pitch"), r.expected == -0.5f ? "" : "begin value end");
    }

    // A result for a board that is gone, detached, or whose cell left the layout or stopped
    // being a hole, edits nothing (and the model is never asked about the lost cell).
    e.bench.setPlain ("mod_lfo1_pitch", 0.0f);
    {
        // The SafePointer goes null when the board is deleted, so the result must find no board
        // and send nothing.
        auto gone = std::make_unique<ui::PinMatrix>();
        const juce::Component::SafePointer<ui::PinMatrix> weak (gone.get());
        gone.reset();
        ui::PinMatrix::menuItemChosen (weak, { 1, 2 }, 10, 0.0f, 0.0f);
    }

    e.board.setModel (nullptr);
    ui::PinMatrix::menuItemChosen (&e.board, { 1, 2 }, 10, 0.0f, 0.0f);

    // Shrinking to one row puts row 1 outside the grid; GridModel::check would fail the test if
    // the board asked about it.
    e.model.rows = 1;
    e.board.setModel (&e.model);
    ui::PinMatrix::menuItemChosen (&e.board, { 1, 2 }, 10, 0.0f, 0.0f);

    e.model.rows = 7;
    // Row 1 is back, but (1, 2) is no longer a hole, so preset 10 must not write to it.
    e.model.holes.erase ({ 1, 2 });
    e.board.setModel (&e.model);
    ui::PinMatrix::menuItemChosen (&e.board, { 1, 2 }, 10, 0.0f, 0.0f);
    EXPECT_EQ (e.bench.log.shape ("mod_lfo1_pitch"), "");
}

TEST (PinMatrix, TooltipsDescribeTheCellUnderTheMouse)
{
    Example e;
    e.hole ({ 0, 0 }, "mod_lfo1_pitch");
    e.hole ({ 0, 1 }, "mod_lfo1_volume");
    e.model.notes[{ 0, 1 }] = "a note";
    e.model.switches[{ 1, 0 }] = 2;
    e.model.notes[{ 1, 0 }] = "wired here";
    e.model.switches[{ 1, 1 }] = 3;
    e.bench.setPlain ("mod_lfo1_volume", -0.25f);

    struct Case { Cell cell; juce::String text; };
    // Texts by cell: an empty hole explains insertion; a set hole adds its depth, note and editing
    // help; a switch shows its note on a second line; a cell with a switch and no note shows only
    // the names; any other cell gets the model's blanked reason; outside the grid the tooltip is
    // empty.
    const Case cases[] {
        { { 0, 0 }, "Row 0" + arrow + "Column 0\nClick to insert a pin, then drag to set its depth" },
        { { 0, 1 }, "Row 0" + arrow + "Column 1: " + minus + "0.25 (a note)\nDrag to set the depth, double-click to remove, right-click for more" },
        { { 1, 0 }, "Row 1" + arrow + "Column 0\nwired here" },
        { { 1, 1 }, "Row 1" + arrow + "Column 1" },
        { { 2, 2 }, "Row 2" + arrow + "Column 2: nothing here" },
        { {},       "" },
    };

    for (const auto& c : cases)
    {
        // Moving to (5, 5) puts the mouse over the row labels, where no cell is.
        pintest::move (e.board, c.cell.isValid() ? e.at (c.cell) : juce::Point<float> (5.0f, 5.0f));
        EXPECT_EQ (e.board.getTooltip(), c.text);
    }

    // None while a press is active.
    e.mouse.press (e.at ({ 0, 0 }));
    EXPECT_EQ (e.board.getTooltip(), "");
    e.mouse.release (e.at ({ 0, 0 }));
    EXPECT_NE (e.board.getTooltip(), "");
}

//==============================================================================
TEST (PinMatrix, RepaintsOnlyWhatChanged)
{
    Example e;
    e.hole ({ 2, 2 }, "mod_lfo1_pitch");
    e.hole ({ 4, 5 }, "mod_lfo1_volume");
    pintest::RepaintLog repaints (e.board);
    const auto bounds = e.board.getLocalBounds();

    // The crosshair rectangles clipped to the board, since the repaints the board asks for are
    // expected to lie within its bounds.
    const auto clipped = [&] (Cell c)
    {
        juce::RectangleList<int> list;
        for (const auto& r : e.board.getCrosshairArea (c.row, c.column))
            list.addWithoutMerging (r.getIntersection (bounds));
        return pintest::RepaintLog::setOf (list);
    };

    // The cell with 3 px added on each side, rounded outwards to whole pixels.
    const auto grown = [&] (Cell c)
    {
        const auto r = e.board.cellBounds (c).expanded (3.0f);
        return std::make_tuple ((int) std::floor (r.getX()), (int) std::floor (r.getY()),
                                (int) std::ceil (r.getRight()) - (int) std::floor (r.getX()),
                                (int) std::ceil (r.getBottom()) - (int) std::floor (r.getY()));
    };

    const auto status = e.board.statusArea.getSmallestIntegerContainer();
    const auto statusTuple = std::make_tuple (status.getX(), status.getY(), status.getWidth(), status.getHeight());

    // The first tick draws every cell once; after that a quiet tick repaints nothing.
    e.board.timerCallback();
    EXPECT_EQ (repaints.areas.size(), 7u * 8u);
    repaints.areas.clear();
    e.board.timerCallback();
    EXPECT_TRUE (repaints.areas.empty());

    // Hover: the old and the new crosshair areas, nothing else.
    pintest::move (e.board, e.at ({ 1, 1 }));
    repaints.areas.clear();
    pintest::move (e.board, e.at ({ 3, 6 }));
    auto expected = clipped ({ 1, 1 });
    for (const auto& t : clipped ({ 3, 6 }))
        expected.insert (t);
    EXPECT_EQ (repaints.set(), expected);
    EXPECT_EQ (repaints.set().count (statusTuple), 1u) << "the status band is part of the crosshair";

    // A host change of one depth: that cell grown by 3 px ...
    repaints.areas.clear();
    // A value from the host is noticed on the next tick, which repaints the changed pin's cell.
    e.bench.setPlain ("mod_lfo1_pitch", 0.3f);
    e.board.timerCallback();
    EXPECT_EQ (repaints.set(), (std::set<std::tuple<int, int, int, int>> { grown ({ 2, 2 }) }));

    // ... and the status band when it is the cell shown.
    pintest::move (e.board, e.at ({ 4, 5 }));
    repaints.areas.clear();
    e.bench.setPlain ("mod_lfo1_volume", -0.3f);
    e.board.timerCallback();
    EXPECT_EQ (repaints.set(), (std::set<std::tuple<int, int, int, int>> { grown ({ 4, 5 }), statusTuple }));

    // A new appearance key repaints everything.
    repaints.areas.clear();
    // Changing the model's appearance key makes the next tick repaint the whole board.
    e.model.key = 42;
    e.board.timerCallback();
    EXPECT_EQ (repaints.set(), (std::set<std::tuple<int, int, int, int>> { { 0, 0, 330, 338 } }));

    // A drag repaints nothing itself; the next tick redraws the pin.
    e.mouse.press (e.at ({ 2, 2 }));
    repaints.areas.clear();
    e.mouse.drag (e.at ({ 2, 2 }).translated (0.0f, -30.0f));
    EXPECT_TRUE (repaints.areas.empty());
    e.board.timerCallback();
    EXPECT_EQ (repaints.set().count (grown ({ 2, 2 })), 1u);
    e.mouse.release (e.at ({ 2, 2 }).translated (0.0f, -30.0f));

    // Leaving the board: the hovered crosshair and the status band.
    pintest::move (e.board, e.at ({ 5, 5 }));
    repaints.areas.clear();
    // The mouse leaves at (400, 400), outside the board; afterwards no cell is shown.
    e.board.mouseExit (uitest::mouseEvent (e.board, { 400.0f, 400.0f }));
    expected = clipped ({ 5, 5 });
    expected.insert (statusTuple);
    EXPECT_EQ (repaints.set(), expected);
    EXPECT_FALSE (e.board.shownCell().isValid());
}

// What a hover and a tick ask to repaint, worked out here from the layout's own
// numbers (cell edges and size, plate bottom, status band), in the screen look and
// on the Vintage plate, on a board with whole and one with half-pixel columns.
TEST (PinMatrix, RepaintAreasFollowFromTheLayout)
{
    using Areas = std::set<std::tuple<int, int, int, int>>;

    // Halves to even, as the board rounds; floor and ceiling where it covers a shape.
    const auto even = [] (float v) { return (int) std::nearbyint (v); };

    // Runs twice per theme: with 58 px labels the columns start on whole pixels, and with 58.5 px
    // on half pixels, so the half-to-even rounding matters.
    for (const auto& [theme, themeName] : { std::pair { ui::ThemeName::Night, "night" }, std::pair { ui::ThemeName::Vintage, "vintage" } })
        for (const float labels : { 58.0f, 58.5f })
        {
            SCOPED_TRACE (juce::String (themeName) + ", row labels " + juce::String (labels));
            uitest::ThemeScope scope (theme);
            const bool vintage = theme == ui::ThemeName::Vintage;

            Example e;
            // Changing the label width keeps the 25 x 27 cells asserted below, moving the cells
            // across by half a pixel.
            e.board.setRowLabelWidth (labels);
            e.hole ({ 2, 2 }, "mod_lfo1_pitch");
            e.hole ({ 4, 5 }, "mod_lfo1_volume");
            e.board.setVisible (true);
            const auto& b = e.board;
            const auto bounds = b.getLocalBounds();
            ASSERT_EQ (b.cellWidth, 25.0f);
            ASSERT_EQ (b.cellHeight, 27.0f);

            const auto add = [&bounds] (Areas& areas, juce::Rectangle<int> r)
            {
                // Clips to the board and drops anything left empty, mirroring what the board asks
                // to repaint.
                if (r = r.getIntersection (bounds); ! r.isEmpty())
                    areas.insert ({ r.getX(), r.getY(), r.getWidth(), r.getHeight() });
            };
            // Floor and ceiling, so the whole shape is covered, as in covering (108.8, 123.8,
            // 156.2, 171.2) giving (108, 123, 49, 49).
            const auto covering = [] (float left, float top, float right, float bottom)
            {
                const auto x = (int) std::floor (left), y = (int) std::floor (top);
                return juce::Rectangle<int> (x, y, (int) std::ceil (right) - x, (int) std::ceil (bottom) - y);
            };

            // The pin's square on the plate: the pin size from the smaller cell side,
            // 2.3 sizes and 3 px each way from the cell's centre.
            const auto pinSquare = [&] (Cell c)
            {
                // For 25 x 27 cells: 0.36 x 25 = 9, within 5 to 13, so the size is 9.
                const auto size = juce::jlimit (5.0f, 13.0f, 0.36f * std::min (b.cellWidth, b.cellHeight));
                // 2.3 x 9 + 3 = 23.7; for cell (2, 2) with 58 px labels the centre is (132.5,
                // 147.5), giving the square (108, 123, 49, 49) above.
                const auto half = 2.3f * size + 3.0f;
                const auto cx = b.columnX[(size_t) c.column] + b.cellWidth / 2.0f, cy = b.rowY[(size_t) c.row] + b.cellHeight / 2.0f;
                return covering (cx - half, cy - half, cx + half, cy + half);
            };
            const auto statusBand = [&] (Areas& areas)
            {
                add (areas, { even (b.statusArea.getX()), even (b.statusArea.getY()),
                              even (b.statusArea.getWidth()), even (b.statusArea.getHeight()) });
            };

            // The row across the board, the column from the top to below the plate
            // (room for its slanted title), the status band, and on the plate the pin.
            const auto crosshair = [&] (Areas& areas, Cell c)
            {
                // For row 2, rowY is 134: the band starts at 134 - 3 = 131 and is 27 + 6 = 33
                // tall, across the full board width.
                add (areas, { 0, even (b.rowY[(size_t) c.row] - 3.0f), b.getWidth(), even (b.cellHeight + 6.0f) });
                // The column band is 25 + 40 = 65 wide and reaches 281 + 2 = 283 down; with 58.5
                // px labels column 2 starts at 120.5, and 117.5 rounds to 118 while column 1's
                // 92.5 rounds to 92.
                add (areas, { even (b.columnX[(size_t) c.column] - 3.0f), 0, even (b.cellWidth + 40.0f), even (b.plateArea.getBottom() + 2.0f) });
                statusBand (areas);
                // Only the Vintage plate repaints the pin's own square as part of the crosshair.
                if (vintage)
                    add (areas, pinSquare (c));
            };

            // A changed pin: its cell and 3 px around it, or on the plate its square.
            const auto pin = [&] (Areas& areas, Cell c)
            {
                const auto x = b.columnX[(size_t) c.column], y = b.rowY[(size_t) c.row];
                // In Vintage a changed pin repaints its square on the plate; in the other theme
                // its cell grown by 3 px.
                add (areas, vintage ? pinSquare (c) : covering (x - 3.0f, y - 3.0f, x + b.cellWidth + 3.0f, y + b.cellHeight + 3.0f));
            };

            auto& repaints = uitest::RepaintCounter::on (e.board);
            const auto asked = [&repaints]
            {
                Areas areas;
                for (const auto& r : repaints.areas)
                    areas.insert ({ r.getX(), r.getY(), r.getWidth(), r.getHeight() });
                return areas;
            };
            // After this tick every pin is drawn, so the steps see only what they change.
            e.board.timerCallback();     // the first tick draws every pin once

            struct Step { const char* what; std::function<void()> act; std::function<void (Areas&)> expect; };
            // The steps run in order and each builds on the board left by the previous one: the
            // old crosshair in each hover is the one the step before left behind.
            const Step steps[] {
                { "hover on a cell", [&] { pintest::move (e.board, e.at ({ 1, 1 })); },
                  [&] (Areas& a) { crosshair (a, { 1, 1 }); } },
                { "hover to a cell of the other group", [&] { pintest::move (e.board, e.at ({ 3, 7 })); },
                  [&] (Areas& a) { crosshair (a, { 1, 1 }); crosshair (a, { 3, 7 }); } },
                { "a depth changes elsewhere", [&] { e.bench.setPlain ("mod_lfo1_pitch", 0.3f); e.board.timerCallback(); },
                  [&] (Areas& a) { pin (a, { 2, 2 }); } },
                { "hover on a pin", [&] { pintest::move (e.board, e.at ({ 4, 5 })); },
                  [&] (Areas& a) { crosshair (a, { 3, 7 }); crosshair (a, { 4, 5 }); } },
                { "the hovered pin's depth changes", [&] { e.bench.setPlain ("mod_lfo1_volume", -0.3f); e.board.timerCallback(); },
                  [&] (Areas& a) { pin (a, { 4, 5 }); statusBand (a); } },
                { "a quiet tick", [&] { e.board.timerCallback(); }, [] (Areas&) {} },
                { "the mouse leaves", [&] { e.board.mouseExit (uitest::mouseEvent (e.board, { 400.0f, 400.0f })); },
                  [&] (Areas& a) { crosshair (a, { 4, 5 }); statusBand (a); } },
            };

            for (const auto& step : steps)
            {
                SCOPED_TRACE (step.what);
                // Each step's areas are compared on their own.
                repaints.clear();
                step.act();
                Areas expected;
                step.expect (expected);
                EXPECT_EQ (asked(), expected);
            }
        }
}

//==============================================================================
TEST (PinMatrix, StatusTextsAndTheHelpCard)
{
    Example e;
    e.hole ({ 0, 0 }, "mod_lfo1_pitch");
    e.model.notes[{ 0, 0 }] = "a note";
    for (int s = 1; s <= 3; ++s)
        e.model.switches[{ 1, s }] = s;

    struct Case { ui::ThemeName theme; Cell cell; const char* value; juce::String description; const char* note; };
    // With nothing hovered the prompt differs by theme; hole and switch descriptions are upper
    // case; a cell that is neither a hole nor a switch shows the model's reason in plain case and
    // no value.
    const Case cases[] {
        { ui::ThemeName::Night,   {},       "",      "Hover over a hole to see its routing", "" },
        { ui::ThemeName::Vintage, {},       "",      "Hover a hole for routing", "" },
        { ui::ThemeName::Night,   { 0, 0 }, "0.00",  "ROW 0" + arrow + "COLUMN 0", "a note" },
        { ui::ThemeName::Night,   { 1, 1 }, "OPEN",  "ROW 1" + arrow + "COLUMN 1", "" },
        { ui::ThemeName::Night,   { 1, 2 }, "WIRED", "ROW 1" + arrow + "COLUMN 2", "" },
        { ui::ThemeName::Vintage, { 1, 3 }, "OPEN",  "ROW 1" + arrow + "COLUMN 3", "" },
        { ui::ThemeName::Night,   { 2, 0 }, "",      "Row 2" + arrow + "Column 0: nothing here", "" },
    };

    for (const auto& c : cases)
    {
        uitest::ThemeScope scope (c.theme);
        pintest::move (e.board, c.cell.isValid() ? e.at (c.cell) : juce::Point<float> (5.0f, 5.0f));
        // statusText returns the value, description and note that the status band shows.
        const auto text = e.board.statusText();
        EXPECT_EQ (text.value, c.value);
        EXPECT_EQ (text.description, c.description);
        EXPECT_EQ (text.note, c.note);
    }

    // While a pin is dragged the band describes the pressed cell, wherever the mouse is.
    e.mouse.press (e.at ({ 0, 0 }));
    pintest::move (e.board, e.at ({ 1, 2 }));
    e.mouse.drag (e.at ({ 1, 2 }));
    EXPECT_EQ (e.board.statusText().description, "ROW 0" + arrow + "COLUMN 0");
    e.mouse.release (e.at ({ 1, 2 }));

    // The help card: the routing legend gives three usage lines and no page section; the
    // modulation legend cuts its page line into sentences; each line is tidied.
    const auto dot = dv::compat::utf8 (u8" \u00b7 ");
    // A single legend line is split at each separator into usage lines, each starting with a
    // capital letter.
    const auto routing = ui::PinMatrix::helpCardText ({ "Brass = the algorithm's wiring" + dot + "click to rewire" + dot + "diagonal = feedback" });
    EXPECT_EQ (routing.usage, juce::StringArray ({ "Brass = the algorithm's wiring", "Click to rewire", "Diagonal = feedback" }));
    EXPECT_TRUE (routing.page.isEmpty());

    // A second legend line becomes the page section, trimmed and split into sentences with their
    // ending full stops dropped.
    const auto modulation = ui::PinMatrix::helpCardText ({ "Click a hole to insert a pin" + dot + "drag to set depth (Shift = fine)",
                                                           " Sustain adds to the level. Dimmed holes aren't used by that mode." });
    EXPECT_EQ (modulation.usage, juce::StringArray ({ "Click a hole to insert a pin", "Drag to set depth (Shift = fine)" }));
    EXPECT_EQ (modulation.page, juce::StringArray ({ "Sustain adds to the level", "Dimmed holes aren't used by that mode" }));
    EXPECT_TRUE (ui::PinMatrix::helpCardText ({}).usage.isEmpty());
}

TEST (PinMatrix, DepthTextsAndEnamelColours)
{
    struct Text { float v; juce::String text; };
    // Two decimals with an explicit plus sign; negative zero and NaN both read as 0.00, without a
    // sign.
    const Text texts[] { { 0.5f, "+0.50" }, { -0.25f, minus + "0.25" }, { 0.0f, "0.00" }, { -0.0f, "0.00" },
                         { 1.0f, "+1.00" }, { std::numeric_limits<float>::quiet_NaN(), "0.00" } };

    for (const auto& t : texts)
        EXPECT_EQ (ui::PinMatrix::formatValue (t.v), t.text) << t.v;

    struct Case { juce::Colour colour; float hue; float saturation; };
    // Grey inputs (black, white, half-transparent black) get hue 0 and saturation 0.78; a coloured
    // input keeps its hue at full saturation.
    const Case cases[] {
        { juce::Colour (0xff000000), 0.0f, 0.78f },
        { juce::Colour (0xffffffff), 0.0f, 0.78f },
        { juce::Colour (0x80000000), 0.0f, 0.78f },
        { juce::Colour (0xff5fbf8f), juce::Colour (0xff5fbf8f).getHue(), 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (uitest::hex (c.colour).toStdString());
        const auto enamel = ui::PinMatrix::enamelOf (c.colour);
        EXPECT_NEAR (enamel.getHue(), c.hue, 0.01f);
        EXPECT_NEAR (enamel.getSaturation(), c.saturation, 0.02f);
        // Every enamel sits in a narrow luminance band just under 0.118, keeps the input's alpha,
        // and the same input always gives the same colour.
        EXPECT_LT (ui::relativeLuminance (enamel), 0.118f);
        EXPECT_GT (ui::relativeLuminance (enamel), 0.105f) << "as bright as the limit allows";
        EXPECT_EQ (enamel.getAlpha(), c.colour.getAlpha());
        EXPECT_EQ (ui::PinMatrix::enamelOf (c.colour), enamel);
    }
}
