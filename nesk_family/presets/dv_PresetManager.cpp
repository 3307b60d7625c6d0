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

    void report (const juce::String& line)
    {
        std::cerr << line << std::endl;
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

    userCategories.clear();
    for (const auto& file : userFiles)
    {
        juce::XmlDocument document (file);
        auto outer = document.getDocumentElement (true);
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
    }
    else
    {
        auto xml = juce::XmlDocument::parse (userFiles.getReference (index - factoryCount));

        if (xml != nullptr && dv::compat::hasTagNameIgnoringCase (*xml, config.rootTag))
        {
            Values values;
            std::map<juce::String, float> hostValues;

            for (auto* child : xml->getChildIterator())
            {
                if (! dv::compat::hasTagNameIgnoringCase (*child, "PARAM"))
                    continue;

                const auto id = child->getStringAttribute ("id");
                values.emplace_back (id, (float) child->getDoubleAttribute ("value", 0.0));

                if (child->hasAttribute ("host"))
                    hostValues[id] = (float) child->getDoubleAttribute ("host");
            }

            if (config.loadExtras)
            {
                const juce::XmlElement* extrasElement = xml.get();

                for (auto* child : xml->getChildIterator())
                    if (dv::compat::hasTagNameIgnoringCase (*child, extrasType.toString()))
                    {
                        extrasElement = child;
                        break;
                    }

                config.loadExtras (juce::ValueTree::fromXml (*extrasElement));
            }

            const auto version = xml->getIntAttribute ("version", 1);
            applyValues (std::move (values), version, version == config.version ? &hostValues : nullptr);
        }
    }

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

void Manager::noteUnheld (const juce::String& id)
{
    unheld.addIfNotAlreadyThere (id);
}

void Manager::applyValues (Values values, int version, const std::map<juce::String, float>* hostValues)
{
    if (version >= 0 && config.migrate)
        config.migrate (values, version);

    unheld.clear();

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
                    report ("Drelvane: a preset's 0..1 value of " + id + " disagrees with its real value; the real value is used");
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

        if (! dv::params::restoreExactValue (parameters, id, value))
        {
            noteUnheld (id);
            report ("Drelvane: a preset's value of " + id + " (" + dv::params::reportNumber (value) + ") is one the parameter cannot hold");
        }
    }
}
}
