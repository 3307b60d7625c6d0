/*
 * Paints every control of the panel look and feel in each of the three themes, saves the images as
 * PNG files and checks pixel colours in them. It also opens a real combo-box menu on the desktop
 * and checks its colours, and it feeds every painter degenerate sizes and malformed properties.
 * Sheet lays out the child controls and paints the tooltip, bubble, scroll bars, resizer and a
 * menu heading straight onto its own surface. EditorHeadings turns the shared menu-heading flag on
 * for a test and restores it afterwards. In each theme pass a fresh Themed is built and the shared
 * default look and feel is refilled from its palette before anything is painted.
 */
#include "PainterTestSupport.h"

using ui::ThemeName;
using paintertest::Themed;
namespace painting = ui::painting;

namespace
{
    // Used only by the robustness test, for rotary angles from 1.2π to 2.8π.
    constexpr float pi = juce::MathConstants<float>::pi;

    // Wraps C strings in a var holding an array of strings, the shape stored under
    // shortNamesProperty; for example { "Divide-Down Mellow", "Div-Dn Mellow" } gives a
    // two-element array.
    juce::var stringList (std::initializer_list<const char*> items)
    {
        juce::Array<juce::var> list;
        for (auto* item : items)
            list.add (juce::String (item));
        return list;
    }

    /** A knob that shows a live modulation, as a panel knob with a tracker would. */
    struct ModulatedDial : juce::Component
    {
        void paint (juce::Graphics& g) override
        {
            const auto params = slider.getRotaryParameters();
            // Paints through drawKnob directly with a fixed value of 0.35 and fixed modulation
            // figures; the slider only supplies the rotary start and end angles and is what the
            // painter reads.
            painting::drawKnob (g, 0, 0, getWidth(), getHeight(), 0.35f, params.startAngleRadians,
                                params.endAngleRadians, slider, painting::LiveModulation { 0.55f, 0.25f, 0.8f });
        }

        // Never added as a child, so it is not shown itself; it exists for its rotary parameters
        // and properties.
        juce::Slider slider;
    };

    /** Every painted control in its main states, on the window's background. */
    struct Sheet : juce::Component
    {
        Sheet()
        {
            // Each knob gets a 76 by 14 value box below it and a 0.01 step, and its value is set
            // without notification so no listener fires during setup.
            auto knob = [this] (juce::Slider& s, double min, double max, double value)
            {
                s.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
                s.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 76, 14);
                s.setRange (min, max, 0.01);
                s.setValue (value, juce::dontSendNotification);
                addAndMakeVisible (s);
            };

            knob (unipolar, 0.0, 1.0, 0.3);
            knob (bipolar, -1.0, 1.0, 0.5);
            knob (disabledKnob, 0.0, 1.0, 0.6);
            knob (skirted, 0.0, 1.0, 0.75);
            knob (narrowBox, 0.0, 100.0, 42.0);
            // Overrides the 76-pixel box that the lambda gave, so one knob shows a narrower value
            // box.
            narrowBox.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 50, 14);
            disabledKnob.setEnabled (false);
            // The skirt colour is stored as a 64-bit ARGB integer; the robustness test stores a
            // string here instead.
            skirted.getProperties().set (ui::skirtColourProperty, (juce::int64) ui::palette().performColour.getARGB());
            addAndMakeVisible (modulated);

            // The latching flag decides whether a click toggles the key, and the accent flag is
            // kept as a component property for the painter.
            auto key = [this] (juce::TextButton& b, const char* text, bool latching, bool on, bool accent)
            {
                b.setButtonText (text);
                b.setClickingTogglesState (latching);
                b.setToggleState (on, juce::dontSendNotification);
                b.getProperties().set (ui::accentKeyProperty, accent);
                addAndMakeVisible (b);
            };

            key (keyboard, "Keyboard", false, false, true);
            key (perform, "Perform", false, true, true);
            key (syncOff, "Sync", true, false, false);
            key (syncOn, "Sync", true, true, false);
            key (compact, "Retrig", true, true, false);
            key (disabledKey, "Hold", true, true, false);
            key (plain, "Save", false, false, false);
            disabledKey.setEnabled (false);

            // Item IDs start at 1, while the selected index is zero-based, so 1 picks the second
            // item.
            auto box = [this] (juce::ComboBox& c, juce::StringArray items, int selected)
            {
                c.addItemList (items, 1);
                c.setSelectedItemIndex (selected, juce::dontSendNotification);
                addAndMakeVisible (c);
            };

            box (narrowCombo, { "Sine", "Triangle" }, 0);
            box (wideCombo, { "Basic", "Divide-Down Mellow" }, 1);
            box (disabledCombo, { "Poly", "Mono" }, 1);
            // Stores the selected item's full name together with a shorter form, as a string
            // array.
            wideCombo.getProperties().set (ui::shortNamesProperty, stringList ({ "Divide-Down Mellow", "Div-Dn Mellow" }));
            disabledCombo.setEnabled (false);

            caption.setText ("Caption label", juce::dontSendNotification);
            disabledCaption.setText ("Disabled label", juce::dontSendNotification);
            disabledCaption.setEnabled (false);
            // Set in the constructor, before the test gives the sheet its look and feel; the test
            // checks that the text still takes the field's colour.
            editor.setText ("Lead 2");
            addAndMakeVisible (caption);
            addAndMakeVisible (disabledCaption);
            addAndMakeVisible (editor);

            // 560 by 300 leaves room for the painted row at y 196 and for the resizer in the
            // bottom-right corner.
            setSize (560, 300);
        }

        void resized() override
        {
            // The five knobs are placed 86 pixels apart at x 10, 96, 182, 268 and 354, which
            // leaves x at 440, so the modulated dial lands at 448.
            int x = 10;
            for (auto* s : { &unipolar, &bipolar, &disabledKnob, &skirted, &narrowBox })
            {
                s->setBounds (x, 10, 76, 80);
                x += 86;
            }
            modulated.setBounds (x + 8, 10, 60, 60);

            // Keys sit at y 100 and combo boxes at y 136; these rows match the rectangles that the
            // gallery test checks.
            keyboard.setBounds (10, 100, 80, 24);
            perform.setBounds (96, 100, 80, 24);
            syncOff.setBounds (182, 100, 60, 22);
            syncOn.setBounds (248, 100, 60, 22);
            compact.setBounds (314, 100, 46, 22);
            disabledKey.setBounds (366, 100, 60, 22);
            plain.setBounds (432, 100, 60, 20);

            narrowCombo.setBounds (10, 136, 59, 22);
            wideCombo.setBounds (76, 136, 140, 22);
            disabledCombo.setBounds (222, 136, 90, 22);
            editor.setBounds (318, 136, 120, 22);

            caption.setBounds (10, 166, 120, 20);
            disabledCaption.setBounds (136, 166, 120, 20);
        }

        void paint (juce::Graphics& g) override
        {
            g.fillAll (ui::palette().windowColour);
        }

        void paintOverChildren (juce::Graphics& g) override
        {
            // A reference dynamic_cast throws std::bad_cast unless the sheet's look and feel is a
            // PanelLookAndFeel, so one must be set before rendering.
            auto& lf = dynamic_cast<ui::PanelLookAndFeel&> (getLookAndFeel());
            const juce::String tip ("Operator 1 level: how loud the operator sounds");
            // The bounds are asked for against a large 1000 by 800 parent so they are not clipped;
            // only the width and height are used below.
            const auto tipBounds = lf.getTooltipBounds (tip, {}, { 0, 0, 1000, 800 });

            {
                // Restores the origin when the block ends, so the drawings after it use sheet
                // coordinates again.
                juce::Graphics::ScopedSaveState state (g);
                g.setOrigin (10, 196);
                lf.drawTooltip (g, tip, tipBounds.getWidth(), tipBounds.getHeight());
            }

            // A local bubble with a fixed content size, present only so drawBubble has a component
            // to paint for; its own content is empty and the value text is drawn separately below.
            struct Bubble : juce::BubbleComponent
            {
                void getContentSize (int& w, int& h) override   { w = 40; h = 14; }
                void paintContent (juce::Graphics&, int, int) override {}
            } bubble;
            bubble.setLookAndFeel (&lf);
            const juce::Rectangle<float> body (320.0f, 196.0f, 64.0f, 22.0f);
            // The tip at (352, 224) is centred under the body, since 320 + 64 / 2 = 352, and sits
            // 6 pixels below its bottom edge at 218.
            lf.drawBubble (g, bubble, { 352.0f, 224.0f }, body);
            g.setColour (painting::bubbleTextColour());
            g.setFont (lf.getSliderPopupFont (unipolar));
            g.drawText ("-12.5", body, juce::Justification::centred);
            // Detaches the look and feel before the bubble is destroyed at the end of the
            // function.
            bubble.setLookAndFeel (nullptr);

            juce::ScrollBar bar (true);
            bar.setLookAndFeel (&lf);
            {
                juce::Graphics::ScopedSaveState state (g);
                g.setOrigin (400, 190);
                // Draws the first bar with its thumb at 20 and size 30. setOrigin is relative, so
                // the second bar lands 14 pixels right at (414, 190), with its thumb at 40 and the
                // mouse over it.
                lf.drawScrollbar (g, bar, 0, 0, 10, 90, true, 20, 30, false, false);
                g.setOrigin (14, 0);
                lf.drawScrollbar (g, bar, 0, 0, 10, 90, true, 40, 30, true, false);
            }
            bar.setLookAndFeel (nullptr);

            {
                juce::Graphics::ScopedSaveState state (g);
                // Puts the 16 by 16 resizer in the sheet's bottom-right corner.
                g.setOrigin (getWidth() - 16, getHeight() - 16);
                lf.drawCornerResizer (g, 16, 16, false, false);
            }

            {
                juce::Graphics::ScopedSaveState state (g);
                g.setOrigin (440, 190);
                // Fills the menu colour first, because the section header is drawn on top of the
                // menu's background.
                g.setColour (lf.findColour (juce::PopupMenu::backgroundColourId));
                g.fillRect (0, 0, 110, 24);
                lf.drawPopupMenuSectionHeader (g, { 0, 0, 110, 24 }, "Organs");
            }
        }

        juce::Slider unipolar, bipolar, disabledKnob, skirted, narrowBox;
        ModulatedDial modulated;
        juce::TextButton keyboard, perform, syncOff, syncOn, compact, disabledKey, plain;
        juce::ComboBox narrowCombo, wideCombo, disabledCombo;
        juce::Label caption, disabledCaption;
        juce::TextEditor editor;
    };

    /** The menu headings on, as the editor switches them, for one scope. */
    struct EditorHeadings
    {
        // Keeps the flag's previous value and switches it on; the destructor writes the kept value
        // back through the same reference.
        EditorHeadings() : saved (ui::familyMenuHeadingsEverywhere())   { ui::familyMenuHeadingsEverywhere() = true; }
        ~EditorHeadings()   { ui::familyMenuHeadingsEverywhere() = saved; }
        const bool saved;
    };
}

TEST (PainterGallery, EveryControlInEveryTheme)
{
    // As the application has it: the shared look and feel is the framework's default
    // (captions and fields in the embedded faces), refilled after each theme change.
    juce::SharedResourcePointer<ui::DefaultLookAndFeel> shared;
    // Stays alive for the whole loop, so every theme is painted with the headings on.
    EditorHeadings headings;

    for (auto theme : { ThemeName::Night, ThemeName::Panel, ThemeName::Vintage })
    {
        Themed themed (theme);
        // Themed has just switched the theme, so the shared default look and feel is refilled from
        // the palette now in effect.
        shared->lookAndFeel.applyPalette();
        Sheet sheet;
        sheet.setLookAndFeel (&themed.lookAndFeel);
        // Lays the children out again just before rendering, using the bounds that were set in the
        // constructor.
        sheet.resized();

        const auto image = uitest::render (sheet);
        uitest::savePng (image, juce::String ("gallery-") + paintertest::nameOf (theme));
        sheet.setLookAndFeel (nullptr);

        // The field's text, set before the sheet took its look and feel, wears the field's colour.
        const auto field = image.getClippedImage (sheet.editor.getBounds());
        const auto fieldInk = themed.lookAndFeel.findColour (juce::TextEditor::textColourId);
        // More than 10 pixels must be within 40 of the field's ink, and no pixel may be within 30
        // of white.
        EXPECT_GT (paintertest::countColour (field, field.getBounds(), fieldInk, 40), 10) << paintertest::nameOf (theme);
        EXPECT_EQ (paintertest::countColour (field, field.getBounds(), juce::Colours::white, 30), 0) << paintertest::nameOf (theme);

        // Something of every row was painted over the window colour.
        const auto window = ui::palette().windowColour;
        // In each row, the pixels that differ from the window colour (tolerance 2) must outnumber
        // the row's width. For the key row, 480 × 24 = 11520 pixels, so more than 480 of them must
        // be painted.
        for (auto row : { juce::Rectangle<int> (10, 10, 440, 80), { 10, 100, 480, 24 }, { 10, 136, 430, 22 }, { 10, 196, 540, 90 } })
            EXPECT_GT (row.getWidth() * row.getHeight() - paintertest::countColour (image, row, window, 2), row.getWidth())
                << paintertest::nameOf (theme) << " " << row.toString();
    }
}

TEST (PainterGallery, OpenComboBoxMenuWithSections)
{
    juce::SharedResourcePointer<ui::DefaultLookAndFeel> shared;
    EditorHeadings headings;
    uitest::ignoreXErrors();

    for (auto theme : { ThemeName::Night, ThemeName::Panel, ThemeName::Vintage })
    {
        Themed themed (theme);
        shared->lookAndFeel.applyPalette();
        juce::Component window;
        window.setLookAndFeel (&themed.lookAndFeel);
        // The window is placed at screen position 100, 100 once it is added to the desktop.
        window.setBounds (100, 100, 300, 120);

        juce::ComboBox box;
        box.addSectionHeading ("Basic shapes");
        box.addItemList ({ "Basic", "Pulse", "Bright" }, 1);
        box.addSectionHeading ("Organs");
        // The IDs continue from 4 after the first list's 1 to 3, so they stay unique; ID 2 selects
        // "Pulse".
        box.addItemList ({ "Tonewheel 888", "Drawbar Sweep" }, 4);
        box.setSelectedId (2, juce::dontSendNotification);
        box.setBounds (20, 20, 160, 24);
        window.addAndMakeVisible (box);
        window.addToDesktop (0);
        window.setVisible (true);

        // Taken at once: without a window manager the process never holds the focus,
        // and an open menu closes itself when its process loses the foreground.
        box.showPopup();

        // Takes the last visible desktop component other than the window as the open menu.
        juce::Component* menu = nullptr;
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (auto* c = juce::Desktop::getInstance().getComponent (i); c != &window && c->isVisible())
                menu = c;

        // If no menu appears, the whole test stops here and the remaining themes are not tried.
        ASSERT_NE (menu, nullptr) << paintertest::nameOf (theme);
        const auto image = uitest::render (*menu);
        uitest::savePng (image, juce::String ("menu-open-") + paintertest::nameOf (theme));

        // The menu's background is the theme's menu colour, and its headings are engraved with a rule.
        const auto background = themed.lookAndFeel.findColour (juce::PopupMenu::backgroundColourId);
        // More than a third of the menu's pixels must match its background within a tolerance of
        // 2.
        EXPECT_GT (paintertest::countColour (image, image.getBounds(), background, 2), image.getWidth() * image.getHeight() / 3);
        // In Vintage the headings are expected in the palette's screen text colour rather than the
        // look and feel's header text colour.
        const auto heading = theme == ThemeName::Vintage ? ui::palette().screenTextColour
                                                         : themed.lookAndFeel.findColour (juce::PopupMenu::headerTextColourId);
        EXPECT_GT (paintertest::countColour (image, image.getBounds(), heading, 30), 20) << paintertest::nameOf (theme);

        // Closes the menu and runs messages for 100 ms, so the menu has gone before its window
        // leaves the desktop.
        juce::PopupMenu::dismissAllActiveMenus();
        paintertest::pumpMessages (100);
        window.removeFromDesktop();
        window.setLookAndFeel (nullptr);
    }
}

TEST (PainterRobustness, ZeroSizedTinyAndOddInputsPaintSafely)
{
    // Headings in the toolkit's style, as the editor has them (the framework's own heading
    // asserts on areas narrower than 16 pixels, which its menus never give it).
    EditorHeadings headings;
    // The sizes include an empty area, a single pixel, and strips one or two pixels thick in
    // either direction.
    const int sizes[][2] { { 0, 0 }, { 1, 1 }, { 2, 3 }, { 5, 5 }, { 9, 4 }, { 12, 12 }, { 3, 40 }, { 60, 2 } };

    for (auto theme : { ThemeName::Night, ThemeName::Panel, ThemeName::Vintage })
        for (auto [w, h] : sizes)
        {
            Themed themed (theme);
            auto& lf = themed.lookAndFeel;
            SCOPED_TRACE (juce::String (paintertest::nameOf (theme)) + " " + juce::String (w) + " x " + juce::String (h));

            // The image is at least 1 by 1, but every painter below still receives the raw w and
            // h, including 0.
            juce::Image image (juce::Image::ARGB, juce::jmax (w, 1), juce::jmax (h, 1), true);
            juce::Graphics g (image);

            // Knobs, with live values beyond their range.
            juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);
            slider.setLookAndFeel (&lf);
            // The value box is as large as the whole area, so at 0 by 0 it is empty.
            slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, w, h);
            slider.setRange (-1.0, 1.0);
            // Gives the skirt property a string where the sheet stores an integer colour.
            slider.getProperties().set (ui::skirtColourProperty, "not a colour");
            // Passes angles from 1.2π to 2.8π; the range runs past 2π.
            lf.drawRotarySlider (g, 0, 0, w, h, 0.5f, 1.2f * pi, 2.8f * pi, slider);
            // Passes a position of 1.5 and modulation figures outside the 0 to 1 range, one of
            // them negative.
            painting::drawKnob (g, 0, 0, w, h, 1.5f, 1.2f * pi, 2.8f * pi, slider, painting::LiveModulation { 1.3f, -0.5f, 2.0f });

            // For every size, including 0 by 0, none of the knob's radii or tick and pointer
            // distances may come out negative.
            const auto k = painting::knobGeometry (0, 0, w, h, theme == ThemeName::Vintage);
            for (auto r : { k.radius, k.trackRadius, k.capRadius, k.pointerFrom, k.pointerTo, k.tickTo, k.minorTickFrom })
                EXPECT_GE (r, 0.0f);

            // The value box and any label, empty or not, edited or not.
            if (auto* box = paintertest::childLabel (slider))
            {
                // The slider's value label is drawn once with its text and once after the text is
                // cleared.
                box->setSize (w, h);
                lf.drawLabel (g, *box);
                box->setText ({}, juce::dontSendNotification);
                lf.drawLabel (g, *box);
            }

            juce::Label label ({}, {});
            label.setSize (w, h);
            lf.drawLabel (g, label);
            label.setEnabled (false);
            lf.drawLabel (g, label);

            // Combo boxes, with short names of the wrong kind.
            for (auto names : { juce::var ("Divide-Down Mellow"), juce::var (7), stringList ({ "Basic" }) })
            {
                // The short-names property gets three shapes in turn: a plain string, an integer
                // and a one-element array.
                juce::ComboBox combo;
                combo.setLookAndFeel (&lf);
                combo.addItem ("Basic", 1);
                combo.setSelectedId (1, juce::dontSendNotification);
                combo.getProperties().set (ui::shortNamesProperty, names);
                combo.setSize (w, h);
                // Even widths give enabled combo boxes and odd widths disabled ones, so both
                // states are painted across the sizes.
                combo.setEnabled (w % 2 == 0);

                auto* text = paintertest::childLabel (combo);
                ASSERT_NE (text, nullptr);
                EXPECT_GE (text->getWidth(), 0);
                EXPECT_GE (text->getHeight(), 0);
                // Passes a zero-sized button area.
                lf.drawComboBox (g, w, h, false, 0, 0, 0, 0, combo);
                lf.drawLabel (g, *text);
                combo.setLookAndFeel (nullptr);
            }

            // Text fields.
            juce::TextEditor editor;
            editor.setSize (w, h);
            lf.fillTextEditorBackground (g, w, h, editor);
            lf.drawTextEditorOutline (g, w, h, editor);

            // Keys with and without captions, latching and lit, enabled or not.
            for (auto caption : { "", "Sync", "A very long caption indeed" })
            {
                // The empty, short and long captions are each painted as a lit latching key.
                juce::TextButton key (caption);
                key.setSize (w, h);
                key.setClickingTogglesState (true);
                key.setToggleState (true, juce::dontSendNotification);
                // Even heights give enabled keys and odd heights disabled ones.
                key.setEnabled (h % 2 == 0);
                lf.drawButtonBackground (g, key, juce::Colours::grey, true, false);
                lf.drawButtonText (g, key, false, true);

                const auto layout = painting::keyLayout (key, true);
                EXPECT_GE (layout.textArea.getWidth(), 0);
                EXPECT_GE (layout.textArea.getHeight(), 0);
                EXPECT_GE (layout.lamp.getWidth(), 0.0f);
            }

            // Tooltips, bubbles, headings, scroll bars and the resizer.
            const auto tip = lf.getTooltipBounds ({}, { w, h }, { 0, 0, w, h });
            EXPECT_GE (tip.getWidth(), 0);
            EXPECT_GE (tip.getHeight(), 0);
            lf.drawTooltip (g, {}, w, h);
            lf.drawTooltip (g, "Tip", w, h);

            struct Bubble : juce::BubbleComponent
            {
                // Reports zero content size, so drawBubble is asked to paint around nothing.
                void getContentSize (int& cw, int& ch) override   { cw = 0; ch = 0; }
                void paintContent (juce::Graphics&, int, int) override {}
            } bubble;
            bubble.setLookAndFeel (&lf);
            lf.drawBubble (g, bubble, {}, { 0.0f, 0.0f, (float) w, (float) h });
            bubble.setLookAndFeel (nullptr);

            // Headings with empty and non-empty text on areas down to 0 wide; EditorHeadings keeps
            // these on the toolkit-style path.
            lf.drawPopupMenuSectionHeader (g, { 0, 0, w, h }, {});
            lf.drawPopupMenuSectionHeader (g, { 0, 0, w, h }, "Organs");

            juce::ScrollBar bar (true);
            // Thumb sizes of 0, 1 and 2 and the full height are each drawn vertically and
            // horizontally, with the mouse over it and then pressed.
            for (auto thumb : { 0, 1, 2, h })
            {
                lf.drawScrollbar (g, bar, 0, 0, w, h, true, 0, thumb, true, false);
                lf.drawScrollbar (g, bar, 0, 0, w, h, false, 0, thumb, false, true);
            }

            lf.drawCornerResizer (g, w, h, true, false);
            // Detaches the slider from the look and feel before Themed is destroyed at the end of
            // the iteration.
            slider.setLookAndFeel (nullptr);
        }
}
