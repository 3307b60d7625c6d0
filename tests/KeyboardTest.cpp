/*
 * Checks the themed piano keyboard widget against the framework's MIDI keyboard and against its
 * own rules for where labels go. renderKeyboard draws either keyboard over one shared
 * MidiKeyboardState that has notes held, with the same layout for both. A pixel comparison then
 * shows only where the drawing itself differs. ThemeScope switches the palette for each block of
 * checks. The Vintage test draws single keys and octave buttons into small images to check each
 * state's colours, then renders the whole keyboard and saves it.
 */
#include "UiTestSupport.h"

using ui::ThemeName;

namespace
{
    /** Two keyboards over one state with notes held, laid out alike. */
    template <typename KeyboardType>
    juce::Image renderKeyboard (juce::MidiKeyboardState& state, juce::LookAndFeel& lookAndFeel)
    {
        // Built through the two-argument constructor so the one template serves both the framework
        // component and ToolkitKeyboard, which accepts the orientation and drops it.
        KeyboardType keyboard (state, juce::MidiKeyboardComponent::horizontalKeyboard);
        keyboard.setLookAndFeel (&lookAndFeel);
        // With 24 px keys starting at note 48, the first white key covers x 0 to 24, which is the
        // strip the first test compares on its own.
        keyboard.setKeyWidth (24.0f);
        keyboard.setSize (600, 80);              // narrower than the range: the octave buttons show
        keyboard.setLowestVisibleKey (48);
        const auto image = uitest::render (keyboard);
        // Clears the pointer before the keyboard is destroyed, so no reference remains to a look
        // and feel the caller owns.
        keyboard.setLookAndFeel (nullptr);
        return image;
    }

    /** ui::Keyboard takes only the state; this gives it the framework's signature. */
    struct ToolkitKeyboard : ui::Keyboard
    {
        // Only the state reaches ui::Keyboard; the orientation argument is discarded.
        ToolkitKeyboard (juce::MidiKeyboardState& s, juce::MidiKeyboardComponent::Orientation) : ui::Keyboard (s) {}
    };

    // Presses each note on channel 1 at velocity 0.8; the notes stay down in the state, so every
    // later render of that state shows them held.
    void hold (juce::MidiKeyboardState& state, std::initializer_list<int> notes)
    {
        for (int n : notes)
            state.noteOn (1, n, 0.8f);
    }
}

TEST (Keyboard, NightAndPanelDrawExactlyAsTheFramework)
{
    // SharedResourcePointer creates the default look and feel on first use and keeps it alive
    // until the last pointer to it goes, which here is the end of the test.
    juce::SharedResourcePointer<ui::DefaultLookAndFeel> shared;
    juce::MidiKeyboardState state;
    // Notes 48 and 64 are white keys and 61 and 70 are black, so held drawing of both kinds enters
    // the comparison.
    hold (state, { 48, 61, 64, 70 });

    for (auto theme : { ThemeName::Night, ThemeName::Panel })
    {
        // The look and feel is constructed after the scope, so it exists only while this
        // iteration's theme is active.
        uitest::ThemeScope scope (theme, true);
        ui::PanelLookAndFeel lookAndFeel;

        const auto ours = renderKeyboard<ToolkitKeyboard> (state, lookAndFeel);
        const auto theirs = renderKeyboard<juce::MidiKeyboardComponent> (state, lookAndFeel);
        uitest::savePng (ours, theme == ThemeName::Night ? "keyboard-night" : "keyboard-panel");

        // The same pixels, but for the first key: the octave button covers its left half,
        // where the framework's "C2" loses its C; here the label stands whole right of it.
        const juce::Rectangle<int> firstKey (0, 0, 24, 80);
        // Drops the first 24 px, the width of the first key, and keeps x 24 to 600.
        const auto outside = [&] (const juce::Image& image) { return image.getClippedImage ({ 24, 0, 576, 80 }); };
        EXPECT_TRUE (uitest::sameImage (outside (ours), outside (theirs)));
        EXPECT_FALSE (uitest::sameImage (ours.getClippedImage (firstKey), theirs.getClippedImage (firstKey)));
        // Guards against a comparison that passes on empty images: the rendered keyboard must hold
        // some pixel unlike its top-left corner.
        EXPECT_NE (uitest::whereNotColour (ours, ours.getPixelAt (0, 0), 0), juce::Rectangle<int>());
    }
}

TEST (Keyboard, NoLabelIsCutByAnOctaveButton)
{
    juce::SharedResourcePointer<ui::DefaultLookAndFeel> shared;
    juce::MidiKeyboardState state;

    // Runs every theme with two key widths and three lowest keys; 48 and 36 start on a C and 52
    // does not, which decides whether the left-button check at the end runs.
    for (const auto& [theme, name] : uitest::allThemes)
        for (auto keyWidth : { 24.0f, 16.0f })
            for (auto lowest : { 48, 36, 52 })
            {
                SCOPED_TRACE (juce::String (name) + ", keys " + juce::String (keyWidth) + " px, from " + juce::String (lowest));
                uitest::ThemeScope scope (theme, true);
                ui::Keyboard keyboard (state);
                keyboard.setKeyWidth (keyWidth);
                keyboard.setSize (600, 80);
                keyboard.setLowestVisibleKey (lowest);

                const auto buttons = keyboard.octaveButtonAreas();
                // Without octave buttons the overlap checks below would pass trivially, so the
                // test stops here.
                ASSERT_FALSE (buttons.empty());

                // Steps through every C from note 0 to note 120, the notes that carry labels.
                for (int note = 0; note < 128; note += 12)
                {
                    const auto area = keyboard.labelArea (note);

                    // Skips Cs with no label and Cs whose key lies wholly outside the 600 x 80
                    // bounds.
                    if (area.isEmpty() || ! keyboard.getLocalBounds().toFloat().intersects (keyboard.getRectangleForKey (note)))
                        continue;

                    EXPECT_TRUE (keyboard.getLocalBounds().toFloat().contains (area)) << note << " " << area.toString();
                    for (const auto& button : buttons)
                        EXPECT_FALSE (area.intersects (button)) << note << " " << area.toString() << " under " << button.toString();
                }

                // The key under the left button: its label beside the button when it fits there.
                if (lowest % 12 == 0)
                {
                    const auto beside = keyboard.labelArea (lowest);
                    // A label beside the button exists exactly when the key is at least 20 px
                    // wide: it is present at 24 px and empty at 16 px.
                    EXPECT_EQ (beside.isEmpty(), keyWidth < 20.0f) << beside.toString();
                    // The key's own text is empty because its label is drawn beside the button
                    // instead; the next C keeps the framework's name, with sharps and middle C in
                    // octave 3.
                    EXPECT_TRUE (keyboard.getWhiteNoteText (lowest).isEmpty());
                    EXPECT_EQ (keyboard.getWhiteNoteText (lowest + 12), juce::MidiMessage::getMidiNoteName (lowest + 12, true, true, 3));
                }
            }
}

TEST (Keyboard, VintageKeysAndOctaveButtons)
{
    uitest::ThemeScope scope (ThemeName::Vintage, true);
    const auto& p = ui::palette();
    const auto ink = p.slot (0);
    juce::MidiKeyboardState state;
    ui::Keyboard keyboard (state);

    // White keys: down wins over hovered; the ink line on the left edge.
    struct WhiteCase { bool down, over; juce::Colour fill; };
    for (const auto& c : { WhiteCase { true, true, p.slot (35) }, WhiteCase { true, false, p.slot (35) },
                           WhiteCase { false, true, p.slot (33).brighter (0.15f) }, WhiteCase { false, false, p.slot (33) } })
    {
        SCOPED_TRACE (juce::String ("down ") + (c.down ? "yes" : "no") + ", over " + (c.over ? "yes" : "no"));
        const auto image = uitest::render (24, 80, [&] (juce::Graphics& g)
        {
            keyboard.drawWhiteNote (62, g, { 0.0f, 0.0f, 24.0f, 80.0f }, c.down, c.over, juce::Colours::red, juce::Colours::red);
        });

        EXPECT_TRUE (uitest::pixelIs (image, 0, 40, ink, 0));
        EXPECT_EQ (uitest::whereNotColour (image.getClippedImage ({ 1, 0, 23, 80 }), c.fill, 0), juce::Rectangle<int>());
    }

    // A C carries its name at the bottom in the key ink colour; other white keys carry none.
    const auto labelled = uitest::render (24, 80, [&] (juce::Graphics& g)
    {
        keyboard.drawWhiteNote (60, g, { 0.0f, 0.0f, 24.0f, 80.0f }, false, false, {}, {});
    });
    const auto label = uitest::whereNotColour (labelled.getClippedImage ({ 1, 0, 23, 80 }), p.slot (33), 0);
    EXPECT_GE (label.getY(), 55);
    EXPECT_LE (label.getBottom(), 78);
    EXPECT_FALSE (uitest::whereColourLies (labelled, p.slot (36), 30).isEmpty());

    // Black keys.
    struct BlackCase { bool down, over; juce::Colour fill; };
    for (const auto& c : { BlackCase { true, true, p.slot (35).darker (0.35f) }, BlackCase { false, true, ink.brighter (0.25f) },
                           BlackCase { false, false, ink } })
    {
        const auto image = uitest::render (14, 50, [&] (juce::Graphics& g)
        {
            keyboard.drawBlackNote (61, g, { 0.0f, 0.0f, 14.0f, 50.0f }, c.down, c.over, juce::Colours::red);
        });
        EXPECT_EQ (uitest::whereNotColour (image, c.fill, 0), juce::Rectangle<int>());
    }

    // Octave buttons: arrow size min(0.3 w, 5), pointing right for up.
    struct ButtonCase { int w; bool over, pressed, up; juce::Colour face; int inside, outside; };
    const ButtonCase buttons[] {
        { 10, false, false, true,  p.slot (34),                  3, 9 },    // a = 3: from x 2 to the tip at 8
        { 10, true,  false, false, p.slot (34).brighter (0.08f), 6, 0 },    // left: tip at 2, base at 8
        { 30, true,  true,  true,  p.slot (34).darker (0.05f),  12, 21 },   // a = 5: from x 10 to the tip at 20
    };

    for (const auto& b : buttons)
    {
        SCOPED_TRACE (b.w);
        const auto image = uitest::render (b.w, 20, [&] (juce::Graphics& g)
        {
            keyboard.drawUpDownButton (g, b.w, 20, b.over, b.pressed, b.up);
        });

        EXPECT_TRUE (uitest::pixelIs (image, b.inside, 10, p.slot (36), 0));
        EXPECT_TRUE (uitest::pixelIs (image, b.outside, 10, b.face, 0));
        EXPECT_TRUE (uitest::pixelIs (image, b.inside, 2, b.face, 0));
    }

    // The whole keyboard, with keys held.
    hold (state, { 48, 61, 64, 70 });
    keyboard.setKeyWidth (24.0f);
    keyboard.setSize (600, 80);
    keyboard.setLowestVisibleKey (48);
    const auto image = uitest::render (keyboard);
    uitest::savePng (image, "keyboard-vintage");
    EXPECT_FALSE (uitest::whereColourLies (image, p.slot (35), 0).isEmpty());
    EXPECT_FALSE (uitest::whereColourLies (image, p.slot (35).darker (0.35f), 0).isEmpty());
    EXPECT_FALSE (uitest::whereColourLies (image, p.slot (34), 0).isEmpty());
}
