#include "PainterTestSupport.h"
#include "WidgetTestSupport.h"
#include "WavetableFixtures.h"
#include "ProcessorHarness.h"
#include "editor/OperatorsDrawer.h"

using namespace wavetable_fixtures;
using dv::wavetable::TableRead;
using dv::wavetable::WavetableFrames;

namespace
{
    const juce::String notAudio = "This file isn't an audio file this plug-in can read (use WAV, AIFF or FLAC).";

    /** What an alert window on the desktop says. */
    struct Alert
    {
        juce::String title, text;
    };

    std::vector<juce::AlertWindow*> alertWindows()
    {
        std::vector<juce::AlertWindow*> found;
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* alert = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)))
                found.push_back (alert);
        return found;
    }

    /** The alerts on the desktop, which are then dismissed. An alert's text is
        the part of its accessible description after its title. */
    std::vector<Alert> takeAlerts()
    {
        paintertest::pumpMessages (10);
        std::vector<Alert> shown;
        for (auto* alert : alertWindows())
        {
            shown.push_back ({ alert->getName(), alert->getDescription().fromFirstOccurrenceOf (alert->getName() + ". ", false, false) });
            alert->exitModalState (0);
        }
        EXPECT_TRUE (paintertest::pumpMessagesUntil ([] { return alertWindows().empty(); }));
        return shown;
    }

    /** The drawer on a processor, as the panel builds it, with the user's files in a folder. */
    struct Import : ::testing::Test
    {
        Import()
        {
            drawer.setSize (1256, 292);
            drawer.setVisible (true);
        }

        ~Import() override
        {
            takeAlerts();
        }

        dv::wavetable::LoadedTables& tables() { return processor.userWavetables; }

        float wave (int slot)
        {
            return processor.parameterTree.getRawParameterValue ("op" + juce::String (slot + 1) + "wave")->load();
        }

        /** The slot's entry in the state tree, read back. */
        std::optional<WavetableFrames> entry (int slot)
        {
            for (const auto& child : processor.parameterTree.state.getChildWithName ("USER_WAVETABLES"))
                if (tables().slotOf (child) == slot)
                {
                    WavetableFrames frames;
                    if (tables().fromTree (child, frames))
                        return frames;
                }
            return std::nullopt;
        }

        juce::String userItem (int slot)
        {
            auto& box = drawer.strips[(size_t) slot]->wave;
            return box.getItemText (box.indexOfItemId (OperatorsDrawer::userItemId));
        }

        /** Imports a file into a slot as a LOAD would, and returns the lines written. */
        juce::StringArray load (int slot, const juce::File& file)
        {
            CapturedErrors errors;
            drawer.loadFile (slot, file);
            return errors.lines();
        }

        juce::SharedResourcePointer<ui::DefaultLookAndFeel> lookAndFeel;
        ProcessorHarness harness;
        KovraProcessor& processor = harness.processor;
        OperatorsDrawer drawer { processor };
        Folder folder;
    };

    /** Frames whose first sample is 0.5 and whose shape changes from frame to frame. */
    std::vector<float> storedFrames (int count)
    {
        std::vector<float> samples;
        for (int f = 0; f < count; ++f)
            for (int n = 0; n < 2048; ++n)
                samples.push_back (n == 0 ? 0.5f : 0.6f * (float) std::sin (twoPi * (f % 3 + 1) * n / 2048.0));
        return samples;
    }

    const juce::String described = "version=\"2\" name=\"Stored\" author=\"Ann\" frames=\"3\" source=\"desk\"";
}

//==============================================================================
// Every kind of file a user may load, into operator 3, as the user meets it: the
// slot, the wave parameter (one gesture on success), the menu's "User" entry,
// the alerts and the "Drelvane: " lines.
TEST_F (Import, FilesLoadByTheirKind)
{
    const auto stored = storedFrames (3);

    struct Case
    {
        const char* name;
        std::function<void (const juce::File&)> write;
        int kind;               // -1: refused
        int wave;               // the operator's wave afterwards
        int frames;             // of the slot's table; 0: the slot as it was
        juce::String tableName;
        int lines;
        juce::String alertTitle;
        juce::String alertPart;
    };

    const auto changeOneByte = [] (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        static_cast<char*> (bytes.getData())[bytes.getSize() - 3] ^= 0x10;
        file.replaceWithData (bytes.getData(), bytes.getSize());
    };

    const Case cases[] {
        { "plain.wav", [] (const juce::File& f) { writeWav (f, { sine (2048, 2048.0) }); },
          TableRead::audio, 32, 1, "plain", 0, {}, {} },
        { "prepared.wav", [&] (const juce::File& f) { describedTable (f, stored, described + " prepared=\"1\""); },
          TableRead::storedPrepared, 32, 3, "Stored", 0, {}, {} },
        { "sixteen.wav", [&] (const juce::File& f) { describedTable (f, stored, described); },
          TableRead::storedFrames, 32, 3, "Stored", 0, {}, {} },
        { "changed.wav", [&] (const juce::File& f) { describedTable (f, stored, described); changeOneByte (f); },
          TableRead::audio, 32, 3, "Stored", 1, "Wavetable loaded", "has been changed since it was saved" },
        { "many.wav", [&] (const juce::File& f) { describedTable (f, storedFrames (100), "version=\"2\""); },
          TableRead::audio, 32, 64, "many", 0, "Wavetable loaded", "\"many.wav\" has 100 frames; this instrument keeps 64, so it is thinned out evenly." },
        { "glass.wav", [&] (const juce::File& f) { describedTable (f, stored, described + " builtIn=\"Glass Bits\" builtInIndex=\"30\""); },
          TableRead::builtInReference, 30, 0, {}, 0, {}, {} },
        { "index 32.wav", [&] (const juce::File& f) { describedTable (f, stored, described + " builtIn=\"User\" builtInIndex=\"32\""); },
          TableRead::storedFrames, 32, 3, "Stored", 0, {}, {} },
        { "wrong name.wav", [&] (const juce::File& f) { describedTable (f, stored, described + " builtIn=\"Glass\" builtInIndex=\"30\""); },
          TableRead::storedFrames, 32, 3, "Stored", 0, {}, {} },
        { "no index.wav", [&] (const juce::File& f) { describedTable (f, stored, described + " builtIn=\"Glass Bits\""); },
          TableRead::storedFrames, 32, 3, "Stored", 0, {}, {} },
        { "version 1.wav", [&] (const juce::File& f) { describedTable (f, stored, "version=\"1\" name=\"Old\" prepared=\"1\""); },
          TableRead::audio, 32, 3, "Old", 0, {}, {} },
        { "notes.txt", [] (const juce::File& f) { f.replaceWithText ("not a wavetable"); },
          -1, 32, 0, {}, 1, "Couldn't Load Wavetable", notAudio },
        { "declared.wav", [&] (const juce::File& f)
          { writeRiff (f, { fmtChunk (3, 1, 32), textChunk ("dvwt", "<!DOCTYPE d><DrelvaneWavetable " + described + "/>"), floatData (stored) }); },
          TableRead::audio, 32, 3, "declared", 1, "Wavetable loaded",
          "\"declared.wav\" carries a description this instrument does not read (it has a document type declaration), so its samples are loaded as audio." },
        { "controls.wav", [&] (const juce::File& f)
          { describedTable (f, stored, "version=\"1\" name=\"Ta&#27;[31mble&#10;&#xFFFFFFFF;\" author=\"A&#9;nn\"", false); },
          TableRead::audio, 32, 3, "Ta[31mble", 0, {}, {} },
        { "esc\x1b" "name\n.wav", [] (const juce::File& f) { writeWav (f, { sine (2048, 2048.0) }); },
          TableRead::audio, 32, 1, "escname", 0, {}, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = folder.file (c.name);
        c.write (file);

        // Start each case from a table of its own on another wave, so that every
        // change shows.
        drawer.loadFile (2, [&] { const auto f = folder.file ("start.wav"); writeWav (f, { sine (4096, 512.0) }); return f; }());
        processor.parameterTree.getParameter ("op3wave")->setValueNotifyingHost (0.0f);
        drawer.update();
        takeAlerts();

        const auto* before = tables().owners[2].get();
        const auto count = tables().changeCount.load();
        const auto state = processor.parameterTree.copyState().toXmlString();

        uitest::GestureLog log (processor, { "op3wave" });
        const auto lines = load (2, file);
        const auto alerts = takeAlerts();

        ASSERT_EQ (lines.size(), c.lines) << lines.joinIntoString ("\n");
        for (const auto& line : lines)
            EXPECT_TRUE (line.startsWith ("Drelvane: ")) << line;

        ASSERT_EQ (alerts.size(), c.alertTitle.isEmpty() ? 0u : 1u);
        if (! alerts.empty())
        {
            EXPECT_EQ (alerts[0].title, c.alertTitle);
            EXPECT_TRUE (alerts[0].text.contains (c.alertPart)) << alerts[0].text;
        }

        EXPECT_EQ (wave (2), (float) (c.kind < 0 ? 0 : c.wave));

        if (c.kind < 0)
        {
            // Refused: the slot, the wave and the state tree stay as they were.
            EXPECT_EQ (log.shape ("op3wave"), "");
            EXPECT_EQ (tables().owners[2].get(), before);
            EXPECT_EQ (tables().changeCount.load(), count);
            EXPECT_EQ (processor.parameterTree.copyState().toXmlString(), state);
            EXPECT_EQ (lines[0], "Drelvane: couldn't load \"notes.txt\" as a wavetable: " + notAudio);
            continue;
        }

        EXPECT_EQ (log.shape ("op3wave"), "begin value end") << "one gesture";
        EXPECT_EQ (tables().lastStatus, c.kind);
        EXPECT_EQ (tables().lastNotice.isEmpty(), c.alertPart.isEmpty());
        if (c.lines > 0)
        {
            EXPECT_EQ (lines[0], "Drelvane: " + tables().lastNotice);
        }

        if (c.frames == 0)
        {
            EXPECT_EQ (tables().lastBuiltIn, 30);
            EXPECT_EQ (tables().owners[2].get(), before) << "a built-in reference loads nothing";
            EXPECT_EQ (tables().changeCount.load(), count);
            continue;
        }

        // The slot plays the new table, its entry holds the frames, and the menu
        // names it.
        ASSERT_NE (tables().owners[2], nullptr);
        EXPECT_EQ (tables().get (2), tables().owners[2].get());
        EXPECT_EQ (tables().owners[2]->frames, c.frames);
        EXPECT_EQ (tables().owners[2]->name, c.tableName);
        EXPECT_EQ (userItem (2), "User: " + c.tableName);

        const auto saved = entry (2);
        ASSERT_TRUE (saved.has_value());
        EXPECT_EQ (saved->frames, c.frames);
        if (c.kind == TableRead::storedPrepared)
        {
            EXPECT_EQ (saved->prepared, stored) << "prepared frames exactly as stored";
            const auto* row = tables().owners[2]->getRow (1, 0);
            EXPECT_TRUE (std::equal (row, row + 2048, stored.begin() + 2048)) << "and played as stored";
        }
        if (c.kind == TableRead::storedFrames)
        {
            EXPECT_EQ (saved->data[0], 16384) << "0.5 as 16 bits, rounded half to even";
            EXPECT_EQ (saved->data[2048 + 100], (int16_t) std::nearbyint (stored[2048 + 100] * 32767.0));
        }
        if (c.tableName == "Ta[31mble")
        {
            EXPECT_EQ (saved->author, "Ann") << "no control characters in what is stored";
        }
        if (c.tableName == "Stored")
        {
            EXPECT_EQ (saved->author, "Ann");
            EXPECT_EQ (saved->details["source"], "desk");
            EXPECT_FALSE (saved->details.containsKey ("frames"));
        }
    }

    // An operator that does not exist gets nothing, and nothing else changes.
    const auto state = processor.parameterTree.copyState().toXmlString();
    for (int slot : { -1, 7 })
        EXPECT_EQ (load (slot, folder.file ("plain.wav")).size(), 0);
    EXPECT_EQ (processor.parameterTree.copyState().toXmlString(), state);

    // A table without a name leaves the entry "User"; a slot whose operator plays
    // "User" shows the new text at once.
    processor.parameterTree.getParameter ("op3wave")->setValueNotifyingHost (processor.parameterTree.getParameter ("op3wave")->convertTo0to1 (32.0f));
    WavetableFrames nameless;
    nameless.frames = 1;
    nameless.data.assign (2048, 0);
    for (int n = 0; n < 2048; ++n)
        nameless.data[(size_t) n] = (int16_t) std::lround (32767.0 * std::sin (twoPi * n / 2048.0));
    tables().set (2, nameless, true);
    drawer.update();
    EXPECT_EQ (userItem (2), "User");
    EXPECT_EQ (drawer.strips[2]->wave.getText(), "User");
}

// A file the instrument wrote, with frames up to the slots' limit, comes back
// exactly as stored, says nothing, and keeps every frame through a save and a
// restore; one frame more and it is thinned to the limit, with the notice.
TEST_F (Import, StoredFramesUpToTheSlotsLimitComeBackAsStored)
{
    ASSERT_EQ (tables().config.maxFrames, 64);

    const struct
    {
        int frames;
        bool asStored;
    } cases[] { { 63, true }, { 64, true }, { 65, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.frames) + " frames");
        const auto stored = storedFrames (c.frames);
        const auto file = folder.file (juce::String (c.frames) + " frames.wav");
        describedTable (file, stored, "version=\"2\" prepared=\"1\"");

        const auto lines = load (1, file);
        const auto alerts = takeAlerts();
        EXPECT_EQ (lines.size(), 0) << lines.joinIntoString ("\n");
        ASSERT_NE (tables().owners[1], nullptr);
        const auto& table = *tables().owners[1];

        if (! c.asStored)
        {
            const juce::String notice = "\"65 frames.wav\" has 65 frames; this instrument keeps 64, so it is thinned out evenly.";
            EXPECT_EQ (tables().lastStatus, TableRead::audio);
            EXPECT_EQ (tables().lastNotice, notice);
            ASSERT_EQ (alerts.size(), 1u);
            EXPECT_EQ (alerts[0].title, "Wavetable loaded");
            EXPECT_EQ (alerts[0].text, notice);
            EXPECT_EQ (table.frames, 64);
            continue;
        }

        EXPECT_EQ (tables().lastStatus, TableRead::storedPrepared);
        EXPECT_EQ (tables().lastNotice, juce::String());
        EXPECT_EQ (alerts.size(), 0u);

        // Every frame plays as stored, the last one included.
        const auto playsAsStored = [&stored, &c] (const dv::wavetable::Wavetable& t)
        {
            if (t.frames != c.frames)
                return juce::String ("frames: ") + juce::String (t.frames);
            for (int f = 0; f < c.frames; ++f)
                if (! std::equal (t.getRow (f, 0), t.getRow (f, 0) + 2048, stored.begin() + f * 2048))
                    return "frame " + juce::String (f) + " differs";
            return juce::String();
        };
        EXPECT_EQ (playsAsStored (table), juce::String());

        const auto saved = entry (1);
        ASSERT_TRUE (saved.has_value());
        EXPECT_EQ (saved->frames, c.frames);
        EXPECT_TRUE (saved->prepared == stored);

        // Saved with the plug-in state and restored elsewhere, all the frames come back.
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        ProcessorHarness other;
        other.processor.setStateInformation (state.getData(), (int) state.getSize());
        ASSERT_NE (other.processor.userWavetables.owners[1], nullptr);
        EXPECT_EQ (playsAsStored (*other.processor.userWavetables.owners[1]), juce::String());
    }
}

TEST_F (Import, NoticesCanGoElsewhereThanAnAlert)
{
    juce::StringArray heard;
    ui::importReportShown() = [&] (const juce::String& notice) { heard.add (notice); };

    const auto file = folder.file ("many.wav");
    describedTable (file, storedFrames (70), "version=\"2\"");
    load (4, file);
    ui::importReportShown() = nullptr;

    EXPECT_TRUE (takeAlerts().empty());
    ASSERT_EQ (heard.size(), 1);
    EXPECT_EQ (heard[0], "\"many.wav\" has 70 frames; this instrument keeps 64, so it is thinned out evenly.");
    EXPECT_EQ (tables().owners[4]->frames, 64);
}

//==============================================================================
// Files made to hurt: lying sizes, cut chunks, a description nested deep enough
// to exhaust the stack of a recursive parser. None crashes; each gives at most
// one alert and one line, and a file that loads gives a table that plays.
TEST_F (Import, HostileFilesGiveAtMostOneAlertAndOneLine)
{
    const auto cycle = sine (2048, 2048.0);
    const auto frames = storedFrames (2);
    const auto print = dv::wavetable::fingerprintOf (floatData (frames).data.getData(), frames.size() * 4);
    const auto description = [&] (const juce::String& more)
    {
        return textChunk ("dvwt", "<DrelvaneWavetable version=\"2\" fingerprint=\"" + print + "\" " + more + "/>");
    };

    juce::String nested = "<DrelvaneWavetable version=\"1\" name=\"Deep\">";
    nested << juce::String::repeatedString ("<a>", (65535 - nested.length()) / 3);

    struct Case
    {
        const char* name;
        std::vector<Chunk> chunks;
        std::function<void (juce::MemoryBlock&)> damage;
    };

    const Case cases[] {
        { "a chunk of nearly 4 GB before the rest", { { "junk", juce::MemoryBlock (8), 0xFFFFFFF8ll }, fmtChunk (3, 1, 32), floatData (cycle) }, {} },
        { "a description of nearly 4 GB", { fmtChunk (3, 1, 32), { "dvwt", juce::MemoryBlock (8), 0xFFFFFFFFll }, floatData (cycle) }, {} },
        { "described data of nearly 4 GB", { fmtChunk (3, 1, 32), description ({}), { "data", floatData (frames).data, 0xFFFFE000ll } }, {} },
        { "empty described data", { fmtChunk (3, 1, 32), description ("prepared=\"1\""), { "data", {} } }, {} },
        { "a description cut by the end of the file", { fmtChunk (3, 1, 32), floatData (cycle), description ("name=\"Cut\"") },
          [] (juce::MemoryBlock& b) { b.setSize (b.getSize() - 40); } },
        { "no WAVE", { fmtChunk (3, 1, 32), floatData (cycle) },
          [] (juce::MemoryBlock& b) { static_cast<char*> (b.getData())[11] = 'X'; } },
        { "a description nested 21,000 deep", { fmtChunk (3, 1, 32), textChunk ("dvwt", nested), floatData (cycle) }, {} },
        { "only a header", {}, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = folder.file ("hostile.wav");
        writeRiff (file, c.chunks);
        if (c.damage)
        {
            juce::MemoryBlock bytes;
            file.loadFileAsData (bytes);
            c.damage (bytes);
            file.replaceWithData (bytes.getData(), bytes.getSize());
        }

        const auto lines = load (1, file);
        const auto alerts = takeAlerts();
        EXPECT_LE (lines.size(), 1) << lines.joinIntoString ("\n");
        EXPECT_LE (alerts.size(), 1u);

        const auto* table = tables().get (1);
        for (auto v : table->samples)
            ASSERT_TRUE (std::isfinite (v));
    }

    // The deep description is read for its attributes alone.
    const auto deep = folder.file ("deep.wav");
    writeRiff (deep, { fmtChunk (3, 1, 32), textChunk ("dvwt", nested), floatData (cycle) });
    EXPECT_EQ (dv::wavetable::readTableInfo (deep).name, "Deep");
}

//==============================================================================
// A note sounding on the operator while its table is replaced, by one whose
// stored samples include values that are not numbers: the audio stays finite.
TEST_F (Import, ANoteHeldThroughAnImportStaysFinite)
{
    auto set = [&] (const char* id, float plainValue)
    {
        auto* p = processor.parameterTree.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
    };
    set ("algorithm", 0.0f);   // operator 1 is the carrier
    set ("op1wave", 32.0f);

    juce::MidiBuffer on;
    on.addEvent (juce::MidiMessage::noteOn (1, 60, 0.9f), 0);
    harness.run (512, on);

    auto poisoned = storedFrames (2);
    poisoned[100] = std::numeric_limits<float>::quiet_NaN();
    poisoned[2048 + 7] = std::numeric_limits<float>::infinity();
    const auto file = folder.file ("poisoned.wav");
    describedTable (file, poisoned, "version=\"2\" prepared=\"1\"");

    double energy = 0.0;
    for (int block = 0; block < 40; ++block)
    {
        if (block == 10)
        {
            load (0, file);
            ASSERT_EQ (tables().lastStatus, TableRead::storedPrepared);
        }

        const auto& out = harness.run (512);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
            {
                const auto v = out.getSample (ch, i);
                ASSERT_TRUE (std::isfinite (v)) << "block " << block;
                energy += (double) v * v;
            }
    }
    EXPECT_GT (energy, 1.0) << "the note sounds throughout";
}

//==============================================================================
// LOAD as the user works it, with the framework's own file dialog: the chooser
// opens in the last folder, a chosen file is imported, cancelling changes
// nothing, and a file from elsewhere moves every operator's next chooser there.
TEST_F (Import, ChooserImportsTheChosenFile)
{
    if (juce::FileChooser::isPlatformDialogAvailable())
        GTEST_SKIP() << "zenity or kdialog would answer instead of the framework's dialog";

    TemporaryHome home;
    const auto music = home.folder.getChildFile ("Music");
    ASSERT_TRUE (music.createDirectory());
    writeWav (music.getChildFile ("Bells.wav"), { sine (2048, 1024.0) });
    TemporaryFolder elsewhere ("kovra-elsewhere");
    writeWav (elsewhere.file ("Reed.wav"), { sine (2048, 2048.0) });

    const auto openDialog = [] () -> juce::FileChooserDialogBox*
    {
        juce::FileChooserDialogBox* found = nullptr;
        paintertest::pumpMessagesUntil ([&]
        {
            auto& desktop = juce::Desktop::getInstance();
            for (int i = 0; i < desktop.getNumComponents(); ++i)
                if (auto* box = dynamic_cast<juce::FileChooserDialogBox*> (desktop.getComponent (i)))
                    found = box;
            return found != nullptr;
        });
        return found;
    };

    const auto browserOf = [] (juce::Component& box)
    {
        std::function<juce::FileBrowserComponent* (juce::Component&)> find = [&] (juce::Component& c) -> juce::FileBrowserComponent*
        {
            if (auto* b = dynamic_cast<juce::FileBrowserComponent*> (&c))
                return b;
            for (auto* child : c.getChildren())
                if (auto* b = find (*child))
                    return b;
            return nullptr;
        };
        return find (box);
    };

    /** Opens operator `slot`'s chooser, checks where it stands, and answers it. */
    const auto choose = [&] (int slot, const juce::File& expectedFolder, const juce::String& fileName)
    {
        drawer.strips[(size_t) slot]->load.triggerClick();
        auto* box = openDialog();
        if (box == nullptr)
        {
            ADD_FAILURE() << "no chooser opened";
            return;
        }
        EXPECT_EQ (box->getName(), "Load a wavetable into operator " + juce::String (slot + 1));
        auto* browser = browserOf (*box);
        ASSERT_NE (browser, nullptr);
        EXPECT_EQ (browser->getRoot(), expectedFolder);

        const auto count = tables().changeCount.load();
        if (fileName.isNotEmpty())
            browser->setFileName (fileName);
        box->exitModalState (fileName.isNotEmpty() ? 1 : 0);

        paintertest::pumpMessagesUntil ([&] { return tables().changeCount.load() != count; }, fileName.isNotEmpty() ? 5000 : 200);
        paintertest::pumpMessages (20);
    };

    choose (2, music, "Bells.wav");
    ASSERT_NE (tables().owners[2], nullptr);
    EXPECT_EQ (tables().owners[2]->name, "Bells");
    EXPECT_EQ (wave (2), 32.0f);

    // Cancelled: nothing changes, and the next chooser still opens in the music folder.
    const auto count = tables().changeCount.load();
    choose (0, music, {});
    EXPECT_EQ (tables().changeCount.load(), count);
    EXPECT_EQ (tables().owners[0].get(), nullptr);
    EXPECT_EQ (wave (0), 0.0f);

    // A file from another folder: imported, and every operator's chooser opens there next.
    choose (4, music, elsewhere.file ("Reed.wav").getFullPathName());
    ASSERT_NE (tables().owners[4], nullptr);
    EXPECT_EQ (tables().owners[4]->name, "Reed");
    choose (6, elsewhere.folder, {});

    // A folder that has gone opens the home folder.
    elsewhere.folder.deleteRecursively();
    choose (1, home.folder, {});
    EXPECT_TRUE (takeAlerts().empty());
}
