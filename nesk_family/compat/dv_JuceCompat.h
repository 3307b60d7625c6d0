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

    /** Text of a double exactly as newer JUCE's serialiseDouble writes it. */
    inline juce::String serialiseDouble (double value)
    {
        return juce::var (value).toString();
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

    /** JUCE 7.0.5's parameter tree starts each raw value from a float round trip
        of the default through 0..1, which can land a few ulps off. This puts back
        the exact defaults; call it before anything records them. */
    inline juce::AudioProcessorValueTreeState& withExactDefaults (juce::AudioProcessorValueTreeState& tree)
    {
        for (auto* p : tree.processor.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
            if (ranged == nullptr)
                continue;

            if (auto* raw = tree.getRawParameterValue (ranged->paramID))
            {
                if (auto* exact = dynamic_cast<dv::params::ExactFloat*> (ranged))
                    raw->store (exact->defaultValue);
                else
                    raw->store (ranged->convertFrom0to1 (ranged->getDefaultValue()));
            }
        }
        return tree;
    }
}
