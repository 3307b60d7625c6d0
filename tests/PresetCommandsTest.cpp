#include "PainterTestSupport.h"
#include "PanelTestSupport.h"
#include "XKeyboard.h"
#include "editor/PresetCommands.h"
#include "processor/KovraProcessor.h"

using paintertest::pumpMessagesUntil;

namespace
{
    /** Records the alerts shown over the owner: title and message. */
    struct RecordingLookAndFeel : ui::PanelLookAndFeel
    {
        juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message,
                                              const juce::String& b1, const juce::String& b2, const juce::String& b3,
                                              juce::MessageBoxIconType icon, int buttons, juce::Component* associated) override
        {
            alerts.add (title + "|" + message);
            return ui::PanelLookAndFeel::createAlertWindow (title, message, b1, b2, b3, icon, buttons, associated);
        }

        juce::StringArray alerts;
    };

    /** The commands over a real processor's store, with a plain owner component. */
    struct Commands
    {
        Commands()
        {
            lookAndFeel.applyPalette();
            owner.setLookAndFeel (&lookAndFeel);
            owner.setSize (400, 300);
        }

        ~Commands()
        {
            while (auto* modal = juce::Component::getCurrentlyModalComponent())
                modal->exitModalState (0);
            pumpMessagesUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; });
            commands.reset();
            owner.setLookAndFeel (nullptr);
        }

        juce::AlertWindow* modalAlert (const juce::String& title) const
        {
            auto* alert = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
            return alert != nullptr && alert->getName() == title ? alert : nullptr;
        }

        /** Answers the modal alert with this title and lets its callback run. */
        bool answer (const juce::String& title, int result)
        {
            auto* alert = modalAlert (title);
            if (alert == nullptr)
                return false;
            alert->exitModalState (result);
            return pumpMessagesUntil ([this, title] { return modalAlert (title) == nullptr; })
                && (paintertest::runWhatIsWaiting(), true);
        }

        /** Fills the save dialog and presses Save. */
        void saveAs (const juce::String& name, const juce::String& categoryLabel = {})
        {
            commands->showSaveDialog();
            auto* dialog = commands->getSaveDialog();
            ASSERT_NE (dialog, nullptr);
            dialog->getTextEditor ("name")->setText (name);
            if (auto* box = dialog->categoryBox(); box != nullptr && categoryLabel.isNotEmpty())
                box->setText (categoryLabel);
            ASSERT_TRUE (answer ("Save Preset", 1));
        }

        PresetHome home;
        RecordingLookAndFeel lookAndFeel;
        KovraProcessor processor;
        dv::presets::Manager& store { processor.presetManager };
        juce::Component owner;
        int changes = 0;
        std::unique_ptr<PresetCommands> commands { std::make_unique<PresetCommands> (store, owner, [this] { ++changes; }) };
    };

    int factoryCount (const dv::presets::Manager& store)   { return (int) store.factory.size(); }

    /** The message an alert window shows: the framework keeps it only in the
        window's accessible description, after the title. */
    juce::String messageOf (const juce::AlertWindow& alert)
    {
        return alert.getDescription().fromFirstOccurrenceOf (alert.getName() + ". ", false, false);
    }
}

TEST (PresetCommands, StepsWrapAroundBothEnds)
{
    struct Case { int current, count, step, expected; };
    const Case cases[] {
        { 0, 5, -1, 4 }, { 4, 5, +1, 0 }, { 2, 5, +1, 3 }, { 2, 5, -1, 1 },
        { -1, 5, +1, 1 }, { -1, 5, -1, 4 }, { 0, 1, +1, 0 }, { 3, 0, +1, -1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (PresetCommands::steppedIndex (c.current, c.count, c.step), c.expected)
            << c.current << " of " << c.count << " by " << c.step;

    // Over the real store: previous on factory preset 0 loads the last user
    // preset, next on it loads factory preset 0 again.
    Commands t;
    t.home.write ("Zed.kovra", "<KovraPreset version=\"2\" category=\"pads\"/>");
    t.store.refreshUserPresets();
    const auto last = factoryCount (t.store) + t.store.userFiles.size() - 1;

    t.store.loadPreset (0);
    t.commands->step (-1);
    EXPECT_EQ (t.store.current, last);
    EXPECT_EQ (t.store.currentName, "Zed");
    t.commands->step (+1);
    EXPECT_EQ (t.store.current, 0);
    EXPECT_EQ (t.changes, 2);
}

TEST (PresetCommands, BrowserSourceAnswersFromTheStore)
{
    Commands t;
    t.home.write ("Mine.kovra", "<KovraPreset version=\"2\" category=\"odd\"/>");
    t.store.refreshUserPresets();
    const auto source = t.commands->makeBrowserSource();
    const auto f = factoryCount (t.store);

    EXPECT_EQ (source.count(), f + 1);
    const std::tuple<int, const char*, bool, const char*> cases[] {
        { 0, "Init", true, "init" }, { f, "Mine", false, "odd" }, { f + 1, "", false, "" }, { -1, "", false, "" },
    };
    for (const auto& [index, name, factory, category] : cases)
    {
        EXPECT_EQ (source.name (index), name) << index;
        EXPECT_EQ (source.isFactory (index), factory) << index;
        EXPECT_EQ (source.categoryOf (index), category) << index;
    }
    EXPECT_EQ (source.categories().size(), t.store.config.categories.size());
    EXPECT_EQ (source.categories().front().key, "init");

    EXPECT_TRUE (source.load (f));
    EXPECT_EQ (source.currentIndex(), f);
    source.rescan();
    EXPECT_EQ (t.changes, 2) << "a load and a rescan refresh the panel";

    // Show Folder makes a missing folder.
    t.home.presetFolder().deleteRecursively();
    source.showFolder();
    EXPECT_TRUE (t.home.presetFolder().isDirectory());
}

TEST (PresetCommands, SaveDialogWritesUserPresets)
{
    Commands t;
    t.store.loadPreset (0);

    // Save As on a factory preset proposes a copy in its category.
    t.commands->showSaveDialog();
    auto* dialog = t.commands->getSaveDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Save Preset");
    EXPECT_EQ (dialog->getTextEditorContents ("name"), "Init copy");
    ASSERT_NE (dialog->categoryBox(), nullptr);
    EXPECT_EQ (t.store.config.categories[(size_t) dialog->categoryBox()->getSelectedItemIndex()].key, "init");
    ASSERT_TRUE (t.answer ("Save Preset", 0));
    EXPECT_FALSE (t.home.presetFolder().exists()) << "Cancel writes nothing";

    // A gesture and a value to carry; the file keeps the gesture after the PARAMs.
    for (int i = 0; i < 20; ++i)
        t.processor.joystickRecorder.points[(size_t) i] = { 0.01f * (float) i, 0.3f, -0.5f };
    t.processor.joystickRecorder.pointCount = 20;
    t.processor.joystickRecorder.length = (double) 0.2f;
    t.processor.parameterTree.getParameter ("gain")->setValueNotifyingHost (0.25f);
    const auto gain = t.processor.parameterTree.getRawParameterValue ("gain")->load();

    t.saveAs ("  Pad  ", "Pads");
    const auto file = t.home.presetFolder().getChildFile ("Pad.kovra");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (t.store.currentName, "Pad");
    EXPECT_EQ (t.store.current, factoryCount (t.store));
    EXPECT_EQ (t.store.currentCategory, "pads");
    EXPECT_EQ (t.processor.parameterTree.state["presetName"].toString(), "Pad");

    const auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("category"), "pads");
    EXPECT_EQ (xml->getChildByName ("EXTRAS"), nullptr);
    juce::StringArray ids, tags;
    for (auto* child : xml->getChildIterator())
    {
        tags.add (child->getTagName());
        if (child->hasTagName ("PARAM"))
            ids.add (child->getStringAttribute ("id"));
    }
    for (auto* barred : { "quality", "mpe", "mpeBendRange" })
        EXPECT_FALSE (ids.contains (barred)) << barred;
    EXPECT_TRUE (ids.contains ("gain"));
    EXPECT_EQ (tags.joinIntoString (" ").fromFirstOccurrenceOf ("PARAM JOYSTICK", true, false), "PARAM JOYSTICK_MOTION")
        << "the extras follow the last PARAM";

    // The file loads back with its gesture.
    const auto saved = t.store.current;
    t.store.loadPreset (0);
    ASSERT_EQ (t.processor.joystickRecorder.pointCount, 0);
    t.store.loadPreset (saved);
    EXPECT_EQ (t.processor.joystickRecorder.pointCount, 20);
    EXPECT_EQ (t.processor.parameterTree.getRawParameterValue ("gain")->load(), gain);

    // A name already taken asks first; Cancel keeps the bytes, Replace writes.
    const auto bytes = file.loadFileAsString();
    t.processor.parameterTree.getParameter ("gain")->setValueNotifyingHost (0.75f);
    t.saveAs ("Pad");
    ASSERT_NE (t.modalAlert ("Replace Preset?"), nullptr);
    EXPECT_TRUE (t.lookAndFeel.alerts.contains ("Replace Preset?|A preset called \"Pad\" already exists. Replace it?"));
    ASSERT_TRUE (t.answer ("Replace Preset?", 0));
    EXPECT_EQ (file.loadFileAsString(), bytes);
    t.saveAs ("Pad");
    ASSERT_TRUE (t.answer ("Replace Preset?", 1));
    EXPECT_NE (file.loadFileAsString(), bytes);

    // Another letter case is another preset, and the one written becomes current.
    t.saveAs ("pad");
    EXPECT_EQ (t.modalAlert ("Replace Preset?"), nullptr);
    ASSERT_EQ (t.store.userFiles.size(), 2);
    EXPECT_EQ (t.store.userFiles[t.store.current - factoryCount (t.store)].getFileName(), "pad.kovra");
    EXPECT_EQ (t.store.currentName, "pad");
    t.saveAs ("Pad");
    ASSERT_TRUE (t.answer ("Replace Preset?", 1));
    EXPECT_EQ (t.store.userFiles[t.store.current - factoryCount (t.store)].getFileName(), "Pad.kovra");
    EXPECT_EQ (t.lookAndFeel.alerts.size(), 3) << "no warning on the way";
}

// Save As offers the category of the preset it copies: a factory preset's own, a
// user file's as recorded, also after the plug-in state brought it back. Only a
// category the list lacks, or none at all, falls back to the first one.
TEST (PresetCommands, SaveAsOffersTheCurrentPresetsCategory)
{
    Commands t;
    t.home.write ("Mine.kovra", "<KovraPreset version=\"2\" category=\"mallets\"/>");
    t.home.write ("Odd.kovra", "<KovraPreset version=\"2\" category=\"odd\"/>");
    t.home.write ("Plain.kovra", "<KovraPreset version=\"2\"/>");
    t.store.refreshUserPresets();

    // The category keys and the labels the dialog shows for them.
    const std::map<juce::String, juce::String> labels {
        { "init", "Init" }, { "keys", "Keys" }, { "organs", "Organs" }, { "basses", "Basses" }, { "leads", "Leads" },
        { "pads", "Pads" }, { "rhythmic", "Rhythmic" }, { "mallets", "Mallets" }, { "drums", "Drums" },
        { "winds-strings", "Winds and strings" } };

    const auto indexOf = [&t] (const juce::String& name)
    {
        for (int i = 0; i < factoryCount (t.store) + t.store.userFiles.size(); ++i)
            if (t.store.getPresetName (i) == name)
                return i;
        return -1;
    };

    struct Case { juce::String what; std::function<void()> choose; juce::String offered; };
    std::vector<Case> cases;

    // The first factory preset of each category the bank has.
    juce::StringArray seen;
    for (int i = 0; i < factoryCount (t.store); ++i)
        if (const auto category = t.store.factory[(size_t) i].category; ! seen.contains (category))
        {
            seen.add (category);
            ASSERT_EQ (labels.count (category), 1u) << "factory preset " << t.store.getPresetName (i) << " in " << category;
            cases.push_back ({ "factory " + t.store.getPresetName (i), [&t, i] { t.store.loadPreset (i); }, labels.at (category) });
        }
    EXPECT_GE (seen.size(), 6) << seen.joinIntoString (" ");

    cases.push_back ({ "a user preset in mallets", [&] { t.store.loadPreset (indexOf ("Mine")); }, "Mallets" });
    cases.push_back ({ "the same, restored from the plug-in state", [&]
    {
        t.store.loadPreset (indexOf ("Mine"));
        juce::MemoryBlock state;
        t.processor.getStateInformation (state);
        t.store.loadPreset (indexOf ("Plain"));
        t.processor.setStateInformation (state.getData(), (int) state.getSize());
    }, "Mallets" });
    cases.push_back ({ "a user preset in a category not listed", [&] { t.store.loadPreset (indexOf ("Odd")); }, "Init" });
    cases.push_back ({ "a user preset without a category", [&] { t.store.loadPreset (indexOf ("Plain")); }, "Init" });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.choose();
        t.commands->showSaveDialog();
        auto* dialog = t.commands->getSaveDialog();
        ASSERT_NE (dialog, nullptr);
        auto* box = dialog->categoryBox();
        ASSERT_NE (box, nullptr);
        EXPECT_EQ (box->getText(), c.offered);
        ASSERT_TRUE (t.answer ("Save Preset", 0));
    }
}

TEST (PresetCommands, NamesAndFoldersThatCannotBeSaved)
{
    Commands t;
    const auto failure = "Couldn't Save Preset|The preset couldn't be written to:\n" + t.store.getUserPresetFolder().getFullPathName();
    const auto quoted = [] (const char* name) { return dv::compat::utf8 ("\xe2\x80\x9c") + name + dv::compat::utf8 ("\xe2\x80\x9d"); };

    // A name that leaves no file name is refused in the dialog, which says why and
    // stays open with the name as typed; nothing is written and no alert shows,
    // even where a nameless file already lies: there is nothing to replace.
    t.home.write (".kovra", "<KovraPreset version=\"2\"/>");
    t.store.refreshUserPresets();
    const auto current = t.store.current;
    const auto name = t.store.currentName;
    const auto files = t.home.presetFolder().findChildFiles (juce::File::findFilesAndDirectories, true).size();

    const std::pair<const char*, juce::String> refused[] {
        { "", "A preset needs a name." }, { "   ", "A preset needs a name." },
        { "///", quoted ("///") + " leaves nothing to name a file with." },
        { " ?/ :", quoted ("?/ :") + " leaves nothing to name a file with." },
    };

    for (const auto& [typed, reason] : refused)
    {
        t.commands->showSaveDialog();
        auto* dialog = t.commands->getSaveDialog();
        ASSERT_NE (dialog, nullptr);
        dialog->getTextEditor ("name")->setText (typed);
        const auto changesBefore = t.changes;
        dialog->exitModalState (1);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return messageOf (*dialog) != "Name your preset:"; })) << typed;

        EXPECT_EQ (messageOf (*dialog), reason + "\nName your preset:") << typed;
        EXPECT_EQ (t.modalAlert ("Save Preset"), dialog) << typed;
        EXPECT_TRUE (dialog->isVisible()) << typed;
        EXPECT_EQ (dialog->getTextEditorContents ("name"), typed);
        EXPECT_TRUE (t.lookAndFeel.alerts.isEmpty()) << typed;
        EXPECT_EQ (t.changes, changesBefore) << typed;
        EXPECT_EQ (t.home.presetFolder().findChildFiles (juce::File::findFilesAndDirectories, true).size(), files) << typed;
        EXPECT_EQ (t.store.current, current);
        EXPECT_EQ (t.store.currentName, name);

        // Cancel still closes it; a corrected name is saved from the same dialog.
        if (juce::String (typed) == "   ")
        {
            ASSERT_TRUE (t.answer ("Save Preset", 0));
            EXPECT_FALSE (dialog->isVisible());
        }
        else if (juce::String (typed) == "///")
        {
            dialog->getTextEditor ("name")->setText ("Corrected");
            ASSERT_TRUE (t.answer ("Save Preset", 1));
            EXPECT_FALSE (dialog->isVisible());
            EXPECT_TRUE (t.home.presetFolder().getChildFile ("Corrected.kovra").existsAsFile());
            ASSERT_TRUE (t.home.presetFolder().getChildFile ("Corrected.kovra").deleteFile());
            t.store.refreshUserPresets();
            t.store.current = current;
            t.store.currentName = name;
        }
        else
        {
            ASSERT_TRUE (t.answer ("Save Preset", 0));
        }
    }

    // Written directly (the browser's Save, an empty current name), such a name
    // gets an alert that says the same, not one that blames the folder.
    t.store.currentName = "///";
    t.commands->makeBrowserSource().save();
    ASSERT_EQ (t.lookAndFeel.alerts.size(), 1);
    EXPECT_EQ (t.lookAndFeel.alerts[0], "Couldn't Save Preset|" + quoted ("///") + " leaves nothing to name a file with.");
    EXPECT_TRUE (t.answer ("Couldn't Save Preset", 0));
    t.store.currentName = {};
    t.commands->makeBrowserSource().save();
    ASSERT_EQ (t.lookAndFeel.alerts.size(), 2);
    EXPECT_EQ (t.lookAndFeel.alerts[1], "Couldn't Save Preset|A preset needs a name.");
    EXPECT_TRUE (t.answer ("Couldn't Save Preset", 0));
    t.store.currentName = name;

    // A folder where the preset's file would go, empty or not, is left as it is,
    // from the dialog (no question: there is no preset to replace) or written
    // directly: the preset can't be written there.
    for (const bool empty : { true, false })
    {
        SCOPED_TRACE (empty ? "an empty folder" : "a folder with a file in it");
        const auto inTheWay = t.home.presetFolder().getChildFile ("In The Way.kovra");
        ASSERT_TRUE (inTheWay.createDirectory().wasOk());
        if (! empty)
        {
            ASSERT_TRUE (inTheWay.getChildFile ("notes.txt").replaceWithText ("mine"));
        }
        const auto alertsBefore = t.lookAndFeel.alerts.size();

        t.saveAs ("In The Way");
        EXPECT_EQ (t.modalAlert ("Replace Preset?"), nullptr);
        ASSERT_EQ (t.lookAndFeel.alerts.size(), alertsBefore + 1);
        EXPECT_EQ (t.lookAndFeel.alerts[alertsBefore], failure);
        EXPECT_TRUE (t.answer ("Couldn't Save Preset", 0));

        EXPECT_FALSE (t.commands->savePreset ("In The Way", "keys"));
        ASSERT_EQ (t.lookAndFeel.alerts.size(), alertsBefore + 2);
        EXPECT_EQ (t.lookAndFeel.alerts[alertsBefore + 1], failure);
        EXPECT_TRUE (t.answer ("Couldn't Save Preset", 0));

        EXPECT_TRUE (inTheWay.isDirectory());
        EXPECT_EQ (inTheWay.getChildFile ("notes.txt").existsAsFile(), ! empty);
        EXPECT_EQ (t.store.current, current);
        EXPECT_EQ (t.store.currentName, name);
        ASSERT_TRUE (inTheWay.deleteRecursively());
    }

    // A file where the folder should be: the folder can't be made. (Unlike a
    // read-only folder, this stops root too.) A real write failure names the folder.
    t.home.presetFolder().deleteRecursively();
    t.home.presetFolder().replaceWithText ("not a folder");
    const auto alertsBefore = t.lookAndFeel.alerts.size();
    EXPECT_FALSE (t.commands->savePreset ("Blocked", "keys"));
    ASSERT_EQ (t.lookAndFeel.alerts.size(), alertsBefore + 1);
    EXPECT_EQ (t.lookAndFeel.alerts[alertsBefore], failure);
    EXPECT_EQ (t.store.current, current);
    EXPECT_EQ (t.store.currentName, name);
    EXPECT_TRUE (t.answer ("Couldn't Save Preset", 0));

    // The same from the dialog.
    t.saveAs ("Blocked Too");
    ASSERT_EQ (t.lookAndFeel.alerts.size(), alertsBefore + 2);
    EXPECT_EQ (t.lookAndFeel.alerts[alertsBefore + 1], failure);
    EXPECT_TRUE (t.answer ("Couldn't Save Preset", 0));
}

TEST (PresetCommands, NamesChangedIntoFileNamesAreSavedAndShownAsChanged)
{
    Commands t;

    // Typed name, the file written, and the name the preset then has.
    struct Case { const char* typed; const char* file; const char* shown; };
    const Case cases[] {
        { "a/b", "ab.kovra", "ab" },
        { "  Lead: Bright?  ", "Lead Bright.kovra", "Lead Bright" },
        { "Plain", "Plain.kovra", "Plain" },
    };

    for (const auto& c : cases)
    {
        t.saveAs (c.typed);
        EXPECT_TRUE (t.home.presetFolder().getChildFile (c.file).existsAsFile()) << c.typed;
        EXPECT_EQ (t.store.currentName, c.shown) << c.typed;
        EXPECT_EQ (t.store.getPresetName (t.store.current), c.shown) << c.typed;
        EXPECT_EQ (t.processor.parameterTree.state["presetName"].toString(), c.shown) << c.typed;
        EXPECT_TRUE (t.lookAndFeel.alerts.isEmpty()) << c.typed;
    }

    // Saving "a/b" again asks about the preset that is there, by the name it has.
    t.saveAs ("a/b");
    ASSERT_NE (t.modalAlert ("Replace Preset?"), nullptr);
    EXPECT_EQ (t.lookAndFeel.alerts.joinIntoString ("\n"), "Replace Preset?|A preset called \"ab\" already exists. Replace it?");
    ASSERT_TRUE (t.answer ("Replace Preset?", 1));
    EXPECT_EQ (t.store.currentName, "ab");
}

// A name too long for the file system is saved cut to what fits, by whole
// characters, and the preset is known by the cut name wherever it shows: the
// store, the browser, and the question before a save would replace it, whatever
// was typed past the cut.
TEST (PresetCommands, NamesTooLongForTheFileSystemAreSavedCut)
{
    Commands t;
    const auto times = [] (const char* character, int n) { return juce::String::repeatedString (dv::compat::utf8 (character), n); };
    const char* const o = "\xc3\xb6";
    const char* const euro = "\xe2\x82\xac";
    const char* const clef = "\xf0\x9d\x84\x9e";

    // Typed name, the name it is saved under, and another name typed later that
    // leads to the same file.
    struct Case { const char* what; juce::String typed, saved, again; };
    const Case cases[] {
        { "ASCII at 128 characters", times ("b", 128),       times ("b", 128),       times ("b", 130) },
        { "2-byte at the limit",     times (o, 118),         times (o, 118),         "  " + times (o, 118) + "  " },
        { "2-byte, 240 bytes",       "c" + times (o, 120), "c" + times (o, 117), "c" + times (o, 118) + "zz" },
        { "3-byte over",             times (euro, 79),       times (euro, 78),       times (euro, 79) + "z" },
        { "4-byte over",             times (clef, 60),       times (clef, 59),       times (clef, 59) + "?" + o },
    };

    const auto folder = t.home.presetFolder();
    const auto source = t.commands->makeBrowserSource();
    int files = 0, questions = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = folder.getChildFile (c.saved + ".kovra");

        t.saveAs (c.typed);
        ASSERT_TRUE (file.existsAsFile());
        EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories, false).size(), ++files);
        EXPECT_EQ (t.store.currentName, c.saved);
        EXPECT_EQ (source.name (source.currentIndex()), c.saved);
        EXPECT_EQ (t.processor.parameterTree.state["presetName"].toString(), c.saved);
        EXPECT_EQ (t.lookAndFeel.alerts.size(), questions) << t.lookAndFeel.alerts.joinIntoString ("\n");

        // The other name asks about the file that is there, by its name, and
        // Replace writes that file.
        const auto bytes = file.loadFileAsString();
        t.processor.parameterTree.getParameter ("gain")->setValueNotifyingHost ((float) files / 10.0f);
        t.saveAs (c.again);
        ASSERT_NE (t.modalAlert ("Replace Preset?"), nullptr);
        ASSERT_EQ (t.lookAndFeel.alerts.size(), ++questions);
        EXPECT_EQ (t.lookAndFeel.alerts[questions - 1], "Replace Preset?|A preset called \"" + c.saved + "\" already exists. Replace it?");
        ASSERT_TRUE (t.answer ("Replace Preset?", 1));
        EXPECT_NE (file.loadFileAsString(), bytes);
        EXPECT_EQ (t.store.currentName, c.saved);

        // The browser's Save overwrites it too.
        t.processor.parameterTree.getParameter ("gain")->setValueNotifyingHost ((float) files / 10.0f + 0.05f);
        const auto replaced = file.loadFileAsString();
        source.save();
        EXPECT_NE (file.loadFileAsString(), replaced);
        EXPECT_EQ (t.store.currentName, c.saved);
        EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories, false).size(), files);
        EXPECT_EQ (t.lookAndFeel.alerts.size(), questions) << "no warning";
    }
}

TEST (PresetCommands, FailedLoadsAreToldAndSteppedPast)
{
    Commands t;
    std::vector<juce::String> notices;
    t.commands = std::make_unique<PresetCommands> (t.store, t.owner, [&t] { ++t.changes; },
                                                   [&notices] (const juce::String& text) { notices.push_back (text); });

    t.home.write ("A Good.kovra", "<KovraPreset version=\"2\"><PARAM id=\"gain\" value=\"-7\"/></KovraPreset>");
    t.home.write ("B Empty.kovra", "");
    t.home.write ("C Cut.kovra", "<KovraPreset version=\"2\"><PARAM id=\"gain\" val");
    t.home.write ("D Good.kovra", "<KovraPreset version=\"2\"><PARAM id=\"gain\" value=\"-9\"/></KovraPreset>");
    t.store.refreshUserPresets();
    const auto f = factoryCount (t.store);
    const auto notice = [] (const char* name, const char* problem)
    {
        return "Couldn't load " + dv::compat::utf8 ("\xe2\x80\x9c") + name + dv::compat::utf8 ("\xe2\x80\x9d") + ": " + problem;
    };
    const auto empty = notice ("B Empty", "it holds no element"), cut = notice ("C Cut", "it is not well-formed XML");

    // Each press tries one preset: a failure leaves the playing preset and says so.
    // A run of presses the same way goes on from each failure; a press the other
    // way, or any press after a failed click in the browser, steps from the
    // playing preset, so its real neighbour is reached and nothing is reloaded.
    const auto source = t.commands->makeBrowserSource();
    const auto lastFactory = t.store.getPresetName (f - 1);
    enum Kind { next, previous, click, rescan };
    struct Action { Kind kind; juce::String current, notice; int clicked = -1; };
    struct Run { const char* what; int start; std::vector<Action> actions; };
    const Run runs[] {
        { "presses on past failures, each way", f, {
            { next, "A Good", empty }, { next, "A Good", cut }, { next, "D Good", "" },
            { previous, "D Good", cut }, { previous, "D Good", empty }, { previous, "A Good", "" } } },
        { "a press the other way after a failure", f, {
            { next, "A Good", empty }, { previous, lastFactory, "" } } },
        { "the same from the last preset", f + 3, {
            { previous, "D Good", cut }, { next, "Init", "" } } },
        { "presses after a failed click", f + 3, {
            { click, "D Good", empty, f + 1 }, { previous, "D Good", cut }, { previous, "D Good", empty },
            { previous, "A Good", "" } } },
        { "presses after a failed click, the other way", f, {
            { click, "A Good", cut, f + 2 }, { next, "A Good", empty }, { previous, lastFactory, "" } } },
        { "a failed click amid failed presses", f, {
            { next, "A Good", empty }, { click, "A Good", cut, f + 2 }, { next, "A Good", empty } } },
        { "a rescan amid failed presses", f, {
            { next, "A Good", empty }, { rescan, "A Good", empty }, { next, "A Good", empty } } },
    };

    for (const auto& run : runs)
    {
        ASSERT_TRUE (t.commands->load (run.start)) << run.what;

        for (const auto& action : run.actions)
        {
            const auto changesBefore = t.changes;
            const auto step = juce::String (run.what) + ", then "
                            + (action.kind == next ? "next" : action.kind == previous ? "previous" : action.kind == click ? "a click" : "a rescan")
                            + " to " + action.current;

            if (action.kind == click)
                source.load (action.clicked);
            else if (action.kind == rescan)
                source.rescan();
            else
                t.commands->step (action.kind == next ? +1 : -1);

            EXPECT_EQ (t.store.currentName, action.current) << step;
            EXPECT_EQ (source.currentIndex(), t.store.current) << step;
            ASSERT_FALSE (notices.empty()) << step;
            EXPECT_EQ (notices.back(), action.notice) << step;
            EXPECT_EQ (t.changes, changesBefore + 1) << step;
        }
    }

    // The sound and its edits stay through failed presses.
    ASSERT_TRUE (t.commands->load (f));
    t.processor.parameterTree.getParameter ("gain")->setValueNotifyingHost (0.9f);
    const auto edited = t.processor.parameterTree.getRawParameterValue ("gain")->load();
    t.commands->step (+1);
    t.commands->step (+1);
    EXPECT_EQ (notices.back(), cut);
    EXPECT_EQ (t.store.current, f);
    EXPECT_EQ (t.processor.parameterTree.getRawParameterValue ("gain")->load(), edited);

    // A preset that becomes current in another way ends a run.
    t.store.loadPreset (0);
    t.commands->step (+1);
    EXPECT_EQ (t.store.current, 1) << "from the new current preset, not from the failure";

    // A store of nothing but unreadable presets: every press tries the next one and
    // returns, wrapping round the list, never looping over it.
    auto config = t.store.config;
    dv::presets::Manager broken (t.processor.parameterTree, config, {});
    ASSERT_TRUE (t.home.presetFolder().getChildFile ("A Good.kovra").deleteFile());
    ASSERT_TRUE (t.home.presetFolder().getChildFile ("D Good.kovra").deleteFile());
    broken.refreshUserPresets();
    broken.current = -1;
    ASSERT_EQ (broken.userFiles.size(), 2);
    PresetCommands brokenCommands (broken, t.owner, {}, [&notices] (const juce::String& text) { notices.push_back (text); });
    notices.clear();

    for (const int direction : { +1, +1, +1, +1, -1, -1, -1 })
        brokenCommands.step (direction);

    const juce::StringArray expected { cut, empty, cut, empty, cut, empty, cut };
    EXPECT_EQ (juce::StringArray (notices.data(), (int) notices.size()).joinIntoString ("|"), expected.joinIntoString ("|"));
    EXPECT_EQ (broken.current, -1);
}

// A rescan finds the playing user preset again by its file, wherever files
// added or removed ahead of it moved it: the browser marks it and the arrows step
// from it. When its own file has gone, nothing is marked, the plate keeps its
// name and the arrows step from the place where it stood. The sound and its edits
// stay through the rescan.
TEST (PresetCommands, RescanFindsThePlayingPresetByItsFile)
{
    Commands t;
    const auto source = t.commands->makeBrowserSource();
    const auto f = factoryCount (t.store);
    const auto lastFactory = t.store.getPresetName (f - 1);
    const auto preset = [] (float gain) { return "<KovraPreset version=\"2\" category=\"pads\"><PARAM id=\"gain\" value=\""
                                                 + juce::String (gain) + "\"/></KovraPreset>"; };
    const auto remove = [&t] (const char* name) { ASSERT_TRUE (t.home.presetFolder().getChildFile (juce::String (name) + ".kovra").deleteFile()); };
    auto* ratio = t.processor.parameterTree.getParameter ("op1ratio");
    ASSERT_NE (ratio, nullptr);

    struct Case { const char* what; std::function<void()> change; juce::String marked, next, previous; };
    const Case cases[] {
        { "a file added ahead", [&] { t.home.write ("A New.kovra", preset (-1)); }, "D Pad", "F Lead", "B Bass" },
        { "an unreadable file added ahead", [&] { t.home.write ("A Broken.kovra", "<KovraPreset"); }, "D Pad", "F Lead", "B Bass" },
        { "a file removed ahead", [&] { remove ("B Bass"); }, "D Pad", "F Lead", lastFactory },
        { "nothing changed", [] {}, "D Pad", "F Lead", "B Bass" },
        { "its own file removed", [&] { remove ("D Pad"); }, {}, "F Lead", "B Bass" },
        { "its own file removed, files added on both sides", [&]
          {
              remove ("D Pad");
              t.home.write ("C Near.kovra", preset (-2));
              t.home.write ("E Near.kovra", preset (-3));
          }, {}, "E Near", "C Near" },
        { "its own file and the ones after removed", [&] { remove ("D Pad"); remove ("F Lead"); }, {}, "Init", "B Bass" },
        { "its own file and the ones before removed", [&] { remove ("B Bass"); remove ("D Pad"); }, {}, "F Lead", lastFactory },
        { "its own file removed, then back", [&]
          {
              remove ("D Pad");
              source.rescan();
              t.home.write ("D Pad.kovra", preset (-6));
          }, "D Pad", "F Lead", "B Bass" },
    };

    for (const auto& c : cases)
    {
        for (const int direction : { +1, -1 })
        {
            const auto what = juce::String (c.what) + (direction > 0 ? ", then next" : ", then previous");
            SCOPED_TRACE (what);

            t.home.presetFolder().deleteRecursively();
            t.home.write ("B Bass.kovra", preset (-4));
            t.home.write ("D Pad.kovra", preset (-5));
            t.home.write ("F Lead.kovra", preset (-7));
            source.rescan();
            ASSERT_TRUE (t.commands->load (f + 1));
            ASSERT_EQ (t.store.currentName, "D Pad");
            ratio->setValueNotifyingHost (ratio->convertTo0to1 (2.5f));
            const auto edited = t.processor.parameterTree.getRawParameterValue ("op1ratio")->load();
            ASSERT_NEAR (edited, 2.5f, 1.0e-4f);

            c.change();
            const auto changesBefore = t.changes;
            source.rescan();

            EXPECT_EQ (t.changes, changesBefore + 1) << "the panel refreshes";
            EXPECT_EQ (source.name (source.currentIndex()), c.marked);
            EXPECT_EQ (source.currentIndex() < 0, c.marked.isEmpty());
            EXPECT_EQ (t.store.currentName, "D Pad") << "the plate's name";
            EXPECT_EQ (t.store.currentCategory, "pads");
            EXPECT_EQ (t.processor.parameterTree.getRawParameterValue ("op1ratio")->load(), edited) << "nothing reloaded";

            t.commands->step (direction);
            EXPECT_EQ (t.store.currentName, direction > 0 ? c.next : c.previous);
        }
    }
}

// Every key typed goes to the name field from the moment the dialog shows until
// the focus is moved inside it, in whatever order the window system activates
// the dialog's window and hands over the keys: the first key replaces the
// offered name, Return saves and Escape cancels.
TEST (PresetCommands, EveryKeyTypedReachesTheNameField)
{
    Commands t;
    t.store.loadPreset (0);

    // Another window holding the framework's focus, as the panel does when its
    // Save... button opens the dialog before the dialog's window is activated.
    juce::TextButton panelButton ("Save...");
    panelButton.setSize (80, 24);
    panelButton.addToDesktop (0);
    panelButton.setVisible (true);

    enum class Do { keys, messagesRun, nothingFocused, panelFocused, activated, deactivated, refused };
    struct Step { Do what; juce::String keys = {}; };
    struct Case { const char* what; std::vector<Step> steps; juce::String file; };

    const Case cases[] {
        { "as offered, after the dialog's first messages",  { { Do::messagesRun }, { Do::keys, "Pad\n" } }, "Pad" },
        { "before the dialog's first messages run",         { { Do::keys, "Pluck\n" } }, "Pluck" },
        { "nothing focused yet",                            { { Do::nothingFocused }, { Do::keys, "Bass\n" } }, "Bass" },
        { "the panel still focused",                        { { Do::panelFocused }, { Do::keys, "Brass\n" } }, "Brass" },
        { "the window activated before the first key",      { { Do::nothingFocused }, { Do::activated }, { Do::keys, "Keys\n" } }, "Keys" },
        { "the window activated after the first keys",      { { Do::panelFocused }, { Do::keys, "Le" }, { Do::activated }, { Do::keys, "ad\n" } }, "Lead" },
        { "the focus lost and back while typing",           { { Do::keys, "Or" }, { Do::deactivated }, { Do::keys, "ga" }, { Do::activated }, { Do::keys, "n\n" } }, "Organ" },
        { "after a refused name",                           { { Do::keys, "///\n" }, { Do::refused }, { Do::keys, "Drone\n" } }, "Drone" },
        { "Escape, nothing focused",                        { { Do::nothingFocused }, { Do::keys, "Zz\x1b" } }, {} },
        { "Escape, the panel still focused",                { { Do::panelFocused }, { Do::keys, "Zz\x1b" } }, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto before = t.home.presetFolder().findChildFiles (juce::File::findFiles, false).size();
        t.commands->showSaveDialog();
        auto* dialog = t.commands->getSaveDialog();
        ASSERT_NE (dialog, nullptr);
        ASSERT_NE (dialog->getPeer(), nullptr);
        auto* field = dialog->getTextEditor ("name");
        EXPECT_EQ (field->getHighlightedText(), "Init copy");

        for (const auto& step : c.steps)
        {
            switch (step.what)
            {
                case Do::keys:
                    // Keys as the window system hands them over, straight away.
                    for (const auto key : step.keys)
                        dialog->getPeer()->handleKeyPress (key == '\n'   ? juce::KeyPress (juce::KeyPress::returnKey)
                                                         : key == '\x1b' ? juce::KeyPress (juce::KeyPress::escapeKey)
                                                                         : juce::KeyPress ((int) key, {}, key));
                    break;
                case Do::messagesRun:     ASSERT_TRUE (paintertest::runMessagesPostedSoFar()); break;
                case Do::nothingFocused:  juce::Component::unfocusAllComponents(); break;
                case Do::panelFocused:    panelButton.grabKeyboardFocus(); ASSERT_TRUE (panelButton.hasKeyboardFocus (false)); break;
                case Do::activated:       dialog->getPeer()->handleFocusGain(); break;
                case Do::deactivated:     dialog->getPeer()->handleFocusLoss(); break;
                case Do::refused:
                    ASSERT_TRUE (pumpMessagesUntil ([dialog] { return messageOf (*dialog) != "Name your preset:"; }));
                    EXPECT_EQ (field->getHighlightedText(), "///") << "the refused name, to type over";
                    break;
            }
        }

        ASSERT_TRUE (pumpMessagesUntil ([dialog] { return ! dialog->isCurrentlyModal(); }));
        ASSERT_TRUE (paintertest::runMessagesPostedSoFar());
        const auto files = t.home.presetFolder().findChildFiles (juce::File::findFiles, false);

        if (c.file.isEmpty())
        {
            EXPECT_EQ (files.size(), before) << "nothing saved";
            EXPECT_FALSE (dialog->isVisible());
        }
        else
        {
            EXPECT_EQ (t.store.currentName, c.file);
            EXPECT_TRUE (t.home.presetFolder().getChildFile (c.file + ".kovra").existsAsFile());
            EXPECT_EQ (files.size(), before + 1) << "one file, under the name typed";
        }

        t.store.loadPreset (0);
    }

    // Once the musician moves the focus on with Tab, letters are no longer the
    // name's.
    t.commands->showSaveDialog();
    auto* dialog = t.commands->getSaveDialog();
    auto* field = dialog->getTextEditor ("name");
    for (const auto& key : { juce::KeyPress ('K', {}, 'K'), juce::KeyPress (juce::KeyPress::tabKey), juce::KeyPress ('x', {}, 'x') })
        dialog->getPeer()->handleKeyPress (key);
    EXPECT_EQ (field->getText(), "K");
    EXPECT_TRUE (dialog->isParentOf (juce::Component::getCurrentlyFocusedComponent()));
}

// The save dialog's keys do what they say from every control, with the category
// list open or closed, and each key acts when it is pressed, whichever window
// takes its release. Keys are X events on the dialog's window, as a keyboard's
// are: while the list is open they go on arriving there and the list takes them.
// A row: the control Tab moves to from the name field, whether the list is open,
// the keys; then the file written (with its category) or nothing, and whether
// the dialog is still open.
TEST (PresetCommands, TheSaveDialogsKeysDoWhatTheySay)
{
    Commands t;
    t.store.loadPreset (0);
    dv::compat::XEventDrain drain;   // as the editor holds one: every event read is handled

    const auto returnKey = juce::KeyPress (juce::KeyPress::returnKey), escape = juce::KeyPress (juce::KeyPress::escapeKey),
               tab = juce::KeyPress (juce::KeyPress::tabKey), down = juce::KeyPress (juce::KeyPress::downKey);

    enum class At { name, category, save, cancel };
    enum class List { closed, open, clicked };
    struct Case
    {
        const char* what;
        At at;
        List list;
        std::vector<juce::KeyPress> keys;
        juce::String file, category;      // no file: nothing written
        bool staysOpen = false;
    };

    const Case cases[] {
        { "Return in the name field",                    At::name,     List::closed, { returnKey },         "pad", "Init" },
        { "Escape in the name field",                    At::name,     List::closed, { escape },            {}, {} },
        { "Return on the category box",                  At::category, List::closed, { returnKey },         "pad", "Init" },
        { "Down on the category box, Return",            At::category, List::closed, { down, returnKey },   "pad", "Keys" },
        { "Escape on the category box",                  At::category, List::closed, { escape },            {}, {} },
        { "Return on Save",                              At::save,     List::closed, { returnKey },         "pad", "Init" },
        { "Escape on Save",                              At::save,     List::closed, { escape },            {}, {} },
        { "Return on Cancel",                            At::cancel,   List::closed, { returnKey },         {}, {} },
        { "Escape on Cancel",                            At::cancel,   List::closed, { escape },            {}, {} },
        { "Escape closes the open list only",            At::category, List::open,   { escape },            {}, "Init", true },
        { "Escape twice: the list, then the dialog",     At::category, List::open,   { escape, escape },    {}, {} },
        { "the list closed with Escape, Return",         At::category, List::open,   { escape, returnKey }, "pad", "Init" },
        { "Return picks in the open list only",          At::category, List::open,   { down, returnKey },   {}, "Keys", true },
        { "an item picked, Return",                      At::category, List::open,   { down, returnKey, returnKey }, "pad", "Keys" },
        { "Tab closes the open list only",               At::category, List::open,   { tab },               {}, "Init", true },
        { "the list opened with a click, an item picked, Return",
                                                         At::name,     List::clicked, { down, down, returnKey, returnKey }, "pad", "Organs" },
    };

    const auto folder = t.home.presetFolder();
    const auto files = [&folder] { return folder.findChildFiles (juce::File::findFiles, false); };

    const auto runRow = [&] (const Case& c)
    {
        t.store.loadPreset (0);
        t.commands->showSaveDialog();
        auto* dialog = t.commands->getSaveDialog();
        ASSERT_NE (dialog, nullptr);
        ASSERT_NE (dialog->getPeer(), nullptr);
        auto* field = dialog->getTextEditor ("name");
        auto* box = dialog->categoryBox();
        ASSERT_NE (box, nullptr);
        ASSERT_TRUE (pumpMessagesUntil ([field] { return field->hasKeyboardFocus (false); }));
        ASSERT_TRUE (paintertest::runMessagesPostedSoFar());

        // Each key is handled once the framework's record of the keys held shows it.
        const auto send = [dialog] (const juce::KeyPress& key)
        {
            for (const bool isDown : { true, false })
            {
                xkeyboard::send (*dialog, key, isDown);
                ASSERT_TRUE (pumpMessagesUntil ([&key, isDown] { return key.isCurrentlyDown() == isDown; })) << key.getTextDescription();
            }
        };

        for (const auto letter : juce::String ("pad"))
            send (juce::KeyPress ((int) letter, {}, letter));
        ASSERT_EQ (field->getText(), "pad");

        // Tab goes down the dialog as it stands on screen. Where it goes elsewhere,
        // the row goes on from the control it means.
        const auto button = [dialog] (const juce::String& caption) -> juce::Component*
        {
            for (auto* child : dialog->getChildren())
                if (auto* b = dynamic_cast<juce::TextButton*> (child); b != nullptr && b->getButtonText() == caption)
                    return b;
            return nullptr;
        };
        juce::Component* const stops[] { field, box, button ("Save"), button ("Cancel") };
        const char* const stopNames[] { "name field", "category box", "Save button", "Cancel button" };

        for (int i = 1; i <= (int) c.at; ++i)
        {
            send (tab);
            EXPECT_TRUE (stops[i]->hasKeyboardFocus (false)) << "Tab " << i << " should reach the " << stopNames[i];
        }

        if (! stops[(int) c.at]->hasKeyboardFocus (false))
        {
            stops[(int) c.at]->grabKeyboardFocus();
            ASSERT_TRUE (stops[(int) c.at]->hasKeyboardFocus (false));
        }

        const auto listShows = [box] { return box->isPopupActive() && juce::Component::getCurrentlyModalComponent() != nullptr
                                              && dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent()) == nullptr; };

        // The list is picked from with the pointer away from it, where the
        // window system has it and where the framework last heard of it.
        auto* peer = dialog->getPeer();
        const auto away = peer->globalToLocal (xkeyboard::awayFromWindows().toFloat());
        xkeyboard::moveTo (xkeyboard::awayFromWindows());
        ASSERT_TRUE (xkeyboard::handled());
        auto time = juce::Time::currentTimeMillis();
        const auto mouse = [peer, &time] (juce::Point<float> at, bool pressed)
        {
            juce::ModifierKeys::currentModifiers = pressed ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys();
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys::currentModifiers,
                                    juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time += 200);
        };

        if (c.list == List::open)
        {
            mouse (away, false);
            box->showPopup();
            ASSERT_TRUE (pumpMessagesUntil (listShows));
        }
        else if (c.list == List::clicked)
        {
            // A click on the box opens its list and gives the box the focus.
            const auto at = dialog->getLocalPoint (box, box->getLocalBounds().getCentre()).toFloat();
            for (const bool pressed : { false, true, false })
                mouse (at, pressed);
            mouse (away, false);
            ASSERT_TRUE (pumpMessagesUntil (listShows));
            ASSERT_TRUE (box->hasKeyboardFocus (false));
        }

        const auto before = files().size();

        for (const auto& key : c.keys)
            send (key);

        // What the keys asked for through messages is done (a click, the
        // dialog's answer, the list's closing and its choice) once the row's
        // end shows; each part is told apart below.
        pumpMessagesUntil ([&]
        {
            return ! box->isPopupActive() && dialog->isCurrentlyModal() == c.staysOpen
                && (c.file.isEmpty() || folder.getChildFile (c.file + ".kovra").existsAsFile())
                && (! c.staysOpen || box->getText() == c.category);
        });

        EXPECT_EQ (dialog->isCurrentlyModal(), c.staysOpen) << (c.staysOpen ? "the dialog stays open" : "the dialog closes");
        EXPECT_FALSE (box->isPopupActive()) << "the list is closed";

        if (c.file.isEmpty())
        {
            EXPECT_EQ (files().size(), before) << "nothing written";

            if (c.staysOpen)
            {
                EXPECT_EQ (box->getText(), c.category);
            }
        }
        else
        {
            const auto file = folder.getChildFile (c.file + ".kovra");
            ASSERT_TRUE (file.existsAsFile()) << "written as typed";
            EXPECT_EQ (files().size(), before + 1);
            const auto xml = juce::parseXML (file);
            ASSERT_NE (xml, nullptr);
            EXPECT_EQ (xml->getStringAttribute ("category"),
                       [&] { for (const auto& category : t.store.config.categories) if (category.label == c.category) return category.key; return juce::String(); }());
        }
    };

    int row = 0;

    for (const auto& c : cases)
    {
        {
            SCOPED_TRACE (juce::String (++row) + ": " + c.what);
            runRow (c);
        }

        // A dialog or list left open is cancelled, and its answer has run before the
        // next opens; what a row wrote goes.
        juce::ModifierKeys::currentModifiers = {};
        while (auto* modal = juce::Component::getCurrentlyModalComponent())
            modal->exitModalState (0);
        ASSERT_TRUE (pumpMessagesUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }));
        ASSERT_TRUE (paintertest::runMessagesPostedSoFar());

        for (const auto& written : files())
            ASSERT_TRUE (written.deleteFile());
        t.store.refreshUserPresets();
    }
}

// A key held down repeats: it goes down again and again without going up. A key
// already down when the save dialog, the Replace question or an alert shows
// never answers it, neither by its repeats nor by its release; only a key pressed
// while it shows does. When one of them closes with a key still down, the browser
// behind it does not hear that key either, and SAVE... holds no keyboard focus
// at all, so the dialog does not open again by itself. A key released while the
// focus is in another window is up when the focus comes back. Keys are X events
// as a keyboard makes them, going to the window with the focus; when a window
// goes, the focus goes back to the editor's, as a window manager gives it back.
// A row: where the dialog is opened from and the keys held as it is clicked, the
// name typed, the keys, then the alert left open (none: "") and the files.
TEST (PresetCommands, AHeldKeyAnswersNothingItDidNotSee)
{
    PresetHome home;
    auto processor = paneltest::makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    processor->presetManager.loadPreset (0);
    paneltest::OpenEditor open { *processor };
    auto& editor = *open.editor;
    editor.addToDesktop (0);
    editor.setVisible (true);
    xkeyboard::ReleasedAtEnd released;
    auto& panel = open.panel();
    auto& store = processor->presetManager;
    auto& browser = *panel.browser;

    int opened = 0;
    panel.saveButton.onClick = [&panel, &opened] { ++opened; panel.showSaveDialog(); };
    const auto saveAs = browser.source.saveAs;
    browser.source.saveAs = [&opened, saveAs] { ++opened; saveAs(); };

    const auto returnKey = juce::KeyPress (juce::KeyPress::returnKey), escape = juce::KeyPress (juce::KeyPress::escapeKey),
               keypadEnter = juce::KeyPress (dv::compat::keypadEnterKey()), space = juce::KeyPress (juce::KeyPress::spaceKey),
               keypadFive = juce::KeyPress (juce::KeyPress::numberPad5);
    enum class Key { down, repeats, up, tap, upElsewhere };
    struct Step { Key what; juce::KeyPress key; };
    const auto held = [] (const juce::KeyPress& key) { return std::vector<Step> { { Key::down, key }, { Key::repeats, key }, { Key::up, key } }; };
    const auto then = [] (std::vector<Step> steps, const std::vector<Step>& more) { steps.insert (steps.end(), more.begin(), more.end()); return steps; };
    const auto heldWhileClicked = [] (const juce::KeyPress& key) { return std::vector<Step> { { Key::repeats, key }, { Key::up, key } }; };

    const juce::String original = "<KovraPreset version=\"2\" kept=\"1\"/>";
    enum class Taken { kept, replaced };
    enum class From { save, browserSaveAs };
    struct Case
    {
        const char* what;
        juce::String name;
        std::vector<Step> keys;
        juce::String alert;          // the alert still open
        Taken taken;                 // what became of Taken.kovra
        juce::StringArray written;   // new files
        bool folderBlocked = false;
        From from = From::save;
        juce::KeyPress heldAtClick = {};   // down before the dialog is opened
        int opened = 1;              // times the dialog was opened
    };

    const Case cases[] {
        { "Return held on an existing name",             "Taken", held (returnKey),                                      "Replace Preset?",      Taken::kept, {} },
        { "the keypad's Enter held on an existing name", "Taken", held (keypadEnter),                                    "Replace Preset?",      Taken::kept, {} },
        { "Return held, then a fresh Return",            "Taken", then (held (returnKey), { { Key::tap, returnKey } }), "",                     Taken::replaced, {} },
        { "Return held, then a fresh Escape",            "Taken", then (held (returnKey), { { Key::tap, escape } }),    "",                     Taken::kept, {} },
        { "Return held on a new name",                   "Fresh", held (returnKey),                                      "",                     Taken::kept, { "Fresh.kovra" } },
        { "a fresh Return held on the question",         "Taken", then ({ { Key::tap, returnKey } }, held (returnKey)), "",                     Taken::replaced, {} },
        { "Escape held in the dialog",                   "Taken", held (escape),                                         "",                     Taken::kept, {} },
        { "a fresh Escape held on the question",         "Taken", then ({ { Key::tap, returnKey } }, held (escape)),    "",                     Taken::kept, {} },
        { "Return held where nothing can be written",    "Fresh", held (returnKey),                                      "Couldn't Save Preset", Taken::kept, {}, true },
        { "the same, then a fresh Return",               "Fresh", then (held (returnKey), { { Key::tap, returnKey } }), "",                     Taken::kept, {}, true },
        { "Escape held as SAVE... is clicked",           "Fresh", heldWhileClicked (escape),                             "Save Preset",          Taken::kept, {}, false, From::save, escape },
        { "Space held as SAVE... is clicked",            "Fresh", heldWhileClicked (space),                              "Save Preset",          Taken::kept, {}, false, From::save, space },
        { "a keypad digit held as SAVE... is clicked",   "Fresh", heldWhileClicked (keypadFive),                         "Save Preset",          Taken::kept, {}, false, From::save, keypadFive },
        { "Return held on an existing name, let go in another window, then a fresh Return",
                                                         "Taken", { { Key::down, returnKey }, { Key::repeats, returnKey }, { Key::upElsewhere, returnKey }, { Key::tap, returnKey } },
                                                                                                                         "",                     Taken::replaced, {} },
        { "Return held on a new name, then a fresh Return (SAVE... holds no focus)",
                                                         "Fresh", then (held (returnKey), { { Key::tap, returnKey } }), "",                     Taken::kept, { "Fresh.kovra" } },
        { "Return held on a new name from the browser's Save As...",
                                                         "Fresh", held (returnKey),                                      "",                     Taken::kept, { "Fresh.kovra" }, false, From::browserSaveAs },
        { "the same, then a fresh Return on Save As...", "Fresh", then (held (returnKey), { { Key::tap, returnKey } }), "Save Preset",          Taken::kept, { "Fresh.kovra" }, false, From::browserSaveAs, {}, 2 },
        // The press answers the question, which is deleted as it closes; the
        // focus comes back to Save As..., which its repeats must not press.
        { "a fresh Return held on the question from the browser's Save As...",
                                                         "Taken", then ({ { Key::tap, returnKey } }, held (returnKey)), "",                     Taken::replaced, {}, false, From::browserSaveAs },
    };

    const auto folder = home.presetFolder();
    const auto files = [&folder] { juce::StringArray names; for (const auto& f : folder.findChildFiles (juce::File::findFiles, false)) names.add (f.getFileName()); names.sort (true); return names; };
    const auto modalAlert = [] { return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent()); };

    // With no alert left, the editor's window has its focus back (the last
    // alert gives it back as it goes, with or without a window manager), and
    // the control that had it when the window lost it has it again: the one
    // that opened the dialog, if it takes the focus (Save As... does, SAVE...
    // does not).
    juce::Component* opener = nullptr;
    const auto focusBack = [&]
    {
        if (modalAlert() != nullptr || ! opener->getWantsKeyboardFocus())
            return true;
        EXPECT_TRUE (pumpMessagesUntil ([&] { return opener->hasKeyboardFocus (false); })) << "the keys did not come back to the control that opened the dialog";
        return xkeyboard::handled();
    };

    // A key goes to the alert showing, or to the editor's window when none does.
    const auto send = [&] (const juce::KeyPress& key, bool down)
    {
        if (! focusBack())
            return false;
        auto* alert = modalAlert();
        xkeyboard::send (alert != nullptr ? *static_cast<juce::Component*> (alert) : editor, key, down);
        return xkeyboard::handled();
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        folder.deleteRecursively();

        if (c.folderBlocked)
        {
            folder.getParentDirectory().createDirectory();
            folder.replaceWithText ("not a folder");
        }
        else
        {
            home.write ("Taken.kovra", original);
        }

        store.refreshUserPresets();
        const auto before = files();
        opened = 0;

        xkeyboard::focus (editor);
        ASSERT_TRUE (xkeyboard::handled());

        if (c.heldAtClick.isValid())
        {
            ASSERT_TRUE (send (c.heldAtClick, true));
        }

        // The dialog opened with a click, as the musician opens it.
        opener = c.from == From::save ? (juce::Component*) &panel.saveButton : (juce::Component*) &browser.saveAsButton;

        if (c.from == From::browserSaveAs)
        {
            browser.open();
            ASSERT_TRUE (xkeyboard::handled());
        }

        xkeyboard::click (opener->getScreenBounds().getCentre());
        ASSERT_TRUE (pumpMessagesUntil ([&] { return panel.presetCommands.getSaveDialog() != nullptr
                                                     && panel.presetCommands.getSaveDialog()->getTextEditor ("name")->hasKeyboardFocus (false); }));
        ASSERT_TRUE (xkeyboard::handled());
        auto* dialog = panel.presetCommands.getSaveDialog();
        dialog->getTextEditor ("name")->setText (c.name);

        for (const auto& step : c.keys)
        {
            switch (step.what)
            {
                case Key::down:    ASSERT_TRUE (send (step.key, true)); break;
                case Key::up:      ASSERT_TRUE (send (step.key, false)); break;
                case Key::tap:     ASSERT_TRUE (send (step.key, true)); ASSERT_TRUE (send (step.key, false)); break;
                case Key::repeats:
                    for (int i = 0; i < 6; ++i)
                        ASSERT_TRUE (send (step.key, true));
                    break;
                case Key::upElsewhere:
                {
                    // The musician clicks another program's window with the key
                    // still down, lets it go there, and clicks back on the alert.
                    auto* alert = modalAlert();
                    ASSERT_NE (alert, nullptr);
                    xkeyboard::releaseElsewhere (step.key);
                    ASSERT_TRUE (xkeyboard::handled());
                    xkeyboard::focus (*alert);
                    ASSERT_TRUE (xkeyboard::handled());
                    break;
                }
            }
        }

        auto* alert = modalAlert();
        EXPECT_EQ (alert != nullptr ? alert->getName() : juce::String(), c.alert);
        EXPECT_EQ (opened, c.opened) << "the dialog opened again by itself, or not when asked";

        if (alert != nullptr && alert == dialog)
        {
            EXPECT_EQ (dialog->getTextEditor ("name")->getText(), c.name) << "the held key typed";
        }

        if (! c.folderBlocked)
        {
            const auto kept = folder.getChildFile ("Taken.kovra").loadFileAsString() == original;
            EXPECT_EQ (kept, c.taken == Taken::kept) << "Taken.kovra " << (kept ? "kept" : "replaced");
        }

        juce::StringArray added;
        for (const auto& name : files())
            if (! before.contains (name))
                added.add (name);
        EXPECT_EQ (added, c.written);

        // What a row left open is cancelled before the next.
        xkeyboard::releaseAll();
        while (auto* modal = juce::Component::getCurrentlyModalComponent())
            modal->exitModalState (0);
        ASSERT_TRUE (pumpMessagesUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }));
        ASSERT_TRUE (paintertest::runMessagesPostedSoFar());
        browser.setVisible (false);
        ASSERT_TRUE (xkeyboard::handled());
    }

    browser.source.saveAs = saveAs;
    folder.deleteRecursively();
}

// A window manager takes on a new window by putting it in a frame of its own at
// the screen's top-left corner, and then moves the frame where the window asked
// to be. The framework reads a window's place back from the X server whenever the
// server tells of a change; read in between, as a busy machine lets it, the corner
// becomes the alert's own place, and the framework's first paint of the alert asks
// the window manager to move it there. Here the framework is told that place as
// it is then: the alert at the corner, before its first paint. Each alert answers
// by asking again for its place centred on the panel, and that is where it stays.
TEST (PresetCommands, AlertsOpenCentredOnThePanel)
{
    Commands t;
    dv::compat::XEventDrain drain;   // as the editor holds one
    t.store.loadPreset (0);
    t.home.write ("Taken.kovra", "<KovraPreset version=\"2\"/>");
    t.store.refreshUserPresets();

    // The panel on the screen, away from its corner.
    juce::Component panel;
    panel.setLookAndFeel (&t.lookAndFeel);
    panel.setBounds (160, 120, 420, 320);
    panel.addToDesktop (0);
    panel.setVisible (true);
    PresetCommands commands (t.store, panel, {});
    const auto centre = panel.getScreenBounds().getCentre();

    const auto modalAlert = [] { return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent()); };

    struct Alert { const char* what; std::function<juce::AlertWindow*()> open; };
    const Alert alerts[] {
        { "the save dialog", [&] { commands.showSaveDialog(); return commands.getSaveDialog(); } },
        { "the Replace question", [&]
          {
              commands.showSaveDialog();
              commands.getSaveDialog()->getTextEditor ("name")->setText ("Taken");
              commands.getSaveDialog()->exitModalState (1);
              pumpMessagesUntil ([&] { return modalAlert() != nullptr && modalAlert()->getName() == "Replace Preset?"; });
              return modalAlert();
          } },
        { "the warning", [&] { commands.savePreset ("///", {}); return modalAlert(); } },
    };

    // What the window system tells the framework of the alert's place while it opens.
    struct Report { const char* what; int times; };
    const Report reports[] { { "once", 1 }, { "as each of its first changes is told", 6 } };

    for (const auto& alert : alerts)
        for (const auto& report : reports)
        {
            SCOPED_TRACE (juce::String (alert.what) + ", the corner told " + report.what);
            auto* window = alert.open();
            ASSERT_NE (window, nullptr);
            auto* peer = window->getPeer();
            ASSERT_NE (peer, nullptr);
            const auto asked = window->getScreenBounds();
            ASSERT_LE (asked.getCentre().getDistanceFrom (centre), 1) << "centred as it opens";

            for (int i = 0; i < report.times; ++i)
                peer->setBounds (asked.withPosition (0, 0), false);

            // The first paint, and everything else the alert's opening asked for.
            peer->performAnyPendingRepaintsNow();
            ASSERT_TRUE (paintertest::runMessagesPostedSoFar());

            EXPECT_LE (window->getScreenBounds().getCentre().getDistanceFrom (centre), 1) << window->getScreenBounds().toString();
            EXPECT_EQ (peer->getBounds(), window->getScreenBounds()) << "the place asked of the window system";

            window->exitModalState (0);
            ASSERT_TRUE (pumpMessagesUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }));
            ASSERT_TRUE (paintertest::runMessagesPostedSoFar());
        }

    // The musician drags the save dialog by its body: it stays where it is put,
    // however the window system tells of it afterwards.
    {
        SCOPED_TRACE ("dragged");
        commands.showSaveDialog();
        auto* window = commands.getSaveDialog();
        auto* peer = window->getPeer();
        ASSERT_NE (peer, nullptr);
        const auto from = window->getScreenBounds();
        auto time = juce::Time::currentTimeMillis();
        // The pointer at a point of the screen (the framework drags a window by where
        // the pointer stands), told to the window as it then stands.
        const auto mouse = [&] (juce::Point<float> at, bool pressed)
        {
            juce::Desktop::setMousePosition (at.roundToInt());
            juce::ModifierKeys::currentModifiers = pressed ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys();
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, peer->globalToLocal (at), juce::ModifierKeys::currentModifiers,
                                    juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time += 100);
        };
        const auto grip = from.getTopLeft().toFloat() + juce::Point<float> (8.0f, 8.0f);   // the dialog's edge, above its title
        mouse (grip, false);
        mouse (grip, true);
        mouse (grip + juce::Point<float> (20.0f, 10.0f), true);
        mouse (grip + juce::Point<float> (40.0f, 30.0f), true);
        mouse (grip + juce::Point<float> (40.0f, 30.0f), false);
        juce::ModifierKeys::currentModifiers = {};
        ASSERT_EQ (window->getScreenBounds(), from.translated (40, 30));

        peer->setBounds (from.translated (40, 30).withPosition (0, 0), false);
        ASSERT_TRUE (paintertest::runMessagesPostedSoFar());
        EXPECT_EQ (window->getScreenBounds().getPosition(), juce::Point<int> (0, 0)) << "not pulled back to the middle";
        window->exitModalState (0);
        ASSERT_TRUE (pumpMessagesUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }));
        ASSERT_TRUE (paintertest::runMessagesPostedSoFar());
    }

    // A window manager that moves the dialog back to the corner each time it asks
    // for its place has its way after a few answers, and the two fall quiet.
    {
        SCOPED_TRACE ("a window manager that insists");
        commands.showSaveDialog();
        auto* window = commands.getSaveDialog();
        auto* peer = window->getPeer();
        ASSERT_NE (peer, nullptr);

        struct Insisting : juce::ComponentListener
        {
            void componentMovedOrResized (juce::Component& c, bool, bool) override
            {
                if (c.getScreenPosition() == juce::Point<int>())
                    return;

                ++moves;
                juce::Component::SafePointer<juce::Component> safe (&c);
                juce::MessageManager::callAsync ([safe]
                {
                    if (safe != nullptr)
                        safe->getPeer()->setBounds (safe->getScreenBounds().withPosition (0, 0), false);
                });
            }

            int moves = 0;
        } insisting;

        window->addComponentListener (&insisting);
        peer->setBounds (window->getScreenBounds().withPosition (0, 0), false);

        // Quiet: the dialog in the corner and nothing more asked of it.
        for (int i = 0; i < 3 * ui::AlertPlacement::maxAnswers; ++i)
            ASSERT_TRUE (paintertest::runMessagesPostedSoFar());

        const auto moves = insisting.moves;
        ASSERT_TRUE (paintertest::runMessagesPostedSoFar());
        EXPECT_EQ (insisting.moves, moves) << "still answering";
        EXPECT_LE (moves, ui::AlertPlacement::maxAnswers);
        EXPECT_EQ (window->getScreenPosition(), juce::Point<int>());
        window->removeComponentListener (&insisting);
    }

    panel.setLookAndFeel (nullptr);
}

// The control with the keyboard focus wears a mark, in every theme: the name
// field its caret; the category box and the buttons a ring just inside their
// edge, which stands 3:1 from the face beside it and from the same place when the
// focus is elsewhere.
TEST (PresetCommands, TheFocusedControlIsMarkedInEveryTheme)
{
    juce::SharedResourcePointer<ui::DefaultLookAndFeel> shared;   // the dialog's look, as the editor sets it

    for (const auto& [theme, name] : uitest::allThemes)
    {
        SCOPED_TRACE (name);
        uitest::ThemeScope scope (theme, true);
        shared->lookAndFeel.applyPalette();
        Commands t;
        t.store.loadPreset (0);
        t.commands->showSaveDialog();
        auto* dialog = t.commands->getSaveDialog();
        ASSERT_NE (dialog, nullptr);
        auto* field = dialog->getTextEditor ("name");
        ASSERT_TRUE (pumpMessagesUntil ([field] { return field->hasKeyboardFocus (false); }));

        std::vector<juce::Component*> controls { dialog->categoryBox() };
        for (auto* child : dialog->getChildren())
            if (dynamic_cast<juce::TextButton*> (child) != nullptr)
                controls.push_back (child);
        ASSERT_EQ (controls.size(), 3u);

        for (auto* control : controls)
        {
            auto* button = dynamic_cast<juce::Button*> (control);
            const auto what = button != nullptr ? button->getButtonText() : juce::String ("category");
            SCOPED_TRACE (what);
            control->grabKeyboardFocus();
            ASSERT_TRUE (control->hasKeyboardFocus (false));
            const auto focused = uitest::render (*dialog);
            uitest::savePng (focused, "save-dialog-focus-" + juce::String (name) + "-" + what.toLowerCase());

            field->grabKeyboardFocus();
            ASSERT_TRUE (field->hasKeyboardFocus (false));
            const auto unfocused = uitest::render (*dialog);

            // The ring crosses the middle of the left edge, two pixels in; the face
            // lies a few pixels further in, short of the text.
            EXPECT_TRUE (uitest::marksFocus (focused, unfocused, control->getBounds().getPosition() + juce::Point<int> (2, control->getHeight() / 2)));
        }
    }
}

TEST (PresetCommands, AnswersAfterTheCommandsAreGoneDoNothing)
{
    Commands t;
    t.commands->showSaveDialog();
    t.commands->getSaveDialog()->getTextEditor ("name")->setText ("Late");
    auto* dialog = t.commands->getSaveDialog();
    dialog->exitModalState (1);
    t.commands.reset();   // the dialog goes with the commands
    paintertest::runWhatIsWaiting();
    EXPECT_FALSE (t.home.presetFolder().getChildFile ("Late.kovra").exists());

    // A confirmation answered late does nothing either.
    t.commands = std::make_unique<PresetCommands> (t.store, t.owner, [] {});
    t.commands->savePreset ("Twice", "");
    t.saveAs ("Twice");
    ASSERT_NE (t.modalAlert ("Replace Preset?"), nullptr);
    const auto bytes = t.home.presetFolder().getChildFile ("Twice.kovra").loadFileAsString();
    t.processor.parameterTree.getParameter ("gain")->setValueNotifyingHost (0.1f);
    t.commands.reset();
    EXPECT_TRUE (t.answer ("Replace Preset?", 1));
    EXPECT_EQ (t.home.presetFolder().getChildFile ("Twice.kovra").loadFileAsString(), bytes);
}

TEST (PresetCommands, WithoutCategoriesTheDialogHasNoChoice)
{
    Commands t;
    auto config = t.store.config;
    config.categories.clear();
    dv::presets::Manager plain (t.processor.parameterTree, config, t.store.factory);
    PresetCommands commands (plain, t.owner, {});

    commands.showSaveDialog();
    ASSERT_NE (commands.getSaveDialog(), nullptr);
    EXPECT_EQ (commands.getSaveDialog()->categoryBox(), nullptr);
    commands.getSaveDialog()->getTextEditor ("name")->setText ("Bare");
    ASSERT_TRUE (t.answer ("Save Preset", 1));

    const auto xml = juce::parseXML (t.home.presetFolder().getChildFile ("Bare.kovra"));
    ASSERT_NE (xml, nullptr);
    EXPECT_FALSE (xml->hasAttribute ("category"));
}
