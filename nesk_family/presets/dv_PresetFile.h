#pragma once

namespace dv::presets
{
    /**
        Reading preset files: through the family's guarded reader (which turns
        away document type declarations, entities of a document's own, deep
        nesting, crowded elements and documents, and files that are not regular),
        with the limits below and character references held to the characters XML
        allows.
    */
    struct PresetFile
    {
        /** Far above what a preset holds: seven user tables of 64 frames and a
            joystick gesture come to about 5 MB. */
        static constexpr juce::int64 maxFileBytes = 32 * 1024 * 1024;
        static constexpr int maxNesting = 64;
        static constexpr int maxAttributes = 256;

        /** Far above a preset's (some 2,700 values of three attributes each, seven
            tables and a gesture), and low enough that the framework's parser, which
            allocates for every element and attribute, is done with any file in a
            fraction of a second: half a million values would take it seconds. */
        static constexpr int maxElements = 65536;
        static constexpr int maxAttributesInFile = 262144;

        /** The file's document, or nothing with `problem` saying why in a few words
            ("it is not well-formed XML"). With outerElementOnly, only the start of
            the file is read and the root comes back without children. */
        static std::unique_ptr<juce::XmlElement> read (const juce::File& file, bool outerElementOnly, juce::String& problem);

        /** The same checks and parse for text already in memory. */
        static std::unique_ptr<juce::XmlElement> parse (const juce::String& text, bool outerElementOnly, juce::String& problem);

        /** The root's "version": the integer at the start of its text (blanks and a
            sign allowed, held at the int range), 0 without digits, 1 when missing. */
        static int readVersion (const juce::XmlElement& root);

        /** A number as files hold it: the framework's reader (blanks, sign, digits,
            point, exponent, nan, inf; 0 for anything else), narrowed to a float
            with values beyond the float range going to infinity. */
        static float readNumber (const juce::String& text);

        /** An element as a value tree: type from the tag, properties from the
            attributes (a later attribute of the same name wins), children from the
            child elements; text is left out, since a value tree cannot hold it. */
        static juce::ValueTree toValueTree (const juce::XmlElement& element);
    };
}
