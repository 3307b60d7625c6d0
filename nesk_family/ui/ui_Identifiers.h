#pragma once

namespace ui
{
    /** Component properties that one part of the panel sets and the look and feel
        reads. Inline, so every module that includes this sees the same objects. */

    /** A button's bool: true marks an accent key, drawn with the accent key cap. */
    inline const juce::Identifier accentKeyProperty { "accentKey" };

    /** A rotary slider's ARGB colour (a 64-bit integer) for its knob's skirt, in
        place of the default skirt colours. */
    inline const juce::Identifier skirtColourProperty { "skirtColour" };

    /** A combo box's list of strings, long and short forms in pairs: its label
        shows the short form while the long item is selected. */
    inline const juce::Identifier shortNamesProperty { "shortNames" };
}
