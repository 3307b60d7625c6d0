/*
 * Tests for dv::JoystickRecorder covering four areas: saving a gesture to a ValueTree and loading
 * it back, repairing damaged trees on load, starting and keeping takes on the audio side, and how
 * loop playback starts and stops. The helpers build raw point bytes, their base64 text and whole
 * gesture trees. Runner feeds one sub-block of constant stick input to process and returns the
 * last output sample of each axis. Each test sets the recorder's atomic flags (recordArmed,
 * playRequest, lock) directly, then runs spans so that process picks those flags up.
 */
#include <gtest/gtest.h>
#include <nesk_family/nesk_family_core.h>
#include <cmath>
#include <cstring>
#include <functional>

namespace
{
    using Recorder = dv::JoystickRecorder;
    using Point = Recorder::Point;

    // Used to build points and properties that a load must repair.
    constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
    constexpr float infinity = std::numeric_limits<float>::infinity();

    /** The points' bytes (time, x, y as little-endian 32-bit words) plus any extra bytes. */
    juce::MemoryBlock pointBytes (const std::vector<Point>& points, int extraBytes = 0)
    {
        juce::MemoryBlock block;
        for (const auto& p : points)
            for (auto v : { p.time, p.x, p.y })
            {
                // memcpy reads the float's bit pattern without breaking aliasing rules.
                uint32_t bits;
                std::memcpy (&bits, &v, 4);
                for (int b = 0; b < 4; ++b)
                {
                    // The lowest byte goes first, so the block is little-endian on any host. For
                    // example, 1.0f (bits 0x3F800000) becomes 00 00 80 3F. Each point takes 12
                    // bytes.
                    const auto byte = (char) ((bits >> (8 * b)) & 0xff);
                    block.append (&byte, 1);
                }
            }
        // Padding bytes make the byte count something other than a multiple of 12, so the tests
        // can check that partial points are dropped.
        for (int i = 0; i < extraBytes; ++i)
            block.append ("\x7f", 1);
        return block;
    }

    juce::String encode (const std::vector<Point>& points, int extraBytes = 0)
    {
        // Produces the same "count.characters" form that textForm writes out by hand. This is the
        // form that the "data" property holds.
        return pointBytes (points, extraBytes).toBase64Encoding();
    }

    /** The text form as the saved files hold it: the byte count, a dot, then
        the bits in 6-bit groups from the lowest bit up, in the framework's
        own alphabet (not RFC 4648). Written out here to pin the format. */
    juce::String textForm (const juce::MemoryBlock& block)
    {
        static const char* alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
        // The decoded byte count comes first, so a loader can check it against the characters that
        // follow.
        std::string text = std::to_string (block.getSize()) + ".";
        const auto* bytes = static_cast<const uint8_t*> (block.getData());
        const auto bits = block.getSize() * 8;
        // The last group may hold fewer than 6 bits, and its missing high bits stay zero. For
        // example, 1 byte is 8 bits and gives 2 characters, and 144000 bytes give 192000
        // characters.
        for (size_t start = 0; start < bits; start += 6)
        {
            int group = 0;
            for (size_t b = 0; b < 6 && start + b < bits; ++b)
                group |= ((bytes[(start + b) / 8] >> ((start + b) % 8)) & 1) << b;
            text += alphabet[group];
        }
        return text;
    }

    // Points are 5 ms apart, x rises by 1/count from 0, and y stays at -0.5. For example, ramp (3)
    // has times 0, 0.005 and 0.01, and x values 0, 1/3 and 2/3.
    std::vector<Point> ramp (int count)
    {
        std::vector<Point> points;
        for (int i = 0; i < count; ++i)
            points.push_back ({ 0.005f * (float) i, (float) i / (float) count, -0.5f });
        return points;
    }

    juce::ValueTree gesture (const juce::String& data)
    {
        // The property values here are the ones loadedFine expects to read back.
        juce::ValueTree tree (Recorder::treeType);
        tree.setProperty ("length", 0.25, nullptr);
        tree.setProperty ("beats", 2.0, nullptr);
        tree.setProperty ("bpm", 90.0, nullptr);
        tree.setProperty ("synced", true, nullptr);
        tree.setProperty ("playing", false, nullptr);
        tree.setProperty ("data", data, nullptr);
        return tree;
    }

    /** A copy of a tree without one property (trees share their data: edit copies). */
    juce::ValueTree without (const juce::ValueTree& tree, const char* property)
    {
        // createCopy is a deep copy. A plain ValueTree copy would share its data, so removing a
        // property would also change the shared fine tree used by other cases.
        auto copy = tree.createCopy();
        copy.removeProperty (property, nullptr);
        return copy;
    }

    juce::ValueTree with (const juce::ValueTree& tree, const char* property, const juce::var& value)
    {
        auto copy = tree.createCopy();
        copy.setProperty (property, value, nullptr);
        return copy;
    }

    /** Runs one sub-block of the audio side, without song position or beats. */
    struct Runner
    {
        // Sends n samples of fixed stick input and returns the last x and y produced. The default
        // of 480 samples at 48 kHz is 10 ms.
        std::pair<float, float> span (float stickX, float stickY = 0.0f, int n = 480)
        {
            Recorder::Span s;
            s.stickX = stickX;
            s.stickY = stickY;
            s.length = n;
            s.sampleRate = rate;
            s.tempo = tempo;
            x.resize ((size_t) n);
            y.resize ((size_t) n);
            recorder.process (s, x.data(), y.data());
            return { x.back(), y.back() };
        }

        // These are passed in every Span. The tests expect a tempo of 120 to appear as the bpm of
        // new takes.
        double rate = 48000.0, tempo = 120.0;
        Recorder recorder;
        std::vector<float> x, y;
    };
}

TEST (JoystickRecorder, TwelveThousandPointsRoundTripBitForBit)
{
    Recorder saved;
    juce::Random random (7);
    for (int i = 0; i < Recorder::maxPoints; ++i)
        saved.points[(size_t) i] = { 0.005f * (float) i, random.nextFloat() * 2.0f - 1.0f, random.nextFloat() * 2.0f - 1.0f };
    // Adds edge values: both ends of the stick's travel, a negative zero and a very small value.
    // All of them must survive the round trip bit for bit.
    saved.points[1] = { 0.005f, -1.0f, 1.0f };
    saved.points[2] = { 0.01f, -0.0f, 1.0e-30f };
    saved.pointCount = Recorder::maxPoints;
    // The length is rounded through float, matching how the loaded length is compared below.
    saved.length = (double) 59.995f;
    saved.beats = 120.0;
    saved.bpm = 123.25;
    saved.synced = true;

    for (bool playing : { true, false })
    {
        SCOPED_TRACE (playing ? "playing" : "stopped");
        saved.playing = playing;
        const auto tree = saved.toValueTree();
        ASSERT_TRUE (tree.hasType (Recorder::treeType));

        // The framework's own text form of the 144000 bytes.
        juce::MemoryBlock bytes (saved.points.data(), (size_t) Recorder::maxPoints * 12);
        // The saved text equals the hand-written encoding of the raw point memory. This pins down
        // both the byte layout and the alphabet.
        EXPECT_EQ (tree["data"].toString(), textForm (bytes));
        // 12000 points of 12 bytes each gives 144000 bytes.
        EXPECT_TRUE (tree["data"].toString().startsWith ("144000."));

        // Through XML text, as the plug-in state and preset files carry it.
        Recorder loaded;
        // Arming before the load checks that loading clears recordArmed.
        loaded.recordArmed = true;
        loaded.fromValueTree (juce::ValueTree::fromXml (tree.toXmlString()));

        ASSERT_EQ (loaded.pointCount.load(), Recorder::maxPoints);
        // memcmp compares exact bits, so the sign of the -0.0 must survive too.
        EXPECT_EQ (std::memcmp (loaded.points.data(), saved.points.data(), (size_t) Recorder::maxPoints * sizeof (Point)), 0);
        EXPECT_EQ (loaded.length.load(), saved.length.load());
        EXPECT_EQ (loaded.beats.load(), 120.0);
        EXPECT_EQ (loaded.bpm.load(), 123.25);
        EXPECT_TRUE (loaded.synced.load());
        // The saved playing flag comes back only as a request: 1 for playing, 0 for stopped.
        EXPECT_EQ (loaded.playRequest.load(), playing ? 1 : 0);
        EXPECT_FALSE (loaded.playing.load()) << "playback is the audio thread's to start";
        EXPECT_FALSE (loaded.recordArmed.load());
        // A fresh recorder starts at revision 0, and one load adds one.
        EXPECT_EQ (loaded.revision.load(), 1);
    }

    // Nothing to save with fewer than two points.
    for (int count : { 0, 1 })
    {
        // With 0 or 1 points, toValueTree returns an invalid tree.
        saved.pointCount = count;
        EXPECT_FALSE (saved.toValueTree().isValid()) << count;
    }
}

TEST (JoystickRecorder, DamagedTreesLoadRepairedAndFinite)
{
    const auto three = ramp (3);
    const auto fine = gesture (encode (three));
    const auto five = ramp (5);
    const auto forty = ramp (40);
    const auto many = ramp (12001);
    const auto firstOf = [] (const std::vector<Point>& points, size_t n) { return std::vector<Point> (points.begin(), points.begin() + (long) n); };
    // The last time of forty is 39 × 0.005 = 0.195f.
    const auto fortyLength = (double) forty.back().time;
    // Keeps the count, the dot and the first n characters. For example, 50 characters are 300
    // bits, which is 37.5 bytes and so 3 whole points of five.
    const auto cut = [] (const juce::String& text, int characters) { return text.substring (0, text.indexOfChar ('.') + 1 + characters); };

    struct Expected { int count; double length, beats, bpm; bool synced; int playRequest; };
    // After a failed load, points, length and the play request are cleared, while beats, bpm and
    // SYNC keep the values from the earlier load.
    const Expected cleared { 0, 0.0, 3.0, 90.0, true, -1 };   // beats, bpm and SYNC as they were before
    const Expected loadedFine { 3, (double) 0.25f, 2.0, 90.0, true, 0 };

    // first lists the points that are checked one by one after the load.
    struct Case { const char* name; juce::ValueTree tree; Expected expected; std::vector<Point> first; };
    // Expected repairs: a byte count under 24 clears everything. Spare bytes or half points are
    // dropped, and more than 12000 points are cut to 12000. Stick values are clamped to ±1, and
    // non-finite ones become 0. A time of -infinity becomes 0, and NaN or +infinity take the
    // previous time. bpm is clamped to 20..400, and non-finite bpm becomes 120. A length of 100
    // becomes 60. In the length-0 and non-finite cases, the expected length is the last point's
    // time. beats of 0.25 or non-finite becomes 1. A missing playing property requests play.
    const Case cases[] {
        { "invalid tree",                 juce::ValueTree(),                                     cleared, {} },
        { "another type",                 juce::ValueTree ("JOYSTICK"),                          cleared, {} },
        { "no data",                      without (fine, "data"),                                cleared, {} },
        { "data without a dot",           with (fine, "data", "36ABCDEF"),                       cleared, {} },
        { "23 bytes",                     with (fine, "data", pointBytes (ramp (2)).toBase64Encoding().replace ("24.", "23.")), cleared, {} },
        { "negative byte count",          with (fine, "data", "-36" + encode (three).fromFirstOccurrenceOf (".", true, false)), cleared, {} },
        { "25 bytes: two points",         gesture (encode (ramp (2), 1)),                        { 2, (double) 0.25f, 2.0, 90.0, true, 0 }, ramp (2) },
        { "three points and a half",      gesture (encode (three, 6)),                           loadedFine, three },
        { "a sound gesture",              fine,                                                  loadedFine, three },
        { "count beyond the text",        with (fine, "data", "99999999999" + encode (three).fromFirstOccurrenceOf (".", true, false)), loadedFine, three },
        { "text cut short",               with (fine, "data", cut (encode (five), 50)),          loadedFine, firstOf (five, 3) },
        { "12001 points",                 gesture (encode (many)),                               { 12000, (double) 0.25f, 2.0, 90.0, true, 0 }, firstOf (many, 12000) },
        { "stick beyond its travel",      gesture (encode ({ { 0, 1.7f, -3.0f }, { 0.1f, -1.5f, 2.0f } })), { 2, (double) 0.25f, 2.0, 90.0, true, 0 }, { { 0, 1, -1 }, { 0.1f, -1, 1 } } },
        { "stick not a number",           gesture (encode ({ { 0, notANumber, infinity }, { 0.1f, -infinity, 0.5f } })), { 2, (double) 0.25f, 2.0, 90.0, true, 0 }, { { 0, 0, 0 }, { 0.1f, 0, 0.5f } } },
        { "times not numbers",            gesture (encode ({ { -infinity, 0.1f, 0 }, { 0.2f, 0.2f, 0 }, { notANumber, 0.3f, 0 }, { infinity, 0.4f, 0 } })),
                                          { 4, (double) 0.25f, 2.0, 90.0, true, 0 }, { { 0, 0.1f, 0 }, { 0.2f, 0.2f, 0 }, { 0.2f, 0.3f, 0 }, { 0.2f, 0.4f, 0 } } },
        { "bpm 10",                       with (fine, "bpm", 10.0),                              { 3, (double) 0.25f, 2.0, 20.0, true, 0 }, three },
        { "bpm 1000",                     with (fine, "bpm", 1000.0),                            { 3, (double) 0.25f, 2.0, 400.0, true, 0 }, three },
        { "bpm not a number",             with (fine, "bpm", (double) notANumber),                      { 3, (double) 0.25f, 2.0, 120.0, true, 0 }, three },
        { "bpm infinite",                 with (fine, "bpm", (double) -infinity),                     { 3, (double) 0.25f, 2.0, 120.0, true, 0 }, three },
        { "length 0",                     with (fine, "length", 0.0),                            { 3, (double) 0.01f, 2.0, 90.0, true, 0 }, three },
        { "length 100",                   with (fine, "length", 100.0),                          { 3, 60.0, 2.0, 90.0, true, 0 }, three },
        { "length not a number",          with (fine, "length", (double) notANumber),                   { 3, (double) 0.01f, 2.0, 90.0, true, 0 }, three },
        { "length infinite",              with (gesture (encode (forty)), "length", (double) infinity), { 40, fortyLength, 2.0, 90.0, true, 0 }, forty },
        { "beats 0.25",                   with (fine, "beats", 0.25),                            { 3, (double) 0.25f, 1.0, 90.0, true, 0 }, three },
        { "beats not a number",           with (fine, "beats", (double) notANumber),                    { 3, (double) 0.25f, 1.0, 90.0, true, 0 }, three },
        { "beats infinite",               with (fine, "beats", (double) infinity),                    { 3, (double) 0.25f, 1.0, 90.0, true, 0 }, three },
        { "no length: the last time",     without (gesture (encode (forty)), "length"),          { 40, fortyLength, 2.0, 90.0, true, 0 }, forty },
        { "no beats, bpm or synced",      without (without (without (fine, "beats"), "bpm"), "synced"), { 3, (double) 0.25f, 1.0, 120.0, false, 0 }, three },
        { "no playing: plays",            without (fine, "playing"),                             { 3, (double) 0.25f, 2.0, 90.0, true, 1 }, three },
        { "numbers as words in XML",      juce::ValueTree::fromXml ("<JOYSTICK_MOTION length=\"nan\" beats=\"inf\" bpm=\"-nan\" synced=\"1\" playing=\"0\" data=\"" + encode (three) + "\"/>"),
                                          { 3, (double) 0.01f, 1.0, 120.0, true, 0 }, three },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // A recorder with a gesture, armed and synced, at 3 beats and 90 BPM.
        Recorder r;
        // This gives a loaded five-point gesture at 3 beats. The flags set next stand for a take
        // and a playback in progress, which the load must end.
        r.fromValueTree (with (with (gesture (encode (ramp (5))), "beats", 3.0), "playing", true));
        r.recordArmed = true;
        r.recording = true;
        r.playing = true;
        // Saved so that every case can check that the load adds exactly one to the revision.
        const auto revision = r.revision.load();

        r.fromValueTree (c.tree);

        const auto& e = c.expected;
        ASSERT_EQ (r.pointCount.load(), e.count);
        EXPECT_EQ (r.length.load(), e.length);
        EXPECT_EQ (r.beats.load(), e.beats);
        EXPECT_EQ (r.bpm.load(), e.bpm);
        EXPECT_EQ (r.synced.load(), e.synced);
        EXPECT_EQ (r.playRequest.load(), e.playRequest);
        EXPECT_EQ (r.revision.load(), revision + 1);
        EXPECT_FALSE (r.recordArmed.load());
        EXPECT_FALSE (r.recording.load());
        // playing is only checked after a clear. For a good load, starting playback is left to the
        // audio thread through playRequest.
        if (e.count == 0)
        {
            EXPECT_FALSE (r.playing.load());
        }

        for (size_t i = 0; i < c.first.size(); ++i)
        {
            EXPECT_EQ (r.points[i].time, c.first[i].time) << "point " << i;
            EXPECT_EQ (r.points[i].x, c.first[i].x) << "point " << i;
            EXPECT_EQ (r.points[i].y, c.first[i].y) << "point " << i;
        }
        // Whatever the damage, every kept point ends with a finite time and a stick position
        // within ±1.
        for (int i = 0; i < e.count; ++i)
        {
            const auto& p = r.points[(size_t) i];
            ASSERT_TRUE (std::isfinite (p.time) && std::abs (p.x) <= 1.0f && std::abs (p.y) <= 1.0f) << "point " << i;
        }
    }
}

TEST (JoystickRecorder, TakesStartOnMovementAndKeepOnlyWhatIsLongEnough)
{
    struct Case { const char* name; std::vector<float> stick; int expectedPoints; bool plays; };
    // Each stick value is one 10 ms span while armed, and the first value is the resting position.
    // A change of exactly 0.0001 does not start a take. Points come every 5 ms, so 20 ms gives 4
    // points and 50 ms gives 10, while 10 ms is not kept.
    const Case cases[] {
        // REC armed at the first span (the stick's rest), released after the last.
        { "armed and released, never moved",   { 0.3f, 0.3f, 0.3f, 0.3f },   0, false },
        { "moved exactly 0.0001",               { 0.0f, 0.0001f, 0.0001f },    0, false },
        { "10 ms take: too short",              { 0.0f, 0.5f },                0, false },
        { "20 ms take, four points",            { 0.0f, 0.5f, 0.5f },          4, true },
        { "50 ms take",                         { 0.0f, -0.2f, -0.4f, -0.6f, -0.8f, -1.0f }, 10, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Runner run;
        auto& r = run.recorder;
        r.recordArmed = true;
        for (auto x : c.stick)
            run.span (x);
        // After disarming, one more span is needed for the recorder to end the take.
        r.recordArmed = false;
        const auto [x, y] = run.span (c.stick.back());

        EXPECT_EQ (r.pointCount.load(), c.expectedPoints);
        EXPECT_EQ (r.playing.load(), c.plays);
        // Only a kept take bumps the revision.
        EXPECT_EQ (r.revision.load(), c.plays ? 1 : 0);
        EXPECT_FALSE (r.recording.load());
        if (c.plays)
        {
            // For example, the 20 ms case has (3 - 1) × 480 / 48000 = 0.02 s, which is stored
            // rounded through float.
            const auto seconds = (double) (c.stick.size() - 1) * 480.0 / 48000.0;
            EXPECT_EQ (r.length.load(), (double) (float) seconds);
            EXPECT_EQ (r.bpm.load(), 120.0);
            EXPECT_EQ (r.beats.load(), 1.0);
            EXPECT_EQ (r.points[0].x, c.stick[1]) << "the take starts with the movement";
            // The span after release already starts with the gesture's first point.
            EXPECT_EQ (run.x.front(), c.stick[1]) << "and plays from its start at once";
        }
        else
        {
            // If no take was kept, the output is just the stick input.
            EXPECT_EQ (x, c.stick.back()) << "the stick goes through";
        }
    }
}

TEST (JoystickRecorder, LoopStopsOnStickPlayButtonOrNewTake)
{
    Runner run;
    auto& r = run.recorder;
    // Records a take: one resting span at 0, one span for each path value, then a span after
    // disarming.
    const auto record = [&] (std::vector<float> path)
    {
        r.recordArmed = true;
        run.span (0.0f);
        for (auto x : path)
            run.span (x);
        r.recordArmed = false;
        run.span (path.back());
    };

    // Four 10 ms spans give 40 ms: the first 20 ms at -1 and the last 20 ms at +1.
    record ({ -1.0f, -1.0f, 1.0f, 1.0f });   // 40 ms: 20 ms at -1, 20 ms at +1
    ASSERT_TRUE (r.playing.load());
    EXPECT_EQ (run.x.front(), -1.0f) << "the loop plays at once";
    // Each span moves the loop on by 10 ms. Two more spans reach 20 ms, where x is +1, and two
    // after that reach 40 ms, which wraps back to -1.
    run.span (1.0f);
    run.span (1.0f);
    EXPECT_EQ (run.x.front(), 1.0f) << "20 ms into the loop";
    run.span (1.0f);
    run.span (1.0f);
    EXPECT_EQ (run.x.front(), -1.0f) << "the second pass starts again at -1";

    // Moving the stick by more than 0.0001 from where playback started stops it.
    run.span (1.0f + 0.00005f);
    EXPECT_TRUE (r.playing.load());
    // A change of 0.0002 stops the loop in this span, and the stick value goes straight through.
    EXPECT_EQ (run.span (0.9998f).first, 0.9998f);
    EXPECT_FALSE (r.playing.load());
    // playX follows the last x value sent out.
    EXPECT_EQ (r.playX.load(), 0.9998f);

    // PLAY on restarts from the gesture's start, PLAY off stops.
    r.playRequest = 1;
    run.span (0.25f);
    EXPECT_TRUE (r.playing.load());
    EXPECT_EQ (run.x.front(), -1.0f);
    EXPECT_EQ (r.playX.load(), -1.0f);
    r.playRequest = 0;
    EXPECT_EQ (run.span (0.25f).first, 0.25f);
    EXPECT_FALSE (r.playing.load());
    // Once process takes a request, it resets playRequest to -1.
    EXPECT_EQ (r.playRequest.load(), -1) << "each request is taken once";

    // A new take stops the loop; PLAY during the take does not start it.
    r.playRequest = 1;
    run.span (0.25f);
    ASSERT_TRUE (r.playing.load());
    r.recordArmed = true;
    // This span at 0.25 is where the take rests. The move to 0.5 in the next span starts the take
    // and stops the loop.
    run.span (0.25f);
    run.span (0.5f);
    EXPECT_TRUE (r.recording.load());
    EXPECT_FALSE (r.playing.load());
    // The point count stays 0 during the take, so the old gesture is gone.
    EXPECT_EQ (r.pointCount.load(), 0);
    r.playRequest = 1;
    run.span (0.5f);
    EXPECT_FALSE (r.playing.load());

    // With fewer than two points PLAY does nothing.
    Runner empty;
    empty.recorder.playRequest = 1;
    empty.span (0.5f);
    EXPECT_FALSE (empty.recorder.playing.load());

    // While the panel holds the lock the stick goes through and nothing changes.
    r.recordArmed = false;
    // Releasing here ends a 20 ms take at 0.5, which is long enough to keep and starts its loop.
    run.span (0.5f);
    ASSERT_TRUE (r.playing.load());
    // While the lock is held, process leaves all state alone and passes the stick through. It must
    // be exited, or later spans would keep skipping.
    r.lock.enter();
    r.playRequest = 0;
    EXPECT_EQ (run.span (0.7f).first, 0.7f);
    EXPECT_EQ (r.playRequest.load(), 0) << "the request waits for the next sub-block";
    EXPECT_TRUE (r.playing.load());
    r.lock.exit();
}

TEST (JoystickRecorder, TakeAtTheLimitPlaysFromTheNextSample)
{
    // At 48 kHz a point every 240 samples, and a take of at most
    // min(11999 x 240, 60 x 48000) = 2879760 samples; spans of 1000 samples
    // reach it 760 samples into the span that starts at 2879000.
    Runner run;
    auto& r = run.recorder;
    r.recordArmed = true;
    // The resting span at 0. The take starts with the movement in span 1.
    run.span (0.0f, 0.0f, 1000);

    // Consecutive spans differ by 0.01, which is above the movement threshold. The values stay
    // within ±0.995.
    const auto stickAt = [] (int span) { return (float) (span % 200) / 100.0f - 0.995f; };
    int span = 1;
    // The loop runs until the recorder disarms itself on reaching its limit.
    for (; r.recordArmed.load(); ++span)
        run.span (stickAt (span), -stickAt (span), 1000);

    // 2879760 / 1000 = 2879.76, so the limit falls in the 2880th span of the take.
    EXPECT_EQ (span - 1, 2880);
    EXPECT_EQ (r.recordSamples, 2879760);
    // 2879760 / 240 = 11999 points, and the last one is at 11998 × 240 samples, which is 59.99 s.
    EXPECT_EQ (r.pointCount.load(), 11999);
    EXPECT_EQ (r.points[11998].time, (float) (11998 * 240 / 48000.0));
    EXPECT_EQ (r.length.load(), (double) (float) 59.995);
    // 59.995 s at 120 BPM is 119.99 beats, and the expected beats here is 120.
    EXPECT_EQ (r.beats.load(), 120.0);
    EXPECT_TRUE (r.playing.load());

    const auto last = stickAt (span - 1);
    // Sample 759 is still the stick, and sample 760 is the gesture's first point.
    EXPECT_EQ (run.x[759], last);
    EXPECT_EQ (run.x[760], r.points[0].x);
    EXPECT_EQ (run.y[760], r.points[0].y);
    EXPECT_EQ (run.x[760], stickAt (1));
    EXPECT_EQ (r.playX.load(), run.x.back());
    // 240 samples of the loop have played by the end of this span.
    EXPECT_EQ (r.playSamples, 1000 - 760);
}
