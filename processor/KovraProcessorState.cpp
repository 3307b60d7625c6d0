#include "KovraProcessor.h"
#include "StateMigrations.h"
#include <set>

/*  The plug-in state: the parameter tree written as one line of XML inside the
    framework's binary wrapper, with every parameter's exact plain value, the
    interface state, the project seed, the user wavetables, the MIDI mappings
    and the joystick gesture. Restoring
    migrates older states, puts every value back bit for bit where the
    parameter can hold it and reports on stderr what it could not restore.
    Both run on the message thread while the audio thread keeps playing.
*/

namespace
{
    const juce::Identifier paramType { "PARAM" };
    const juce::Identifier idProperty { "id" };
    const juce::Identifier valueProperty { "value" };
    const juce::Identifier hostProperty { "host" };
    const juce::Identifier stateVersionProperty { "stateVersion" };
    const juce::Identifier projectSeedProperty { "projectSeed" };
    const juce::Identifier uiScaleProperty { "uiScale" };
    const juce::Identifier uiDrawerTabProperty { "uiDrawerTab" };
    const juce::Identifier uiModulationPageProperty { "uiModulationPage" };
    const juce::Identifier uiPerformProperty { "uiPerform" };

    constexpr int stateVersion = 2;

    /** A state holds seven tables of 64 frames and a gesture, about 6 MB at most. */
    dv::guarded::XmlLimits stateLimits()
    {
        return {};
    }
    constexpr uint32_t stateMagic = 0x21324356;   // "VC2!", the framework's mark for XML state

    bool isParamElement (const juce::XmlElement& element)
    {
        return dv::compat::hasTagNameIgnoringCase (element, paramType.toString());
    }

    /** 32-bit FNV-1a over every byte of the block. */
    uint32_t fnv1a (const void* data, size_t size)
    {
        const auto* bytes = static_cast<const uint8_t*> (data);
        auto hash = 0x811C9DC5u;
        for (size_t i = 0; i < size; ++i)
            hash = (hash ^ bytes[i]) * 0x01000193u;
        return hash;
    }

    /** The state's XML from the binary wrapper, or null with the reason it was
        refused. The text is cut to the bytes present when the length field
        claims more. */
    std::unique_ptr<juce::XmlElement> readStateBlock (const void* data, int size, const juce::String& rootTag,
                                                      juce::String& problem)
    {
        if (data == nullptr || size < 9)
        {
            problem = "it is " + juce::String (juce::jmax (0, size)) + " bytes long, too short for a state";
            return {};
        }

        const auto* bytes = static_cast<const char*> (data);

        if (juce::ByteOrder::littleEndianInt (bytes) != stateMagic)
        {
            problem = "it does not begin with the state's magic number";
            return {};
        }

        const auto length = juce::ByteOrder::littleEndianInt (bytes + 4);

        if (length < 1)
        {
            problem = "its text length is 0";
            return {};
        }

        // The reader refuses a text beyond its bound; one far beyond it is not
        // even copied.
        const auto limits = stateLimits();
        const auto textSize = (size_t) juce::jmin ((juce::uint64) length, (juce::uint64) size - 8,
                                                   (juce::uint64) limits.maxBytes + 1);
        const juce::String text (juce::CharPointer_UTF8 (bytes + 8), juce::CharPointer_UTF8 (bytes + 8 + textSize));
        dv::guarded::Problem refusal;
        auto xml = dv::guarded::parseXml (text, limits, false, refusal);

        if (xml == nullptr)
        {
            problem = refusal.reason;
            return {};
        }

        if (! dv::compat::hasTagNameIgnoringCase (*xml, rootTag))
        {
            problem = "its root is \"" + xml->getTagName() + "\", not \"" + rootTag + "\"";
            return {};
        }

        return xml;
    }

    /** Puts the migrated values back into the state's elements: the last value
        of an ID wins, elements whose ID the migration consumed go, and values
        the migration created become new elements. */
    void writeBackValues (juce::XmlElement& root, const std::vector<std::pair<juce::String, float>>& values)
    {
        std::map<juce::String, float> last;
        for (const auto& [id, value] : values)
            last[id] = value;

        std::set<juce::String> childIds;

        for (auto* child = root.getFirstChildElement(); child != nullptr;)
        {
            auto* next = child->getNextElement();
            const auto id = child->getStringAttribute (idProperty.toString());

            if (isParamElement (*child))
            {
                // An element without an ID is read as the empty ID, which names
                // no parameter and is reported as such.
                child->setAttribute (idProperty, id);

                if (const auto found = last.find (id); found != last.end())
                    child->setAttribute (valueProperty, dv::compat::serialiseDouble ((double) found->second));
                else
                    root.removeChildElement (child, true);
            }

            child = next;
        }

        for (auto* child : root.getChildIterator())
            if (child->hasAttribute (idProperty.toString()))
                childIds.insert (child->getStringAttribute (idProperty.toString()));

        for (const auto& [id, value] : values)
        {
            if (! childIds.insert (id).second)
                continue;

            auto* element = root.createNewChildElement (paramType.toString());
            element->setAttribute (idProperty, id);
            element->setAttribute (valueProperty, dv::compat::serialiseDouble ((double) last[id]));
        }
    }
}

void KovraProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto& live = parameterTree.state;
    if (! live.isValid())
        return;

    live.setProperty (dv::presets::presetNameProperty, presetManager.currentName, nullptr);
    live.setProperty (stateVersionProperty, stateVersion, nullptr);
    live.setProperty (uiScaleProperty, (double) uiScale.load (std::memory_order_acquire), nullptr);
    live.setProperty (uiDrawerTabProperty, uiDrawerTab.load (std::memory_order_relaxed), nullptr);
    live.setProperty (uiModulationPageProperty, uiModulationPage.load (std::memory_order_relaxed), nullptr);
    live.setProperty (uiPerformProperty, uiPerform.load (std::memory_order_relaxed), nullptr);

    auto copy = parameterTree.copyState();
    copy.setProperty (projectSeedProperty, (juce::int64) projectSeed.load (std::memory_order_acquire), nullptr);

    // The tree's own "value" went through the 0..1 form; write the exact plain
    // value the parameter holds, and the 0..1 value the host knows beside it.
    for (auto child : copy)
    {
        if (! child.hasProperty (idProperty) || ! child.hasProperty (valueProperty))
            continue;

        const auto id = child.getProperty (idProperty).toString();
        auto* parameter = parameterTree.getParameter (id);
        auto* raw = parameterTree.getRawParameterValue (id);

        if (parameter == nullptr || raw == nullptr)
            continue;

        child.setProperty (valueProperty, (double) raw->load(), nullptr);
        child.setProperty (hostProperty, (double) parameter->getValue(), nullptr);
    }

    // A restore leaves the gesture it read in the live tree; the recorder's own
    // is the one that counts.
    const auto stale = copy.getChildWithName (dv::JoystickRecorder::treeType);
    if (stale.isValid())
        copy.removeChild (stale, nullptr);

    const auto gesture = joystickRecorder.toValueTree();
    if (gesture.isValid())
        copy.appendChild (gesture, nullptr);

    if (auto xml = copy.createXml())
        copyXmlToBinary (*xml, destData);
}

void KovraProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const dv::ReportLimit limit;
    const auto rootType = parameterTree.state.getType();
    juce::String problem;
    auto xml = readStateBlock (data, sizeInBytes, rootType.toString(), problem);

    if (xml == nullptr)
    {
        dv::report ("a saved state cannot be restored: " + problem + "; nothing was changed");
        return;
    }

    std::vector<std::pair<juce::String, float>> values;
    for (auto* child : xml->getChildIterator())
        if (isParamElement (*child))
            values.emplace_back (child->getStringAttribute (idProperty.toString()),
                                 (float) child->getDoubleAttribute (valueProperty.toString(), 0.0));

    migrateLegacyModulation (values);
    migrateLegacySyncDivisions (values, xml->getIntAttribute (stateVersionProperty.toString(), 1));
    writeBackValues (*xml, values);

    // The live tree keeps its own type whatever the letter case of the root.
    xml->setTagName (rootType.toString());
    auto tree = juce::ValueTree::fromXml (*xml);
    dv::compat::addMissingParametersAtDefault (parameterTree, tree);

    // An old state without a seed always gets the same one: its bytes' hash.
    auto seed = tree.hasProperty (projectSeedProperty)
                    ? (uint32_t) (juce::int64) tree.getProperty (projectSeedProperty)
                    : fnv1a (data, (size_t) sizeInBytes);
    if (seed == 0)
        seed = 1;

    projectSeed.store (seed, std::memory_order_release);
    projectSeedChanges.fetch_add (1);

    std::vector<dv::params::SavedValue> saved;
    for (const auto& child : tree)
    {
        if (! child.hasProperty (idProperty) || ! child.hasProperty (valueProperty))
            continue;

        dv::params::SavedValue value;
        value.id = child.getProperty (idProperty).toString();
        value.value = (float) (double) child.getProperty (valueProperty);
        value.hasHost = child.hasProperty (hostProperty);
        if (value.hasHost)
            value.host = (float) (double) child.getProperty (hostProperty);
        saved.push_back (std::move (value));
    }

    parameterTree.replaceState (tree);
    restoreParameters (saved);
    findRestoredPreset();
    restoreUserWavetables();
    restoreMidiMappings();
    restoreInterfaceState();
    joystickRecorder.fromValueTree (parameterTree.state.getChildWithName (dv::JoystickRecorder::treeType));
}

void KovraProcessor::restoreParameters (const std::vector<dv::params::SavedValue>& saved)
{
    // Replacing the tree set every parameter through its 0..1 form; a host value
    // that belongs to its plain value is what the host saw, and the plain value
    // then goes back bit for bit.
    juce::StringArray unheld;

    // A set beside the list, so that a state of many unknown IDs costs no more
    // than one of known ones.
    std::set<juce::String> unheldIds;
    const auto noteUnheld = [&unheld, &unheldIds] (const juce::String& id)
    {
        if (unheldIds.insert (id).second)
            unheld.add (id);
    };

    for (const auto& s : saved)
    {
        auto* parameter = parameterTree.getParameter (s.id);

        if (s.hasHost && parameter != nullptr)
        {
            if (dv::params::hostValueAgrees (*parameter, s.value, s.host))
            {
                parameter->setValueNotifyingHost (s.host);
            }
            else
            {
                noteUnheld (s.id);
                dv::reportLazily ([&s]
                {
                    return "a saved 0..1 value of " + s.id + " (" + dv::params::reportNumber (s.host)
                         + ") disagrees with its real value (" + dv::params::reportNumber (s.value)
                         + "); the real value is used";
                });
            }
        }

        if (! dv::params::restoreExactValue (parameterTree, s.id, s.value))
        {
            auto* raw = parameterTree.getRawParameterValue (s.id);
            noteUnheld (s.id);
            dv::reportLazily ([&s, raw]
            {
                return "a saved value of " + s.id + " (" + dv::params::reportNumber (s.value)
                     + ") is one the parameter cannot hold; it reads "
                     + dv::params::reportNumber (raw != nullptr ? raw->load() : 0.0f);
            });
        }
    }

    presetManager.unheld = unheld;
}

void KovraProcessor::findRestoredPreset()
{
    auto& presets = presetManager;
    const auto& state = parameterTree.state;

    if (state.hasProperty (dv::presets::presetNameProperty))
        presets.currentName = state.getProperty (dv::presets::presetNameProperty).toString();

    const auto factoryCount = (int) presets.factory.size();
    const auto count = factoryCount + presets.userFiles.size();

    presets.current = -1;
    presets.currentCategory = {};

    for (int i = 0; i < count; ++i)
    {
        if (presets.getPresetName (i) != presets.currentName)
            continue;

        presets.current = i;
        if (i < factoryCount)
            presets.currentCategory = presets.factory[(size_t) i].category;
        else if (i - factoryCount < presets.userCategories.size())
            presets.currentCategory = presets.userCategories[i - factoryCount];
        break;
    }
}

void KovraProcessor::restoreUserWavetables()
{
    // The state's slot list is already in the live tree: each usable entry becomes
    // its slot's table without being written again, and every other slot that
    // holds a loaded table goes back to the built-in "User" table.
    const dv::wavetable::LoadedTables& tables = userWavetables;
    const auto& slots = tables.config;
    std::vector<bool> restored ((size_t) slots.slotCount, false);

    for (const auto& entry : parameterTree.state.getChildWithName (slots.treeType))
    {
        const int slot = userWavetables.slotOf (entry);
        dv::wavetable::WavetableFrames frames;

        if (! juce::isPositiveAndBelow (slot, slots.slotCount) || ! userWavetables.fromTree (entry, frames))
            continue;

        // Texts the reading dropped (control characters, details it turned away)
        // are not kept in the state either, nor copied into presets from there.
        userWavetables.keepAsRead (entry, frames);

        // Frames the store cannot render leave the slot as it was: it counts as
        // restored only when it really took the table.
        const auto changes = userWavetables.changeCount.load();
        userWavetables.set (slot, frames, false);
        if (userWavetables.changeCount.load() != changes)
            restored[(size_t) slot] = true;
    }

    for (int slot = 0; slot < slots.slotCount; ++slot)
        if (! restored[(size_t) slot])
            userWavetables.returnToBuiltIn (slot);
}

void KovraProcessor::restoreMidiMappings()
{
    // A state without mappings keeps the ones in use (those of the mappings
    // file); either way the controller table and the state's copy are rebuilt,
    // and the file is left alone.
    const auto saved = parameterTree.state.getChildWithName (dv::MidiLearn::mappingsType);

    if (saved.isValid())
    {
        midiLearn.mappings.clear();
        midiLearn.readFrom (saved);
    }

    midiLearn.mappingsChanged (false);
}

void KovraProcessor::restoreInterfaceState()
{
    // Kept as given; the getters below hold them to what a panel can show.
    const auto& state = parameterTree.state;
    uiScale.store ((float) (double) state.getProperty (uiScaleProperty, 1.0), std::memory_order_release);
    uiDrawerTab.store ((int) state.getProperty (uiDrawerTabProperty, 0), std::memory_order_relaxed);
    uiModulationPage.store ((int) state.getProperty (uiModulationPageProperty, 0), std::memory_order_relaxed);
    uiPerform.store ((bool) state.getProperty (uiPerformProperty, false), std::memory_order_relaxed);
}

float KovraProcessor::windowScale() const noexcept
{
    const auto scale = uiScale.load (std::memory_order_acquire);
    return std::isfinite (scale) ? juce::jlimit (0.7f, 1.5f, scale) : 1.0f;
}

int KovraProcessor::drawerTab() const noexcept        { return juce::jlimit (0, 5, uiDrawerTab.load (std::memory_order_relaxed)); }
int KovraProcessor::modulationPage() const noexcept   { return juce::jlimit (0, 3, uiModulationPage.load (std::memory_order_relaxed)); }
