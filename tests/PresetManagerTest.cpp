/*
 * Tests the processor's preset store end to end: listing user preset files, loading factory and
 * user presets, saving files, and the XML reader beneath them. Each test makes a preset folder of
 * its own through PresetHome, writes files into it, and builds a processor whose store lists them.
 * Parameter values are compared bit for bit, because exactness is the property under test. User
 * presets follow the factory bank in one index space, so helpers turn a file name into that global
 * index. Problems with a file are checked in the error lines CapturedErrors collects and in the
 * store's unheld list of ids.
 */
#include <gtest/gtest.h>
#include "processor/KovraProcessor.h"
#include <nesk_family/nesk_family.h>
#include "ExactValues.h"
#include "TemporaryHome.h"

#include <cmath>
#include <cstring>
#include <map>

using dv::presets::PresetFile;

namespace
{
    // Reads the plain value the parameter tree holds, which is what presets store, not the 0..1
    // value.
    float raw (KovraProcessor& p, const juce::String& id)
    {
        return p.parameterTree.getRawParameterValue (id)->load();
    }

    juce::String param (const juce::String& id, const juce::String& value, const juce::String& host = {})
    {
        // Builds one PARAM element as text and adds the host attribute only when one is given. For
        // example, param("gain", "-3") gives <PARAM id="gain" value="-3"/>.
        return "<PARAM id=\"" + id + "\" value=\"" + value + "\"" + (host.isEmpty() ? "" : " host=\"" + host + "\"") + "/>";
    }

    juce::String presetText (const juce::String& children, const juce::String& attributes = "version=\"2\"")
    {
        // Wraps the elements in a root element; by default the attributes mark a file of the
        // current version 2.
        return "<KovraPreset " + attributes + ">" + children + "</KovraPreset>";
    }

    /** The index of the user file of that name, or -1. */
    int userIndex (const dv::presets::Manager& store, const juce::String& name)
    {
        // User files come after the factory bank, so with 10 factory presets the second user file
        // has index 11.
        for (int k = 0; k < store.userFiles.size(); ++k)
            if (store.userFiles.getReference (k).getFileNameWithoutExtension() == name)
                return (int) store.factory.size() + k;
        return -1;
    }

    /** The index of the factory preset of that name, or -1. */
    int factoryIndexOf (const dv::presets::Manager& store, const juce::String& name)
    {
        // The first factory preset with that name wins.
        for (size_t i = 0; i < store.factory.size(); ++i)
            if (store.factory[i].name == name)
                return (int) i;
        return -1;
    }

    bool included (const dv::presets::Manager& store, const juce::String& id)
    {
        // A store with no includes hook carries every parameter.
        return store.config.includes == nullptr || store.config.includes (id);
    }

    /** What a load may change: every parameter's raw value, 0..1 value and an
        exact parameter's own plain value, as bits; and the current preset. */
    struct Snapshot
    {
        // Captures which preset the store calls current, plus each parameter's three values as
        // bits. A load that changed nothing compares equal, but even a change in the sign of a
        // zero or a different NaN does not.
        explicit Snapshot (KovraProcessor& p)
            : current (p.presetManager.current),
              name (p.presetManager.currentName),
              category (p.presetManager.currentCategory),
              stateName (p.parameterTree.state.getProperty ("presetName").toString())
        {
            for (auto* each : p.getParameters())
            {
                // Relies on every parameter of the processor being a ranged parameter.
                auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (each);
                auto* exact = dynamic_cast<dv::params::ExactFloat*> (each);
                // Non-exact parameters put 0 in the third place, so every entry has the same
                // three-part layout.
                bits.push_back ({ bitsOf (raw (p, ranged->paramID)), bitsOf (ranged->getValue()),
                                  exact != nullptr ? bitsOf (exact->getPlainValue()) : 0u });
            }
        }

        bool operator== (const Snapshot& o) const
        {
            // Equality needs the same current index, name, category, state name and every bit
            // pattern.
            return current == o.current && name == o.name && category == o.category
                   && stateName == o.stateName && bits == o.bits;
        }

        int current;
        juce::String name, category, stateName;
        std::vector<std::array<uint32_t, 3>> bits;
    };

    /** Every parameter not named in `set` sits at its layout default bit for bit:
        the raw value, the 0..1 value and an exact parameter's own plain value.
        Those in `set` hold that plain value exactly in the raw value. */
    void expectDefaultsExcept (KovraProcessor& processor, const std::map<juce::String, float>& set)
    {
        // Counts the parameters checked against their defaults, so the last check catches any id
        // in set that names no parameter.
        int checked = 0;

        for (auto* p : processor.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
            ASSERT_NE (ranged, nullptr);
            const auto id = ranged->paramID;
            const auto rawValue = raw (processor, id);
            auto* exact = dynamic_cast<dv::params::ExactFloat*> (ranged);

            // A named parameter must hold exactly that plain value, and the 0..1 value its range
            // maps that plain value to.
            if (const auto found = set.find (id); found != set.end())
            {
                EXPECT_EQ (bitsOf (rawValue), bitsOf (found->second)) << id;
                EXPECT_EQ (bitsOf (ranged->getValue()), bitsOf (ranged->convertTo0to1 (found->second))) << id;
                continue;
            }

            // An exact parameter keeps its own default. Any other is expected at its default 0..1
            // value mapped through the range and rounded, so those defaults must be whole numbers.
            const auto expected = exact != nullptr ? exact->defaultValue
                                                   : std::round (ranged->getNormalisableRange().convertFrom0to1 (ranged->getDefaultValue()));
            EXPECT_EQ (bitsOf (rawValue), bitsOf (expected)) << id << " " << rawValue;
            EXPECT_EQ (bitsOf (ranged->getValue()), bitsOf (ranged->getDefaultValue())) << id;

            if (exact != nullptr)
            {
                // An exact parameter keeps a plain value of its own, which must match as well as
                // the raw value.
                EXPECT_EQ (bitsOf (exact->getPlainValue()), bitsOf (expected)) << id << " " << exact->getPlainValue();
            }

            ++checked;
        }

        // If set named an id that is not a parameter, checked plus set.size() would exceed the
        // parameter count.
        EXPECT_EQ (checked + (int) set.size(), processor.getParameters().size());
    }

    /** Every included parameter holds a value of its range, none a NaN. */
    void expectLegalValues (KovraProcessor& processor)
    {
        // A NaN fails both comparisons, so it counts as out of range.
        for (auto* p : processor.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
            const auto& range = ranged->getNormalisableRange();
            const auto value = raw (processor, ranged->paramID);
            EXPECT_TRUE (value >= range.start && value <= range.end) << ranged->paramID << " " << value;
            EXPECT_TRUE (ranged->getValue() >= 0.0f && ranged->getValue() <= 1.0f) << ranged->paramID;
        }
    }
}

TEST (PresetManager, SharedIdentifiersHoldTheirNames)
{
    // Names shared by the store, the joystick recorder and the interface, which files and state
    // trees depend on.
    const std::pair<const juce::Identifier*, const char*> constants[] {
        { &dv::presets::categoryAttribute, "category" },
        { &dv::presets::extrasType, "EXTRAS" },
        { &dv::presets::presetNameProperty, "presetName" },
        { &dv::JoystickRecorder::treeType, "JOYSTICK_MOTION" },
        { &ui::accentKeyProperty, "accentKey" },
        { &ui::skirtColourProperty, "skirtColour" },
        { &ui::shortNamesProperty, "shortNames" },
    };

    for (const auto& [constant, text] : constants)
    {
        EXPECT_EQ (constant->toString(), text);
        EXPECT_EQ (*constant, juce::Identifier (text)) << text;   // pooled: the same name object
    }
}

TEST (PresetManager, ListsUserFilesInNaturalOrder)
{
    PresetHome home;
    // The numbers in these names check natural order: "2 Pad" must list before "10 Lead", where
    // plain text order would put it after.
    home.write ("10 Lead.kovra", "<KovraPreset version=\"2\" category=\"leads\"/>");
    home.write ("2 Pad.kovra", "<KovraPreset version=\"2\" category=\"pads\"/>");
    // A file that is not XML is still listed, with an empty category.
    home.write ("a.kovra", "not xml at all");
    // A wrong extension, a file in a subfolder and a folder named with the extension are all left
    // out, leaving three files.
    home.write ("x.txt", "<KovraPreset/>");
    home.write ("sub/x.kovra", "<KovraPreset/>");
    home.presetFolder().getChildFile ("Folder.kovra").createDirectory();

    // Errors are captured from before construction, so the listing done by the constructor must
    // report nothing, as the final check shows.
    CapturedErrors errors;
    KovraProcessor processor;
    auto& store = processor.presetManager;
    const auto factoryCount = (int) store.factory.size();

    ASSERT_EQ (store.userFiles.size(), 3);
    EXPECT_EQ (store.getPresetName (factoryCount), "2 Pad");
    EXPECT_EQ (store.getPresetName (factoryCount + 1), "10 Lead");
    EXPECT_EQ (store.getPresetName (factoryCount + 2), "a");
    // Categories run parallel to the files in listed order, read from each root's category
    // attribute; the unreadable file gives "".
    EXPECT_EQ (store.userCategories, juce::StringArray ({ "pads", "leads", "" }));
    // Indices outside the list give an empty name rather than failing.
    EXPECT_EQ (store.getPresetName (factoryCount + 3), "");
    EXPECT_EQ (store.getPresetName (-1), "");
    EXPECT_EQ (processor.getProgramName (factoryCount + 3), "");

    // An index past the end, or below 0, changes nothing at all.
    processor.parameterTree.getParameter ("op1level")->setValueNotifyingHost (0.3f);
    const Snapshot before (processor);

    for (const int index : { factoryCount + 3, factoryCount + 1000, -1 })
    {
        store.loadPreset (index);
        EXPECT_TRUE (Snapshot (processor) == before) << index;
    }

    EXPECT_EQ (errors.str(), "");
}

TEST (PresetManager, UserPresetsKeepNaturalOrderWhateverTheCaseAndHostsNumberThemSo)
{
    // Files are written in the order given; each sets "gain" to minus its
    // place in the expected order, so that a loaded program shows which file it read.
    struct Case { const char* why; juce::StringArray written, listed; };
    // Each case writes its files in an order other than the listed one, so the listing itself has
    // to sort them.
    const Case cases[] {
        { "letters without regard to case", { "Bright", "bass 2", "acid" },            { "acid", "bass 2", "Bright" } },
        { "numbers by value, not by case",  { "Pad 10", "pad 2" },                     { "pad 2", "Pad 10" } },
        { "both at once",                   { "LEAD 100", "lead 10", "Keys", "Lead 9" }, { "Keys", "Lead 9", "lead 10", "LEAD 100" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        PresetHome home;
        for (const auto& name : c.written)
            home.write (name + ".kovra", presetText (param ("gain", juce::String (-1 - c.listed.indexOf (name)))));

        // Built after the files are written, so its constructor lists them.
        KovraProcessor processor;
        auto& store = processor.presetManager;
        const auto factoryCount = (int) store.factory.size();
        ASSERT_EQ (store.userFiles.size(), c.listed.size());
        EXPECT_EQ (processor.getNumPrograms(), factoryCount + c.listed.size());

        for (int k = 0; k < c.listed.size(); ++k)
        {
            EXPECT_EQ (processor.getProgramName (factoryCount + k), c.listed[k]);
            // The host-facing setCurrentProgram must load the file the listing names at that
            // index. Gain -1-k shows which file was read: "acid", listed first, sets gain to -1.
            processor.setCurrentProgram (factoryCount + k);
            EXPECT_EQ (processor.getCurrentProgram(), factoryCount + k);
            EXPECT_EQ (store.currentName, c.listed[k]);
            EXPECT_EQ (raw (processor, "gain"), (float) (-1 - k)) << c.listed[k];
        }
    }
}

TEST (PresetManager, AppliesExactValuesAndReportsWhatCannotBeHeld)
{
    PresetHome home;
    // The root tag is lower case, so the tag match ignores case. "quality" is among the ids
    // presets never carry, so it is neither applied nor reported.
    home.write ("Test.kovra",
                "<kovrapreset version=\"2\" category=\"keys\">"
                "<PARAM id=\"gain\" value=\"-6.125\"/>"
                "<PARAM id=\"feedback\" value=\"1.5\"/>"
                "<PARAM id=\"noSuchParameter\" value=\"1\"/>"
                "<PARAM id=\"noSuchParameter\" value=\"2\"/>"
                "<PARAM id=\"quality\" value=\"2\"/>"
                "</kovrapreset>");

    KovraProcessor processor;
    auto& store = processor.presetManager;
    const auto index = (int) store.factory.size();
    // Taken before the load, because quality must stay where it was.
    const auto qualityBefore = raw (processor, "quality");
    const auto joyDefault = raw (processor, "joyX");
    // joyX is moved off its default. The preset does not name it, so the load must return it to
    // its default bit for bit.
    processor.parameterTree.getParameter ("joyX")->setValueNotifyingHost (0.9f);

    CapturedErrors errors;
    store.loadPreset (index);

    EXPECT_EQ (raw (processor, "gain"), -6.125f);
    // 1.5 lies outside the feedback range; the load clamps it to 1.0 and reports it.
    EXPECT_EQ (raw (processor, "feedback"), 1.0f);
    EXPECT_EQ (bitsOf (raw (processor, "joyX")), bitsOf (joyDefault));
    EXPECT_EQ (raw (processor, "quality"), qualityBefore);
    // The unknown id is listed once although the file names it twice.
    EXPECT_EQ (store.unheld, juce::StringArray ({ "feedback", "noSuchParameter" }));
    EXPECT_EQ (store.current, index);
    EXPECT_EQ (store.currentName, "Test");
    EXPECT_EQ (store.currentCategory, "keys");
    EXPECT_EQ (processor.parameterTree.state.getProperty ("presetName").toString(), "Test");

    const auto text = juce::String (errors.str());
    // Values in reports are printed with nine decimals.
    EXPECT_TRUE (text.contains ("Drelvane: a preset's value of feedback (1.500000000) is one the parameter cannot hold\n"));
    // Three lines in all, and none about quality, which the includes hook leaves out without a
    // word.
    EXPECT_EQ (juce::StringArray::fromLines (text.trim()).size(), 3) << text;
    EXPECT_FALSE (text.contains ("quality"));
}

TEST (PresetManager, HostValuesCountOnlyInTheCurrentVersion)
{
    PresetHome home;
    KovraProcessor processor;
    auto* gain = processor.parameterTree.getParameter ("gain");
    // The 0..1 value that gain's range maps to -20, so this host value agrees with the real value.
    const auto agreeing = gain->convertTo0to1 (-20.0f);
    const auto disagreeing = 0.25f;

    // The agreeing host value is written with nine decimals.
    home.write ("Agree.kovra", "<KovraPreset version=\"2\"><PARAM id=\"gain\" value=\"-20\" host=\""
                                   + juce::String (agreeing, 9) + "\"/></KovraPreset>");
    home.write ("Disagree.kovra", "<KovraPreset version=\"2\"><PARAM id=\"gain\" value=\"-20\" host=\""
                                      + juce::String (disagreeing) + "\"/></KovraPreset>");
    home.write ("Old.kovra", "<KovraPreset version=\"1\"><PARAM id=\"gain\" value=\"-20\" host=\""
                                 + juce::String (disagreeing) + "\"/></KovraPreset>");
    // The processor was built before these files existed, so the list must be refreshed. Natural
    // order then lists Agree, Disagree, Old.
    processor.presetManager.refreshUserPresets();
    const auto first = (int) processor.presetManager.factory.size();

    CapturedErrors errors;
    processor.presetManager.loadPreset (first);          // Agree
    EXPECT_EQ (raw (processor, "gain"), -20.0f);
    EXPECT_TRUE (processor.presetManager.unheld.isEmpty());

    processor.presetManager.loadPreset (first + 1);      // Disagree: the real value wins
    EXPECT_EQ (raw (processor, "gain"), -20.0f);
    EXPECT_EQ (gain->getValue(), gain->convertTo0to1 (-20.0f));
    // The disagreement is reported and gain is listed in unheld, although its real value was
    // applied.
    EXPECT_EQ (processor.presetManager.unheld, juce::StringArray ("gain"));
    EXPECT_TRUE (juce::String (errors.str()).contains ("Drelvane: a preset's 0..1 value of gain disagrees with its real value; the real value is used"));

    processor.presetManager.loadPreset (first + 2);      // Old: host values ignored, silently
    EXPECT_EQ (raw (processor, "gain"), -20.0f);
    EXPECT_TRUE (processor.presetManager.unheld.isEmpty());
}

TEST (PresetManager, OlderVersionsAndLowerCaseTagsLoadAsTheFormatSays)
{
    PresetHome home;
    KovraProcessor processor;
    auto& store = processor.presetManager;
    // The 0..1 value a current-version file would store for v, in the serialised number form.
    const auto hostOf = [&] (const char* id, float v)
    {
        return dv::compat::serialiseDouble (processor.parameterTree.getParameter (id)->convertTo0to1 (v));
    };

    // Divisions 2 and 4, gain -20; the old files' host values disagree and must go unused.
    const auto oldBody = param ("lfo1division", "2", "0.99") + param ("op3lfoDivision", "4", "0.01") + param ("gain", "-20", "0.25");
    // Here every host value agrees with its real value.
    const auto body = param ("lfo1division", "2", hostOf ("lfo1division", 2)) + param ("op3lfoDivision", "4", hostOf ("op3lfoDivision", 4))
                      + param ("gain", "-20", hostOf ("gain", -20));

    struct Case { const char* name; juce::String text; float lfoDivision, opDivision; };
    // The first four cases read as versions below 2: missing and " +1st" give 1, and "none" gives
    // 0. There the stored divisions land on 5 and 7 instead of 2 and 4, and host values go unused
    // without a report. Version 3 reads divisions as version 2 does, yet its disagreeing host
    // values also pass silently, since host values count only at version 2. Lower- and mixed-case
    // tags load like the current format.
    const Case cases[] {
        { "Version 1",     presetText (oldBody, "version=\"1\""), 5, 7 },
        { "No Version",    presetText (oldBody, "category=\"pads\""), 5, 7 },
        { "Signed Text",   presetText (oldBody, "version=\" +1st\""), 5, 7 },
        { "Version 0",     presetText (oldBody, "version=\"none\""), 5, 7 },
        { "Version 3",     presetText (oldBody, "version=\"3\""), 2, 4 },
        { "Version 2",     presetText (body), 2, 4 },
        { "Lower Case",    "<kovrapreset version=\"2\">" + body.replace ("<PARAM", "<param") + "</kovrapreset>", 2, 4 },
        { "Mixed Case",    "<KOVRAPRESET version=\"2\">" + body.replace ("<PARAM", "<Param") + "</KOVRAPRESET>", 2, 4 },
    };

    for (const auto& c : cases)
        home.write (juce::String (c.name) + ".kovra", c.text);
    // Refreshed so the store lists all eight files.
    store.refreshUserPresets();

    for (const auto& c : cases)
    {
        CapturedErrors errors;
        // Looked up by name, since natural order differs from the order of the cases.
        store.loadPreset (userIndex (store, c.name));
        EXPECT_EQ (store.currentName, c.name);
        EXPECT_EQ (raw (processor, "lfo1division"), c.lfoDivision) << c.name;
        EXPECT_EQ (raw (processor, "op3lfoDivision"), c.opDivision) << c.name;
        EXPECT_EQ (raw (processor, "gain"), -20.0f) << c.name;
        EXPECT_TRUE (store.unheld.isEmpty()) << c.name;
        // No case, old or current, may report anything.
        EXPECT_EQ (errors.str(), "") << c.name;
    }
}

TEST (PresetManager, SavedPresetsLoadBitForBit)
{
    PresetHome home;
    KovraProcessor processor;
    auto& store = processor.presetManager;
    // Quality is flipped before each load, to show that a load leaves it alone.
    auto* quality = processor.parameterTree.getParameter ("quality");

    CapturedErrors errors;

    // Each seed gives a different scramble of every parameter.
    for (const int seed : { 1, 2, 3 })
    {
        juce::Random random (seed);
        // Scramble must set more than 1000 values that no 0..1 value reaches, so the round trip
        // can only succeed through the stored plain values.
        EXPECT_GT (scramble (processor, random), 1000) << "values that no 0..1 value reaches";

        const auto name = "Round Trip " + juce::String (seed);
        // The name is saved trimmed, and the store makes that file current at once.
        ASSERT_TRUE (store.savePreset ("  " + name + "  ", "keys"));
        EXPECT_EQ (store.currentName, name);
        EXPECT_EQ (store.currentCategory, "keys");
        EXPECT_EQ (store.current, userIndex (store, name));
        EXPECT_EQ (processor.parameterTree.state.getProperty ("presetName").toString(), name);

        // The raw and 0..1 bit patterns of each id, as they were saved.
        std::map<juce::String, std::pair<uint32_t, uint32_t>> saved;
        for (auto* p : processor.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
            saved[ranged->paramID] = { bitsOf (raw (processor, ranged->paramID)), bitsOf (ranged->getValue()) };
        }

        // Everything moves; the parameters presets leave alone keep where they went.
        scramble (processor, random);
        quality->setValueNotifyingHost (quality->getValue() > 0.5f ? 0.0f : 1.0f);
        const auto qualityBefore = raw (processor, "quality");

        // The index is found by name, since the list now holds one file more per round.
        store.loadPreset (userIndex (store, name));
        EXPECT_TRUE (store.unheld.isEmpty()) << store.unheld.joinIntoString (", ");

        int restored = 0;
        for (auto* p : processor.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
            const auto& id = ranged->paramID;
            if (! included (store, id))
                continue;

            // Both the raw value and the 0..1 value must come back with the same bits.
            EXPECT_EQ (bitsOf (raw (processor, id)), saved[id].first) << id;
            EXPECT_EQ (bitsOf (ranged->getValue()), saved[id].second) << id;
            ++restored;
        }

        // Every parameter except the three the includes hook leaves out is restored.
        EXPECT_EQ (restored, processor.getParameters().size() - 3);
        EXPECT_EQ (raw (processor, "quality"), qualityBefore);
    }

    EXPECT_EQ (errors.str(), "");
}

TEST (PresetManager, WritesThePresetFileFormat)
{
    PresetHome home;
    KovraProcessor processor;
    auto& store = processor.presetManager;
    // op1freq defaults to 440, which the file must write as "440.0".
    ASSERT_EQ (raw (processor, "op1freq"), 440.0f);
    ASSERT_TRUE (store.savePreset ("Format", "keys"));
    // An empty category is saved with no attribute, as the check on Plain shows.
    ASSERT_TRUE (store.savePreset ("Plain", ""));

    const auto text = home.presetFolder().getChildFile ("Format.kovra").loadFileAsString();
    // The file starts with the XML declaration and a blank line, then a root carrying version 2
    // followed by the category.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<KovraPreset version=\"2\" category=\"keys\">\r\n"));
    // Removing every CR LF pair leaves no lone CR or LF behind, so no line ends any other way.
    EXPECT_EQ (text.replace ("\r\n", "").indexOfAnyOf ("\r\n"), -1) << "every line ends with CR LF";
    EXPECT_TRUE (text.contains ("<PARAM id=\"op1freq\" value=\"440.0\" host=\""));
    EXPECT_TRUE (home.presetFolder().getChildFile ("Plain.kovra").loadFileAsString()
                     .contains ("\r\n<KovraPreset version=\"2\">\r\n"));

    // One PARAM per included parameter, in the parameter list's order, each with
    // "id", "value" and "host" in that order and numbers in the serialised form.
    auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    // The children are walked in step with the parameter list, so an extra, missing or reordered
    // PARAM fails.
    auto* element = xml->getFirstChildElement();

    for (auto* p : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (! included (store, ranged->paramID))
            continue;

        ASSERT_NE (element, nullptr) << ranged->paramID;
        EXPECT_EQ (element->getTagName(), "PARAM");
        ASSERT_EQ (element->getNumAttributes(), 3);
        EXPECT_EQ (element->getAttributeName (0) + element->getAttributeName (1) + element->getAttributeName (2), "idvaluehost");
        EXPECT_EQ (element->getAttributeValue (0), ranged->paramID);
        // Both values use the same serialised number form as the test helpers, the raw value first
        // and then the 0..1 value.
        EXPECT_EQ (element->getAttributeValue (1), dv::compat::serialiseDouble (raw (processor, ranged->paramID)));
        EXPECT_EQ (element->getAttributeValue (2), dv::compat::serialiseDouble (ranged->getValue()));
        element = element->getNextElement();
    }

    // Then the extras: with no user table and no gesture there are none.
    EXPECT_EQ (element, nullptr);
    // Categories follow the listed order, Format before Plain, with Plain's missing category as
    // "".
    EXPECT_EQ (store.userCategories, juce::StringArray ({ "keys", "" }));
}

TEST (PresetManager, SavingRefusesNamesWithoutAFileNameAndFoldersItCannotWrite)
{
    PresetHome home;
    KovraProcessor processor;
    auto& store = processor.presetManager;
    const auto folder = home.presetFolder();

    // Names are trimmed and made legal; a name that leaves nothing is no name.
    struct Case { const char* name; const char* file; };
    const Case cases[] {
        { "  Spaced Out  ", "Spaced Out" },
        { "What? Now: A/B", "What Now AB" },
        { "Spaced Out", "Spaced Out" },          // replaces the file of that name
        { "", nullptr },
        { "   ", nullptr },
        { "???", nullptr },
        { " ?/\\:*<> ", nullptr },
        { "?? ??", nullptr },
    };

    for (const auto& c : cases)
    {
        // Counted first, so a refused name must leave the number of files as it was.
        const auto filesBefore = folder.findChildFiles (juce::File::findFiles, false).size();
        const Snapshot before (processor);
        const bool saved = store.savePreset (c.name, "pads");

        if (c.file == nullptr)
        {
            EXPECT_FALSE (saved) << c.name;
            // A refusal leaves the current preset and every parameter untouched.
            EXPECT_TRUE (Snapshot (processor) == before) << c.name;
            EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false).size(), filesBefore) << c.name;
            continue;
        }

        EXPECT_TRUE (saved) << c.name;
        EXPECT_TRUE (folder.getChildFile (juce::String (c.file) + ".kovra").existsAsFile()) << c.name;
        EXPECT_EQ (store.currentName, c.file);
        EXPECT_EQ (store.current, userIndex (store, c.file));
    }

    // Two files, since "Spaced Out" was saved twice under one file name.
    EXPECT_EQ (store.userFiles.size(), 2);
    // No file is ever made from the extension alone.
    EXPECT_FALSE (folder.getChildFile (".kovra").exists());

    // A file where the folder should be: nothing can be written, nothing changes.
    ASSERT_TRUE (folder.deleteRecursively());
    ASSERT_TRUE (folder.replaceWithText ("in the way"));
    const Snapshot before (processor);
    EXPECT_FALSE (store.savePreset ("Blocked", "keys"));
    EXPECT_TRUE (Snapshot (processor) == before);
    // The blocking file keeps its text.
    EXPECT_EQ (folder.loadFileAsString(), "in the way");
}

// A file name takes at most 255 bytes of UTF-8, and the writer first writes a
// temporary file beside it whose name adds "_temp" and up to eight hex digits
// before the extension. A name is saved cut, by whole characters, to what leaves
// both names within the limit: 236 bytes before ".kovra", after the 128
// characters a legal file name keeps.
TEST (PresetManager, NamesTooLongForTheFileSystemAreSavedCut)
{
    PresetHome home;
    KovraProcessor processor;
    auto& store = processor.presetManager;
    const auto folder = home.presetFolder();

    // Repeats one UTF-8 character n times as a juce::String.
    const auto times = [] (const char* character, int n) { return juce::String::repeatedString (dv::compat::utf8 (character), n); };
    const char* const o = "\xc3\xb6";                // 2 bytes
    const char* const euro = "\xe2\x82\xac";         // 3 bytes
    const char* const clef = "\xf0\x9d\x84\x9e";     // 4 bytes

    struct Case { const char* what; juce::String name, saved; size_t savedBytes; };
    // "2-byte over": 119·2 = 238 bytes exceeds 236, so one character goes, leaving 118·2 = 236.
    // "2-byte across": 1 + 118·2 = 237, so one whole two-byte character is dropped, giving 235
    // rather than a split character. "ASCII over" is cut by the 128-character limit, not by bytes.
    const Case cases[] {
        { "ASCII under 128 characters",          times ("a", 127),                    times ("a", 127),                    127 },
        { "ASCII at 128 characters",             times ("a", 128),                    times ("a", 128),                    128 },
        { "ASCII over 128 characters",           times ("a", 129),                    times ("a", 128),                    128 },
        { "2-byte under",                        times (o, 117),                      times (o, 117),                      234 },
        { "2-byte at",                           times (o, 118),                      times (o, 118),                      236 },
        { "2-byte over",                         times (o, 119),                      times (o, 118),                      236 },
        { "2-byte, 240 bytes",                   times (o, 120),                      times (o, 118),                      236 },
        { "2-byte over 128 characters",          times (o, 200),                      times (o, 118),                      236 },
        { "2-byte across the limit",             "a" + times (o, 118),                "a" + times (o, 117),                235 },
        { "3-byte under",                        "a" + times (euro, 78),              "a" + times (euro, 78),              235 },
        { "3-byte at",                           "ab" + times (euro, 78),             "ab" + times (euro, 78),             236 },
        { "3-byte over",                         times (euro, 79),                    times (euro, 78),                    234 },
        { "3-byte across the limit",             "abc" + times (euro, 78),            "abc" + times (euro, 77),            234 },
        { "4-byte under",                        times (clef, 58) + "aaa",            times (clef, 58) + "aaa",            235 },
        { "4-byte at",                           times (clef, 59),                    times (clef, 59),                    236 },
        { "4-byte over",                         times (clef, 60),                    times (clef, 59),                    236 },
        { "4-byte across the limit",             "aaa" + times (clef, 59),            "aaa" + times (clef, 58),            235 },
        { "trimmed and made legal, then cut",    "  ?" + times (o, 118) + "x/?  ",    times (o, 118),                      236 },
    };

    CapturedErrors errors;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case starts with no folder, so exactly one file is expected after its save.
        ASSERT_TRUE (! folder.exists() || folder.deleteRecursively());

        EXPECT_TRUE (store.savePreset (c.name, "pads"));

        // One file, under the cut name: no temporary file is left beside it.
        const auto files = folder.findChildFiles (juce::File::findFilesAndDirectories, false);
        // Files and directories both count, so a leftover temporary file would fail here.
        ASSERT_EQ (files.size(), 1);
        const auto& file = files.getReference (0);
        EXPECT_EQ (file.getFileName(), c.saved + ".kovra");
        EXPECT_EQ (file.getFileNameWithoutExtension().getNumBytesAsUTF8(), c.savedBytes);
        // For the longest cut, 236 bytes plus ".kovra" make 242; adding "_temp" and eight digits
        // gives 255, exactly the limit.
        EXPECT_LE (file.getFileName().getNumBytesAsUTF8() + std::strlen ("_temp") + 8, (size_t) 255);
        // fileForName maps the uncut name to the same cut file, so a later save under that name
        // replaces it.
        EXPECT_EQ (store.fileForName (c.name), file);

        EXPECT_EQ (store.currentName, c.saved);
        EXPECT_EQ (store.getPresetName (store.current), c.saved);
        EXPECT_EQ (processor.parameterTree.state.getProperty ("presetName").toString(), c.saved);
        // Only "pads", since the folder holds only this case's file.
        EXPECT_EQ (store.userCategories, juce::StringArray ("pads"));
        // A cut name lists and loads like any other.
        EXPECT_TRUE (store.loadPreset (store.current));
    }

    EXPECT_EQ (errors.str(), "");
}

TEST (PresetManager, HostileValuesAreReportedOneLineEachAndTheRestApplies)
{
    // The file mixes text that reads as 0, NaN, infinities, a number beyond float, values between
    // a switch's or a choice's steps, missing ids and values, and disagreeing host values. The
    // store must apply what it can and report the rest.
    PresetHome home;
    const auto text = presetText (
        param ("op1ratio", "2.5")                         // applied
        + param ("gain", "abc")                           // not a number reads as 0, which gain holds
        + param ("op1freq", "abc")                        // 0 is below its range
        + param ("op1level", "nan")
        + param ("op2level", "inf")
        + param ("voiceMode", "-INF")
        + param ("feedback", "1e39")                      // beyond a float
        + param ("vibOn", "0.5")                          // between a switch's two values
        + param ("unison", "2.75")                        // between two choices
        + param ("noSuchParameter", "1")
        + "<PARAM value=\"1\"/>"                          // no id
        + "<PARAM ID=\"gain\" value=\"-3\"/>"             // attribute names keep their case: no id
        + param ("op3level", "0.25") + param ("op3level", "0.5")   // the later one counts
        + "<PARAM id=\"op4level\"/>"                      // no value reads as 0
        + param ("op5level", "0.5", "nan")
        + param ("op6level", "0.5", "2")
        + param ("op7level", "0.5", "0.1")
        + param ("quality", "nan")                        // never part of a preset
        + param ("bad&#10;id", "1")                       // a line break cannot split its line
        + "<PARAM id=\"op1pan\" value=\"0.25\">text<!-- c --><![CDATA[x]]></PARAM>");
    home.write ("Hostile.kovra", text);

    KovraProcessor processor;
    auto& store = processor.presetManager;
    // Kept to show that the load leaves quality where it was.
    const auto quality = raw (processor, "quality");

    CapturedErrors errors;
    // The first user file is the only one here.
    store.loadPreset ((int) store.factory.size());

    const auto disagrees = [] (const char* id) { return juce::String ("Drelvane: a preset's 0..1 value of ") + id + " disagrees with its real value; the real value is used"; };
    const auto cannotHold = [] (const char* id, const char* v) { return juce::String ("Drelvane: a preset's value of ") + id + " (" + v + ") is one the parameter cannot hold"; };
    // Fourteen problems: the first ten have a line each, one line counts the rest.
    const juce::StringArray expectedLines {
        disagrees ("op5level"), disagrees ("op6level"), disagrees ("op7level"),
        cannotHold ("op1freq", "0.000000000"), cannotHold ("op1level", "nan"), cannotHold ("op2level", "inf"),
        cannotHold ("voiceMode", "-inf"), cannotHold ("feedback", "inf"), cannotHold ("vibOn", "0.500000000"),
        cannotHold ("unison", "2.750000000"), dv::compat::utf8 ("Drelvane: \xe2\x80\xa6 and 4 more"),
    };
    // Disagreeing host values are reported first, then the values that cannot be held, although
    // the op5 to op7 elements come later in the file. Reports show the value as read: "abc" as
    // 0.000000000, 1e39 as inf.
    EXPECT_EQ (errors.lines().joinIntoString ("\n"), expectedLines.joinIntoString ("\n"));
    // Thirteen names for fourteen problems: the two elements without an id appear once, as an
    // empty name. The id written with a line-break reference is listed with a real line break.
    EXPECT_EQ (store.unheld, juce::StringArray ({ "op5level", "op6level", "op7level", "op1freq", "op1level", "op2level", "voiceMode",
                                                  "feedback", "vibOn", "unison", "noSuchParameter", "", "bad\nid" }));

    // Held values exactly, the rest at the nearest value their range holds; the
    // NaN leaves op1level at its exact default, like every parameter not named.
    expectDefaultsExcept (processor, { { "op1ratio", 2.5f }, { "gain", 0.0f }, { "op1freq", 1.0f }, { "op2level", 1.0f },
                                       { "voiceMode", 0.0f }, { "feedback", 1.0f }, { "vibOn", 1.0f }, { "unison", 3.0f },
                                       { "op3level", 0.5f }, { "op4level", 0.0f }, { "op5level", 0.5f }, { "op6level", 0.5f },
                                       { "op7level", 0.5f }, { "op1pan", 0.25f }, { "quality", quality } });
    // Problems do not stop the load. Clamped values go to their range: op1freq 0 to 1, vibOn 0.5
    // to 1, unison 2.75 to 3, voiceMode -inf to 0. The preset becomes current under its file name.
    EXPECT_EQ (store.currentName, "Hostile");
}

TEST (PresetManager, OneFileTakesAtMostTenReportLines)
{
    PresetHome home;
    const auto unknown = [] (int i) { return "nosuch" + juce::String (i); };

    // Files of n parameters nobody has, and one value that applies.
    struct Case { const char* name; int unknownIds; };
    // "Flood", with 50000 unknown ids, checks that the number of lines stays bounded whatever the
    // count.
    const Case cases[] { { "None", 0 }, { "Nine", 9 }, { "Ten", 10 }, { "Eleven", 11 }, { "Flood", 50000 } };

    for (const auto& c : cases)
    {
        // A stream: a string grown by appending copies itself each time.
        juce::MemoryOutputStream children;
        // Each unknown id is given value 1, which is reported as a value the parameter cannot
        // hold.
        for (int i = 0; i < c.unknownIds; ++i)
            children << param (unknown (i), "1", "0.5");
        home.write (juce::String (c.name) + ".kovra", presetText (children.toString() + param ("gain", "-7")));
    }

    KovraProcessor processor;
    auto& store = processor.presetManager;

    // Each load counts afresh: the flood between the two loads of "Eleven" leaves
    // nothing behind.
    for (const auto* name : { "None", "Nine", "Ten", "Eleven", "Flood", "Eleven" })
    {
        // The case is found by name, because "Eleven" appears twice in the load order.
        const auto& c = *std::find_if (std::begin (cases), std::end (cases), [name] (const Case& k) { return juce::String (k.name) == name; });
        // Factory preset 0 sets gain away from -7, as the assertion checks, so the later check
        // sees only this load's effect.
        store.loadPreset (0);
        ASSERT_NE (raw (processor, "gain"), -7.0f);

        CapturedErrors errors;
        EXPECT_TRUE (store.loadPreset (userIndex (store, name))) << name;

        juce::StringArray expected;
        for (int i = 0; i < juce::jmin (c.unknownIds, dv::ReportLimit::maxLines); ++i)
            expected.add ("Drelvane: a preset's value of " + unknown (i) + " (1.000000000) is one the parameter cannot hold");
        // For "Flood" that is ten lines, then one line counting 49990 more.
        if (c.unknownIds > dv::ReportLimit::maxLines)
            expected.add (dv::compat::utf8 ("Drelvane: \xe2\x80\xa6 and ") + juce::String (c.unknownIds - 10) + " more");

        EXPECT_EQ (errors.lines().joinIntoString ("\n"), expected.joinIntoString ("\n")) << name;
        // unheld has no limit: every unknown id is listed, the last one included.
        ASSERT_EQ (store.unheld.size(), c.unknownIds) << name;
        if (c.unknownIds > 0)
        {
            EXPECT_EQ (store.unheld[c.unknownIds - 1], unknown (c.unknownIds - 1)) << name;
        }
        EXPECT_EQ (raw (processor, "gain"), -7.0f) << name;
        EXPECT_EQ (store.currentName, name);
    }
}

TEST (PresetManager, DamagedFilesAreReportedAndChangeNothing)
{
    PresetHome home;
    const juce::String notXml = "it is not well-formed XML";
    const juce::String declared = "it has a document type declaration";

    // 100000 nested elements, far past the nesting limit of 64.
    juce::String deep = "<KovraPreset version=\"2\">";
    for (int i = 0; i < 100000; ++i)
        deep << "<a>";
    for (int i = 0; i < 100000; ++i)
        deep << "</a>";
    deep << "</KovraPreset>";

    juce::String manyAttributes = "<KovraPreset";
    // 300 attributes on the root, more than the 256 one element may have.
    for (int i = 0; i < 300; ++i)
        manyAttributes << " a" << i << "=\"1\"";
    manyAttributes << "/>";

    struct Case { const char* name; juce::String text; juce::String problem; const char* listedCategory; };
    // The category column is what listing shows: it finds the root's category even in files that
    // fail to load ("Foreign", "Unclosed", "Huge"). "Many Values" has 65536 PARAMs plus the root,
    // one element too many. "Many Attributes" has 1024·256 = 262144 attributes plus the root's one
    // more.
    const Case cases[] {
        { "Empty",         "", "it holds no element", "" },
        { "Blank",         " \r\n<!-- nothing --> ", "it holds no element", "" },
        { "Not Xml",       "just some words", notXml, "" },
        { "Foreign",       "<SomethingElse category=\"pads\"><PARAM id=\"gain\" value=\"-3\"/></SomethingElse>",
                           "its root element is not KovraPreset", "pads" },
        { "Unclosed",      "<KovraPreset version=\"2\" category=\"pads\"><PARAM id=\"gain\" value=\"-3\"/>", notXml, "pads" },
        { "Cut",           "<KovraPreset version=\"2\"><PARAM id=\"gain\" value=\"-3", notXml, "" },
        { "Bad Name",      "<KovraPreset version=\"2\"><1PARAM id=\"gain\" value=\"-3\"/></KovraPreset>", notXml, "" },
        { "Bare Value",    "<KovraPreset version=\"2\"><PARAM id=gain value=\"-3\"/></KovraPreset>", notXml, "" },
        { "Entity",        "<KovraPreset version=\"2\">&unknown;<PARAM id=\"gain\" value=\"-3\"/></KovraPreset>",
                           "it uses an entity other than XML's five (&unknown;)", "" },
        { "Element Entity", "<KovraPreset version=\"2\">&<PARAM id=\"gain\" value=\"-3\"/>;</KovraPreset>", notXml, "" },
        { "Null Reference", "<KovraPreset version=\"2\"><PARAM id=\"gain&#0;\" value=\"-3\"/></KovraPreset>",
                           "it refers to a character that XML does not allow", "" },
        { "Recursive",     "<!DOCTYPE KovraPreset [<!ENTITY e \"&e;&e;\">]><KovraPreset category=\"&e;\">&e;</KovraPreset>", declared, "" },
        { "External",      "<!DOCTYPE KovraPreset SYSTEM \"/dev/zero\"><KovraPreset category=\"&x;\"/>", declared, "" },
        { "Deep",          deep, "its elements nest more than 64 deep", "" },
        { "Attributes",    manyAttributes, "an element has more than 256 attributes", "" },
        { "Many Values",   presetText (juce::String::repeatedString (param ("gain", "-3"), 65536)), "it holds more than 65536 elements", "" },
        { "Many Attributes", presetText (juce::String::repeatedString ("<a " + juce::String::repeatedString ("b=\"1\" ", 256) + "/>", 1024), "c=\"2\""),
                           "it holds more than 262144 attributes", "" },
        { "Huge",          {}, "it is larger than 32 MB", "pads" },
        { "Gone",          presetText (param ("gain", "-3")), "it cannot be opened", "" },
    };

    // "Huge" is written empty here and filled below.
    for (const auto& c : cases)
        home.write (juce::String (c.name) + ".kovra", c.text);

    {
        // Only the start of a huge file is read while listing.
        juce::FileOutputStream out (home.presetFolder().getChildFile ("Huge.kovra"));
        // 33 blocks of 1 MiB inside a comment take the file past 32 MB, while its start still
        // holds a root with a category.
        out << "<KovraPreset version=\"2\" category=\"pads\"><!--";
        const juce::String block = juce::String::repeatedString ("x", 1 << 20);
        for (int i = 0; i < 33; ++i)
            out << block;
        out << "--></KovraPreset>";
    }

    // "Good" is made current before the damaged files are tried, so each refusal can be seen to
    // leave it current.
    home.write ("Good.kovra", presetText (param ("gain", "-7") + param ("op2ratio", "3"), "version=\"2\" category=\"keys\""));

    CapturedErrors errors;
    KovraProcessor processor;
    auto& store = processor.presetManager;
    // Listing reads every file but reports nothing, even for these.
    EXPECT_EQ (errors.str(), "") << "listing reports nothing";

    for (const auto& c : cases)
        EXPECT_EQ (store.userCategories[userIndex (store, c.name) - (int) store.factory.size()], c.listedCategory) << c.name;

    // A good preset is current, and something has been played with since.
    store.loadPreset (userIndex (store, "Good"));
    processor.parameterTree.getParameter ("op1level")->setValueNotifyingHost (0.3f);
    // "Gone" is deleted after listing, so its entry remains but the file cannot be opened.
    ASSERT_TRUE (home.presetFolder().getChildFile ("Gone.kovra").deleteFile());

    for (const auto& c : cases)
    {
        const Snapshot before (processor);
        CapturedErrors loadErrors;
        const auto index = userIndex (store, c.name);
        juce::String problem;
        // Each damaged load returns false and fills problem with the reason.
        EXPECT_FALSE (store.loadPreset (index, &problem)) << c.name;
        EXPECT_EQ (problem, c.problem) << c.name;

        const auto path = store.userFiles[index - (int) store.factory.size()].getFullPathName();
        // Exactly one line, naming the file's full path and the same reason.
        EXPECT_EQ (loadErrors.lines(), juce::StringArray ("Drelvane: the preset file " + path + " was not loaded: " + c.problem)) << c.name;
        // The snapshot keeps "Good" current along with the op1level edit made after it.
        EXPECT_TRUE (Snapshot (processor) == before) << c.name;
        EXPECT_EQ (store.currentName, "Good");
        EXPECT_EQ (raw (processor, "gain"), -7.0f);
    }
}

TEST (PresetManager, TheReaderTakesPlainXmlOnly)
{
    // What the check lets through, the framework's parser reads as written.
    struct Case { juce::String text; bool accepted; };
    // The first case accepts a declaration, comments, a processing instruction, single quotes,
    // entity and character references, CDATA and text after the root. Depth 64 passes and 65 does
    // not. 65535 children plus the root make 65536 elements, which pass; one more does not.
    // 1024·256 = 262144 attributes pass; one more does not. A DOCTYPE is refused only before the
    // root.
    const Case cases[] {
        { "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!-- made by hand --><?pi x?><R a='1' b = \"&amp;&LT;&#65;&#x42;\">t<![CDATA[<a>]]><C/></R>trailing", true },
        { juce::String::repeatedString ("<a>", 64) + juce::String::repeatedString ("</a>", 64), true },
        { juce::String::repeatedString ("<a>", 65) + juce::String::repeatedString ("</a>", 65), false },
        { "<R " + juce::String::repeatedString ("a=\"1\" ", 256) + "/>", true },
        { "<R>&#x110000;</R>", false },
        { "<R>&#xD800;</R>", false },
        { "<R>&#12345678;</R>", false },
        { "<R a=\"1\"b=\"2\"/>", true },
        { "< R/>", false },
        { "<R a=\"x/>", false },
        { "<R><!-- open </R>", false },
        { "<R><![CDATA[ open </R>", false },
        { "<R></R", false },
        { "<R>" + dv::compat::utf8 ("\xc3\xa9") + "</R>", true },
        { "<R" + dv::compat::utf8 ("\xc3\xa9") + "/>", false },
        { "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><R/>", true },
        { "<!DOCTYPE R><R/>", false },
        { "<R/><!DOCTYPE R>", true },
        { "<R>" + juce::String::repeatedString ("<a/>", 65535) + "</R>", true },
        { "<R>" + juce::String::repeatedString ("<a/>", 65536) + "</R>", false },
        { "<R>" + juce::String::repeatedString ("<a " + juce::String::repeatedString ("b=\"1\" ", 256) + "/>", 1024) + "</R>", true },
        { "<R>" + juce::String::repeatedString ("<a " + juce::String::repeatedString ("b=\"1\" ", 256) + "/>", 1024) + "<c d=\"1\"/></R>", false },
    };

    for (const auto& c : cases)
    {
        juce::String problem;
        auto root = PresetFile::parse (c.text, false, problem);
        EXPECT_EQ (root != nullptr, c.accepted) << c.text.substring (0, 80) << ": " << problem;
        EXPECT_EQ (problem.isEmpty(), c.accepted) << c.text.substring (0, 80);
    }

    juce::String problem;
    auto first = PresetFile::parse (cases[0].text, false, problem);
    ASSERT_NE (first, nullptr);
    // The references decode to "&<AB", so "&LT;" is read as the less-than entity.
    EXPECT_EQ (first->getStringAttribute ("b"), "&<AB");
    // Text and CDATA are dropped, leaving only the element C.
    EXPECT_EQ (first->getNumChildElements(), 1) << "text is dropped";
    EXPECT_EQ (PresetFile::toValueTree (*first).getChild (0).getType().toString(), "C");

    // A file in UTF-16 reads as well as one in UTF-8.
    TemporaryFolder folder;
    const auto wide = folder.file ("wide.kovra");
    // Written as UTF-16 with a byte-order mark; the category must read back as the same text.
    ASSERT_TRUE (wide.replaceWithText ("<KovraPreset category=\"" + dv::compat::utf8 ("\xc3\xa9t\xc3\xa9") + "\"/>", true, true));
    auto read = PresetFile::read (wide, true, problem);
    ASSERT_NE (read, nullptr) << problem;
    EXPECT_EQ (read->getStringAttribute ("category"), dv::compat::utf8 ("\xc3\xa9t\xc3\xa9"));

    // Numbers and versions as the format reads them.
    const std::pair<const char*, float> numbers[] {
        { "440", 440.0f }, { " -1.5e2x", -150.0f }, { "abc", 0.0f }, { "", 0.0f }, { "0x10", 0.0f },
        { "1e39", INFINITY }, { "-1e39", -INFINITY }, { "Inf", INFINITY }, { "1e-50", 0.0f },
        { "0.1000000014901161", 0.1f },
    };
    // Leading spaces and trailing text are allowed ("-1.5e2x" reads as -150). "0x10" stops at 0.
    // Overflow gives infinity and underflow gives 0. A decimal close to 0.1f gives exactly that
    // float.
    for (const auto& [textValue, expected] : numbers)
        EXPECT_EQ (bitsOf (PresetFile::readNumber (textValue)), bitsOf (expected)) << textValue;
    // NaN bit patterns can vary, so only NaN-ness is checked.
    EXPECT_TRUE (std::isnan (PresetFile::readNumber ("-nan")));

    // A missing version counts as 1. Text reads as a leading integer after spaces and a sign, 0
    // when there is none, and an overflow clamps to the largest int.
    const std::pair<const char*, int> versions[] {
        { nullptr, 1 }, { "2", 2 }, { " +3rd", 3 }, { "-4", -4 }, { "abc", 0 }, { "", 0 },
        { "99999999999999999999", std::numeric_limits<int>::max() },
    };
    for (const auto& [textValue, expected] : versions)
    {
        juce::XmlElement root ("KovraPreset");
        if (textValue != nullptr)
            root.setAttribute ("version", textValue);
        EXPECT_EQ (PresetFile::readVersion (root), expected) << (textValue != nullptr ? textValue : "(missing)");
    }
}

TEST (PresetManager, MutatedFilesNeverCrashAndLeaveOnlyLegalValues)
{
   #if JUCE_DEBUG
    // Debug builds run fewer rounds.
    constexpr int loads = 40, parses = 400;
   #else
    constexpr int loads = 300, parses = 4000;
   #endif

    PresetHome home;
    KovraProcessor processor;
    auto& store = processor.presetManager;
    const auto factoryCount = (int) store.factory.size();

    // The seed document: a saved preset with a user table and a gesture, cut down
    // to a few dozen values so that changes reach the structure often.
    juce::String seed;
    {
        KovraProcessor writer;
        dv::wavetable::WavetableFrames frames;
        frames.name = "fuzz";
        frames.frames = 1;
        for (int n = 0; n < 2048; ++n)
            frames.data.push_back ((int16_t) std::lround (12000.0 * std::sin (2.0 * M_PI * n / 2048.0)));
        // Slot 2 belongs to operator 3, whose wave is set to the user-table index, so the saved
        // seed carries a USERWAVE element as well as the gesture.
        writer.userWavetables.set (2, frames, true);
        auto* wave = writer.parameterTree.getParameter ("op3wave");
        wave->setValueNotifyingHost (wave->convertTo0to1 ((float) dv::wavetable::userTableIndex));
        for (int i = 0; i < 40; ++i)
            writer.joystickRecorder.points[(size_t) i] = { 0.01f * (float) i, 0.5f, -0.5f };
        writer.joystickRecorder.pointCount = 40;
        writer.joystickRecorder.length = 0.4;
        ASSERT_TRUE (writer.presetManager.savePreset ("Seed", "pads"));

        auto xml = juce::parseXML (home.presetFolder().getChildFile ("Seed.kovra"));
        ASSERT_NE (xml, nullptr);
        // Keeps the 1st, 81st, 161st and so on PARAM, plus op3wave. next is taken first because
        // removing with true deletes the child.
        int kept = 0;
        for (auto* child = xml->getFirstChildElement(); child != nullptr;)
        {
            auto* next = child->getNextElement();
            if (child->hasTagName ("PARAM") && (kept++ % 80) != 0 && child->getStringAttribute ("id") != "op3wave")
                xml->removeChildElement (child, true);
            child = next;
        }
        seed = xml->toString();
        ASSERT_TRUE (seed.contains ("<USERWAVE") && seed.contains ("<JOYSTICK_MOTION"));
    }

    // Markup fragments, entities, special numbers, preset elements and broken UTF-8 bytes,
    // inserted to reach the reader's checks.
    const char* const pieces[] {
        "<", ">", "/>", "</", "&", ";", "\"", "'", "=", "<!--", "-->", "<![CDATA[", "]]>", "<?", "?>",
        "&amp;", "&#0;", "&#x10FFFF;", "&e;", "<!DOCTYPE x [<!ENTITY e \"&e;&e;\">]>", "nan", "-inf", "1e39", "-0",
        "<PARAM id=\"gain\" value=\"nan\" host=\"-1\"/>", "<PARAM id=\"op3wave\" value=\"32\"/>", "<EXTRAS>", "</EXTRAS>",
        "<USERWAVE op=\"1\" frames=\"64\" data=\"99999999999.AAAA\"/>", "<JOYSTICK_MOTION data=\"-5.\" length=\"nan\"/>",
        "<a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a>",
        "\xc3", "\xff\xfe",
    };

    // A fixed seed makes every run mutate in the same way.
    juce::Random random (20240613);
    const auto mutate = [&] (juce::String text)
    {
        // Works on the UTF-8 bytes, so mutations can produce invalid UTF-8 as well as broken
        // markup.
        juce::MemoryBlock bytes (text.toRawUTF8(), text.getNumBytesAsUTF8());

        // Between one and four edits per document.
        for (int n = 1 + random.nextInt (4); --n >= 0;)
        {
            const auto size = (int) bytes.getSize();
            const auto at = size > 0 ? random.nextInt (size) : 0;
            // The span is limited to the bytes from at onward; with an empty block, at and span
            // are both 0.
            const auto span = juce::jmin (size - at, 1 + random.nextInt (64));

            // The five edits overwrite a byte, insert a piece, remove a span, copy a span to a
            // random place, or cut the document off at at.
            switch (random.nextInt (5))
            {
                case 0:  if (size > 0) static_cast<char*> (bytes.getData())[at] = (char) random.nextInt (256); break;
                case 1:  { const auto* piece = pieces[random.nextInt (juce::numElementsInArray (pieces))];
                           bytes.insert (piece, std::strlen (piece), (size_t) at); break; }
                case 2:  bytes.removeSection ((size_t) at, (size_t) span); break;
                case 3:  { juce::MemoryBlock copy (static_cast<char*> (bytes.getData()) + at, (size_t) span);
                           bytes.insert (copy.getData(), copy.getSize(), (size_t) random.nextInt (size + 1)); break; }
                default: bytes.setSize ((size_t) at); break;
            }
        }

        return bytes;
    };

    // The reader alone, on many documents: whatever it hands on is shallow and textless.
    std::function<int (const juce::XmlElement&)> depthOf = [&] (const juce::XmlElement& e)
    {
        // The root counts as depth 1, and any text element met on the way fails the test.
        int deepest = 0;
        for (auto* child : e.getChildIterator())
        {
            EXPECT_FALSE (child->isTextElement());
            deepest = juce::jmax (deepest, depthOf (*child));
        }
        return deepest + 1;
    };

    int accepted = 0;
    for (int i = 0; i < parses; ++i)
    {
        const auto bytes = mutate (seed);
        juce::String problem;
        if (auto root = PresetFile::parse (juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize()), false, problem))
        {
            ++accepted;
            EXPECT_LE (depthOf (*root), PresetFile::maxNesting);
        }
    }
    // Between a tenth and nearly all documents must pass, so the mutations neither always break
    // the file nor never touch its structure.
    EXPECT_GT (accepted, parses / 10);
    EXPECT_LT (accepted, parses);

    // The store, on files: one line per refused file and nothing changed; an
    // accepted file leaves every parameter inside its range.
    const auto file = home.presetFolder().getChildFile ("Fuzz.kovra");
    int refused = 0;

    for (int i = 0; i < loads; ++i)
    {
        const auto bytes = mutate (seed);
        // juce::FileOutputStream appends to an existing file, so the old file is deleted first.
        file.deleteFile();
        {
            juce::FileOutputStream out (file);
            ASSERT_TRUE (out.openedOk());
            out.write (bytes.getData(), bytes.getSize());
        }
        // Refreshed so the store lists the new file.
        store.refreshUserPresets();
        const auto index = userIndex (store, "Fuzz");
        ASSERT_GE (index, factoryCount);

        // No preset current, so a refused file shows as leaving it so.
        store.current = -1;
        // Taken after current is cleared, so a refusal must also leave current at -1.
        const Snapshot before (processor);
        CapturedErrors errors;
        store.loadPreset (index);
        const auto lines = errors.lines();

        for (const auto& line : lines)
            EXPECT_TRUE (line.startsWith ("Drelvane: ")) << line;

        // A refused file gives one "was not loaded" line and changes nothing. An accepted one may
        // apply odd values, but each must lie within its range.
        if (store.current != index)
        {
            ++refused;
            EXPECT_EQ (lines.size(), 1);
            EXPECT_TRUE (lines[0].contains ("was not loaded")) << lines[0];
            EXPECT_TRUE (Snapshot (processor) == before);
        }
        else
        {
            expectLegalValues (processor);
        }
    }

    // Both outcomes must occur at least once.
    EXPECT_GT (refused, 0);
    EXPECT_LT (refused, loads);
}

TEST (PresetManager, AUserInitPresetLoadsOverExactDefaults)
{
    PresetHome home;
    // "A Pad" sorts before "Init", which puts Init at the second user index.
    home.write ("A Pad.kovra", "<KovraPreset version=\"2\" category=\"pads\"><PARAM id=\"gain\" value=\"-3\"/></KovraPreset>");
    home.write ("Init.kovra", "<KovraPreset version=\"2\" category=\"init\">"
                              "<PARAM id=\"gain\" value=\"-6.125\"/>"
                              "<PARAM id=\"op2level\" value=\"0.0123\"/>"
                              "</KovraPreset>");
    // op2level is expected as the decimal narrowed to float, which is what reading the text gives.
    const std::map<juce::String, float> fromFile { { "gain", -6.125f }, { "op2level", (float) 0.0123 } };

    CapturedErrors errors;
    KovraProcessor processor;
    auto& store = processor.presetManager;
    const int userInit = (int) store.factory.size() + 1;

    const auto expectUserInitLoaded = [&]
    {
        EXPECT_EQ (store.current, userInit);
        EXPECT_EQ (store.currentName, "Init");
        EXPECT_EQ (store.currentCategory, "init");
        EXPECT_EQ (processor.parameterTree.state.getProperty ("presetName").toString(), "Init");
        EXPECT_TRUE (store.unheld.isEmpty());
        EXPECT_EQ (errors.str(), "");
        expectDefaultsExcept (processor, fromFile);
    };

    // Construction loads the first "Init": the user's only when the factory bank has none.
    if (factoryIndexOf (store, "Init") < 0)
        expectUserInitLoaded();

    // Loading it after edits puts the same exact values back, among them
    // defaults whose 0..1 round trip lands off (0.005 s, 15 ct).
    for (auto* id : { "op1attack", "unisonDetune", "op2level", "vibFade" })
        processor.parameterTree.getParameter (id)->setValueNotifyingHost (0.77f);

    // Loaded explicitly after the edits, whichever Init construction chose.
    store.loadPreset (userInit);
    expectUserInitLoaded();
}

TEST (PresetManager, EveryParameterIsExactAtConstructionWithTheRealFactoryBank)
{
    // No user files: what construction loads comes from the factory bank alone.
    PresetHome home;
    CapturedErrors errors;
    KovraProcessor processor;
    auto& store = processor.presetManager;
    ASSERT_TRUE (store.userFiles.isEmpty());

    // -1 when the factory bank has no Init.
    const int init = factoryIndexOf (store, "Init");

    // With a factory "Init" that preset is current: the values it names hold
    // exactly (but for those presets leave alone), every other parameter its
    // exact default. Without one nothing is loaded and every default stays.
    std::map<juce::String, float> fromBank;
    if (init >= 0)
    {
        // Only included ids count, because presets leave the others at their layout defaults.
        for (const auto& [id, value] : store.factory[(size_t) init].values)
            if (included (store, id))
                fromBank[id] = value;

        EXPECT_EQ (store.current, init);
        EXPECT_EQ (store.currentCategory, store.factory[(size_t) init].category);
        EXPECT_EQ (processor.parameterTree.state.getProperty ("presetName").toString(), "Init");
    }
    else
    {
        // Without a factory Init, current is 0, no presetName is written to the state, and
        // currentName still reads "Init".
        EXPECT_EQ (store.current, 0);
        EXPECT_EQ (store.currentCategory, "");
        EXPECT_FALSE (processor.parameterTree.state.hasProperty ("presetName"));
    }

    EXPECT_EQ (store.currentName, "Init");
    EXPECT_TRUE (store.unheld.isEmpty()) << store.unheld.joinIntoString (", ");
    EXPECT_EQ (errors.str(), "");
    expectDefaultsExcept (processor, fromBank);
}
