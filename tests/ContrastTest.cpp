/*
 * Measures in every theme how far the painters' colours stand from what they are drawn on. A table
 * of Pairs holds each ink and its ground as functions of a Scene, which is the palette and look
 * and feel of the theme in scope. One test checks every row against its minimum ratio. Other tests
 * render real components and knobs into images and measure their pixels. The helper over blends
 * translucent ink onto its ground, at samples a knob image along an angle, and strongestInk finds
 * the text pixel of an area that stands furthest from its ground.
 */
#include "PainterTestSupport.h"
#include "WidgetTestSupport.h"

using ui::ThemeName;
using paintertest::Themed;
namespace painting = ui::painting;

/*  Legibility in every theme: text stands at least 4.5:1 against its ground, a pointer
    or indicator 3:1 against what it is drawn on (contrast of relative luminances).
    The table names each pair as the painters draw it; the rendered checks measure the
    pixels of the pairs that once failed. Disabled controls are meant to recede and are
    left out. */
namespace
{
    // Minimum ratios: 4.5 for text; 3 for pointers, marks and indicators.
    constexpr float text = 4.5f, mark = 3.0f;

    // Gives a translucent ink as it lands on an opaque ground, so a pair compares the colour
    // actually seen. contrastRatio leaves alpha out: the same RGB at full and at zero alpha gives
    // 1.
    juce::Colour over (juce::Colour ground, juce::Colour ink)   { return ground.overlaidWith (ink); }

    /** What the painters see of the theme in scope. */
    struct Scene
    {
        const ui::Palette& p;
        ui::PanelLookAndFeel& lf;
        // True only in Vintage, where several rows take LCD, key or screen colours in place of the
        // look and feel's.
        bool vintage;

        // Reads a colour id from the theme's look and feel, the colour the toolkit's own drawing
        // would use.
        juce::Colour id (int colourId) const   { return lf.findColour (colourId); }
    };

    struct Pair
    {
        const char* what;
        // Both are called with the Scene of the theme under test, so one row serves every theme.
        std::function<juce::Colour (const Scene&)> ink, ground;
        float minimum;
    };

    /** The skirts the Perform page gives its macro and FM Depth knobs, and none. */
    std::vector<std::optional<juce::Colour>> skirts (const ui::Palette& p)
    {
        // The untinted knob first (std::nullopt), then the two darkened palette tints.
        return { std::nullopt, p.performColour.darker (0.35f), p.carrierColour.darker (0.45f) };
    }

    // Where a painter draws translucent ink, the row blends it with over onto the row's ground.
    // Where Vintage draws with other colours, both sides switch on s.vintage, so each row stays
    // the pair actually drawn.
    const Pair pairs[] {
        // Look and feel: labels, fields, boxes, menus, tooltips, alerts.
        { "label on the panel",       [] (auto& s) { return s.id (juce::Label::textColourId); },               [] (auto& s) { return s.p.windowColour; }, text },
        { "knob label on the panel",  [] (auto& s) { return s.p.dimTextColour; },                             [] (auto& s) { return s.p.windowColour; }, text },
        { "knob label on a section",  [] (auto& s) { return s.p.dimTextColour; },                             [] (auto& s) { return s.vintage ? s.p.windowColour : s.p.raisedColour; }, text },
        { "value box",                [] (auto& s) { return s.id (juce::Slider::textBoxTextColourId); },        [] (auto& s) { return s.id (juce::Slider::textBoxBackgroundColourId); }, text },
        { "combo box",                [] (auto& s) { return s.id (juce::ComboBox::textColourId); },            [] (auto& s) { return s.id (juce::ComboBox::backgroundColourId); }, text },
        { "menu item",                [] (auto& s) { return s.id (juce::PopupMenu::textColourId); },           [] (auto& s) { return s.id (juce::PopupMenu::backgroundColourId); }, text },
        { "menu heading",             [] (auto& s) { return s.vintage ? s.p.screenTextColour : s.id (juce::PopupMenu::headerTextColourId); },
                                      [] (auto& s) { return s.id (juce::PopupMenu::backgroundColourId); }, text },
        { "highlighted menu item",    [] (auto& s) { return s.id (juce::PopupMenu::highlightedTextColourId); }, [] (auto& s) { return s.id (juce::PopupMenu::highlightedBackgroundColourId); }, text },
        { "tooltip",                  [] (auto& s) { return s.id (juce::TooltipWindow::textColourId); },       [] (auto& s) { return s.id (juce::TooltipWindow::backgroundColourId); }, text },
        { "text field",               [] (auto& s) { return s.id (juce::TextEditor::textColourId); },          [] (auto& s) { return s.id (juce::TextEditor::backgroundColourId); }, text },
        { "selected text",            [] (auto& s) { return s.id (juce::TextEditor::highlightedTextColourId); },
                                      [] (auto& s) { return over (s.id (juce::TextEditor::backgroundColourId), s.id (juce::TextEditor::highlightColourId)); }, text },
        { "alert",                    [] (auto& s) { return s.id (juce::AlertWindow::textColourId); },         [] (auto& s) { return s.id (juce::AlertWindow::backgroundColourId); }, text },
        { "button caption",           [] (auto& s) { return s.vintage ? s.p.keyInkColour : s.id (juce::TextButton::textColourOffId); },
                                      [] (auto& s) { return s.vintage ? s.p.keyCapColour : s.id (juce::TextButton::buttonColourId); }, text },
        { "key caption, accent key",  [] (auto& s) { return s.p.keyInkColour; },                              [] (auto& s) { return s.p.accentKeyColour; }, text },
        { "key caption, key down",    [] (auto& s) { return s.p.keyInkColour; },                              [] (auto& s) { return s.p.keyDownColour; }, text },
        { "LCD",                      [] (auto& s) { return s.p.lcdTextColour; },                             [] (auto& s) { return s.p.lcdColour; }, text },
        { "backlit LCD",              [] (auto& s) { return s.p.litLcdTextColour; },                          [] (auto& s) { return s.p.litLcdColour; }, text },

        // Widgets and displays.
        { "fader readout",            [] (auto& s) { return s.vintage ? s.p.lcdTextColour : s.p.textColour; }, [] (auto& s) { return s.vintage ? s.p.lcdColour : s.p.windowColour; }, text },
        { "envelope stage name",      [] (auto& s) { return s.p.screenTextColour; },                          [] (auto& s) { return s.p.screenColour; }, text },
        { "envelope stage text",      [] (auto& s) { return over (s.p.screenColour, s.p.accentColour.withAlpha ((juce::uint8) 0xd9)); },
                                      [] (auto& s) { return s.p.screenColour; }, text },
        { "envelope drag readout",    [] (auto& s) { return s.vintage ? s.p.lcdTextColour : s.p.accentColour; }, [] (auto& s) { return s.vintage ? s.p.lcdColour : s.p.screenColour; }, text },
        { "joystick readout",         [] (auto& s) { return s.p.screenTextColour; },                          [] (auto& s) { return s.p.screenColour; }, text },
        { "scope caption",            [] (auto& s) { return over (s.p.scopeColour, s.p.phosphorColour.withAlpha ((juce::uint8) (s.vintage ? 0xe6 : 0x8c))); },
                                      [] (auto& s) { return s.p.scopeColour; }, text },
        { "Vintage key label",        [] (auto& s) { return s.p.keyInkColour; },                              [] (auto& s) { return s.p.keyCapColour; }, text },
        { "browser title",            [] (auto& s) { return s.p.textColour; },                                [] (auto& s) { return s.p.windowColour; }, text },
        { "browser list caption",     [] (auto& s) { return over (s.p.windowColour, s.p.textColour.withAlpha ((juce::uint8) 0xd9)); },
                                      [] (auto& s) { return s.p.windowColour; }, text },
        { "browser heading and empty list", [] (auto& s) { return s.p.screenTextColour; },                    [] (auto& s) { return s.p.screenColour; }, text },
        { "browser preset",           [] (auto& s) { return s.p.traceColour; },                               [] (auto& s) { return s.p.screenColour; }, text },
        { "browser selected preset",  [] (auto& s) { return s.p.traceColour; },
                                      [] (auto& s) { return over (s.p.screenColour, s.p.screenTextColour.withAlpha ((juce::uint8) 0x40)); }, text },
        { "browser current preset",   [] (auto& s) { return s.vintage ? s.p.keyInkColour : s.p.plateTextColour; },
                                      [] (auto& s) { return s.vintage ? s.p.keyDownColour : over (s.p.screenColour, s.p.accentColour.withAlpha ((juce::uint8) 0xe6)); }, text },

        // Pointers and indicators.
        { "knob value arc",           [] (auto& s) { return s.id (juce::Slider::rotarySliderFillColourId); },  [] (auto& s) { return s.p.screenColour; }, mark },
        { "knob tick",                [] (auto& s) { return s.vintage ? s.p.dimTextColour : over (s.p.windowColour, s.p.dimTextColour.withAlpha ((juce::uint8) 0xbf)); },
                                      [] (auto& s) { return s.p.windowColour; }, mark },
        { "fader cap index",          [] (auto& s) { return s.vintage ? s.p.textColour : over (s.p.textColour.darker (0.35f), s.p.windowColour.withAlpha ((juce::uint8) 0xcc)); },
                                      [] (auto& s) { return s.vintage ? juce::Colour (0xff616164) : s.p.textColour.darker (0.35f); }, mark },
        { "fader cap index, lit end", [] (auto& s) { return s.vintage ? s.p.textColour : over (s.p.textColour, s.p.windowColour.withAlpha ((juce::uint8) 0xcc)); },
                                      [] (auto& s) { return s.vintage ? juce::Colour (0xff1d1d1f) : s.p.textColour; }, mark },
        { "fader modulation line",    [] (auto&) { return ui::Fader::modulationMark(); },                     [] (auto& s) { return s.p.screenColour; }, mark },
        { "envelope handle",          [] (auto& s) { return s.p.traceColour; },                               [] (auto& s) { return s.p.screenColour; }, mark },
        { "combo chevron",            [] (auto& s) { return s.vintage ? s.p.lcdTextColour : over (s.id (juce::ComboBox::backgroundColourId), s.id (juce::ComboBox::arrowColourId).withAlpha (0.9f)); },
                                      [] (auto& s) { return s.id (juce::ComboBox::backgroundColourId); }, mark },
        { "caret",                    [] (auto& s) { return s.id (juce::CaretComponent::caretColourId); },     [] (auto& s) { return s.id (juce::TextEditor::backgroundColourId); }, mark },
        { "scroll thumb on a list",   [] (auto& s) { return s.vintage ? s.p.screenTextColour : s.id (juce::ScrollBar::thumbColourId); }, [] (auto& s) { return s.p.screenColour; }, mark },
    };

    /** The pixel at radius r and angle a (clockwise from 12 o'clock) about a knob's centre. */
    juce::Colour at (const juce::Image& image, const painting::KnobGeometry& k, float r, float a)
    {
        // The image's y grows downward, so a = 0 lands at (centreX, centreY - r), straight up, and
        // a = π/2 lands at (centreX + r, centreY). Both coordinates are rounded to the nearest
        // pixel.
        return image.getPixelAt (juce::roundToInt (k.centreX + r * std::sin (a)), juce::roundToInt (k.centreY - r * std::cos (a)));
    }

    /** Of a text's pixels inside an area, the one standing furthest from the ground. */
    juce::Colour strongestInk (const juce::Image& image, juce::Rectangle<int> area, juce::Colour ground)
    {
        // The search starts from the ground itself, a ratio of 1 to beat. If the area holds
        // nothing that differs from the ground, the ground comes back and any ratio check on it
        // fails.
        auto strongest = ground;
        // Clipping keeps every getPixelAt inside the image; an area wholly outside leaves nothing
        // to scan.
        area = area.getIntersection (image.getBounds());

        // Rows are scanned from the top left, and the strict > keeps the first pixel found at the
        // highest ratio.
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (ui::contrastRatio (image.getPixelAt (x, y), ground) > ui::contrastRatio (strongest, ground))
                    strongest = image.getPixelAt (x, y);

        return strongest;
    }
}

TEST (Contrast, TheRatioOfRelativeLuminances)
{
    // The order of the colours does not matter; black and white give 21, the widest ratio.
    EXPECT_NEAR (ui::contrastRatio (juce::Colours::black, juce::Colours::white), 21.0f, 1.0e-4f);
    EXPECT_NEAR (ui::contrastRatio (juce::Colours::white, juce::Colours::black), 21.0f, 1.0e-4f);
    EXPECT_NEAR (ui::contrastRatio (juce::Colour (0xff777777), juce::Colours::white), 4.48f, 0.01f);
    // Alpha is ignored: the same RGB at full and at zero alpha compares as 1.
    EXPECT_FLOAT_EQ (ui::contrastRatio (juce::Colour (0xff336699), juce::Colour (0x00336699)), 1.0f);

    // A colour that already stands out is kept; one that does not moves away from its ground.
    EXPECT_EQ (ui::withContrast (juce::Colours::white, juce::Colours::black, 4.5f), juce::Colours::white);
    // Moves only as far as needed: the result reaches 3 against the grey but stays under 3.1.
    const auto lifted = ui::withContrast (juce::Colour (0xff12879a), juce::Colour (0xff6a6c70), 3.0f);
    EXPECT_GE (ui::contrastRatio (lifted, juce::Colour (0xff6a6c70)), 3.0f);
    EXPECT_LT (ui::contrastRatio (lifted, juce::Colour (0xff6a6c70)), 3.1f);
    // Against this light ground the colour is moved darker, to a lower brightness, until it
    // reaches 4.5.
    const auto deepened = ui::withContrast (juce::Colour (0xffc9791a), juce::Colour (0xffcbc5b6), 4.5f);
    EXPECT_GE (ui::contrastRatio (deepened, juce::Colour (0xffcbc5b6)), 4.5f);
    EXPECT_LT (deepened.getBrightness(), juce::Colour (0xffc9791a).getBrightness());
    // The returned colour keeps the input's alpha.
    EXPECT_EQ (ui::withContrast (juce::Colour (0x80808080), juce::Colours::white, 4.5f).getAlpha(), 0x80);

    // A mid grey on a mid grey: black or white, whichever stands further.
    EXPECT_GE (ui::contrastRatio (ui::withContrast (juce::Colour (0xff767676), juce::Colour (0xff777777), 4.5f), juce::Colour (0xff777777)), 4.5f);
}

TEST (Contrast, EveryTextAndEveryMarkOnItsGround)
{
    for (const auto& [theme, name] : uitest::allThemes)
    {
        Themed themed (theme);
        // Built after Themed, from ui::palette() and Themed's look and feel, and used only within
        // this pass.
        const Scene scene { ui::palette(), themed.lookAndFeel, theme == ThemeName::Vintage };

        for (const auto& pair : pairs)
        {
            const auto ink = pair.ink (scene), ground = pair.ground (scene);
            // The message names the theme, the row and both colours in hex, so a failure points
            // straight at its table row.
            EXPECT_GE (ui::contrastRatio (ink, ground), pair.minimum)
                << name << ", " << pair.what << ": " << uitest::hex (ink) << " on " << uitest::hex (ground);
        }

        // A knob's pointer and modulation marks, on the lightest part of the knob they cross,
        // for a plain knob and for the Perform page's tinted ones; the modulation dot on the track.
        for (const auto& skirt : skirts (scene.p))
        {
            // Gives, for this skirt, the pointer and modulation colours and the ground they are
            // judged on; each must reach 3:1.
            const auto marks = painting::knobMarks (skirt);
            EXPECT_GE (ui::contrastRatio (marks.pointer, marks.ground), mark) << name << ", pointer";
            EXPECT_GE (ui::contrastRatio (marks.modulation, marks.ground), mark) << name << ", modulation line";
            EXPECT_GE (ui::contrastRatio (marks.modulation, scene.p.screenColour), mark) << name << ", modulation dot";
        }

        // A plain knob's marks are the theme's own where they already stood out.
        const auto plain = painting::knobMarks ({});
        // Only Night is held to keeping its own colours: its plain pointer stays the text colour
        // and its modulation stays the modulation colour.
        if (theme == ThemeName::Night)
        {
            EXPECT_EQ (plain.pointer, scene.p.textColour);
            EXPECT_EQ (plain.modulation, scene.p.modulationColour);
        }
    }
}

TEST (Contrast, AKnobShowsItsPositionAtEveryValue)
{
    // A large knob, so that the pointer's middle is solid: at the minimum (no value arc
    // shows the position) and straight up, over the lightest part of the cap.
    for (const auto& [theme, name] : uitest::allThemes)
        for (auto value : { 0.0f, 0.5f, 1.0f })
        {
            SCOPED_TRACE (juce::String (name) + " at " + juce::String (value));
            Themed themed (theme);
            // A plain rotary slider with no text box; it supplies the start and end angles and
            // carries the look and feel while drawing.
            juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
            slider.setLookAndFeel (&themed.lookAndFeel);
            const auto params = slider.getRotaryParameters();
            const auto start = params.startAngleRadians, end = params.endAngleRadians;
            const auto vintage = theme == ThemeName::Vintage;
            // The same 200 by 200 box drawKnob is given, so the radii taken from it match the
            // image.
            const auto k = painting::knobGeometry (0, 0, 200, 200, vintage);

            // The modulation sits 0.35 of the travel past the value, wrapped, so values 0, 0.5 and
            // 1 give 0.35, 0.85 and 0.35. For these three values its mark therefore stays apart
            // from the pointer.
            const auto live = std::fmod (value + 0.35f, 1.0f);
            const auto image = uitest::render (200, 200, [&] (juce::Graphics& g)
            {
                painting::drawKnob (g, 0, 0, 200, 200, value, start, end, slider, painting::LiveModulation { live, live, live });
            }, ui::palette().windowColour);
            // Detached once drawing is done; only drawKnob needed it.
            slider.setLookAndFeel (nullptr);

            // The angle of the value: 0.5 is halfway from start to end, and 1 is end itself.
            const auto theta = start + value * (end - start);
            const auto modulated = start + live * (end - start);

            // Along the pointer over the cap and, in Night and Panel, over the skirt too; the
            // knob's body a little to either side of each mark at the same radius.
            const auto capEdge = vintage ? 0.9f * k.capRadius : 0.7f * k.capRadius;
            // The first radius is the middle of the pointer's run over the cap, from pointerFrom
            // to pointerTo or the cap edge, whichever is nearer. Outside Vintage, a second radius
            // midway between the cap edge and pointerTo samples the pointer over the skirt.
            std::vector<float> radii { (k.pointerFrom + juce::jmin (k.pointerTo, capEdge)) / 2.0f };
            if (! vintage)
                radii.push_back ((capEdge + k.pointerTo) / 2.0f);

            for (auto r : radii)
            {
                const auto pointer = at (image, k, r, theta);
                const auto modulation = at (image, k, r, modulated);
                // Being within 12 of the plain pointer colour shows the sample really hit the
                // pointer and not the body.
                EXPECT_TRUE (uitest::near (pointer, painting::knobMarks ({}).pointer, 12)) << r << ": " << uitest::hex (pointer);

                // 0.3 radians to either side at the same radius reads the body each mark is drawn
                // on; both sides must reach 3:1.
                for (auto aside : { 0.3f, -0.3f })
                {
                    const auto ground = at (image, k, r, theta + aside);
                    EXPECT_GE (ui::contrastRatio (pointer, ground), mark) << r << ": " << uitest::hex (pointer) << " on " << uitest::hex (ground);
                    const auto beside = at (image, k, r, modulated + aside);
                    EXPECT_GE (ui::contrastRatio (modulation, beside), mark) << r << ": " << uitest::hex (modulation) << " on " << uitest::hex (beside);
                }
            }
        }
}

TEST (Contrast, TheValueBubbleThePlaceholderAndLitButtonsRead)
{
    uitest::TemporaryHome home;
    KovraProcessor processor;
    // One shared look and feel serves every theme; applyPalette is called on it in each pass
    // before any colour is read from it.
    juce::SharedResourcePointer<ui::DefaultLookAndFeel> shared;

    for (const auto& [theme, name] : uitest::allThemes)
    {
        SCOPED_TRACE (name);
        uitest::ThemeScope scope (theme, true);
        auto& lf = shared->lookAndFeel;
        lf.applyPalette();
        const auto& p = ui::palette();

        // The value bubble: its text is looked up on the knob, its ground is the bubble's.
        ui::LabelledKnob knob (processor.parameterTree, "op1level", "Level", "");
        // The text colour is looked up on the knob component, and the ground comes from the shared
        // look and feel's bubble colour.
        EXPECT_GE (ui::contrastRatio (knob.knob.findColour (juce::TooltipWindow::textColourId),
                                      lf.findColour (juce::BubbleComponent::backgroundColourId)), text);

        // The search field's placeholder, as drawn.
        ui::PresetBrowser::Source source;
        // No presets and no current one (-1), so the list is empty and the search field is drawn
        // without any entered text.
        source.count = [] { return 0; };
        source.name = [] (int) { return juce::String(); };
        source.isFactory = [] (int) { return true; };
        source.currentIndex = [] { return -1; };
        source.load = [] (int) { return true; };
        ui::PresetBrowser browser (std::move (source));
        browser.searchBox.setBounds (0, 0, 300, 26);
        const auto field = uitest::render (browser.searchBox);
        // The ground is read at the field's middle, 2 pixels below its top. The placeholder is the
        // strongest pixel in the area where its text sits, starting 4 pixels in from the left and
        // top.
        const auto fieldGround = field.getPixelAt (150, 2);
        const auto placeholder = strongestInk (field, { 4, 4, 120, 18 }, fieldGround);
        // Each theme's field is also saved as an image under its own name.
        uitest::savePng (field, juce::String ("placeholder-") + name);
        EXPECT_GE (ui::contrastRatio (placeholder, fieldGround), text) << uitest::hex (placeholder) << " on " << uitest::hex (fieldGround);

        // Lit text buttons with the toolkit's on-colours (and the joystick's), plain ones too:
        // the caption against the plate at the caption's height, beside it.
        for (auto onColour : { p.modulatorColour, p.alertColour, p.performColour, p.carrierColour.darker (0.2f), juce::Colour() })
        {
            juce::TextButton button ("Sync");
            button.setLookAndFeel (&lf);
            button.setSize (80, 24);
            // juce::Colour() is transparent, so the last pass draws a plain button that is off and
            // has no on colour set.
            const auto on = ! onColour.isTransparent();
            if (on)
                button.setColour (juce::TextButton::buttonOnColourId, onColour);
            button.setClickingTogglesState (true);
            button.setToggleState (on, juce::dontSendNotification);

            const auto image = uitest::render (button);
            button.setLookAndFeel (nullptr);

            // Vintage captions use the key ink; the others use the look and feel's on or off text
            // colour, matching the state.
            const auto ink = theme == ThemeName::Vintage ? p.keyInkColour
                                                         : lf.findColour (on ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId);
            // The plate is read at mid height, 12 of 24, beside the caption: 8 pixels from the
            // left, or 72 in Vintage.
            const auto ground = image.getPixelAt (theme == ThemeName::Vintage ? 72 : 8, 12);
            EXPECT_GE (ui::contrastRatio (ink, ground), text) << uitest::hex (onColour) << ": " << uitest::hex (ink) << " on " << uitest::hex (ground);

            // Night's lit buttons keep their colours.
            if (theme == ThemeName::Night && on)
            {
                // Night's lit plate must stay within 40 of the on colour it was given.
                EXPECT_TRUE (uitest::near (ground, onColour, 40)) << uitest::hex (ground);
            }
        }
    }
}

TEST (Contrast, TheJoystickBallStandsOutOnItsPlate)
{
    uitest::TemporaryHome home;
    KovraProcessor processor;

    for (const auto& [theme, name] : uitest::allThemes)
    {
        SCOPED_TRACE (name);
        uitest::ThemeScope scope (theme, true);
        ui::Joystick pad (processor.parameterTree, "joyX", "joyY");
        pad.setSize (232, 232);
        const auto image = uitest::render (pad);

        // The ball rests in the middle, lit from its upper left.
        const auto ball = image.getPixelAt (116, 116);
        // (116, 116) is the centre of the 232 by 232 pad; the pixel there must reach 3:1 against
        // the screen colour.
        EXPECT_GE (ui::contrastRatio (ball, ui::palette().screenColour), mark) << uitest::hex (ball);
    }
}
