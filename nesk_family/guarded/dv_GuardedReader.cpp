namespace dv::guarded
{
namespace
{
    Problem missingFile()                       { return { Problem::missing, "it cannot be opened" }; }
    Problem damaged (const juce::String& why)   { return { Problem::damaged, why }; }
    Problem refused (const juce::String& why)   { return { Problem::refused, why }; }
    Problem notXml()                            { return damaged ("it is not well-formed XML"); }
    Problem notRegular()                        { return refused ("it is not a regular file"); }

    /** "32 MB", "64 kB" or "65535 bytes". */
    juce::String sizeText (juce::int64 bytes)
    {
        constexpr juce::int64 kB = 1024, MB = 1024 * 1024;

        if (bytes >= MB && bytes % MB == 0)
            return juce::String (bytes / MB) + " MB";

        if (bytes >= kB && bytes % kB == 0)
            return juce::String (bytes / kB) + " kB";

        return juce::String (bytes) + " bytes";
    }

    Problem tooLarge (juce::int64 limit)
    {
        return refused ("it is larger than " + sizeText (limit));
    }

    /** The length of the well-formed UTF-8 sequence at p (no overlong forms, no
        surrogates, nothing beyond U+10FFFF), with its code point; 0 when the bytes
        there form none. */
    int sequenceAt (const uint8_t* p, const uint8_t* end, juce::juce_wchar& c) noexcept
    {
        const auto available = end - p;
        const auto lead = p[0];
        const auto follows = [&] (int i, uint8_t low = 0x80, uint8_t high = 0xbf)
        {
            return i < available && p[i] >= low && p[i] <= high;
        };

        if (lead < 0x80)
        {
            c = lead;
            return 1;
        }

        if (lead >= 0xc2 && lead <= 0xdf && follows (1))
        {
            c = ((lead & 0x1fu) << 6) | (p[1] & 0x3fu);
            return 2;
        }

        if (lead >= 0xe0 && lead <= 0xef)
        {
            const auto low  = lead == 0xe0 ? (uint8_t) 0xa0 : (uint8_t) 0x80;
            const auto high = lead == 0xed ? (uint8_t) 0x9f : (uint8_t) 0xbf;

            if (follows (1, low, high) && follows (2))
            {
                c = ((lead & 0x0fu) << 12) | ((p[1] & 0x3fu) << 6) | (p[2] & 0x3fu);
                return 3;
            }
        }

        if (lead >= 0xf0 && lead <= 0xf4)
        {
            const auto low  = lead == 0xf0 ? (uint8_t) 0x90 : (uint8_t) 0x80;
            const auto high = lead == 0xf4 ? (uint8_t) 0x8f : (uint8_t) 0xbf;

            if (follows (1, low, high) && follows (2) && follows (3))
            {
                c = ((lead & 0x07u) << 18) | ((p[1] & 0x3fu) << 12) | ((p[2] & 0x3fu) << 6) | (p[3] & 0x3fu);
                return 4;
            }
        }

        return 0;
    }

    /** The bytes with every byte that starts no well-formed sequence dropped, and,
        when asked, every control character. */
    std::string keptBytes (const char* text, size_t size, bool dropControls)
    {
        std::string kept;
        kept.reserve (size);

        auto* p = reinterpret_cast<const uint8_t*> (text);
        auto* const end = p + size;

        while (p < end)
        {
            juce::juce_wchar c = 0;
            const auto length = sequenceAt (p, end, c);

            if (length == 0)
            {
                ++p;
                continue;
            }

            if (! (dropControls && isControlCharacter (c)))
                kept.append (reinterpret_cast<const char*> (p), (size_t) length);

            p += length;
        }

        return kept;
    }

    bool isCleanUtf8 (const char* text, size_t size, bool withoutControls)
    {
        auto* p = reinterpret_cast<const uint8_t*> (text);
        auto* const end = p + size;

        while (p < end)
        {
            juce::juce_wchar c = 0;
            const auto length = sequenceAt (p, end, c);

            if (length == 0 || (withoutControls && isControlCharacter (c)))
                return false;

            p += length;
        }

        return true;
    }

    /** A character appended to UTF-8 bytes. */
    void appendUtf8 (std::string& bytes, juce::juce_wchar c)
    {
        char encoded[4];
        juce::CharPointer_UTF8 writer (encoded);
        writer.write (c);
        bytes.append (encoded, (size_t) (writer.getAddress() - encoded));
    }

    /**
        Walks a document the way the framework's parser does and accepts only the
        plain subset described at the top of the header. For an accepted document
        the walk and the parser meet the same elements in the same order, so the
        nesting counted here is the depth the parser will reach. Works on UTF-8
        bytes: every character that shapes the document is ASCII, and names are
        kept to ASCII too.

        The walk also reads every attribute value that holds a reference. The
        framework's parser copies the whole value at each reference, which costs
        the square of the value's length; such values are handed to it empty and
        put back from here once it is done.
    */
    class DocumentCheck
    {
    public:
        DocumentCheck (const char* text, size_t length, const XmlLimits& limitsToUse)
            : start (text), p (text), end (text + length), limits (limitsToUse) {}

        /** Byte ranges (from, to) left out of the text the parser reads: attribute
            values read here, and references to characters no string can hold. */
        std::vector<std::pair<size_t, size_t>> cuts;

        /** An attribute value read here: the element (counted in document order
            from 0), the attribute's position in it and its value. */
        struct Value
        {
            int element, attribute;
            std::string text;
        };

        std::vector<Value> values;

        /** Nothing when the document may be parsed, else the problem. */
        Problem run (bool outerElementOnly)
        {
            skipSpaceAndMarkup();

            if (failed)
                return notXml();

            if (p == end)
                return damaged ("it holds no element");

            if (startsWith ("<!DOCTYPE"))
                return refused ("it has a document type declaration");

            if (*p != '<' || ! isNameStart (at (1)))
                return notXml();

            int depth = 0;

            for (;;)
            {
                // p is at the '<' of a start tag.
                if (++elements >= limits.maxElements)
                    return refused ("it holds more than " + juce::String (limits.maxElements) + " elements");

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

                    if (p == end || ! isNameStart (*p))
                        return notXml();

                    if (auto problem = readAttribute (attributes))
                        return problem;

                    if (++attributes > limits.maxAttributes)
                        return refused ("an element has more than " + juce::String (limits.maxAttributes) + " attributes");

                    if (++attributesInDocument > limits.maxAttributesInFile)
                        return refused ("it holds more than " + juce::String (limits.maxAttributesInFile) + " attributes");
                }

                if (depth == 0 && (empty || outerElementOnly))
                    return {};

                if (! empty && ++depth > limits.maxNesting)
                    return refused ("its elements nest more than " + juce::String (limits.maxNesting) + " deep");

                // Content up to the next start tag, or to the end of the root.
                for (;;)
                {
                    if (p == end)
                        return notXml();

                    if (*p == '&')
                    {
                        const auto from = (size_t) (p - start);
                        juce::juce_wchar c = 0;
                        bool kept = true;

                        if (auto problem = readReference (c, kept))
                            return problem;

                        if (! kept)
                            cuts.emplace_back (from, (size_t) (p - start));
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
            follow; a name running into any other character is refused. A value
            with references is read here (see the class). */
        Problem readAttribute (int attribute)
        {
            skipName();

            if (p < end && ! isSpace (*p) && *p != '=')
                return notXml();

            skipSpace();
            if (p == end || *p != '=')
                return notXml();

            ++p;
            skipSpace();
            if (p == end || (*p != '"' && *p != '\''))
                return notXml();

            const auto quote = *p++;
            const auto* const valueStart = p;
            std::string value;
            bool read = false;

            while (p < end && *p != quote)
            {
                if (*p != '&')
                {
                    if (read)
                        value += *p;
                    ++p;
                    continue;
                }

                if (! read)
                {
                    value.assign (valueStart, p);
                    read = true;
                }

                juce::juce_wchar c = 0;
                bool kept = true;

                if (auto problem = readReference (c, kept))
                    return problem;

                if (kept)
                    appendUtf8 (value, c);
            }

            if (p == end)
                return notXml();

            if (read)
            {
                cuts.emplace_back ((size_t) (valueStart - start), (size_t) (p - start));
                values.push_back ({ elements, attribute, std::move (value) });
            }

            ++p;
            return {};
        }

        /** One of the five standard entities (in any case, as the parser compares
            them) or a reference to a character: the character it stands for, and
            whether it is kept (see XmlLimits::xmlCharactersOnly). */
        Problem readReference (juce::juce_wchar& c, bool& kept)
        {
            static constexpr std::pair<const char*, char> standard[] {
                { "&amp;", '&' }, { "&quot;", '"' }, { "&apos;", '\'' }, { "&lt;", '<' }, { "&gt;", '>' } };

            for (const auto& [name, character] : standard)
            {
                const auto length = std::strlen (name);
                size_t matched = 0;

                while (matched < length && p + matched < end
                       && (p[matched] | 0x20) == name[matched] && (name[matched] != ';' || p[matched] == ';'))
                    ++matched;

                if (matched == length)
                {
                    p += length;
                    c = (juce::juce_wchar) character;
                    kept = true;
                    return {};
                }
            }

            if (isNameStart (at (1)))
            {
                auto* q = p + 1;
                while (q < end && isNameChar (*q))
                    ++q;

                if (q == end || *q != ';')
                    return notXml();

                const auto name = juce::String (p, (size_t) juce::jmin ((int) (q - p) + 1, 40));
                return refused ("it uses an entity other than XML's five (" + name + ")");
            }

            if (at (1) != '#')
                return notXml();

            // The parser reads at most 8 hexadecimal or 12 decimal digits.
            const bool hex = at (2) == 'x' || at (2) == 'X';
            const int mostDigits = limits.xmlCharactersOnly ? (hex ? 6 : 7) : (hex ? 8 : 12);
            auto* q = p + (hex ? 3 : 2);
            juce::int64 code = 0;
            int digits = 0;

            for (; q < end && *q != ';'; ++q, ++digits)
            {
                const int digit = hex ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) *q)
                                      : (isDigit (*q) ? *q - '0' : -1);

                if (digit < 0 || digits >= mostDigits)
                    return notXml();

                code = code * (hex ? 16 : 10) + digit;
            }

            if (q == end || digits == 0)
                return notXml();

            p = q + 1;
            c = (juce::juce_wchar) code;

            if (limits.xmlCharactersOnly)
            {
                const bool allowed = code == 0x9 || code == 0xa || code == 0xd
                                     || (code >= 0x20 && code <= 0xd7ff)
                                     || (code >= 0xe000 && code <= 0xfffd)
                                     || (code >= 0x10000 && code <= 0x10ffff);

                kept = true;
                return allowed ? Problem() : refused ("it refers to a character that XML does not allow");
            }

            // A character no string can hold would cut the text short or leave
            // invalid UTF-8 behind: the reference goes, the document stays.
            kept = code != 0 && ! (code >= 0xd800 && code <= 0xdfff) && code <= 0x10ffff;
            return {};
        }

        const char* const start;
        const char* p;
        const char* const end;
        const XmlLimits& limits;
        int elements = -1, attributesInDocument = 0;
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
            int first = size;
            while (first > 0 && size - first < 4 && (data[first - 1] & 0xc0) == 0x80)
                --first;

            if (first > 0 && data[first - 1] >= 0xc0)
            {
                const auto lead = data[first - 1];
                const int needed = lead >= 0xf0 ? 4 : (lead >= 0xe0 ? 3 : 2);

                if (size - (first - 1) < needed)
                    size = first - 1;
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

    /** Puts the attribute values the check read into the parsed elements, which
        hold them empty: element by element in document order, as the check counted
        them. The framework offers no way to set an attribute by its position, and
        setting one by name would miss the second of two of the same name; the
        value it hands out by position is the attribute's own. */
    void putBackValues (juce::XmlElement& element, std::vector<DocumentCheck::Value>& values, int& counted, size_t& next)
    {
        ++counted;

        for (; next < values.size() && values[next].element == counted; ++next)
        {
            auto& text = values[next].text;
            const_cast<juce::String&> (element.getAttributeValue (values[next].attribute))
                = juce::String::fromUTF8 (text.data(), (int) text.size());
        }

        for (auto* child : element.getChildIterator())
            if (next < values.size())
                putBackValues (*child, values, counted, next);
    }

   #if ! JUCE_WINDOWS
    /** A descriptor that closes itself. */
    struct Descriptor
    {
        explicit Descriptor (int d) : fd (d) {}
        ~Descriptor()   { if (fd >= 0) ::close (fd); }
        const int fd;
        JUCE_DECLARE_NON_COPYABLE (Descriptor)
    };
   #endif
}

Problem checkFile (const juce::File& file)
{
   #if JUCE_WINDOWS
    if (! file.exists())
        return missingFile();
    return file.existsAsFile() ? Problem() : notRegular();
   #else
    struct stat info {};

    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return errno == ENOENT || errno == ENOTDIR ? missingFile() : damaged ("it cannot be opened");

    return S_ISREG (info.st_mode) ? Problem() : notRegular();
   #endif
}

namespace
{
    /** readFile, telling also whether the bytes stop before the end of the file. */
    juce::MemoryBlock readBytes (const juce::File& file, juce::int64 limit, bool startOnly, Problem& problem, bool* cut)
    {
        problem = checkFile (file);
        if (problem)
            return {};

        juce::MemoryBlock bytes;
        juce::int64 total = 0;

       #if JUCE_WINDOWS
        juce::FileInputStream in (file);

        if (! in.openedOk())
        {
            problem = damaged ("it cannot be opened");
            return {};
        }

        total = in.getTotalLength();
       #else
        // Opened without waiting: a pipe put in the file's place since the look
        // above opens at once, and is then turned away like any file that is not
        // regular. A regular file reads the same either way.
        const Descriptor descriptor (::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat info {};

        if (descriptor.fd < 0 || ::fstat (descriptor.fd, &info) != 0)
        {
            problem = damaged ("it cannot be opened");
            return {};
        }

        if (! S_ISREG (info.st_mode))
        {
            problem = notRegular();
            return {};
        }

        total = (juce::int64) info.st_size;
       #endif

        if (total > limit && ! startOnly)
        {
            problem = tooLarge (limit);
            return {};
        }

        const auto wanted = juce::jmin (total, limit);
        bytes.setSize ((size_t) wanted);
        juce::int64 got = 0;

       #if JUCE_WINDOWS
        got = in.read (bytes.getData(), (int) wanted);
       #else
        while (got < wanted)
        {
            const auto n = ::read (descriptor.fd, static_cast<char*> (bytes.getData()) + got, (size_t) (wanted - got));

            if (n < 0 && errno == EINTR)
                continue;

            if (n <= 0)
                break;

            got += n;
        }
       #endif

        if (got != wanted)
        {
            problem = damaged ("it cannot be read");
            return {};
        }

        if (cut != nullptr)
            *cut = wanted < total;

        return bytes;
    }
}

juce::MemoryBlock readFile (const juce::File& file, juce::int64 limit, bool startOnly, Problem& problem)
{
    return readBytes (file, limit, startOnly, problem, nullptr);
}

std::unique_ptr<juce::XmlElement> parseXml (const juce::String& text, const XmlLimits& limits,
                                            bool outerElementOnly, Problem& problem)
{
    problem = {};
    const auto size = std::strlen (text.toRawUTF8());

    if ((juce::int64) size > limits.maxBytes)
    {
        problem = tooLarge (limits.maxBytes);
        return {};
    }

    // Bytes that are not UTF-8 would reach the parser's strings as characters
    // no text can hold; they go first.
    const bool clean = isCleanUtf8 (text.toRawUTF8(), size, false);
    std::string bytes = clean ? std::string() : keptBytes (text.toRawUTF8(), size, false);
    const char* const walked = clean ? text.toRawUTF8() : bytes.data();
    const size_t walkedSize = clean ? size : bytes.size();

    DocumentCheck check (walked, walkedSize, limits);
    problem = check.run (outerElementOnly);

    if (problem)
        return {};

    auto parsed = text;

    if (! clean || ! check.cuts.empty())
    {
        std::string kept;
        kept.reserve (walkedSize);
        size_t from = 0;

        for (const auto& [cutFrom, cutTo] : check.cuts)
        {
            kept.append (walked + from, cutFrom - from);
            from = cutTo;
        }

        kept.append (walked + from, walkedSize - from);
        parsed = juce::String::fromUTF8 (kept.data(), (int) kept.size());
    }

    juce::XmlDocument document (parsed);
    auto root = document.getDocumentElement (outerElementOnly);

    if (root == nullptr)
    {
        problem = notXml();
        return {};
    }

    dropTextElements (*root);

    if (! check.values.empty())
    {
        int element = -1;
        size_t next = 0;
        putBackValues (*root, check.values, element, next);
    }

    return root;
}

std::unique_ptr<juce::XmlElement> readXml (const juce::File& file, const XmlLimits& limits,
                                           bool outerElementOnly, Problem& problem)
{
    bool cut = false;
    const auto bytes = readBytes (file, outerElementOnly ? (juce::int64) outerElementBytes : limits.maxBytes,
                                  outerElementOnly, problem, &cut);

    if (problem)
        return {};

    return parseXml (textFromBytes (bytes, cut), limits, outerElementOnly, problem);
}

juce::String cleanText (const juce::String& text)
{
    const auto size = std::strlen (text.toRawUTF8());

    if (isCleanUtf8 (text.toRawUTF8(), size, true))
        return text;

    const auto kept = keptBytes (text.toRawUTF8(), size, true);
    return juce::String::fromUTF8 (kept.data(), (int) kept.size());
}
}
