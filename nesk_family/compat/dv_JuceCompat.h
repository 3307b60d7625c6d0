#pragma once

/*  Adapters for the JUCE release this project builds against (7.0.5).
    Every place where newer JUCE behaves differently goes through here, so that
    moving to a newer JUCE means editing one file.
*/
namespace dv::compat
{
    /** A string from UTF-8 bytes: JUCE 7.0.5's String (const char*) asserts on
        bytes above 127, so every non-ASCII literal is built through this. */
    inline juce::String utf8 (const char* text)
    {
        return juce::String::fromUTF8 (text);
    }

    /** The lower-case form of a letter, the same in every locale. The framework's
        case folding goes through the C library's towlower, which in the "C" locale
        (the one every program starts in) leaves each non-ASCII letter as it is, so
        "Überpad" and "überpad" would differ. This folds the Latin, Greek
        and Cyrillic capitals itself and hands anything else to the framework. */
    inline juce::juce_wchar foldCase (juce::juce_wchar c) noexcept
    {
        if (c < 0x80)
            return c >= 'A' && c <= 'Z' ? (juce::juce_wchar) (c + 0x20) : c;

        if (c >= 0xc0 && c <= 0xde && c != 0xd7)                            // Latin-1 capitals
            return (juce::juce_wchar) (c + 0x20);

        if (c == 0x178)                                                     // Y with diaeresis
            return 0xff;

        const bool evenCapital = (c >= 0x100 && c <= 0x12f) || (c >= 0x132 && c <= 0x137) || (c >= 0x14a && c <= 0x177);
        const bool oddCapital  = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17e);

        if ((evenCapital && (c & 1) == 0) || (oddCapital && (c & 1) != 0))  // Latin Extended-A pairs
            return (juce::juce_wchar) (c + 1);

        if (c >= 0x391 && c <= 0x3a9 && c != 0x3a2)                         // Greek capitals
            return (juce::juce_wchar) (c + 0x20);

        if (c >= 0x410 && c <= 0x42f)                                       // Cyrillic capitals
            return (juce::juce_wchar) (c + 0x20);

        if (c >= 0x400 && c <= 0x40f)
            return (juce::juce_wchar) (c + 0x50);

        return juce::CharacterFunctions::toLowerCase (c);
    }

    /** The text with every letter folded by foldCase: as long as the text, so a
        position in one is the same position in the other. */
    inline juce::String foldCase (const juce::String& text)
    {
        juce::Array<juce::juce_wchar> folded;

        for (auto p = text.getCharPointer(); ! p.isEmpty();)
            folded.add (foldCase (p.getAndAdvance()));

        folded.add (0);
        return juce::String (juce::CharPointer_UTF32 (folded.getRawDataPointer()));
    }

    /** Where the needle first stands in the haystack, ignoring case in any locale
        (see foldCase); -1 when it is not there. In place of the framework's
        indexOfIgnoreCase, which ignores the case of ASCII letters only. */
    inline int indexOfIgnoreCase (const juce::String& haystack, const juce::String& needle)
    {
        return foldCase (haystack).indexOf (foldCase (needle));
    }

    /** The default sans-serif face in bold at a height, where newer JUCE asks for
        juce::FontOptions with the bold style (7.0.5 has no FontOptions). */
    inline juce::Font boldFont (float height)
    {
        return juce::Font (height, juce::Font::bold);
    }

    /** Text of a double exactly as newer JUCE's serialiseDouble writes it. */
    inline juce::String serialiseDouble (double value)
    {
        return juce::var (value).toString();
    }

    /** The framework's code for the keypad's Enter key, which juce::KeyPress does
        not name. On Linux, JUCE 7.0.5 hands a keypad Enter to components as Return,
        but keeps it under a code of its own in its record of the keys held down
        (the extended-key flag with the low byte of the key's X symbol), so asking
        whether Return is down says nothing of it. Elsewhere the keypad's Enter
        is Return. */
    inline int keypadEnterKey() noexcept
    {
       #if JUCE_LINUX || JUCE_BSD
        return (juce::KeyPress::homeKey & ~0xff) | 0x8d;
       #else
        return juce::KeyPress::returnKey;
       #endif
    }

    /** Case-insensitive tag test that does not assert in debug builds. */
    inline bool hasTagNameIgnoringCase (const juce::XmlElement& element, juce::StringRef tag)
    {
        return element.getTagName().equalsIgnoreCase (tag);
    }

    /** Decodes the framework's base64 text ("byte count.characters") into a block of
        at most `maxBytes` bytes. The framework's own decoder sizes the block from
        the count the text declares and pads with zeros what the characters do not
        hold, so a damaged count could ask for gigabytes or pass a cut-off text as
        whole. Here no more is decoded than the characters hold (six bits each)
        and than `maxBytes`; the bytes decoded are the same, read from the first
        on. A missing dot or a negative count decodes nothing. */
    inline bool fromBase64Bounded (const juce::String& text, juce::MemoryBlock& block, size_t maxBytes)
    {
        const int dot = text.indexOfChar ('.');
        if (dot < 0)
            return false;

        const auto declared = text.substring (0, dot).getLargeIntValue();
        if (declared < 0)
            return false;

        const auto held = (juce::int64) (text.length() - dot - 1) * 6 / 8;
        const auto size = juce::jmin (declared, held, (juce::int64) maxBytes);
        return block.fromBase64Encoding (juce::String (size) + text.substring (dot));
    }

    /** A parameter's default plain value exactly as the layout gives it. */
    inline float exactDefault (const juce::RangedAudioParameter& parameter)
    {
        if (auto* exact = dynamic_cast<const dv::params::ExactFloat*> (&parameter))
            return exact->defaultValue;
        return parameter.convertFrom0to1 (parameter.getDefaultValue());
    }

    /** JUCE 7.0.5's parameter tree starts each raw value from a float round trip
        of the default through 0..1, which can land a few ulps off. This puts back
        the exact defaults; call it before anything records them. */
    inline juce::AudioProcessorValueTreeState& withExactDefaults (juce::AudioProcessorValueTreeState& tree)
    {
        for (auto* p : tree.processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
                if (auto* raw = tree.getRawParameterValue (ranged->paramID))
                    raw->store (exactDefault (*ranged));
        return tree;
    }

    /** JUCE 7.0.5's replaceState leaves a parameter that the new state does not
        mention at its current value, where newer JUCE returns it to its default.
        This gives the new state a "PARAM" child at the exact default for every
        parameter it lacks; call it on the state before replacing. */
    inline void addMissingParametersAtDefault (const juce::AudioProcessorValueTreeState& tree, juce::ValueTree& newState)
    {
        static const juce::Identifier paramType { "PARAM" }, idProperty { "id" }, valueProperty { "value" };
        std::set<juce::String> present;

        // The tree connects a parameter to any child that carries its ID.
        for (const auto& child : newState)
            if (child.hasProperty (idProperty))
                present.insert (child.getProperty (idProperty).toString());

        for (auto* p : tree.processor.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
            if (ranged == nullptr || present.count (ranged->paramID) != 0)
                continue;

            juce::ValueTree child (paramType);
            child.setProperty (idProperty, ranged->paramID, nullptr);
            child.setProperty (valueProperty, (double) exactDefault (*ranged), nullptr);
            newState.appendChild (child, nullptr);
        }
    }

    /** Gives a typeface that JUCE 7.0.5 reads itself (see lendGlyph) a shape of
        its own for a character: the outline (in the typeface's units, a font height
        of 1), the advance, and the extra advance before each character that may
        follow it. It must run before the character is first measured or drawn in
        that typeface. Where the system reads typefaces it does nothing, and the
        typeface keeps its own glyph. */
    inline void setGlyph (const juce::Typeface::Ptr& typeface, juce::juce_wchar character, const juce::Path& outline,
                          float advance, const std::vector<std::pair<juce::juce_wchar, float>>& kerning)
    {
        auto* custom = dynamic_cast<juce::CustomTypeface*> (typeface.get());

        if (custom == nullptr)
            return;

        custom->addGlyph (character, outline, advance);

        for (const auto& [next, extra] : kerning)
            custom->addKerningPair (character, next, extra);
    }

    /** JUCE 7.0.5 reads an embedded typeface itself on Linux and draws a character
        the typeface lacks as its empty "missing glyph" box, where newer JUCE shapes
        text with a fallback typeface. This copies one character's outline from a
        typeface that has it into one that lacks it, before the character is first
        drawn. Where the system reads typefaces (elsewhere) it does nothing, since
        the system borrows missing glyphs itself. */
    inline void lendGlyph (const juce::Typeface::Ptr& from, const juce::Typeface::Ptr& to, juce::juce_wchar character)
    {
        auto* borrower = dynamic_cast<juce::CustomTypeface*> (to.get());
        juce::Path outline;

        if (borrower != nullptr && from != nullptr && from->getOutlineForGlyph ((int) character, outline))
            borrower->addGlyph (character, outline, from->getStringWidth (juce::String::charToString (character)));
    }
}
