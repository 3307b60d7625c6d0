/*
 * Tests for the editor window: the size it opens at from the saved scale, the wooden cheeks on
 * both sides of the scaled panel, the resize limits, the theme read from the settings and cycled,
 * and how several editors share theme and Help. Each test runs in a TemporaryHome, so settings go
 * to a scratch folder. OpenEditor opens an editor on a processor, and panel() reaches its current
 * panel. A theme change builds a new panel through the message queue, so tests pump messages until
 * the panel pointer changes and then read panel() again.
 */
#include "PanelTestSupport.h"
#include "editor/PerformDisplay.h"
#include "engine/ModulationTables.h"

using ui::ThemeName;
using paneltest::OpenEditor;

// Each case saves a scale, opens an editor and checks the window size, the cheek width, the scale
// written back and the panel's transform. The window is the 1280-wide panel plus a cheek on each
// side, all scaled: at 1.0 with the keyboard it is 1280 + 2 × 44 = 1368 by 978, and without the
// keyboard 898 high.
TEST (KovraEditor, OpensAtTheSavedScaleBetweenItsCheeks)
{
    uitest::TemporaryHome home;
    const auto nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();

    // saved is uiScale before opening and stored is uiScale afterwards; panelScale is the scale on
    // the panel's transform, which can differ slightly from stored because the window and cheek
    // are rounded to whole pixels.
    struct Case { float saved; bool keyboard; int width, height, cheek; float panelScale, stored; };
    // Worked cases: 2.0 is held at 1.5, giving 1368 × 1.5 = 2052 by 978 × 1.5 = 1467 and cheeks of
    // 66. 0.5 is raised to 0.7, so 957.6 rounds to 958, 684.6 to 685 and the cheek 30.8 to 31, and
    // the stored scale becomes 958 / 1368. At 1.2 the width 1641.6 rounds to 1642 and the cheek to
    // 53, so the panel gets (1642 − 2 × 53) / 1280 = 1.2. NaN and infinity fall back to 1.0.
    const Case cases[] {
        { 1.0f, true,  1368, 978,  44, 1.0f,  1.0f },
        { 2.0f, true,  2052, 1467, 66, 1.5f,  1.5f },
        { 0.5f, true,  958,  685,  31, 0.7f,  958.0f / 1368.0f },
        { 1.2f, true,  1642, 1174, 53, (1642.0f - 106.0f) / 1280.0f, 1642.0f / 1368.0f },
        { 1.5f, false, 2052, 1347, 66, 1.5f,  1.5f },
        { nan,  true,  1368, 978,  44, 1.0f,  1.0f },
        { inf,  false, 1368, 898,  44, 1.0f,  1.0f },
    };

    for (const auto& c : cases)
    {
        // A fresh processor for each case, so one case's stored scale cannot carry into the next.
        auto processor = paneltest::makeProcessor();
        processor->keyboardVisible = c.keyboard;
        processor->uiScale = c.saved;
        OpenEditor open (*processor);

        SCOPED_TRACE (juce::String (c.saved) + (c.keyboard ? " with keyboard" : " without"));
        EXPECT_EQ (open.editor->getWidth(), c.width);
        EXPECT_EQ (open.editor->getHeight(), c.height);
        // cheekWidthFor takes the window width and the unscaled panel width of 1280.
        EXPECT_EQ (KovraEditor::cheekWidthFor (c.width, 1280), c.cheek);
        // The editor writes back the scale it actually uses, so an out-of-range or non-finite
        // saved value is replaced in the processor.
        EXPECT_NEAR (processor->uiScale.load(), c.stored, 1.0e-6f);

        // The transform scales x and y alike (mat00, mat11) and shifts the panel right by the
        // cheek width (mat02), with no vertical shift (mat12).
        const auto t = open.panel().getTransform();
        EXPECT_NEAR (t.mat00, c.panelScale, 1.0e-6f);
        EXPECT_NEAR (t.mat11, c.panelScale, 1.0e-6f);
        EXPECT_EQ (t.mat02, (float) c.cheek);
        EXPECT_EQ (t.mat12, 0.0f);

        // The panel fills the space between the cheeks.
        const auto shown = open.editor->getLocalArea (&open.panel(), open.panel().getLocalBounds());
        EXPECT_EQ (shown.getX(), c.cheek);
        // The right edge is checked only to within a pixel, since the panel's scaled width is
        // fractional while the cheek and window width are whole.
        EXPECT_NEAR (shown.getRight(), c.width - c.cheek, 1);
    }
}

// Hiding the keyboard is imitated by shrinking the panel to 898 and calling updateSizeLimits
// directly; the window must follow the panel's new height at the same scale, 898 × 1.5 = 1347.
TEST (KovraEditor, ThePanelsHeightChangesTheWindowAndKeepsTheScale)
{
    uitest::TemporaryHome home;
    auto processor = paneltest::makeProcessor();
    processor->uiScale = 1.5f;
    OpenEditor open (*processor);
    ASSERT_EQ (open.editor->getBounds(), juce::Rectangle<int> (0, 0, 2052, 1467));

    // What the keyboard switch does to the panel, and the editor's answer.
    open.panel().setSize (1280, 898);
    open.editor->updateSizeLimits();
    EXPECT_EQ (open.editor->getWidth(), 2052);
    EXPECT_EQ (open.editor->getHeight(), 1347);
    EXPECT_FLOAT_EQ (processor->uiScale.load(), 1.5f);

    // The limits follow: 70 % to 150 % of the smaller window, at its aspect.
    auto* constrainer = open.editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    // Minimum 1368 × 0.7 = 957.6 → 958 by 898 × 0.7 = 628.6 → 629; maximum 1368 × 1.5 = 2052 by
    // 1347; the fixed aspect is that of the window without the keyboard.
    EXPECT_EQ (constrainer->getMinimumWidth(), 958);
    EXPECT_EQ (constrainer->getMinimumHeight(), 629);
    EXPECT_EQ (constrainer->getMaximumWidth(), 2052);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1347);
    EXPECT_NEAR (constrainer->getFixedAspectRatio(), 1368.0 / 898.0, 1.0e-9);

    // A drag to any width keeps the aspect and stores the new scale.
    auto bounds = juce::Rectangle<int> (0, 0, 1100, 500);
    // The four flags say only the bottom and right edges move, as in a corner drag; checkBounds
    // then brings 1100 × 500 onto the fixed aspect within the limits.
    constrainer->checkBounds (bounds, open.editor->getBounds(), open.editor->getParentMonitorArea(), false, false, true, true);
    open.editor->setBounds (bounds);
    EXPECT_NEAR ((double) open.editor->getWidth() / open.editor->getHeight(), 1368.0 / 898.0, 0.01);
    // Setting the bounds is enough to store the scale, which is the window width over the unscaled
    // width of 1368.
    EXPECT_FLOAT_EQ (processor->uiScale.load(), (float) open.editor->getWidth() / 1368.0f);
}

// The saved text must be a theme name in lower case: the capitalised "Panel" and the unknown
// "dark" both fall back to Vintage, as does no settings file at all. Help is switched on
// beforehand so the test shows that it reads off once each editor has opened.
TEST (KovraEditor, ReadsTheSavedThemeAndCyclesItThroughTheQueue)
{
    struct Saved { const char* text; ThemeName theme; };
    for (auto saved : { Saved { nullptr, ThemeName::Vintage }, Saved { "Panel", ThemeName::Vintage },
                        Saved { "dark", ThemeName::Vintage }, Saved { "night", ThemeName::Night },
                        Saved { "panel", ThemeName::Panel }, Saved { "vintage", ThemeName::Vintage } })
    {
        uitest::TemporaryHome home;
        if (saved.text != nullptr)
            paneltest::storeTheme (saved.text);

        ui::helpIsShown = true;
        auto processor = paneltest::makeProcessor();
        OpenEditor open (*processor);
        EXPECT_EQ (ui::themeInUse, saved.theme) << (saved.text != nullptr ? saved.text : "no file");
        EXPECT_FALSE (ui::helpIsShown);
        EXPECT_EQ (open.panel().themeButton.getButtonText(), KovraPanel::themeButtonText (saved.theme));
    }

    uitest::TemporaryHome home;
    paneltest::storeTheme ("night");
    auto processor = paneltest::makeProcessor();
    // Interface state set before opening, which every rebuilt panel must carry over: drawer 3, the
    // Perform page, modulation page 2 and no keyboard.
    processor->uiDrawerTab = 3;
    processor->uiPerform = true;
    processor->uiModulationPage = 2;
    processor->keyboardVisible = false;
    OpenEditor open (*processor);
    ASSERT_EQ (ui::themeInUse, ThemeName::Night);

    struct Step { ThemeName theme; const char* stored; };
    // The button cycles Night → Panel → Vintage → Night, and each step writes the lower-case name
    // to the settings.
    for (auto step : { Step { ThemeName::Panel, "panel" }, Step { ThemeName::Vintage, "vintage" }, Step { ThemeName::Night, "night" } })
    {
        // Panels are compared by address because a theme change builds a new panel rather than
        // restyling the old one.
        auto* before = &open.panel();
        before->themeButton.onClick();
        EXPECT_EQ (open.editor->getPanel(), before) << "the change waits for the message loop";

        // Waits until the editor holds a different panel; the assertion fails the test if the
        // rebuild never arrives.
        ASSERT_TRUE (paintertest::pumpMessagesUntil ([&] { return open.editor->getPanel() != before; }));
        auto& panel = open.panel();
        EXPECT_EQ (ui::themeInUse, step.theme);
        EXPECT_EQ (paneltest::storedTheme(), step.stored);
        EXPECT_EQ (panel.themeButton.getButtonText(), KovraPanel::themeButtonText (step.theme));

        EXPECT_EQ (panel.currentDrawer, 3);
        EXPECT_TRUE (panel.performPage.isVisible());
        EXPECT_FALSE (panel.keyboard.isVisible());
        EXPECT_EQ (panel.getHeight(), 898);
        EXPECT_EQ (panel.patchBay.getModulationPage(), 2);
        // The window is as high as the panel, so the rebuild kept the scale at 1.0.
        EXPECT_EQ (open.editor->getHeight(), 898);
    }

    // A change still queued when the editor goes does nothing at all.
    open.panel().themeButton.onClick();
    // The editor is destroyed while the click's message is still queued; pumping afterwards must
    // leave both the theme in use and the stored name at Night.
    open.editor.reset();
    paintertest::pumpMessages (50);
    EXPECT_EQ (ui::themeInUse, ThemeName::Night);
    EXPECT_EQ (paneltest::storedTheme(), "night");
}

// A plain file named like the settings folder makes every read and write there fail. The theme
// still starts at the Vintage default, nextTheme still advances it in memory, Vintage → Night →
// Panel, and the file is left as it was.
TEST (KovraEditor, ThemesStillChangeWhenTheSettingsCannotBeWritten)
{
    uitest::TemporaryHome home;
    // A file where the settings folder should be: nothing can be read or written there.
    home.folder.getChildFile ("Drelvane").replaceWithText ("not a folder");

    auto processor = paneltest::makeProcessor();
    OpenEditor open (*processor);
    EXPECT_EQ (ui::themeInUse, ThemeName::Vintage);

    open.editor->nextTheme();
    EXPECT_EQ (ui::themeInUse, ThemeName::Night);
    open.editor->nextTheme();
    EXPECT_EQ (ui::themeInUse, ThemeName::Panel);
    EXPECT_TRUE (home.folder.getChildFile ("Drelvane").existsAsFile());
}

// Two rounds on one processor: each opens an editor, clicks the theme button, waits for the
// rebuilt panel and renders it, and the editor closes at the end of the round, so a second editor
// must open and change theme on a processor whose first editor has gone.
TEST (KovraEditor, OpensChangesThemeAndClosesTwice)
{
    uitest::TemporaryHome home;
    auto processor = paneltest::makeProcessor();

    for (int round = 0; round < 2; ++round)
    {
        OpenEditor open (*processor);
        open.panel().themeButton.onClick();
        auto* first = &open.panel();
        ASSERT_TRUE (paintertest::pumpMessagesUntil ([&] { return open.editor->getPanel() != first; }));
        uitest::render (*open.editor);
    }

    EXPECT_EQ (ui::themeInUse, ThemeName::Night);
}

namespace
{
    // Moves each channel toward white by dividing its distance from 255 by 1.3: a channel of 100
    // becomes 255 − 155 / 1.3 ≈ 136, and 255 stays 255. The lamp check expects a lit lamp in this
    // brightened colour.
    juce::Colour brightened (juce::Colour c)
    {
        const auto up = [] (juce::uint8 v) { return (juce::uint8) juce::roundToInt (255.0f - (255.0f - v) / 1.3f); };
        return juce::Colour (up (c.getRed()), up (c.getGreen()), up (c.getBlue()));
    }
}

// For each theme at 0.7, 1.0 and 1.5 the editor is rendered with the Perform page shown, saved as
// a PNG and sampled at four places: both cheeks, a bare patch of panel, the cheek's shadow and
// operator 1's lamp.
TEST (KovraEditor, SnapshotsShowWoodPanelShadowAndLamps)
{
    uitest::TemporaryHome home;
    const auto folder = uitest::snapshotFolder();

    for (const auto& [theme, name] : uitest::allThemes)
    {
        for (auto scale : { 0.7f, 1.0f, 1.5f })
        {
            paneltest::storeTheme (name);
            auto processor = paneltest::makeProcessor();
            processor->uiScale = scale;
            processor->uiPerform = true;
            OpenEditor open (*processor);
            auto& panel = open.panel();

            // Operator 1 sounds fully: its lamp lights in its role's colour.
            processor->operatorLevels[0] = 1.0f;
            auto* display = dynamic_cast<PerformDisplay*> (panel.performPage.display.get());
            ASSERT_NE (display, nullptr);
            // The display is updated by hand so the lamp reads the level just set without waiting
            // for its own poll.
            display->update();

            const auto image = uitest::render (*open.editor);
            const auto file = folder.getChildFile ("editor-" + juce::String (name) + "-" + juce::String (juce::roundToInt (scale * 100)) + ".png");
            // The old file is deleted first because FileOutputStream appends to a file that
            // already exists.
            file.deleteFile();
            juce::FileOutputStream out (file);
            juce::PNGImageFormat().writeImageToStream (image, out);

            SCOPED_TRACE (file.getFileName());
            const auto W = open.editor->getWidth(), H = open.editor->getHeight();
            // Panel coordinates map to window pixels as x · s + c and y · s, the transform checked
            // in the first test.
            const auto c = KovraEditor::cheekWidthFor (W, 1280);
            const auto s = panel.getTransform().mat00;

            // Wood, not a flat fill, at the middle of each cheek: brown, red above blue.
            for (auto x : { c / 2, W - c / 2 })
            {
                // Sampled at mid-height in the middle of each cheek; red more than 10 above blue
                // is taken as the wood's brown.
                const auto wood = image.getPixelAt (x, H / 2);
                EXPECT_GT ((int) wood.getRed(), (int) wood.getBlue() + 10) << uitest::hex (wood);
            }

            // Panel colour between the header band's rule (y 54) and the Perform page (y 60).
            const auto bare = juce::Point<int> (c + juce::roundToInt (1100 * s), juce::roundToInt (57 * s));
            EXPECT_TRUE (uitest::pixelIs (image, bare.x, bare.y, ui::palette().slot (0), 4));

            // The left cheek's shadow darkens the panel just beside it.
            const auto y = juce::roundToInt (52 * s);
            const auto shaded = image.getPixelAt (c, y), plain = image.getPixelAt (c + juce::roundToInt (9 * s), y);
            EXPECT_LT (ui::relativeLuminance (shaded), ui::relativeLuminance (plain) - 0.005f)
                << uitest::hex (shaded) << " beside " << uitest::hex (plain);

            // The lamp of operator 1 (a carrier in the first algorithm) at its centre.
            ASSERT_TRUE (getAlgorithms()[(size_t) display->algorithmShown()].carrier[0]);
            const auto strip = display->stripArea().toFloat();
            // The lamp position repeats the display's geometry: the strip holds seven equal
            // columns, the 18-pixel lamp is centred in the first, shifted right by 12 % of a
            // column, and 9 more reaches its centre. With a 700-wide strip, cw = 100 and the
            // centre lies 41 + 12 + 9 = 62 pixels from the strip's left edge.
            const auto cw = strip.getWidth() / 7.0f;
            const auto lampCentre = juce::Point<float> (strip.getX() + (cw - 18.0f) * 0.5f + cw * 0.12f + 9.0f,
                                                        strip.getY() + (strip.getHeight() - 18.0f) * 0.5f + 9.0f);
            // The point is converted from display to editor coordinates, which takes in the
            // panel's scale and the cheek offset.
            const auto at = open.editor->getLocalPoint (display, lampCentre).roundToInt();
            EXPECT_TRUE (uitest::pixelIs (image, at.x, at.y, brightened (ui::palette().slot (16)), 12));
        }
    }
}

// The host imposes a size with setSize. The scale is the smaller of the width and height ratios to
// 1368 × 898, held between 0.7 and 1.5, and the panel is centred in the room left between the
// cheeks.
TEST (KovraEditor, AnyHostSizeShowsTheWholePanelCentredOnItsGround)
{
    uitest::TemporaryHome home;
    paneltest::storeTheme ("night");

    // A plug-in host (no keyboard: the unscaled window is 1368 x 898) that gives the
    // window any size. Expected: the scale in use (stored), the cheek width, the
    // panel's scale and its top left corner in the window.
    struct Case { const char* name; int width, height; float scale; int cheek; float panelScale; int x, y; bool whole; };
    // Wider: 1098 / 898 ≈ 1.2227, cheek 44 × 1.2227 ≈ 54, and the 1565-wide panel centred in 1918
    // − 108 = 1810 gives x = 54 + 122 = 176. Taller: 1418 / 1368 gives cheek 46 and panel scale
    // 1326 / 1280, and a 930-high panel centred in 1298 gives y = 184. Beyond 150 %: 66 + (2600 −
    // 132 − 1920) / 2 = 340, and (1600 − 1347) / 2 = 126.5 becomes 126.
    const Case cases[] {
        { "wider than the aspect",            1918, 1098, 1098.0f / 898.0f,  54, 1098.0f / 898.0f,  176, 0,   true },
        { "taller than the aspect",           1418, 1298, 1418.0f / 1368.0f, 46, 1326.0f / 1280.0f, 46,  184, true },
        { "smaller and wider",                1100, 700,  700.0f / 898.0f,   34, 700.0f / 898.0f,   51,  0,   true },
        { "smaller and taller",               1300, 1400, 1300.0f / 1368.0f, 42, 1216.0f / 1280.0f, 42,  273, true },
        { "at the aspect",                    1368, 898,  1.0f,              44, 1.0f,              44,  0,   true },
        { "beyond 150 %",                     2600, 1600, 1.5f,              66, 1.5f,              340, 126, true },
        { "below 70 %: the top left shows",   800,  500,  0.7f,              31, 0.7f,              31,  0,   false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto processor = paneltest::makeProcessor (juce::AudioProcessor::wrapperType_VST3);
        processor->uiPerform = true;
        OpenEditor open (*processor);
        auto& panel = open.panel();
        // A VST3 panel starts without the keyboard, at the 898 height the cases assume.
        ASSERT_EQ (panel.getHeight(), 898);

        open.editor->setSize (c.width, c.height);    // as a host that keeps no aspect does

        const auto t = panel.getTransform();
        EXPECT_NEAR (t.mat00, c.panelScale, 1.0e-5f);
        EXPECT_NEAR (t.mat11, c.panelScale, 1.0e-5f);
        EXPECT_EQ (t.mat02, (float) c.x);
        EXPECT_EQ (t.mat12, (float) c.y);
        EXPECT_NEAR (processor->uiScale.load(), c.scale, 1.0e-6f);

        // The panel's right and bottom edges in window pixels, from its top-left corner and its
        // scaled 1280 × 898 size.
        const auto right = (float) c.x + 1280.0f * c.panelScale, bottom = (float) c.y + 898.0f * c.panelScale;
        if (c.whole)
        {
            // The whole panel lies between the cheeks, centred (to the pixel).
            EXPECT_LE (right, (float) (c.width - c.cheek) + 0.5f);
            EXPECT_LE (bottom, (float) c.height + 0.5f);
            // Centred: the gap between the left cheek and the panel matches the one between the
            // panel and the right cheek within a pixel, and likewise above and below.
            EXPECT_NEAR ((float) (c.x - c.cheek), (float) (c.width - c.cheek) - right, 1.0f);
            EXPECT_NEAR ((float) c.y, (float) c.height - bottom, 1.0f);
        }

        const auto image = uitest::render (*open.editor);
        uitest::savePng (image, juce::String ("editor-host-size-") + juce::String (c.width) + "x" + juce::String (c.height));

        // Wood at both edges (the right one under the panel when it is cut off),
        // the cheek's width from the scale.
        EXPECT_EQ (KovraEditor::fitFor (c.width, c.height, 1280, 898).cheek, c.cheek);
        for (auto x : { c.cheek / 2, c.width - c.cheek / 2 })
        {
            // A cut-off panel covers the right half, so only the left cheek is sampled there.
            if (! c.whole && x > c.width / 2)
                continue;

            const auto wood = image.getPixelAt (x, c.height / 2);
            EXPECT_GT ((int) wood.getRed(), (int) wood.getBlue() + 10) << uitest::hex (wood);
        }

        // The window around the panel is the panel's ground, not black.
        const auto ground = ui::palette().slot (0);
        // The gaps are sampled only when at least 8 pixels wide, so the sample sits well inside
        // the gap rather than at an edge.
        if (c.x - c.cheek >= 8)
        {
            EXPECT_TRUE (uitest::pixelIs (image, c.cheek + (c.x - c.cheek) / 2, c.height / 2, ground, 2));
            EXPECT_TRUE (uitest::pixelIs (image, juce::roundToInt (right) + (c.x - c.cheek) / 2, c.height / 2, ground, 2));
        }
        if (c.y >= 8)
        {
            EXPECT_TRUE (uitest::pixelIs (image, c.width / 2, c.y / 2, ground, 2));
            EXPECT_TRUE (uitest::pixelIs (image, c.width / 2, juce::roundToInt (bottom) + c.y / 2, ground, 2));
        }

        // The saved scale is the one in use: the next editor shows the panel as large.
        const auto shownScale = t.mat00;
        open.editor.reset();
        OpenEditor reopened (*processor);
        EXPECT_NEAR (reopened.panel().getTransform().mat00, shownScale, 0.001f);
    }
}

// Theme and Help are shared by the whole process: two editors on separate processors follow a
// click in either one, and the settings file records the result.
TEST (KovraEditor, EveryOpenEditorFollowsAThemeOrHelpClickInAnother)
{
    uitest::TemporaryHome home;
    paneltest::storeTheme ("night");
    auto first = paneltest::makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    auto second = paneltest::makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    OpenEditor a (*first), b (*second);
    std::array<KovraEditor*, 2> editors { a.editor.get(), b.editor.get() };
    ASSERT_EQ (ui::themeInUse, ThemeName::Night);

    // Each step: the editor clicked, theme or Help, and what the process then holds.
    struct Step { int clicked; bool theme; ThemeName themeAfter; bool helpAfter; };
    // From Night: theme clicks give Panel, then Vintage; two Help clicks switch it on, then off;
    // two more theme clicks give Night, then Panel.
    const Step steps[] {
        { 0, true,  ThemeName::Panel,   false },
        { 1, true,  ThemeName::Vintage, false },    // the theme after the one in use, not after the one first shown
        { 1, false, ThemeName::Vintage, true },
        { 0, false, ThemeName::Vintage, false },
        { 0, true,  ThemeName::Night,   false },
        { 1, true,  ThemeName::Panel,   false },
    };

    for (const auto& s : steps)
    {
        SCOPED_TRACE (juce::String (s.theme ? "theme" : "help") + " clicked in editor " + juce::String (s.clicked));
        std::array<KovraPanel*, 2> before { editors[0]->getPanel(), editors[1]->getPanel() };
        auto& clicked = *before[(size_t) s.clicked];

        if (s.theme)
            clicked.themeButton.onClick();
        else
            clicked.helpButton.setToggleState (! clicked.helpButton.getToggleState(), juce::sendNotification);

        // A theme rebuilds both panels; Help rebuilds the other one (the clicked one repaints).
        const auto rebuilt = [&] (size_t i) { return s.theme || (int) i != s.clicked; };
        // Waits until every panel due for a rebuild has been replaced; after a Help click the
        // clicked panel is not waited on.
        ASSERT_TRUE (paintertest::pumpMessagesUntil ([&]
        {
            for (size_t i = 0; i < editors.size(); ++i)
                if (rebuilt (i) && editors[i]->getPanel() == before[i])
                    return false;
            return true;
        }));
        // A further pump lets messages posted during the rebuilds run before the checks.
        paintertest::pumpMessages (20);

        EXPECT_EQ (ui::themeInUse, s.themeAfter);
        EXPECT_EQ (ui::helpIsShown, s.helpAfter);
        // The stored theme is the lower-case form of the button text, so "PANEL" is stored as
        // "panel".
        EXPECT_EQ (paneltest::storedTheme(), KovraPanel::themeButtonText (s.themeAfter).toLowerCase());

        // A look-and-feel made after the change holds the palette now in use; each panel's own
        // look-and-feel must give the same colours for the four IDs sampled.
        ui::PanelLookAndFeel fresh;
        fresh.applyPalette();

        for (size_t i = 0; i < editors.size(); ++i)
        {
            SCOPED_TRACE ("editor " + juce::String ((int) i));
            auto& panel = *editors[i]->getPanel();
            EXPECT_EQ (&panel != before[i], rebuilt (i));
            EXPECT_EQ (panel.themeButton.getButtonText(), KovraPanel::themeButtonText (s.themeAfter));
            EXPECT_EQ (panel.themeButton.getTooltip(), KovraPanel::themeButtonTooltip (s.themeAfter));
            // Help is offered only in the Vintage theme, while its toggle follows the shared flag
            // in every theme.
            EXPECT_EQ (panel.helpButton.isVisible(), s.themeAfter == ThemeName::Vintage);
            EXPECT_EQ (panel.helpButton.getToggleState(), s.helpAfter);

            // Built in the colours the painters now use.
            for (auto id : { (int) juce::ResizableWindow::backgroundColourId, (int) juce::TextButton::textColourOffId,
                             (int) juce::Label::textColourId, (int) juce::ComboBox::backgroundColourId })
                EXPECT_EQ (uitest::hex (panel.lookAndFeel.findColour (id)), uitest::hex (fresh.findColour (id))) << id;
        }
    }

    // Another process wrote other choices into the settings file: an editor opened
    // now takes them, and the editors already open follow it.
    paneltest::storeTheme ("vintage");
    // The settings are written directly, as another process would; opening a third editor reads
    // them, and the two open editors rebuild to follow.
    ui::saveHelp (KovraEditor::settingsName, true);
    std::array<KovraPanel*, 2> before { editors[0]->getPanel(), editors[1]->getPanel() };
    auto thirdProcessor = paneltest::makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    OpenEditor third (*thirdProcessor);
    ASSERT_TRUE (paintertest::pumpMessagesUntil ([&] { return editors[0]->getPanel() != before[0] && editors[1]->getPanel() != before[1]; }));
    EXPECT_EQ (ui::themeInUse, ThemeName::Vintage);
    for (auto* editor : { editors[0], editors[1], third.editor.get() })
    {
        EXPECT_EQ (editor->getPanel()->themeButton.getButtonText(), "VINTAGE");
        EXPECT_TRUE (editor->getPanel()->helpButton.getToggleState());
    }
}
