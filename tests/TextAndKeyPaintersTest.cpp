/*
 * Checks how the panel's look and feel draws label text and text-button keys under each theme. It
 * covers combo-box short-name swapping, the dimming share for disabled components, slider value
 * boxes and text editors drawn as LCDs, and key caption fonts, layouts, caps and lamps. Three
 * small fixtures attach a PanelLookAndFeel, held by a Themed object, to a combo box, rotary slider
 * or text button, and detach it again in their destructors. Most checks render the component to an
 * image and compare single pixels or colour counts with palette slots. A few call painting helpers
 * such as shownText, disabledShare and keyLayout directly.
 */
#include "PainterTestSupport.h"

using ui::ThemeName;
using paintertest::Themed;
namespace painting = ui::painting;

namespace
{
    // Builds a var holding an array of strings, the form the shortNames property takes in these
    // tests. Each C string is turned into a juce::String, so the var holds text rather than a
    // pointer.
    juce::var stringList (std::initializer_list<const char*> items)
    {
        juce::Array<juce::var> list;
        for (auto* item : items)
            list.add (juce::String (item));
        return list;
    }

    /** A combo box showing one item, with a "shortNames" value unless it is void. */
    struct ShowingBox
    {
        // Item id 1 is selected without notification, so no listener runs. The shortNames property
        // is written only for a non-void value, so the "no property" case really has none. The box
        // is always 22 high; its width defaults to 140.
        ShowingBox (ui::PanelLookAndFeel& lookAndFeel, const juce::String& item, const juce::var& shortNames, int width = 140)
        {
            box.setLookAndFeel (&lookAndFeel);
            box.addItem (item, 1);
            box.setSelectedId (1, juce::dontSendNotification);

            if (! shortNames.isVoid())
                box.getProperties().set (ui::shortNamesProperty, shortNames);

            box.setSize (width, 22);
        }

        // The look and feel lives in the caller's Themed object and outlives this fixture, so the
        // box drops its reference to it before the box is destroyed.
        ~ShowingBox()   { box.setLookAndFeel (nullptr); }

        // The combo box's own child label, the component whose text painting::shownText reads.
        juce::Label& label()   { return *paintertest::childLabel (box); }

        juce::ComboBox box;
    };

    /** A rotary slider with its value box below, showing "0". */
    struct DialWithBox
    {
        // A range of 0 to 10 in steps of 1 with value 0 makes the box print "0". The slider is
        // always 80 by 100, while the box size can vary; tests read the box's bounds back rather
        // than assuming them.
        explicit DialWithBox (ui::PanelLookAndFeel& lookAndFeel, int boxWidth = 80, int boxHeight = 20)
        {
            slider.setLookAndFeel (&lookAndFeel);
            slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
            slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, boxWidth, boxHeight);
            slider.setRange (0.0, 10.0, 1.0);
            slider.setValue (0.0, juce::dontSendNotification);
            slider.setSize (80, 100);
        }

        ~DialWithBox()   { slider.setLookAndFeel (nullptr); }

        // The slider's value box label, whose bounds tell the tests where the box was painted.
        juce::Label& box()   { return *paintertest::childLabel (slider); }

        juce::Slider slider;
    };

    /** A text button as the panel makes them. */
    struct Key
    {
        // The caption is set as given; width and height may be zero or tiny, as the layout cases
        // need.
        Key (ui::PanelLookAndFeel& lookAndFeel, const juce::String& caption, int w, int h)
        {
            button.setLookAndFeel (&lookAndFeel);
            button.setButtonText (caption);
            button.setSize (w, h);
        }

        ~Key()   { button.setLookAndFeel (nullptr); }

        juce::TextButton button;
    };
}

//==============================================================================
TEST (LabelPainter, ShortNamesReplaceExactLongNamesInTurn)
{
    Themed night (ThemeName::Night);

    // A list of non-string vars: the cases show such entries never match, even when the item reads
    // "5".
    juce::Array<juce::var> numbers { 5, 6 };
    const auto wavetables = stringList ({ "Divide-Down Mellow", "Div-Dn Mellow", "Tonewheel 888", "Tonewhl 888" });

    struct Case { const char* what; juce::var names; const char* item; const char* shown; };
    // The cases show the rules. The list is read as pairs of long and short name. Only an exact,
    // case-sensitive match of the whole item is swapped. The swapped text is matched again against
    // later pairs, so X,Y,Y,Z turns X into Z, while Y,Z,X,Y turns X only into Y because the X pair
    // comes after the Y pair. An unpaired last entry is ignored. A single string, a number,
    // numbers in a list, an empty list or no property all leave the item as it is.
    const Case cases[] {
        { "a long name",               wavetables,                            "Divide-Down Mellow",  "Div-Dn Mellow" },
        { "the second pair",           wavetables,                            "Tonewheel 888",       "Tonewhl 888" },
        { "any other item",            wavetables,                            "Basic",               "Basic" },
        { "lower case",                wavetables,                            "divide-down mellow",  "divide-down mellow" },
        { "a longer text",             wavetables,                            "Divide-Down Mellow ", "Divide-Down Mellow " },
        { "part of a name",            wavetables,                            "Divide-Down",         "Divide-Down" },
        { "X to Y to Z",               stringList ({ "X", "Y", "Y", "Z" }),   "X",                   "Z" },
        { "pairs in their order",      stringList ({ "Y", "Z", "X", "Y" }),   "X",                   "Y" },
        { "odd tail ignored",          stringList ({ "A", "B", "C" }),        "C",                   "C" },
        { "pair before an odd tail",   stringList ({ "A", "B", "C" }),        "A",                   "B" },
        { "a single string",           juce::var ("Divide-Down Mellow"),      "Divide-Down Mellow",  "Divide-Down Mellow" },
        { "a number",                  juce::var (5),                         "5",                   "5" },
        { "numbers in the list",       juce::var (numbers),                   "5",                   "5" },
        { "an empty list",             juce::var (juce::Array<juce::var>()),  "Basic",               "Basic" },
        { "no property",               juce::var(),                           "Divide-Down Mellow",  "Divide-Down Mellow" },
    };

    for (const auto& c : cases)
    {
        ShowingBox showing (night.lookAndFeel, c.item, c.names);
        // The expected text is wrapped in juce::String so the comparison and its printed failure
        // are between two strings, not a string and a pointer.
        EXPECT_EQ (painting::shownText (showing.label()), juce::String (c.shown)) << c.what;
    }

    // A label of no combo box always shows its own text.
    juce::Label plain ({}, "Divide-Down Mellow");
    // This label has no combo-box parent, so there is no shortNames property for it to consult.
    EXPECT_EQ (painting::shownText (plain), "Divide-Down Mellow");
}

TEST (LabelPainter, ShortNameIsDrawnAsIfItWereTheItem)
{
    const auto names = stringList ({ "Divide-Down Mellow", "Div-Dn Mellow" });

    for (auto theme : { ThemeName::Night, ThemeName::Panel, ThemeName::Vintage })
        for (auto enabled : { true, false })
        {
            Themed themed (theme);
            ShowingBox swapped (themed.lookAndFeel, "Divide-Down Mellow", names);
            // The braces give a void var, so literal and unnamed get no shortNames property at
            // all.
            ShowingBox literal (themed.lookAndFeel, "Div-Dn Mellow", {});
            swapped.box.setEnabled (enabled);
            literal.box.setEnabled (enabled);

            // A swapped box must render pixel for pixel like one whose item literally is the short
            // name, in every theme and in both enabled states. An unswapped long name must render
            // differently, which shows the swap reaches the painter and not only shownText.
            const auto image = uitest::render (swapped.box);
            EXPECT_TRUE (uitest::sameImage (image, uitest::render (literal.box)))
                << paintertest::nameOf (theme) << (enabled ? " enabled" : " disabled");
            ShowingBox unnamed (themed.lookAndFeel, "Divide-Down Mellow", {});
            unnamed.box.setEnabled (enabled);
            EXPECT_FALSE (uitest::sameImage (image, uitest::render (unnamed.box)));
        }
}

TEST (LabelPainter, DisabledShareFollowsThePaletteAndTranslucentAncestors)
{
    struct Case { const char* what; bool hook, selfEnabled, parentEnabled; float parentAlpha, ownAlpha, fallback, share; };
    // disabledShare gives 1 while both child and parent are enabled, whatever their alpha. A
    // disabled child, or a child under a disabled parent, gets the palette's share (0.5) when the
    // Vintage hook is on, or the caller's fallback when it is off. With the hook on, an alpha
    // below 1 on the child or its parent returns 1 instead. Without the hook, a translucent parent
    // still yields the fallback.
    const Case cases[] {
        { "enabled",                              true,  true,  true,  1.0f, 1.0f, 0.4f,  1.0f },
        { "enabled under a translucent parent",   true,  true,  true,  0.8f, 1.0f, 0.4f,  1.0f },
        { "disabled, palette share",              true,  false, true,  1.0f, 1.0f, 0.4f,  0.5f },
        { "disabled through its parent",          true,  true,  false, 1.0f, 1.0f, 0.4f,  0.5f },
        { "no palette share: fallback",           false, false, true,  1.0f, 1.0f, 0.4f,  0.4f },
        { "no palette share: another fallback",   false, false, true,  1.0f, 1.0f, 0.25f, 0.25f },
        { "under a parent at alpha 0.8",          true,  false, true,  0.8f, 1.0f, 0.4f,  1.0f },
        { "itself at alpha 0.5",                  true,  false, true,  1.0f, 0.5f, 0.4f,  1.0f },
        { "translucent parent, no palette share", false, false, true,  0.8f, 1.0f, 0.4f,  0.4f },
    };

    for (const auto& c : cases)
    {
        // The hook flag decides whether Vintage's palette carries a disabled share; the Palette
        // tests show disabledAlpha as 0.5 with the hook and 0 without it.
        uitest::ThemeScope scope (ThemeName::Vintage, c.hook);
        juce::Component parent, child;
        // The parent link is what lets the parent's disabled state and alpha reach the child;
        // addChildComponent leaves the child hidden.
        parent.addChildComponent (child);
        parent.setEnabled (c.parentEnabled);
        parent.setAlpha (c.parentAlpha);
        child.setEnabled (c.selfEnabled);
        child.setAlpha (c.ownAlpha);

        EXPECT_FLOAT_EQ (painting::disabledShare (child, c.fallback), c.share) << c.what;
    }
}

TEST (LabelPainter, SliderValueBoxIsAnLcdInVintageAndAWellElsewhere)
{
    struct Case { ThemeName theme; int glassSlot; bool bezel; int inkSlot; };
    for (auto c : { Case { ThemeName::Vintage, 39, true, 40 }, Case { ThemeName::Night, 2, false, 6 }, Case { ThemeName::Panel, 2, false, 6 } })
    {
        Themed themed (c.theme);
        DialWithBox dial (themed.lookAndFeel);
        const auto image = uitest::render (dial.slider);
        // The rendering is saved under a per-theme name so a failure can be inspected; no
        // assertion reads the file.
        uitest::savePng (image, juce::String ("value-box-") + paintertest::nameOf (c.theme));

        const auto box = dial.box().getBounds();
        const auto& p = ui::palette();
        const auto mid = box.getCentreY();
        SCOPED_TRACE (paintertest::nameOf (c.theme));

        // On the box's centre row, 4 px in from the left edge must be the glass slot. The left
        // edge itself must be the bezel colour only in Vintage. More than 3 pixels within 40 of
        // the ink slot show that the "0" was printed.
        EXPECT_TRUE (uitest::pixelIs (image, box.getX() + 4, mid, p.slot (c.glassSlot)));
        EXPECT_EQ (uitest::near (image.getPixelAt (box.getX(), mid), p.bezelColour), c.bezel);
        EXPECT_GT (paintertest::countColour (image, box, p.slot (c.inkSlot), 40), 3);
    }

    // A disabled box prints at the palette's share, else at 0.4, and enabled at full ink.
    auto inkPeak = [] (bool hook, bool enabled)
    {
        Themed themed (ThemeName::Vintage, hook);
        DialWithBox dial (themed.lookAndFeel);
        dial.slider.setEnabled (enabled);
        // Each reading renders a fresh dial in Vintage and takes paintertest::peakChannel over the
        // value box for channel index 1.
        return paintertest::peakChannel (uitest::render (dial.slider), dial.box().getBounds(), 1);
    };

    // With the hook the disabled box uses the palette's 0.5 share, and without it the 0.4
    // fallback. The peaks must therefore fall as full, then half, then fallback, at least 40 and 8
    // apart.
    const auto full = inkPeak (true, true), half = inkPeak (true, false), fallback = inkPeak (false, false);
    EXPECT_GT (full, half + 40);
    EXPECT_GT (half, fallback + 8);
}

TEST (LabelPainter, LcdFieldsMakeEditorsAnLcdWithoutOutline)
{
    for (auto lcd : { true, false })
    {
        // Vintage stands for a palette with lcdFields on, Night for one with it off.
        Themed themed (lcd ? ThemeName::Vintage : ThemeName::Night);
        juce::TextEditor editor;
        editor.setLookAndFeel (&themed.lookAndFeel);
        editor.setSize (120, 24);
        const auto image = uitest::render (editor);
        // The look and feel is detached as soon as the image is taken, before the editor and the
        // Themed object go out of scope.
        editor.setLookAndFeel (nullptr);

        const auto& p = ui::palette();
        SCOPED_TRACE (lcd ? "lcd fields" : "framework fields");
        // A theme whose flag differs from the one expected would send the pixel checks down the
        // wrong branch, so this case stops here.
        ASSERT_EQ (p.lcdFields, lcd);

        if (lcd)
        {
            // With LCD fields, the middle of the editor is the LCD colour and its left edge on the
            // middle row is the bezel.
            EXPECT_TRUE (uitest::pixelIs (image, 60, 12, p.lcdColour));
            EXPECT_TRUE (uitest::pixelIs (image, 0, 12, p.bezelColour));
            // The bezel's rounded corner, where the framework's outline would be square.
            EXPECT_LT (image.getPixelAt (0, 0).getAlpha(), 0xc0);
        }
        else
        {
            // Otherwise the framework's screen fill shows inside, and its square outline reaches
            // even the corner pixel at 0, 0.
            EXPECT_TRUE (uitest::pixelIs (image, 60, 12, p.screenColour));
            EXPECT_TRUE (uitest::pixelIs (image, 0, 12, p.outlineColour));
            EXPECT_TRUE (uitest::pixelIs (image, 0, 0, p.outlineColour));
        }
    }
}

//==============================================================================
TEST (KeyPainter, CaptionFontByHeightAndTheme)
{
    // 0.6 of the height, never below the smallest legible height (13) in any theme nor
    // above 15.
    struct Case { ThemeName theme; int height; float size; };
    // Traced: 22 × 0.6 = 13.2 and 24 × 0.6 = 14.4 pass through unchanged. 20 × 0.6 = 12 and 19 ×
    // 0.6 = 11.4 rise to 13, as do heights 10 and 0. 25 × 0.6 = 15 is kept, and 40 × 0.6 = 24 is
    // held at 15.
    const Case cases[] {
        { ThemeName::Night,   20, 13.0f }, { ThemeName::Vintage, 20, 13.0f }, { ThemeName::Panel, 20, 13.0f },
        { ThemeName::Night,   25, 15.0f }, { ThemeName::Vintage, 25, 15.0f }, { ThemeName::Night, 40, 15.0f },
        { ThemeName::Night,   10, 13.0f }, { ThemeName::Vintage, 10, 13.0f }, { ThemeName::Vintage, 0, 13.0f },
        { ThemeName::Panel,   19, 13.0f }, { ThemeName::Night,   22, 13.2f }, { ThemeName::Panel, 24, 14.4f },
    };

    for (const auto& c : cases)
    {
        Themed themed (c.theme);
        Key key (themed.lookAndFeel, "Sync", 80, c.height);
        // The font is asked for with the same height the key was sized to.
        const auto font = themed.lookAndFeel.getTextButtonFont (key.button, c.height);

        EXPECT_FLOAT_EQ (font.getHeight(), c.size) << paintertest::nameOf (c.theme) << " " << c.height;
        // Kerning, typeface name and style are the same whatever the theme or height.
        EXPECT_FLOAT_EQ (font.getExtraKerningFactor(), 0.08f);
        EXPECT_TRUE (font.getTypefacePtr()->getName().contains ("Barlow Condensed"));
        EXPECT_TRUE (font.getTypefacePtr()->getStyle().contains ("SemiBold"));
    }
}

TEST (KeyPainter, LayoutMovesTheCaptionBesideTheLampOrMakesTheKeyCompact)
{
    Themed vintage (ThemeName::Vintage);

    // Captions whose measured width puts them where each case needs them.
    auto captionOfWidth = [] (int height, float above, float atMost)
    {
        // Returns the first candidate whose upper-case width, in the caption font for that height,
        // is above the lower bound and at most the upper one. It returns an empty string when none
        // fits.
        const auto font = painting::buttonCaptionFont (height);
        for (auto* candidate : { "On", "Hold", "Sync", "Retrig", "Legato", "Unison", "Sustain", "Arpeggio", "Keyboard",
                                 "Perform", "Glide", "Mono", "Poly", "Reset", "Random" })
        {
            const auto w = font.getStringWidthFloat (juce::String (candidate).toUpperCase());
            if (w > above && w <= atMost)
                return juce::String (candidate);
        }
        return juce::String();
    };

    const auto shortCaption = captionOfWidth (20, 0.0f, 25.0f);
    // Bounds traced: 60 − 2 × 12.48 + 0.01 = 35.05, so the beside caption measures over 35.05 and
    // up to 43. For the compact caption, 46 − 24.96 + 0.01 = 21.05, so its width is over 21.05 and
    // up to 29.
    const auto besideCaption = captionOfWidth (22, 60.0f - 2.0f * 12.48f + 0.01f, 43.0f);   // about 40 px
    const auto compactCaption = captionOfWidth (22, 46.0f - 2.0f * 12.48f + 0.01f, 29.0f);  // about 25 px
    // Font metrics vary by machine; if no candidate fits a range, the cases would run with empty
    // captions, so the test stops here instead.
    ASSERT_TRUE (shortCaption.isNotEmpty() && besideCaption.isNotEmpty() && compactCaption.isNotEmpty());

    struct Case
    {
        const char* what; juce::String caption; int w, h; bool withCaption;
        juce::Rectangle<float> lamp; juce::Rectangle<int> text; float kerning;
    };

    // The expected values show the rules. The lamp sits at 4, 4 with a side of 0.24 of the height
    // (20 gives 4.8, 22 gives 5.28), at least 4.5 and at most 6 (60 gives 6). The text runs from
    // 4, 1 over width − 8 and height − 2, clamped at 0, so 9 × 3 gives 1 × 1. A caption that fits
    // beside the lamp starts at 14 with width 43. A compact 46-wide key shrinks the lamp to 4.5 at
    // 3, 3, moves the text to 12 with width 32 and drops the kerning.
    const Case cases[] {
        { "80 x 20, short caption",  shortCaption,   80, 20, true,  { 4, 4, 4.8f, 4.8f },   { 4, 1, 72, 18 },  0.08f },
        { "60 x 22, beside the lamp", besideCaption, 60, 22, true,  { 4, 4, 5.28f, 5.28f }, { 14, 1, 43, 20 }, 0.08f },
        { "46 x 22, compact",        compactCaption, 46, 22, true,  { 3, 3, 4.5f, 4.5f },   { 12, 1, 32, 20 }, 0.0f },
        { "too wide for any place",  "Divide-Down Bright", 60, 22, true, { 4, 4, 5.28f, 5.28f }, { 4, 1, 52, 20 }, 0.08f },
        { "without the caption",     besideCaption,  60, 22, false, { 4, 4, 5.28f, 5.28f }, { 4, 1, 52, 20 }, 0.08f },
        { "tall key clears below",   besideCaption,  60, 60, true,  { 4, 4, 6.0f, 6.0f },   { 4, 1, 52, 58 },  0.08f },
        { "empty caption",           "",             60, 22, true,  { 4, 4, 5.28f, 5.28f }, { 4, 1, 52, 20 },  0.08f },
        { "zero size",               "Sync",          0,  0, true,  { 4, 4, 4.5f, 4.5f },   { 4, 1, 0, 0 },    0.08f },
        { "tiny",                    "Sync",          9,  3, true,  { 4, 4, 4.5f, 4.5f },   { 4, 1, 1, 1 },    0.08f },
    };

    for (const auto& c : cases)
    {
        Key key (vintage.lookAndFeel, c.caption, c.w, c.h);
        // With withCaption false, the layout matches the one for an empty caption.
        const auto layout = painting::keyLayout (key.button, c.withCaption);

        EXPECT_NEAR (layout.lamp.getX(), c.lamp.getX(), 1e-4f) << c.what;
        EXPECT_NEAR (layout.lamp.getY(), c.lamp.getY(), 1e-4f) << c.what;
        EXPECT_NEAR (layout.lamp.getWidth(), c.lamp.getWidth(), 1e-4f) << c.what;
        EXPECT_NEAR (layout.lamp.getHeight(), c.lamp.getHeight(), 1e-4f) << c.what;
        // textArea is compared as a whole rectangle, and its toString is printed so a failure
        // shows the actual one.
        EXPECT_EQ (layout.textArea, c.text) << c.what << ": " << layout.textArea.toString();
        EXPECT_FLOAT_EQ (layout.font.getExtraKerningFactor(), c.kerning) << c.what;
    }
}

TEST (KeyPainter, VintageCapsAndLamps)
{
    Themed vintage (ThemeName::Vintage);
    const auto& p = ui::palette();

    enum Latch { none, toggles, radio };
    struct Case { const char* what; bool accent; bool on; Latch latch; int capSlot; std::optional<juce::Colour> lamp; };
    const auto unlit = p.redLampColour.withMultipliedBrightness (0.35f);
    // The cap slot is 33 for a plain key and 34 for an accent key; any key that is on uses 35.
    // Only latching keys, toggled by click or in a radio group, show a lamp: the red lamp colour
    // when on, and the same at 0.35 brightness when off. Momentary keys have no lamp.
    const Case cases[] {
        { "plain key",                false, false, none,    33, {} },
        { "accent key",               true,  false, none,    34, {} },
        { "plain key on",             false, true,  none,    35, {} },
        { "accent key on",            true,  true,  none,    35, {} },
        { "latching key off",         false, false, toggles, 33, unlit },
        { "latching key on",          false, true,  toggles, 35, p.redLampColour },
        { "radio key on",             true,  true,  radio,   35, p.redLampColour },
        { "radio key off",            true,  false, radio,   34, unlit },
    };

    for (const auto& c : cases)
    {
        Key key (vintage.lookAndFeel, "Key", 80, 24);
        key.button.getProperties().set (ui::accentKeyProperty, c.accent);
        key.button.setClickingTogglesState (c.latch == toggles);
        // 7 is just some nonzero radio group id; 0 means no group.
        key.button.setRadioGroupId (c.latch == radio ? 7 : 0);
        key.button.setToggleState (c.on, juce::dontSendNotification);

        const auto image = uitest::render (key.button);
        uitest::savePng (image, juce::String ("key-") + juce::String (c.what).replaceCharacter (' ', '-'));

        // Point 74, 18 is read as the cap colour on an 80 by 24 key.
        EXPECT_TRUE (uitest::pixelIs (image, 74, 18, p.slot (c.capSlot))) << c.what;
        // Inside the lamp's lens, clear of its glint; a key without a lamp shows its cap there.
        EXPECT_TRUE (uitest::pixelIs (image, 8, 7, c.lamp.value_or (p.slot (c.capSlot)), 4)) << c.what;
    }

    // Only a real boolean marks an accent key.
    Key oddAccent (vintage.lookAndFeel, "Key", 80, 24);
    // The text "yes" is not a boolean, so the key keeps keyCapColour, the plain cap.
    oddAccent.button.getProperties().set (ui::accentKeyProperty, "yes");
    EXPECT_TRUE (uitest::pixelIs (uitest::render (oddAccent.button), 74, 18, p.keyCapColour));
}

TEST (KeyPainter, DisabledKeysDimByThePaletteShare)
{
    struct Case { bool hook; float capShare; float inkFactor; };
    for (auto c : { Case { true, 0.5f, 1.0f }, Case { false, 0.4f, 0.5f } })
    {
        Themed vintage (ThemeName::Vintage, c.hook);
        Key key (vintage.lookAndFeel, "Key", 80, 24);
        key.button.setEnabled (false);

        const auto black = juce::Colours::black;
        // Only the background is drawn, over black, so the cap's alpha shows as a blend with
        // black.
        const auto image = uitest::render (80, 24, [&] (juce::Graphics& g)
        {
            vintage.lookAndFeel.drawButtonBackground (g, key.button, {}, false, false);
        }, black);

        // Expected: the cap colour at 0.5 alpha with the hook, or 0.4 without it, composited over
        // black.
        EXPECT_TRUE (uitest::pixelIs (image, 74, 18, paintertest::over (black, ui::palette().keyCapColour.withMultipliedAlpha (c.capShare))))
            << (c.hook ? "hook" : "no hook");
    }
}

TEST (KeyPainter, NightPlatesTakeTheButtonColours)
{
    Themed night (ThemeName::Night);
    const auto& p = ui::palette();

    for (auto on : { false, true })
    {
        Key key (night.lookAndFeel, "Perform", 80, 24);
        key.button.setToggleState (on, juce::dontSendNotification);
        const auto image = uitest::render (key.button);

        // The outline: the outline slot while off, the darkened on-colour while on.
        const auto outline = on ? p.modulatorColour.darker (0.5f) : p.outlineColour;
        // The left edge on the middle row shows outlineColour while off, and modulatorColour
        // darkened by 0.5 while on.
        EXPECT_TRUE (uitest::pixelIs (image, 0, 12, outline)) << (on ? "on" : "off");
        // More than 5 pixels within 30 of the text colour: plateTextColour on a lit plate,
        // textColour otherwise.
        EXPECT_GT (paintertest::countColour (image, image.getBounds(), on ? p.plateTextColour : p.textColour, 30), 5);
    }
}
