/*
 * Tests the popup menu that lists a KovraProcessor's MIDI-learn mappings and acts on the chosen
 * item: listing, building the menu, applying a chosen ID, switching learning, and answers routed
 * through a handler tied to a panel. Each test builds a fresh Learning fixture, whose temporary
 * home decides where the learn object saves. A save is detected by whether that file exists. The
 * list is taken once, when the menu opens, and later answers are resolved against that list rather
 * than against the mappings as they stand by then.
 */
#include "PainterTestSupport.h"
#include "editor/MidiMappingsMenu.h"
#include "processor/KovraProcessor.h"

namespace
{
    /** The menu's entries as "ID:text", "--" for a separator and "#text" for a heading. */
    juce::StringArray entriesOf (const juce::PopupMenu& menu)
    {
        juce::StringArray entries;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            // Normal items keep only the text before the marker passed through dv::compat::utf8,
            // so the expected entries need not spell out whatever follows it.
            entries.add (item.isSeparator ? juce::String ("--")
                       : item.isSectionHeader ? "#" + item.text
                       : juce::String (item.itemID) + ":" + item.text.upToFirstOccurrenceOf (dv::compat::utf8 (" \xe2\x86\x92"), false, false));
        }
        return entries;
    }

    // Packs a 1-based channel and a controller number into one key, 128 per channel: channel 1 CC
    // 74 gives 74, channel 2 CC 7 gives 135.
    int keyOf (int channel, int cc)   { return (channel - 1) * 128 + cc; }

    struct Learning
    {
        Learning()
        {
            // Runs after every member is built, so any mappings file already in the temporary home
            // is removed before the test starts.
            mappingsFile.deleteFile();
        }

        TemporaryHome home;
        KovraProcessor processor;
        dv::MidiLearn& learn { processor.midiLearn };
        // Declared after home, so home.folder already exists when this path is built.
        const juce::File mappingsFile { home.folder.getChildFile (".config/Drelvane/Kovra FM-1/MIDI Mappings.xml") };
    };
}

TEST (MidiMappingsMenu, ListsInControllerOrderAndRemovesByID)
{
    Learning t;
    // Pins the learn object's save target to mappingsFile, so the existence checks below really
    // mean a save happened.
    EXPECT_EQ (t.learn.defaultsFile(), t.mappingsFile);

    EXPECT_EQ (entriesOf (MidiMappingsMenu::createMenu (MidiMappingsMenu::listMappings (t.learn), t.processor.parameterTree)),
               juce::StringArray ("#No MIDI mappings yet"));

    // Keys 74, 1 and 135 are listed in key order as CC 1, CC 74 and CC 7 ch 2, with item IDs from
    // 1; clearing all has ID 10000.
    t.learn.mappings = { { keyOf (1, 74), "op1level" }, { keyOf (1, 1), "gain" }, { keyOf (2, 7), "feedback" } };
    const auto listed = MidiMappingsMenu::listMappings (t.learn);
    EXPECT_EQ (entriesOf (MidiMappingsMenu::createMenu (listed, t.processor.parameterTree)),
               juce::StringArray ({ "#MIDI mappings (click one to remove it)", "1:CC 1 (ch 1)", "2:CC 74 (ch 1)", "3:CC 7 (ch 2)",
                                    "--", "10000:Clear all mappings" }));

    // Each answer, on the mappings as listed: what is left, and whether the file is written.
    struct Case { const char* what; int itemID; std::map<int, juce::String> before; std::vector<int> left; bool written; };
    const std::map<int, juce::String> asListed (t.learn.mappings);
    auto relearnt = asListed;
    relearnt[keyOf (1, 74)] = "feedback";
    relearnt.erase (keyOf (2, 7));
    // ID 0 (dismissed) and ID 4 (past three items) change nothing and write nothing. Item 2 is CC
    // 74 listed as op1level: once re-learnt to feedback it survives, and item 3, already gone,
    // removes nothing, yet both still save.
    const Case cases[] {
        { "dismissed", 0, asListed, { keyOf (1, 1), keyOf (1, 74), keyOf (2, 7) }, false },
        { "second", 2, asListed, { keyOf (1, 1), keyOf (2, 7) }, true },
        { "beyond the list", 4, asListed, { keyOf (1, 1), keyOf (1, 74), keyOf (2, 7) }, false },
        { "re-learnt while open", 2, relearnt, { keyOf (1, 1), keyOf (1, 74) }, true },
        { "already removed", 3, relearnt, { keyOf (1, 1), keyOf (1, 74) }, true },
        { "clear all", 10000, asListed, {}, true },
    };
    for (const auto& c : cases)
    {
        t.learn.mappings = c.before;
        // Deleted before each answer, so a file existing afterwards was written by this call
        // alone.
        t.mappingsFile.deleteFile();
        MidiMappingsMenu::itemChosen (t.learn, listed, c.itemID);

        std::vector<int> left;
        for (const auto& entry : t.learn.mappings)
            left.push_back (entry.first);
        EXPECT_EQ (left, c.left) << c.what;
        EXPECT_EQ (t.mappingsFile.existsAsFile(), c.written) << c.what;
        if (c.written)
        {
            // After a save, the table entry for CC 74 on channel 1 must be set (non-negative)
            // exactly when the mapping still exists.
            EXPECT_EQ (t.learn.controllerTable[(size_t) keyOf (1, 74)].load() >= 0, t.learn.mappings.count (keyOf (1, 74)) > 0) << c.what;
        }
    }
    // The last case cleared everything, so CC 74 is gone.
    EXPECT_EQ (t.learn.mappings.count (keyOf (1, 74)), 0u);

    // Clearing all still saves a MIDI_MAPPINGS root, with no children.
    const auto saved = juce::parseXML (t.mappingsFile);
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getTagName(), "MIDI_MAPPINGS");
    EXPECT_EQ (saved->getNumChildElements(), 0) << "cleared: no MAPPING left";
}

TEST (MidiMappingsMenu, LearnSwitchStartsAfresh)
{
    Learning t;
    // Learning goes on, off and on again; every switch must clear the pending parameter, pending
    // key and status text.
    for (const auto on : { true, false, true })
    {
        t.learn.pendingParameter = 5;
        t.learn.pendingKey = 300;
        t.learn.statusText = "Mapped CC 1 (ch 1)";
        MidiMappingsMenu::setLearning (t.learn, on);
        EXPECT_EQ (t.learn.armed.load(), on);
        EXPECT_EQ (t.learn.pendingParameter.load(), -1);
        EXPECT_EQ (t.learn.pendingKey.load(), -1);
        EXPECT_TRUE (t.learn.statusText.isEmpty());
    }
}

TEST (MidiMappingsMenu, AnswersCountOnlyWhileThePanelLives)
{
    Learning t;
    t.learn.mappings = { { keyOf (1, 1), "gain" }, { keyOf (1, 2), "feedback" } };
    auto panel = std::make_unique<juce::Component>();

    // The mappings are listed when the menu opens; a later answer removes what was listed.
    const auto answer = MidiMappingsMenu::answerHandler (t.learn, *panel);
    t.learn.mappings[keyOf (1, 3)] = "algorithm";
    // Item 1 is CC 1 from that list. CC 3, added after the list was taken, stays, leaving two
    // mappings.
    answer (1);
    EXPECT_EQ (t.learn.mappings.count (keyOf (1, 1)), 0u);
    EXPECT_EQ (t.learn.mappings.size(), 2u);

    const auto late = MidiMappingsMenu::answerHandler (t.learn, *panel);
    // With the panel destroyed, a later answer, even clear all, must neither change the mappings
    // nor write the file.
    panel.reset();
    t.mappingsFile.deleteFile();
    late (MidiMappingsMenu::clearAllItemID);
    EXPECT_EQ (t.learn.mappings.size(), 2u);
    EXPECT_FALSE (t.mappingsFile.exists());

    // The menu itself opens (and may close at once when the test is not in front).
    juce::Component owner;
    juce::TextButton button;
    owner.setSize (200, 100);
    owner.addAndMakeVisible (button);
    button.setBounds (10, 10, 40, 20);
    MidiMappingsMenu::show (t.learn, button, owner);
    // Any answer from the dismissal arrives while messages are pumped, and it must leave both
    // mappings in place.
    juce::PopupMenu::dismissAllActiveMenus();
    paintertest::pumpMessages (50);
    EXPECT_EQ (t.learn.mappings.size(), 2u);
}
