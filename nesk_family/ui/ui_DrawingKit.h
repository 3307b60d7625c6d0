#pragma once

/*
    The panel's recurring printed and lit elements, as stateless painters. Each
    reads its colours from the current palette when called, so a theme change shows
    at the next repaint. Areas that are smaller than an element's insets give
    zero-size inner shapes; negative sizes are drawn as empty.
*/
namespace ui
{
    /** Paints an LCD window (bezel and glass) and returns the glass, where the text goes.
        A backlit window has a yellow-green glass; an unlit one a dark glass. */
    juce::Rectangle<float> drawLcd (juce::Graphics&, juce::Rectangle<float> area, bool backlit);

    /** One line of LCD text fitted into an area of an LCD glass drawn with the same
        backlit value: a glow around light ink, a cast shadow under dark ink. */
    void drawLcdText (juce::Graphics&, const juce::String& text, juce::Rectangle<float> area,
                      const juce::Font& font, juce::Justification justification,
                      float minimumHorizontalScale, float opacity, bool backlit);

    /** A dark display screen; in Vintage it has a black bezel. */
    void drawScreen (juce::Graphics&, juce::Rectangle<float> area, float cornerSize);

    /** A title in engraved capitals over a two-pixel rule. */
    void drawSectionHeader (juce::Graphics&, juce::Rectangle<float> area,
                            const juce::String& title, juce::Colour colour);

    /** A printed group outline with its title set into the top edge (no title: an
        unbroken outline). A fully transparent title colour prints in the text colour. */
    void drawPrintedBox (juce::Graphics&, juce::Rectangle<float> area,
                         const juce::String& title, juce::Colour titleColour);

    /** The coloured name plate over a drawer column. */
    void drawHeaderPlate (juce::Graphics&, juce::Rectangle<float> area,
                          const juce::String& name, juce::Colour plateColour);

    /** A row of LEDs lit from the left up to level (0 to 1), about one per pitch pixels
        and never fewer than 8. Zoned: green, then amber, then one red LED; otherwise
        every LED is a lit or unlit form of the colour. */
    void drawLedLadder (juce::Graphics&, juce::Rectangle<float> area, float level,
                        juce::Colour colour, bool zoned, float pitch);

    /** Slanted seven-segment digits, with unlit segments showing; '.' is a point,
        '-' the middle bar, and any other character shows all segments unlit. */
    void drawSevenSegment (juce::Graphics&, juce::Rectangle<float> area, const juce::String& text);
}
