namespace ui
{
    Keyboard::Keyboard (juce::MidiKeyboardState& keyboardState)
        : juce::MidiKeyboardComponent (keyboardState, juce::MidiKeyboardComponent::horizontalKeyboard)
    {
    }

    Keyboard::~Keyboard() = default;

    void Keyboard::drawWhiteNote (int midiNote, juce::Graphics& g, juce::Rectangle<float> area, bool isDown, bool isOver,
                                  juce::Colour lineColour, juce::Colour textColour)
    {
        if (themeInUse != ThemeName::Vintage)
        {
            juce::MidiKeyboardComponent::drawWhiteNote (midiNote, g, area, isDown, isOver, lineColour, textColour);
            return;
        }

        const auto& p = palette();

        // Down wins over the mouse hovering on it.
        g.setColour (isDown ? p.slot (35) : (isOver ? p.slot (33).brighter (0.15f) : p.slot (33)));
        g.fillRect (area);

        g.setColour (p.slot (0));
        g.fillRect (juce::Rectangle<float> (area.getX(), area.getY(), 1.0f, area.getHeight()));

        const auto text = getWhiteNoteText (midiNote);

        if (text.isNotEmpty())
        {
            g.setColour (p.slot (36));
            g.setFont (fonts::legend (13.0f, true));
            g.drawFittedText (text, juce::roundToInt (area.getX() + 1.0f), juce::roundToInt (area.getY()),
                              juce::roundToInt (juce::jmax (area.getWidth() - 1.0f, 0.0f)),
                              juce::roundToInt (juce::jmax (area.getHeight() - 2.0f, 0.0f)),
                              juce::Justification::centredBottom, 1, 0.8f);
        }
    }

    void Keyboard::drawBlackNote (int midiNote, juce::Graphics& g, juce::Rectangle<float> area, bool isDown, bool isOver,
                                  juce::Colour noteFillColour)
    {
        if (themeInUse != ThemeName::Vintage)
        {
            juce::MidiKeyboardComponent::drawBlackNote (midiNote, g, area, isDown, isOver, noteFillColour);
            return;
        }

        const auto& p = palette();
        g.setColour (isDown ? p.slot (35).darker (0.35f) : (isOver ? p.slot (0).brighter (0.25f) : p.slot (0)));
        g.fillRect (area);
    }

    void Keyboard::drawUpDownButton (juce::Graphics& g, int w, int h, bool isMouseOver, bool isButtonPressed, bool movesOctavesUp)
    {
        if (themeInUse != ThemeName::Vintage)
        {
            juce::MidiKeyboardComponent::drawUpDownButton (g, w, h, isMouseOver, isButtonPressed, movesOctavesUp);
            return;
        }

        const auto& p = palette();
        const auto face = p.slot (34);
        g.setColour (isButtonPressed ? face.darker (0.05f) : (isMouseOver ? face.brighter (0.08f) : face));
        g.fillRect (0, 0, w, h);

        const auto a = juce::jmin (0.3f * (float) w, 5.0f);
        const auto cx = (float) w / 2.0f, cy = (float) h / 2.0f;
        const auto d = movesOctavesUp ? 1.0f : -1.0f;

        juce::Path arrow;
        arrow.addTriangle (cx + d * a, cy, cx - d * a, cy - 1.2f * a, cx - d * a, cy + 1.2f * a);
        g.setColour (p.slot (36));
        g.fillPath (arrow);
    }
}
