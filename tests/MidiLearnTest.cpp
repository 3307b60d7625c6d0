/*
 * Tests of MIDI learn in the processor: arming, touching a parameter so that it waits, capturing a
 * controller on the audio thread through ProcessorHarness::run, and completing the learn in
 * timerCallback. A completed learn must agree across four places: the mappings map, the
 * controllerTable read on the audio thread, the single MIDI_MAPPINGS child of the state, and the
 * mappings file in the user application data folder. Keys are (channel - 1) * 128 + cc, so channel
 * 2, CC 20 is 148. Each test runs inside a TemporaryHome, and CapturedErrors checks what loading
 * or saving reports for damaged, refused or unwritable files.
 */
#include <gtest/gtest.h>
#include "ProcessorHarness.h"
#include "TemporaryHome.h"

#include <map>

namespace
{
    using Mappings = std::map<int, juce::String>;

    /** Where the mappings file of the current HOME lies. */
    juce::File mappingsFile()
    {
        // The path hangs off the user application data folder, so it lies inside the temporary
        // home while a TemporaryHome is alive, as the first test asserts.
        return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                   .getChildFile ("Drelvane/Kovra FM-1/MIDI Mappings.xml");
    }

    int indexOf (KovraProcessor& p, const juce::String& id)
    {
        auto* parameter = p.parameterTree.getParameter (id);
        // -1 for an unknown ID is the same value an empty controllerTable entry holds, so the two
        // can be compared directly.
        return parameter != nullptr ? parameter->getParameterIndex() : -1;
    }

    /** The mappings a "MIDI_MAPPINGS" tree holds, checking that they come in key order. */
    Mappings mappingsIn (const juce::ValueTree& tree)
    {
        Mappings result;
        int previous = -1;
        for (const auto& child : tree)
        {
            EXPECT_TRUE (child.hasType ("MAPPING"));
            // Channel 1, CC 74 gives key 74, channel 2, CC 20 gives 148, and channel 16, CC 127
            // gives 2047, the last key.
            const int key = ((int) child["channel"] - 1) * 128 + (int) child["cc"];
            // The comparison is strict, so a duplicated key fails as well as an out-of-order one.
            EXPECT_GT (key, previous) << "entries in ascending key order";
            previous = key;
            result[key] = child["param"].toString();
        }
        return result;
    }

    Mappings mappingsInFile()
    {
        auto xml = juce::XmlDocument::parse (mappingsFile());
        // A missing, unparsable or wrongly rooted file fails the test and yields no mappings, so a
        // following comparison fails too.
        if (xml == nullptr || ! xml->hasTagName ("MIDI_MAPPINGS"))
        {
            ADD_FAILURE() << "no mappings file";
            return {};
        }
        return mappingsIn (juce::ValueTree::fromXml (*xml));
    }

    /** The mappings, the audio thread's table and the state's child all say the same. */
    void expectMappings (KovraProcessor& p, const Mappings& expected)
    {
        EXPECT_EQ (p.midiLearn.mappings, expected);

        // Every key of the table is checked, mapped or not; ASSERT_EQ leaves the helper at the
        // first mismatch rather than reporting up to every key.
        for (int key = 0; key < dv::MidiLearn::tableSize; ++key)
        {
            const auto found = expected.find (key);
            const int index = found != expected.end() ? indexOf (p, found->second) : -1;
            ASSERT_EQ (p.midiLearn.controllerTable[(size_t) key].load(), index) << "key " << key;
        }

        // The state must hold exactly one MIDI_MAPPINGS child, so stale or duplicated copies are
        // caught as well as wrong contents.
        int children = 0;
        for (const auto& child : p.parameterTree.state)
            children += child.hasType ("MIDI_MAPPINGS") ? 1 : 0;
        EXPECT_EQ (children, 1);
        EXPECT_EQ (mappingsIn (p.parameterTree.state.getChildWithName ("MIDI_MAPPINGS")), expected);
    }

    /** What the panel's controls do: a whole gesture on a parameter. */
    void touch (KovraProcessor& p, const juce::String& id)
    {
        auto* parameter = p.parameterTree.getParameter (id);
        // A begin and end of a change gesture is what makes a touched parameter wait while
        // learning is armed.
        parameter->beginChangeGesture();
        parameter->endChangeGesture();
    }

    juce::MidiBuffer controller (int channel, int number, int value, int sample = 10)
    {
        juce::MidiBuffer events;
        // The event lands at sample 10 of the block unless told otherwise, so tests can place
        // controllers within a block.
        events.addEvent (juce::MidiMessage::controllerEvent (channel, number, value), sample);
        return events;
    }

    /** What the learn button does. */
    void arm (KovraProcessor& p, bool on)
    {
        // Clearing the waiting parameter, the captured key and the status text as well makes every
        // arm or disarm start from nothing pending.
        p.midiLearn.armed = on;
        p.midiLearn.pendingParameter = -1;
        p.midiLearn.pendingKey = -1;
        p.midiLearn.statusText = {};
    }

    // The expected status texts contain arrows and curly quotes, so they are written as UTF-8
    // literals and converted explicitly.
    juce::String text (const char* utf8)   { return juce::String::fromUTF8 (utf8); }
}

TEST (MidiLearn, LearnsAControllerMovedOnTheAudioThreadAndKeepsItInTheFile)
{
    TemporaryHome home;
    ASSERT_TRUE (mappingsFile().isAChildOf (home.folder));
    {
        ProcessorHarness harness;
        auto& p = harness.processor;
        auto& learn = p.midiLearn;
        EXPECT_EQ (learn.defaultsFile(), mappingsFile());
        expectMappings (p, {});

        touch (p, "op1level");
        // While unarmed a touch leaves nothing waiting, so a controller arriving later cannot
        // learn.
        EXPECT_EQ (learn.pendingParameter.load(), -1) << "nothing waits while learning is off";

        arm (p, true);
        touch (p, "op1level");
        EXPECT_EQ (learn.pendingParameter.load(), indexOf (p, "op1level"));

        const auto levelBefore = p.parameterTree.getRawParameterValue ("op1level")->load();
        // Channel 1, CC 74 at full value arrives while op1level waits; the audio thread only
        // records key 74 and leaves the parameter untouched.
        harness.run (512, controller (1, 74, 127));
        EXPECT_EQ (learn.pendingKey.load(), 74);
        EXPECT_EQ (p.parameterTree.getRawParameterValue ("op1level")->load(), levelBefore)
            << "a controller moved while learning changes nothing";
        EXPECT_FALSE (mappingsFile().exists()) << "nothing is written before the timer completes the learn";

        const auto before = juce::Time::getMillisecondCounter();
        // The timer completes the learn: it writes all four places, sets the status and its time,
        // and clears both pending values while staying armed.
        learn.timerCallback();

        expectMappings (p, { { 74, "op1level" } });
        EXPECT_EQ (mappingsInFile(), (Mappings { { 74, "op1level" } }));
        EXPECT_EQ (learn.statusText, text (u8"Mapped CC 74 (ch 1) → Op 1 Level"));
        EXPECT_GE (learn.statusTime, before);
        EXPECT_EQ (learn.pendingParameter.load(), -1);
        EXPECT_EQ (learn.pendingKey.load(), -1);
        EXPECT_TRUE (learn.armed.load()) << "learning goes on until switched off";

        const auto written = mappingsFile().loadFileAsString();
        // The file is written with a UTF-8 declaration, CRLF line ends and two-space indentation;
        // the whole text is compared after trimming the trailing end.
        EXPECT_TRUE (written.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n")) << written;
        EXPECT_EQ (written.trimEnd(),
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<MIDI_MAPPINGS>\r\n"
                   "  <MAPPING channel=\"1\" cc=\"74\" param=\"op1level\"/>\r\n</MIDI_MAPPINGS>");

        // A further tick with nothing captured changes nothing.
        learn.timerCallback();
        expectMappings (p, { { 74, "op1level" } });

        // Switched off, the learnt controller drives its parameter at its sample.
        arm (p, false);
        // Once disarmed, CC value 0 drives the learnt parameter to 0.0 and 127 to 1.0.
        harness.run (512, controller (1, 74, 0));
        EXPECT_EQ (p.parameterTree.getRawParameterValue ("op1level")->load(), 0.0f);
        harness.run (512, controller (1, 74, 127));
        EXPECT_EQ (p.parameterTree.getRawParameterValue ("op1level")->load(), 1.0f);
    }

    // A new instance starts from the file, and destroying it writes nothing.
    const auto stamp = mappingsFile().getLastModificationTime();
    {
        // A fresh processor reads the file on construction; the unchanged modification time
        // afterwards shows neither it nor its destruction wrote the file.
        KovraProcessor second;
        expectMappings (second, { { 74, "op1level" } });
    }
    EXPECT_EQ (mappingsFile().getLastModificationTime(), stamp);
}

TEST (MidiLearn, ALearntControllerOnAnyChannelActsFromItsSampleAndOnItsChannelOnly)
{
    // The same controller number on another channel comes before and after
    // it in the block, and must neither cut the block nor move the parameter.
    struct Case { int channel, cc, otherChannel; const char* id; };
    // Each case pairs a learnt channel with another channel carrying the same controller number,
    // including channel 16, CC 127, the highest key.
    const Case cases[] { { 2, 74, 1, "op1level" }, { 5, 7, 13, "gain" }, { 16, 127, 8, "fmDepth" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("channel " + std::to_string (c.channel) + ", CC " + std::to_string (c.cc));
        TemporaryHome home;
        ProcessorHarness harness;
        auto& p = harness.processor;
        arm (p, true);
        touch (p, c.id);
        harness.run (256, controller (c.channel, c.cc, 64, 100));
        p.midiLearn.timerCallback();
        arm (p, false);
        expectMappings (p, { { (c.channel - 1) * 128 + c.cc, c.id } });

        auto* parameter = p.parameterTree.getParameter (c.id);
        const auto* value = p.parameterTree.getRawParameterValue (c.id);
        const auto before = value->load();
        // The expected value is 100 of 127 converted into the parameter's range; it must differ
        // from the current value or the span check below would prove nothing.
        const auto after = parameter->convertFrom0to1 (100.0f / 127.0f);
        ASSERT_NE (before, after);

        std::vector<std::pair<int, float>> spans;   // start, value the span renders with
        // The hook records each rendered span's start and the parameter value it was rendered
        // with, showing where the block was split.
        p.afterSpanRenderForTest = [&] (juce::AudioBuffer<float>&, int start, int, int) { spans.push_back ({ start, value->load() }); };

        // Events on the other channel at samples 50 and 400 surround the learnt one at 300; only
        // the 300 may split the block or change the value.
        auto events = controller (c.otherChannel, c.cc, 0, 50);
        events.addEvent (juce::MidiMessage::controllerEvent (c.channel, c.cc, 100), 300);
        events.addEvent (juce::MidiMessage::controllerEvent (c.otherChannel, c.cc, 127), 400);
        harness.run (512, events);
        p.afterSpanRenderForTest = nullptr;

        // Exactly two spans: samples 0 to 299 with the old value and from 300 on with the new one.
        EXPECT_EQ (spans, (std::vector<std::pair<int, float>> { { 0, before }, { 300, after } }));
        EXPECT_EQ (value->load(), after);
    }
}

TEST (MidiLearn, RelearningMovesAParameterOrTakesAControllerOver)
{
    TemporaryHome home;
    ProcessorHarness harness;
    auto& p = harness.processor;
    arm (p, true);

    struct Move { int channel, cc; };
    struct Step { const char* id; std::vector<Move> moves; Mappings after; const char* why; };
    // Keys 148 and 390 are channel 2, CC 20 and channel 4, CC 6; relearning a parameter frees its
    // old controller, and learning a taken controller replaces its parameter.
    const Step steps[] {
        { "op1level", { { 1, 74 } },           { { 74, "op1level" } },                     "a first mapping" },
        { "op1level", { { 2, 20 } },           { { 148, "op1level" } },                    "moves: the old controller is freed" },
        { "gain",     { { 1, 74 } },           { { 74, "gain" }, { 148, "op1level" } },    "a free controller" },
        { "fmDepth",  { { 2, 20 } },           { { 74, "gain" }, { 148, "fmDepth" } },     "takes the controller over" },
        { "op2ratio", { { 3, 5 }, { 4, 6 } },  { { 74, "gain" }, { 148, "fmDepth" }, { 390, "op2ratio" } },
                                                                                          "two controllers in one period: the later" },
        { "gain",     { { 16, 127 } },         { { 148, "fmDepth" }, { 390, "op2ratio" }, { 2047, "gain" } },
                                                                                          "the last key of the table" },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.why);
        ASSERT_NE (p.parameterTree.getParameter (step.id), nullptr);
        touch (p, step.id);
        for (const auto& move : step.moves)
            harness.run (256, controller (move.channel, move.cc, 64, 100));
        p.midiLearn.timerCallback();

        expectMappings (p, step.after);
        EXPECT_EQ (mappingsInFile(), step.after);
    }

    // Another control touched while one waits: the latest one learns.
    touch (p, "op3level");
    touch (p, "op4level");
    harness.run (256, controller (5, 1, 64));
    p.midiLearn.timerCallback();
    EXPECT_EQ (p.midiLearn.mappings[4 * 128 + 1], "op4level");
    EXPECT_EQ (std::count_if (p.midiLearn.mappings.begin(), p.midiLearn.mappings.end(),
                              [] (const auto& m) { return m.second == "op3level"; }), 0);

    // The panel removes every mapping: the file keeps an empty element.
    p.midiLearn.mappings.clear();
    // Passing true writes the file, which then holds an empty MIDI_MAPPINGS element rather than
    // disappearing.
    p.midiLearn.mappingsChanged (true);
    expectMappings (p, {});
    auto xml = juce::XmlDocument::parse (mappingsFile());
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("MIDI_MAPPINGS"));
    EXPECT_EQ (xml->getNumChildElements(), 0);
}

TEST (MidiLearn, OversamplingCannotBeLearnt)
{
    TemporaryHome home;
    ProcessorHarness harness;
    auto& p = harness.processor;
    auto& learn = p.midiLearn;
    arm (p, true);

    touch (p, "op1level");
    // Touching the barred quality parameter sets the refusal status and also drops op1level, which
    // was waiting before it.
    touch (p, "quality");
    EXPECT_EQ (learn.statusText, text (u8"“Oversampling” can’t be assigned to a controller"));
    EXPECT_EQ (learn.pendingParameter.load(), -1) << "the earlier control no longer waits either";

    harness.run (512, controller (1, 74, 127));
    EXPECT_EQ (learn.pendingKey.load(), -1) << "no control waits, so no controller is captured";
    learn.timerCallback();

    expectMappings (p, {});
    EXPECT_TRUE (learn.armed.load());
    EXPECT_FALSE (mappingsFile().exists());

    // Barring a parameter drops its mapping without writing the file.
    learn.mappings[3] = "gain";
    learn.mappings[4] = "fmDepth";
    learn.setUnassignable ({ "quality", "gain" });
    expectMappings (p, { { 4, "fmDepth" } });
    EXPECT_FALSE (mappingsFile().exists());
}

TEST (MidiLearn, DamagedMappingsFilesGiveOnlyTheirValidEntriesAndNoReport)
{
    // A null argument leaves its attribute out, so entries can lack a channel, a CC or a
    // parameter.
    const auto entry = [] (const char* channel, const char* cc, const char* param)
    {
        juce::String s ("<MAPPING");
        if (channel != nullptr) s << " channel=\"" << channel << "\"";
        if (cc != nullptr)      s << " cc=\"" << cc << "\"";
        if (param != nullptr)   s << " param=\"" << param << "\"";
        return s + "/>";
    };
    const auto file = [] (const juce::String& body) { return ("<MIDI_MAPPINGS>" + body + "</MIDI_MAPPINGS>").toStdString(); };
    const auto good = entry ("2", "7", "gain");

    struct Case { const char* what; std::string text; Mappings expected; };
    // All kept entries of valid files come out; another root name is still read, a missing channel
    // counts as channel 1, one parameter may hold two controllers, and for the controller given
    // twice the gain entry is the one kept. Out-of-range, non-integer, absent-CC, unknown, barred
    // and non-MAPPING entries are dropped without a report.
    const Case cases[] {
        { "no file",              "",                                                        {} },
        { "blank file",           " \r\n",                                                   {} },
        { "not XML",              "\x01\x02 MIDI garbage \xff",                              {} },
        { "truncated XML",        "<MIDI_MAPPINGS><MAPPING channel=\"2\" cc=\"7\" par",      {} },
        { "another root",         ("<SOMETHING>" + good + "</SOMETHING>").toStdString(),                     { { 135, "gain" } } },
        { "cc out of range",      file (entry ("1", "128", "op1level") + entry ("1", "-1", "op1level") + good), { { 135, "gain" } } },
        { "channel out of range", file (entry ("0", "5", "op1level") + entry ("17", "5", "op1level") + good), { { 135, "gain" } } },
        { "unknown parameter",    file (entry ("1", "5", "noSuchThing") + entry ("1", "6", nullptr) + good), { { 135, "gain" } } },
        { "barred parameter",     file (entry ("1", "5", "quality") + good),                { { 135, "gain" } } },
        { "same controller twice", file (entry ("2", "7", "op1level") + good),              { { 135, "gain" } } },
        { "one parameter twice",  file (entry ("1", "1", "gain") + good),                   { { 1, "gain" }, { 135, "gain" } } },
        { "channel absent",       file (entry (nullptr, "9", "gain")),                       { { 9, "gain" } } },
        { "cc absent",            file (entry ("1", nullptr, "gain") + good),                { { 135, "gain" } } },
        { "numbers not numbers",  file (entry ("1", "abc", "op1level") + entry ("x", "3", "op1level")
                                        + entry ("1", "7.5", "op1level") + entry ("1", "1e2", "op1level")
                                        + entry ("1", "99999999999", "op1level") + good),   { { 135, "gain" } } },
        { "other children",       file ("<PARAM id=\"gain\" value=\"1\"/><MAPPING/>" + good), { { 135, "gain" } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TemporaryHome home;
        const auto path = mappingsFile();
        // The folder is created and the case's bytes written, then read back, so the file can
        // later be compared byte for byte.
        ASSERT_TRUE (path.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (path.replaceWithData (c.text.data(), c.text.size()));
        juce::MemoryBlock bytes;
        path.loadFileAsData (bytes);

        CapturedErrors errors;
        {
            // The processor reads the file while being constructed, and its destruction inside the
            // inner scope must write nothing either.
            KovraProcessor p;
            expectMappings (p, c.expected);
        }
        // Damaged contents are skipped silently: nothing at all may appear on the captured error
        // output.
        EXPECT_EQ (errors.str(), "");

        juce::MemoryBlock after;
        path.loadFileAsData (after);
        EXPECT_EQ (after, bytes) << "the file is left as it was";
    }
}

// A mappings file the guarded reader turns away (a document type, an entity of
// its own, nesting too deep, more than 4 MB, a folder in its place) gives no
// mappings and one line saying why, and is left as it was.
TEST (MidiLearn, RefusedMappingsFilesGiveNoMappingsAndOneLine)
{
    const juce::String good ("<MAPPING channel=\"2\" cc=\"7\" param=\"gain\"/>");
    // 65 nested elements inside the root go past the 64-level limit the reason names.
    const auto nested = juce::String::repeatedString ("<a>", 65) + juce::String::repeatedString ("</a>", 65);

    struct Case { const char* what; std::function<void (const juce::File&)> write; juce::String reason; };
    const Case cases[] {
        { "a document type", [&] (const juce::File& f) { f.replaceWithText ("<!DOCTYPE MIDI_MAPPINGS><MIDI_MAPPINGS>" + good + "</MIDI_MAPPINGS>"); },
          "it has a document type declaration" },
        { "an entity of its own", [&] (const juce::File& f) { f.replaceWithText ("<MIDI_MAPPINGS>" + good + "<MAPPING param=\"&x;\"/></MIDI_MAPPINGS>"); },
          "it uses an entity other than XML's five (&x;)" },
        { "nesting too deep", [&] (const juce::File& f) { f.replaceWithText ("<MIDI_MAPPINGS>" + good + nested + "</MIDI_MAPPINGS>"); },
          "its elements nest more than 64 deep" },
        { "more than 4 MB", [&] (const juce::File& f)
          { f.replaceWithText ("<MIDI_MAPPINGS>" + good + "<!--" + juce::String::repeatedString ("x", 4 << 20) + "--></MIDI_MAPPINGS>"); },
          "it is larger than 4 MB" },
        { "a folder", [] (const juce::File& f) { f.createDirectory(); }, "it is not a regular file" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TemporaryHome home;
        const auto path = mappingsFile();
        ASSERT_TRUE (path.getParentDirectory().createDirectory().wasOk());
        c.write (path);
        // Size and modification time are taken before loading so the file can be shown to be left
        // as it was.
        const auto size = path.getSize();
        const auto modified = path.getLastModificationTime();

        CapturedErrors errors;
        {
            KovraProcessor p;
            expectMappings (p, {});
        }
        // Exactly one line must be reported, naming the file's full path and the reason it was
        // refused.
        EXPECT_EQ (errors.lines().joinIntoString ("\n"), "Drelvane: the MIDI mappings file " + path.getFullPathName() + " was not read: " + c.reason);
        EXPECT_EQ (path.getSize(), size);
        EXPECT_EQ (path.getLastModificationTime(), modified) << "the file is left as it was";
    }
}

TEST (MidiLearn, AFailedWriteIsReportedOnceAndTheMappingStillWorks)
{
    struct Case { const char* what; std::function<void (const juce::File&)> block; };
    // The first case puts a regular file where the folder two levels above the mappings file
    // belongs; the second creates a folder at the file's own path by creating a child inside it.
    const Case cases[] {
        { "a file where the folder should be", [] (const juce::File& f) { f.getParentDirectory().getParentDirectory().replaceWithText ("x"); } },
        { "a folder where the file should be", [] (const juce::File& f) { f.getChildFile ("x").create(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TemporaryHome home;
        // Only the application data folder three levels up is created, so each block can then
        // occupy a part of the path.
        ASSERT_TRUE (mappingsFile().getParentDirectory().getParentDirectory().getParentDirectory().createDirectory().wasOk());
        c.block (mappingsFile());

        ProcessorHarness harness;
        auto& p = harness.processor;
        arm (p, true);
        touch (p, "gain");
        harness.run (512, controller (3, 12, 0));

        // Errors are captured only around the timer, so the single report comes from the failed
        // save alone.
        CapturedErrors errors;
        p.midiLearn.timerCallback();

        const auto report = juce::String (errors.str());
        EXPECT_EQ (report, "Drelvane: the MIDI mappings could not be saved to " + mappingsFile().getFullPathName() + "\n");
        // Despite the failed write, channel 3, CC 12, key 268, is learnt in memory, in the table
        // and in the state, and the status reads as a success.
        expectMappings (p, { { 2 * 128 + 12, "gain" } });
        EXPECT_EQ (p.midiLearn.statusText, text (u8"Mapped CC 12 (ch 3) → Gain"));
        EXPECT_FALSE (mappingsFile().existsAsFile());
    }
}

TEST (MidiLearn, RestoredMappingsReplaceTheTableWithoutTouchingTheFile)
{
    TemporaryHome home;
    const auto path = mappingsFile();
    ASSERT_TRUE (path.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (path.replaceWithText ("<MIDI_MAPPINGS><MAPPING channel=\"1\" cc=\"74\" param=\"op1level\"/></MIDI_MAPPINGS>"));
    const auto fileText = path.loadFileAsString();

    KovraProcessor p;
    auto& learn = p.midiLearn;
    expectMappings (p, { { 74, "op1level" } });

    // What the state restore does with a state's "MIDI_MAPPINGS" child.
    juce::ValueTree restored ("MIDI_MAPPINGS");
    restored.appendChild (juce::ValueTree ("MAPPING", { { "channel", 2 }, { "cc", 1 }, { "param", "gain" } }), nullptr);
    // CC 200 is outside 0 to 127, so this second entry must be dropped when read.
    restored.appendChild (juce::ValueTree ("MAPPING", { { "channel", 2 }, { "cc", 200 }, { "param", "gain" } }), nullptr);
    // The map is emptied first because readFrom adds to what the map already holds.
    learn.mappings.clear();
    learn.readFrom (restored);
    // readFrom changes only the map; the table still drives op1level until mappingsChanged
    // rebuilds it.
    EXPECT_EQ (learn.controllerTable[74].load(), indexOf (p, "op1level")) << "the table waits for mappingsChanged";
    learn.mappingsChanged (false);
    expectMappings (p, { { 129, "gain" } });

    // readFrom adds to what is there.
    learn.readFrom (juce::ValueTree ("ANY", {}, { juce::ValueTree ("MAPPING", { { "cc", 5 }, { "param", "fmDepth" } }) }));
    learn.mappingsChanged (false);
    expectMappings (p, { { 5, "fmDepth" }, { 129, "gain" } });

    // A mapping to an ID the tree does not know is kept but drives nothing.
    learn.mappings[7] = "gone";
    learn.mappingsChanged (false);
    EXPECT_EQ (learn.controllerTable[7].load(), -1);
    EXPECT_EQ (mappingsIn (p.parameterTree.state.getChildWithName ("MIDI_MAPPINGS")),
               (Mappings { { 5, "fmDepth" }, { 7, "gone" }, { 129, "gain" } }));
    EXPECT_EQ (dv::MidiLearn::describe ({ 1, 7, "gone" }, p.parameterTree), text (u8"CC 7 (ch 1) → gone"));
    learn.mappings.erase (7);

    // Stale copies in the state (a damaged restore) all give way to the live one.
    p.parameterTree.state.appendChild (juce::ValueTree ("MIDI_MAPPINGS"), nullptr);
    p.parameterTree.state.appendChild (juce::ValueTree ("MIDI_MAPPINGS"), nullptr);
    learn.mappingsChanged (false);
    expectMappings (p, { { 5, "fmDepth" }, { 129, "gain" } });

    // Every call here passed false, so the file still reads exactly as it was written at the
    // start.
    EXPECT_EQ (path.loadFileAsString(), fileText) << "only the user's own changes write the file";
}
