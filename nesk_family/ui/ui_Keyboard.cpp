/*
 * Subclasses the framework's MIDI keyboard, changing only drawing and the key-polling timer. In
 * Vintage, keys and octave arrows are painted from palette slots. Other themes use the base
 * drawing, except that the labels of keys partly under a visible octave button are blanked in
 * getWhiteNoteText and redrawn by drawWhiteNote in the uncovered part. labelAreaIn finds that part
 * from octaveButtonAreas, which treats every visible Button child as an octave button. Polling
 * follows restingChanged through the base class's own timer.
 */
namespace ui
{
    Keyboard::Keyboard (juce::MidiKeyboardState& keyboardState)
        : juce::MidiKeyboardComponent (keyboardState, juce::MidiKeyboardComponent::horizontalKeyboard)
    {
    }

    Keyboard::~Keyboard() = default;

    void Keyboard::restingChanged()
    {
        auto& keyPolling = privateTimerOf<juce::MidiKeyboardComponent> (*this);

        // Resting stops the timer; waking restarts it at the base class's 50 ms.
        if (isResting (*this))
            keyPolling.stopTimer();
        else
            keyPolling.startTimer (pollIntervalMs);
    }

    bool Keyboard::isPolling() const
    {
        // The const_cast only lets the helper be called; the timer is only queried.
        return privateTimerOf<juce::MidiKeyboardComponent> (const_cast<Keyboard&> (*this)).isTimerRunning();
    }

    void Keyboard::drawWhiteNote (int midiNote, juce::Graphics& g, juce::Rectangle<float> area, bool isDown, bool isOver,
                                  juce::Colour lineColour, juce::Colour textColour)
    {
        // The base text is fetched directly because this class's override returns an empty string
        // for covered keys.
        const auto text = juce::MidiKeyboardComponent::getWhiteNoteText (midiNote);

        if (themeInUse != ThemeName::Vintage)
        {
            // The framework's key, and its label where no octave button covers it.
            juce::MidiKeyboardComponent::drawWhiteNote (midiNote, g, area, isDown, isOver, lineColour, textColour);

            // Uncovered keys got their label from the base drawing, so only covered keys are
            // relabelled here, inside what the buttons leave free.
            if (isCovered (area))
                if (const auto label = labelAreaIn (midiNote, area); ! label.isEmpty())
                {
                    g.setColour (textColour);
                    g.setFont (labelFont());
                    g.drawText (text, label, juce::Justification::centredBottom, false);
                }

            return;
        }

        const auto& p = palette();

        // Down wins over the mouse hovering on it.
        g.setColour (isDown ? p.slot (35) : (isOver ? p.slot (33).brighter (0.15f) : p.slot (33)));
        g.fillRect (area);

        g.setColour (p.slot (0));
        // A 1 px line in slot 0 down each key's left edge separates the keys. labelAreaIn skips
        // it.
        g.fillRect (juce::Rectangle<float> (area.getX(), area.getY(), 1.0f, area.getHeight()));

        if (const auto label = labelAreaIn (midiNote, area); ! label.isEmpty())
        {
            g.setColour (p.slot (36));
            g.setFont (labelFont());
            // The label may be squeezed to 0.8 of its width on one line.
            g.drawFittedText (text, label.toNearestInt(), juce::Justification::centredBottom, 1, 0.8f);
        }
    }

    juce::String Keyboard::getWhiteNoteText (int midiNote)
    {
        // An empty string keeps the base drawing from printing a label under an octave button.
        return isCovered (getRectangleForKey (midiNote)) ? juce::String()
                                                         : juce::MidiKeyboardComponent::getWhiteNoteText (midiNote);
    }

    juce::Rectangle<float> Keyboard::labelArea (int midiNote)
    {
        return labelAreaIn (midiNote, getRectangleForKey (midiNote));
    }

    juce::Rectangle<float> Keyboard::labelAreaIn (int midiNote, juce::Rectangle<float> key)
    {
        const auto text = juce::MidiKeyboardComponent::getWhiteNoteText (midiNote);

        if (text.isEmpty())
            return {};

        auto left = key.getX() + 1.0f, right = key.getRight();

        for (const auto& button : octaveButtonAreas())
        {
            if (! button.intersects (key))
                continue;

            // A button left of the key's centre pushes the left edge past it, and any other pulls
            // the right edge in. For example, a key spanning 0 to 20 and a button at 14 to 30 give
            // right = 13.
            if (button.getCentreX() < key.getCentreX())
                left = juce::jmax (left, button.getRight() + 1.0f);
            else
                right = juce::jmin (right, button.getX() - 1.0f);
        }

        // The height drops 2 px to leave a bottom margin, and the width never goes negative.
        const juce::Rectangle<float> area (left, key.getY(), juce::jmax (right - left, 0.0f), juce::jmax (key.getHeight() - 2.0f, 0.0f));

        // Uncovered keys keep their full area with no fit test.
        if (! isCovered (key))
            return area;

        // Vintage fits its labels down to 0.8 of their width; the framework's never squeezes.
        const auto squeeze = themeInUse == ThemeName::Vintage ? 0.8f : 1.0f;
        // A covered key's label shows only if it fits, allowing Vintage's 0.8 squeeze.
        return labelFont().getStringWidthFloat (text) * squeeze <= area.getWidth() ? area : juce::Rectangle<float>();
    }

    std::vector<juce::Rectangle<float>> Keyboard::octaveButtonAreas() const
    {
        std::vector<juce::Rectangle<float>> areas;

        for (auto* child : getChildren())
            if (dynamic_cast<juce::Button*> (child) != nullptr && child->isVisible())
                areas.push_back (child->getBounds().toFloat());

        return areas;
    }

    bool Keyboard::isCovered (juce::Rectangle<float> key) const
    {
        for (const auto& button : octaveButtonAreas())
            if (button.intersects (key))
                return true;

        return false;
    }

    juce::Font Keyboard::labelFont() const
    {
        if (themeInUse == ThemeName::Vintage)
            return fonts::legend (13.0f, true);

        // The framework's own label font.
        return juce::Font (juce::jmin (12.0f, getKeyWidth() * 0.9f)).withHorizontalScale (0.8f);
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
        // Pressed black keys darken the pressed ivory, and hover brightens the ink by 0.25.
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

        // The arrow's half-width is 0.3 of the button width, capped at 5. For example, w 20 gives
        // a = 5. The tip is at cx + d·a, the base is 2.4·a tall, and d flips the direction.
        const auto a = juce::jmin (0.3f * (float) w, 5.0f);
        const auto cx = (float) w / 2.0f, cy = (float) h / 2.0f;
        const auto d = movesOctavesUp ? 1.0f : -1.0f;

        juce::Path arrow;
        arrow.addTriangle (cx + d * a, cy, cx - d * a, cy - 1.2f * a, cx - d * a, cy + 1.2f * a);
        g.setColour (p.slot (36));
        g.fillPath (arrow);
    }
}
