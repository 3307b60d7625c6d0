/*
 * Tests the palette chosen by the theme and the per-application settings file that remembers the
 * theme and the help choice. Palette tests switch themes and the Vintage character hook through
 * ThemeScope, ui::setTheme and ui::setVintageCharacter. They then compare every slot with
 * themeTable and every look value with its expected setting. Some tests read process-wide state as
 * the program starts: the Night theme before any is set, and helpIsShown still true. Settings
 * tests run inside a TemporaryHome and write through ui::saveTheme, ui::saveHelp or the settings
 * object itself. They read the file back with a small XML scan to check the exact stored text, the
 * defaults for damaged or refused files, and whether a save replaces them.
 */
#include "UiTestSupport.h"

using ui::ThemeName;

namespace
{
    // Expected ARGB value of one slot under each theme; the colour test selects a column with a
    // pointer to member.
    struct SlotValues
    {
        int slot;
        juce::uint32 night, panel, vintage;
    };

    // The three themes' colours as the product's palette table gives them; slot 9
    // of Night and Vintage is the mix of slots 2 and 1 that the themes compute.
    const SlotValues themeTable[] {
        {  0, 0xff1e2229, 0xffd8d3c6, 0xff321c16 }, {  1, 0xff2a2f38, 0xffcbc5b6, 0xff40271e },
        {  2, 0xff15181d, 0xff3b3d42, 0xff0b1a10 }, {  3, 0xff3a404b, 0xff9d9686, 0xff634435 },
        {  4, 0xffdfe3ea, 0xff24272c, 0xfff1e7cf }, {  5, 0xff979da8, 0xff4a4c50, 0xffd0c1a5 },
        {  6, 0xffffc46b, 0xffffb54d, 0xffffc46b }, {  7, 0xffdfe3ea, 0xffe9e4d6, 0xff7dff9a },
        {  8, 0xff8b929e, 0xffcbc4b3, 0xff5fc97f }, {  9, 0xff1e2229, 0xffe8e3d6, 0xff221f16 },
        { 10, 0xff3b2513, 0xff76502a, 0xff76502a }, { 11, 0xffeeeadf, 0xffeeeadf, 0xffeeeadf },
        { 12, 0xffcbc4b3, 0xffcbc4b3, 0xffcbc4b3 }, { 13, 0xff1b1c1f, 0xff1b1c1f, 0xff1b1c1f },
        { 14, 0xffff4b3a, 0xffd12e1f, 0xfff2553f }, { 15, 0xffcdbb82, 0xffa8935a, 0xffcdbb82 },
        { 16, 0xffe8a33d, 0xffc9791a, 0xffe2b173 }, { 17, 0xff5b8def, 0xff3565c4, 0xffa4bcdf },
        { 18, 0xff5fbf8f, 0xff2f8f5f, 0xff96c5a1 }, { 19, 0xffb07cd8, 0xff8a52b5, 0xffcab1dc },
        { 20, 0xff4fb8c8, 0xff23879a, 0xff85c5cc }, { 21, 0xffe07a8f, 0xffc04f66, 0xffe6abb2 },
        { 22, 0xff54d6e6, 0xff12879a, 0xff62cbd4 }, { 23, 0xff000000, 0xff000000, 0xff000000 },
        { 24, 0xffffffff, 0xffffffff, 0xffffffff }, { 25, 0xff15181d, 0xff15181d, 0xff15181d },
        { 26, 0xff3a3f48, 0xff4a4c50, 0xff3a3f48 }, { 27, 0xff101216, 0xff1c1d20, 0xff101216 },
        { 28, 0xff545a64, 0xff6a6c70, 0xff545a64 }, { 29, 0xff23272e, 0xff2e3034, 0xff23272e },
        { 30, 0xff0b0c0e, 0xff0b0c0e, 0xff0b0c0e }, { 31, 0xff050c08, 0xff050c08, 0xff050c08 },
        { 32, 0xff6dffa0, 0xff6dffa0, 0xff6dffa0 }, { 33, 0xffe3d7bb, 0xffe3d7bb, 0xffe3d7bb },
        { 34, 0xffe8a999, 0xffe8a999, 0xffe8a999 }, { 35, 0xff86c2ba, 0xff86c2ba, 0xff86c2ba },
        { 36, 0xff1f1611, 0xff1f1611, 0xff1f1611 }, { 37, 0xffff5238, 0xffff5238, 0xffff5238 },
        { 38, 0xff4fe07a, 0xff4fe07a, 0xff4fe07a }, { 39, 0xff0b1a10, 0xff0b1a10, 0xff0b1a10 },
        { 40, 0xff7dff9a, 0xff7dff9a, 0xff7dff9a }, { 41, 0xffa9b84a, 0xffa9b84a, 0xffa9b84a },
        { 42, 0xff151b05, 0xff151b05, 0xff151b05 }, { 43, 0xff050505, 0xff050505, 0xff050505 },
        { 44, 0xffff7052, 0xffff7052, 0xffff7052 },
    };

    /** Every field of two palettes, colours and look values alike. */
    void expectSamePalette (const ui::Palette& a, const ui::Palette& b)
    {
        // Compares dark, every slot from 0 to numColours − 1 and each look value, so a theme
        // switch that leaves behind any single field is caught.
        EXPECT_EQ (a.dark, b.dark);
        for (int i = 0; i < ui::Palette::numColours; ++i)
            EXPECT_EQ (a.slot (i), b.slot (i)) << "slot " << i;
        EXPECT_EQ (a.unlitLedBrightness, b.unlitLedBrightness);
        EXPECT_EQ (a.disabledAlpha, b.disabledAlpha);
        EXPECT_EQ (a.dimmedPinAlpha, b.dimmedPinAlpha);
        EXPECT_EQ (a.printedMenuHeadings, b.printedMenuHeadings);
        EXPECT_EQ (a.ledMeters, b.ledMeters);
        EXPECT_EQ (a.lcdFields, b.lcdFields);
    }

    juce::String storedValue (const juce::File& settings, const juce::String& key)
    {
        // parseXML gives null for a missing or unparsable file, reported as "<no file>".
        auto xml = juce::parseXML (settings);
        if (xml == nullptr)
            return "<no file>";

        // Returns the val attribute of the first child whose name attribute matches. "<no key>"
        // tells a missing key apart from a missing file.
        for (auto* e : xml->getChildIterator())
            if (e->getStringAttribute ("name") == key)
                return e->getStringAttribute ("val");

        return "<no key>";
    }

    void store (const juce::String& key, const juce::String& value)
    {
        // Writes raw text through the settings object itself, so texts that saveTheme and saveHelp
        // would never write can be stored.
        auto settings = ui::openSettings ("Kovra FM-1");
        settings->setValue (key, value);
        // An ASSERT inside a void helper returns only from the helper; the calling test carries
        // on.
        ASSERT_TRUE (settings->saveIfNeeded());
    }
}

TEST (Palette, BeforeAnyThemeIsSetItIsNight)
{
    // This program sets no theme before this test runs.
    EXPECT_EQ (ui::themeInUse, ThemeName::Night);
    expectSamePalette (ui::palette(), ui::nightPalette());
    EXPECT_TRUE (ui::palette().dark);
}

TEST (Palette, EveryColourOfTheThreeThemes)
{
    const std::pair<ThemeName, juce::uint32 SlotValues::*> themes[] {
        { ThemeName::Night, &SlotValues::night }, { ThemeName::Panel, &SlotValues::panel },
        { ThemeName::Vintage, &SlotValues::vintage } };

    // One table row per slot, so the loop below covers the whole palette.
    ASSERT_EQ (std::size (themeTable), (size_t) ui::Palette::numColours);

    for (auto [theme, column] : themes)
    {
        uitest::ThemeScope scope (theme);
        EXPECT_EQ (ui::themeInUse, theme);
        // Panel is the only theme that is not dark.
        EXPECT_EQ (ui::palette().dark, theme != ThemeName::Panel);

        for (const auto& row : themeTable)
            EXPECT_EQ (ui::palette().slot (row.slot).getARGB(), row.*column)
                << "theme " << (int) theme << ", slot " << row.slot;
    }

    // The names stand in slot order.
    const auto night = ui::nightPalette();
    // Named fields read the same colours as numbered slots; background and windowColour both equal
    // slot 9 in Night.
    EXPECT_EQ (night.background, night.slot (9));
    EXPECT_EQ (night.background, night.windowColour);
    EXPECT_EQ (night.lcdColour, night.slot (39));
    EXPECT_EQ (night.segmentColour, night.slot (44));
}

TEST (Palette, VintageHookSetsTheLookValues)
{
    struct Case { bool hook; float disabled, dimmed; bool switches; };

    // Without the hook, Vintage keeps disabledAlpha 0, dimmedPinAlpha 0.3 and all three switches
    // off. With the hook these become 0.5, 0.5 and on. unlitLedBrightness is 0.2 either way.
    for (auto c : { Case { false, 0.0f, 0.3f, false }, Case { true, 0.5f, 0.5f, true } })
    {
        uitest::ThemeScope scope (ThemeName::Vintage, c.hook);
        const auto& p = ui::palette();
        EXPECT_EQ (p.disabledAlpha, c.disabled);
        EXPECT_EQ (p.dimmedPinAlpha, c.dimmed);
        EXPECT_EQ (p.printedMenuHeadings, c.switches);
        EXPECT_EQ (p.ledMeters, c.switches);
        EXPECT_EQ (p.lcdFields, c.switches);
        EXPECT_EQ (p.unlitLedBrightness, 0.2f);
    }

    // Night and Panel keep the defaults with the hook installed.
    for (auto theme : { ThemeName::Night, ThemeName::Panel })
    {
        uitest::ThemeScope scope (theme, true);
        EXPECT_EQ (ui::palette().disabledAlpha, 0.0f);
        EXPECT_FALSE (ui::palette().lcdFields);
    }
}

TEST (Palette, HookInstalledDuringVintageActsAtOnceAndOnlyThere)
{
    uitest::ThemeScope scope (ThemeName::Night);

    // Installing the hook while Night is in use changes nothing.
    ui::setVintageCharacter (KovraEditor::applyVintageCharacter);
    EXPECT_EQ (ui::palette().disabledAlpha, 0.0f);   // Night is untouched

    ui::setVintageCharacter ({});
    ui::setTheme (ThemeName::Vintage);
    EXPECT_FALSE (ui::palette().ledMeters);

    // Installing the hook while Vintage is in use applies at once, with no further setTheme call.
    ui::setVintageCharacter (KovraEditor::applyVintageCharacter);
    EXPECT_TRUE (ui::palette().ledMeters);
    EXPECT_EQ (ui::palette().dimmedPinAlpha, 0.5f);

    // Removing it while Vintage is in use takes its touch away again.
    ui::setVintageCharacter ({});
    EXPECT_FALSE (ui::palette().ledMeters);
}

TEST (Palette, LeavingVintageRestoresEveryField)
{
    uitest::ThemeScope scope (ThemeName::Vintage, true);
    ASSERT_TRUE (ui::palette().lcdFields);

    ui::setTheme (ThemeName::Night);
    expectSamePalette (ui::palette(), ui::nightPalette());

    // A value outside the three themes reads as Night but is kept as given.
    ui::setTheme ((ThemeName) 7);
    expectSamePalette (ui::palette(), ui::nightPalette());
    // themeInUse keeps the raw 7, while the palette falls back to Night.
    EXPECT_EQ ((int) ui::themeInUse, 7);
}

TEST (Palette, MenuHeadingsFlagIsOneProcessWideFlag)
{
    auto& flag = ui::familyMenuHeadingsEverywhere();
    // The flag is restored at the end so later tests find the value this one found. The address
    // check shows every call returns a reference to one object.
    const auto before = flag;
    flag = true;
    EXPECT_TRUE (ui::familyMenuHeadingsEverywhere());
    EXPECT_TRUE (&flag == &ui::familyMenuHeadingsEverywhere()) << "one flag for the process";
    flag = before;
}

//==============================================================================
TEST (Settings, FirstRunReadsVintageAndHiddenHelpAndWritesNothing)
{
    // Each settings test gets its own TemporaryHome, and the settings file is looked for under its
    // folder.
    uitest::TemporaryHome home;

    // With no file, reading gives the Vintage default with help hidden, and creates neither the
    // file nor its folder.
    EXPECT_EQ (ui::savedTheme ("Kovra FM-1"), ThemeName::Vintage);
    EXPECT_FALSE (ui::savedHelp ("Kovra FM-1"));

    EXPECT_FALSE (home.settingsFile().exists());
    EXPECT_FALSE (home.folder.getChildFile ("Drelvane").exists());
    EXPECT_EQ (home.settingsFile().getFileName(), "Kovra FM-1.settings");
}

TEST (Settings, SavesAreOnDiskWhenTheCallReturns)
{
    uitest::TemporaryHome home;

    ui::saveTheme ("Kovra FM-1", ThemeName::Panel);
    EXPECT_EQ (storedValue (home.settingsFile(), "theme"), "panel");
    EXPECT_EQ (ui::savedTheme ("Kovra FM-1"), ThemeName::Panel);

    // Cycling the theme three times from Night, each step on disk before the next.
    auto theme = ThemeName::Night;
    for (auto expected : { "panel", "vintage", "night" })
    {
        // The expected texts fix the order Night, Panel, Vintage as 0, 1, 2. From Night, (0 + 1) %
        // 3 gives Panel, then Vintage, then (2 + 1) % 3 = 0 gives Night.
        theme = (ThemeName) (((int) theme + 1) % 3);
        ui::saveTheme ("Kovra FM-1", theme);
        EXPECT_EQ (storedValue (home.settingsFile(), "theme"), expected);
        EXPECT_EQ (ui::savedTheme ("Kovra FM-1"), theme);
    }

    // The help choice lives beside the theme without disturbing it.
    ui::saveHelp ("Kovra FM-1", true);
    EXPECT_EQ (storedValue (home.settingsFile(), "help"), "on");
    EXPECT_EQ (storedValue (home.settingsFile(), "theme"), "night");
    EXPECT_TRUE (ui::savedHelp ("Kovra FM-1"));

    ui::saveHelp ("Kovra FM-1", false);
    EXPECT_EQ (storedValue (home.settingsFile(), "help"), "off");
    EXPECT_FALSE (ui::savedHelp ("Kovra FM-1"));

    // Each application has its own file.
    EXPECT_EQ (ui::savedTheme ("Other"), ThemeName::Vintage);
}

TEST (Settings, StoredTextsAreReadExactly)
{
    uitest::TemporaryHome home;

    // Only the three exact lower-case names are recognised. Another case, a leading space, an
    // empty text or a number all read as Vintage.
    const std::pair<const char*, ThemeName> themes[] {
        { "night", ThemeName::Night }, { "panel", ThemeName::Panel }, { "vintage", ThemeName::Vintage },
        { "Night", ThemeName::Vintage }, { "PANEL", ThemeName::Vintage }, { " night", ThemeName::Vintage },
        { "", ThemeName::Vintage }, { "1", ThemeName::Vintage } };

    for (auto [text, expected] : themes)
    {
        store ("theme", text);
        EXPECT_EQ (ui::savedTheme ("Kovra FM-1"), expected) << "\"" << text << "\"";
    }

    // Help counts as on only for the exact text "on".
    const std::pair<const char*, bool> helps[] {
        { "on", true }, { "off", false }, { "ON", false }, { "On", false }, { "true", false }, { "", false } };

    for (auto [text, expected] : helps)
    {
        store ("help", text);
        EXPECT_EQ (ui::savedHelp ("Kovra FM-1"), expected) << "\"" << text << "\"";
    }
}

TEST (Settings, BadFilesReadAsNoneAndFailedSavesStaySilent)
{
    enum Damage { garbage, empty, wrongRoot, folderInItsPlace, unwritableFolder };

    for (auto damage : { garbage, empty, wrongRoot, folderInItsPlace, unwritableFolder })
    {
        SCOPED_TRACE (damage);
        uitest::TemporaryHome home;
        const auto file = home.settingsFile();

        switch (damage)
        {
            // The XML is cut off before its first element closes.
            case garbage:          file.create(); file.replaceWithText ("<PROPERTIES><VALUE name=\"theme\" val=\"night\""); break;
            case empty:            file.create(); break;
            case wrongRoot:        file.create(); file.replaceWithText ("<OTHER><VALUE name=\"theme\" val=\"night\"/></OTHER>"); break;
            case folderInItsPlace: file.createDirectory(); break;
            // A plain file at the path where the settings folder belongs, so the folder cannot be
            // made.
            case unwritableFolder: home.folder.getChildFile ("Drelvane").replaceWithText ("a file where the folder goes"); break;
        }

        EXPECT_EQ (ui::savedTheme ("Kovra FM-1"), ThemeName::Vintage);
        EXPECT_FALSE (ui::savedHelp ("Kovra FM-1"));

        ui::saveTheme ("Kovra FM-1", ThemeName::Night);
        ui::saveHelp ("Kovra FM-1", true);

        // When a directory or a file blocks the way, saves leave nothing readable, and whatever is
        // in the way stays as it was.
        if (damage == folderInItsPlace || damage == unwritableFolder)
        {
            // Not remembered, and nothing in the way was replaced.
            EXPECT_EQ (ui::savedTheme ("Kovra FM-1"), ThemeName::Vintage);
            EXPECT_FALSE (ui::savedHelp ("Kovra FM-1"));
            EXPECT_EQ (file.isDirectory(), damage == folderInItsPlace);
        }
        else
        {
            // A damaged file is written afresh.
            EXPECT_EQ (ui::savedTheme ("Kovra FM-1"), ThemeName::Night);
            EXPECT_TRUE (ui::savedHelp ("Kovra FM-1"));
        }
    }
}

// A settings file the guarded reader turns away reads as none, is said once
// however often it is read, and a regular one is replaced by the next save;
// anything else in its place is left alone.
TEST (Settings, RefusedFilesReadAsNoneAreSaidOnceAndReplacedOnSave)
{
    // Both values are set, so a later read can show that nothing from a refused file survives.
    const juce::String values ("<VALUE name=\"theme\" val=\"night\"/><VALUE name=\"help\" val=\"on\"/>");

    struct Case { const char* what; std::function<void (const juce::File&)> write; juce::String reason; bool replaced; };
    // Each writer leaves a file the guarded reader turns away, for the reason given. Only the
    // folder cannot be replaced by a save.
    const Case cases[] {
        { "a document type", [&] (const juce::File& f) { f.replaceWithText ("<!DOCTYPE PROPERTIES><PROPERTIES>" + values + "</PROPERTIES>"); },
          "it has a document type declaration", true },
        { "an entity of its own", [&] (const juce::File& f) { f.replaceWithText ("<PROPERTIES>" + values + "<VALUE name=\"x\" val=\"&x;\"/></PROPERTIES>"); },
          "it uses an entity other than XML's five (&x;)", true },
        { "nesting too deep", [&] (const juce::File& f)
          { f.replaceWithText ("<PROPERTIES>" + values + juce::String::repeatedString ("<a>", 65) + juce::String::repeatedString ("</a>", 65) + "</PROPERTIES>"); },
          "its elements nest more than 64 deep", true },
        { "more than 1 MB", [&] (const juce::File& f)
          { f.replaceWithText ("<PROPERTIES>" + values + "<!--" + juce::String::repeatedString ("x", 1 << 20) + "--></PROPERTIES>"); },
          "it is larger than 1 MB", true },
        { "a folder", [] (const juce::File& f) { f.createDirectory(); }, "it is not a regular file", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        uitest::TemporaryHome home;
        const auto file = home.settingsFile();
        // The parent folder is made first, so each case's writer has only to create the file
        // itself.
        file.getParentDirectory().createDirectory();
        c.write (file);

        // Gathers the error lines written while the three reads run.
        CapturedErrors errors;
        // Three reads stand for three editors opening; the refusal must still be reported exactly
        // once.
        for (int editor = 0; editor < 3; ++editor)
        {
            EXPECT_EQ (ui::savedTheme ("Kovra FM-1"), ThemeName::Vintage);
            EXPECT_FALSE (ui::savedHelp ("Kovra FM-1"));
        }
        // The one expected line: the settings prefix, the file's full path, then the case's
        // reason.
        EXPECT_EQ (errors.lines().joinIntoString ("\n"), "Drelvane: the settings file " + file.getFullPathName() + " was not read: " + c.reason);

        ui::saveTheme ("Kovra FM-1", ThemeName::Panel);
        // A refused regular file is overwritten by the save; a folder in its place is left, so the
        // default still reads.
        EXPECT_EQ (ui::savedTheme ("Kovra FM-1"), c.replaced ? ThemeName::Panel : ThemeName::Vintage);
        EXPECT_EQ (file.isDirectory(), ! c.replaced);
        if (c.replaced)
        {
            EXPECT_EQ (storedValue (file, "theme"), "panel");
            // The save writes a fresh file, so the refused file's help "on" is gone.
            EXPECT_EQ (storedValue (file, "help"), "<no key>") << "nothing of the refused file is kept";
        }
    }
}

TEST (Settings, HelpFlagStartsShown)
{
    // The editor overwrites it from the settings; nothing in this program has yet.
    EXPECT_TRUE (ui::helpIsShown);
}

TEST (ImportReport, IsOneProcessWideCallbackEmptyByDefault)
{
    auto& report = ui::importReportShown();
    // The process-wide callback starts as an empty function.
    EXPECT_FALSE (report);

    juce::String seen;
    // Assigning through the reference replaces the process-wide callback, so the next call reaches
    // this lambda.
    report = [&seen] (const juce::String& text) { seen = text; };
    ui::importReportShown() ("Table imported");
    EXPECT_EQ (seen, "Table imported");

    // Cleared again so later tests find it empty.
    report = nullptr;
    EXPECT_FALSE (ui::importReportShown());
}
