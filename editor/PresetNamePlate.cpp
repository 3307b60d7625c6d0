/*
 * Paints the name plate in one of two styles, taking colours from the current palette at every
 * paint; setShownName stores the name and repaints, and paintButton draws whatever name is stored.
 */
#include "PresetNamePlate.h"

namespace
{
    // A downward chevron 7 px wide, running from 1.5 px above to 2 px below the given centre.
    void drawChevron (juce::Graphics& g, float cx, float cy, float thickness, juce::Colour colour)
    {
        juce::Path chevron;
        chevron.startNewSubPath (cx - 3.5f, cy - 1.5f);
        chevron.lineTo (cx, cy + 2.0f);
        chevron.lineTo (cx + 3.5f, cy - 1.5f);

        g.setColour (colour);
        g.strokePath (chevron, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
}

PresetNamePlate::PresetNamePlate()
    : juce::Button ("Preset")
{
}

PresetNamePlate::~PresetNamePlate() = default;

bool PresetNamePlate::setShownName (const juce::String& name)
{
    const bool changed = name != shownName;
    shownName = name;
    repaint();
    return changed;
}

void PresetNamePlate::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto& p = ui::palette();
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto font = ui::fonts::legend (15.5f, true);

    if (ui::themeInUse == ui::ThemeName::Vintage)
    {
        const auto glass = ui::drawLcd (g, { 0.0f, 0.0f, w, h }, true);
        // The text starts 7 px inside the glass and gives up 21 px at the right, where the chevron
        // sits 9 px in from the glass edge.
        ui::drawLcdText (g, shownName, { glass.getX() + 7.0f, glass.getY(), juce::jmax (glass.getWidth() - 28.0f, 0.0f), glass.getHeight() },
                         font, juce::Justification::centredLeft, 0.8f, 1.0f, true);
        drawChevron (g, glass.getRight() - 9.0f, glass.getCentreY(), 1.6f, p.slot (42));
        return;
    }

    // The half-pixel inset puts the 1 px outline on pixel centres.
    const juce::Rectangle<float> field (0.5f, 0.5f, w - 1.0f, h - 1.0f);
    auto fill = p.slot (9);

    // Hovering lifts the field a little towards white.
    if (highlighted)
    {
        // Each channel moves about 5.7% of the way to 255: a channel of 100 becomes 255 − 155 ×
        // 0.9433963 ≈ 108.8, cut to 108.
        const auto lift = [] (juce::uint8 c) { return (juce::uint8) (int) (255.0f - (255 - c) * 0.9433963f); };
        fill = juce::Colour (lift (fill.getRed()), lift (fill.getGreen()), lift (fill.getBlue()), fill.getAlpha());
    }

    g.setColour (fill);
    g.fillRoundedRectangle (field, 3.0f);

    g.setColour (p.slot (23).withAlpha ((juce::uint8) 0x40));
    // A 1 px highlight along the top edge, inset 3.5 px at each end to clear the rounded corners.
    g.fillRect (juce::Rectangle<float> (3.5f, 0.5f, juce::jmax (w - 7.0f, 0.0f), 1.0f));

    const auto outline = p.slot (3);
    // The outline shows at 80% of its palette alpha unless the button is pressed: 255 gives 204.
    const auto alpha = juce::jmin (255, juce::roundToInt (outline.getAlpha() * (down ? 1.0f : 0.8f)));
    g.setColour (outline.withAlpha ((juce::uint8) alpha));
    g.drawRoundedRectangle (field, 3.0f, 1.0f);

    g.setColour (p.slot (4));
    g.setFont (font);
    // A single line of text that may be squeezed to 80% width, starting 8 px in and stopping 22 px
    // short of the right edge, which the chevron takes.
    g.drawFittedText (shownName, juce::Rectangle<float> (8.0f, 0.0f, juce::jmax (w - 30.0f, 0.0f), h).toNearestInt(),
                      juce::Justification::centredLeft, 1, 0.8f);

    drawChevron (g, w - 10.5f, h / 2.0f, 1.5f, p.slot (5));
}
