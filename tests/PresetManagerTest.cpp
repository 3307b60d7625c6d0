#include <gtest/gtest.h>
#include "processor/KovraProcessor.h"
#include "TemporaryHome.h"

#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>

namespace
{
    uint32_t bitsOf (float v)
    {
        uint32_t b;
        std::memcpy (&b, &v, 4);
        return b;
    }

    float raw (KovraProcessor& p, const char* id)
    {
        return p.parameterTree.getRawParameterValue (id)->load();
    }

    /** Every parameter not named in `set` sits at its layout default bit for bit:
        the raw value, the 0..1 value and an exact parameter's own plain value.
        Those in `set` hold that plain value exactly in the raw value. */
    void expectDefaultsExcept (KovraProcessor& processor, const std::map<juce::String, float>& set)
    {
        int checked = 0;

        for (auto* p : processor.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
            ASSERT_NE (ranged, nullptr);
            const auto id = ranged->paramID;
            const auto rawValue = processor.parameterTree.getRawParameterValue (id)->load();
            auto* exact = dynamic_cast<dv::params::ExactFloat*> (ranged);

            if (const auto found = set.find (id); found != set.end())
            {
                EXPECT_EQ (bitsOf (rawValue), bitsOf (found->second)) << id;
                EXPECT_EQ (bitsOf (ranged->getValue()), bitsOf (ranged->convertTo0to1 (found->second))) << id;
                continue;
            }

            const auto expected = exact != nullptr ? exact->defaultValue
                                                   : std::round (ranged->getNormalisableRange().convertFrom0to1 (ranged->getDefaultValue()));
            EXPECT_EQ (bitsOf (rawValue), bitsOf (expected)) << id << " " << rawValue;
            EXPECT_EQ (bitsOf (ranged->getValue()), bitsOf (ranged->getDefaultValue())) << id;

            if (exact != nullptr)
            {
                EXPECT_EQ (bitsOf (exact->getPlainValue()), bitsOf (expected)) << id << " " << exact->getPlainValue();
            }

            ++checked;
        }

        EXPECT_EQ (checked + (int) set.size(), processor.getParameters().size());
    }

    /** The index of the factory preset of that name, or -1. */
    int factoryIndexOf (const dv::presets::Manager& store, const juce::String& name)
    {
        for (size_t i = 0; i < store.factory.size(); ++i)
            if (store.factory[i].name == name)
                return (int) i;
        return -1;
    }
}

TEST (PresetManager, ListsUserFilesInNaturalOrder)
{
    PresetHome home;
    home.write ("10 Lead.kovra", "<KovraPreset version=\"2\" category=\"leads\"/>");
    home.write ("2 Pad.kovra", "<KovraPreset version=\"2\" category=\"pads\"/>");
    home.write ("a.kovra", "not xml at all");
    home.write ("x.txt", "<KovraPreset/>");
    home.write ("sub/deep.kovra", "<KovraPreset/>");

    KovraProcessor processor;
    auto& store = processor.presetManager;
    const auto factoryCount = (int) store.factory.size();

    ASSERT_EQ (store.userFiles.size(), 3);
    EXPECT_EQ (store.getPresetName (factoryCount), "2 Pad");
    EXPECT_EQ (store.getPresetName (factoryCount + 1), "10 Lead");
    EXPECT_EQ (store.getPresetName (factoryCount + 2), "a");
    EXPECT_EQ (store.userCategories, juce::StringArray ({ "pads", "leads", "" }));
    EXPECT_EQ (store.getPresetName (factoryCount + 3), "");
    EXPECT_EQ (store.getPresetName (-1), "");
    EXPECT_EQ (processor.getProgramName (factoryCount + 3), "");
}

TEST (PresetManager, AppliesExactValuesAndReportsWhatCannotBeHeld)
{
    PresetHome home;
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
    const auto qualityBefore = raw (processor, "quality");
    const auto joyDefault = raw (processor, "joyX");
    processor.parameterTree.getParameter ("joyX")->setValueNotifyingHost (0.9f);

    CapturedErrors errors;
    store.loadPreset (index);

    EXPECT_EQ (raw (processor, "gain"), -6.125f);
    EXPECT_EQ (raw (processor, "feedback"), 1.0f);
    EXPECT_EQ (bitsOf (raw (processor, "joyX")), bitsOf (joyDefault));
    EXPECT_EQ (raw (processor, "quality"), qualityBefore);
    EXPECT_EQ (store.unheld, juce::StringArray ({ "feedback", "noSuchParameter" }));
    EXPECT_EQ (store.current, index);
    EXPECT_EQ (store.currentName, "Test");
    EXPECT_EQ (store.currentCategory, "keys");
    EXPECT_EQ (processor.parameterTree.state.getProperty ("presetName").toString(), "Test");

    const auto text = juce::String (errors.str());
    EXPECT_TRUE (text.contains ("Drelvane: a preset's value of feedback (1.500000000) is one the parameter cannot hold\n"));
    EXPECT_EQ (juce::StringArray::fromLines (text.trim()).size(), 3) << text;
    EXPECT_FALSE (text.contains ("quality"));
}

TEST (PresetManager, HostValuesCountOnlyInTheCurrentVersion)
{
    PresetHome home;
    KovraProcessor processor;
    auto* gain = processor.parameterTree.getParameter ("gain");
    const auto agreeing = gain->convertTo0to1 (-20.0f);
    const auto disagreeing = 0.25f;

    home.write ("Agree.kovra", "<KovraPreset version=\"2\"><PARAM id=\"gain\" value=\"-20\" host=\""
                                   + juce::String (agreeing, 9) + "\"/></KovraPreset>");
    home.write ("Disagree.kovra", "<KovraPreset version=\"2\"><PARAM id=\"gain\" value=\"-20\" host=\""
                                      + juce::String (disagreeing) + "\"/></KovraPreset>");
    home.write ("Old.kovra", "<KovraPreset version=\"1\"><PARAM id=\"gain\" value=\"-20\" host=\""
                                 + juce::String (disagreeing) + "\"/></KovraPreset>");
    processor.presetManager.refreshUserPresets();
    const auto first = (int) processor.presetManager.factory.size();

    CapturedErrors errors;
    processor.presetManager.loadPreset (first);          // Agree
    EXPECT_EQ (raw (processor, "gain"), -20.0f);
    EXPECT_TRUE (processor.presetManager.unheld.isEmpty());

    processor.presetManager.loadPreset (first + 1);      // Disagree: the real value wins
    EXPECT_EQ (raw (processor, "gain"), -20.0f);
    EXPECT_EQ (gain->getValue(), gain->convertTo0to1 (-20.0f));
    EXPECT_EQ (processor.presetManager.unheld, juce::StringArray ("gain"));
    EXPECT_TRUE (juce::String (errors.str()).contains ("Drelvane: a preset's 0..1 value of gain disagrees with its real value; the real value is used"));

    processor.presetManager.loadPreset (first + 2);      // Old: host values ignored, silently
    EXPECT_EQ (raw (processor, "gain"), -20.0f);
    EXPECT_TRUE (processor.presetManager.unheld.isEmpty());
}

TEST (PresetManager, ForeignFilesAndBadIndexesChangeNoValue)
{
    PresetHome home;
    home.write ("Foreign.kovra", "<SomethingElse><PARAM id=\"gain\" value=\"-3\"/></SomethingElse>");
    KovraProcessor processor;
    auto& store = processor.presetManager;
    const auto index = (int) store.factory.size();
    const auto gainBefore = raw (processor, "gain");

    const auto currentBefore = store.current;
    const auto nameBefore = store.currentName;

    CapturedErrors errors;
    store.loadPreset (index + 5);
    store.loadPreset (-1);
    EXPECT_EQ (store.current, currentBefore);
    EXPECT_EQ (store.currentName, nameBefore);
    EXPECT_EQ (raw (processor, "gain"), gainBefore);

    store.loadPreset (index);
    EXPECT_EQ (raw (processor, "gain"), gainBefore);
    EXPECT_EQ (store.currentName, "Foreign");
    EXPECT_EQ (errors.str(), "");
}

TEST (PresetManager, AUserInitPresetLoadsOverExactDefaults)
{
    PresetHome home;
    home.write ("A Pad.kovra", "<KovraPreset version=\"2\" category=\"pads\"><PARAM id=\"gain\" value=\"-3\"/></KovraPreset>");
    home.write ("Init.kovra", "<KovraPreset version=\"2\" category=\"init\">"
                              "<PARAM id=\"gain\" value=\"-6.125\"/>"
                              "<PARAM id=\"op2level\" value=\"0.0123\"/>"
                              "</KovraPreset>");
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

    const int init = factoryIndexOf (store, "Init");

    // With a factory "Init" that preset is current: the values it names hold
    // exactly (but for those presets leave alone), every other parameter its
    // exact default. Without one nothing is loaded and every default stays.
    std::map<juce::String, float> fromBank;
    if (init >= 0)
    {
        for (const auto& [id, value] : store.factory[(size_t) init].values)
            if (store.config.includes == nullptr || store.config.includes (id))
                fromBank[id] = value;

        EXPECT_EQ (store.current, init);
        EXPECT_EQ (store.currentCategory, store.factory[(size_t) init].category);
        EXPECT_EQ (processor.parameterTree.state.getProperty ("presetName").toString(), "Init");
    }
    else
    {
        EXPECT_EQ (store.current, 0);
        EXPECT_EQ (store.currentCategory, "");
        EXPECT_FALSE (processor.parameterTree.state.hasProperty ("presetName"));
    }

    EXPECT_EQ (store.currentName, "Init");
    EXPECT_TRUE (store.unheld.isEmpty()) << store.unheld.joinIntoString (", ");
    EXPECT_EQ (errors.str(), "");
    expectDefaultsExcept (processor, fromBank);
}
