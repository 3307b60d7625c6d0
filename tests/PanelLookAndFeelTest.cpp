/*
 * Tests the panel look and feel in four ways. It checks a table of expected colours per colour id
 * against findColour in the Night, Panel and Vintage themes. It checks how placeholder fonts map
 * to the embedded typefaces. It checks that shared holders install one instance as the desktop
 * default and that the framework default comes back when the last holder ends. It renders stock
 * controls in every theme and samples their pixels. Theme switches go through uitest::ThemeScope,
 * and a look and feel only shows a new theme after applyPalette, so each test calls it where it
 * needs to. The first test must run before any holder has existed.
 */
#include "UiTestSupport.h"

using ui::ThemeName;

namespace
{
    /** A palette slot at an alpha; slot -1 is fully transparent black. */
    struct Want
    {
        // A palette slot index, or -1 for fully transparent black.
        int slot;
        // Rows that give only a slot get an opaque colour. Rows like { 6, 0x59 } use slot 6 at
        // that alpha byte.
        juce::uint8 alpha = 0xff;

        juce::Colour colour() const
        {
            // The palette is read when this is called, not when the table is built, so the result
            // follows whichever theme is in force. Colour (0u) is ARGB zero, which is what all
            // three themes want for the slider text box outline.
            return slot < 0 ? juce::Colour (0u) : ui::palette().slot (slot).withAlpha (alpha);
        }
    };

    // One colour id with its expected value in each theme. The name only labels failure messages.
    struct Row
    {
        int colourId;
        const char* name;
        Want night, panel, vintage;
    };

    // Panel matches Night in every row except the menu background (slot 1 against 9) and the
    // editor's highlighted text (4 against 24). Vintage differs in most of the text-box, combo,
    // menu and editor rows.
    const Row colourTable[] {
        { juce::ResizableWindow::backgroundColourId,      "window background",    { 0 }, { 0 }, { 0 } },
        { juce::Label::textColourId,                      "label text",           { 4 }, { 4 }, { 4 } },
        { juce::Slider::rotarySliderFillColourId,         "rotary fill",          { 6 }, { 6 }, { 6 } },
        { juce::Slider::rotarySliderOutlineColourId,      "rotary outline",       { 2 }, { 2 }, { 2 } },
        { juce::Slider::thumbColourId,                    "thumb",                { 4 }, { 4 }, { 4 } },
        { juce::Slider::textBoxTextColourId,              "slider box text",      { 6 }, { 6 }, { 40 } },
        { juce::Slider::textBoxBackgroundColourId,        "slider box",           { 2 }, { 2 }, { 39 } },
        { juce::Slider::textBoxOutlineColourId,           "slider box outline",   { -1 }, { -1 }, { -1 } },
        { juce::Slider::textBoxHighlightColourId,         "slider box highlight", { 6, 0x59 }, { 6, 0x59 }, { 40, 0x4c } },
        { juce::ComboBox::backgroundColourId,             "combo box",            { 9 }, { 9 }, { 39 } },
        { juce::ComboBox::outlineColourId,                "combo outline",        { 3 }, { 3 }, { 43 } },
        { juce::ComboBox::textColourId,                   "combo text",           { 4 }, { 4 }, { 40 } },
        { juce::ComboBox::arrowColourId,                  "combo arrow",          { 5 }, { 5 }, { 40 } },
        { juce::PopupMenu::backgroundColourId,            "menu",                 { 1 }, { 9 }, { 39 } },
        { juce::PopupMenu::textColourId,                  "menu text",            { 4 }, { 4 }, { 40 } },
        { juce::PopupMenu::headerTextColourId,            "menu header",          { 5 }, { 5 }, { 8 } },
        { juce::PopupMenu::highlightedBackgroundColourId, "menu highlight",       { 6 }, { 6 }, { 35 } },
        { juce::PopupMenu::highlightedTextColourId,       "menu highlight text",  { 25 }, { 25 }, { 36 } },
        { juce::TextButton::buttonColourId,               "button",               { 1 }, { 1 }, { 1 } },
        { juce::TextButton::buttonOnColourId,             "button on",            { 17 }, { 17 }, { 17 } },
        { juce::TextButton::textColourOffId,              "button text",          { 4 }, { 4 }, { 4 } },
        { juce::TextButton::textColourOnId,               "button on text",       { 25 }, { 25 }, { 25 } },
        { juce::TooltipWindow::backgroundColourId,        "tooltip",              { 1 }, { 1 }, { 1 } },
        { juce::TooltipWindow::textColourId,              "tooltip text",         { 4 }, { 4 }, { 4 } },
        { juce::TooltipWindow::outlineColourId,           "tooltip outline",      { 3 }, { 3 }, { 3 } },
        { juce::BubbleComponent::backgroundColourId,      "bubble",               { 2 }, { 2 }, { 39 } },
        { juce::BubbleComponent::outlineColourId,         "bubble outline",       { 6, 0x99 }, { 6, 0x99 }, { 43 } },
        { juce::TextEditor::backgroundColourId,           "editor",               { 2 }, { 2 }, { 39 } },
        { juce::TextEditor::textColourId,                 "editor text",          { 6 }, { 6 }, { 40 } },
        { juce::TextEditor::highlightColourId,            "editor highlight",     { 6, 0x59 }, { 6, 0x59 }, { 40, 0x4c } },
        { juce::TextEditor::highlightedTextColourId,      "editor highlit text",  { 4 }, { 24 }, { 40 } },
        { juce::TextEditor::outlineColourId,              "editor outline",       { 3 }, { 3 }, { 43 } },
        { juce::TextEditor::focusedOutlineColourId,       "editor focus outline", { 6 }, { 6 }, { 43 } },
        { juce::CaretComponent::caretColourId,            "caret",                { 6 }, { 6 }, { 40 } },
        { juce::AlertWindow::backgroundColourId,          "alert",                { 0 }, { 0 }, { 0 } },
        { juce::AlertWindow::textColourId,                "alert text",           { 4 }, { 4 }, { 4 } },
        { juce::AlertWindow::outlineColourId,             "alert outline",        { 3 }, { 3 }, { 3 } },
        { juce::ScrollBar::thumbColourId,                 "scroll thumb",         { 8 }, { 8 }, { 8 } },
    };

    // Any theme that is neither Vintage nor Panel reads the night column.
    const Want& wantFor (const Row& row, ThemeName theme)
    {
        return theme == ThemeName::Vintage ? row.vintage : theme == ThemeName::Panel ? row.panel : row.night;
    }

    /** A few framework controls with no look and feel of their own. */
    struct ControlSheet : juce::Component
    {
        // Combo item ids start at 1, so "Basic" is id 1 and is selected without notifying anyone.
        // setSize runs after the children are added, so the layout it triggers places all of them.
        ControlSheet()
        {
            label.setText ("Label in the default font", juce::dontSendNotification);
            combo.addItemList ({ "Basic", "Organ" }, 1);
            combo.setSelectedId (1, juce::dontSendNotification);
            button.setButtonText ("Text button");
            editor.setText ("Text editor 0.75");
            for (auto* c : std::initializer_list<juce::Component*> { &label, &combo, &button, &editor })
                addAndMakeVisible (c);
            setSize (260, 130);
        }

        void paint (juce::Graphics& g) override
        {
            // The sheet has no look and feel of its own, so this colour comes from the desktop
            // default, which is the holder's instance in the rendering test.
            g.fillAll (findColour (juce::ResizableWindow::backgroundColourId));
        }

        void resized() override
        {
            // The pixel probes rely on these bounds. (250, 60) falls in the gap between the combo
            // (y 32 to 56) and the button (y 62 to 88). (120, 44) lies inside the combo. The label
            // clip { 10, 5, 240, 22 } is the label's own rectangle.
            label.setBounds (10, 5, 240, 22);
            combo.setBounds (10, 32, 160, 24);
            button.setBounds (10, 62, 120, 26);
            editor.setBounds (10, 96, 160, 24);
        }

        juce::Label label;
        juce::ComboBox combo;
        juce::TextButton button;
        juce::TextEditor editor;
    };
}

TEST (PanelLookAndFeel, DefaultFontResolvedBeforeTheHolderIsBarlowWhileItLives)
{
    // Run first: the framework has resolved its default font before any holder exists.
    auto& frameworkDefault = juce::Desktop::getInstance().getDefaultLookAndFeel();
    // Records the framework's own face name now, so the end of the test can show it returns
    // unchanged.
    const auto before = juce::Font (14.0f).getTypefacePtr()->getName();
    EXPECT_FALSE (before.contains ("Barlow")) << before;

    {
        // Creating the first holder makes its look and feel the desktop default. While it lives,
        // the plain, default-constructed and monospaced placeholder fonts resolve to the embedded
        // families.
        juce::SharedResourcePointer<ui::DefaultLookAndFeel> holder;
        EXPECT_EQ (&juce::Desktop::getInstance().getDefaultLookAndFeel(), &holder->lookAndFeel);
        EXPECT_TRUE (juce::Font (14.0f).getTypefacePtr()->getName().contains ("Barlow Condensed"));
        EXPECT_TRUE (juce::Font().getTypefacePtr()->getName().contains ("Barlow Condensed"));
        EXPECT_TRUE (juce::Font (juce::Font::getDefaultMonospacedFontName(), 12.0f, 0)
                         .getTypefacePtr()->getName().contains ("IBM Plex Mono"));
    }

    // After the last holder the framework's own default is back, with its own font.
    EXPECT_EQ (&juce::Desktop::getInstance().getDefaultLookAndFeel(), &frameworkDefault);
    // The holder went out of scope above, so the plain font resolves to the framework's face
    // again.
    EXPECT_EQ (juce::Font (14.0f).getTypefacePtr()->getName(), before);
}

TEST (PanelLookAndFeel, EveryColourIdInTheThreeThemes)
{
    // The constructor already applied Night, so the first Night pass checks the colours as
    // constructed.
    ui::PanelLookAndFeel lookAndFeel;   // built in Night, which its constructor applied
    bool built = true;

    // Vintage and back to Night: the Vintage-only colours leave nothing behind.
    for (auto theme : { ThemeName::Night, ThemeName::Panel, ThemeName::Vintage, ThemeName::Night })
    {
        uitest::ThemeScope scope (theme, true);
        // std::exchange returns true only on the first pass and leaves built false. Every later
        // theme therefore re-applies the palette before its rows are checked.
        if (! std::exchange (built, false))
            lookAndFeel.applyPalette();

        // The final Night pass shows that Vintage-only values were overwritten, not left behind.
        for (const auto& row : colourTable)
            EXPECT_EQ (lookAndFeel.findColour (row.colourId), wantFor (row, theme).colour())
                << "theme " << (int) theme << ": " << row.name;
    }

    // The colour table is a snapshot: a theme change shows only after applyPalette.
    uitest::ThemeScope scope (ThemeName::Panel);
    // The last palette applied was Night, from the loop. The window colour stays Night even though
    // Panel is now active.
    EXPECT_EQ (lookAndFeel.findColour (juce::ResizableWindow::backgroundColourId), ui::nightPalette().windowColour);
    lookAndFeel.applyPalette();
    EXPECT_EQ (lookAndFeel.findColour (juce::ResizableWindow::backgroundColourId), ui::palette().windowColour);
}

TEST (PanelLookAndFeel, PlaceholderFontsTakeTheEmbeddedTypefaces)
{
    ui::PanelLookAndFeel lookAndFeel;
    // The expected faces come from the shared typeface set, so comparisons are by pointer.
    const auto* set = ui::fonts::Typefaces::getInstance();
    const auto sans = juce::Font::getDefaultSansSerifFontName();
    const auto mono = juce::Font::getDefaultMonospacedFontName();

    struct Case { const char* what; juce::Font font; juce::Typeface::Ptr face; };
    // Bold is decided by the style: a "SemiBold" style keeps the medium face, while "extra bold"
    // in lower case still takes the semi-bold face. Monospaced bold takes monoMedium.
    const Case cases[] {
        { "plain",                juce::Font (14.0f),                                          set->condensedMedium },
        { "bold italic",          juce::Font (14.0f, juce::Font::bold | juce::Font::italic),   set->condensedSemiBold },
        { "bold",                 juce::Font (sans, "Bold", 14.0f),                            set->condensedSemiBold },
        { "semi-bold is no bold", juce::Font (sans, "SemiBold", 14.0f),                        set->condensedMedium },
        { "lower-case bold",      juce::Font (sans, "extra bold", 14.0f),                      set->condensedSemiBold },
        { "monospaced",           juce::Font (mono, 12.0f, juce::Font::plain),                 set->monoRegular },
        { "monospaced bold",      juce::Font (mono, 12.0f, juce::Font::bold),                  set->monoMedium },
    };

    for (const auto& c : cases)
        EXPECT_EQ (lookAndFeel.getTypefaceForFont (c.font), c.face) << c.what;

    // A named face is the framework's business.
    const juce::Font named (juce::Font::getDefaultSerifFontName(), 14.0f, juce::Font::plain);
    // A serif name is not a placeholder, so resolution falls through to the framework's default
    // lookup.
    const auto resolved = lookAndFeel.getTypefaceForFont (named);
    // ASSERT stops the test here on null, before the name is read.
    ASSERT_NE (resolved, nullptr);
    EXPECT_FALSE (resolved->getName().contains ("Barlow"));
    EXPECT_EQ (resolved->getName(), juce::Font::getDefaultTypefaceForFont (named)->getName());
}

TEST (PanelLookAndFeel, HoldersShareOneInstanceAndTheLastOneTakesItDown)
{
    auto& frameworkDefault = juce::Desktop::getInstance().getDefaultLookAndFeel();

    {
        uitest::ThemeScope scope (ThemeName::Night);
        juce::SharedResourcePointer<ui::DefaultLookAndFeel> first;
        // Under Night, the combo background is the palette's background colour.
        EXPECT_EQ (first->lookAndFeel.findColour (juce::ComboBox::backgroundColourId), ui::palette().background);

        ui::setTheme (ThemeName::Vintage);
        // The second holder joins the instance that already exists instead of building one under
        // Vintage. So the instance, its reference count of 2 and its Night colours all carry over.
        juce::SharedResourcePointer<ui::DefaultLookAndFeel> second;
        EXPECT_EQ (&first->lookAndFeel, &second->lookAndFeel);
        EXPECT_EQ (first.getReferenceCount(), 2);

        // Joining does not re-apply the palette.
        EXPECT_EQ (second->lookAndFeel.findColour (juce::ComboBox::backgroundColourId), ui::nightPalette().background);
        EXPECT_EQ (&juce::Desktop::getInstance().getDefaultLookAndFeel(), &second->lookAndFeel);
    }

    // Both holders ended with the scope, and the framework default is back.
    EXPECT_EQ (&juce::Desktop::getInstance().getDefaultLookAndFeel(), &frameworkDefault);
}

TEST (PanelLookAndFeel, FrameworkControlsPaintInTheThemes)
{
    juce::SharedResourcePointer<ui::DefaultLookAndFeel> holder;
    const auto& themes = uitest::allThemes;

    for (auto [theme, name] : themes)
    {
        // Each theme applies its palette to the one shared instance before the sheet is built and
        // rendered.
        uitest::ThemeScope scope (theme, true);
        holder->lookAndFeel.applyPalette();

        ControlSheet sheet;
        const auto image = uitest::render (sheet);
        // Writes one image per theme, named after the theme.
        uitest::savePng (image, juce::String ("controls-") + name);

        // Expected colours are read from the palette of the theme now in force.
        const auto& p = ui::palette();
        EXPECT_TRUE (uitest::pixelIs (image, 250, 60, p.windowColour));
        // The combo box's field right of its text, left of its arrow.
        EXPECT_TRUE (uitest::pixelIs (image, 120, 44, theme == ThemeName::Vintage ? p.lcdColour : p.background, 6));
        // The label's text is set in the legend face, in the text colour.
        EXPECT_FALSE (uitest::whereColourLies (image.getClippedImage ({ 10, 5, 240, 22 }), p.textColour, 40).isEmpty());
    }

    // The last ThemeScope has ended here, so this applies the palette of the theme in force
    // outside the loop to the shared instance.
    holder->lookAndFeel.applyPalette();
}
