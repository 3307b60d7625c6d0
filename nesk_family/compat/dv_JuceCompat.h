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
}
