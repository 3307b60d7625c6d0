#include "PinBoardTestSupport.h"
#include "PainterTestSupport.h"

using pintest::Cell;
using ui::ThemeName;

namespace
{
    /** The panel behind a board: the theme's window colour, the board on top. */
    struct Backdrop : juce::Component
    {
        Backdrop (ui::PinMatrix& board, int w, int h)
        {
            setOpaque (true);
            addAndMakeVisible (board);
            setSize (w, h);
            board.setBounds (getLocalBounds());
        }

        void paint (juce::Graphics& g) override   { g.fillAll (ui::palette().windowColour); }
    };

    const juce::StringArray modulationLegend {
        dv::compat::utf8 (u8"Click a hole to insert a pin \u00b7 drag to set depth (Shift = fine) \u00b7 double-click to remove "
                          u8"\u00b7 right-click for more \u00b7 red ring = negative"),
        dv::compat::utf8 (u8"Sus/On and Rel/Off follow the operator's envelope mode (ADSR: Sustain / Release, Trapezoid: "
                          u8"On / Off). Times: \u00b11 = 16\u00d7.") };

    const juce::StringArray routingLegend {
        dv::compat::utf8 (u8"Brass = the algorithm's wiring \u00b7 click to rewire \u00b7 diagonal = feedback") };

    /** Both boards of the panel, built in the theme in use, with a few pins set. */
    struct Boards
    {
        Boards()
        {
            bench.setPlain ("algorithm", 0.0f);
            bench.setPlain ("mod_lfo1_op1envattack", 0.25f);
            bench.setPlain ("mod_lfo2_op1envattack", -0.25f);
            bench.setPlain ("mod_relvel_op2envattack", 0.5f);
            bench.setPlain ("mod_relvel_op2envdecay", 0.5f);
            bench.setPlain ("op1feedback", 0.25f);

            modulationModel.setPage (3);
            modulationBoard.setModel (&modulationModel);
            modulationBoard.setRowLabelWidth (150.0f);
            modulationBoard.setLegend (modulationLegend);

            routingBoard.setModel (&routingModel);
            routingBoard.setRowLabelWidth (58.0f);
            routingBoard.setMaxCellSize (27.0f, 27.0f);
            routingBoard.setLegend (routingLegend);
        }

        ~Boards()
        {
            modulationBoard.setModel (nullptr);
            routingBoard.setModel (nullptr);
        }

        int column (const juce::String& destinationId) const
        {
            return pintest::columnOf (modulationModel, destinationId);
        }

        pintest::Bench bench;
        ModulationBoardModel modulationModel { bench.processor.parameterTree };
        RoutingBoardModel routingModel { bench.processor.parameterTree };
        ui::PinMatrix modulationBoard, routingBoard;
        Backdrop modulationPanel { modulationBoard, 910, 494 };
        Backdrop routingPanel { routingBoard, 330, 338 };
    };

    juce::Image snapshot (juce::Component& c, float scale)
    {
        return c.createComponentSnapshot (c.getLocalBounds(), true, scale).convertedToFormat (juce::Image::ARGB);
    }

    juce::Colour at (const juce::Image& image, float scale, juce::Point<float> p)
    {
        return image.getPixelAt ((int) std::floor (p.x * scale), (int) std::floor (p.y * scale));
    }

    int distance (juce::Colour a, juce::Colour b)
    {
        return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue());
    }

    /** The pixels around a point on the circle of a radius about a centre, at an angle
        clockwise from twelve o'clock: whether one of them is near the colour. */
    bool ringShows (const juce::Image& image, float scale, juce::Point<float> centre, float radius, float angle,
                    std::function<bool (juce::Colour)> test)
    {
        const auto p = centre + juce::Point<float> (radius * std::sin (angle), -radius * std::cos (angle));
        const auto x = (int) std::floor (p.x * scale), y = (int) std::floor (p.y * scale);

        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (test (image.getPixelAt (x + dx, y + dy)))
                    return true;

        return false;
    }

    /** The plate's fixed colours that the probes look for. */
    const juce::Colour plateBezel { 0xff060607 }, plateSurface { 0xffc6c9cd }, plugFace { 0xffaeb1b6 },
                       depthRing { 0xff1b1c1f }, redRing { 0xffa81808 };

    void keep (const juce::Image& image, const juce::String& name)
    {
        uitest::savePng (image, name);
    }
}

//==============================================================================
TEST (PinBoardPainting, ScreenLookOfBothBoardsInNightAndPanel)
{
    for (auto theme : { ThemeName::Night, ThemeName::Panel })
        for (auto scale : { 1.0f, 1.5f })
        {
            SCOPED_TRACE ((int) theme);
            SCOPED_TRACE (scale);
            uitest::ThemeScope scope (theme, true);
            const auto& p = ui::palette();
            Boards b;
            const auto face = p.slot (11);

            // Hover LFO 2's row on the modulation board, a blank hole on the routing board.
            auto& mod = b.modulationBoard;
            const auto attack1 = b.column ("op1envattack"), attack2 = b.column ("op2envattack");
            const auto hovered = Cell { 1, b.column ("op4envdecay") };
            pintest::move (mod, pintest::centre (mod, hovered));
            mod.timerCallback();

            const auto name = juce::String ("pins-") + (theme == ThemeName::Night ? "night" : "panel")
                            + (scale > 1.0f ? "-1.5" : "-1");
            const auto modImage = snapshot (b.modulationPanel, scale);
            const auto routeImage = snapshot (b.routingPanel, scale);
            keep (modImage, name + "-modulation");
            keep (routeImage, name + "-routing");

            for (auto* board : { &b.modulationBoard, &b.routingBoard })
            {
                const auto& image = board == &mod ? modImage : routeImage;
                const auto plate = board->plateArea;

                // The plate face, in the left margin, half way down.
                EXPECT_TRUE (uitest::near (at (image, scale, { plate.getX() + 6.0f, plate.getCentreY() }), face, 3));
                // Outside the plate, the panel.
                EXPECT_TRUE (uitest::near (at (image, scale, { plate.getX() - 8.0f, plate.getBottom() - 4.0f }), p.windowColour, 3));
            }

            // An empty hole is ink; a dimmed empty hole is ink at the dimmed opacity over the
            // grid lines that cross at its centre.
            const auto relvel = 12;
            EXPECT_TRUE (uitest::near (at (modImage, scale, pintest::centre (mod, { 0, attack2 })), p.holeColour, 3));
            EXPECT_TRUE (uitest::near (at (modImage, scale, pintest::centre (mod, { relvel, attack1 })),
                                       p.slot (12).interpolatedWith (p.holeColour, p.dimmedPinAlpha), 4));

            // A dimmed pin is fainter than a pin of the same row at full strength: its head
            // shows little of the row's colour over the grey hole.
            const auto chroma = [] (juce::Colour c)
            {
                return juce::jmax (c.getRed(), c.getGreen(), c.getBlue()) - juce::jmin (c.getRed(), c.getGreen(), c.getBlue());
            };
            const auto dimmedHead = at (modImage, scale, pintest::centre (mod, { relvel, attack2 }));
            const auto fullHead = at (modImage, scale, pintest::centre (mod, { relvel, b.column ("op2envdecay") }));
            EXPECT_LT (chroma (dimmedHead) * 2, chroma (fullHead)) << uitest::hex (dimmedHead) << " " << uitest::hex (fullHead);

            // +0.25 lights its ring at half past one and not at half past ten; -0.25 the mirror, in red.
            const auto size = juce::jlimit (5.0f, 13.0f, 0.36f * juce::jmin (mod.cellWidth, mod.cellHeight));
            const auto ring = size + 2.2f;
            const auto quarter = juce::MathConstants<float>::halfPi / 2.0f;
            const auto inked = [&] (juce::Colour c) { return distance (c, face) > 150 && distance (c, p.holeColour) < distance (c, face); };
            const auto red = [] (juce::Colour c) { return c.getRed() - c.getGreen() > 90; };
            const auto bare = [&] (juce::Colour c) { return distance (c, face) > 30; };

            const auto positive = pintest::centre (mod, { 0, attack1 }), negative = pintest::centre (mod, { 1, attack1 });
            EXPECT_TRUE (ringShows (modImage, scale, positive, ring, quarter, inked));
            EXPECT_FALSE (ringShows (modImage, scale, positive, ring, -quarter, bare));
            EXPECT_TRUE (ringShows (modImage, scale, negative, ring, -quarter, red));
            EXPECT_FALSE (ringShows (modImage, scale, negative, ring, quarter, bare));

            // The hovered row's line is lit in the row's colour, between two columns; others are grid lines.
            const auto between = mod.columnX[2] - 0.5f;
            const auto rowLine = [&] (int r) { return juce::Point<float> (between, mod.rowY[(size_t) r] + mod.cellHeight / 2.0f); };
            EXPECT_TRUE (uitest::near (at (modImage, scale, rowLine (1)),
                                       face.interpolatedWith (p.lfoColour, (float) 0xb2 / 255.0f), 6));
            EXPECT_GT (distance (at (modImage, scale, rowLine (5)), face.interpolatedWith (p.lfoColour, (float) 0xb2 / 255.0f)), 60);

            // Routing: the +0.25 feedback pin of op 1, a blank hole, a blanked dot, a wired brass pin.
            auto& route = b.routingBoard;
            const auto routeSize = juce::jlimit (5.0f, 13.0f, 0.36f * juce::jmin (route.cellWidth, route.cellHeight));
            const auto op1 = pintest::centre (route, { 6, 0 });
            EXPECT_TRUE (ringShows (routeImage, scale, op1, routeSize + 2.2f, quarter, inked));
            EXPECT_FALSE (ringShows (routeImage, scale, op1, routeSize + 2.2f, -quarter, bare));
            EXPECT_TRUE (uitest::near (at (routeImage, scale, pintest::centre (route, { 5, 1 })), p.holeColour, 3));
            EXPECT_TRUE (uitest::near (at (routeImage, scale, pintest::centre (route, { 5, 4 })), p.slot (12), 3));
            EXPECT_GT (distance (at (routeImage, scale, pintest::centre (route, { 5, 0 })), p.holeColour), 150)
                << "op 2 to op 1 is wired in Stack: a brass pin covers its hole";

            // The status band's badge, empty while nothing is hovered.
            const auto badge = route.statusArea.getTopLeft() + juce::Point<float> (3.0f, 12.0f);
            EXPECT_TRUE (uitest::near (at (routeImage, scale, badge), p.slot (2), 3));
        }
}

TEST (PinBoardPainting, VintagePlateWithLcdStatusHelpCardAndEnamel)
{
    uitest::ThemeScope scope (ThemeName::Vintage, true);
    const auto& p = ui::palette();
    const auto helpWas = ui::helpIsShown;
    ui::helpIsShown = true;

    Boards b;
    auto& mod = b.modulationBoard;
    const auto image = snapshot (b.modulationPanel, 1.0f);
    keep (image, "pins-vintage-1-modulation");

    // The plate's bezel and the LCD status line: bezel at its left edge, glass far right.
    const auto a = mod.statusArea;
    EXPECT_TRUE (uitest::near (at (image, 1.0f, { mod.plateArea.getX() + 2.5f, mod.plateArea.getCentreY() }), plateBezel, 3));
    EXPECT_TRUE (uitest::near (at (image, 1.0f, { a.getX() + 0.5f, a.getY() + 12.0f }), p.bezelColour, 3));
    EXPECT_TRUE (uitest::near (at (image, 1.0f, { a.getX() + 540.0f, a.getY() + 5.0f }), p.lcdColour, 3));

    // The help card under the status line: a title block in the text colour, framed.
    EXPECT_TRUE (uitest::near (at (image, 1.0f, { a.getX() + 2.0f, a.getY() + 30.0f }), p.textColour, 3));
    EXPECT_TRUE (uitest::near (at (image, 1.0f, { a.getRight() - 0.5f, a.getY() + 40.0f }), p.textColour, 3));

    // Enamel swatches: each row's swatch centre is the enamel of its colour.
    for (int r : { 0, 4, 8, 11, 17 })
    {
        const juce::Point<float> swatch (mod.rowLabelInset + 9.0f, mod.rowY[(size_t) r] + mod.cellHeight / 2.0f);
        EXPECT_TRUE (uitest::near (at (image, 1.0f, swatch), ui::PinMatrix::enamelOf (b.modulationModel.getRowColour (r)), 3)) << r;
    }

    // A routing board with room to its right carries the card there: three usage lines
    // under "USING THE MATRIX", no page section.
    auto& route = b.routingBoard;
    b.routingPanel.setSize (640, 338);
    route.setBounds (b.routingPanel.getLocalBounds());
    const auto wide = snapshot (b.routingPanel, 1.0f);
    keep (wide, "pins-vintage-1-routing-card");

    const auto cardX = route.plateArea.getRight() + 44.0f, cardY = route.plateArea.getY();
    const auto cardWidth = juce::jmin (640.0f - route.plateArea.getRight() - 46.0f, 340.0f);
    EXPECT_TRUE (uitest::near (at (wide, 1.0f, { cardX + 3.0f, cardY + 3.0f }), p.textColour, 3)) << "title bar";

    float lines = 0.0f;
    for (auto* text : { "Brass = the algorithm's wiring", "Click to rewire", "Diagonal = feedback" })
    {
        juce::AttributedString s;
        s.setWordWrap (juce::AttributedString::byWord);
        s.append (text, ui::fonts::legend (14.0f, false), p.textColour);
        juce::TextLayout layout;
        layout.createLayout (s, cardWidth - 20.0f);
        lines += layout.getHeight() + 1.0f;
    }

    // Down the card's right side (clear of the text) the first line met is its bottom edge.
    const auto x = (int) (cardX + cardWidth) - 3;
    int edge = -1;
    for (int y = (int) cardY + 25; y < wide.getHeight() && edge < 0; ++y)
        if (distance (wide.getPixelAt (x, y), p.windowColour) > 100)
            edge = y;
    EXPECT_NEAR ((float) edge, cardY + 30.0f + lines + 6.0f, 1.0f) << "the card ends after three lines";

    // Without the help, no card.
    ui::helpIsShown = false;
    route.repaint();
    const auto plain = snapshot (b.routingPanel, 1.0f);
    EXPECT_TRUE (uitest::near (at (plain, 1.0f, { cardX + 3.0f, cardY + 3.0f }), p.windowColour, 3));
    ui::helpIsShown = helpWas;

    // The LCD status of a hovered hole: value field and description.
    pintest::move (mod, pintest::centre (mod, { 0, b.column ("op1envattack") }));
    keep (snapshot (b.modulationPanel, 1.5f), "pins-vintage-1.5-modulation-hover");
}

TEST (PinBoardPainting, TextStandsOutFromThePanelInEveryTheme)
{
    for (const auto& [theme, themeName] : uitest::allThemes)
    {
        SCOPED_TRACE (themeName);
        uitest::ThemeScope scope (theme, true);
        const auto ground = ui::palette().windowColour;
        Boards b;
        auto& mod = b.modulationBoard;
        const auto scale = 2.0f;
        const auto image = snapshot (b.modulationPanel, scale);
        const auto plate = mod.plateArea;
        const auto a = mod.statusArea;

        const auto scaled = [&] (juce::Rectangle<float> r) { return (r * scale).getSmallestIntegerContainer().getIntersection (image.getBounds()); };

        struct Area { const char* what; juce::Rectangle<float> area; };
        const Area areas[] {
            { "group titles",  { plate.getX(), 0.0f, plate.getWidth(), 15.0f } },
            { "column names",  { plate.getX(), 22.0f, plate.getWidth(), 36.0f } },
            { "row names",     { mod.rowLabelInset + 20.0f, plate.getY() + 12.0f, mod.rowLabelWidth - mod.rowLabelInset - 26.0f, 100.0f } },
        };

        for (const auto& area : areas)
            EXPECT_GE (uitest::strongestContrast (image, scaled (area.area), ground), 4.5) << area.what;

        // The screen look's status line stands on the panel (Vintage's on its LCD glass).
        if (theme == ThemeName::Vintage)
            continue;

        EXPECT_GE (uitest::strongestContrast (image, scaled ({ a.getX() + 90.0f, a.getY(), 300.0f, 24.0f }), ground), 4.5) << "prompt";
        EXPECT_GE (uitest::strongestContrast (image, scaled ({ a.getX(), a.getY() + 30.0f, a.getWidth(), 34.0f }), ground), 4.5) << "legend";

        // The status line of a hovered hole: description in the row's colour and its note.
        pintest::move (mod, pintest::centre (mod, { 4, b.column ("op3envsuson") }));
        const auto hovered = snapshot (b.modulationPanel, scale);
        EXPECT_GE (uitest::strongestContrast (hovered, scaled ({ a.getX() + 90.0f, a.getY(), 300.0f, 24.0f }), ground), 4.5) << "description";
    }
}

TEST (PinBoardPainting, ContextMenuOfAPin)
{
    for (auto theme : { ThemeName::Night, ThemeName::Vintage })
    {
        // As the editor has it: the shared look and feel is the default, with its headings.
        uitest::ThemeScope scope (theme, true);
        juce::SharedResourcePointer<ui::DefaultLookAndFeel> shared;
        shared->lookAndFeel.applyPalette();
        const auto headingsWere = ui::familyMenuHeadingsEverywhere();
        ui::familyMenuHeadingsEverywhere() = true;

        Boards b;
        b.routingPanel.setTopLeftPosition (100, 100);
        b.routingPanel.addToDesktop (0);
        b.routingPanel.setVisible (true);
        b.bench.setPlain ("op1feedback", 0.5f);

        // Taken at once: an open menu closes itself when the process is not in front.
        uitest::Mouse mouse (b.routingBoard);
        mouse.click (pintest::centre (b.routingBoard, { 6, 0 }), juce::ModifierKeys::rightButtonModifier);

        juce::Component* menu = nullptr;
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (auto* c = juce::Desktop::getInstance().getComponent (i); c != &b.routingPanel && c->isVisible())
                menu = c;

        ASSERT_NE (menu, nullptr);
        const auto image = uitest::render (*menu);
        keep (image, juce::String ("pins-menu-") + paintertest::nameOf (theme));
        EXPECT_GT (image.getHeight(), 11 * 18) << "a heading and ten items";

        juce::PopupMenu::dismissAllActiveMenus();
        paintertest::pumpMessages (100);
        EXPECT_FLOAT_EQ (b.bench.plain ("op1feedback"), 0.5f) << "a dismissed menu edits nothing";

        b.routingPanel.removeFromDesktop();
        ui::familyMenuHeadingsEverywhere() = headingsWere;
    }
}

TEST (PinBoardPainting, PlateSocketsPinsAndPlugs)
{
    uitest::ThemeScope scope (ThemeName::Vintage, true);
    const auto& p = ui::palette();
    Boards b;

    // Large cells, so that each part of a pin covers whole pixels.
    auto& mod = b.modulationBoard;
    b.modulationPanel.setSize (1400, 900);
    mod.setBounds (b.modulationPanel.getLocalBounds());
    const auto image = snapshot (b.modulationPanel, 1.0f);
    keep (image, "plate-vintage-1-large-modulation");

    const auto size = juce::jlimit (5.0f, 13.0f, 0.36f * juce::jmin (mod.cellWidth, mod.cellHeight));
    ASSERT_GT (size, 10.0f);
    const auto attack1 = b.column ("op1envattack");
    const auto positive = pintest::centre (mod, { 0, attack1 }), negative = pintest::centre (mod, { 1, attack1 });

    // Collars, up and to the right between head and rim: dark grey for +0.25, red for -0.25.
    const auto collar = [&] (juce::Point<float> c) { return at (image, 1.0f, c + juce::Point<float> (0.62f * size, -0.62f * size)); };
    const auto chroma = [] (juce::Colour c)
    {
        return juce::jmax (c.getRed(), c.getGreen(), c.getBlue()) - juce::jmin (c.getRed(), c.getGreen(), c.getBlue());
    };
    EXPECT_LT (chroma (collar (positive)), 12) << uitest::hex (collar (positive));
    EXPECT_LT (collar (positive).getBrightness(), 0.4f) << uitest::hex (collar (positive));
    EXPECT_GT (collar (negative).getRed() - collar (negative).getGreen(), 50) << uitest::hex (collar (negative));

    // Depth rings of a quarter turn: clockwise from twelve o'clock in the dark ring colour,
    // anticlockwise in red; the other side shows only the faint track.
    const auto ring = size + 2.2f;
    const auto quarter = juce::MathConstants<float>::halfPi / 2.0f;
    const auto dark = [] (juce::Colour c) { return distance (c, depthRing) < 60; };
    const auto red = [] (juce::Colour c) { return c.getRed() - c.getGreen() > 90; };
    EXPECT_TRUE (ringShows (image, 1.0f, positive, ring, quarter, dark));
    EXPECT_FALSE (ringShows (image, 1.0f, positive, ring, -quarter, dark));
    EXPECT_TRUE (ringShows (image, 1.0f, negative, ring, -quarter, red));
    EXPECT_FALSE (ringShows (image, 1.0f, negative, ring, quarter, red));

    // The routing board: bezel, blanking plugs, brass plugs where wired, none where impossible.
    auto& route = b.routingBoard;
    auto& model = b.routingModel;
    Cell impossible, open;

    for (int r = 0; r < 7; ++r)
        for (int c = 0; c < 8; ++c)
        {
            const auto state = model.getSwitch (r, c);
            if (state == 3 && ! impossible.isValid()) impossible = { r, c };
            if (state == 1 && ! open.isValid())       open = { r, c };
        }

    ASSERT_TRUE (impossible.isValid()) << "Stack has a switch no algorithm can reach";
    ASSERT_TRUE (open.isValid());

    // Brass is warm, the sockets' steel grey: red well above blue tells a plug.
    const auto warm = [] (juce::Colour c) { return c.getRed() - c.getBlue() > 15; };
    const auto grey = [] (juce::Colour c) { return std::abs (c.getRed() - c.getBlue()) < 10; };

    struct Probe { const char* what; Cell hovered; Cell cell; std::function<bool (juce::Colour)> expected; };
    const auto brass = p.brassColour;
    const Probe probes[] {
        { "a blanked cell shows its plug's face", {}, { 6, 3 }, [] (juce::Colour c) { return uitest::near (c, plugFace, 4); } },
        { "a wired switch shows a brass plug", {}, { 5, 0 }, [brass] (juce::Colour c) { return distance (c, brass) < 90; } },
        { "an open switch shows nothing", {}, open, grey },
        { "a hovered open switch shows a plug, half there", open, open, warm },
        { "an impossible switch never shows a plug", impossible, impossible, grey },
    };

    for (const auto& probe : probes)
    {
        SCOPED_TRACE (probe.what);
        route.mouseExit (uitest::mouseEvent (route, {}));

        if (probe.hovered.isValid())
            pintest::move (route, pintest::centre (route, probe.hovered));

        const auto picture = snapshot (b.routingPanel, 1.0f);
        const auto colour = at (picture, 1.0f, pintest::centre (route, probe.cell) - juce::Point<float> (1.5f, 1.5f));
        EXPECT_TRUE (probe.expected (colour)) << uitest::hex (colour);
        EXPECT_TRUE (uitest::near (at (picture, 1.0f, { route.plateArea.getX() + 2.5f, route.plateArea.getCentreY() }), plateBezel, 3));
    }

    // A board far too small for its cells paints without a negative size anywhere.
    ui::PinMatrix tiny;
    tiny.setModel (&model);
    juce::Image tinyPlate;
    tiny.plateRenderedForTest = [&tinyPlate] (const juce::Image& plate) { tinyPlate = plate; };
    tiny.setSize (10, 10);
    uitest::render (10, 10, [&tiny] (juce::Graphics& g) { tiny.paint (g); });
    EXPECT_EQ (tinyPlate.getBounds(), juce::Rectangle<int> (0, 0, 11, 11));
    EXPECT_TRUE (tiny.plateArea.getWidth() >= 0.0f && tiny.plateArea.getHeight() >= 0.0f);
    EXPECT_TRUE (tiny.statusArea.getWidth() >= 0.0f && tiny.statusArea.getHeight() >= 0.0f);
    tiny.setModel (nullptr);
}

TEST (PinBoardPainting, PlateIsRenderedAgainOnlyWhenWhatItShowsChanges)
{
    uitest::ThemeScope scope (ThemeName::Vintage, true);
    const auto helpWas = ui::helpIsShown;
    ui::helpIsShown = true;
    Boards b;
    auto& route = b.routingBoard;

    std::vector<juce::Image> renders;
    route.plateRenderedForTest = [&renders] (const juce::Image& image) { renders.push_back (image); };

    struct Step { const char* what; std::function<void()> change; int renders; };
    const Step steps[] {
        { "the first paint", [] {}, 1 },
        { "nothing changed", [] {}, 0 },
        { "a pin moves", [&] { b.bench.setPlain ("op1feedback", 0.75f); route.timerCallback(); }, 0 },
        { "the mouse hovers a cell", [&] { pintest::move (route, pintest::centre (route, { 6, 0 })); }, 0 },
        { "the help switch", [] { ui::helpIsShown = false; }, 1 },
        { "a new algorithm", [&] { b.bench.setPlain ("algorithm", 5.0f); route.timerCallback(); }, 1 },
        { "a resize", [&] { route.setSize (320, 338); }, 1 },
        { "a paint after it", [] {}, 0 },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        renders.clear();
        step.change();
        snapshot (b.routingPanel, 1.0f);
        EXPECT_EQ ((int) renders.size(), step.renders);
    }

    // Two boards alike render alike, grain and all.
    ui::PinMatrix twin;
    juce::Image twinImage;
    twin.plateRenderedForTest = [&twinImage] (const juce::Image& image) { twinImage = image; };
    twin.setModel (&b.routingModel);
    twin.setRowLabelWidth (58.0f);
    twin.setMaxCellSize (27.0f, 27.0f);
    twin.setLegend (routingLegend);
    twin.setSize (route.getWidth(), route.getHeight());
    route.mouseExit (uitest::mouseEvent (route, {}));
    renders.clear();
    route.setSize (330, 338);
    twin.setSize (330, 338);
    snapshot (b.routingPanel, 1.0f);
    uitest::render (330, 338, [&twin] (juce::Graphics& g) { twin.paint (g); });
    ASSERT_EQ (renders.size(), 1u);
    EXPECT_TRUE (uitest::sameImage (renders[0], twinImage));
    twin.setModel (nullptr);

    // In a parent scaled by 1.5, one image pixel per device pixel: the image is the
    // board at 1.5 from its origin's half pixel, and is drawn unstretched.
    juce::Component top, scaled;
    top.setSize (600, 600);
    top.addAndMakeVisible (scaled);
    scaled.setBounds (0, 0, 400, 400);
    scaled.addAndMakeVisible (route);
    route.setBounds (1, 0, 330, 338);
    scaled.setTransform (juce::AffineTransform::scale (1.5f));

    renders.clear();
    const auto shot = snapshot (top, 1.0f);
    ASSERT_EQ (renders.size(), 1u);
    const auto& image = renders[0];
    EXPECT_EQ (image.getWidth(), (int) std::ceil (1.5f * 330.0f + 0.5f) + 1);
    EXPECT_EQ (image.getHeight(), (int) std::ceil (1.5f * 338.0f) + 1);

    // The plate's top margin, device pixel for image pixel: the board's origin lies at
    // device x 1.5, so image pixel x lands on device pixel x + 1.
    const auto margin = (route.plateArea.withHeight (10.0f) * 1.5f).getSmallestIntegerContainer();
    int differing = 0;
    for (int y = margin.getY(); y < margin.getBottom(); ++y)
        for (int x = margin.getX(); x < margin.getRight(); ++x)
            differing += uitest::near (shot.getPixelAt (x + 1, y), image.getPixelAt (x, y), 2) ? 0 : 1;
    EXPECT_EQ (differing, 0);

    // A change of scale renders once more, and only once.
    scaled.setTransform ({});
    renders.clear();
    snapshot (top, 1.0f);
    snapshot (top, 1.0f);
    ASSERT_EQ (renders.size(), 1u);
    EXPECT_EQ (renders[0].getWidth(), 331);

    scaled.removeChildComponent (&route);
    b.routingPanel.addAndMakeVisible (route);
    route.plateRenderedForTest = nullptr;
    ui::helpIsShown = helpWas;
}
