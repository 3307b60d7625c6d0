/*
 * Opens the plug-in editor on a fresh processor and checks the global UI state it sets up: the
 * theme and help flag read from saved settings, the vintage character hook, the palette, and a
 * shared PanelLookAndFeel installed as the desktop default. OpenEditor ties each editor to a scope
 * and restores Night afterwards, so one test's theme does not carry into the next.
 */
#include "UiTestSupport.h"
#include "processor/KovraProcessor.h"

using ui::ThemeName;

namespace
{
    /** The editor opened on a processor, with the theme put back to Night afterwards. */
    struct OpenEditor
    {
        // static_cast takes the created editor to be a KovraEditor, which the tests need in order
        // to call getPanel().
        OpenEditor() : editor (static_cast<KovraEditor*> (processor.createEditor())) {}

        ~OpenEditor()
        {
            // The editor is destroyed first, and only then is the hook cleared and Night restored,
            // so the next test starts from the same theme whatever this one chose.
            editor.reset();
            ui::setVintageCharacter ({});
            ui::setTheme (ThemeName::Night);
        }

        KovraProcessor processor;
        std::unique_ptr<KovraEditor> editor;
    };

    ui::PanelLookAndFeel* sharedLookAndFeel()
    {
        // Yields null when the desktop default is not a PanelLookAndFeel, which is how the tests
        // see that the framework's own default is back.
        return dynamic_cast<ui::PanelLookAndFeel*> (&juce::Desktop::getInstance().getDefaultLookAndFeel());
    }
}

TEST (EditorToolkit, FirstRunIsVintageWithTheApplicationsTouch)
{
    // Nothing is saved in this home before the editor opens, so the first-run choices apply.
    uitest::TemporaryHome home;
    // Set to true first, so the false expected below shows that opening the editor replaced it.
    ui::helpIsShown = true;

    {
        OpenEditor open;

        EXPECT_EQ (ui::themeInUse, ThemeName::Vintage);
        EXPECT_FALSE (ui::helpIsShown);
        EXPECT_TRUE (ui::familyMenuHeadingsEverywhere());
        EXPECT_TRUE ((bool) ui::vintageCharacter);
        EXPECT_EQ (ui::palette().disabledAlpha, 0.5f);
        EXPECT_TRUE (ui::palette().lcdFields);

        // The shared look and feel is the default and carries the Vintage colours.
        auto* lookAndFeel = sharedLookAndFeel();
        ASSERT_NE (lookAndFeel, nullptr);
        EXPECT_EQ (lookAndFeel->findColour (juce::ComboBox::backgroundColourId), ui::palette().lcdColour);
        EXPECT_EQ (lookAndFeel->findColour (juce::ResizableWindow::backgroundColourId), ui::palette().windowColour);
        // A Font built without a typeface name uses the default typeface, which the shared look
        // and feel supplies.
        EXPECT_TRUE (juce::Font (14.0f).getTypefacePtr()->getName().contains ("Barlow Condensed"));

        const auto image = uitest::render (*open.editor);
        uitest::savePng (image, "editor-first-run");
        EXPECT_EQ (image.getWidth(), open.editor->getWidth());

        EXPECT_NE (open.editor->getPanel(), nullptr);
        EXPECT_GE (open.editor->getWidth(), 1280);
    }

    // Reading the settings wrote nothing.
    EXPECT_FALSE (home.settingsFile().exists());
    // Once the editor is gone, the default is no longer a PanelLookAndFeel.
    EXPECT_EQ (sharedLookAndFeel(), nullptr);
}

TEST (EditorToolkit, SavedChoicesAreReadEachTimeAnEditorOpens)
{
    uitest::TemporaryHome home;

    struct Case { ThemeName saved; bool help; };
    // Each pass saves a theme and help flag and then opens a new editor, so every pass checks that
    // the values are read when the editor opens, not kept from the previous one.
    for (auto c : { Case { ThemeName::Night, true }, Case { ThemeName::Panel, false }, Case { ThemeName::Vintage, true } })
    {
        ui::saveTheme ("Kovra FM-1", c.saved);
        ui::saveHelp ("Kovra FM-1", c.help);

        OpenEditor open;
        EXPECT_EQ (ui::themeInUse, c.saved);
        EXPECT_EQ (ui::helpIsShown, c.help);

        // The hook is in place whatever the theme, and touches Vintage only.
        EXPECT_TRUE ((bool) ui::vintageCharacter);
        // LED meters are on only in Vintage, although the hook is installed for every theme.
        EXPECT_EQ (ui::palette().ledMeters, c.saved == ThemeName::Vintage);

        auto* lookAndFeel = sharedLookAndFeel();
        ASSERT_NE (lookAndFeel, nullptr);
        EXPECT_EQ (lookAndFeel->findColour (juce::ResizableWindow::backgroundColourId), ui::palette().windowColour);

        if (c.saved == ThemeName::Night)
            uitest::savePng (uitest::render (*open.editor), "editor-night");
    }
}

TEST (EditorToolkit, TwoEditorsShareTheLookAndFeel)
{
    uitest::TemporaryHome home;
    ui::saveTheme ("Kovra FM-1", ThemeName::Night);

    auto& frameworkDefault = juce::Desktop::getInstance().getDefaultLookAndFeel();

    {
        OpenEditor first;
        auto* shared = sharedLookAndFeel();

        {
            OpenEditor second;
            // The second editor finds the same instance rather than installing its own.
            EXPECT_EQ (sharedLookAndFeel(), shared);
        }

        // The second editor's end leaves the first one's look and feel in place.
        EXPECT_EQ (sharedLookAndFeel(), shared);
    }

    // Compared by address: once both editors are gone, the framework's original default object is
    // in place again.
    EXPECT_EQ (&juce::Desktop::getInstance().getDefaultLookAndFeel(), &frameworkDefault);
}
