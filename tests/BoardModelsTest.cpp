/*
 * Tests the two board models that feed a ui::PinMatrix: ModulationBoardModel, with modulation
 * sources as rows and paged destination parameters as columns, and RoutingBoardModel, with an
 * operator-to-operator grid plus an output column. Each test builds a pintest::Bench, wraps its
 * parameter tree in a model, and changes parameters through the bench. It then checks the model's
 * names, colours, dimming, notes and appearance key. Some tests also attach the model to a board
 * through Board, to check layout, cell descriptions and what mouse clicks do to the parameters.
 * rowOf assumes the model's rows follow the order of getModSources().
 */
#include "PinBoardTestSupport.h"

using pintest::Cell;
using pintest::columnOf;

namespace
{
    // Linear search over getModSources(): returns the first index whose id matches, so a row
    // number is only right while the model's rows keep that order.
    int rowOf (const juce::String& sourceId)
    {
        for (int s = 0; s < (int) getModSources().size(); ++s)
            if (getModSources()[(size_t) s].id == sourceId)
                return s;

        // No source has the id; a -1 row matches no row in the loops below.
        return -1;
    }

    /** A board at the panel's size over a model, detached again when it goes. */
    struct Board
    {
        // The board keeps a pointer to the model, so the model must outlive the Board; the
        // destructor detaches it first.
        Board (ui::PinMatrix::Model& m, int w, int h) : model (m)
        {
            board.setSize (w, h);
            board.setModel (&model);
        }

        ~Board()   { board.setModel (nullptr); }

        // Re-attaching the same model lets the board pick up a changed page and column count; the
        // tests call it after setPage.
        void refresh()   { board.setModel (&model); }

        ui::PinMatrix::Model& model;
        ui::PinMatrix board;
        // Declared after board, so board is already constructed when the mouse is bound to it.
        uitest::Mouse mouse { board };
    };
}

//==============================================================================
TEST (ModulationBoardModel, RowsSectionsPagesAndColours)
{
    pintest::Bench bench;
    ModulationBoardModel model (bench.processor.parameterTree);
    const auto& p = ui::palette();

    EXPECT_EQ (model.getNumRows(), 21);
    EXPECT_EQ (model.getRowName (0), "LFO 1");
    EXPECT_EQ (model.getRowName (12), "Release Vel");

    // Sections change after rows 3, 7, 10 and 14: the board leaves four gaps.
    std::vector<int> newSections;
    // Collects each row whose section differs from the row above, so the vector holds the first
    // row of every new section.
    for (int r = 1; r < 21; ++r)
        if (model.getRowSection (r) != model.getRowSection (r - 1))
            newSections.push_back (r);
    EXPECT_EQ (newSections, (std::vector<int> { 4, 8, 11, 15 }));

    Board b (model, 910, 494);
    for (int r = 1; r < 21; ++r)
    {
        // The gap is the space between consecutive row tops less one cell height. Rows 3 and 4 sit
        // in different sections and should be 8 apart beyond a cell; rows 4 and 5 should touch.
        const auto gap = b.board.rowY[(size_t) r] - b.board.rowY[(size_t) r - 1] - b.board.cellHeight;
        EXPECT_EQ (gap, r == 4 || r == 8 || r == 11 || r == 15 ? 8.0f : 0.0f) << r;
    }

    // Row colours by source kind.
    const std::pair<const char*, juce::Colour> rowColours[] {
        { "lfo2", p.lfoColour }, { "env3", p.envelopeColour }, { "fol1", p.followerColour }, { "vel", p.performColour },
        { "relvel", p.performColour }, { "at", p.performColour }, { "slide", p.performColour }, { "joyy", p.performColour },
        { "mac4", p.performColour } };
    // rowOf turns each source id into its row before the colour is read.
    for (const auto& [id, colour] : rowColours)
        EXPECT_EQ (model.getRowColour (rowOf (id)), colour) << id;

    // Pages: 33, 22, 28 and 28 columns; a page without destinations has none.
    const std::pair<int, int> pages[] { { 0, 33 }, { 1, 22 }, { 2, 28 }, { 3, 28 }, { 4, 0 } };
    // Page 4 is past the last page with destinations and must report zero columns rather than
    // fail.
    for (const auto& [page, columns] : pages)
    {
        model.setPage (page);
        EXPECT_EQ (model.getNumColumns(), columns) << page;
    }

    // Group colours: the global ones in text colour, LFOs, envelopes, and operators by role.
    model.setPage (0);
    EXPECT_EQ (model.getColumnGroup (0), "ALL");
    EXPECT_EQ (model.getColumnGroupColour (0), p.textColour.withAlpha ((juce::uint8) 0xbf));
    model.setPage (1);
    EXPECT_EQ (model.getColumnGroup (0), "LFO 1");
    EXPECT_EQ (model.getColumnGroupColour (0), p.lfoColour);
    EXPECT_EQ (model.getColumnName (0), "Rate");
    EXPECT_EQ (model.getColumnTitle (0), "LFO 1 Rate");
    model.setPage (2);
    EXPECT_EQ (model.getColumnGroupColour (0), p.envelopeColour);
}

TEST (ModulationBoardModel, TheAlgorithmRecoloursOperatorGroups)
{
    pintest::Bench bench;
    ModulationBoardModel model (bench.processor.parameterTree);
    const auto& p = ui::palette();

    // Page 0: op 1 is a carrier of every algorithm; op 5 only of some.
    const auto op1 = columnOf (model, "op1pitch"), op5 = columnOf (model, "op5level");
    ASSERT_GE (op1, 0);
    ASSERT_GE (op5, 0);

    bench.setPlain ("algorithm", 0.0f);                 // 1. Stack: op 1 alone is heard
    // Saved so the key can be shown to change when only the algorithm changes.
    const auto stackKey = model.getAppearanceKey();
    EXPECT_EQ (model.getColumnGroupColour (op1), p.carrierColour);
    EXPECT_EQ (model.getColumnGroupColour (op5), p.modulatorColour);

    bench.setPlain ("algorithm", 3.0f);                 // 4. Pairs + Sine: 1, 3, 5, 7
    EXPECT_EQ (model.getColumnGroupColour (op5), p.carrierColour);
    EXPECT_NE (model.getAppearanceKey(), stackKey);

    // Pages 1 and 3 also carry operator groups, and under algorithm index 3 the odd operators are
    // the carriers.
    for (int page : { 1, 3 })
    {
        model.setPage (page);
        int carriers = 0, modulators = 0;

        for (int c = 0; c < model.getNumColumns(); ++c)
        {
            if (! model.getColumnGroup (c).startsWith ("OP "))
                continue;

            // Takes the number after "OP ": "OP 5" gives 5, which is odd and so expected in the
            // carrier colour.
            const auto op = model.getColumnGroup (c).fromFirstOccurrenceOf ("OP ", false, false).getIntValue();
            const auto expected = op % 2 == 1 ? p.carrierColour : p.modulatorColour;
            EXPECT_EQ (model.getColumnGroupColour (c), expected) << page << " " << model.getColumnGroup (c);
            (op % 2 == 1 ? carriers : modulators)++;
        }

        // Both counts must be non-zero, so the loop cannot pass by finding no operator groups on
        // the page.
        EXPECT_GT (carriers, 0);
        EXPECT_GT (modulators, 0);
    }

    // The key is the algorithm followed by the eleven envelope modes, base 7.
    bench.setPlain ("env2mode", 4.0f);
    bench.setPlain ("op6envMode", 1.0f);
    // Folds the modes in starting from algorithm 3. n 0 to 3 are env1 to env4, with env2 set to 4
    // and the others at 2. n 4 to 10 are the operator modes, with op6 set to 1 and the rest at 0.
    // The first steps give 7*3+2 = 23, then 7*23+4 = 165.
    juce::int64 key = 3;
    for (int n = 0; n <= 10; ++n)
        key = 7 * key + (n == 1 ? 4 : n == 9 ? 1 : n < 4 ? 2 : 0);
    EXPECT_EQ (model.getAppearanceKey(), key);
}

TEST (ModulationBoardModel, DimmedHolesAndTheirNotes)
{
    pintest::Bench bench;
    ModulationBoardModel model (bench.processor.parameterTree);
    const juce::String relvelNote = "Release Vel can't act here: it is 0 until the key comes up, and by then only the release is left";

    // Release velocity cannot act before the key comes up.
    const std::pair<const char*, bool> ids[] {
        { "mod_relvel_env2delay", true },      { "mod_relvel_env2release", false }, { "mod_relvel_op3envsuson", true },
        { "mod_relvel_op3envreloff", false },  { "mod_relvel_env1attack", true },   { "mod_relvel_env4hold", true },
        { "mod_relvel_env1sustain", true },    { "mod_relvel_env1off", true },      { "mod_relvel_env1decay", false },
        { "mod_relvel_op1envattack", true },   { "mod_relvel_op7envdecay", false }, { "mod_vel_env1delay", false },
        { "mod_relvel_pitch", false },         { "mod_relvel_lfo1depth", false },   { "mod_relvel_", false }, { "", false } };
    // True only for release velocity on the delay, attack, hold, sustain and off stages of env1 to
    // env4, and on the attack and Sus/On stages of operator envelopes. Other stages, other
    // sources, other destinations, the bare prefix and the empty id all give false.
    for (const auto& [id, cannot] : ids)
        EXPECT_EQ (releaseVelocityCannotAct (id), cannot) << id;

    // ENV 1 in ASR on page 2: delay, hold, decay, sustain and off dimmed in every row.
    bench.setPlain ("env1mode", 1.0f);
    model.setPage (2);
    const auto relvel = rowOf ("relvel");

    for (const auto* stage : modEnvStageIds)
    {
        const auto c = columnOf (model, "env1" + juce::String (stage));
        const auto used = juce::String (stage) == "attack" || juce::String (stage) == "release";

        for (int r = 0; r < 21; ++r)
        {
            SCOPED_TRACE (juce::String (stage) + " row " + juce::String (r));
            // Release velocity can only be the reason in its own row; every other row is judged by
            // the mode alone.
            const auto cannot = r == relvel && releaseVelocityCannotAct ("mod_relvel_env1" + juce::String (stage));
            EXPECT_EQ (model.isDimmed (r, c), cannot || ! used);
            // The release-velocity note takes precedence: delay in the relvel row is both unused
            // and out of reach, and its note is relvelNote, not the ASR note.
            EXPECT_EQ (model.getNote (r, c), cannot ? relvelNote
                                                    : used ? juce::String() : juce::String ("not used in ASR mode; the value is kept"));
        }
    }

    // Operator envelopes: release velocity on attack and Sus/On, whatever the mode.
    model.setPage (3);
    // On the operator-envelope page, release velocity is kept out of attack but not decay, and
    // velocity reaches attack.
    const auto attack = columnOf (model, "op3envattack"), decay = columnOf (model, "op3envdecay");
    EXPECT_TRUE (model.isDimmed (relvel, attack));
    EXPECT_EQ (model.getNote (relvel, attack), relvelNote);
    EXPECT_FALSE (model.isDimmed (relvel, decay));
    EXPECT_FALSE (model.isDimmed (rowOf ("vel"), attack));
}

// Each envelope's stage columns follow that envelope's own mode: the stages the
// mode does not run are dimmed in every row, the others only where release
// velocity cannot act; the other envelopes sit in other modes meanwhile.
TEST (ModulationBoardModel, EachEnvelopeModeDimsExactlyTheStagesItDoesNotRun)
{
    pintest::Bench bench;
    ModulationBoardModel model (bench.processor.parameterTree);
    model.setPage (2);
    const auto relvel = rowOf ("relvel");

    // Per mode (the raw values 6 and 7 name none), 'x' for each stage it runs.
    struct Mode { const char* name; const char* runs; };
    // Each string has one character per stage, in the order of the stages below. ADSR ".x.xxx."
    // runs attack, decay, sustain and release. Raw values 6 and 7 run nothing and have an empty
    // name.
    const Mode modes[] {
        { "AD", ".x.x..." }, { "ASR", ".x...x." }, { "ADSR", ".x.xxx." }, { "AHDSR", ".xxxxx." },
        { "DADSR", "xx.xxx." }, { "Trapezoid", ".xxx..x" }, { "", "......." }, { "", "......." } };

    // The stages in column order, and whether release velocity (0 until the key
    // comes up) is kept out of them whatever the mode.
    const std::pair<const char*, bool> stages[] {
        { "delay", true }, { "attack", true }, { "hold", true }, { "decay", false },
        { "sustain", true }, { "release", false }, { "off", true } };

    // Every envelope is checked in every raw mode from 0 to 7, including the two unnamed ones.
    for (int envelope = 1; envelope <= 4; ++envelope)
        for (int m = 0; m < (int) std::size (modes); ++m)
        {
            for (int other = 1; other <= 4; ++other)
            {
                // The others get (m + 2 + other) % 6, always one of the six named modes. For
                // example, envelope 1 in mode 0 puts env2 in 4, env3 in 5 and env4 in 0.
                const auto mode = other == envelope ? m : (m + 2 + other) % 6;
                // Writes the raw value straight into the tree's atomic instead of going through
                // bench.setPlain.
                bench.processor.parameterTree.getRawParameterValue ("env" + juce::String (other) + "mode")->store ((float) mode);
            }

            for (int s = 0; s < 7; ++s)
            {
                const auto [stage, relvelKeptOut] = stages[s];
                const auto id = "env" + juce::String (envelope) + stage;
                SCOPED_TRACE (id + " in mode " + juce::String (m));
                const auto c = columnOf (model, id);
                ASSERT_GE (c, 0);
                // s indexes both the stage table and the mode's run string, so the two must share
                // one order.
                const bool runs = modes[m].runs[s] == 'x';

                // One character per row: 'd' dimmed, '.' not.
                juce::String dimmed, expected;
                // Building one string per column makes a failure show the whole column's dimming
                // at once instead of a single row.
                for (int r = 0; r < model.getNumRows(); ++r)
                {
                    dimmed << (model.isDimmed (r, c) ? "d" : ".");
                    expected << (! runs || (r == relvel && relvelKeptOut) ? "d" : ".");
                }
                EXPECT_EQ (dimmed, expected);

                // The velocity row is never out of reach, so its note depends only on whether the
                // mode runs the stage. The unnamed raw modes give an empty name in the sentence.
                EXPECT_EQ (model.getNote (rowOf ("vel"), c),
                           runs ? juce::String() : "not used in " + juce::String (modes[m].name) + " mode; the value is kept");
            }
        }
}

TEST (ModulationBoardModel, OperatorEnvelopeModeRenamesSusOnAndRelOff)
{
    pintest::Bench bench;
    ModulationBoardModel model (bench.processor.parameterTree);
    model.setPage (3);
    const auto susOn = columnOf (model, "op3envsuson"), relOff = columnOf (model, "op3envreloff");
    const auto vel = rowOf ("vel");

    // Raw mode 0 labels Sus/On and Rel/Off as sustain and release; mode 1 labels them as on and
    // off times.
    bench.setPlain ("op3envMode", 0.0f);
    const auto adsrKey = model.getAppearanceKey();
    EXPECT_EQ (model.getNote (vel, susOn), "currently the Sustain level");
    EXPECT_EQ (model.getNote (vel, relOff), "currently the Release time");
    EXPECT_EQ (model.getNote (vel, columnOf (model, "op3envattack")), "");

    bench.setPlain ("op3envMode", 1.0f);
    EXPECT_EQ (model.getNote (vel, susOn), "currently the On time");
    EXPECT_EQ (model.getNote (vel, relOff), "currently the Off time");
    EXPECT_NE (model.getAppearanceKey(), adsrKey);
    // The renamed stage still runs, so velocity's cell stays undimmed.
    EXPECT_FALSE (model.isDimmed (vel, susOn));
}

TEST (ModulationBoardModel, PerNoteSourcesHaveNoHoleOnAGlobalLfoRate)
{
    pintest::Bench bench;
    ModulationBoardModel model (bench.processor.parameterTree);
    Board b (model, 910, 494);
    // The page changes after the board is attached, so refresh makes the board lay out page 1's
    // columns before describe is called.
    model.setPage (1);
    b.refresh();

    int blanked = 0;
    // A null parameter means the cell has no hole; each one must also have no switch, sit under an
    // LFO Rate column and explain why in its description.
    for (int r = 0; r < 21; ++r)
        for (int c = 0; c < model.getNumColumns(); ++c)
            if (model.getParameter (r, c) == nullptr)
            {
                ++blanked;
                EXPECT_FALSE (model.hasHole (r, c));
                EXPECT_EQ (model.getSwitch (r, c), 0);
                EXPECT_TRUE (model.getColumnTitle (c).endsWith ("Rate") && model.getColumnGroup (c).startsWith ("LFO"));
                EXPECT_TRUE (b.board.describe ({ r, c }).endsWith (": not possible (envelopes, velocity, aftertouch and slide "
                                                                   "work per note, but the global LFOs are shared)"));
            }

    // Exactly 32 cells are blanked on page 1, no more and no fewer.
    EXPECT_EQ (blanked, 32);

    // Holes are the depth parameters of their source and destination.
    EXPECT_EQ (model.getParameter (rowOf ("lfo1"), 0)->paramID, "mod_lfo1_lfo1rate");
    model.setPage (0);
    EXPECT_EQ (model.getParameter (rowOf ("mac2"), columnOf (model, "op4pan"))->paramID, "mod_mac2_op4pan");
    b.refresh();
}

//==============================================================================
TEST (RoutingBoardModel, GridOfOperatorsFeedbackAndOutput)
{
    pintest::Bench bench;
    RoutingBoardModel model (bench.processor.parameterTree);
    const auto& p = ui::palette();
    bench.setPlain ("algorithm", 0.0f);

    // Rows run from op 7 at the top down to op 1; columns run op 1 to op 7, then the output.
    EXPECT_EQ (model.getNumRows(), 7);
    EXPECT_EQ (model.getNumColumns(), 8);
    EXPECT_EQ (model.getRowName (0), "Op 7");
    EXPECT_EQ (model.getRowName (6), "Op 1");
    EXPECT_EQ (model.getColumnName (0), "Op 1");
    EXPECT_EQ (model.getColumnName (7), "Out");
    EXPECT_EQ (model.getColumnTitle (7), "Output");
    EXPECT_EQ (model.getColumnGroup (3), "MODULATES");
    EXPECT_EQ (model.getColumnGroup (7), "OUT");
    EXPECT_EQ (model.getColumnGroupColour (3), p.textColour.withAlpha ((juce::uint8) 0xbf));
    EXPECT_EQ (model.getColumnGroupColour (7), p.carrierColour);
    EXPECT_EQ (model.getRowColour (6), p.carrierColour);
    EXPECT_EQ (model.getRowColour (0), p.modulatorColour);
    // With algorithm index 0 set, the routing model's appearance key is 0.
    EXPECT_EQ (model.getAppearanceKey(), 0);

    for (int r = 0; r < 7; ++r)
        for (int c = 0; c < 7; ++c)
        {
            SCOPED_TRACE (juce::String (r) + ", " + juce::String (c));

            // Row r is op 7 - r and column c is op c + 1, so c == 6 - r is an operator's own
            // column: its feedback. Row 2, column 4 is op 5 and edits "op5feedback"; op 7 edits
            // the global "feedback".
            if (c == 6 - r)
            {
                ASSERT_NE (model.getParameter (r, c), nullptr);
                EXPECT_EQ (model.getParameter (r, c)->paramID, r == 0 ? juce::String ("feedback") : "op" + juce::String (c + 1) + "feedback");
                EXPECT_EQ (model.getNote (r, c), "feedback: the operator's output fed back into its own phase (brighter, then noisier)");
                EXPECT_EQ (model.getInsertValue (r, c), 0.25f);
            }
            else if (c > 6 - r)
            {
                // Cells right of the diagonal would let an operator modulate a higher-numbered
                // one; they have no hole, no switch and no note.
                EXPECT_FALSE (model.hasHole (r, c));
                EXPECT_EQ (model.getSwitch (r, c), 0);
                EXPECT_EQ (model.getBlankedReason (r, c), "an operator can only modulate lower-numbered operators");
                EXPECT_EQ (model.getNote (r, c), "");
            }
            else
            {
                // Every remaining cell below the diagonal, and the output column, is an algorithm
                // switch.
                EXPECT_NE (model.getSwitch (r, c), 0);
            }
        }

    // Operator 7's hole edits the global "feedback".
    Board b (model, 330, 338);
    // Clicking op 7's empty feedback hole inserts getInsertValue's 0.25 as a single begin, value,
    // end gesture.
    b.mouse.click (pintest::centre (b.board, { 0, 6 }));
    EXPECT_FLOAT_EQ (bench.plain ("feedback"), 0.25f);
    EXPECT_EQ (bench.log.shape ("feedback"), "begin value end");
}

TEST (RoutingBoardModel, AClickMovesToTheNearestAlgorithmAndASecondComesBack)
{
    pintest::Bench bench;
    RoutingBoardModel model (bench.processor.parameterTree);
    Board b (model, 330, 338);
    const auto names = getAlgorithmNames();
    // Cells are (row, column); row 0 is op 7 and column 7 is the output.
    const auto click = [&] (Cell c) { b.mouse.click (pintest::centre (b.board, c)); };
    const auto algorithm = [&] { return (int) bench.plain ("algorithm"); };

    const Cell op7ToOut { 0, 7 }, op1ToOut { 6, 7 }, op6ToOp2 { 1, 1 }, op5ToOp3 { 2, 2 }, op5ToOp4 { 2, 3 };

    // Ties go to the lower index: on "1. Stack" op 5 to op 4 is as far from 2 as from 6.
    bench.setPlain ("algorithm", 0.0f);
    // The target is an algorithm index; 1 is the second entry of getAlgorithmNames.
    EXPECT_EQ (model.switchTarget (2, 3), 1);
    EXPECT_EQ (model.getNote (2, 3), "click to disconnect: switches to " + names[1]);
    click (op5ToOp4);
    EXPECT_EQ (algorithm(), 1);
    // The same cell clicked again returns to the algorithm the click left.
    click (op5ToOp4);
    EXPECT_EQ (algorithm(), 0);

    // On "1. Stack" op 7 to Out is open and leads to "4. Pairs + Sine".
    EXPECT_EQ (model.getSwitch (0, 7), 1);
    EXPECT_EQ (model.getNote (0, 7), "click to connect: switches to " + names[3]);
    // Clearing the log makes the shape below show only this click's gesture.
    bench.log.clear();
    click (op7ToOut);
    EXPECT_EQ (algorithm(), 3);
    EXPECT_EQ (bench.log.shape ("algorithm"), "begin value end");

    // After a move, any cell in which the two algorithms differ leads back.
    EXPECT_EQ (model.switchTarget (2, 3), 0) << "op 5 to op 4 differs between them";

    // A second click comes back, though "2. 4 + 3 Stacks" would be nearer.
    EXPECT_EQ (model.getSwitch (0, 7), 2);
    EXPECT_EQ (model.getNote (0, 7), "click to disconnect: switches to " + names[0]);
    click (op7ToOut);
    EXPECT_EQ (algorithm(), 0);

    // An algorithm chosen elsewhere ends the undo: from "12. Additive" op 7 to Out
    // goes to the nearest algorithm without it, "8. One Into Six".
    bench.setPlain ("algorithm", 11.0f);
    EXPECT_EQ (model.getNote (0, 7), "click to disconnect: switches to " + names[7]);
    click (op7ToOut);
    EXPECT_EQ (algorithm(), 7);

    // Op 1 to Out is in every algorithm; op 6 to op 2 and op 5 to op 3 in none.
    for (int a = 0; a < 12; ++a)
    {
        // Connections present in every algorithm or in none cannot be switched, so clicking them
        // leaves the algorithm unchanged and logs no gesture.
        SCOPED_TRACE (a);
        bench.setPlain ("algorithm", (float) a);
        EXPECT_EQ (model.getSwitch (6, 7), 2);
        EXPECT_EQ (model.getNote (6, 7), "every algorithm has this connection");
        EXPECT_EQ (model.getSwitch (1, 1), 3);
        EXPECT_EQ (model.getSwitch (2, 2), 3);
        EXPECT_EQ (model.getNote (2, 2), "none of the algorithms has this connection");

        click (op1ToOut);
        click (op6ToOp2);
        click (op5ToOp3);
        EXPECT_EQ (algorithm(), a);
        EXPECT_EQ (bench.log.shape ("algorithm"), "");
    }
}
