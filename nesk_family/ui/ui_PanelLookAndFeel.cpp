/*
 * Gives the panel's controls their look from the current palette. applyPalette copies palette
 * slots into the framework's colour ids through two tables. The draw and layout overrides read
 * palette() and themeInUse afresh on every paint, and pick either a Vintage drawing (LCD windows,
 * key caps, bakelite knobs) or the one Night and Panel share. The painting namespace holds the
 * geometry and colour helpers these overrides share. setTheme neither refills colours nor
 * repaints, so applyPalette must run after each theme change; otherwise the colour ids keep the
 * old theme while direct palette reads show the new one. DefaultLookAndFeel makes its lookAndFeel
 * member the desktop default for as long as it lives.
 */
namespace ui
{
    namespace
    {
        /** One entry of the colour table: a colour id takes a palette slot, at an
            alpha of its own when alpha is not 0xff. */
        struct ColourEntry
        {
            // Framework colour id to set. Several ids appear in both tables, and applyPalette lets
            // the later write win.
            int colourId;
            // Index passed to Palette::slot, 0 to 44 in the header's member order, or transparent
            // for a fully clear colour.
            int slot;
            // Replaces the slot colour's own alpha rather than scaling it: 0x59 is about 35 %
            // opacity, 0x99 about 60 % and 0x4c about 30 %.
            juce::uint8 alpha = 0xff;
        };

        // Marker outside 0..44 that colourOf turns into fully transparent black without calling
        // slot().
        constexpr int transparent = -1;

        /** Set on a text editor: the text colour its text was last brought to. */
        const juce::Identifier textInkProperty { "textInk" };

        // Applied first on every applyPalette, in every theme. In the header's member order, 0 is
        // windowColour, 2 screenColour, 4 textColour, 6 accentColour, 8 screenTextColour, 17
        // modulatorColour and 25 plateTextColour. So a slider's fill, for example, follows each
        // theme's accent colour.
        const ColourEntry commonColours[] {
            { juce::ResizableWindow::backgroundColourId,        0 },
            { juce::Label::textColourId,                        4 },
            { juce::Slider::rotarySliderFillColourId,           6 },
            { juce::Slider::rotarySliderOutlineColourId,        2 },
            { juce::Slider::thumbColourId,                      4 },
            { juce::Slider::textBoxTextColourId,                6 },
            { juce::Slider::textBoxBackgroundColourId,          2 },
            { juce::Slider::textBoxOutlineColourId,             transparent },
            { juce::Slider::textBoxHighlightColourId,           6, 0x59 },
            { juce::ComboBox::backgroundColourId,               9 },
            { juce::ComboBox::outlineColourId,                  3 },
            { juce::ComboBox::textColourId,                     4 },
            { juce::ComboBox::arrowColourId,                    5 },
            { juce::PopupMenu::backgroundColourId,              1 },   // slot 9 in a light palette
            { juce::PopupMenu::textColourId,                    4 },
            { juce::PopupMenu::headerTextColourId,              5 },
            { juce::PopupMenu::highlightedBackgroundColourId,   6 },
            { juce::PopupMenu::highlightedTextColourId,         25 },
            { juce::TextButton::buttonColourId,                 1 },
            { juce::TextButton::buttonOnColourId,               17 },
            { juce::TextButton::textColourOffId,                4 },
            { juce::TextButton::textColourOnId,                 25 },
            { juce::TooltipWindow::backgroundColourId,          1 },
            { juce::TooltipWindow::textColourId,                4 },
            { juce::TooltipWindow::outlineColourId,             3 },
            { juce::BubbleComponent::backgroundColourId,        2 },
            { juce::BubbleComponent::outlineColourId,           6, 0x99 },
            { juce::TextEditor::backgroundColourId,             2 },
            { juce::TextEditor::textColourId,                   6 },
            { juce::TextEditor::highlightColourId,              6, 0x59 },
            { juce::TextEditor::highlightedTextColourId,        4 },
            { juce::TextEditor::outlineColourId,                3 },
            { juce::TextEditor::focusedOutlineColourId,         6 },
            { juce::CaretComponent::caretColourId,              6 },
            { juce::AlertWindow::backgroundColourId,            0 },
            { juce::AlertWindow::textColourId,                  4 },
            { juce::AlertWindow::outlineColourId,               3 },
            { juce::ScrollBar::thumbColourId,                   8 },   // thumbs run over lists and fields
        };

        // In Vintage the fields, menus and bubbles take the LCD colours. Every id here
        // also stands in the common table, so leaving Vintage leaves none of these behind.
        const ColourEntry vintageColours[] {
            { juce::PopupMenu::backgroundColourId,              39 },
            { juce::PopupMenu::textColourId,                    40 },
            { juce::PopupMenu::headerTextColourId,              8 },
            { juce::PopupMenu::highlightedBackgroundColourId,   35 },
            { juce::PopupMenu::highlightedTextColourId,         36 },
            { juce::BubbleComponent::backgroundColourId,        39 },
            { juce::BubbleComponent::outlineColourId,           43 },
            { juce::Slider::textBoxTextColourId,                40 },
            { juce::Slider::textBoxBackgroundColourId,          39 },
            { juce::Slider::textBoxHighlightColourId,           40, 0x4c },
            { juce::ComboBox::backgroundColourId,               39 },
            { juce::ComboBox::outlineColourId,                  43 },
            { juce::ComboBox::textColourId,                     40 },
            { juce::ComboBox::arrowColourId,                    40 },
            { juce::TextEditor::backgroundColourId,             39 },
            { juce::TextEditor::textColourId,                   40 },
            { juce::TextEditor::highlightColourId,              40, 0x4c },
            { juce::TextEditor::highlightedTextColourId,        40 },
            { juce::TextEditor::outlineColourId,                43 },
            { juce::TextEditor::focusedOutlineColourId,         43 },
            { juce::CaretComponent::caretColourId,              40 },
        };

        // Resolves one table entry against the palette it is given. applyPalette passes the
        // current palette, so a call after a theme change yields the new theme's colour.
        juce::Colour colourOf (const ColourEntry& entry, const Palette& p)
        {
            if (entry.slot == transparent)
                return juce::Colour (0x00000000u);

            // withAlpha replaces the alpha, so an entry at 0xff comes out opaque even when the
            // slot colour is translucent.
            return p.slot (entry.slot).withAlpha (entry.alpha);
        }
    }

    PanelLookAndFeel::PanelLookAndFeel()
    {
        // Fills the colour ids once from the palette current at construction. Later theme changes
        // need another applyPalette call.
        applyPalette();
    }

    PanelLookAndFeel::~PanelLookAndFeel() = default;

    // Three passes run in a fixed order, each later write overriding earlier ones: the common
    // table, the light-palette changes, then the Vintage table. Reversing them would let common
    // entries undo the LCD colours. A light palette under Vintage gets the light changes first,
    // then loses its popup background and highlighted-text colour to the Vintage table.
    void PanelLookAndFeel::applyPalette()
    {
        const auto& p = palette();

        for (const auto& entry : commonColours)
            setColour (entry.colourId, colourOf (entry, p));

        if (! p.dark)
        {
            setColour (juce::PopupMenu::backgroundColourId, p.background);
            // The light theme's main text is dark: on the amber selection over a dark field it would not read.
            setColour (juce::TextEditor::highlightedTextColourId, p.highlightColour);
        }

        // Decided by themeInUse, not by any palette field. The LCD colour ids therefore follow the
        // theme even when the palette's lcdFields switch is off.
        if (themeInUse == ThemeName::Vintage)
            for (const auto& entry : vintageColours)
                setColour (entry.colourId, colourOf (entry, p));
    }

    // Swaps the framework's placeholder families for the panel's fonts, keeping height and
    // boldness. The default sans-serif name goes to fonts::legend and the default monospaced name
    // to fonts::readout; any other typeface falls through to the framework. Bold needs the whole
    // word in the style, so "Bold Italic" counts and "Semibold" does not.
    juce::Typeface::Ptr PanelLookAndFeel::getTypefaceForFont (const juce::Font& font)
    {
        const auto name = font.getTypefaceName();
        const auto bold = font.getTypefaceStyle().containsWholeWordIgnoreCase ("Bold");

        if (name == juce::Font::getDefaultSansSerifFontName())
            return fonts::legend (font.getHeight(), bold).getTypefacePtr();

        if (name == juce::Font::getDefaultMonospacedFontName())
            return fonts::readout (font.getHeight(), bold).getTypefacePtr();

        return LookAndFeel_V4::getTypefaceForFont (font);
    }

    //==============================================================================
    namespace painting
    {
        namespace
        {
            // Clamps a size at zero. In the float form NaN also becomes 0, because NaN > 0 is
            // false.
            float atLeastZero (float size)   { return size > 0.0f ? size : 0.0f; }
            int atLeastZero (int size)       { return juce::jmax (size, 0); }

            // Read on every call, so each helper follows the theme set last without being told.
            bool inVintage()                 { return themeInUse == ThemeName::Vintage; }

            /** The colour at an opacity, kept within the 0..1 the framework accepts (NaN as 0). */
            juce::Colour atOpacity (juce::Colour c, float opacity)
            {
                // Example: 1.4 becomes 1, while -0.2 and NaN become 0, and 0.35 stays. Unlike
                // withShare, this replaces the colour's alpha.
                return c.withAlpha (opacity > 0.0f ? juce::jmin (opacity, 1.0f) : 0.0f);
            }

            // Scales the colour's existing alpha by the share, clamped to 0..1. A colour at half
            // opacity with share 0.4 ends at 0.2.
            juce::Colour withShare (juce::Colour c, float share)
            {
                return c.withMultipliedAlpha (juce::jlimit (0.0f, 1.0f, share));
            }

            // Keeps widths and heights from going negative on tiny components. For example, w - 8
            // on a 5 px button collapses to width 0.
            juce::Rectangle<float> sized (float x, float y, float w, float h)
            {
                return { x, y, atLeastZero (w), atLeastZero (h) };
            }

            juce::Rectangle<int> sized (int x, int y, int w, int h)
            {
                return { x, y, atLeastZero (w), atLeastZero (h) };
            }

            //==============================================================================
            // Knob drawing. Angles run clockwise from 12 o'clock, as the framework's
            // rotary sliders measure them.
            juce::Point<float> onCircle (float cx, float cy, float r, float angle)
            {
                // Angle 0 gives the top of the circle, pi/2 the right and pi the bottom. x uses
                // sine, and cosine is subtracted because screen y grows downward.
                return { cx + r * std::sin (angle), cy - r * std::cos (angle) };
            }

            void radialLine (juce::Graphics& g, float cx, float cy, float r1, float r2, float angle, float thickness)
            {
                g.drawLine ({ onCircle (cx, cy, r1, angle), onCircle (cx, cy, r2, angle) }, thickness);
            }

            // Path::addCentredArc also measures angles clockwise from 12 o'clock, so slider angles
            // pass straight in. Butt ends keep a value arc from overhanging its angles.
            void strokeArc (juce::Graphics& g, float cx, float cy, float r, float from, float to, float thickness,
                            juce::PathStrokeType::EndCapStyle ends = juce::PathStrokeType::butt)
            {
                juce::Path arc;
                arc.addCentredArc (cx, cy, r, r, 0.0f, from, to, true);
                g.strokePath (arc, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, ends));
            }

            void fillCircle (juce::Graphics& g, juce::Point<float> centre, float diameter)
            {
                // Skips zero, negative and NaN diameters rather than handing the framework an
                // empty or inverted ellipse.
                if (diameter > 0.0f)
                    g.fillEllipse (juce::Rectangle<float> (diameter, diameter).withCentre (centre));
            }

            /** A disc lit from the upper left: a diagonal gradient from a brighter to a darker colour. */
            void fillLitDisc (juce::Graphics& g, juce::Point<float> centre, float r, juce::Colour colour, float amount)
            {
                // Written as a negation so that a NaN radius also returns.
                if (! (r > 0.0f))
                    return;

                // r divided by the square root of 2, so the gradient runs between the rim points
                // at 45 degrees, upper left to lower right. A negative amount swaps the roles and
                // darkens the upper left instead.
                const auto h = 0.7071f * r;
                const auto first  = amount >= 0.0f ? colour.brighter (amount) : colour.darker (-amount);
                const auto second = amount >= 0.0f ? colour.darker (amount)   : colour.brighter (-amount);

                g.setGradientFill (juce::ColourGradient (first,  centre.x - h, centre.y - h,
                                                         second, centre.x + h, centre.y + h, false));
                fillCircle (g, centre, 2.0f * r);
            }

            /** A disc filled top to bottom from one colour to another. */
            void fillVerticalDisc (juce::Graphics& g, float cx, float cy, float r, juce::Colour top, juce::Colour bottom)
            {
                if (! (r > 0.0f))
                    return;

                // Runs from the top of the disc to its bottom, so the shading does not depend on
                // the disc's width.
                g.setGradientFill (juce::ColourGradient (top, cx, cy - r, bottom, cx, cy + r, false));
                fillCircle (g, { cx, cy }, 2.0f * r);
            }

            // Reads a skirt colour stored on the component as an integer ARGB property. With no
            // property the result is empty, and the painters use the palette's skirt colours.
            std::optional<juce::Colour> skirtColourOf (const juce::Component& c)
            {
                const auto& value = c.getProperties()[skirtColourProperty];

                if (value.isVoid())
                    return {};

                // Narrows the 64-bit value to its low 32 bits. An ARGB stored as a positive number
                // such as 0xff000000 comes back as opaque black.
                return juce::Colour ((juce::uint32) (juce::uint64) (juce::int64) value);
            }

            /** The base colour of a Vintage knob's bakelite: the skirt colour deepened, else near-black. */
            juce::Colour vintageCapBase (std::optional<juce::Colour> skirt)
            {
                // The same base feeds both the Vintage cap painting and knobMarks, so the marks
                // are measured against the cap actually drawn.
                return skirt ? skirt->darker (0.55f) : juce::Colour (0xff2c2c2fu);
            }

            juce::Colour lighterOf (juce::Colour a, juce::Colour b)
            {
                // Contrast against black rises with luminance, so this picks the brighter colour;
                // on a tie it returns a.
                return contrastRatio (a, juce::Colours::black) >= contrastRatio (b, juce::Colours::black) ? a : b;
            }

            /** The angle of the value 0 on a slider whose range runs from below 0 to above 0,
                from which its value arc starts; else the start of the sweep. */
            float zeroAngle (juce::Slider& slider, float start, float span)
            {
                // Example: a linear range of -1 to 1 puts 0 at proportion 0.5, so the arc starts
                // mid-sweep and grows either way. Ranges such as 0 to 1 or -1 to 0 anchor the arc
                // at the sweep's start.
                if (slider.getMinimum() < 0.0 && slider.getMaximum() > 0.0)
                {
                    // Clamped so that the anchor never leaves the sweep.
                    const auto q = juce::jlimit (0.0, 1.0, slider.valueToProportionOfLength (0.0));
                    return start + (float) q * span;
                }

                return start;
            }

            //==============================================================================
            bool isSliderBox (const juce::Label& label)
            {
                // A slider's value box is a label whose direct parent is a Slider. Labels under
                // any other parent are drawn as plain labels.
                return dynamic_cast<const juce::Slider*> (label.getParentComponent()) != nullptr;
            }

            const juce::ComboBox* comboBoxOf (const juce::Label& label)
            {
                return dynamic_cast<const juce::ComboBox*> (label.getParentComponent());
            }

            //==============================================================================
            /** The combo box's chevron: two strokes meeting below the centre. */
            void drawChevron (juce::Graphics& g, float cx, float cy, float thickness)
            {
                juce::Path chevron;
                chevron.startNewSubPath (cx - 3.5f, cy - 1.5f);
                chevron.lineTo (cx, cy + 2.0f);
                chevron.lineTo (cx + 3.5f, cy - 1.5f);
                g.strokePath (chevron, juce::PathStrokeType (thickness, juce::PathStrokeType::curved,
                                                             juce::PathStrokeType::rounded));
            }

            // Below 60 px a box gets the narrow font, tighter text bounds and a chevron nearer the
            // edge.
            bool isNarrow (const juce::ComboBox& box)   { return box.getWidth() < 60; }

            /** The mark of a control with the keyboard focus: a ring just inside its
                edge, in the colour of its own text, which stands clear of its face. */
            void drawFocusRing (juce::Graphics& g, juce::Rectangle<float> face, float corner, juce::Colour ink)
            {
                // The ring sits 2.25 px inside the face, with its corner shrunk to match and never
                // below zero. On a face under 4.5 px across it collapses to zero size.
                const auto ring = face.reduced (2.25f);
                g.setColour (ink);
                g.drawRoundedRectangle (ring.withWidth (atLeastZero (ring.getWidth())).withHeight (atLeastZero (ring.getHeight())),
                                        juce::jmax (0.0f, corner - 1.5f), 1.5f);
            }
        }

        // True only when the control itself holds the focus (not merely a child) and sits inside
        // an alert window or a PresetBrowser. Otherwise the painters draw no focus ring.
        bool marksKeyboardFocus (const juce::Component& control)
        {
            // The alerts and the preset browser take keys; the panel's own
            // controls never hold the focus.
            return control.hasKeyboardFocus (false)
                && (control.findParentComponentOfClass<juce::AlertWindow>() != nullptr
                    || control.findParentComponentOfClass<PresetBrowser>() != nullptr);
        }

        // Gives the opacity to paint a control at. It is 1 when the control is enabled, the
        // palette's disabledAlpha when that is above 0, and otherwise the painter's fallback.
        // Example: with disabledAlpha 0.45 a disabled Vintage key paints at 0.45; with 0 it uses
        // its fallback of 0.4.
        float disabledShare (const juce::Component& component, float fallback)
        {
            if (component.isEnabled())
                return 1.0f;

            const auto share = palette().disabledAlpha;

            // The negation also treats NaN as unset.
            if (! (share > 0.0f))
                return fallback;

            // A translucent parent already dims the control; dimming again would hide it.
            for (auto* c = &component; c != nullptr; c = c->getParentComponent())
                if (c->getAlpha() < 1.0f)
                    return 1.0f;

            // Reached only when the control and every ancestor are fully opaque. The walk starts
            // at the control itself, so a translucent control also keeps full share.
            return share;
        }

        // Both themes inset a slider box's text 3 px on each side and ignore the label's border
        // size; Vintage also raises it by one pixel. Other labels use their border size, as the
        // framework does.
        juce::Rectangle<float> textArea (const juce::Label& label)
        {
            const auto w = label.getWidth(), h = label.getHeight();

            if (isSliderBox (label))
                return inVintage() ? sized (3.0f, -1.0f, (float) w - 6.0f, (float) h)
                                   : sized (3.0f, 0.0f, (float) w - 6.0f, (float) h);

            return label.getBorderSize().subtractedFrom (label.getLocalBounds()).toFloat();
        }

        // Shows a combo box label's text, or a short form when the owning box carries a
        // shortNamesProperty array of alternating long and short strings. Example: with the pair
        // ("Sawtooth", "SAW") a label reading Sawtooth shows SAW. Pairs are tried in order against
        // the text as already replaced, so a later pair can shorten a short form again; pairs with
        // a non-string entry are skipped.
        juce::String shownText (const juce::Label& label)
        {
            auto text = label.getText();
            const auto* box = comboBoxOf (label);

            if (box == nullptr)
                return text;

            // getArray gives null when the property is missing or is not an array, and the label's
            // own text then shows unchanged.
            const auto* pairs = box->getProperties()[shortNamesProperty].getArray();

            if (pairs == nullptr)
                return text;

            // Pairs are (long, short); a trailing long form without its short one is ignored.
            for (int k = 0; 2 * k + 1 < pairs->size(); ++k)
            {
                const auto& longForm  = pairs->getReference (2 * k);
                const auto& shortForm = pairs->getReference (2 * k + 1);

                if (longForm.isString() && shortForm.isString() && text == longForm.toString())
                    text = shortForm.toString();
            }

            return text;
        }

        // A 40 px button asks for 24 px and gets 15. The cap comes after the floor, so the cap
        // wins if the two ever cross.
        juce::Font buttonCaptionFont (int h)
        {
            // Never below the smallest legible height, in any theme: the board's page
            // buttons are 19 px high, and a caption of 0.6 of that blurs at 70 %.
            const auto size = juce::jmax (0.6f * (float) h, fonts::smallestLegibleHeight);

            return fonts::engraved (juce::jmin (size, 15.0f), true);
        }

        // Builds the colours for a Vintage key. A toggled-on key takes the key-down colour ahead
        // of the accent colour, so an accent key loses its accent while on. A key latches when it
        // is in a radio group or toggles on click.
        KeyLook keyLook (const juce::Button& button)
        {
            const auto& p = palette();
            KeyLook look;

            look.on = button.getToggleState();
            look.latching = button.getRadioGroupId() != 0 || button.getClickingTogglesState();

            // Only a real boolean true marks an accent key.
            const auto& accent = button.getProperties()[accentKeyProperty];
            const auto accented = accent.isBool() && (bool) accent;

            look.face = look.on ? p.keyDownColour : (accented ? p.accentKeyColour : p.keyCapColour);
            look.ink = p.keyInkColour;
            // Derived from the face every time, so the bevel follows the on and accent colours.
            look.bevel = look.face.brighter (0.5f);
            return look;
        }

        // Places a Vintage key's lamp, caption area and font. The lamp side s is 0.24 of the
        // height held to 4.5..6 px, so 19 px gives 4.56 and 30 px gives 6. The caption stays
        // centred unless it would meet the lamp. It then moves right of the lamp, or the key turns
        // compact when it is 47 px wide or less or the caption still does not fit.
        KeyLayout keyLayout (const juce::Button& button, bool withCaption)
        {
            const auto w = button.getWidth();
            const auto h = button.getHeight();

            const auto s = juce::jlimit (4.5f, 6.0f, 0.24f * (float) h);
            // The default layout puts the lamp at (4,4) and insets the caption area 4 px at the
            // sides and 1 px at top and bottom.
            KeyLayout layout { { 4.0f, 4.0f, s, s }, sized (4, 1, w - 8, h - 2), buttonCaptionFont (h) };

            // drawButtonText passes false for keys that do not latch, since they have no lamp to
            // avoid.
            if (! withCaption)
                return layout;

            const auto caption = button.getButtonText().toUpperCase();
            const auto tw = layout.font.getStringWidthFloat (caption);
            const auto lampRight = 4.0f + s;
            const auto lampBottom = 4.0f + s;

            // The centred caption is kept in three cases. It clears the lamp sideways by 3.2 px,
            // or 0.62 of its font height clears the lamp's bottom by 4.2 px, or it overflows the
            // default area anyway. Example on a 19 px key: the lamp ends at 8.56, so (w - tw) / 2
            // must reach 11.76.
            const auto clearsSideways = ((float) w - tw) / 2.0f >= lampRight + 3.2f;
            const auto clearsBelow = ((float) h - 0.62f * layout.font.getHeight()) / 2.0f >= lampBottom + 4.2f;
            const auto tooWide = tw > (float) atLeastZero (w - 8);

            if (clearsSideways || clearsBelow || tooWide)
                return layout;

            // This is the first whole pixel 4.2 px right of the lamp: 13 for a 4.56 px lamp (the
            // ceiling of 12.76). That leaves w - 16 px of room, with 3 px kept at the right.
            const auto left = (int) std::ceil (lampRight + 4.2f);
            const auto room = atLeastZero (w - left - 3);

            if (tw <= (float) room && w > 47)
            {
                layout.textArea = sized (left, 1, room, h - 2);
                return layout;
            }

            // Too narrow to set the caption beside a full lamp: a compact key.
            layout.lamp = { 3.0f, 3.0f, 4.5f, 4.5f };
            // The compact key drops the font's extra kerning to gain width. Its 4.5 px lamp sits
            // at (3,3), so the caption starts at x = 12.
            layout.font = layout.font.withExtraKerningFactor (0.0f);
            layout.textArea = sized (12, 1, w - 14, h - 2);
            return layout;
        }

        // Chooses the ground that a knob's marks must read against, then lifts the pointer and
        // modulation colours to at least 3:1 on it. In Vintage the ground is the lit bakelite
        // base. In Night and Panel it is the lighter of the cap's top colour and the skirt's top
        // colour.
        KnobMarks knobMarks (std::optional<juce::Colour> skirt)
        {
            const auto& p = palette();
            KnobMarks marks;

            // The marks run over the cap (and, in Night and Panel, the skirt) at any angle, so
            // they must stand out from the lightest of it; a lit Vintage cap is lightest at its upper left.
            if (inVintage())
            {
                marks.ground = vintageCapBase (skirt).brighter (0.28f);
                marks.pointer = p.textColour;
            }
            else
            {
                // The skirt's top uses the same brighter (0.15) that the skirt gradient starts
                // with, so the comparison matches what is painted.
                marks.ground = lighterOf (p.capLightColour, skirt ? skirt->brighter (0.15f) : p.skirtLightColour);
                marks.pointer = p.traceColour;
            }

            // Light marks on a dark knob: lifted as far as needed, but never turned dark, which
            // would lose them on the cap under a skirt too light for any light mark.
            const auto lifted = [&marks] (juce::Colour c)
            {
                // withContrast may darken when darkening reaches 3:1 sooner. Any result darker
                // than the original is then replaced by white.
                const auto shade = withContrast (c, marks.ground, 3.0f);
                return lighterOf (shade, c) == shade ? shade : juce::Colours::white;
            };

            marks.pointer = lifted (marks.pointer);
            marks.modulation = lifted (p.modulationColour);
            return marks;
        }

        // Sizes every part of a knob from the largest square that fits, centred in the bounds.
        // Example, 60 by 60 at (0,0) outside Vintage: r 30 and centre (30,30). Ticks are 3.9 long
        // and the track 2.7 wide at radius 23.75, with cap radius 20.9. Major ticks run from 29.5
        // to 25.6 and minor ones from 28.33. The pointer is 2.55 wide, from 3.66 to 20.14.
        KnobGeometry knobGeometry (int x, int y, int width, int height, bool vintage)
        {
            KnobGeometry k {};
            // Negative sizes give a zero diameter, and every radius below then comes out 0.
            const auto d = juce::jmax (juce::jmin (width, height), 0);
            const auto r = (float) d / 2.0f;

            k.radius = r;
            // For an 80 by 60 area, d is 60 and the spare 20 px split evenly, so centreX is 10 +
            // 30 = 40.
            k.centreX = (float) x + (float) (width - d) / 2.0f + r;
            k.centreY = (float) y + (float) (height - d) / 2.0f + r;
            k.tickLength = juce::jmax (0.13f * r, 2.0f);
            k.trackWidth = juce::jmax (0.09f * r, 1.6f);
            // The track sits inside the ticks with a 1 px gap. The cap sits inside the track with
            // a gap of 5 % of r, at least 1 px.
            k.trackRadius = atLeastZero (r - k.tickLength - k.trackWidth / 2.0f - 1.0f);
            k.capRadius = atLeastZero (k.trackRadius - k.trackWidth / 2.0f - juce::jmax (0.05f * r, 1.0f));

            k.majorTickFrom = atLeastZero (r - 0.5f);
            k.tickTo = atLeastZero (k.majorTickFrom - k.tickLength);
            k.minorTickFrom = atLeastZero (k.majorTickFrom - (vintage ? 0.35f : 0.3f) * k.tickLength);

            if (vintage)
            {
                k.pointerWidth = juce::jmax (0.1f * r, 1.6f);
                // Vintage pointers run from 0.38 to 0.88 of the cap radius and leave the
                // bakelite's centre bare. Night and Panel pointers start at 0.175 and reach almost
                // to the skirt's rim, held back by 0.3 of the pointer width.
                k.pointerFrom = 0.38f * k.capRadius;
                k.pointerTo = 0.88f * k.capRadius;
            }
            else
            {
                k.pointerWidth = juce::jmax (0.085f * r, 1.5f);
                k.pointerFrom = 0.25f * 0.7f * k.capRadius;
                k.pointerTo = atLeastZero (k.capRadius - 0.3f * k.pointerWidth);
            }

            return k;
        }

        // Copies the tracker's latest value together with its lowest and highest. With no reading
        // yet, no modulation is drawn. drawKnob clamps all three to 0..1, treating them as
        // proportions of the sweep.
        std::optional<LiveModulation> liveModulationOf (const juce::Slider& slider)
        {
            // Only the panel's knobs carry a modulation tracker; any other slider shows none.
            if (auto* knob = dynamic_cast<const Knob*> (&slider))
                if (knob->tracker.latest.has_value())
                    return LiveModulation { *knob->tracker.latest, knob->tracker.lowest, knob->tracker.highest };

            return {};
        }

        // Paints back to front: ticks, track, value arc, modulation band and dot, then the knob
        // body and pointer. The body lies inside the track radius, so it hides none of the arcs.
        // Vintage paints its own body and returns early; the rest serves Night and Panel.
        void drawKnob (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                       float startAngle, float endAngle, juce::Slider& slider, std::optional<LiveModulation> live)
        {
            const auto& p = palette();
            const auto vintage = inVintage();
            const auto k = knobGeometry (x, y, width, height, vintage);
            const auto cx = k.centreX, cy = k.centreY;

            // span is negative when the end angle lies before the start. angleOf still maps 0 to
            // the start and 1 to the end.
            const auto span = endAngle - startAngle;
            const auto angleOf = [&] (float proportion) { return startAngle + proportion * span; };
            const auto skirt = skirtColourOf (slider);
            const auto marks = knobMarks (skirt);
            const auto theta = angleOf (sliderPos);
            // theta0 anchors the value arc. The arc always runs from the smaller of the two angles
            // to the larger.
            const auto theta0 = zeroAngle (slider, startAngle, span);
            const auto enabled = slider.isEnabled();

            // A disabled knob shows neither its value nor its modulation.
            if (! enabled)
                live.reset();

            // These stay 0 without live modulation, and every later use checks live first.
            float u = 0.0f, lo = 0.0f, hi = 0.0f;

            if (live)
            {
                u  = juce::jlimit (0.0f, 1.0f, live->value);
                lo = juce::jlimit (0.0f, 1.0f, live->lowest);
                hi = juce::jlimit (0.0f, 1.0f, live->highest);
            }

            // Tick ring: eleven ticks, the ends and the middle longer and heavier.
            g.setColour (vintage ? p.dimTextColour
                                 : p.dimTextColour.withAlpha ((juce::uint8) (enabled ? 0xbf : 0x59)));

            // i runs from 0 to 10 at tenths of the sweep; i = 0, 5 and 10 are the major ticks.
            for (int i = 0; i <= 10; ++i)
            {
                const auto angle = angleOf ((float) i * 0.1f);

                if (i % 5 == 0)
                    radialLine (g, cx, cy, k.majorTickFrom, k.tickTo, angle, vintage ? 1.4f : 1.3f);
                else
                    radialLine (g, cx, cy, k.minorTickFrom, k.tickTo, angle, vintage ? 1.0f : 0.9f);
            }

            // Track, then the value arc from the zero angle to the value.
            g.setColour (p.screenColour);
            strokeArc (g, cx, cy, k.trackRadius, startAngle, endAngle, k.trackWidth);

            if (enabled)
            {
                // Angles closer than 0.01 rad draw no arc, so a value resting at its zero shows
                // only the track.
                if (std::abs (theta - theta0) > 0.01f)
                {
                    g.setColour (slider.findColour (juce::Slider::rotarySliderFillColourId));
                    strokeArc (g, cx, cy, k.trackRadius, juce::jmin (theta, theta0), juce::jmax (theta, theta0), k.trackWidth);
                }

                // A band narrower than 0.002 of the sweep is not drawn.
                if (live && hi - lo > 0.002f)
                {
                    g.setColour (p.modulationColour.withAlpha ((juce::uint8) (vintage ? 0x99 : 0x80)));
                    strokeArc (g, cx, cy, k.trackRadius, angleOf (lo), angleOf (hi), k.trackWidth);
                }

                // Vintage draws this dot after its body instead, slightly larger.
                if (live && ! vintage)
                {
                    g.setColour (marks.modulation);
                    fillCircle (g, onCircle (cx, cy, k.trackRadius, angleOf (u)), 2.0f * juce::jmax (0.85f * k.trackWidth, 1.8f));
                }
            }

            const auto rc = k.capRadius;

            if (vintage)
            {
                // Soft shadow cast down and to the right, then skirt and cap lit from the upper left.
                const juce::Point<float> shadowCentre (cx + 0.12f * rc, cy + 0.18f * rc);

                // Three discs at rising opacity are drawn largest first and overlap, so the shadow
                // deepens toward its middle.
                for (auto [scale, alpha] : { std::pair { 1.16f, 0x1a }, { 1.08f, 0x29 }, { 1.0f, 0x42 } })
                {
                    g.setColour (p.shadowColour.withAlpha ((juce::uint8) alpha));
                    fillCircle (g, shadowCentre, scale * 2.0f * rc);
                }

                const auto base = vintageCapBase (skirt);

                // The darker disc at full radius shows as a rim 10 % wide around the cap, which is
                // drawn at 0.9 of the radius.
                fillLitDisc (g, { cx, cy }, rc, base.darker (0.35f), 0.25f);
                fillLitDisc (g, { cx, cy }, 0.9f * rc, base, 0.28f);

                g.setColour (p.highlightColour.withAlpha ((juce::uint8) 0x4c));
                // Angles -2.2 to 0.25 rad, clockwise from 12 o'clock, run the highlight from the
                // lower left over the top, matching the light from fillLitDisc.
                strokeArc (g, cx, cy, atLeastZero (0.9f * rc - 0.5f), -2.2f, 0.25f, 1.0f, juce::PathStrokeType::rounded);

                if (live)
                {
                    g.setColour (marks.modulation);
                    radialLine (g, cx, cy, 0.15f * rc, 0.88f * rc, angleOf (u), 0.9f * k.pointerWidth);
                }

                g.setColour (marks.pointer);
                radialLine (g, cx, cy, k.pointerFrom, k.pointerTo, theta, k.pointerWidth);

                if (live)
                {
                    g.setColour (marks.modulation);
                    fillCircle (g, onCircle (cx, cy, k.trackRadius, angleOf (u)), 2.0f * juce::jmax (0.9f * k.trackWidth, 1.8f));
                }

                // The Night and Panel body below is never painted in Vintage.
                return;
            }

            // Night and Panel: shadow, skirt, cap and rim, then the pointer.
            if (rc > 0.0f)
            {
                g.setColour (p.shadowColour.withAlpha ((juce::uint8) 0x59));
                // The shadow is the skirt's disc shifted down by 6 % of the knob radius, at least
                // 1 px, so a crescent of it shows below.
                g.fillEllipse (cx - rc, cy - rc + juce::jmax (0.06f * k.radius, 1.0f), 2.0f * rc, 2.0f * rc);
            }

            // Without a skirt property the palette's skirt colours are used. With one, the skirt
            // runs from slightly brighter to much darker than that colour.
            fillVerticalDisc (g, cx, cy, rc, skirt ? skirt->brighter (0.15f) : p.skirtLightColour,
                                             skirt ? skirt->darker (0.9f)    : p.skirtDarkColour);

            // The cap covers the inner 70 % of the skirt, and the rim stroke sits half a pixel
            // inside it.
            const auto capR = 0.7f * rc;
            fillVerticalDisc (g, cx, cy, capR, p.capLightColour, p.capDarkColour);

            g.setColour (p.highlightColour.withAlpha ((juce::uint8) 0x14));
            const auto rim = atLeastZero (2.0f * capR - 1.0f);
            g.drawEllipse (cx - capR + 0.5f, cy - capR + 0.5f, rim, rim, 0.8f);

            if (live)
            {
                g.setColour (marks.modulation);
                radialLine (g, cx, cy, k.pointerFrom, k.pointerTo, angleOf (u), 0.85f * k.pointerWidth);
            }

            // A disabled knob keeps its pointer, drawn in dim text at half opacity. The Vintage
            // branch above keeps its mark colour instead.
            g.setColour (enabled ? marks.pointer : p.dimTextColour.withAlpha ((juce::uint8) 0x80));
            radialLine (g, cx, cy, k.pointerFrom, k.pointerTo, theta, k.pointerWidth);
        }

        juce::Colour bubbleTextColour()
        {
            // Slot 40 (lcdTextColour in the header's order) in Vintage, else slot 7 (traceColour).
            return palette().slot (inVintage() ? 40 : 7);
        }

        // Lays text out in the 15 px legend font, wrapping at maxWidth. getTooltipBounds and
        // drawTooltip both use it, so the measured and drawn layouts agree.
        juce::TextLayout tooltipLayout (const juce::String& text, float maxWidth, juce::Colour colour)
        {
            juce::AttributedString s;
            s.setJustification (juce::Justification::left);
            s.append (text, fonts::legend (15.0f, false), colour);

            juce::TextLayout layout;
            layout.createLayout (s, atLeastZero (maxWidth));
            return layout;
        }
    }

    //==============================================================================
    // Knobs
    void PanelLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                             float startAngle, float endAngle, juce::Slider& slider)
    {
        painting::drawKnob (g, x, y, width, height, sliderPos, startAngle, endAngle, slider,
                            painting::liveModulationOf (slider));
    }

    // Chooses the value box font. Vintage always uses the bold 14 px readout. Elsewhere a box 64
    // px or wider takes the readout at 0.78 of the box height, held to 9..12.5, so a 14 px box
    // gives 10.92. Narrower boxes take the bold legend at 0.92 of the height, held to 10..13, so
    // 14 px gives 12.88.
    juce::Font PanelLookAndFeel::readoutFontFor (juce::Slider& slider)
    {
        if (painting::inVintage())
            return fonts::readout (14.0f, true);

        const auto h = (float) slider.getTextBoxHeight();

        if (slider.getTextBoxWidth() >= 64)
            return fonts::readout (juce::jlimit (9.0f, 12.5f, 0.78f * h), false);

        return fonts::legend (juce::jlimit (10.0f, 13.0f, 0.92f * h), true);
    }

    namespace
    {
        /** A slider's value box. Its text editor, while open, takes the keyboard;
            the box itself never does, by a click or by Tab, and Tab from its
            editor leads nowhere: a box with the focus shows no mark, and the
            slider above it would step on the arrows the box does not use. A click
            still opens the editor. The wheel and accessibility are left to the
            slider, as the framework's own box leaves them. */
        class ValueBox final : public juce::Label
        {
        public:
            // A click opens the editor without moving the focus to the box itself.
            ValueBox()   { setMouseClickGrabsKeyboardFocus (false); }

            void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override {}

            /** The editor loses the focus also when the window system takes it
                from the window by itself (the musician turns to another
                program's window, or to a host's own, or to another desktop):
                then the editor stays open as the musician left it, and takes
                the keys again when the window gets them back. Return, Escape,
                a click elsewhere and the window minimised end it as always. */
            void textEditorFocusLost (juce::TextEditor& ed) override
            {
                // The editor stays open only when all three hold: the window has lost the system
                // focus, the editor is still on screen, and its window is not minimised. Any other
                // focus loss ends editing through the label as usual.
                if (auto* peer = getPeer(); peer != nullptr && ! peer->isFocused() && isOnScreen (ed)
                                            && ! dv::compat::isWindowMinimised (ed))
                    return;

                Label::textEditorFocusLost (ed);
            }

            std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override
            {
                // The box reports itself ignored to accessibility clients.
                return createIgnoredAccessibilityHandler (*this);
            }

            std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override
            {
                return KeyboardFocusKeeper::createTraverser();
            }
        };
    }

    // Builds the framework's own box only to copy the colours it set, then returns a ValueBox in
    // its place. The framework's label is deleted when the function returns. Colours the framework
    // left unspecified stay unset on the ValueBox, so they resolve through this look and feel's
    // colour ids.
    juce::Label* PanelLookAndFeel::createSliderTextBox (juce::Slider& slider)
    {
        // Dressed as the framework dresses its own box.
        const std::unique_ptr<juce::Label> framework (LookAndFeel_V4::createSliderTextBox (slider));
        auto* box = new ValueBox();
        box->setKeyboardType (juce::TextInputTarget::decimalKeyboard);

        for (const int id : { (int) juce::Label::textColourId, (int) juce::Label::backgroundColourId, (int) juce::Label::outlineColourId,
                               (int) juce::TextEditor::textColourId, (int) juce::TextEditor::backgroundColourId,
                               (int) juce::TextEditor::outlineColourId, (int) juce::TextEditor::highlightColourId })
            if (framework->isColourSpecified (id))
                box->setColour (id, framework->findColour (id));

        box->setFont (readoutFontFor (slider));
        // Narrow boxes may squeeze text to 60 % of its width before truncating, wider ones to 75
        // %.
        box->setMinimumHorizontalScale (slider.getTextBoxWidth() < 64 ? 0.6f : 0.75f);
        box->setJustificationType (juce::Justification::centred);
        return box;
    }

    juce::Font PanelLookAndFeel::getSliderPopupFont (juce::Slider&)
    {
        return fonts::readout (14.0f, true);
    }

    // The value popup always appears above its slider.
    int PanelLookAndFeel::getSliderPopupPlacement (juce::Slider&)
    {
        return juce::BubbleComponent::above;
    }

    // Vintage bubbles are LCD windows with a harder, offset shadow. The others are rounded plates
    // coloured from the bubble's ids, which applyPalette fills. The tip position is ignored, so no
    // tail is drawn.
    void PanelLookAndFeel::drawBubble (juce::Graphics& g, juce::BubbleComponent& bubble,
                                       const juce::Point<float>&, const juce::Rectangle<float>& body)
    {
        const auto& p = palette();
        const auto shadow = p.shadowColour.withAlpha ((juce::uint8) 0x4c);

        if (painting::inVintage())
        {
            g.setColour (shadow);
            g.fillRoundedRectangle (body.translated (1.5f, 2.0f), 2.5f);
            drawLcd (g, body, false);
            return;
        }

        g.setColour (shadow);
        g.fillRoundedRectangle (body.translated (0.0f, 1.5f), 4.0f);

        g.setColour (bubble.findColour (juce::BubbleComponent::backgroundColourId, false));
        g.fillRoundedRectangle (body, 4.0f);

        g.setColour (bubble.findColour (juce::BubbleComponent::outlineColourId, false));
        // Inset half a pixel so the 1 px stroke lands on whole pixels inside the body.
        g.drawRoundedRectangle (painting::sized (body.getX() + 0.5f, body.getY() + 0.5f, body.getWidth() - 1.0f, body.getHeight() - 1.0f),
                                4.0f, 1.0f);
    }

    //==============================================================================
    // Labels and text fields
    void PanelLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
    {
        const auto w = label.getWidth();
        const auto h = label.getHeight();
        const auto editing = label.isBeingEdited();
        const auto* box = painting::comboBoxOf (label);
        // Computed once. Only the combo box branches use the short form; the slider box branches
        // print label.getText().
        const auto shown = painting::shownText (label);

        // The order matters: a label is tested first as a combo box's label, then as a slider's
        // box, and only a label owned by neither reaches the disabled and plain cases. While
        // editing, the Vintage branches draw no text and leave it to the open editor.
        if (painting::inVintage() && box != nullptr)
        {
            // The box paints the LCD window; its label prints on the glass.
            if (! editing)
                drawLcdText (g, shown, painting::textArea (label), label.getFont(), label.getJustificationType(), label.getMinimumHorizontalScale(),
                             painting::disabledShare (label, 0.4f), false);
            return;
        }

        if (painting::inVintage() && painting::isSliderBox (label))
        {
            // The whole label becomes the LCD window, sized from its bounds and never negative.
            drawLcd (g, { 0.0f, 0.0f, (float) painting::atLeastZero (w), (float) painting::atLeastZero (h) }, false);

            if (! editing)
                drawLcdText (g, label.getText(), painting::textArea (label), label.getFont(), label.getJustificationType(), label.getMinimumHorizontalScale(),
                             painting::disabledShare (label, 0.4f), false);
            return;
        }

        if (painting::isSliderBox (label))
        {
            // A small rounded well with a one-pixel shadow along its top.
            g.setColour (label.findColour (juce::Label::backgroundColourId));
            // Inset half a pixel so the rounded edge lands on pixel boundaries.
            g.fillRoundedRectangle (painting::sized (0.5f, 0.5f, (float) w - 1.0f, (float) h - 1.0f), 2.5f);

            g.setColour (palette().shadowColour.withAlpha ((juce::uint8) 0x40));
            g.fillRect (painting::sized (2.0f, 0.5f, (float) w - 5.0f, 1.0f));

            if (editing)
                return;

            // Disabled slider boxes print at 40 % opacity, whatever the palette's disabledAlpha
            // says.
            g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (label.isEnabled() ? 1.0f : 0.4f));
            g.setFont (label.getFont());
            g.drawFittedText (label.getText(), painting::textArea (label).toNearestInt(), label.getJustificationType(), 1,
                              label.getMinimumHorizontalScale());
            return;
        }

        // Draws text as the framework's label does, with the label's font and border. It allows as
        // many lines as whole font heights fit, at least one.
        const auto drawText = [&] (const juce::String& text, float alpha)
        {
            const auto font = getLabelFont (label);
            const auto area = getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());

            g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (alpha));
            g.setFont (font);
            g.drawFittedText (text, area, label.getJustificationType(),
                              juce::jmax (1, (int) ((float) area.getHeight() / font.getHeight())),
                              label.getMinimumHorizontalScale());
        };

        // Fills the background and prints at disabledShare, with no outline. Labels being edited
        // skip this case.
        if (! label.isEnabled() && palette().disabledAlpha > 0.0f && ! editing)
        {
            // Dimmed as the palette asks, without an outline.
            g.fillAll (label.findColour (juce::Label::backgroundColourId));
            drawText (label.getText(), painting::disabledShare (label, 1.0f));
            return;
        }

        // Taken only when a short form actually replaced the text. Otherwise the framework's
        // drawLabel prints the long name itself.
        if (box != nullptr && shown != label.getText() && ! editing)
        {
            // The framework's drawing, with the short form in place of the item's name.
            const auto alpha = label.isEnabled() ? 1.0f : 0.5f;

            g.fillAll (label.findColour (juce::Label::backgroundColourId));
            drawText (shown, alpha);

            g.setColour (label.findColour (juce::Label::outlineColourId).withMultipliedAlpha (alpha));
            g.drawRect (label.getLocalBounds().toFloat(), 1.0f);
            return;
        }

        // Every label that reaches this point draws as the framework's V2 look draws it.
        LookAndFeel_V2::drawLabel (g, label);
    }

    void PanelLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
    {
        // The framework stamps each piece of text with the colour current when it went in and
        // never looks again: text set before this look and feel's colours applied, or before a
        // theme change, would keep its old colour. Bring it to the field's colour once per change.
        const auto ink = editor.findColour (juce::TextEditor::textColourId);
        auto& properties = editor.getProperties();
        // Stored as the ARGB in a 64-bit property. Example: after a switch from Night to Vintage,
        // the field's text colour id moves from slot 6 to slot 40. The stored value then no longer
        // matches, so the next paint recolours all text once, and later paints find it equal and
        // skip.
        const auto inkValue = (juce::int64) ink.getARGB();

        if (! properties.contains (textInkProperty) || (juce::int64) properties[textInkProperty] != inkValue)
        {
            properties.set (textInkProperty, inkValue);
            // false recolours only the existing text and leaves the editor's own text colour
            // setting as it is.
            editor.applyColourToAllText (ink, false);
        }

        // lcdFields, not the theme, chooses the LCD look, so a palette can switch it on its own.
        if (palette().lcdFields)
            drawLcd (g, { 0.0f, 0.0f, (float) painting::atLeastZero (width), (float) painting::atLeastZero (height) }, false);
        else
            LookAndFeel_V4::fillTextEditorBackground (g, width, height, editor);
    }

    void PanelLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
    {
        // LCD fields draw no outline at all, focused or not.
        if (! palette().lcdFields)
            LookAndFeel_V4::drawTextEditorOutline (g, width, height, editor);
    }

    //==============================================================================
    // Text buttons
    juce::Font PanelLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
    {
        return painting::buttonCaptionFont (buttonHeight);
    }

    void PanelLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& background,
                                                 bool highlighted, bool down)
    {
        const auto& p = palette();
        const auto W = (float) button.getWidth();
        const auto H = (float) button.getHeight();

        if (painting::inVintage())
        {
            // A flat key cap with a light bevel, and a lamp on a latching key.
            const auto look = painting::keyLook (button);
            const auto share = painting::disabledShare (button, 0.4f);
            auto cap = look.face;

            // Pressing darkens the cap by 0.05 and hover brightens it by 0.08; pressing wins when
            // both apply.
            if (down)
                cap = cap.darker (0.05f);
            else if (highlighted)
                cap = cap.brighter (0.08f);

            // withShare scales each colour's own alpha, so a disabled key fades evenly across cap,
            // bevel and lamp.
            g.setColour (painting::withShare (cap, share));
            g.fillRoundedRectangle (painting::sized (0.5f, 0.5f, W - 1.0f, H - 1.0f), 1.5f);

            g.setColour (painting::withShare (look.bevel, share));
            g.drawRoundedRectangle (painting::sized (1.5f, 1.5f, W - 3.0f, H - 3.0f), 1.0f, 1.0f);

            if (painting::marksKeyboardFocus (button))
                painting::drawFocusRing (g, painting::sized (0.5f, 0.5f, W - 1.0f, H - 1.0f), 1.5f, look.ink);

            // Momentary keys end here, with no lamp.
            if (! look.latching)
                return;

            // The lamp comes from the same keyLayout that drawButtonText uses, so lamp and caption
            // agree on the compact layout.
            const auto lamp = painting::keyLayout (button, true).lamp;
            const auto lx = lamp.getX(), ly = lamp.getY(), lw = lamp.getWidth(), lh = lamp.getHeight();
            const auto red = p.redLampColour;

            // A lit lamp gets four layers: a halo 2.5 px beyond it at 35 % of the share, a
            // near-black socket 1.2 px beyond, the lamp at full red, and a highlight at its upper
            // left. An unlit lamp gets only the socket and the lamp at 35 % brightness.
            if (look.on)
            {
                g.setColour (painting::atOpacity (red, 0.35f * share));
                g.fillEllipse (lx - 2.5f, ly - 2.5f, lw + 5.0f, lh + 5.0f);
            }

            g.setColour (painting::withShare (red.withMultipliedBrightness (0.1f), share));
            g.fillEllipse (lx - 1.2f, ly - 1.2f, lw + 2.4f, lh + 2.4f);

            g.setColour (painting::withShare (look.on ? red : red.withMultipliedBrightness (0.35f), share));
            g.fillEllipse (lamp);

            if (look.on)
            {
                g.setColour (painting::atOpacity (p.highlightColour, 0.75f * share));
                g.fillEllipse (lx + 0.18f * lw, ly + 0.18f * lw, painting::atLeastZero (0.4f * lw), painting::atLeastZero (lh - 0.6f * lw));
            }

            return;
        }

        // Night and Panel: a rounded, softly shaded plate, light or dark enough for its caption to read.
        const auto on = button.getToggleState();
        // The same colour drawButtonText prints with, so the plate can be shaded against it.
        const auto caption = button.findColour (on ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId);
        // The plate is pushed lighter or darker until the caption reaches 4.5:1 on it. Press,
        // hover and disabled shading are applied after this.
        auto c = withContrast (background, caption, 4.5f);

        if (down)
            c = c.darker (0.15f);
        else if (highlighted)
            c = c.brighter (0.06f);

        // Disabled plates in Night and Panel halve their opacity and ignore disabledAlpha.
        if (! button.isEnabled())
            c = c.withMultipliedAlpha (0.5f);

        const auto w = painting::atLeastZero (W - 1.0f);
        const auto h = painting::atLeastZero (H - 1.0f);
        // The corner is a quarter of the plate height, at most 4, so a plate 12 px tall inside its
        // outline gets 3.
        const auto r = juce::jmin (0.25f * h, 4.0f);
        const juce::Rectangle<float> body (0.5f, 0.5f, w, h);

        // A vertical gradient over the plate, with a stronger lift when the plate is on.
        g.setGradientFill (juce::ColourGradient (c.brighter (on ? 0.25f : 0.1f), 0.0f, 0.5f,
                                                 c.darker (on ? 0.1f : 0.2f), 0.0f, h + 0.5f, false));
        g.fillRoundedRectangle (body, r);

        // On plates get a radial glow that fades from the centre to clear at the top-left corner.
        if (on)
        {
            g.setGradientFill (juce::ColourGradient (p.highlightColour.withAlpha ((juce::uint8) 0x40), w / 2.0f + 0.5f, h / 2.0f + 0.5f,
                                                     p.highlightColour.withAlpha ((juce::uint8) 0x00), 0.5f, 0.5f, true));
            g.fillRoundedRectangle (painting::sized (2.0f, 2.0f, w - 3.0f, h - 3.0f), r);
        }

        // A one-pixel highlight runs along the top between the two corner curves.
        g.setColour (p.highlightColour.withAlpha ((juce::uint8) (on ? 0x2e : 0x0f)));
        g.fillRect (painting::sized (r + 0.5f, 1.5f, w - 2.0f * r, 1.0f));

        // On plates are outlined in a deep shade of their own colour, off plates in the palette's
        // outline colour.
        g.setColour (on ? c.darker (0.5f) : p.outlineColour);
        g.drawRoundedRectangle (body, r, 1.0f);

        if (painting::marksKeyboardFocus (button))
            painting::drawFocusRing (g, body, r, caption);
    }

    // Captions are always upper-cased. In Vintage, keyLayout supplies the text area and font, and
    // only latching keys make room for a lamp.
    void PanelLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
    {
        const auto caption = button.getButtonText().toUpperCase();

        if (painting::inVintage())
        {
            // Printed in key ink; a key without a lamp keeps the full width and font.
            const auto look = painting::keyLook (button);
            const auto layout = painting::keyLayout (button, look.latching);
            // A disabled caption dims to half only when the palette sets no disabledAlpha; with it
            // set, the caption prints in full ink.
            const auto alpha = button.isEnabled() || palette().disabledAlpha > 0.0f ? 1.0f : 0.5f;

            g.setColour (look.ink.withMultipliedAlpha (alpha));
            g.setFont (layout.font);
            g.drawFittedText (caption, layout.textArea, juce::Justification::centred, 1, 0.8f);
            return;
        }

        const auto colourId = button.getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId;
        g.setColour (button.findColour (colourId).withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));
        g.setFont (getTextButtonFont (button, button.getHeight()));
        // Uses the same 4 px and 1 px insets as keyLayout's default area, on one line that may
        // shrink to 80 % width.
        g.drawFittedText (caption, painting::sized (4, 1, button.getWidth() - 8, button.getHeight() - 2),
                          juce::Justification::centred, 1, 0.8f);
    }

    //==============================================================================
    // Combo boxes
    juce::Font PanelLookAndFeel::getComboBoxFont (juce::ComboBox& box)
    {
        const auto vintage = painting::inVintage();
        // Narrow boxes get 13 px in Vintage or 12.5 px elsewhere, and wide boxes get 14.5 px.
        // Vintage asks for the bold legend.
        const auto size = painting::isNarrow (box) ? (vintage ? 13.0f : 12.5f) : 14.5f;
        return fonts::legend (size, vintage);
    }

    void PanelLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
    {
        const auto narrow = painting::isNarrow (box);
        const auto w = box.getWidth();
        const auto h = box.getHeight();

        // Leaves room at the right for the chevron: 12 px in a narrow box, 16 px in a wide one,
        // where the label also starts 2 px in.
        label.setBounds (narrow ? painting::sized (0, 1, w - 12, h - 2) : painting::sized (2, 1, w - 16, h - 2));
        label.setFont (getComboBoxFont (box));
        label.setMinimumHorizontalScale (narrow ? 0.7f : 0.75f);
        label.setBorderSize (narrow ? juce::BorderSize<int> (1, 3, 1, 1) : juce::BorderSize<int> (1, 5, 1, 5));
    }

    void PanelLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                         juce::ComboBox& box)
    {
        const auto narrow = painting::isNarrow (box);
        const auto W = (float) width;
        const auto H = (float) height;

        if (painting::inVintage())
        {
            // An unlit LCD read-out; the label prints the item on its glass.
            drawLcd (g, painting::sized (0.0f, 0.0f, W, H), false);
            // The Vintage chevron dims through disabledShare, with a fallback of 0.3.
            g.setColour (painting::atOpacity (palette().lcdTextColour, painting::disabledShare (box, 0.3f)));
            painting::drawChevron (g, W - (narrow ? 7.0f : 9.0f), H / 2.0f, 1.6f);

            if (painting::marksKeyboardFocus (box))
                painting::drawFocusRing (g, painting::sized (0.0f, 0.0f, W, H), 2.0f, palette().lcdTextColour);

            return;
        }

        const auto w = painting::atLeastZero (W - 1.0f);
        const auto h = painting::atLeastZero (H - 1.0f);

        g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
        g.fillRoundedRectangle (0.5f, 0.5f, w, h, 3.0f);

        g.setColour (palette().shadowColour.withAlpha ((juce::uint8) 0x40));
        g.fillRect (painting::sized (3.5f, 0.5f, w - 6.0f, 1.0f));

        // The outline is at full strength while the box or any child holds the focus, and at 70 %
        // otherwise.
        g.setColour (box.findColour (juce::ComboBox::outlineColourId)
                        .withMultipliedAlpha (box.hasKeyboardFocus (true) ? 1.0f : 0.7f));
        g.drawRoundedRectangle (0.5f, 0.5f, w, h, 3.0f, 1.0f);

        // Example: an enabled box gives 0.9. A disabled one gives 0.9 × 0.25 / 0.9 = 0.25 with no
        // palette disabledAlpha, or 0.45 with disabledAlpha 0.5.
        g.setColour (painting::atOpacity (box.findColour (juce::ComboBox::arrowColourId),
                                0.9f * painting::disabledShare (box, 0.25f / 0.9f)));
        painting::drawChevron (g, W - (narrow ? 6.5f : 8.5f), H / 2.0f, 1.5f);

        if (painting::marksKeyboardFocus (box))
            painting::drawFocusRing (g, { 0.5f, 0.5f, w, h }, 3.0f, box.findColour (juce::ComboBox::textColourId));
    }

    //==============================================================================
    // Popup menus
    void PanelLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int, int)
    {
        // Reads this look and feel's own colour, which applyPalette sets for each theme.
        g.fillAll (findColour (juce::PopupMenu::backgroundColourId));
    }

    // There are three cases. A Vintage palette asking for printed headings uses the screen text
    // colour. Otherwise the framework's V2 heading is drawn, unless the application has switched
    // headings on everywhere, in which case the heading colour id is used. Both custom cases draw
    // the same engraved style.
    void PanelLookAndFeel::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                       const juce::String& sectionName)
    {
        juce::Colour colour;

        if (painting::inVintage() && palette().printedMenuHeadings)
            colour = palette().screenTextColour;
        else if (! familyMenuHeadingsEverywhere())
            return LookAndFeel_V2::drawPopupMenuSectionHeader (g, area, sectionName);
        else
            colour = findColour (juce::PopupMenu::headerTextColourId);

        // Engraved capitals over a thin rule that stops short of the right edge.
        g.setColour (colour);
        g.setFont (fonts::engraved (13.0f, true));
        g.drawFittedText (sectionName.toUpperCase(),
                          painting::sized (area.getX() + 10, area.getY(), area.getWidth() - 10, area.getHeight() - 2),
                          juce::Justification::bottomLeft, 1);

        // The rule is one pixel high, or none when the area has no height.
        const auto rule = juce::jlimit (0, 1, area.getHeight());
        g.setColour (colour.withAlpha ((juce::uint8) 0x73));
        // Starts 10 px in, level with the text, and stops 8 px short of the right edge.
        g.fillRect (painting::sized (area.getX() + 10, area.getBottom() - rule, area.getWidth() - 18, rule));
    }

    juce::Font PanelLookAndFeel::getPopupMenuFont()
    {
        return fonts::legend (16.0f, false);
    }

    //==============================================================================
    // Tooltips
    juce::Rectangle<int> PanelLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                             juce::Rectangle<int> parentArea)
    {
        // Black is used because only the size matters here. drawTooltip lays the text out again in
        // the real colour.
        const auto layout = painting::tooltipLayout (tipText, 320.0f, juce::Colours::black);
        // Adds the 9 px side insets and 6 px top and bottom insets that drawTooltip uses. Example:
        // text 200.3 px wide and 36 px high gives a window of 219 by 48.
        const auto w = (int) std::ceil (layout.getWidth()) + 18;
        const auto h = (int) std::ceil (layout.getHeight()) + 12;

        // Opens away from the middle of the area. In the right half it sits left of the pointer,
        // otherwise 24 px to its right; in the lower half it sits above, otherwise 6 px below.
        // constrainedWithin then slides it back inside parentArea.
        const auto x = screenPos.x > parentArea.getX() + parentArea.getWidth() / 2 ? screenPos.x - (w + 12) : screenPos.x + 24;
        const auto y = screenPos.y > parentArea.getY() + parentArea.getHeight() / 2 ? screenPos.y - (h + 6) : screenPos.y + 6;

        return juce::Rectangle<int> (x, y, w, h).constrainedWithin (parentArea);
    }

    void PanelLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
    {
        const auto W = (float) width;
        const auto H = (float) height;

        g.setColour (findColour (juce::TooltipWindow::backgroundColourId));
        g.fillRoundedRectangle (painting::sized (0.0f, 0.0f, W, H), 4.0f);

        g.setColour (findColour (juce::TooltipWindow::outlineColourId));
        g.drawRoundedRectangle (painting::sized (0.5f, 0.5f, W - 1.0f, H - 1.0f), 4.0f, 1.0f);

        // Wraps at the inner width, the same 18 px less than the window that getTooltipBounds
        // added.
        painting::tooltipLayout (text, W - 18.0f, findColour (juce::TooltipWindow::textColourId))
            .draw (g, painting::sized (9.0f, 6.0f, W - 18.0f, H - 12.0f));
    }

    //==============================================================================
    // Scroll bars and the corner resizer
    void PanelLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width, int height,
                                          bool vertical, int thumbStart, int thumbSize, bool mouseOver, bool mouseDown)
    {
        const auto& p = palette();

        // Without LCD fields the palette keeps the framework's scroll bar.
        if (! p.lcdFields)
            return LookAndFeel_V4::drawScrollbar (g, bar, x, y, width, height, vertical, thumbStart, thumbSize,
                                                  mouseOver, mouseDown);

        // An LCD field's bar is its thumb alone, lit while the mouse is on it.
        const auto thumb = vertical ? painting::sized (x + 2, thumbStart + 1, width - 4, thumbSize - 2)
                                    : painting::sized (thumbStart + 1, y + 2, thumbSize - 2, height - 4);

        g.setColour (mouseOver || mouseDown ? p.lcdTextColour : p.screenTextColour);
        g.fillRect (thumb);
    }

    void PanelLookAndFeel::drawCornerResizer (juce::Graphics& g, int width, int height, bool mouseOver, bool dragging)
    {
        const auto& p = palette();
        const auto k = mouseOver || dragging ? 1.0f : 0.8f;
        const auto W = (float) width;
        const auto H = (float) height;

        // Three engraved diagonal ridges: a light edge under a dark groove.
        for (auto f : { 0.2f, 0.5f, 0.8f })
        {
            g.setColour (painting::atOpacity (p.highlightColour, 0.34f * k));
            // Each pass draws one ridge, from the bottom edge at f × W to the right edge at f × H:
            // a light line one pixel below and right of a darker groove. Hover or drag raises both
            // from 80 % to full strength.
            g.drawLine (f * W + 1.0f, H - 0.5f, W - 0.5f, f * H + 1.0f, 1.2f);

            g.setColour (painting::atOpacity (p.shadowColour, 0.72f * k));
            g.drawLine (f * W, H - 1.5f, W - 1.5f, f * H, 1.6f);
        }
    }

    //==============================================================================
    // Alerts
    juce::AlertWindow* PanelLookAndFeel::createAlertWindow (const juce::String& title, const juce::String& message,
                                                            const juce::String& button1, const juce::String& button2, const juce::String& button3,
                                                            juce::MessageBoxIconType icon, int numButtons, juce::Component* associatedComponent)
    {
        auto* alert = LookAndFeel_V4::createAlertWindow (title, message, button1, button2, button3, icon, numButtons, associatedComponent);

        // HeldKeys and AlertPlacement apply only to an alert that was created. Placement also
        // needs a component to keep the alert with.
        if (alert != nullptr)
            HeldKeys::guard (*alert);

        if (alert != nullptr && associatedComponent != nullptr)
            AlertPlacement::keep (*alert, *associatedComponent);

        return alert;
    }

    //==============================================================================
    DefaultLookAndFeel::DefaultLookAndFeel()
    {
        // From here until destruction, the member lookAndFeel is what every component without its
        // own look and feel uses.
        juce::Desktop::getInstance().setDefaultLookAndFeel (&lookAndFeel);

        // The framework caches the typefaces of its placeholder fonts and would keep
        // serving the ones it found before this look and feel was the default.
        juce::Typeface::clearTypefaceCache();
    }

    DefaultLookAndFeel::~DefaultLookAndFeel()
    {
        // Cleared before the member is destroyed, so the desktop never keeps pointing at it.
        juce::Desktop::getInstance().setDefaultLookAndFeel (nullptr);
        juce::Typeface::clearTypefaceCache();
    }
}
