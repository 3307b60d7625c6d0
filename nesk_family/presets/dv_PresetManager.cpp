namespace dv::presets
{
namespace
{
    uint32_t bitsOf (float value)
    {
        uint32_t bits;
        std::memcpy (&bits, &value, sizeof (bits));
        return bits;
    }

    float floatOf (uint32_t bits)
    {
        float value;
        std::memcpy (&value, &bits, sizeof (value));
        return value;
    }

    bool isValueElement (const juce::XmlElement& element)
    {
        return dv::compat::hasTagNameIgnoringCase (element, "PARAM");
    }

    /** The extras of a file that keeps them straight under its root: the root's
        attributes and every child that is not a value. A file of a million values
        is not copied a second time to find none. */
    juce::ValueTree extrasUnderRoot (const juce::XmlElement& root)
    {
        juce::ValueTree tree (root.getTagName());

        for (int i = 0; i < root.getNumAttributes(); ++i)
            tree.setProperty (root.getAttributeName (i), root.getAttributeValue (i), nullptr);

        for (auto* child : root.getChildIterator())
            if (! child->isTextElement() && ! isValueElement (*child))
                tree.appendChild (PresetFile::toValueTree (*child), nullptr);

        return tree;
    }

    /** The longest file name the file systems we write to take, in bytes of UTF-8. */
    constexpr int maxFileNameBytes = 255;

    /** What the framework's safe writer adds to a file's name for the temporary
        file it writes beside it first: "_temp" and a random number of up to eight
        hex digits, before the extension. */
    constexpr int temporaryNameExtraBytes = 5 + 8;

    /** The longest start of `text` whose UTF-8 takes at most `maxBytes` bytes,
        cut between characters, never inside one. */
    juce::String cutToBytes (const juce::String& text, int maxBytes)
    {
        const auto start = text.toUTF8();
        auto end = start;

        while (! end.isEmpty())
        {
            auto next = end;
            ++next;

            if (next.getAddress() - start.getAddress() > maxBytes)
                break;

            end = next;
        }

        return juce::String (start, end);
    }

    /** The order of the user list: names without extension, naturally, ignoring case. */
    bool listsBefore (const juce::File& a, const juce::File& b)
    {
        return a.getFileNameWithoutExtension().compareNatural (b.getFileNameWithoutExtension(), false) < 0;
    }
}

Manager::Manager (juce::AudioProcessorValueTreeState& tree, Config cfg, std::vector<Preset> factoryPresets)
    : parameters (tree), config (std::move (cfg)), factory (std::move (factoryPresets))
{
    for (auto* p : tree.processor.getParameters())
    {
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            if (auto* raw = tree.getRawParameterValue (ranged->paramID))
                exactDefaults[ranged->paramID] = bitsOf (raw->load());
    }

    if (! factory.empty())
    {
        currentName = factory.front().name;
        currentCategory = factory.front().category;
    }

    refreshUserPresets();
}

juce::File Manager::getUserPresetFolder() const
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory)
        .getChildFile ("Library/Audio/Presets")
        .getChildFile ("Drelvane")
        .getChildFile (config.folderName);
}

juce::File Manager::fileForName (const juce::String& name) const
{
    // Both the file and the temporary file written before it must fit the file
    // system's limit, or a name that looks fine can't be saved. The name is cut
    // here, where every save, every question about an existing preset and the
    // name the saved preset then has all come from.
    const auto room = maxFileNameBytes - temporaryNameExtraBytes - (int) config.extension.getNumBytesAsUTF8();
    const auto fileName = cutToBytes (juce::File::createLegalFileName (name.trim()), room);
    return getUserPresetFolder().getChildFile (fileName + config.extension);
}

bool Manager::namesAFile (const juce::String& name)
{
    return juce::File::createLegalFileName (name.trim()).trim().isNotEmpty();
}

void Manager::refreshUserPresets()
{
    const auto factoryCount = (int) factory.size();

    // The list is about to move under the current index: remember the file it
    // names, or the one an earlier listing lost, to find it again below.
    const auto currentFile = juce::isPositiveAndBelow (current - factoryCount, userFiles.size())
                               ? userFiles.getReference (current - factoryCount)
                               : placeOfLostCurrent() >= 0 ? lostCurrentFile : juce::File();

    userFiles.clear();
    const auto folder = getUserPresetFolder();

    if (folder.isDirectory())
        userFiles = folder.findChildFiles (juce::File::findFiles, false, "*" + config.extension);

    std::sort (userFiles.begin(), userFiles.end(), listsBefore);

    // Only the start of each file is read, up to the end of its root's start tag.
    userCategories.clear();
    for (const auto& file : userFiles)
    {
        juce::String problem;
        auto outer = PresetFile::read (file, true, problem);
        userCategories.add (outer != nullptr ? outer->getStringAttribute (categoryAttribute.toString()) : juce::String());
    }

    if (currentFile == juce::File())
        return;

    // A bare index would now name whatever file took the place; the name and
    // category stay either way, as the sound does.
    current = indexOfUserFile (currentFile);
    lostCurrentFile = current < 0 ? currentFile : juce::File();
}

int Manager::placeOfLostCurrent() const
{
    if (current >= 0 || lostCurrentFile == juce::File()
        || currentName != lostCurrentFile.getFileNameWithoutExtension())
        return -1;

    const auto after = std::upper_bound (userFiles.begin(), userFiles.end(), lostCurrentFile, listsBefore);
    return (int) factory.size() + (int) std::distance (userFiles.begin(), after);
}

int Manager::indexOfUserFile (const juce::File& file) const
{
    // Case matters: on most file systems "Pad" and "pad" are two presets.
    const auto k = userFiles.indexOf (file);
    return k >= 0 ? (int) factory.size() + k : -1;
}

juce::String Manager::getPresetName (int index) const
{
    const auto factoryCount = (int) factory.size();

    if (index >= 0 && index < factoryCount)
        return factory[(size_t) index].name;

    if (index >= factoryCount && index - factoryCount < userFiles.size())
        return userFiles.getReference (index - factoryCount).getFileNameWithoutExtension();

    return {};
}

bool Manager::loadPreset (int index, juce::String* problemOut)
{
    const auto factoryCount = (int) factory.size();

    if (index < 0 || index >= factoryCount + userFiles.size())
        return false;

    const dv::ReportLimit limit;

    if (index < factoryCount)
    {
        const auto& preset = factory[(size_t) index];

        if (config.loadExtras)
            config.loadExtras (preset.extras);

        applyValues (preset.values, -1, nullptr);
        makeCurrent (index);
        return true;
    }

    const auto& file = userFiles.getReference (index - factoryCount);
    juce::String problem;
    auto xml = PresetFile::read (file, false, problem);

    if (xml != nullptr && ! dv::compat::hasTagNameIgnoringCase (*xml, config.rootTag))
        problem = "its root element is not " + config.rootTag;

    if (problem.isNotEmpty())
    {
        // Nothing of the file is applied, so the preset that was current stays
        // current, under its own name.
        dv::report ("the preset file " + file.getFullPathName() + " was not loaded: " + problem);

        if (problemOut != nullptr)
            *problemOut = problem;

        return false;
    }

    Values values;
    std::map<juce::String, float> hostValues;

    for (auto* child : xml->getChildIterator())
    {
        if (! isValueElement (*child))
            continue;

        const auto id = child->getStringAttribute ("id");
        values.emplace_back (id, PresetFile::readNumber (child->getStringAttribute ("value")));

        // Only a parameter's host value is ever compared: an ID that names none
        // keeps nothing here, however many such IDs a file holds.
        if (child->hasAttribute ("host") && parameters.getParameter (id) != nullptr)
            hostValues[id] = PresetFile::readNumber (child->getStringAttribute ("host"));
    }

    if (config.loadExtras)
    {
        const juce::XmlElement* extrasElement = nullptr;

        for (auto* child : xml->getChildIterator())
        {
            if (dv::compat::hasTagNameIgnoringCase (*child, extrasType.toString()))
            {
                extrasElement = child;
                break;
            }
        }

        config.loadExtras (extrasElement != nullptr ? PresetFile::toValueTree (*extrasElement) : extrasUnderRoot (*xml));
    }

    const auto version = PresetFile::readVersion (*xml);
    applyValues (std::move (values), version, version == config.version ? &hostValues : nullptr);
    makeCurrent (index);
    return true;
}

void Manager::makeCurrent (int index)
{
    const auto factoryCount = (int) factory.size();

    current = index;
    currentName = getPresetName (index);
    lostCurrentFile = juce::File();

    if (index < factoryCount)
        currentCategory = factory[(size_t) index].category;
    else
        currentCategory = index - factoryCount < userCategories.size() ? userCategories[index - factoryCount] : juce::String();

    parameters.state.setProperty (presetNameProperty, currentName, nullptr);
}

bool Manager::isIncluded (const juce::String& id) const
{
    return ! config.includes || config.includes (id);
}

void Manager::applyValues (Values values, int version, const std::map<juce::String, float>* hostValues)
{
    if (version >= 0 && config.migrate)
        config.migrate (values, version);

    // A set beside the list, so that a file of many distinct unknown IDs costs
    // no more than a file of known ones.
    unheld.clear();
    std::unordered_set<juce::String> unheldIds;
    unheldIds.reserve (values.size());
    unheld.ensureStorageAllocated ((int) values.size());
    const auto noteUnheld = [this, &unheldIds] (const juce::String& id)
    {
        if (unheldIds.insert (id).second)
            unheld.add (id);
    };

    for (auto* p : parameters.processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);

        if (ranged == nullptr || ! isIncluded (ranged->paramID))
            continue;

        ranged->setValueNotifyingHost (ranged->getDefaultValue());

        // The host hears the default's 0..1 form, whose plain value is a float
        // round trip that can land a few ulps off; put the recorded default back
        // into both the raw value and the parameter's own plain value.
        const auto found = exactDefaults.find (ranged->paramID);
        if (found == exactDefaults.end())
            continue;

        const auto exactDefault = floatOf (found->second);

        if (auto* exact = dynamic_cast<dv::params::ExactFloat*> (ranged))
            exact->plain.store (exactDefault);

        if (auto* raw = parameters.getRawParameterValue (ranged->paramID))
            raw->store (exactDefault);
    }

    // Each pair's parameter, looked up once: nothing for an ID that presets leave
    // out or that names no parameter.
    std::vector<juce::RangedAudioParameter*> targets;
    targets.reserve (values.size());
    std::vector<bool> included;
    included.reserve (values.size());

    for (const auto& pair : values)
    {
        included.push_back (isIncluded (pair.first));
        targets.push_back (included.back() ? parameters.getParameter (pair.first) : nullptr);
    }

    for (size_t i = 0; i < values.size(); ++i)
    {
        auto* parameter = targets[i];
        if (parameter == nullptr)
            continue;

        const auto& [id, value] = values[i];

        // A NaN has no 0..1 form (and the framework asserts on one): it is not
        // set at all, and is reported below.
        if (std::isnan (value))
            continue;

        const auto normalised = parameter->convertTo0to1 (value);

        if (hostValues != nullptr)
        {
            const auto found = hostValues->find (id);

            if (found != hostValues->end())
            {
                const auto host = found->second;

                if (dv::params::hostValueAgrees (*parameter, value, host))
                {
                    parameter->setValueNotifyingHost (host);
                }
                else
                {
                    parameter->setValueNotifyingHost (normalised);
                    noteUnheld (id);
                    dv::reportLazily ([&id = id] { return "a preset's 0..1 value of " + id + " disagrees with its real value; the real value is used"; });
                }

                continue;
            }
        }

        parameter->setValueNotifyingHost (normalised);
    }

    for (size_t i = 0; i < values.size(); ++i)
    {
        if (! included[i])
            continue;

        const auto& [id, value] = values[i];

        // Restoring a NaN would fall back to the plain form of the 0..1 value, a
        // few ulps from the exact default that the NaN leaves in place.
        if (targets[i] == nullptr || std::isnan (value) || ! dv::params::restoreExactValue (parameters, id, value))
        {
            noteUnheld (id);
            dv::reportLazily ([&id = id, value = value]
            {
                return "a preset's value of " + id + " (" + dv::params::reportNumber (value) + ") is one the parameter cannot hold";
            });
        }
    }
}

bool Manager::savePreset (const juce::String& name, const juce::String& category)
{
    // A name made only of characters no file name may hold would leave the bare
    // extension: a hidden file with no name. It counts as no name.
    if (! namesAFile (name))
        return false;

    const auto file = fileForName (name);

    // A folder where the file would go is not the musician's preset to replace:
    // the writer would delete an empty one to put the file in its place.
    if (file.isDirectory())
        return false;

    const auto xml = createPresetXml (category);

    if (! file.getParentDirectory().createDirectory().wasOk() || ! xml->writeTo (file))
        return false;

    refreshUserPresets();
    current = indexOfUserFile (file);
    lostCurrentFile = juce::File();
    currentName = file.getFileNameWithoutExtension();
    currentCategory = category;
    parameters.state.setProperty (presetNameProperty, currentName, nullptr);
    return true;
}

std::unique_ptr<juce::XmlElement> Manager::createPresetXml (const juce::String& category) const
{
    auto root = std::make_unique<juce::XmlElement> (config.rootTag);
    root->setAttribute ("version", config.version);

    if (category.isNotEmpty())
        root->setAttribute (categoryAttribute, category);

    for (auto* p : parameters.processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);

        if (ranged == nullptr || ! isIncluded (ranged->paramID))
            continue;

        // The exact plain value the tree hands out, and the 0..1 value the host sees.
        const auto* raw = parameters.getRawParameterValue (ranged->paramID);
        const auto value = raw != nullptr ? raw->load() : ranged->convertFrom0to1 (ranged->getValue());

        auto* element = root->createNewChildElement ("PARAM");
        element->setAttribute ("id", ranged->paramID);
        element->setAttribute ("value", (double) value);
        element->setAttribute ("host", (double) ranged->getValue());
    }

    if (config.saveExtras)
    {
        const auto extras = config.saveExtras();

        if (extras.isValid())
        {
            for (int i = 0; i < extras.getNumProperties(); ++i)
            {
                const auto property = extras.getPropertyName (i);
                root->setAttribute (property, extras.getProperty (property).toString());
            }

            for (const auto& child : extras)
                if (auto xml = child.createXml())
                    root->addChildElement (xml.release());
        }
    }

    return root;
}
}
