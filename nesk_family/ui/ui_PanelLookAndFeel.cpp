namespace ui
{
    namespace
    {
        /** One entry of the colour table: a colour id takes a palette slot, at an
            alpha of its own when alpha is not 0xff. */
        struct ColourEntry
        {
            int colourId;
            int slot;
            juce::uint8 alpha = 0xff;
        };

        constexpr int transparent = -1;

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
            { juce::ScrollBar::thumbColourId,                   5 },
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

        juce::Colour colourOf (const ColourEntry& entry, const Palette& p)
        {
            if (entry.slot == transparent)
                return juce::Colour (0x00000000u);

            return p.slot (entry.slot).withAlpha (entry.alpha);
        }
    }

    PanelLookAndFeel::PanelLookAndFeel()
    {
        applyPalette();
    }

    PanelLookAndFeel::~PanelLookAndFeel() = default;

    void PanelLookAndFeel::applyPalette()
    {
        const auto& p = palette();

        for (const auto& entry : commonColours)
            setColour (entry.colourId, colourOf (entry, p));

        if (! p.dark)
            setColour (juce::PopupMenu::backgroundColourId, p.background);

        if (themeInUse == ThemeName::Vintage)
            for (const auto& entry : vintageColours)
                setColour (entry.colourId, colourOf (entry, p));
    }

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
    DefaultLookAndFeel::DefaultLookAndFeel()
    {
        juce::Desktop::getInstance().setDefaultLookAndFeel (&lookAndFeel);

        // The framework caches the typefaces of its placeholder fonts and would keep
        // serving the ones it found before this look and feel was the default.
        juce::Typeface::clearTypefaceCache();
    }

    DefaultLookAndFeel::~DefaultLookAndFeel()
    {
        juce::Desktop::getInstance().setDefaultLookAndFeel (nullptr);
        juce::Typeface::clearTypefaceCache();
    }
}
