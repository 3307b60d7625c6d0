/*
 * Reads preset XML through the guarded reader with one set of limits taken from PresetFile's
 * constants, which file reads and in-memory parses share, and passes the reader's reason back as
 * `problem`. The other helpers turn a parsed root's text into numbers and copy an element into a
 * value tree.
 */
namespace dv::presets
{
namespace
{
    /** The plain subset a preset may use, with character references held to the
        characters XML allows, as preset files have always been read. */
    dv::guarded::XmlLimits presetLimits()
    {
        dv::guarded::XmlLimits limits;
        limits.maxBytes = PresetFile::maxFileBytes;
        limits.maxNesting = PresetFile::maxNesting;
        limits.maxAttributes = PresetFile::maxAttributes;
        limits.maxElements = PresetFile::maxElements;
        limits.maxAttributesInFile = PresetFile::maxAttributesInFile;
        limits.xmlCharactersOnly = true;
        return limits;
    }
}

std::unique_ptr<juce::XmlElement> PresetFile::parse (const juce::String& text, bool outerElementOnly, juce::String& problem)
{
    dv::guarded::Problem found;
    auto root = dv::guarded::parseXml (text, presetLimits(), outerElementOnly, found);
    problem = found.reason;
    return root;
}

std::unique_ptr<juce::XmlElement> PresetFile::read (const juce::File& file, bool outerElementOnly, juce::String& problem)
{
    dv::guarded::Problem found;
    auto root = dv::guarded::readXml (file, presetLimits(), outerElementOnly, found);
    problem = found.reason;
    return root;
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
    // The check before each digit stops the loop once the value passes the int range, so the int64
    // never overflows; for example " -12x" gives 12, stops at "x" and returns -12.
    while (text.isDigit() && value <= std::numeric_limits<int>::max())
        value = value * 10 + (text.getAndAdvance() - '0');

    // A negative overflow comes back as minus the int maximum, not the int minimum.
    value = juce::jmin (value, (juce::int64) std::numeric_limits<int>::max());
    return (int) (negative ? -value : value);
}

float PresetFile::readNumber (const juce::String& text)
{
    const auto value = text.getDoubleValue();
    constexpr auto largest = (double) std::numeric_limits<float>::max();

    // Casting a double beyond the float range to float is undefined behaviour, so such values go
    // to infinity here; a NaN fails both tests and casts to NaN.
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

    // Recurses into each non-text child, so the tree nests as deep as the element does.
    for (auto* child : element.getChildIterator())
        if (! child->isTextElement())
            tree.appendChild (toValueTree (*child), nullptr);

    return tree;
}
}
