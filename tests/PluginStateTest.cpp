/*
 * Tests how the processor saves its state and restores it, using GoogleTest. Each test gets a
 * state block, either from getStateInformation or built by hand with stateBlock and param, and
 * feeds it to setStateInformation. It then checks the processor's fields, the report lines that
 * CapturedErrors collects, and what a second save writes. Snapshot records everything a restore
 * can change, so that a refused or round-tripped restore can be shown to leave no difference.
 * BusyProcessor provides a processor set away from its defaults, so that a restore that wrongly
 * resets something shows up.
 */
#include <gtest/gtest.h>
#include "processor/KovraProcessor.h"
#include "ExactValues.h"
#include "ProcessorHarness.h"
#include "TemporaryHome.h"

#include <cmath>
#include <cstring>
#include <thread>

namespace
{
    // The number of parameters the processor exposes. The tests check that exactly this many PARAM
    // children are saved and read back.
    constexpr int parameterCount = 2666;
    // The start of the single line a refused restore writes. The fuzz test searches for it to tell
    // a refused block from a taken one.
    const char* const rejected = "Drelvane: a saved state cannot be restored: ";

    juce::MemoryBlock save (KovraProcessor& processor)
    {
        // A fresh block, so that nothing already in it mixes with what getStateInformation writes.
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    void restore (KovraProcessor& processor, const juce::MemoryBlock& block)
    {
        // setStateInformation takes an int size, so the block's size_t length is narrowed here.
        processor.setStateInformation (block.getData(), (int) block.getSize());
    }

    /** A state block with the given root attributes and children. */
    juce::MemoryBlock stateBlock (const juce::String& children, const juce::String& attributes = {})
    {
        // Attributes are pasted in unescaped, so callers pass ready-quoted name="value" pairs. An
        // empty string leaves only the space after the root name. wrappedState adds the binary
        // header that getStateInformation writes, so the block takes the same path as a saved one.
        return wrappedState ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <KovraFM1 " + attributes + ">" + children + "</KovraFM1>");
    }

    juce::String param (const juce::String& id, const juce::String& value)
    {
        // The id and value go into the XML unescaped, so callers may pass character references
        // such as &#10;, which the parser turns into characters.
        return "<PARAM id=\"" + id + "\" value=\"" + value + "\"/>";
    }

    float raw (KovraProcessor& p, const juce::String& id)
    {
        // Reads the parameter's value in its own units, for example -30 for gain, not its 0..1
        // form. The ID must exist, because the returned pointer is dereferenced straight away.
        return p.parameterTree.getRawParameterValue (id)->load();
    }

    juce::RangedAudioParameter& parameter (KovraProcessor& p, int index)
    {
        // Relies on every parameter at the index being a RangedAudioParameter. The index runs from
        // 0 to getParameters().size() - 1.
        return *dynamic_cast<juce::RangedAudioParameter*> (p.getParameters()[index]);
    }

    std::unique_ptr<juce::XmlElement> savedXml (KovraProcessor& processor)
    {
        const auto block = save (processor);
        // Returns null when the block is not a readable binary XML state. Callers assert non-null
        // before using it.
        return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    }

    /** A user table of sine cycles: frame f holds harmonic f + 1. */
    dv::wavetable::WavetableFrames cycles (int count, const juce::String& name)
    {
        // data holds count * 2048 int16 samples, with frame f starting at sample f * 2048.
        dv::wavetable::WavetableFrames frames;
        frames.name = name;
        frames.frames = count;
        // Sample n of frame f is round(32767 sin(2π(f+1)n/2048)). For example, f = 0 and n = 512
        // is a quarter cycle and gives 32767, while frame 1 reaches that peak at n = 256.
        for (int f = 0; f < count; ++f)
            for (int n = 0; n < 2048; ++n)
                frames.data.push_back ((int16_t) std::lround (32767.0 * std::sin (2.0 * M_PI * (f + 1) * n / 2048.0)));
        return frames;
    }

    /** A table's name, size and a hash of its samples. */
    juce::String describe (const dv::wavetable::Wavetable& table)
    {
        // FNV-1a over each sample's bit pattern. Two tables then describe alike only when the
        // name, the sample count and, barring collisions, every sample bit match. This keeps
        // Snapshot's table entries short strings.
        uint32_t hash = 2166136261u;
        for (const auto sample : table.samples)
            hash = (hash ^ bitsOf (sample)) * 16777619u;
        return table.name + " " + juce::String ((int) table.samples.size()) + " " + juce::String::toHexString ((int) hash);
    }

    /** A short gesture of a few points, as a recorder tree. */
    juce::ValueTree gestureTree (float x, bool playing = false)
    {
        // The recorder's own tree type, so that fromValueTree accepts it.
        juce::ValueTree tree (dv::JoystickRecorder::treeType);
        juce::MemoryBlock data;
        // Eight points of three floats, each appended as 4 raw bytes: 0.01 * i, x and -x * i / 8.
        // For example, x = 0.5 and i = 4 gives (0.04, 0.5, -0.25).
        for (int i = 0; i < 8; ++i)
            for (float v : { 0.01f * (float) i, x, -x * (float) i / 8.0f })
                data.append (&v, 4);
        // The last point's first value is 0.07, and the length is set one step past it, at 0.08.
        tree.setProperty ("length", 0.08, nullptr);
        tree.setProperty ("playing", playing, nullptr);
        // The float bytes are stored base64 encoded as a string property.
        tree.setProperty ("data", data.toBase64Encoding(), nullptr);
        return tree;
    }

    /** Everything a restore can change. */
    struct Snapshot
    {
        // Records, for each parameter in index order, a pair of bit patterns: the raw value in its
        // own units and the host's 0..1 value. Bits rather than floats are compared, so a -0 or a
        // nearby rounding counts as a change.
        explicit Snapshot (KovraProcessor& p)
        {
            for (int i = 0; i < p.getParameters().size(); ++i)
            {
                auto& ranged = parameter (p, i);
                values.push_back ({ bitsOf (raw (p, ranged.paramID)), bitsOf (ranged.getValue()) });
            }

            // seedChanges and gestureRevision are counters. Tests that restore between two
            // snapshots copy them across, because a restore moves them on.
            seed = p.projectSeed.load();
            seedChanges = p.projectSeedChanges.load();
            scale = bitsOf (p.uiScale.load());
            tab = p.uiDrawerTab;
            page = p.uiModulationPage;
            perform = p.uiPerform;
            presetName = p.presetManager.currentName;
            presetIndex = p.presetManager.current;
            category = p.presetManager.currentCategory;
            unheld = p.presetManager.unheld;
            mappings = p.midiLearn.mappings;
            // Seven user slots are read. get returns the built-in table for an empty slot, so
            // describe always has a table to read.
            for (int slot = 0; slot < 7; ++slot)
                tables.push_back (describe (*p.userWavetables.get (slot)));
            tableChanges = p.userWavetables.changeCount.load();
            // The gesture is kept as XML text, so one string comparison covers every point and
            // property.
            gesture = p.joystickRecorder.toValueTree().toXmlString();
            gestureRevision = p.joystickRecorder.revision.load();
        }

        /** The first difference, or an empty string. */
        std::string differenceFrom (const Snapshot& o, KovraProcessor& p) const
        {
            // Parameters are checked first, in index order, so the first mismatched one is named
            // by its ID. This assumes both snapshots come from processors with the same parameter
            // count.
            for (size_t i = 0; i < values.size(); ++i)
                if (values[i] != o.values[i])
                    return "parameter " + parameter (p, (int) i).paramID.toStdString();

            // Each pair holds whether a group matches, and the name reported for it. Groups are
            // checked in this order after the parameters.
            const std::pair<bool, const char*> others[] {
                { seed == o.seed && seedChanges == o.seedChanges, "seed" },
                { scale == o.scale && tab == o.tab && page == o.page && perform == o.perform, "interface" },
                { presetName == o.presetName && presetIndex == o.presetIndex && category == o.category, "preset" },
                { unheld == o.unheld, "unheld list" },
                { mappings == o.mappings, "MIDI mappings" },
                { tables == o.tables && tableChanges == o.tableChanges, "user wavetables" },
                { gesture == o.gesture && gestureRevision == o.gestureRevision, "gesture" },
            };

            for (const auto& [same, what] : others)
                if (! same)
                    return what;
            // An empty string means no difference, which the tests compare against with EXPECT_EQ.
            return {};
        }

        // One (raw bits, 0..1 bits) pair per parameter, indexed like getParameters().
        std::vector<std::pair<uint32_t, uint32_t>> values;
        uint32_t seed, scale;
        int seedChanges, tab, page, presetIndex, gestureRevision;
        bool perform;
        juce::String presetName, category, gesture;
        juce::StringArray unheld;
        std::map<int, juce::String> mappings;
        // One describe() string per user slot, from 0 to 6.
        std::vector<juce::String> tables;
        int tableChanges;
    };

    /** A processor with everything a state holds away from its defaults. */
    struct BusyProcessor
    {
        // A fixed seed makes scramble choose the same values on every run, so a failing case can
        // be repeated.
        BusyProcessor()
        {
            juce::Random random (99);
            scramble (processor, random);
            processor.uiScale = 1.25f;
            processor.uiDrawerTab = 3;
            processor.uiModulationPage = 2;
            processor.uiPerform = true;
            processor.presetManager.currentName = "Busy";
            processor.presetManager.unheld = { "gain" };
            processor.joystickRecorder.fromValueTree (gestureTree (0.5f));
            // Keys follow (channel - 1) * 128 + cc, as the mapping test's cases show: 74 is
            // channel 1, CC 74, and 300 is channel 3, CC 44.
            processor.midiLearn.mappings = { { 74, "op1level" }, { 300, "gain" } };
            // After the map is assigned it is announced with mappingsChanged(false), the same call
            // the mapping test makes.
            processor.midiLearn.mappingsChanged (false);
            // Slot 3 receives a two-frame table, so user wavetables also differ from their
            // defaults.
            processor.userWavetables.set (3, cycles (2, "busy"), true);
        }

        // Declared before the processor, so it is constructed first and destroyed last, because
        // members follow declaration order.
        TemporaryHome home;
        KovraProcessor processor;
    };
}

TEST (PluginState, SavedRightAfterConstruction)
{
    TemporaryHome home;
    KovraProcessor processor;
    // The block starts with 9 bytes. The checks below read the header from offset 0 and compare
    // the length with size - 9, so getStateInformation must replace the contents, not append to
    // them.
    juce::MemoryBlock block ("left over", 9);
    processor.getStateInformation (block);

    const auto* bytes = static_cast<const char*> (block.getData());
    // Layout: a 4-byte magic number, a 4-byte little-endian text length, the text, and a final
    // zero byte. The length excludes the 8 header bytes and the zero, so a 1000-byte block stores
    // 991.
    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes), 0x21324356u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    // The text starts right after the 8-byte header and runs to the zero terminator.
    const juce::String text (juce::CharPointer_UTF8 (bytes + 8));
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <KovraFM1 ")) << text.substring (0, 80);
    // The state is written on a single line, with no CR or LF anywhere.
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));

    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getIntAttribute ("stateVersion"), 2);
    EXPECT_EQ (xml->getStringAttribute ("presetName"), "Init");
    EXPECT_EQ (xml->getDoubleAttribute ("uiScale"), 1.0);
    EXPECT_EQ (xml->getIntAttribute ("uiDrawerTab", -1), 0);
    EXPECT_EQ (xml->getIntAttribute ("uiModulationPage", -1), 0);
    EXPECT_FALSE (xml->getBoolAttribute ("uiPerform", true));
    // The seed is saved as a decimal string. It is compared as int64 because an unsigned 32-bit
    // seed can exceed int's range.
    EXPECT_EQ (xml->getStringAttribute ("projectSeed").getLargeIntValue(), (juce::int64) processor.projectSeed.load());
    // A processor that has recorded no gesture saves no JOYSTICK_MOTION child. MIDI_MAPPINGS is
    // written even when it is empty.
    EXPECT_EQ (xml->getChildByName ("JOYSTICK_MOTION"), nullptr);
    ASSERT_NE (xml->getChildByName ("MIDI_MAPPINGS"), nullptr);
    EXPECT_EQ (xml->getChildByName ("MIDI_MAPPINGS")->getNumChildElements(), 0);

    // Each PARAM must name a real parameter, appear once, and carry a value and a host attribute
    // that match the raw and 0..1 values bit for bit. The count then proves none is missing.
    std::set<juce::String> ids;
    for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
    {
        const auto id = child->getStringAttribute ("id");
        auto* p = processor.parameterTree.getParameter (id);
        ASSERT_NE (p, nullptr) << id;
        EXPECT_TRUE (ids.insert (id).second) << id;
        EXPECT_EQ (bitsOf ((float) child->getDoubleAttribute ("value")), bitsOf (raw (processor, id))) << id;
        // The -1 default lies outside 0..1, so a missing host attribute cannot match by accident.
        EXPECT_EQ (bitsOf ((float) child->getDoubleAttribute ("host", -1.0)), bitsOf (p->getValue())) << id;
    }
    EXPECT_EQ ((int) ids.size(), parameterCount);
}

TEST (PluginState, EveryPlainValueReturnsBitForBit)
{
    PresetHome home;
    // A user preset file, so that the saved name and index come from a user file rather than a
    // factory preset.
    home.write ("Warm Pad.kovra", "<KovraPreset version=\"2\" category=\"pads\"/>");

    KovraProcessor source;
    source.presetManager.refreshUserPresets();
    // User presets are numbered after the factory ones, so factory.size() is the index of the
    // first user file.
    source.presetManager.loadPreset ((int) source.presetManager.factory.size());   // the first user file
    ASSERT_EQ (source.presetManager.currentName, "Warm Pad");
    ASSERT_EQ (source.getParameters().size(), parameterCount);
    juce::Random random (2024);
    // The message records the count as values no 0..1 value reaches, so the state must carry the
    // plain values themselves.
    EXPECT_GT (scramble (source, random), 2000) << "values that no 0..1 value reaches";
    source.uiScale = 0.85f;
    source.uiDrawerTab = 4;
    source.uiModulationPage = 1;
    source.uiPerform = true;
    source.joystickRecorder.fromValueTree (gestureTree (-0.75f));
    const Snapshot saved (source);

    CapturedErrors errors;
    const auto block = save (source);

    // Into a fresh processor, and back into the same one after changing everything.
    KovraProcessor target;
    restore (target, block);
    // Scrambling the source again means an in-place restore must overwrite every value, not just
    // find them already equal.
    scramble (source, random);
    restore (source, block);
    EXPECT_EQ (errors.str(), "");

    for (auto* p : { &source, &target })
    {
        Snapshot restored (*p);
        // A restore moves these counters on (see ProjectSeedRules), so they are copied from the
        // saved snapshot before comparing.
        restored.seedChanges = saved.seedChanges;
        restored.gestureRevision = saved.gestureRevision;
        EXPECT_EQ (restored.differenceFrom (saved, *p), "");
    }

    // A restored state saves the same bytes again.
    EXPECT_EQ (save (target), block);
}

// A host that moved every parameter to a 0..1 value of its own reads the very
// same values back after its project is saved and reopened, though most of
// them lie between the 0..1 forms of any two plain values.
TEST (PluginState, TheHostsZeroToOneValuesReturnBitForBit)
{
    TemporaryHome home;
    KovraProcessor source;
    juce::Random random (4711);

    // Random values, and the ends and the extremes of the float range between them.
    const float edges[] { 0.0f, 1.0f, std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::min(),
                          std::nextafter (1.0f, 0.0f), 0.5f, std::nextafter (0.5f, 1.0f) };

    // The first seven parameters take the edge values, and the rest take random 0..1 values.
    std::vector<float> held;
    int between = 0;
    juce::StringArray notKept;
    for (int i = 0; i < source.getParameters().size(); ++i)
    {
        auto& p = parameter (source, i);
        const auto v = i < (int) std::size (edges) ? edges[i] : random.nextFloat();
        p.setValueNotifyingHost (v);
        // held records what the parameter reports after the host's set, so choices and switches
        // are compared with their stepped value.
        held.push_back (p.getValue());

        // A continuous parameter keeps the host's value as given; a choice or a
        // switch keeps its own step.
        if (dynamic_cast<dv::params::ExactFloat*> (&p) != nullptr)
        {
            // ExactFloat parameters must report the host's value unchanged. notKept collects any
            // that do not.
            if (bitsOf (p.getValue()) != bitsOf (v))
                notKept.add (p.paramID);
            // Counts host values that do not survive a round trip through a plain value. Over 300
            // such values means the state has to store the 0..1 value itself.
            if (bitsOf (p.convertTo0to1 (p.convertFrom0to1 (v))) != bitsOf (v))
                ++between;
        }
    }
    EXPECT_TRUE (notKept.isEmpty()) << notKept.joinIntoString (", ", 0, 8);
    EXPECT_GT (between, 300) << "values no plain value maps to";

    CapturedErrors errors;
    const auto block = save (source);

    // Into a fresh processor, and back into the same one after the host moved everything again.
    KovraProcessor target;
    restore (target, block);
    // Every parameter is moved to a new random value, so the in-place restore has to put each one
    // back.
    for (auto* p : source.getParameters())
        p->setValueNotifyingHost (random.nextFloat());
    restore (source, block);
    EXPECT_EQ (errors.str(), "");

    for (auto* p : { &source, &target })
    {
        juce::StringArray wrong;
        for (int i = 0; i < p->getParameters().size(); ++i)
        {
            auto& each = parameter (*p, i);
            // Compared against held, not the edge or random input, so stepped parameters are held
            // to their own step.
            if (bitsOf (each.getValue()) != bitsOf (held[(size_t) i]))
                wrong.add (each.paramID + juce::String::formatted (" %.9g not %.9g", (double) each.getValue(), (double) held[(size_t) i]));
        }
        EXPECT_TRUE (wrong.isEmpty()) << (p == &source ? "restored in place: " : "restored elsewhere: ")
                                      << wrong.joinIntoString (", ", 0, 8);
    }
}

TEST (PluginState, InterfaceValuesAreKeptAsGivenAndHeldWhereUsed)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();

    struct Case { const char* attributes; float scale; int tab, page; bool perform; float usedScale; int usedTab, usedPage; };
    // The cases show what is used: the scale is held to 0.7..1.5 and falls back to 1.0 when it is
    // NaN or infinite, the drawer tab to 0..5, and the modulation page to 0..3. For example, a tab
    // of 9 is used as 5 and a page of -3 as 0. The stored fields keep what was given.
    const Case cases[] {
        { "uiScale=\"1.25\" uiDrawerTab=\"2\" uiModulationPage=\"1\" uiPerform=\"1\"", 1.25f, 2, 1, true, 1.25f, 2, 1 },
        { "", 1.0f, 0, 0, false, 1.0f, 0, 0 },
        { "uiScale=\"2.0\" uiDrawerTab=\"9\" uiModulationPage=\"-3\"", 2.0f, 9, -3, false, 1.5f, 5, 0 },
        { "uiScale=\"0.5\" uiDrawerTab=\"-3\" uiModulationPage=\"7\"", 0.5f, -3, 7, false, 0.7f, 0, 3 },
        { "uiScale=\"nan\"", nan, 0, 0, false, 1.0f, 0, 0 },
        { "uiScale=\"inf\"", std::numeric_limits<float>::infinity(), 0, 0, false, 1.0f, 0, 0 },
    };

    for (const auto& c : cases)
    {
        KovraProcessor processor;
        // Non-default values beforehand, so the empty case shows that missing attributes reset to
        // defaults instead of keeping these values.
        processor.uiScale = 0.9f;
        processor.uiDrawerTab = 1;
        processor.uiPerform = true;
        restore (processor, stateBlock ({}, c.attributes));

        // Compared as bits so that the NaN case can pass, because NaN never equals itself.
        EXPECT_EQ (bitsOf (processor.uiScale.load()), bitsOf (c.scale)) << c.attributes;
        EXPECT_EQ (processor.uiDrawerTab, c.tab) << c.attributes;
        EXPECT_EQ (processor.uiModulationPage, c.page) << c.attributes;
        EXPECT_EQ (processor.uiPerform, c.perform) << c.attributes;
        EXPECT_EQ (processor.windowScale(), c.usedScale) << c.attributes;
        EXPECT_EQ (processor.drawerTab(), c.usedTab) << c.attributes;
        EXPECT_EQ (processor.modulationPage(), c.usedPage) << c.attributes;

        // What was restored is saved again unchanged.
        auto xml = savedXml (processor);
        ASSERT_NE (xml, nullptr);
        // The saved scale is compared as bits too, so NaN and infinity are written back as they
        // were given.
        EXPECT_EQ (bitsOf ((float) xml->getDoubleAttribute ("uiScale")), bitsOf (c.scale)) << c.attributes;
        EXPECT_EQ (xml->getIntAttribute ("uiDrawerTab"), c.tab) << c.attributes;
    }
}

TEST (PluginState, DamagedStatesChangeNothing)
{
    BusyProcessor busy;
    auto& processor = busy.processor;
    // Every case restores into the same busy processor, so each refused block must leave this
    // state as it was.
    const auto good = save (processor);
    const auto* goodBytes = static_cast<const char*> (good.getData());

    // Copies the good block and overwrites bytes 4..7 with the given length, stored little-endian.
    const auto withLength = [&good] (uint32_t length)
    {
        auto block = good;
        const auto field = juce::ByteOrder::swapIfBigEndian (length);
        std::memcpy (static_cast<char*> (block.getData()) + 4, &field, 4);
        return block;
    };

    auto badMagic = good;
    // Changes only the first byte of the magic number. The rest of the block stays valid.
    static_cast<char*> (badMagic.getData())[0] = 'W';

    struct Case { const char* name; juce::MemoryBlock block; const char* reason; };
    // Each case pairs a block with a fragment its report must contain. A length field of half the
    // block and a block cut to a third both leave the XML unfinished, and a readable root other
    // than KovraFM1 is refused by its name.
    const Case cases[] {
        { "empty", {}, "it is 0 bytes long" },
        { "8 bytes", juce::MemoryBlock (goodBytes, 8), "it is 8 bytes long" },
        { "bad magic", badMagic, "magic number" },
        { "length 0", withLength (0), "length is 0" },
        { "length field shorter than the text", withLength ((uint32_t) good.getSize() / 2), "not well-formed XML" },
        { "block cut short", juce::MemoryBlock (goodBytes, good.getSize() / 3), "not well-formed XML" },
        { "text that is not XML", wrappedState ("Kovra FM-1"), "not well-formed XML" },
        { "a preset's root", wrappedState ("<KovraPreset version=\"2\">" + param ("gain", "-3") + "</KovraPreset>"), "its root is \"KovraPreset\"" },
        { "another root", wrappedState ("<PARAM id=\"gain\" value=\"-3\"/>"), "its root is \"PARAM\"" },
    };

    for (const auto& c : cases)
    {
        const Snapshot before (processor);
        CapturedErrors errors;
        processor.setStateInformation (c.block.getData(), (int) c.block.getSize());

        const auto lines = errors.lines();
        // A refused block gives exactly one line, which starts with the prefix, names the reason
        // and ends by saying that nothing changed.
        ASSERT_EQ (lines.size(), 1) << c.name << ": " << errors.str();
        EXPECT_TRUE (lines[0].startsWith (rejected)) << c.name << ": " << lines[0];
        EXPECT_TRUE (lines[0].contains (c.reason)) << c.name << ": " << lines[0];
        EXPECT_TRUE (lines[0].endsWith ("; nothing was changed")) << c.name << ": " << lines[0];
        EXPECT_EQ (Snapshot (processor).differenceFrom (before, processor), "") << c.name;
    }

    // A length field that claims more than the block holds reads what is there.
    KovraProcessor fromGood, fromLong;
    CapturedErrors errors;
    restore (fromGood, good);
    // A length field far beyond the block's end still restores, with no report, to the same state
    // as the good block.
    restore (fromLong, withLength (0xFFFFFFF0u));
    EXPECT_EQ (errors.str(), "");
    EXPECT_EQ (Snapshot (fromLong).differenceFrom (Snapshot (fromGood), fromLong), "");
    // The good block carries the busy processor's seed, so fromLong takes that seed rather than a
    // hash of its bytes.
    EXPECT_EQ (fromLong.projectSeed.load(), processor.projectSeed.load());
}

TEST (PluginState, OldStatesAreMigrated)
{
    // Old-style IDs: lfo1target, lfo1depth and followerTarget have no parameter of their own, and
    // mod_fol1_pan starts at -0.25.
    const auto legacy = param ("lfo1division", "5") + param ("lfo1target", "12") + param ("lfo1depth", "0.3")
                        + param ("followerTarget", "26") + param ("mod_fol1_pan", "-0.25") + param ("op2lfoDivision", "4");

    struct Case { const char* attributes; float lfo1division, op2lfoDivision; };
    // With no stateVersion, or version 1, lfo1division 5 becomes 8 and op2lfoDivision 4 becomes 7.
    // With version 2 both are kept.
    const Case cases[] {
        { "", 8.0f, 7.0f },
        { "stateVersion=\"1\"", 8.0f, 7.0f },
        { "stateVersion=\"2\"", 5.0f, 4.0f },
    };

    for (const auto& c : cases)
    {
        KovraProcessor processor;
        CapturedErrors errors;
        restore (processor, stateBlock (legacy, c.attributes));

        EXPECT_EQ (errors.str(), "") << c.attributes;
        EXPECT_EQ (raw (processor, "lfo1division"), c.lfo1division) << c.attributes;
        EXPECT_EQ (raw (processor, "op2lfoDivision"), c.op2lfoDivision) << c.attributes;
        // Modulation is migrated whatever the version; the migrated depth wins
        // over one the state already held.
        EXPECT_EQ (raw (processor, "mod_lfo1_op1level"), 0.3f) << c.attributes;
        // The saved -0.25 is replaced by 0.5 in every case.
        EXPECT_EQ (raw (processor, "mod_fol1_pan"), 0.5f) << c.attributes;

        auto xml = savedXml (processor);
        ASSERT_NE (xml, nullptr);
        // The migrated state is saved as version 2, without the old IDs and with the full
        // parameter count.
        EXPECT_EQ (xml->getIntAttribute ("stateVersion"), 2);
        int params = 0;
        for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
        {
            EXPECT_FALSE (juce::StringArray ({ "lfo1target", "lfo1depth", "followerTarget" }).contains (child->getStringAttribute ("id")))
                << c.attributes;
            ++params;
        }
        EXPECT_EQ (params, parameterCount) << c.attributes;
    }
}

TEST (PluginState, ProjectSeedRules)
{
    // FNV-1a over every byte of the block, header included, which is what a restore without a seed
    // attribute must produce.
    const auto fnv1a = [] (const juce::MemoryBlock& block)
    {
        uint32_t hash = 2166136261u;
        for (size_t i = 0; i < block.getSize(); ++i)
            hash = (hash ^ (uint8_t) block[i]) * 16777619u;
        return hash;
    };

    const auto withoutSeed = stateBlock (param ("gain", "-6"));
    const auto other = stateBlock (param ("gain", "-7"));

    struct Case { const char* name; juce::MemoryBlock block; uint32_t seed; };
    // The saved seed is taken modulo 2^32, and a result of 0 becomes 1. For example, 4294967298
    // gives 2, and 4294967296 gives 0, which becomes 1.
    const Case cases[] {
        { "saved seed", stateBlock ({}, "projectSeed=\"12345\""), 12345u },
        { "largest seed", stateBlock ({}, "projectSeed=\"4294967295\""), 0xFFFFFFFFu },
        { "low 32 bits", stateBlock ({}, "projectSeed=\"4294967298\""), 2u },
        { "0 becomes 1", stateBlock ({}, "projectSeed=\"0\""), 1u },
        { "2^32 becomes 1", stateBlock ({}, "projectSeed=\"4294967296\""), 1u },
        { "no seed: the block's hash", withoutSeed, fnv1a (withoutSeed) },
        { "another block, another hash", other, fnv1a (other) },
    };

    // Without this check, the two hash cases could pass with a constant.
    ASSERT_NE (fnv1a (withoutSeed), fnv1a (other));

    for (const auto& c : cases)
    {
        KovraProcessor processor;
        // Restoring the same block twice gives the same seed both times, and the change counter
        // rises by one on each restore even when the seed does not change.
        for (int time = 1; time <= 2; ++time)
        {
            const auto changes = processor.projectSeedChanges.load();
            restore (processor, c.block);
            EXPECT_EQ (processor.projectSeed.load(), c.seed) << c.name;
            EXPECT_EQ (processor.projectSeedChanges.load(), changes + 1) << c.name;
        }
    }

    // The audio thread takes the restored seed at its next block.
    ProcessorHarness harness;
    restore (harness.processor, stateBlock ({}, "projectSeed=\"777\""));
    // One block of 64 samples is enough for the audio side to apply the counted seed change.
    harness.run (64);
    EXPECT_EQ (harness.processor.seedChangesApplied, harness.processor.projectSeedChanges.load());
}

TEST (PluginState, ValuesThatCannotBeRestoredAreReported)
{
    struct Case
    {
        const char* name;
        juce::String children;
        std::vector<juce::String> messages;
        std::vector<std::pair<juce::String, float>> values;
        juce::StringArray unheld;
    };

    // A host value outside 0..1, or one that maps to a different gain, is reported, and the plain
    // value wins. gain -30 with host 0.375 agrees and is not reported. A value the parameter
    // cannot hold is reported and stepped or reset, as in algorithm 2.5 reading 2. Unknown or
    // missing IDs are reported and added to unheld. Values are printed with nine decimals.
    const Case cases[] {
        { "0..1 value above 1", "<PARAM id=\"gain\" value=\"-30\" host=\"1.5\"/>",
          { "Drelvane: a saved 0..1 value of gain (1.500000000) disagrees with its real value (-30.000000000); the real value is used" },
          { { "gain", -30.0f } }, { "gain" } },
        { "0..1 value that belongs to another value", "<PARAM id=\"gain\" value=\"-30\" host=\"0.25\"/>",
          { "Drelvane: a saved 0..1 value of gain (0.250000000) disagrees with its real value (-30.000000000); the real value is used" },
          { { "gain", -30.0f } }, { "gain" } },
        { "value outside the range", param ("gain", "5"),
          { "Drelvane: a saved value of gain (5.000000000) is one the parameter cannot hold; it reads 0.000000000" },
          { { "gain", 0.0f } }, { "gain" } },
        { "choice off its grid", param ("algorithm", "2.5"),
          { "Drelvane: a saved value of algorithm (2.500000000) is one the parameter cannot hold; it reads 2.000000000" },
          { { "algorithm", 2.0f } }, { "algorithm" } },
        { "unknown parameter", param ("nosuch", "1"),
          { "Drelvane: a saved value of nosuch (1.000000000) is one the parameter cannot hold; it reads 0.000000000" },
          {}, { "nosuch" } },
        { "no ID", "<PARAM value=\"0.5\"/>",
          { "Drelvane: a saved value of  (0.500000000) is one the parameter cannot hold; it reads 0.000000000" },
          {}, { "" } },
        { "no value restores 0", "<PARAM id=\"gain\"/>", {}, { { "gain", 0.0f } }, {} },
        { "a value held exactly", "<PARAM id=\"gain\" value=\"-30\" host=\"0.375\"/>", {}, { { "gain", -30.0f } }, {} },
        { "the last of two values wins; both reports, the ID listed once",
          "<PARAM id=\"op1level\" value=\"7\" host=\"2\"/>" + param ("op1level", "-1"),
          { "Drelvane: a saved 0..1 value of op1level (2.000000000) disagrees with its real value (-1.000000000); the real value is used",
            "Drelvane: a saved value of op1level (-1.000000000) is one the parameter cannot hold; it reads 0.000000000",
            "Drelvane: a saved value of op1level (-1.000000000) is one the parameter cannot hold; it reads 0.000000000" },
          { { "op1level", 0.0f } }, { "op1level" } },
    };

    for (const auto& c : cases)
    {
        KovraProcessor processor;
        CapturedErrors errors;
        restore (processor, stateBlock (c.children));

        // Report lines must match exactly and in order, and there must be no extra lines.
        EXPECT_EQ (errors.lines(), juce::StringArray (c.messages.data(), (int) c.messages.size())) << c.name;
        for (const auto& [id, value] : c.values)
            EXPECT_EQ (bitsOf (raw (processor, id)), bitsOf (value)) << c.name << " " << id << " " << raw (processor, id);
        // unheld lists the IDs whose saved values were not taken as given. Duplicates appear once.
        EXPECT_EQ (processor.presetManager.unheld, c.unheld) << c.name;
    }
}

TEST (PluginState, ControlCharactersInASavedIdReachTheReportAsBlanks)
{
    // A newline would forge a second report line, an escape sequence colour the
    // terminal, and the C1 control the same in eight-bit form.
    struct Heard : dv::ReportListener
    {
        void problemReported (const juce::String& problem) override   { problems.add (problem); }
        juce::StringArray problems;
    };

    KovraProcessor processor;
    Heard heard;
    // Listeners get the problem text without the prefix. Removing it before heard goes out of
    // scope leaves nothing pointing at it.
    dv::addReportListener (&heard);
    CapturedErrors errors;
    // The ID holds a newline, an escape and U+009B, written as XML character references that the
    // parser turns into characters.
    restore (processor, stateBlock (param ("a&#10;b&#27;[31mc&#x9b;2Jd", "1")));
    dv::removeReportListener (&heard);

    const juce::String problem ("a saved value of a b [31mc 2Jd (1.000000000) is one the parameter cannot hold; it reads 0.000000000");
    // On the error stream, each control character shows as a space, and the line ends with one
    // newline.
    EXPECT_EQ (errors.str(), ("Drelvane: " + problem + "\n").toStdString());
    EXPECT_EQ (heard.problems, juce::StringArray (problem));
    // The same ID built from UTF-8 bytes, with U+009B encoded as C2 9B.
    EXPECT_EQ (processor.presetManager.unheld, juce::StringArray (juce::String::fromUTF8 ("a\nb\x1b[31mc\xc2\x9b" "2Jd")))
        << "the ID itself is kept as it came";
}

TEST (PluginState, AStateTakesAtMostTenReportLines)
{
    // The ellipsis character as UTF-8, which starts the summary line.
    const auto ellipsis = dv::compat::utf8 ("\xe2\x80\xa6");

    // Counts exactly at, just past, well past and far past the limit. For 25 unknown IDs, ten
    // lines are written, then "… and 15 more".
    for (const int unknown : { 10, 11, 25, 50000 })
    {
        // A stream: a string grown by appending copies itself each time.
        juce::MemoryOutputStream children;
        for (int i = 0; i < unknown; ++i)
            children << param ("nosuch" + juce::String (i), "1");

        KovraProcessor processor;
        CapturedErrors errors;
        // gain comes after all the unknown IDs and is still restored, so the limit trims only
        // reports, not the restore.
        restore (processor, stateBlock (children.toString() + param ("gain", "-7")));

        juce::StringArray expected;
        for (int i = 0; i < juce::jmin (unknown, 10); ++i)
            expected.add ("Drelvane: a saved value of nosuch" + juce::String (i) + " (1.000000000) is one the parameter cannot hold; it reads 0.000000000");
        if (unknown > 10)
            expected.add ("Drelvane: " + ellipsis + " and " + juce::String (unknown - 10) + " more");

        EXPECT_EQ (errors.lines().joinIntoString ("\n"), expected.joinIntoString ("\n")) << unknown;
        // Every unknown ID is listed in unheld, including those whose report was held back.
        EXPECT_EQ (processor.presetManager.unheld.size(), unknown);
        EXPECT_EQ (raw (processor, "gain"), -7.0f) << unknown;
    }
}

TEST (PluginState, ReportLimitHoldsItsOwnThreadToTenLines)
{
    struct Heard : dv::ReportListener
    {
        // Locked because a second thread reports into the same listener in the last part of the
        // test.
        void problemReported (const juce::String& problem) override
        {
            const juce::ScopedLock sl (lock);
            problems.add (problem);
        }

        juce::CriticalSection lock;
        juce::StringArray problems;
    };

    const auto ellipsis = dv::compat::utf8 ("\xe2\x80\xa6");
    const auto lines = [] (int from, int to)
    {
        juce::StringArray result;
        for (int i = from; i < to; ++i)
            result.add ("p" + juce::String (i));
        return result;
    };

    // Problems reported inside one limit, some of them inside a second limit made
    // within the first, and what is written and heard.
    struct Case { int outer, inner; juce::StringArray heard; };
    // A limit nested inside another adds nothing: 4 outer and 6 inner reports give ten lines with
    // no summary, and 4 + 30 gives ten lines and "… and 24 more" (34 - 10).
    const Case cases[] {
        { 0, 0, {} },
        { 10, 0, lines (0, 10) },
        { 11, 0, [&] { auto l = lines (0, 10); l.add (ellipsis + " and 1 more"); return l; }() },
        { 4, 6, lines (0, 10) },
        { 4, 30, [&] { auto l = lines (0, 10); l.add (ellipsis + " and 24 more"); return l; }() },
    };

    for (const auto& c : cases)
    {
        Heard heard;
        dv::addReportListener (&heard);
        CapturedErrors errors;
        {
            // Limits last for their scope. The summary is the last line heard, after the reports
            // that were let through.
            const dv::ReportLimit limit;
            for (int i = 0; i < c.outer; ++i)
                dv::report ("p" + juce::String (i));

            const dv::ReportLimit inner;
            for (int i = c.outer; i < c.outer + c.inner; ++i)
            {
                // Lazy reports count toward the same limit as plain ones.
                dv::reportLazily ([i] { return "p" + juce::String (i); });
            }
        }
        dv::removeReportListener (&heard);

        const auto name = juce::String (c.outer) + " + " + juce::String (c.inner);
        EXPECT_EQ (heard.problems.joinIntoString ("|"), c.heard.joinIntoString ("|")) << name;
        juce::StringArray written;
        for (const auto& h : c.heard)
            written.add ("Drelvane: " + h);
        // What is written carries the prefix, line for line with what was heard.
        EXPECT_EQ (errors.lines().joinIntoString ("|"), written.joinIntoString ("|")) << name;
    }

    // Another thread's problems are its own: a full limit here holds none of them
    // back, and without a limit every line is written.
    Heard heard;
    dv::addReportListener (&heard);
    {
        CapturedErrors errors;
        const dv::ReportLimit limit;
        for (int i = 0; i < 20; ++i)
            dv::report ("here");

        // The other thread reports 15 times while this thread's limit is already full. All 15 are
        // heard.
        std::thread other ([] { for (int i = 0; i < 15; ++i) dv::report ("there"); });
        // Joined inside the scope, so the other thread's reports arrive before the limit ends and
        // writes its summary.
        other.join();
    }
    dv::removeReportListener (&heard);

    // Ten lines from here, 15 from the other thread, and the one summary line, which comes last
    // and counts the 10 held back.
    EXPECT_EQ (heard.problems.size(), 10 + 15 + 1);
    int there = 0;
    for (const auto& p : heard.problems)
        there += p == "there" ? 1 : 0;
    EXPECT_EQ (there, 15);
    EXPECT_EQ (heard.problems[heard.problems.size() - 1], ellipsis + " and 10 more");
}

TEST (PluginState, MissingParametersReturnToTheirExactDefaults)
{
    BusyProcessor busy;
    auto& processor = busy.processor;
    // The busy processor's scrambled values meet a state that holds only gain.
    restore (processor, stateBlock (param ("gain", "-7.5")));

    for (int i = 0; i < processor.getParameters().size(); ++i)
    {
        const auto id = parameter (processor, i).paramID;
        // Every other parameter must come back to its exact default bits, not merely a value near
        // it.
        const auto expected = id == "gain" ? -7.5f : dv::compat::exactDefault (parameter (processor, i));
        EXPECT_EQ (bitsOf (raw (processor, id)), bitsOf (expected)) << id;
    }
}

TEST (PluginState, PresetNameFindsItsPresetAgain)
{
    PresetHome home;
    home.write ("Bells.kovra", "<KovraPreset version=\"2\" category=\"keys\"/>");
    home.write ("Choir.kovra", "<KovraPreset version=\"2\" category=\"pads\"/>");

    // index: the position in the store's index space, -1 for none.
    struct Case { const char* attributes; const char* name; int index; const char* category; };
    // Names are matched case-sensitively. A name that is not found is kept, with index -1 and an
    // empty category. With no presetName attribute, the old name stays but the index and category
    // are still cleared. Gamelan is a factory preset.
    const Case cases[] {
        { "presetName=\"Choir\"", "Choir", 50, "pads" },   // after the 49 factory presets
        { "presetName=\"Bells\"", "Bells", 49, "keys" },
        { "presetName=\"Gamelan\"", "Gamelan", 40, "mallets" },
        { "presetName=\"Gone\"", "Gone", -1, "" },
        { "", "Before", -1, "" },
        { "presetName=\"choir\"", "choir", -1, "" },
    };

    for (const auto& c : cases)
    {
        KovraProcessor processor;
        processor.presetManager.refreshUserPresets();
        // Both user files must be found, or the user indices in the cases would not hold.
        ASSERT_EQ (processor.presetManager.userFiles.size(), 2);
        processor.presetManager.currentName = "Before";
        processor.presetManager.current = 5;
        processor.presetManager.currentCategory = "x";

        restore (processor, stateBlock ({}, c.attributes));
        EXPECT_EQ (processor.presetManager.currentName, c.name) << c.attributes;
        EXPECT_EQ (processor.presetManager.current, c.index) << c.attributes;
        EXPECT_EQ (processor.presetManager.currentCategory, c.category) << c.attributes;
    }
}

TEST (PluginState, GestureTravelsWithTheStateAndIsClearedWithoutIt)
{
    ProcessorHarness harness;
    auto& processor = harness.processor;
    auto& recorder = processor.joystickRecorder;

    // A gesture saved while playing, added as a single-line child after the parameters.
    const auto withGesture = stateBlock (param ("gain", "-6") + gestureTree (0.25f, true).toXmlString (juce::XmlElement::TextFormat().singleLine().withoutHeader()));
    restore (processor, withGesture);
    ASSERT_EQ (recorder.pointCount.load(), 8);
    // Running a block lets the playback that the restore asked for start.
    harness.run (256);
    EXPECT_TRUE (recorder.playing.load());

    // Saved as the last child, and the same gesture comes back.
    auto xml = savedXml (processor);
    ASSERT_NE (xml, nullptr);
    auto* last = xml->getChildElement (xml->getNumChildElements() - 1);
    ASSERT_NE (last, nullptr);
    EXPECT_EQ (last->getTagName(), "JOYSTICK_MOTION");
    // Exactly two children besides the parameters, so this state saves no other child.
    EXPECT_EQ (xml->getNumChildElements(), parameterCount + 2) << "the parameters, the mappings and the gesture";
    // playing is removed because the live recorder and a freshly restored one can differ in it
    // while holding the same gesture.
    const auto gestureOf = [] (KovraProcessor& p)
    {
        auto tree = p.joystickRecorder.toValueTree();
        tree.removeProperty ("playing", nullptr);
        return tree.toXmlString();
    };
    KovraProcessor other;
    restore (other, save (processor));
    EXPECT_EQ (gestureOf (other), gestureOf (processor));
    // A restore of a gesture saved while playing raises a play request. It does not set playing
    // directly.
    EXPECT_EQ (other.joystickRecorder.playRequest.load(), 1) << "it was playing when saved";

    // The live tree still holds the gesture it was restored from; once the
    // recorder is cleared, none is saved.
    recorder.fromValueTree ({});
    xml = savedXml (processor);
    // After the recorder is cleared, no gesture is saved.
    EXPECT_EQ (xml->getChildByName ("JOYSTICK_MOTION"), nullptr);

    // A state without a gesture stops and clears the one playing.
    restore (processor, withGesture);
    // Playback must be running before the next restore, so that stopping it is shown.
    harness.run (256);
    ASSERT_TRUE (recorder.playing.load());
    // This state has no JOYSTICK_MOTION child, so the recorder stops, drops its points and holds
    // no tree.
    restore (processor, stateBlock (param ("gain", "-6")));
    EXPECT_FALSE (recorder.playing.load());
    EXPECT_EQ (recorder.pointCount.load(), 0);
    EXPECT_FALSE (recorder.toValueTree().isValid());
}

TEST (PluginState, MutatedStatesNeverCrashAndRejectedOnesChangeNothing)
{
    BusyProcessor busy;
    auto& processor = busy.processor;

    // A small state with an old-style lfo2target, a host value, a gesture and several attributes,
    // so that mutations reach many code paths.
    const auto small = stateBlock (param ("gain", "-6") + "<PARAM id=\"op3level\" value=\"0.3\" host=\"0.54772255\"/>"
                                       + param ("lfo2target", "14") + param ("lfo2division", "3") + param ("algorithm", "4")
                                       + gestureTree (0.5f).toXmlString (juce::XmlElement::TextFormat().singleLine().withoutHeader()),
                                   "presetName=\"Fuzz\" uiScale=\"1.1\" uiDrawerTab=\"2\" projectSeed=\"99\"");
    // The busy processor's own state, used as the base in every thirtieth round.
    const auto full = save (processor);
    // XML-significant bytes, a zero, 0xff and a digit, which are likely to break or change the
    // text.
    const char specials[] { '<', '>', '"', '/', '=', '\0', '\xff', '&', ' ', '9' };

    juce::Random random (4242);
    int refused = 0, taken = 0;

    for (int round = 0; round < 300; ++round)
    {
        // The processor carries over between rounds, because taken blocks change it and the next
        // round's snapshot starts from there.
        auto block = round % 30 == 0 ? full : small;
        auto* bytes = static_cast<char*> (block.getData());
        const auto size = (int) block.getSize();

        switch (random.nextInt (5))
        {
            // Flips 1 to 4 random bits anywhere, header included.
            case 0:  for (int n = 1 + random.nextInt (4); --n >= 0;) bytes[random.nextInt (size)] ^= (char) (1 << random.nextInt (8)); break;
            // Overwrites 1 to 3 text bytes after the header with the special bytes.
            case 1:  for (int n = 1 + random.nextInt (3); --n >= 0;) bytes[8 + random.nextInt (size - 8)] = specials[random.nextInt ((int) sizeof (specials))]; break;
            // Truncates the block to a random shorter size, which may be zero.
            case 2:  block.setSize ((size_t) random.nextInt (size)); break;
            // Writes a random 32-bit value into the length field.
            case 3:  { const auto length = (uint32_t) random.nextInt64(); std::memcpy (bytes + 4, &length, 4); break; }
            default:
            {
                // Copies up to 40 bytes of text and inserts them at another place after the
                // header.
                const auto at = 8 + random.nextInt (size - 8);
                const juce::MemoryBlock chunk (bytes + at, (size_t) juce::jmin (size - at, 1 + random.nextInt (40)));
                block.insert (chunk.getData(), chunk.getSize(), (size_t) (8 + random.nextInt (size - 8)));
                break;
            }
        }

        const Snapshot before (processor);
        CapturedErrors errors;
        restore (processor, block);

        // A refused block must write only its one line and change nothing.
        if (errors.str().find (rejected) != std::string::npos)
        {
            ++refused;
            ASSERT_EQ (errors.lines().size(), 1) << round;
            ASSERT_EQ (Snapshot (processor).differenceFrom (before, processor), "") << "round " << round;
            continue;
        }

        ++taken;
        // A taken block never leaves the seed at 0, and every raw value lies within its
        // parameter's range.
        ASSERT_NE (processor.projectSeed.load(), 0u) << round;
        for (int i = 0; i < processor.getParameters().size(); ++i)
        {
            const auto& ranged = parameter (processor, i);
            const auto value = raw (processor, ranged.paramID);
            ASSERT_TRUE (value >= ranged.getNormalisableRange().start && value <= ranged.getNormalisableRange().end)
                << "round " << round << " " << ranged.paramID << " " << value;
        }
        for (const auto& line : errors.lines())
            ASSERT_TRUE (line.startsWith ("Drelvane: ")) << round << " " << line;

        // Whatever was taken saves, and restores to the same state again.
        const auto again = save (processor);
        // Restoring what was saved and saving again must give identical bytes, so a taken state
        // reaches a stable form in one pass.
        restore (processor, again);
        ASSERT_EQ (save (processor), again) << round;
    }

    // Both counts must exceed 50, so the mutations exercise both the refusal path and the taking
    // path.
    EXPECT_GT (refused, 50);
    EXPECT_GT (taken, 50);
}

TEST (PluginState, MidiMappingsTravelWithTheStateAndLeaveTheFileAlone)
{
    TemporaryHome home;
    const auto inUse = std::map<int, juce::String> { { 73, "op1level" } };
    const auto withMappings = [&inUse] (KovraProcessor& p)
    {
        p.midiLearn.mappings = inUse;
        // Applies the map the same way BusyProcessor does. The defaults-file checks below show the
        // file stays absent after this too.
        p.midiLearn.mappingsChanged (false);
    };

    const auto mapping = [] (const char* channel, const char* cc, const char* id)
    {
        return juce::String ("<MAPPING channel=\"") + channel + "\" cc=\"" + cc + "\" param=\"" + id + "\"/>";
    };

    struct Case { const char* name; juce::String children; std::map<int, juce::String> expected; };
    // Keys are (channel - 1) * 128 + cc: channel 2 with CC 10 gives 138, and channel 16 with CC
    // 127 gives 2047. The entries with CC 200, channel 17, quality and nosuch are all dropped. A
    // state without MIDI_MAPPINGS keeps the mappings in use, while an empty one clears them.
    const Case cases[] {
        { "the state's mappings replace those in use",
          "<MIDI_MAPPINGS>" + mapping ("2", "10", "gain") + mapping ("16", "127", "algorithm") + mapping ("1", "200", "gain")
              + mapping ("17", "1", "gain") + mapping ("1", "5", "quality") + mapping ("1", "6", "nosuch") + "</MIDI_MAPPINGS>",
          { { 138, "gain" }, { 2047, "algorithm" } } },
        { "no mappings keep those in use", param ("gain", "-6"), inUse },
        { "empty mappings clear them", "<MIDI_MAPPINGS/>", {} },
    };

    for (const auto& c : cases)
    {
        KovraProcessor processor;
        withMappings (processor);
        restore (processor, stateBlock (c.children));

        auto& learn = processor.midiLearn;
        EXPECT_EQ (learn.mappings, c.expected) << c.name;
        // The controller table must match the map for every key, holding the parameter index or
        // -1.
        for (int key = 0; key < dv::MidiLearn::tableSize; ++key)
        {
            const auto found = c.expected.find (key);
            const auto index = found == c.expected.end() ? -1 : processor.parameterTree.getParameter (found->second)->getParameterIndex();
            ASSERT_EQ (learn.controllerTable[(size_t) key].load(), index) << c.name << ", key " << key;
        }

        const auto xml = savedXml (processor);
        ASSERT_NE (xml->getChildByName ("MIDI_MAPPINGS"), nullptr) << c.name;
        EXPECT_EQ (xml->getChildByName ("MIDI_MAPPINGS")->getNumChildElements(), (int) c.expected.size()) << c.name;
        // A restore never creates the learned-defaults file.
        EXPECT_FALSE (learn.defaultsFile().exists()) << c.name;
    }

    KovraProcessor source, target;
    withMappings (source);
    restore (target, save (source));
    EXPECT_EQ (target.midiLearn.mappings, inUse);
    EXPECT_FALSE (target.midiLearn.defaultsFile().exists());
}

TEST (PluginState, UserWavetablesTravelWithTheState)
{
    using namespace dv::wavetable;
    // The table that get returns for an empty slot.
    const auto* builtIn = &getWavetables()[(size_t) userTableIndex];

    KovraProcessor source;
    source.userWavetables.set (0, cycles (2, "first"), true);
    source.userWavetables.set (2, cycles (1, "third"), true);
    const auto block = save (source);
    const auto saved = savedXml (source);
    const auto* savedList = saved->getChildByName ("USER_WAVETABLES");
    ASSERT_NE (savedList, nullptr);
    // Only filled slots are listed, so two entries appear.
    EXPECT_EQ (savedList->getNumChildElements(), 2);

    // Slot 4 holds a table the state does not list; slot 0 one it replaces.
    KovraProcessor target;
    target.userWavetables.set (4, cycles (3, "stale"), true);
    target.userWavetables.set (0, cycles (3, "stale"), true);
    // Counted after the two stale sets, so only the restore's own changes are measured.
    const auto changes = target.userWavetables.changeCount.load();
    restore (target, block);

    for (int slot = 0; slot < 7; ++slot)
    {
        const auto* table = target.userWavetables.get (slot);
        if (slot == 0 || slot == 2)
        {
            ASSERT_NE (table, builtIn) << slot;
            EXPECT_EQ (table->name, source.userWavetables.get (slot)->name) << slot;
            EXPECT_EQ (table->samples, source.userWavetables.get (slot)->samples) << slot;
        }
        else
        {
            EXPECT_EQ (table, builtIn) << slot;
            // An unlisted slot goes back to the built-in table and owns nothing.
            EXPECT_EQ (target.userWavetables.owners[(size_t) slot].get(), nullptr) << slot;
        }
    }

    // Two tables are set and one slot is returned to the built-in table, which makes three
    // changes.
    EXPECT_EQ (target.userWavetables.changeCount.load(), changes + 3) << "two tables set, one slot returned";
    // Both replaced stale tables are kept in retired rather than discarded at once.
    EXPECT_EQ (target.userWavetables.retired.size(), 2u) << "both stale tables wait";
    // The restored list is saved back exactly as it was read.
    EXPECT_EQ (savedXml (target)->getChildByName ("USER_WAVETABLES")->toString(), savedList->toString())
        << "the restored list is kept as it came";

    // An entry the store cannot read does not restore its slot.
    auto xml = savedXml (source);
    // Data the store cannot decode for the first entry, slot 0.
    xml->getChildByName ("USER_WAVETABLES")->getChildElement (0)->setAttribute ("data", "12.abc");
    juce::MemoryBlock damaged;
    juce::AudioProcessor::copyXmlToBinary (*xml, damaged);
    restore (target, damaged);
    // The unreadable entry leaves slot 0 on the built-in table, while slot 2 from the same list
    // still loads.
    EXPECT_EQ (target.userWavetables.get (0), builtIn);
    EXPECT_NE (target.userWavetables.get (2), builtIn);
}

// A table comes back from a state with the texts it shows: control characters
// and characters no string can hold are left out of its name, and details the
// reader turns away are lost, from the slot and from the state saved next. A
// clean entry comes back as it was.
TEST (PluginState, TablesComeBackWithTheTextsTheyShow)
{
    const auto frames = cycles (1, "unused");
    // A single frame of 2048 int16 samples, which is 4096 bytes, base64 encoded.
    const auto data = juce::MemoryBlock (frames.data.data(), frames.data.size() * 2).toBase64Encoding();
    // Escaped XML text, so the details attribute holds markup as a string.
    const juce::String details ("&lt;details a=&quot;1&quot;/&gt;");

    struct Case { const char* name; juce::String attributes; juce::String shownName; bool keepsDetails; };
    // The name drops control characters and the character reference beyond Unicode instead of
    // turning them into spaces. Details that contain a DOCTYPE are dropped from the state saved
    // next.
    const Case cases[] {
        { "a clean entry", "name=\"Glass\" details=\"" + details + "\"", "Glass", true },
        { "controls and characters beyond Unicode", "name=\"Ta&#27;[31mble&#10;&#xFFFFFFFF;\" details=\"" + details + "\"", "Ta[31mble", true },
        { "declared details", "name=\"Glass\" details=\"&lt;!DOCTYPE d&gt;" + details + "\"", "Glass", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        KovraProcessor processor;
        // op="2" puts the entry in slot 2, which is where owners is checked below.
        const auto entry = "<TABLE op=\"2\" frames=\"1\" data=\"" + data + "\" " + c.attributes + "/>";
        CapturedErrors errors;
        restore (processor, stateBlock ("<USER_WAVETABLES>" + entry + "</USER_WAVETABLES>"));
        // None of these entries is reported, even when parts of them are dropped.
        EXPECT_EQ (errors.str(), "");

        ASSERT_NE (processor.userWavetables.owners[2], nullptr);
        EXPECT_EQ (processor.userWavetables.owners[2]->name, c.shownName);

        const auto saved = savedXml (processor);
        const auto* table = saved->getChildByName ("USER_WAVETABLES")->getChildByName ("TABLE");
        ASSERT_NE (table, nullptr);
        EXPECT_EQ (table->getStringAttribute ("name"), c.shownName);
        EXPECT_EQ (table->hasAttribute ("details"), c.keepsDetails);
        // The sample data is saved back unchanged in every case.
        EXPECT_EQ (table->getStringAttribute ("data"), data);

        if (c.keepsDetails && c.shownName == "Glass")
        {
            // A clean entry is saved back exactly as it was read, compared in single-line form.
            EXPECT_EQ (table->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()),
                       juce::parseXML (entry)->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()));
        }
    }
}
