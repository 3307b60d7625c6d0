#include "FactoryPresets.h"
#include "../processor/StateMigrations.h"
#include <KovraFactoryPresets.h>

namespace
{
    /** A file name from the bundle's table: each byte is one character, bytes
        above 127 read as Latin-1. */
    juce::String fileNameText (const char* bytes)
    {
        juce::String text;
        if (bytes != nullptr)
            for (auto* b = reinterpret_cast<const unsigned char*> (bytes); *b != 0; ++b)
                text += (juce::juce_wchar) *b;
        return text;
    }

    /** The number at the start of a file's "version" (blanks and a sign may
        lead, the first other character ends it, no digits give 0); 1 when the
        attribute is missing. The framework's own reading takes no "+". */
    int versionOf (const juce::XmlElement& root)
    {
        if (! root.hasAttribute ("version"))
            return 1;

        auto text = root.getStringAttribute ("version").getCharPointer().findEndOfWhitespace();
        const bool negative = *text == '-';
        if (*text == '-' || *text == '+')
            ++text;

        juce::int64 value = 0;
        for (auto c = *text; c >= '0' && c <= '9'; c = *++text)
            value = juce::jmin (value * 10 + (c - '0'), (juce::int64) std::numeric_limits<int>::max());

        return (int) (negative ? -value : value);
    }

    bool isPresetFile (const juce::String& fileName)
    {
        return fileName.endsWithIgnoreCase (".kovra");
    }

    /** The preset in one file's bytes, or nothing when they hold no preset. */
    std::optional<dv::presets::Preset> presetFromBytes (const juce::String& fileName, const char* data, int size)
    {
        // Read as a user's preset file is, so that a file dropped into the
        // bundle cannot hurt the program either.
        const auto text = data != nullptr && size > 0 && data[0] != 0 ? juce::String::createStringFromData (data, size) : juce::String();
        juce::String problem;
        const auto root = dv::presets::PresetFile::parse (text, false, problem);

        if (root == nullptr || ! dv::compat::hasTagNameIgnoringCase (*root, "KovraPreset"))
            return std::nullopt;

        dv::presets::Preset preset;
        preset.name = presetNameForFile (fileName);
        preset.category = root->getStringAttribute (dv::presets::categoryAttribute);

        // A file as the instrument saves it keeps its extras (imported tables,
        // the joystick gesture) directly under the root, after the values.
        juce::XmlElement extras (root->getTagName());

        for (auto* child : root->getChildIterator())
        {
            if (child->isTextElement())
                continue;

            if (dv::compat::hasTagNameIgnoringCase (*child, "PARAM"))
                preset.values.emplace_back (child->getStringAttribute ("id"), (float) child->getDoubleAttribute ("value", 0.0));
            else
                extras.addChildElement (new juce::XmlElement (*child));
        }

        migrateLegacyModulation (preset.values);
        migrateLegacySyncDivisions (preset.values, versionOf (*root));

        preset.extras = juce::ValueTree::fromXml (extras);
        return preset;
    }
}

juce::String presetNameForFile (const juce::String& fileName)
{
    const auto base = fileName.upToLastOccurrenceOf (".", false, false).trim();

    if (! (base[0] >= '0' && base[0] <= '9'))
        return base;

    auto rest = base.trimCharactersAtStart ("0123456789").trimCharactersAtStart (" ._-");
    return rest.isNotEmpty() ? rest : base;
}

std::vector<dv::presets::Preset> presetsFromBundle (const ResourceBundle& bundle)
{
    std::vector<std::pair<juce::String, dv::presets::Preset>> found;

    for (int k = 0; k < bundle.count; ++k)
    {
        const auto fileName = fileNameText (bundle.fileNames[k]);
        if (! isPresetFile (fileName))
            continue;

        int size = 0;
        const char* data = bundle.getNamedResource != nullptr ? bundle.getNamedResource (bundle.names[k], size) : nullptr;

        if (auto preset = presetFromBytes (fileName, data, size))
            found.emplace_back (fileName, std::move (*preset));
    }

    // Digit runs compare by value: "2 Pad" comes before "10 Lead".
    std::sort (found.begin(), found.end(), [] (const auto& a, const auto& b)
    {
        return a.first.compareNatural (b.first, false) < 0;
    });

    std::vector<dv::presets::Preset> presets;
    presets.reserve (found.size());
    for (auto& entry : found)
        presets.push_back (std::move (entry.second));
    return presets;
}

std::vector<dv::presets::Preset> presetsFromFiles()
{
    ResourceBundle bundle;
    bundle.names = KovraFactoryPresets::namedResourceList;
    bundle.fileNames = KovraFactoryPresets::originalFilenames;
    bundle.count = KovraFactoryPresets::namedResourceListSize;
    bundle.getNamedResource = KovraFactoryPresets::getNamedResource;
    return presetsFromBundle (bundle);
}
