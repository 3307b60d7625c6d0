/*
 * Tests the hooks a processor gives its preset store: which parameter ids presets carry, and the
 * "extras" tree that carries user wavetables and the recorded joystick gesture beside the
 * parameters. Helpers build a band-limited wave, point an operator's wave parameter at a table
 * index, and fill the recorder with a known gesture. They also call the store's saveExtras and
 * loadExtras hooks directly. The tests save extras, change the state, load them back and compare.
 * The last test takes one table through a real preset file, from a writer processor to a reader.
 */
#include <gtest/gtest.h>
#include "processor/KovraProcessor.h"
#include "TemporaryHome.h"

#include <cstdlib>

using dv::wavetable::WavetableFrames;

namespace
{
    // Builds a single-frame table of 2048 samples from the first harmonics of a sawtooth series,
    // weighting harmonic k by 1/k and scaling the sum by 16000. With one harmonic, sample 512 is
    // 16000·sin(π/2) = 16000. Different harmonic counts give different sample rows, which the
    // tests use to tell tables apart.
    WavetableFrames saw (int harmonics, const juce::String& name)
    {
        WavetableFrames frames;
        frames.name = name;
        frames.frames = 1;
        for (int n = 0; n < 2048; ++n)
        {
            double x = 0.0;
            for (int k = 1; k <= harmonics; ++k)
                x += std::sin (2.0 * M_PI * k * n / 2048.0) / k;
            // The sum is rounded to the nearest integer before narrowing to 16 bits; for the
            // harmonic counts used here the peak stays inside the 16-bit range.
            frames.data.push_back ((int16_t) std::lround (16000.0 * x));
        }
        return frames;
    }

    void setWave (KovraProcessor& p, int op, int index)
    {
        // The id is built as "op" plus the number plus "wave", so operator numbers here are the
        // 1-based ones used in parameter ids.
        auto* parameter = p.parameterTree.getParameter ("op" + juce::String (op) + "wave");
        // Converting the plain index through the parameter's own range first makes the plain value
        // that lands equal the index. Setting it with notification lets listeners see the change
        // as they would see host automation.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) index));
    }

    void recordGesture (dv::JoystickRecorder& recorder, int count)
    {
        // Point i sits at time 0.01·i, with a sine-shaped second coordinate and a fixed third.
        // Recordings of different counts therefore differ in both length and points. Writes go
        // straight into points, so count must fit the recorder's array.
        for (int i = 0; i < count; ++i)
            recorder.points[(size_t) i] = { 0.01f * (float) i, std::sin (0.1f * (float) i), -0.5f };
        // The count is set after the points, so it only covers entries already written.
        recorder.pointCount = count;
        // For example, 50 points give 0.01f·50 computed in float and then widened to double.
        recorder.length = (double) (0.01f * (float) count);   // the recorder keeps its length at single precision
    }

    // These reach the store config's extras hooks directly, with no preset file involved.
    juce::ValueTree saveExtras (KovraProcessor& p)     { return p.presetManager.config.saveExtras(); }
    void loadExtras (KovraProcessor& p, const juce::ValueTree& t)   { p.presetManager.config.loadExtras (t); }

    /** A slot entry as extras carry it, with "op" as given (absent for null). */
    juce::ValueTree userWave (const char* op, const juce::ValueTree& entry)
    {
        // Starts from every property of the given entry, so the table's name and data come along;
        // only "op" is replaced or removed.
        juce::ValueTree wave ("USERWAVE");
        wave.copyPropertiesFrom (entry, nullptr);
        if (op == nullptr)
            wave.removeProperty ("op", nullptr);
        else
            wave.setProperty ("op", juce::String (op), nullptr);
        return wave;
    }
}

// Ids match exactly and with case: "MPE" and "mpeBend" are carried although they resemble the
// three left out, and an empty id is carried too.
TEST (PresetHooks, PresetsCarryEveryParameterButQualityAndMpe)
{
    KovraProcessor p;
    const auto& includes = p.presetManager.config.includes;

    const std::pair<const char*, bool> cases[] {
        { "quality", false }, { "mpe", false }, { "mpeBendRange", false },
        { "MPE", true }, { "mpeBend", true }, { "mod_vel_volume", true }, { "op1wave", true }, { "", true },
    };
    for (const auto& [id, carried] : cases)
        EXPECT_EQ (includes (id), carried) << id;

    // Besides the includes hook, the config names the file's root tag, the format version and the
    // category list.
    EXPECT_EQ (p.presetManager.config.rootTag, "KovraPreset");
    EXPECT_EQ (p.presetManager.config.version, 2);
    EXPECT_EQ ((int) p.presetManager.config.categories.size(), 10);
    EXPECT_EQ (p.presetManager.config.categories.back().label, "Winds and strings");

    const dv::wavetable::LoadedTables& tables = p.userWavetables;
    // Seven slots means valid slot numbers run from 0 to 6, which the slot-range test below relies
    // on.
    EXPECT_EQ (tables.config.slotCount, 7);
    EXPECT_EQ (tables.config.maxFrames, 64);
    EXPECT_EQ (tables.config.treeType.toString(), "USER_WAVETABLES");
    EXPECT_EQ (tables.config.entryType.toString(), "TABLE");
    EXPECT_EQ (tables.config.presetTag, "USERWAVE");
    EXPECT_EQ (tables.config.slotProperty, "op");
}

TEST (PresetHooks, ExtrasHoldThePlayedTablesAndTheGesture)
{
    KovraProcessor p;

    // With no user table and no gesture, the extras tree has its type but no children.
    auto empty = saveExtras (p);
    EXPECT_EQ (empty.getType().toString(), "EXTRAS");
    EXPECT_EQ (empty.getNumChildren(), 0);

    // Operator 3 plays its loaded table; operator 5 has one but plays table 7.
    p.userWavetables.set (2, saw (20, "three"), true);
    p.userWavetables.set (4, saw (5, "five"), true);
    setWave (p, 3, 32);
    setWave (p, 5, 7);
    recordGesture (p.joystickRecorder, 50);

    const auto extras = saveExtras (p);
    // Only a table its operator plays is saved, so slot 4 is left out. That leaves two children:
    // the one table, then the gesture.
    ASSERT_EQ (extras.getNumChildren(), 2);
    const auto wave = extras.getChild (0);
    EXPECT_EQ (wave.getType().toString(), "USERWAVE");
    EXPECT_EQ (wave["op"].toString(), "2");
    EXPECT_TRUE (wave["op"].isString()) << "every property goes as text";
    EXPECT_EQ (wave["name"].toString(), "three");
    EXPECT_EQ (extras.getChild (1).getType().toString(), "JOYSTICK_MOTION");

    // A different state, then the extras back: the table and the gesture return.
    const auto* played = p.userWavetables.get (2);
    // The samples are copied by value, so the comparison after loading does not depend on the
    // table object that the next set replaces.
    const std::vector<float> rows (played->samples);
    const auto gesture = p.joystickRecorder.toValueTree();

    p.userWavetables.set (2, saw (3, "other"), true);
    recordGesture (p.joystickRecorder, 7);
    // Read after this test's own changes, so the difference seen later measures the load alone.
    const auto changes = p.userWavetables.changeCount.load();

    loadExtras (p, extras);
    // Each table loaded from the extras raises the change count by one.
    EXPECT_EQ (p.userWavetables.changeCount.load(), changes + 1) << "one table in the extras";
    EXPECT_EQ (p.userWavetables.get (2)->name, "three");
    EXPECT_EQ (p.userWavetables.get (2)->samples, rows);
    EXPECT_EQ (p.userWavetables.get (4)->name, "five") << "a slot the extras do not name keeps its table";
    EXPECT_TRUE (p.joystickRecorder.toValueTree().isEquivalentTo (gesture));

    // The slot's entry in the state was rewritten with the table.
    const auto list = p.parameterTree.state.getChildWithName ("USER_WAVETABLES");
    // Loading must rewrite the slot's entry in the state rather than add a second one, so exactly
    // one entry with op 2 may be found.
    int entriesForSlot = 0;
    for (const auto& entry : list)
        if ((int) entry["op"] == 2)
        {
            ++entriesForSlot;
            EXPECT_EQ (entry["name"].toString(), "three");
        }
    EXPECT_EQ (entriesForSlot, 1);

    // Extras without a gesture, and no extras at all, clear the recorder.
    for (const auto& tree : { juce::ValueTree ("EXTRAS"), juce::ValueTree() })
    {
        // A gesture is recorded first in each round, so that the clearing can be seen.
        recordGesture (p.joystickRecorder, 30);
        loadExtras (p, tree);
        EXPECT_EQ (p.joystickRecorder.pointCount.load(), 0);
        EXPECT_FALSE (p.joystickRecorder.toValueTree().isValid());
    }
}

TEST (PresetHooks, OnlyEntriesNamingASlotLoad)
{
    KovraProcessor p;
    // The state's wavetable list holds only this entry, so child 0 is slot 3's and serves as a
    // template carrying real table data.
    p.userWavetables.set (3, saw (9, "source"), true);
    const auto entry = p.parameterTree.state.getChildWithName ("USER_WAVETABLES").getChild (0);
    // Kept to show at the end that slot 3 itself is untouched: the very same table object, not a
    // reload.
    const auto* before = p.userWavetables.get (3);

    juce::ValueTree extras ("EXTRAS");
    // Slots 0 and 6 load; a slot out of range, text without a leading number
    // (it would read as 0) and no "op" at all are skipped, as is damaged data.
    for (const char* op : { "0", "6", "7", "-1", "abc", "", " x2", (const char*) nullptr })
        extras.appendChild (userWave (op, entry), nullptr);
    // Op 1 is a valid slot, but its data text is replaced with one the loader refuses, so slot 1
    // must keep its built-in table.
    auto damaged = userWave ("1", entry);
    damaged.setProperty ("data", "12.abc", nullptr);
    extras.appendChild (damaged, nullptr);
    auto lowerCase = userWave ("5", entry);
    lowerCase.setProperty ("name", "lower", nullptr);
    extras.appendChild (lowerCase, nullptr);

    // Three of these entries are expected to load.
    const auto changes = p.userWavetables.changeCount.load();
    auto xml = extras.createXml();
    // The last child, slot 5's entry, gets a lower-case tag through the XML form. Slot 5 loading
    // anyway shows the tag is matched without regard to case.
    xml->getChildElement (xml->getNumChildElements() - 1)->setTagName ("userwave");
    loadExtras (p, juce::ValueTree::fromXml (*xml));

    EXPECT_EQ (p.userWavetables.changeCount.load(), changes + 3) << "slots 0, 6 and 5 (its tag in other letters)";
    for (int slot : { 0, 6, 5 })
    {
        // Each loaded slot owns a table whose samples equal the template's.
        ASSERT_NE (p.userWavetables.owners[(size_t) slot], nullptr) << slot;
        EXPECT_EQ (p.userWavetables.get (slot)->samples, before->samples) << slot;
    }
    EXPECT_EQ (p.userWavetables.get (5)->name, "lower");
    // A null owner means the slot holds no user table.
    for (int slot : { 1, 2, 4 })
        EXPECT_EQ (p.userWavetables.owners[(size_t) slot].get(), nullptr) << "slot " << slot << " kept the built-in table";
    EXPECT_EQ (p.userWavetables.get (3), before);
}

TEST (PresetHooks, AUserPresetFileBringsItsTableThroughTheStore)
{
    // The preset folder under a home of the test's own.
    TemporaryHome home;
    {
        // The writer lives inside the temporary home's scope, so its files land in that home.
        KovraProcessor writer;
        // Slot 0 belongs to operator 1, whose wave parameter is set to 32 next; the written file
        // must contain a USERWAVE element.
        writer.userWavetables.set (0, saw (12, "from a file"), true);
        setWave (writer, 1, 32);
        recordGesture (writer.joystickRecorder, 40);

        // Written by the store's writer, which the panel's save commands call.
        ASSERT_TRUE (writer.presetManager.savePreset ("With Table", "keys"));
        // The file takes the preset name plus the ".kovra" extension, inside the user preset
        // folder under the home.
        const auto file = home.file ("Library/Audio/Presets/Drelvane/Kovra FM-1/With Table.kovra");
        ASSERT_TRUE (file.existsAsFile());
        ASSERT_TRUE (file.loadFileAsString().contains ("<USERWAVE"));

        // Built after the save, so its store lists the new file as it is constructed.
        KovraProcessor reader;
        auto& store = reader.presetManager;
        ASSERT_EQ (store.userFiles.size(), 1);
        // User presets are indexed after the factory bank, so index factory.size() is the first
        // user file, and here the only one.
        store.loadPreset ((int) store.factory.size());

        EXPECT_EQ (reader.userWavetables.get (0)->name, "from a file");
        EXPECT_EQ (reader.userWavetables.get (0)->samples, writer.userWavetables.get (0)->samples);
        // The wave parameter comes back at 32 together with its table, so both parts of the preset
        // arrive.
        EXPECT_EQ (reader.parameterTree.getRawParameterValue ("op1wave")->load(), 32.0f);
        EXPECT_TRUE (reader.joystickRecorder.toValueTree().isEquivalentTo (writer.joystickRecorder.toValueTree()));
    }
}
