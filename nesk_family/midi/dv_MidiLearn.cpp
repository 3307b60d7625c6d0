/*
 * Binds MIDI controllers to parameters and keeps those bindings in three places: a std::map keyed
 * by (channel − 1) × 128 + cc, an atomic table of parameter indices, and the state's
 * "MIDI_MAPPINGS" child. The per-user file is optional. Any change to mappings reaches the table
 * and the state only through mappingsChanged, so each path that edits the map calls it afterwards.
 * Learning takes two steps. parameterGestureChanged records the parameter that waits, and the 50
 * ms timer pairs it with the controller key found in pendingKey.
 */
namespace dv
{
namespace
{
    /** Far above the largest file of 2048 mappings; anything bigger is not ours. */
    dv::guarded::XmlLimits mappingsLimits()
    {
        dv::guarded::XmlLimits limits;
        // A file larger than 4 MiB is refused by guarded::readXml instead of being parsed.
        limits.maxBytes = 4 * 1024 * 1024;
        return limits;
    }

    /** A controller number or channel read from a mapping. An absent property
        gives the fallback; a present one that is not a plain whole number (text
        such as "abc", "7.5" or "1e3") gives nothing, so that damaged text never
        turns into controller 0. */
    std::optional<int> wholeNumber (const juce::ValueTree& tree, const juce::Identifier& name, int fallback)
    {
        // With this fallback, a mapping with no channel defaults to channel 1, while one with no
        // cc gets −1, which readFrom rejects.
        if (! tree.hasProperty (name))
            return fallback;

        auto text = tree.getProperty (name).toString().trim();
        // The sign is stripped before the digit check. "-5" gives −5, which readFrom then drops as
        // out of range, and "- 5" fails because of its space.
        const bool negative = text.startsWithChar ('-');
        if (negative)
            text = text.substring (1);

        // Six digits are plenty to tell an out-of-range number from a valid one.
        if (text.isEmpty() || text.length() > 6 || ! text.containsOnly ("0123456789"))
            return std::nullopt;

        return negative ? -text.getIntValue() : text.getIntValue();
    }
}

const juce::Identifier MidiLearn::mappingsType   { "MIDI_MAPPINGS" };
const juce::Identifier MidiLearn::mappingType    { "MAPPING" };
const juce::Identifier MidiLearn::channelProperty { "channel" };
const juce::Identifier MidiLearn::ccProperty     { "cc" };
const juce::Identifier MidiLearn::paramProperty  { "param" };

MidiLearn::MidiLearn (juce::AudioProcessor& owner, const juce::String& name,
                      juce::AudioProcessorValueTreeState& tree)
    : processor (owner), applicationName (name), parameterTree (tree)
{
    // Every controller starts unmapped, so nothing is bound until mappingsChanged fills the table
    // below.
    for (auto& entry : controllerTable)
        entry.store (-1);

    for (auto* parameter : processor.getParameters())
    {
        parameters.add (parameter);
        parameter->addListener (this);

        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        // rawValues is kept index for index with parameters, holding null for any parameter that
        // is not a RangedAudioParameter.
        rawValues.push_back (ranged != nullptr ? tree.getRawParameterValue (ranged->paramID) : nullptr);
    }

    // A missing or damaged file gives no mappings; one the reader will not read
    // at all (not a regular file, too large, declarations of its own) says so.
    const auto file = defaultsFile();
    guarded::Problem problem;

    if (auto xml = guarded::readXml (file, mappingsLimits(), false, problem))
        readFrom (juce::ValueTree::fromXml (*xml));
    else if (problem.isRefusal())
        dv::report ("the MIDI mappings file " + file.getFullPathName() + " was not read: " + problem.reason);

    // false because the mappings were just read from the file, so publishing them must not rewrite
    // it.
    mappingsChanged (false);
    startTimer (50);
}

MidiLearn::~MidiLearn()
{
    for (auto* parameter : parameters)
        parameter->removeListener (this);

    stopTimer();
}

juce::File MidiLearn::defaultsFile() const
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
               .getChildFile ("Drelvane")
               .getChildFile (applicationName)
               .getChildFile ("MIDI Mappings.xml");
}

bool MidiLearn::isLearnable (const juce::String& id) const
{
    // An ID the tree no longer knows is not learnable, so stale IDs from a file or a state are
    // dropped on read.
    return parameterTree.getParameter (id) != nullptr && ! unassignable.contains (id);
}

void MidiLearn::readFrom (const juce::ValueTree& tree)
{
    for (const auto& child : tree)
    {
        if (! child.hasType (mappingType))
            continue;

        const auto channel = wholeNumber (child, channelProperty, 1);
        const auto cc = wholeNumber (child, ccProperty, -1);
        const auto id = child.getProperty (paramProperty).toString();

        // A mapping with channel 17, cc 128 or a text cc is skipped, not clamped.
        if (! channel || ! cc || *cc < 0 || *cc > 127 || *channel < 1 || *channel > 16 || ! isLearnable (id))
            continue;

        // Channel 2, cc 74 gives key 128 + 74 = 202. A later child with the same key overwrites
        // the earlier one.
        mappings[(*channel - 1) * 128 + *cc] = id;
    }
}

void MidiLearn::mappingsChanged (bool writeToFile)
{
    std::array<int, tableSize> table;
    table.fill (-1);

    // Keys whose ID the tree cannot resolve stay at −1 in the table.
    for (const auto& [key, id] : mappings)
        if (key >= 0 && key < tableSize)
            if (auto* parameter = parameterTree.getParameter (id))
                table[(size_t) key] = parameter->getParameterIndex();

    for (size_t key = 0; key < table.size(); ++key)
        controllerTable[key].store (table[key]);

    juce::ValueTree tree (mappingsType);
    for (const auto& [key, id] : mappings)
    {
        juce::ValueTree mapping (mappingType);
        // This inverts the key: 202 / 128 + 1 = channel 2, and 202 % 128 = cc 74.
        mapping.setProperty (channelProperty, key / 128 + 1, nullptr);
        mapping.setProperty (ccProperty, key % 128, nullptr);
        mapping.setProperty (paramProperty, id, nullptr);
        tree.appendChild (mapping, nullptr);
    }

    // Every stale copy goes, not only the first: a state that arrived with two
    // would otherwise save the old one ahead of the live one and restore it next time.
    auto& state = parameterTree.state;
    for (auto old = state.getChildWithName (mappingsType); old.isValid(); old = state.getChildWithName (mappingsType))
        state.removeChild (old, nullptr);
    state.appendChild (tree, nullptr);

    if (writeToFile)
        writeFile (tree);
}

void MidiLearn::writeFile (const juce::ValueTree& tree) const
{
    const auto file = defaultsFile();
    const auto xml = tree.createXml();

    // Short-circuit order: the directory is created only when XML exists, and the file is written
    // only when that succeeds.
    const bool written = xml != nullptr
                      && file.getParentDirectory().createDirectory().wasOk()
                      && xml->writeTo (file);

    if (! written)
        dv::report ("the MIDI mappings could not be saved to " + file.getFullPathName());
}

void MidiLearn::parameterGestureChanged (int index, bool gestureIsStarting)
{
    if (! gestureIsStarting || ! armed.load())
        return;

    if (juce::isPositiveAndBelow (index, parameters.size()))
    {
        // A barred parameter sets the status message and leaves no parameter waiting.
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameters.getUnchecked (index));
            ranged != nullptr && unassignable.contains (ranged->paramID))
        {
            statusText = compat::utf8 ("\xe2\x80\x9c") + ranged->getName (40)
                       + compat::utf8 ("\xe2\x80\x9d can\xe2\x80\x99t be assigned to a controller");
            statusTime = juce::Time::getMillisecondCounter();
            index = -1;
        }
    }

    pendingParameter.store (index);
    // Discards any controller recorded before this touch, so only a controller moved afterwards
    // can bind to the new parameter.
    pendingKey.store (-1);
}

void MidiLearn::timerCallback()
{
    completePendingLearn();
}

void MidiLearn::completePendingLearn()
{
    // exchange consumes the key, so each recorded controller move is handled at most once.
    const int key = pendingKey.exchange (-1);
    const int index = pendingParameter.load();

    // Returning here keeps pendingParameter, so a later controller move can still finish the
    // learn.
    if (key < 0 || key >= tableSize || index < 0 || ! armed.load())
        return;

    if (index < parameters.size())
    {
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameters.getUnchecked (index)))
        {
            const auto id = ranged->paramID;

            // Removing every existing mapping to this parameter keeps each parameter on at most
            // one controller. The assignment below then replaces whatever parameter held the key.
            for (auto it = mappings.begin(); it != mappings.end();)
                it = it->second == id ? mappings.erase (it) : std::next (it);

            mappings[key] = id;
            mappingsChanged (true);

            statusText = "Mapped " + describe ({ key / 128 + 1, key % 128, id }, parameterTree);
            statusTime = juce::Time::getMillisecondCounter();
        }
    }

    // Cleared even when no mapping was made, so another learn needs a fresh gesture.
    pendingParameter.store (-1);
}

void MidiLearn::setUnassignable (const juce::StringArray& ids)
{
    unassignable = ids;

    for (auto it = mappings.begin(); it != mappings.end();)
        it = unassignable.contains (it->second) ? mappings.erase (it) : std::next (it);

    // false: the mappings file is not rewritten here.
    mappingsChanged (false);
}

juce::String MidiLearn::describe (const Mapping& mapping, const juce::AudioProcessorValueTreeState& tree)
{
    const auto* parameter = tree.getParameter (mapping.parameterID);
    // Falls back to the raw ID for a parameter the tree lacks.
    const auto name = parameter != nullptr ? parameter->getName (40) : mapping.parameterID;

    return "CC " + juce::String (mapping.cc) + " (ch " + juce::String (mapping.channel) + ")"
         + compat::utf8 (" \xe2\x86\x92 ") + name;
}
}
