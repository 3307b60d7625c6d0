namespace dv::presets
{
namespace
{
    /**
        Walks a document the way the framework's parser does and accepts only the
        plain subset described in PresetFile. For an accepted document the walk and
        the parser meet the same elements, so the nesting counted here is the
        depth the parser will reach. Works on the UTF-8 bytes: every character
        that shapes the document is ASCII, and names are kept to ASCII too.
    */
    class DocumentCheck
    {
    public:
        DocumentCheck (const char* text, size_t length) : p (text), end (text + length) {}

        /** Empty when the document may be parsed, else the problem. */
        juce::String run (bool outerElementOnly)
        {
            skipSpaceAndMarkup();

            if (failed)
                return notXml();

            if (p == end)
                return "it holds no element";

            if (*p != '<' || ! isNameStart (at (1)))
                return notXml();

            int depth = 0, elements = 0, attributesInFile = 0;

            for (;;)
            {
                // p is at the '<' of a start tag.
                if (++elements > PresetFile::maxElements)
                    return "it holds more than " + juce::String (PresetFile::maxElements) + " elements";

                ++p;
                skipName();
                bool empty = false;
                int attributes = 0;

                for (;;)
                {
                    skipSpace();

                    if (startsWith ("/>"))
                    {
                        p += 2;
                        empty = true;
                        break;
                    }

                    if (p < end && *p == '>')
                    {
                        ++p;
                        break;
                    }

                    if (p == end || ! isNameStart (*p) || ! skipAttribute())
                        return notXml();

                    if (++attributes > PresetFile::maxAttributes)
                        return "an element has more than " + juce::String (PresetFile::maxAttributes) + " attributes";

                    if (++attributesInFile > PresetFile::maxAttributesInFile)
                        return "it holds more than " + juce::String (PresetFile::maxAttributesInFile) + " attributes";
                }

                if (depth == 0 && (empty || outerElementOnly))
                    return {};

                if (! empty && ++depth > PresetFile::maxNesting)
                    return "its elements nest more than " + juce::String (PresetFile::maxNesting) + " deep";

                // Content up to the next start tag, or to the end of the root.
                for (;;)
                {
                    if (p == end)
                        return notXml();

                    if (*p == '&')
                    {
                        if (! skipReference())
                            return notXml();
                        continue;
                    }

                    if (*p != '<')
                    {
                        ++p;
                        continue;
                    }

                    if (startsWith ("<!--") || startsWith ("<?"))
                    {
                        if (! skipMarkup())
                            return notXml();
                        continue;
                    }

                    if (startsWith ("<![CDATA["))
                    {
                        if (! skipPast (9, "]]>"))
                            return notXml();
                        continue;
                    }

                    if (startsWith ("</"))
                    {
                        // The parser takes anything up to the next '>' as the close.
                        if (! skipPast (2, ">"))
                            return notXml();
                        if (--depth == 0)
                            return {};
                        continue;
                    }

                    if (! isNameStart (at (1)))
                        return notXml();

                    break;
                }
            }
        }

    private:
        static juce::String notXml()    { return "it is not well-formed XML"; }

        static bool isSpace (char c)      { return c == ' ' || (c >= 9 && c <= 13); }
        static bool isLetter (char c)     { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
        static bool isDigit (char c)      { return c >= '0' && c <= '9'; }
        static bool isNameStart (char c)  { return isLetter (c) || c == '_' || c == ':'; }
        static bool isNameChar (char c)   { return isNameStart (c) || isDigit (c) || c == '-' || c == '.'; }

        char at (size_t offset) const     { return (size_t) (end - p) > offset ? p[offset] : 0; }

        bool startsWith (const char* literal) const
        {
            const auto length = std::strlen (literal);
            return (size_t) (end - p) >= length && std::memcmp (p, literal, length) == 0;
        }

        /** Moves past `literal`, searched from `skip` characters on. */
        bool skipPast (size_t skip, const char* literal)
        {
            const auto length = std::strlen (literal);

            for (auto* q = p + skip; (size_t) (end - q) >= length; ++q)
            {
                if (std::memcmp (q, literal, length) == 0)
                {
                    p = q + length;
                    return true;
                }
            }

            return false;
        }

        void skipSpace()
        {
            while (p < end && isSpace (*p))
                ++p;
        }

        void skipName()
        {
            while (p < end && isNameChar (*p))
                ++p;
        }

        /** A comment or a processing instruction (the XML declaration among them). */
        bool skipMarkup()
        {
            return startsWith ("<!--") ? skipPast (4, "-->") : skipPast (2, "?>");
        }

        /** Blanks, comments and processing instructions before the root. A document
            type declaration, or anything else, stops the walk there. */
        void skipSpaceAndMarkup()
        {
            for (;;)
            {
                skipSpace();

                if (! startsWith ("<!--") && ! startsWith ("<?"))
                    return;

                if (! skipMarkup())
                {
                    failed = true;
                    return;
                }
            }
        }

        /** name = "value" or name = 'value'. The name ends where a blank, '=' may
            follow; a name running into any other character is refused. */
        bool skipAttribute()
        {
            skipName();

            if (p < end && ! isSpace (*p) && *p != '=')
                return false;

            skipSpace();
            if (p == end || *p != '=')
                return false;

            ++p;
            skipSpace();
            if (p == end || (*p != '"' && *p != '\''))
                return false;

            const auto quote = *p++;

            while (p < end && *p != quote)
            {
                if (*p == '&')
                {
                    if (! skipReference())
                        return false;
                }
                else
                {
                    ++p;
                }
            }

            if (p == end)
                return false;

            ++p;
            return true;
        }

        /** One of the five standard entities (in any case, as the parser compares
            them) or a reference to a character XML allows. */
        bool skipReference()
        {
            for (auto* name : { "&amp;", "&quot;", "&apos;", "&lt;", "&gt;" })
            {
                const auto length = std::strlen (name);
                size_t matched = 0;

                while (matched < length && p + matched < end
                       && (p[matched] | 0x20) == name[matched] && (name[matched] != ';' || p[matched] == ';'))
                    ++matched;

                if (matched == length)
                {
                    p += length;
                    return true;
                }
            }

            if (at (1) != '#')
                return false;

            const bool hex = at (2) == 'x' || at (2) == 'X';
            auto* q = p + (hex ? 3 : 2);
            juce::int64 code = 0;
            int digits = 0;

            for (; q < end && *q != ';'; ++q, ++digits)
            {
                const int digit = hex ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) *q)
                                      : (isDigit (*q) ? *q - '0' : -1);

                if (digit < 0 || digits >= (hex ? 6 : 7))
                    return false;

                code = code * (hex ? 16 : 10) + digit;
            }

            const bool allowed = code == 0x9 || code == 0xa || code == 0xd
                                 || (code >= 0x20 && code <= 0xd7ff)
                                 || (code >= 0xe000 && code <= 0xfffd)
                                 || (code >= 0x10000 && code <= 0x10ffff);

            if (q == end || digits == 0 || ! allowed)
                return false;

            p = q + 1;
            return true;
        }

        const char* p;
        const char* const end;
        bool failed = false;
    };

    /** Text from a file's bytes as the framework reads files (UTF-16 with a byte
        order mark, else UTF-8, else Windows-1252), with a UTF-8 sequence that a
        cut read left unfinished dropped. */
    juce::String textFromBytes (const juce::MemoryBlock& bytes, bool mayBeCut)
    {
        auto* data = static_cast<const unsigned char*> (bytes.getData());
        auto size = (int) bytes.getSize();

        if (mayBeCut && size >= 2 && ! juce::CharPointer_UTF16::isByteOrderMarkBigEndian (data)
                                  && ! juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (data))
        {
            int start = size;
            while (start > 0 && size - start < 4 && (data[start - 1] & 0xc0) == 0x80)
                --start;

            if (start > 0 && data[start - 1] >= 0xc0)
            {
                const auto lead = data[start - 1];
                const int needed = lead >= 0xf0 ? 4 : (lead >= 0xe0 ? 3 : 2);

                if (size - (start - 1) < needed)
                    size = start - 1;
            }
        }

        return juce::String::createStringFromData (data, size);
    }

    void dropTextElements (juce::XmlElement& element)
    {
        element.deleteAllTextElements();

        for (auto* child : element.getChildIterator())
            dropTextElements (*child);
    }
}

std::unique_ptr<juce::XmlElement> PresetFile::parse (const juce::String& text, bool outerElementOnly, juce::String& problem)
{
    const auto utf8 = text.toUTF8();
    problem = DocumentCheck (utf8.getAddress(), utf8.sizeInBytes() - 1).run (outerElementOnly);

    if (problem.isNotEmpty())
        return {};

    juce::XmlDocument document (text);
    auto root = document.getDocumentElement (outerElementOnly);

    if (root == nullptr)
    {
        problem = "it is not well-formed XML";
        return {};
    }

    dropTextElements (*root);
    return root;
}

std::unique_ptr<juce::XmlElement> PresetFile::read (const juce::File& file, bool outerElementOnly, juce::String& problem)
{
    juce::FileInputStream in (file);

    if (file.isDirectory() || ! in.openedOk())
    {
        problem = "it cannot be opened";
        return {};
    }

    const auto total = in.getTotalLength();

    if (total > maxFileBytes && ! outerElementOnly)
    {
        problem = "it is larger than " + juce::String (maxFileBytes / (1024 * 1024)) + " MB";
        return {};
    }

    const auto wanted = outerElementOnly ? juce::jmin (total, (juce::int64) outerElementBytes) : total;
    juce::MemoryBlock bytes;

    if (wanted > 0 && in.readIntoMemoryBlock (bytes, (ssize_t) wanted) != (size_t) wanted)
    {
        problem = "it cannot be read";
        return {};
    }

    return parse (textFromBytes (bytes, wanted < total), outerElementOnly, problem);
}

int PresetFile::readVersion (const juce::XmlElement& root)
{
    if (! root.hasAttribute ("version"))
        return 1;

    auto text = root.getStringAttribute ("version").getCharPointer();
    text.incrementToEndOfWhitespace();

    const bool negative = *text == '-';
    if (*text == '-' || *text == '+')
        ++text;

    juce::int64 value = 0;
    while (text.isDigit() && value <= std::numeric_limits<int>::max())
        value = value * 10 + (text.getAndAdvance() - '0');

    value = juce::jmin (value, (juce::int64) std::numeric_limits<int>::max());
    return (int) (negative ? -value : value);
}

float PresetFile::readNumber (const juce::String& text)
{
    const auto value = text.getDoubleValue();
    constexpr auto largest = (double) std::numeric_limits<float>::max();

    if (value > largest)
        return std::numeric_limits<float>::infinity();

    if (value < -largest)
        return -std::numeric_limits<float>::infinity();

    return (float) value;
}

juce::ValueTree PresetFile::toValueTree (const juce::XmlElement& element)
{
    juce::ValueTree tree (element.getTagName());

    for (int i = 0; i < element.getNumAttributes(); ++i)
        tree.setProperty (element.getAttributeName (i), element.getAttributeValue (i), nullptr);

    for (auto* child : element.getChildIterator())
        if (! child->isTextElement())
            tree.appendChild (toValueTree (*child), nullptr);

    return tree;
}
}
