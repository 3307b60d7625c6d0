#include <gtest/gtest.h>
#include "processor/KovraProcessor.h"
#include "WavetableAnalysis.h"

#include <chrono>
#include <thread>
#include <optional>

namespace juce
{
    // The framework's own step of its message loop, which the tests run by hand.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

using namespace dv::wavetable;
using wavetable_analysis::harmonics;

namespace
{
    constexpr double twoPi = 2.0 * M_PI;

    /** Frames of 16-bit cycles: frame f holds harmonic f + 1 at the given phase. */
    WavetableFrames cycles (int count, double phase = 0.0, const juce::String& name = "cycles")
    {
        WavetableFrames frames;
        frames.name = name;
        frames.frames = count;
        for (int f = 0; f < count; ++f)
            for (int n = 0; n < 2048; ++n)
                frames.data.push_back ((int16_t) std::lround (32767.0 * std::sin (twoPi * (f + 1) * n / 2048.0 + phase)));
        return frames;
    }

    WavetableFrames prepared (int count)
    {
        WavetableFrames frames;
        frames.name = "ready";
        frames.frames = count;
        juce::Random random (3);
        for (int i = 0; i < count * 2048; ++i)
            frames.prepared.push_back (random.nextFloat() - 0.5f);
        return frames;
    }

    juce::ValueTree slotList (KovraProcessor& p)
    {
        return p.parameterTree.state.getChildWithName ("USER_WAVETABLES");
    }

    juce::MemoryBlock decoded (const juce::ValueTree& entry)
    {
        juce::MemoryBlock block;
        block.fromBase64Encoding (entry["data"].toString());
        return block;
    }

    double amplitudeOf (const float* row)
    {
        return std::abs (harmonics (row)[1]) / 1024.0;
    }

    /** A clock the test moves by hand. */
    struct ManualClock
    {
        explicit ManualClock (LoadedTables& tables)
        {
            tables.millisecondCounter = [this] { return now; };
        }
        juce::uint32 now = 1000;
    };
}

TEST (LoadedTables, NewStorePlaysTheBuiltInUserSine)
{
    KovraProcessor p;
    auto& tables = p.userWavetables;
    const auto* builtIn = &getWavetables()[(size_t) userTableIndex];

    ASSERT_EQ (tables.owners.size(), 7u);
    for (int s = 0; s < 7; ++s)
    {
        EXPECT_EQ (tables.slotTables[(size_t) s].load(), builtIn);
        EXPECT_EQ (tables.get (s), builtIn);
        EXPECT_EQ (tables.owners[(size_t) s].get(), nullptr);
    }
    EXPECT_EQ (tables.changeCount.load(), 0);
    EXPECT_FALSE (tables.isTimerRunning());
    EXPECT_FALSE (slotList (p).isValid());

    tables.retire (nullptr);
    EXPECT_FALSE (tables.isTimerRunning()) << "nothing to delete, no sweep";
}

TEST (LoadedTables, SetRendersPublishesAndListsTheTable)
{
    KovraProcessor p;
    auto& tables = p.userWavetables;

    struct Case
    {
        const char* name;
        double phase;
        int pitchOffset;       // asked for
        int tablePitch;        // what the table plays
        double amplitude;      // of the level-0 sine
    };
    const double c3Amplitude = std::sqrt (kWeighting (referenceC4) / kWeighting (referenceC3));
    const Case cases[] {
        { "sine", 0.0, 0, 0, 1.0 },
        { "cosine", twoPi / 4.0, 0, 0, 1.0 },     // starts at its rising crossing all the same
        { "an octave down", 0.0, -12, -12, c3Amplitude },
        // held at four octaves up, matched at the loudness of that pitch
        { "an absurd offset", 0.0, 100000, 48, std::sqrt (kWeighting (referenceC4) / kWeighting (16.0 * referenceC4)) },
    };

    int changes = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto frames = cycles (1, c.phase);
        frames.pitchOffset = c.pitchOffset;
        frames.family = "Fam";
        frames.details.set ("source", "desk");
        tables.set (2, frames, true);
        ++changes;

        const auto* table = tables.get (2);
        ASSERT_EQ (table, tables.owners[2].get());
        EXPECT_EQ (table->frames, 1);
        EXPECT_EQ (table->pitchOffset, c.tablePitch);
        EXPECT_EQ (table->section, "Fam");
        EXPECT_EQ (tables.changeCount.load(), changes);

        const float* row = table->getRow (0, 0);
        EXPECT_NEAR (amplitudeOf (row), c.amplitude, 1.0e-5);
        EXPECT_NEAR (row[0], 0.0f, 1.0e-5f);
        EXPECT_GT (row[1], 0.0f) << "the row starts rising through zero";

        // One entry for the slot, with its properties in their order.
        const auto list = slotList (p);
        ASSERT_EQ (list.getNumChildren(), 1);
        const auto entry = list.getChild (0);
        EXPECT_EQ (entry.getType().toString(), "TABLE");
        juce::StringArray names;
        for (int i = 0; i < entry.getNumProperties(); ++i)
            names.add (entry.getPropertyName (i).toString());
        EXPECT_EQ (names.joinIntoString (","), c.pitchOffset != 0 ? "op,name,frames,data,pitchOffset,family,details"
                                                                  : "op,name,frames,data,family,details");
        EXPECT_EQ ((int) entry["op"], 2);
        EXPECT_EQ ((int) entry["frames"], 1);
        EXPECT_EQ (decoded (entry), juce::MemoryBlock (frames.data.data(), 4096));
        EXPECT_EQ (entry["details"].toString(), "<details source=\"desk\"/>\r\n") << "as the framework writes an element";
    }

    // Frames that cannot make a table change nothing at all.
    const auto* before = tables.get (2);
    const auto tree = p.parameterTree.state.createCopy();
    auto none = cycles (1);
    none.frames = 0;
    auto short16 = cycles (2);
    short16.frames = 3;
    auto shortPrepared = prepared (2);
    shortPrepared.frames = 3;
    for (const auto* unusable : { &none, &short16, &shortPrepared })
    {
        tables.set (2, *unusable, true);
        EXPECT_EQ (tables.get (2), before);
        EXPECT_EQ (tables.changeCount.load(), changes);
        EXPECT_TRUE (p.parameterTree.state.isEquivalentTo (tree));
    }
}

TEST (LoadedTables, PreparedFramesAreStoredAndPlayedAsTheyAre)
{
    KovraProcessor p;
    auto& tables = p.userWavetables;

    auto frames = prepared (3);
    frames.prepared[5] = std::numeric_limits<float>::quiet_NaN();
    frames.prepared[2048 + 9] = -std::numeric_limits<float>::infinity();
    tables.set (4, frames, true);

    const auto entry = slotList (p).getChild (0);
    EXPECT_EQ (entry["format"].toString(), "prepared");
    EXPECT_EQ (decoded (entry).getSize(), 3u * 8192u);

    // Read back, the entry gives the stored floats, the unplayable ones as 0.
    WavetableFrames back;
    ASSERT_TRUE (tables.fromTree (entry, back));
    auto expected = frames.prepared;
    expected[5] = 0.0f;
    expected[2048 + 9] = 0.0f;
    EXPECT_EQ (back.prepared, expected);
    EXPECT_TRUE (back.data.empty());

    // Level 0 of each frame is the stored cycle bit for bit; the band-limited
    // copies are finite and carry its energy.
    tables.set (5, back, false);
    const auto* table = tables.get (5);
    for (int f = 0; f < 3; ++f)
    {
        const float* row = table->getRow (f, 0);
        for (int n = 0; n < 2048; ++n)
            ASSERT_EQ (row[n], expected[(size_t) (f * 2048 + n)]);
        EXPECT_EQ (row[2048], row[0]);
    }
    for (auto v : table->samples)
        ASSERT_TRUE (std::isfinite (v));

    // The copies share one gain: the stored cycle's energy over that of its
    // harmonics (all but its mean), so the same harmonics keep their size.
    for (int f = 0; f < 3; ++f)
    {
        double energy = 0.0, mean = 0.0;
        for (int n = 0; n < 2048; ++n)
        {
            const double y = expected[(size_t) (f * 2048 + n)];
            energy += y * y;
            mean += y / 2048.0;
        }
        const double gain = std::sqrt (energy / (energy - 2048.0 * mean * mean));

        const auto full = harmonics (table->getRow (f, 0));
        for (int m = 1; m < Wavetable::levels; ++m)
        {
            const auto copy = harmonics (table->getRow (f, m));
            const int kept = 1024 >> m;
            EXPECT_NEAR (std::abs (copy[1]) / std::abs (full[1]), gain, 1.0e-4) << "frame " << f << " level " << m;
            EXPECT_NEAR (std::abs (copy[(size_t) kept]) / std::abs (full[(size_t) kept]), gain, 1.0e-3);
            EXPECT_LT (std::abs (copy[(size_t) kept + 1]), 1.0e-4 * std::abs (copy[1]));
        }
    }
    EXPECT_EQ (slotList (p).getNumChildren(), 1) << "the restore path writes no entry";
}

TEST (LoadedTables, EntriesAreReadWithinTheirLimits)
{
    KovraProcessor p;
    auto& tables = p.userWavetables;

    const auto sixteen = [] (int frames) { return juce::MemoryBlock (cycles (frames).data.data(), (size_t) frames * 4096); };
    const auto entry = [] (const juce::var& frames, const juce::String& data, const juce::String& format = {})
    {
        juce::ValueTree e ("TABLE");
        e.setProperty ("op", 0, nullptr);
        e.setProperty ("name", "n", nullptr);
        if (! frames.isVoid())
            e.setProperty ("frames", frames, nullptr);
        e.setProperty ("data", data, nullptr);
        if (format.isNotEmpty())
            e.setProperty ("format", format, nullptr);
        return e;
    };

    auto short16 = sixteen (1);
    short16.setSize (4095);
    auto text = sixteen (1).toBase64Encoding();

    struct Case { const char* name; juce::ValueTree entry; bool ok; int frames; bool prepared; };
    const Case cases[] {
        { "100 frames, 64 kept", entry (100, sixteen (100).toBase64Encoding()), true, 64, false },
        { "frames as text", entry ("2", sixteen (2).toBase64Encoding()), true, 2, false },
        { "no frames", entry (0, text), false, 0, false },
        { "frames absent", entry ({}, text), false, 0, false },
        { "frames not a number", entry ("lots", text), false, 0, false },
        { "4095 bytes", entry (1, short16.toBase64Encoding()), false, 0, false },
        { "a cut-off text", entry (1, text.dropLastCharacters (200)), false, 0, false },
        { "a count of gigabytes", entry (1, "99999999999." + text.fromFirstOccurrenceOf (".", false, false)), true, 1, false },
        { "a negative count", entry (1, "-5." + text.fromFirstOccurrenceOf (".", false, false)), false, 0, false },
        { "no dot", entry (1, "garbage"), false, 0, false },
        { "Prepared in other letters", entry (1, text, "Prepared"), true, 1, false },
        { "prepared but 16-bit sized", entry (1, text, "prepared"), false, 0, false },
        { "prepared", entry (1, juce::MemoryBlock (prepared (1).prepared.data(), 8192).toBase64Encoding(), "prepared"), true, 1, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        WavetableFrames frames;
        ASSERT_EQ (tables.fromTree (c.entry, frames), c.ok);
        if (! c.ok)
            continue;
        EXPECT_EQ (frames.frames, c.frames);
        EXPECT_EQ (frames.name, "n");
        EXPECT_EQ (frames.data.size(), c.prepared ? 0u : (size_t) c.frames * 2048);
        EXPECT_EQ (frames.prepared.size(), c.prepared ? (size_t) c.frames * 2048 : 0u);
        if (! c.prepared)
        {
            EXPECT_EQ (frames.data[1], cycles (1).data[1]);
        }
    }

    // Metadata, and "details" text that is or is not XML.
    auto full = entry (1, text);
    full.setProperty ("pitchOffset", "-12", nullptr);
    full.setProperty ("family", "F", nullptr);
    full.setProperty ("author", "A", nullptr);
    full.setProperty ("comment", "C", nullptr);
    full.setProperty ("details", "<anything a=\"1\" b=\"two\"/>", nullptr);
    WavetableFrames frames;
    ASSERT_TRUE (tables.fromTree (full, frames));
    EXPECT_EQ (frames.pitchOffset, -12);
    EXPECT_EQ (frames.family + frames.author + frames.comment, "FAC");
    EXPECT_EQ (frames.details.getDescription(), "a = 1, b = two, ");

    full.setProperty ("details", "not <xml", nullptr);
    WavetableFrames plain;
    ASSERT_TRUE (tables.fromTree (full, plain));
    EXPECT_EQ (plain.details.size(), 0);
}

// Texts from a state or a preset: names and descriptions keep no control
// characters and no bytes that are not UTF-8; details the guarded reader turns
// away, or cannot read, are lost while the frames and the name stay; and the
// entry, once read, keeps what was read.
TEST (LoadedTables, EntryTextsAreReadCleanAndRefusedDetailsAreLost)
{
    KovraProcessor p;
    auto& tables = p.userWavetables;

    // Characters no string should hold, as a damaged text carries them.
    juce::String beyond ("Bad");
    beyond += (juce::juce_wchar) 0x1fffff;
    beyond += (juce::juce_wchar) 0xd800;
    beyond += "Name";

    const auto u8 = [] (const char* text) { return juce::String::fromUTF8 (text); };
    const auto deep = juce::String::repeatedString ("<a>", 65) + juce::String::repeatedString ("</a>", 65);

    struct Case
    {
        const char* name;
        juce::String tableName, author, details;
        juce::String expectedName, expectedAuthor, expectedDetails;
    };

    const Case cases[] {
        { "clean texts", "Glass", u8 ("Ann Ã©"), "<details a=\"1\" b=\"two\"/>", "Glass", u8 ("Ann Ã©"), "a = 1, b = two, " },
        { "controls", u8 ("Ta\x1b[31mble\n"), u8 ("A\tnn\xc2\x9b"), "<details a=\"x&#27;y&#10;\"/>", "Ta[31mble", "Ann", "a = xy, " },
        { "beyond Unicode", beyond, "Ann", "<details a=\"A&#xFFFFFFFF;B\"/>", "BadName", "Ann", "a = AB, " },
        { "declared details", "Glass", "Ann", "<!DOCTYPE d><details a=\"1\"/>", "Glass", "Ann", "" },
        { "an entity of their own", "Glass", "Ann", "<details a=\"&e;\"/>", "Glass", "Ann", "" },
        { "nested too deep", "Glass", "Ann", "<details a=\"1\">" + deep + "</details>", "Glass", "Ann", "" },
        { "over a megabyte", "Glass", "Ann", "<details a=\"" + juce::String::repeatedString ("x", 1 << 20) + "\"/>", "Glass", "Ann", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto frames = cycles (1);
        frames.name = c.tableName;
        frames.author = c.author;
        frames.comment = c.author;
        frames.family = c.author;
        tables.set (2, frames, true);

        // The stored entry gets the details text as a state or a preset may carry it.
        auto entry = slotList (p).getChild (slotList (p).getNumChildren() - 1);
        entry.setProperty ("details", c.details, nullptr);

        WavetableFrames read;
        ASSERT_TRUE (tables.fromTree (entry, read));
        EXPECT_EQ (read.name, c.expectedName);
        EXPECT_EQ (read.author, c.expectedAuthor);
        EXPECT_EQ (read.comment, c.expectedAuthor);
        EXPECT_EQ (read.family, c.expectedAuthor);
        EXPECT_EQ (read.details.getDescription(), c.expectedDetails);
        EXPECT_EQ (read.frames, 1);
        EXPECT_EQ (read.data, cycles (1).data);

        // Kept as read: an entry whose texts read as they stand is not touched;
        // any other takes what was read, and details that were lost go.
        const auto before = entry.createCopy();
        tables.keepAsRead (entry, read);
        WavetableFrames again;
        ASSERT_TRUE (tables.fromTree (entry, again));
        EXPECT_EQ (entry["name"].toString(), c.expectedName);
        EXPECT_EQ (entry["author"].toString(), c.expectedAuthor);
        EXPECT_EQ (entry.hasProperty ("details"), c.expectedDetails.isNotEmpty());
        EXPECT_EQ (again.details.getDescription(), c.expectedDetails);
        if (juce::String (c.name) == "clean texts")
        {
            EXPECT_TRUE (entry.isEquivalentTo (before));
        }
    }
}

TEST (LoadedTables, ASlotReplacedTwiceKeepsOneTableAndFreesTheOldOnesAfterThreeSeconds)
{
    KovraProcessor p;
    auto& tables = p.userWavetables;
    ManualClock clock (tables);

    tables.set (1, cycles (1, 0.0, "first"), true);
    const auto* first = tables.get (1);
    EXPECT_FALSE (tables.isTimerRunning()) << "the built-in table is never retired";

    clock.now = 1500;
    tables.set (1, cycles (2, 0.0, "second"), true);
    const auto* second = tables.get (1);
    clock.now = 2000;
    tables.set (1, cycles (3, 0.0, "third"), true);

    EXPECT_EQ (tables.get (1)->name, "third");
    const auto list = slotList (p);
    ASSERT_EQ (list.getNumChildren(), 1) << "one entry for the slot";
    EXPECT_EQ (list.getChild (0)["name"].toString(), "third");
    ASSERT_EQ (tables.retired.size(), 2u);
    EXPECT_EQ (tables.retired[0].first.get(), first);
    EXPECT_EQ (tables.retired[1].first.get(), second);
    EXPECT_TRUE (tables.isTimerRunning());

    // The sweep ticks: a table goes at the first tick more than 3000 ms after it was retired.
    const struct { juce::uint32 now; size_t left; bool running; } ticks[] {
        { 4500, 2, true },    // the first was retired at 1500: 3000 ms, not more
        { 4501, 1, true },
        { 5000, 1, true },
        { 5001, 0, false },   // nothing left: the sweep stops itself
    };
    for (const auto& t : ticks)
    {
        clock.now = t.now;
        tables.timerCallback();
        EXPECT_EQ (tables.retired.size(), t.left) << t.now;
        EXPECT_EQ (tables.isTimerRunning(), t.running) << t.now;
    }

    // Another slot's entry stays beside this one's.
    tables.set (5, cycles (1), true);
    EXPECT_EQ (slotList (p).getNumChildren(), 2);
}

TEST (LoadedTables, TablesReplacedFasterThanTheSweepAreStillFreed)
{
    // The framework's own timer, with a table replaced about every 250 ms of real
    // time: the sweep must not be put off for good. The tables' ages run on a
    // clock of the test's, 250 ms a replacement, so that a busy machine can only
    // make the sweep come later, never wrong; the test waits for it.
    KovraProcessor p;
    auto& tables = p.userWavetables;
    ManualClock clock (tables);
    clock.now = 0;

    const auto oldestStamp = [&tables]
    {
        const juce::ScopedLock hold (tables.retiredLock);
        return tables.retired.empty() ? std::optional<juce::uint32>() : tables.retired.front().second;
    };

    int replaced = 0;
    std::optional<juce::uint32> first;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (60);

    for (;;)
    {
        tables.set (0, cycles (1 + replaced % 3), true);
        ++replaced;
        if (! first)
            first = oldestStamp();

        const auto tick = std::chrono::steady_clock::now() + std::chrono::milliseconds (250);
        while (std::chrono::steady_clock::now() < tick)
        {
            while (juce::dispatchNextMessageOnSystemQueue (true)) {}
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }

        // The first table retired is gone: a sweep ran while tables kept coming.
        if (first && oldestStamp() != first)
            break;

        ASSERT_LT (std::chrono::steady_clock::now(), end) << "no sweep after " << replaced << " replacements";
        clock.now += 250;
    }

    const juce::ScopedLock hold (tables.retiredLock);
    EXPECT_GT (replaced, (int) (LoadedTables::keepMilliseconds / 250));
    for (const auto& [table, stamp] : tables.retired)
        EXPECT_LE (clock.now - stamp, LoadedTables::keepMilliseconds) << "the sweep freed every table past its time";
}
