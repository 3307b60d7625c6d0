#include <gtest/gtest.h>
#include "processor/KovraProcessor.h"

#include <cstdlib>
#include <sstream>

namespace
{
    /** Points HOME at a fresh folder so the preset folder is the test's own. */
    struct TemporaryHome
    {
        TemporaryHome()
        {
            folder.createDirectory();
            previous = std::getenv ("HOME") != nullptr ? std::getenv ("HOME") : "";
            setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
        }

        ~TemporaryHome()
        {
            setenv ("HOME", previous.toRawUTF8(), 1);
            folder.deleteRecursively();
        }

        juce::File presetFolder() const
        {
            return folder.getChildFile ("Library/Audio/Presets/Drelvane/Kovra FM-1");
        }

        void write (const juce::String& name, const juce::String& text) const
        {
            auto file = presetFolder().getChildFile (name);
            file.getParentDirectory().createDirectory();
            file.replaceWithText (text);
        }

        juce::File folder { juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getNonexistentChildFile ("kovra-home", "", false) };
        juce::String previous;
    };

    /** Captures what the code writes to std::cerr. */
    struct CapturedErrors
    {
        CapturedErrors() : old (std::cerr.rdbuf (text.rdbuf())) {}
        ~CapturedErrors() { std::cerr.rdbuf (old); }
        std::string str() const { return text.str(); }

        std::ostringstream text;
        std::streambuf* old;
    };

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
}

TEST (PresetManager, ListsUserFilesInNaturalOrder)
{
    TemporaryHome home;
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
    TemporaryHome home;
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
    TemporaryHome home;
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
    TemporaryHome home;
    home.write ("Foreign.kovra", "<SomethingElse><PARAM id=\"gain\" value=\"-3\"/></SomethingElse>");
    KovraProcessor processor;
    auto& store = processor.presetManager;
    const auto index = (int) store.factory.size();
    const auto gainBefore = raw (processor, "gain");

    CapturedErrors errors;
    store.loadPreset (index + 5);
    store.loadPreset (-1);
    EXPECT_EQ (store.current, processor.presetManager.current);

    store.loadPreset (index);
    EXPECT_EQ (raw (processor, "gain"), gainBefore);
    EXPECT_EQ (store.currentName, "Foreign");
    EXPECT_EQ (errors.str(), "");
}
