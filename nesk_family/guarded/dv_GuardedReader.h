#pragma once

/*  The one way into the program for text and files from outside: plug-in
    states, preset files, wavetable descriptions and the details of stored
    tables, the MIDI mappings file and the settings file.

    The framework's XML parser must never see such text as it comes. It follows
    document type declarations (expanding entities that expand themselves, or
    reading other files), descends one stack frame per nesting level and
    accepts any character reference, so a few bytes can exhaust the stack or
    the memory, or leave strings of invalid UTF-8. Here a text is first walked
    and held to a plain subset: elements, quoted attributes, text, the five
    standard entities, character references, comments, processing instructions
    and CDATA sections, no deeper, no larger and with no more elements and
    attributes than its reader allows. Only then does the parser read it.

    Files are read only when they are regular files, and opened so that a pipe
    or a device named like one can never hold the caller up.
*/
namespace dv::guarded
{
    /** Why something from outside was not read. */
    struct Problem
    {
        enum Kind
        {
            none,       // it was read
            missing,    // no such file
            damaged,    // it could not be read, or is not a well-formed document
            refused     // it is of a kind that is never read: not a regular file, too
                        // large, too deep, a document type declaration, an unknown entity
        };

        Kind kind = none;
        juce::String reason;   // a few words, such as "it has a document type declaration"

        bool isRefusal() const noexcept             { return kind == refused; }
        explicit operator bool() const noexcept     { return kind != none; }
    };

    /** How much of a document a reader takes. */
    struct XmlLimits
    {
        juce::int64 maxBytes = 32 * 1024 * 1024;
        int maxNesting = 64;
        int maxAttributes = 256;

        /** The framework's parser allocates for every element and attribute: these
            keep any document's parse to a fraction of a second, far above what the
            family's own files hold. */
        int maxElements = 65536;
        int maxAttributesInFile = 262144;

        /** With this set, character references must name characters that XML
            allows in a document, and any other is refused. Without it, the
            references this framework's own writer makes are read (it writes
            control characters as references), and a reference to a character no
            text can hold (0, a surrogate, beyond U+10FFFF) is dropped. */
        bool xmlCharactersOnly = false;
    };

    /** Bytes read when only a file's outermost element is wanted. */
    constexpr int outerElementBytes = 8192;

    /** C0 controls, DEL and C1 controls: whatever a terminal or a menu may act on. */
    inline bool isControlCharacter (juce::juce_wchar c) noexcept
    {
        return c < 0x20 || (c >= 0x7f && c < 0xa0);
    }

    /** Nothing when the file is a regular file, else why it is not read: missing,
        or refused ("it is not a regular file") for a folder, a pipe, a device or a
        socket. Looks at the file without opening it. */
    Problem checkFile (const juce::File& file);

    /** A regular file's bytes, read without waiting on anything: all of them, or
        nothing with the file refused when it holds more than `limit`; with
        `startOnly`, at most `limit` bytes from its start. */
    juce::MemoryBlock readFile (const juce::File& file, juce::int64 limit, bool startOnly, Problem& problem);

    /** The document in a text, or nothing with `problem` saying why. With
        outerElementOnly, only the outermost element's start is read and the root
        comes back without children. Text elements are left out; strings in the
        result hold valid UTF-8 only. */
    std::unique_ptr<juce::XmlElement> parseXml (const juce::String& text, const XmlLimits& limits,
                                                bool outerElementOnly, Problem& problem);

    /** The document in a regular file, read as the framework reads files (UTF-16
        with a byte order mark, else UTF-8, else Windows-1252). With
        outerElementOnly, only its first outerElementBytes are read. */
    std::unique_ptr<juce::XmlElement> readXml (const juce::File& file, const XmlLimits& limits,
                                               bool outerElementOnly, Problem& problem);

    /** The text without control characters and without bytes that are not valid
        UTF-8: what a name or description taken from outside may keep. */
    juce::String cleanText (const juce::String& text);
}
