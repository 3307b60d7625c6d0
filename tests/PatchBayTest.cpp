/*
 * Tests the patch bay panel through a small host component that owns its own processor and bay,
 * sets parameters in plain units, and reports which page button is lit. Each test builds a Bay,
 * drives the PatchBay through its accessors (page buttons, algorithm arrows and box, diagram,
 * boards), then checks bounds, the stored page, parameter values, gesture logs, repaint requests
 * or rendered pictures. Clicks and change notifications arrive through the message loop, so tests
 * that click call settle() before checking. The diagram tests call timerCallback() by hand instead
 * of waiting for the timer. Theme scopes are opened before the Bay is built, so each bay is made
 * and painted in that theme.
 */
#include "PainterTestSupport.h"
#include "WidgetTestSupport.h"
#include "boards/PatchBay.h"
#include "engine/ModulationTables.h"

using ui::ThemeName;
using R = juce::Rectangle<int>;

namespace
{
    /** A patch bay on the theme's panel colour, over a processor of its own. */
    struct Bay : juce::Component
    {
        // The stored page is written into the processor before the PatchBay exists, and setSize
        // comes last, so that resized() already finds a bay to place over the whole area.
        explicit Bay (int storedPage = 0, int w = 1256, int h = 520)
        {
            // The opening-page test expects the bay to start on this value, clamped, so it must be
            // set before the bay is made.
            processor.uiModulationPage = storedPage;
            bay = std::make_unique<PatchBay> (processor);
            setOpaque (true);
            addAndMakeVisible (*bay);
            setSize (w, h);
        }

        ~Bay() override
        {
            // Destroys the bay first, while the processor it was built over still exists.
            bay.reset();
        }

        void resized() override
        {
            // A test may reset bay to test destruction, so a later resize must not reach it.
            if (bay != nullptr)
                bay->setBounds (getLocalBounds());
        }
        // The bay is drawn on the theme's window colour, which the picture test uses as the ground
        // for its contrast checks.
        void paint (juce::Graphics& g) override   { g.fillAll (ui::palette().windowColour); }

        // Goes through the parameter as a host would, mapping the plain value (algorithm 7, say)
        // into 0..1 with the parameter's own range. The id must exist; there is no null check.
        void setPlain (const juce::String& id, float plain)
        {
            auto* p = processor.parameterTree.getParameter (id);
            p->setValueNotifyingHost (p->convertTo0to1 (plain));
        }

        float plain (const juce::String& id)
        {
            // Reads the raw value in plain units, so 7.0f means algorithm 7.
            return processor.parameterTree.getRawParameterValue (id)->load();
        }

        int litPage() const
        {
            // Returns the lit index only when exactly one button is toggled on; none lit or two
            // lit (say 1 and 3, count 2) both give -2, so either fault fails a comparison with a
            // real page.
            int lit = -1, count = 0;
            for (int i = 0; i < PatchBay::numPages; ++i)
                if (bay->getPageButton (i).getToggleState())
                {
                    lit = i;
                    ++count;
                }
            return count == 1 ? lit : -2;
        }

        // Declared first, so it is constructed before the processor and destroyed after it.
        uitest::TemporaryHome home;
        KovraProcessor processor;
        std::unique_ptr<PatchBay> bay;
    };

    /** Runs the asynchronous messages waiting now (clicks, change notifications). */
    void settle()
    {
        // Page clicks and arrow clicks land asynchronously, so checks after triggerClick must
        // follow this.
        paintertest::pumpMessages (30);
    }
}

TEST (PatchBay, PlacesItsPartsAtEverySize)
{
    struct Case
    {
        const char* what;
        ThemeName theme;
        int w, h;
        R strip, modulation, pages[4], routing, previous, box, next, diagram;
    };

    // The page buttons keep these bounds at every size: two rows of two 68 x 19 buttons, 4 px
    // apart across (72 - 68) and 23 px apart down (45 - 22).
    const R pageButtons[4] { { 0, 22, 68, 19 }, { 72, 22, 68, 19 }, { 0, 45, 68, 19 }, { 72, 45, 68, 19 } };
    // At 1256 x 520 the routing column is 330 wide at x 926 (1256 - 330) and the modulation board
    // 910 wide, leaving a 16 px gap. The strip is 26 px shorter than the bay (494, and 274 at
    // height 300). At width 300 the board shrinks to 0 and routing takes the full width. At height
    // 300 the algorithm row and diagram get 0 height. Vintage drops the algorithm row by 4 px and
    // shortens the diagram by 4.
    const Case cases[] {
        { "the panel's size", ThemeName::Night, 1256, 520, { 0, 0, 56, 494 }, { 0, 0, 910, 494 },
          { pageButtons[0], pageButtons[1], pageButtons[2], pageButtons[3] },
          { 926, 0, 330, 338 }, { 990, 350, 12, 12 }, { 1012, 344, 216, 24 }, { 1238, 350, 12, 12 }, { 926, 374, 330, 144 } },
        { "the panel's size, printed", ThemeName::Vintage, 1256, 520, { 0, 0, 56, 494 }, { 0, 0, 910, 494 },
          { pageButtons[0], pageButtons[1], pageButtons[2], pageButtons[3] },
          { 926, 0, 330, 338 }, { 990, 354, 12, 12 }, { 1012, 348, 216, 24 }, { 1238, 354, 12, 12 }, { 926, 378, 330, 140 } },
        { "narrower than the routing column", ThemeName::Night, 300, 520, { 0, 0, 56, 494 }, { 0, 0, 0, 494 },
          { pageButtons[0], pageButtons[1], pageButtons[2], pageButtons[3] },
          { 0, 0, 300, 338 }, { 64, 350, 12, 12 }, { 86, 344, 186, 24 }, { 282, 350, 12, 12 }, { 0, 374, 300, 144 } },
        { "lower than the routing board", ThemeName::Night, 1256, 300, { 0, 0, 56, 274 }, { 0, 0, 910, 274 },
          { pageButtons[0], pageButtons[1], pageButtons[2], pageButtons[3] },
          { 926, 0, 330, 300 }, { 990, 306, 12, 0 }, { 1012, 300, 216, 0 }, { 1238, 306, 12, 0 }, { 926, 300, 330, 0 } },
        { "nothing at all", ThemeName::Night, 0, 0, { 0, 0, 56, 0 }, { 0, 0, 0, 0 },
          { pageButtons[0], pageButtons[1], pageButtons[2], pageButtons[3] },
          { 0, 0, 0, 0 }, { 64, 6, 0, 0 }, { 62, 0, 0, 0 }, { 64, 6, 0, 0 }, { 0, 0, 0, 0 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Opened per case, so the Vintage case is laid out with Vintage's metrics.
        uitest::ThemeScope scope (c.theme, true);
        Bay b (0, c.w, c.h);
        auto& bay = *b.bay;
        bay.resized();   // also at 0 x 0, where setting the bounds changes nothing

        EXPECT_EQ (bay.getSourceDisplays().getBounds(), c.strip);
        EXPECT_EQ (bay.getModulationBoard().getBounds(), c.modulation);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (bay.getPageButton (i).getBounds(), c.pages[i]) << i;
        EXPECT_EQ (bay.getRoutingBoard().getBounds(), c.routing);
        EXPECT_EQ (bay.getPreviousAlgorithm().getBounds(), c.previous);
        EXPECT_EQ (bay.getAlgorithmBox().getBounds(), c.box);
        EXPECT_EQ (bay.getNextAlgorithm().getBounds(), c.next);
        EXPECT_EQ (bay.getDiagram().getBounds(), c.diagram);

        // Even at 0 x 0 no part may be given a negative size.
        for (auto* child : bay.getChildren())
            EXPECT_TRUE (child->getWidth() >= 0 && child->getHeight() >= 0);
    }
}

TEST (PatchBay, TheStripStaysLevelWithTheSourceRows)
{
    Bay b;
    auto& bay = *b.bay;
    auto& board = bay.getModulationBoard();
    auto& strip = bay.getSourceDisplays();

    const auto expectLevel = [&]
    {
        // The strip must have one cell per modulation row, 21 in all, each at the board's row y
        // and cell height and the strip's 56 px width.
        ASSERT_EQ (strip.cells.size(), 21u);
        for (size_t r = 0; r < 21; ++r)
            EXPECT_EQ (strip.cells[r], juce::Rectangle<float> (0.0f, board.rowY[r], 56.0f, board.cellHeight)) << r;
    };

    // At the panel's size row 4 (the first envelope) follows an 8 px section gap.
    expectLevel();
    EXPECT_EQ (strip.cells[4], juce::Rectangle<float> (0.0f, 144.0f, 56.0f, 14.0f));
    // The first LFO view sits in the display area of row 0's cell.
    EXPECT_EQ (strip.lfoView (0).getBounds(), SourceDisplays::displayArea (strip.cells[0]).getSmallestIntegerContainer());

    // Every page, and the return to page 0, must leave the rows where the strip has them.
    for (int page : { 1, 2, 3, 0 })
    {
        SCOPED_TRACE (page);
        bay.setModulationPage (page);
        expectLevel();
    }

    b.setSize (1400, 900);
    // A larger bay grows the rows past 14 px, and the strip must follow.
    EXPECT_GT (board.cellHeight, 14.0f);
    expectLevel();

    // Over the strip, the mouse finds the modulation board's row labels.
    b.setVisible (true);
    // getComponentAt only finds visible components. At x 30, inside the strip's 56 px, five pixels
    // into row 6, the hit lands on the board rather than the strip.
    EXPECT_EQ (bay.getComponentAt (30, (int) board.rowY[6] + 5), &board);
}

TEST (PatchBay, OpensOnTheStoredPageAndStoresEveryChange)
{
    const auto legendOf = [] (int page) { return PatchBay::modulationLegend (page)[1]; };
    EXPECT_TRUE (legendOf (2).startsWith ("Times: +1 = 16"));
    EXPECT_TRUE (legendOf (2).contains ("-1 = 16")) << "a plain hyphen-minus";
    // The page 0 legend's first line carries a middle-dot separator, written as UTF-8.
    EXPECT_TRUE (PatchBay::modulationLegend (0)[0].contains (dv::compat::utf8 (u8" \u00b7 red ring = negative")));

    struct Case { int stored, opened, columns; };
    // Each case gives the stored page, the page it opens on and that page's column count. Out of
    // range values are clamped: 9 opens page 3 and -1 opens page 0.
    const Case cases[] { { 2, 2, 28 }, { 0, 0, 33 }, { 1, 1, 22 }, { 3, 3, 28 }, { 9, 3, 28 }, { -1, 0, 33 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        Bay b (c.stored);
        auto& bay = *b.bay;
        EXPECT_EQ (bay.getModulationPage(), c.opened);
        EXPECT_EQ (b.litPage(), c.opened);
        // The clamped page is written back, so a stored 9 becomes 3.
        EXPECT_EQ (b.processor.uiModulationPage, c.opened);
        EXPECT_EQ (bay.getModulationModel().getNumColumns(), c.columns);
        EXPECT_EQ (bay.getModulationBoard().legend, PatchBay::modulationLegend (c.opened));
        EXPECT_EQ (bay.getRoutingBoard().legend, juce::StringArray (PatchBay::routingLegend()));
    }

    // A click on "LFOs" lights it alone and stores page 1; a second click keeps it.
    Bay b (2);
    auto& bay = *b.bay;
    EXPECT_EQ (bay.getPageButton (2).getButtonText(), "ENVs");
    EXPECT_EQ (bay.getPageButton (1).getButtonText(), "LFOs");

    // Clicking the already lit button a second time must keep it lit and page 1 stored, not toggle
    // it off.
    for (int click = 0; click < 2; ++click)
    {
        bay.getPageButton (1).triggerClick();
        settle();
        EXPECT_EQ (b.litPage(), 1);
        EXPECT_EQ (b.processor.uiModulationPage, 1);
        EXPECT_EQ (bay.getModulationModel().getNumColumns(), 22);
        EXPECT_EQ (bay.getModulationBoard().legend[1], legendOf (1));
    }
}

TEST (PatchBay, ArrowsWrapAroundAndEachStepIsOneGesture)
{
    Bay b;
    auto& bay = *b.bay;
    // Records begin, value and end events on the algorithm parameter only.
    uitest::GestureLog log (b.processor, { "algorithm" });
    const auto names = getAlgorithmNames();

    struct Step { float from; bool next; float to; };
    // The list has 12 algorithms (0 to 11). Next from 11 wraps to 0, previous from 0 wraps to 11,
    // and from 4 the arrows step to 5 and 3.
    const Step steps[] { { 11.0f, true, 0.0f }, { 0.0f, false, 11.0f }, { 4.0f, true, 5.0f }, { 4.0f, false, 3.0f } };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (juce::String (step.from) + (step.next ? " next" : " previous"));
        b.setPlain ("algorithm", step.from);
        EXPECT_EQ (bay.getAlgorithmBox().getText(), names[(int) step.from]);
        // Cleared after setPlain, so only the click's gesture is left in the log.
        log.clear();

        (step.next ? bay.getNextAlgorithm() : bay.getPreviousAlgorithm()).triggerClick();
        settle();

        EXPECT_FLOAT_EQ (b.plain ("algorithm"), step.to);
        // Each arrow click must be exactly one begin, one value change and one end.
        EXPECT_EQ (log.shape ("algorithm"), "begin value end");
        EXPECT_EQ (bay.getAlgorithmBox().getText(), names[(int) step.to]);
    }

    EXPECT_EQ (names[11], "12. Additive");
    EXPECT_EQ (names[0], "1. Stack");
}

TEST (PatchBay, TheDiagramFollowsTheAlgorithmAndFeedbackOnItsTimer)
{
    Bay b;
    auto& bay = *b.bay;
    auto& diagram = bay.getDiagram();
    // Copies the diagram's seven feedback flags into a vector, so a whole step can be compared at
    // once.
    const auto flags = [&diagram] { return std::vector<bool> (std::begin (diagram.feedback), std::end (diagram.feedback)); };

    // Built showing the present state, before any tick.
    EXPECT_EQ (diagram.algorithm, (int) b.plain ("algorithm"));

    struct Step { const char* what; const char* id; float value; int algorithm; std::vector<bool> feedback; };
    // Op 3's feedback sets flag 2 as soon as it is above 0. The global feedback parameter sets
    // flag 6, op 7's. The algorithm is 7 throughout.
    const Step steps[] {
        { "an algorithm from elsewhere", "algorithm", 7.0f, 7, { false, false, false, false, false, false, false } },
        { "op 3's feedback above 0", "op3feedback", 0.01f, 7, { false, false, true, false, false, false, false } },
        { "op 7's is the global one", "feedback", 0.5f, 7, { false, false, true, false, false, false, true } },
        { "back to 0 clears it", "op3feedback", 0.0f, 7, { false, false, false, false, false, false, true } },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        b.setPlain (step.id, step.value);
        // Ticked by hand: the diagram takes new values only on a timer tick.
        bay.timerCallback();
        EXPECT_EQ (diagram.algorithm, step.algorithm);
        EXPECT_EQ (flags(), step.feedback);
    }

    // Raw values outside the list are held to it.
    for (const auto& [raw, shown] : { std::pair<float, int> { 40.0f, 11 }, { -3.0f, 0 }, { std::nanf (""), 0 }, { 11.9f, 11 } })
    {
        // Stored straight into the raw value, past the parameter's range. The cases show
        // truncation and clamping: 11.9 shows 11, 40 shows 11, -3 and NaN show 0.
        b.processor.parameterTree.getRawParameterValue ("algorithm")->store (raw);
        bay.timerCallback();
        EXPECT_EQ (diagram.algorithm, shown) << raw;
    }
}

// However the algorithm changes, the diagram asks to be repainted whole on the
// next tick and then paints the new algorithm, as a diagram built for it does.
TEST (PatchBay, TheDiagramRepaintsForAnAlgorithmFromAnywhere)
{
    Bay b;
    auto& bay = *b.bay;
    auto& diagram = bay.getDiagram();
    auto& repaints = uitest::RepaintCounter::on (diagram);

    // A fresh diagram of the same size with the same feedback flags, so its picture differs from
    // the bay's only by algorithm.
    const auto pictureOf = [&diagram] (int algorithm)
    {
        AlgorithmDiagram reference;
        reference.setSize (diagram.getWidth(), diagram.getHeight());
        reference.algorithm = algorithm;
        std::copy (std::begin (diagram.feedback), std::end (diagram.feedback), std::begin (reference.feedback));
        return uitest::render (reference);
    };

    auto& routing = bay.getRoutingBoard();
    uitest::Mouse onRouting (routing);
    // Filled in when the preset loads, so the expected algorithm is whatever the preset sets.
    int presetAlgorithm = -1;

    struct Step { const char* what; float from; std::function<void()> change; std::function<int()> expected; };
    // Each step starts from an algorithm the change must leave. Clicking op 7's Out cell on the
    // routing board while on 1. Stack is expected to yield algorithm 3.
    const Step steps[] {
        { "the selector", 2.0f, [&] { bay.getAlgorithmBox().setSelectedItemIndex (8, juce::sendNotificationSync); }, [] { return 8; } },
        { "the next arrow", 4.0f, [&] { bay.getNextAlgorithm().triggerClick(); settle(); }, [] { return 5; } },
        { "the previous arrow", 0.0f, [&] { bay.getPreviousAlgorithm().triggerClick(); settle(); }, [] { return 11; } },
        { "the routing board: op 7 to Out on 1. Stack", 0.0f,
          [&] { onRouting.click (routing.cellBounds ({ 0, 7 }).getCentre()); }, [] { return 3; } },
        { "the host", 6.0f, [&] { b.setPlain ("algorithm", 9.0f); }, [] { return 9; } },
        { "a preset", 11.0f,
          [&] { b.processor.presetManager.loadPreset (1); presetAlgorithm = (int) b.plain ("algorithm"); },
          [&] { return presetAlgorithm; } },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        b.setPlain ("algorithm", step.from);
        bay.timerCallback();
        // The starting algorithm is ticked in first, so the diagram demonstrably shows it before
        // the change.
        ASSERT_EQ (diagram.algorithm, (int) step.from);
        // Cleared after the starting tick, so only repaints caused by the change are counted.
        repaints.clear();

        step.change();
        const auto expected = step.expected();
        ASSERT_NE (expected, (int) step.from) << "the step changes the algorithm";
        EXPECT_FLOAT_EQ (b.plain ("algorithm"), (float) expected);

        bay.timerCallback();
        EXPECT_GE (repaints.count(), 1);
        // The union of all requested areas must be the diagram's whole bounds, not a part of it.
        EXPECT_EQ (repaints.total(), diagram.getLocalBounds());

        const auto picture = uitest::render (diagram);
        EXPECT_TRUE (uitest::sameImage (picture, pictureOf (expected))) << "painted as algorithm " << expected;
        // The picture must also differ from the old algorithm's, so a diagram that kept the old
        // picture fails.
        EXPECT_FALSE (uitest::sameImage (picture, pictureOf ((int) step.from))) << "no longer as algorithm " << step.from;
    }
}

TEST (PatchBay, TheModulationTableLacksOnlyThePerNoteSourcesOnGlobalLfoRates)
{
    Bay b;
    auto& bay = *b.bay;
    const auto& model = bay.getModulationModel();
    int missing = 0;

    for (int page = 0; page < PatchBay::numPages; ++page)
    {
        // Every page's table is searched for cells that have no parameter.
        bay.setModulationPage (page);

        for (int r = 0; r < model.getNumRows(); ++r)
            for (int c = 0; c < model.getNumColumns(); ++c)
                if (model.getParameter (r, c) == nullptr)
                {
                    ++missing;
                    EXPECT_EQ (page, 1);
                    // Every missing cell must be on page 1 (LFOs) and in a column whose title
                    // contains "rate".
                    EXPECT_TRUE (model.getColumnTitle (c).containsIgnoreCase ("rate")) << model.getColumnTitle (c);
                }
    }

    // Exactly 32 such cells across all pages.
    EXPECT_EQ (missing, 32);
}

TEST (PatchBay, DestroyedDuringAPressLeavesNoGestureOpen)
{
    for (const bool routing : { false, true })
    {
        SCOPED_TRACE (routing ? "routing board" : "modulation board");
        Bay b;
        const auto id = routing ? juce::String ("op2feedback") : juce::String ("mod_lfo1_pitch");
        uitest::GestureLog log (b.processor, { id.toRawUTF8() });
        auto& board = routing ? b.bay->getRoutingBoard() : b.bay->getModulationBoard();
        auto* model = board.getModel();
        // The routing cell is fixed at row 5, column 1. The modulation column starts at -1 and is
        // searched in row 0 below.
        ui::PinMatrix::Cell cell { routing ? 5 : 0, routing ? 1 : -1 };

        // Stops at the first column in row 0 whose parameter has the wanted id.
        for (int c = 0; c < model->getNumColumns() && cell.column < 0; ++c)
            if (auto* p = model->getParameter (0, c); p != nullptr && p->paramID == id)
                cell.column = c;

        ASSERT_TRUE (cell.isValid());
        ASSERT_EQ (model->getParameter (cell.row, cell.column)->paramID, id);

        uitest::Mouse mouse (board);
        mouse.press (board.cellBounds (cell).getCentre());
        // A press and a 16 px drag upward starts a gesture and moves the value, leaving the
        // gesture open.
        mouse.drag (board.cellBounds (cell).getCentre() - juce::Point<float> (0.0f, 16.0f));
        EXPECT_TRUE (log.isOpen (id));

        // The bay is destroyed with the mouse still down. Its destruction must close the gesture,
        // leaving one begin, value, end sequence.
        b.bay.reset();
        EXPECT_FALSE (log.isOpen (id));
        EXPECT_EQ (log.shape (id), "begin value end");
    }
}

TEST (PatchBay, ItsTitlesAndLegendsKeepTheLegibleFloorInEveryTheme)
{
    for (const auto& [theme, name] : uitest::allThemes)
    {
        SCOPED_TRACE (name);
        paintertest::Themed themed (theme);
        Bay b;
        const auto drawn = uitest::glyphsDrawn (b.getWidth(), b.getHeight(), [&] (juce::Graphics& g) { b.bay->paint (g); });

        // The glyphs drawn are read back as one run with no spaces: the four titles in order.
        EXPECT_EQ (drawn.text(), juce::String ("MODULATIONFMROUTINGALGORITHM"));
        // No glyph may be set below the smallest legible height. Any that are get printed in the
        // failure message.
        EXPECT_TRUE (drawn.below (ui::fonts::smallestLegibleHeight).isEmpty())
            << "set below " << ui::fonts::smallestLegibleHeight << " px: " << drawn.below (ui::fonts::smallestLegibleHeight);
    }
}

TEST (PatchBay, PageButtonCaptionsKeepTheLegibleFloorInsideTheirButtons)
{
    // The page buttons are the board's legends: in every theme each caption is set at
    // least 13 px tall, drawn whole on one line, and fits its button's text area (the
    // one beside the lamp in Vintage) without being squeezed.
    for (const auto& [theme, name] : uitest::allThemes)
    {
        paintertest::Themed themed (theme);
        // The shared look and feel takes the current theme's palette before the Bay is built.
        juce::SharedResourcePointer<ui::DefaultLookAndFeel> shared;
        shared->lookAndFeel.applyPalette();
        Bay b;

        for (int i = 0; i < PatchBay::numPages; ++i)
        {
            auto& button = b.bay->getPageButton (i);
            const auto caption = button.getButtonText().toUpperCase();
            SCOPED_TRACE (juce::String (name) + ", " + caption);

            const auto drawn = uitest::glyphsDrawn (button.getWidth(), button.getHeight(),
                                                    [&] (juce::Graphics& g) { button.paintEntireComponent (g, false); });
            // Glyphs carry no spaces, so the caption is compared with its spaces removed.
            EXPECT_EQ (drawn.text(), caption.removeCharacters (" "));
            EXPECT_TRUE (drawn.below (ui::fonts::smallestLegibleHeight).isEmpty())
                << "set below " << ui::fonts::smallestLegibleHeight << " px: " << drawn.below (ui::fonts::smallestLegibleHeight);

            const auto vintage = theme == ThemeName::Vintage;
            // Vintage places the caption with the key layout, beside the lamp. Other themes use
            // the look and feel's button font in the button inset 4 px at each side and 1 px top
            // and bottom (a 68 x 19 button gives 60 x 17).
            const auto layout = ui::painting::keyLayout (button, true);
            const auto font = vintage ? layout.font : button.getLookAndFeel().getTextButtonFont (button, button.getHeight());
            const auto area = vintage ? layout.textArea : R (4, 1, button.getWidth() - 8, button.getHeight() - 2);

            EXPECT_LE (font.getStringWidthFloat (caption), (float) area.getWidth()) << area.toString();
            // Capitals are taken as 0.62 of the font height; a 13 px font needs 8.06 px, which
            // fits a 17 px area.
            EXPECT_LE (0.62f * font.getHeight(), (float) area.getHeight()) << "capitals inside " << area.toString();
            EXPECT_TRUE (button.getLocalBounds().contains (area)) << area.toString();
        }
    }
}

TEST (PatchBay, PicturesInEveryThemeAtTwoScales)
{
    for (const auto& [theme, name] : uitest::allThemes)
    {
        SCOPED_TRACE (name);
        paintertest::Themed themed (theme);
        juce::SharedResourcePointer<ui::DefaultLookAndFeel> shared;
        shared->lookAndFeel.applyPalette();
        // The help flag is global, so it is saved here and restored at the end of each theme.
        const auto helpWas = ui::helpIsShown;
        ui::helpIsShown = true;

        Bay b (3);
        b.setPlain ("algorithm", 3.0f);
        b.setPlain ("op2feedback", 0.4f);
        b.setPlain ("mod_lfo1_op1envattack", 0.5f);
        b.setPlain ("mod_env2_op3envdecay", -0.75f);
        b.setPlain ("mod_vel_op1envsuson", 0.25f);
        b.processor.liveControls[2] = 0.6f;
        // Both timers are ticked by hand, so the picture shows the values just set.
        b.bay->timerCallback();
        b.bay->getSourceDisplays().timerCallback();

        const auto ground = ui::palette().windowColour;

        for (const auto scale : { 1.0f, 1.5f })
        {
            const auto image = b.createComponentSnapshot (b.getLocalBounds(), true, scale);
            const auto file = uitest::snapshotFolder().getChildFile (juce::String ("patchbay-") + name + (scale > 1.0f ? "-150" : "-100") + ".png");
            // FileOutputStream appends to an existing file, so the old snapshot is deleted first
            // to be replaced.
            file.deleteFile();
            juce::FileOutputStream out (file);
            EXPECT_TRUE (out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out));

            // The four titles stand out from the panel.
            const auto area = [scale, &image] (R r) { return (r.toFloat() * scale).getSmallestIntegerContainer().getIntersection (image.getBounds()); };
            const auto& box = b.bay->getAlgorithmBox();
            // Each title needs a pixel with a contrast ratio of at least 4.5 against the window
            // colour.
            EXPECT_GE (uitest::strongestContrast (image, area ({ 0, 0, 150, 18 }), ground), 4.5f) << "MODULATION";
            EXPECT_GE (uitest::strongestContrast (image, area ({ 926, 0, 58, 18 }), ground), 4.5f) << "FM";
            EXPECT_GE (uitest::strongestContrast (image, area ({ 926, 18, 58, 14 }), ground), 4.5f) << "ROUTING";
            // The ALGORITHM title is checked level with the algorithm box, wherever the layout
            // puts it.
            EXPECT_GE (uitest::strongestContrast (image, area ({ 926, box.getY(), 58, box.getHeight() }), ground), 4.5f) << "ALGORITHM";
        }

        ui::helpIsShown = helpWas;
    }
}
