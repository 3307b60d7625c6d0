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
    return getUserPresetFolder().getChildFile (juce::File::createLegalFileName (name.trim()) + config.extension);
}

bool Manager::namesAFile (const juce::String& name)
{
    return juce::File::createLegalFileName (name.trim()).trim().isNotEmpty();
}

void Manager::refreshUserPresets()
{
    userFiles.clear();
    const auto folder = getUserPresetFolder();

    if (folder.isDirectory())
        userFiles = folder.findChildFiles (juce::File::findFiles, false, "*" + config.extension);

    std::sort (userFiles.begin(), userFiles.end(), [] (const juce::File& a, const juce::File& b)
    {
        return a.getFileNameWithoutExtension().compareNatural (b.getFileNameWithoutExtension(), false) < 0;
    });

    // Only the start of each file is read, up to the end of its root's start tag.
    userCategories.clear();
    for (const auto& file : userFiles)
    {
        juce::String problem;
        auto outer = PresetFile::read (file, true, problem);
        userCategories.add (outer != nullptr ? outer->getStringAttribute (categoryAttribute.toString()) : juce::String());
    }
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

void Manager::loadPreset (int index)
{
    const auto factoryCount = (int) factory.size();

    if (index < 0 || index >= factoryCount + userFiles.size())
        return;

    if (index < factoryCount)
    {
        const auto& preset = factory[(size_t) index];

        if (config.loadExtras)
            config.loadExtras (preset.extras);

        applyValues (preset.values, -1, nullptr);
        makeCurrent (index);
        return;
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
        return;
    }

    Values values;
    std::map<juce::String, float> hostValues;

    for (auto* child : xml->getChildIterator())
    {
        if (! dv::compat::hasTagNameIgnoringCase (*child, "PARAM"))
            continue;

        const auto id = child->getStringAttribute ("id");
        values.emplace_back (id, PresetFile::readNumber (child->getStringAttribute ("value")));

        if (child->hasAttribute ("host"))
            hostValues[id] = PresetFile::readNumber (child->getStringAttribute ("host"));
    }

    if (config.loadExtras)
    {
        const juce::XmlElement* extrasElement = xml.get();

        for (auto* child : xml->getChildIterator())
        {
            if (dv::compat::hasTagNameIgnoringCase (*child, extrasType.toString()))
            {
                extrasElement = child;
                break;
            }
        }

        config.loadExtras (PresetFile::toValueTree (*extrasElement));
    }

    const auto version = PresetFile::readVersion (*xml);
    applyValues (std::move (values), version, version == config.version ? &hostValues : nullptr);
    makeCurrent (index);
}

void Manager::makeCurrent (int index)
{
    const auto factoryCount = (int) factory.size();

    current = index;
    currentName = getPresetName (index);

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
    std::set<juce::String> unheldIds;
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

    for (const auto& [id, value] : values)
    {
        if (! isIncluded (id))
            continue;

        auto* parameter = parameters.getParameter (id);
        if (parameter == nullptr)
            continue;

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
                    dv::report ("a preset's 0..1 value of " + id + " disagrees with its real value; the real value is used");
                }

                continue;
            }
        }

        parameter->setValueNotifyingHost (normalised);
    }

    for (const auto& [id, value] : values)
    {
        if (! isIncluded (id))
            continue;

        // Restoring a NaN would fall back to the plain form of the 0..1 value, a
        // few ulps from the exact default that the NaN leaves in place.
        if (std::isnan (value) || ! dv::params::restoreExactValue (parameters, id, value))
        {
            noteUnheld (id);
            dv::report ("a preset's value of " + id + " (" + dv::params::reportNumber (value) + ") is one the parameter cannot hold");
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
    const auto xml = createPresetXml (category);

    if (! file.getParentDirectory().createDirectory().wasOk() || ! xml->writeTo (file))
        return false;

    refreshUserPresets();

    // Case matters: on most file systems "Pad" and "pad" are two presets.
    current = -1;
    for (int k = 0; k < userFiles.size(); ++k)
    {
        if (userFiles.getReference (k) == file)
        {
            current = (int) factory.size() + k;
            break;
        }
    }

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
