/*
 * Checks the processor's whole parameter list against a table written out independently in this
 * file, and checks the helpers the layout is built from. expectedLayout rebuilds every row in host
 * order from small lambdas and loops, and the first test walks it side by side with the
 * processor's parameters, comparing id, name, flags, range, default, choices and readout text. The
 * fixture builds one processor for the whole suite and only reads from it, while the defaults test
 * builds its own so it can inspect the factory preset it starts on. Other tests pin landmark
 * positions, the ids that must be absent, sample readouts and log-range numbers.
 */
#include <gtest/gtest.h>
#include "processor/KovraProcessor.h"
#include "processor/ParameterLayout.h"
#include "processor/Readouts.h"
#include "ReadoutCases.h"
#include "engine/ModulationTables.h"

#include <cstring>
#include <map>
#include <set>

namespace
{
    using ReadoutFn = juce::String (*) (float, int);

    // One shared processor: the layout is read, never written, by these tests.
    class ParameterLayout : public ::testing::Test
    {
    protected:
        // SetUpTestSuite runs once before the suite's first test and TearDownTestSuite once after
        // its last, so every TEST_F shares this one processor; a test that changed a value would
        // carry it into the tests after it.
        static void SetUpTestSuite()      { processor = new KovraProcessor(); }
        static void TearDownTestSuite()   { delete processor; processor = nullptr; }

        // The host-ordered list: position i here is host index i, which the landmark test checks
        // through getParameterIndex.
        static const juce::Array<juce::AudioProcessorParameter*>& parameters()   { return processor->getParameters(); }
        // Looks a parameter up by id in the processor's tree and gives null when no parameter has
        // that id, which the absence tests rely on.
        static juce::RangedAudioParameter* find (const juce::String& id)          { return processor->parameterTree.getParameter (id); }

        static inline KovraProcessor* processor = nullptr;
    };

    // Reads the bytes as UTF-8 so the plus-minus sign in the bend names compares equal to the text
    // the layout builds.
    juce::String utf8 (const char* text)   { return juce::String::fromUTF8 (text); }

    // Copies the float's bytes into an integer so comparisons are bit for bit: a default off by
    // one unit in the last place, or a zero of the other sign, fails where a float == could pass.
    // memcpy is the defined way to read the representation.
    uint32_t bitsOf (float f)
    {
        uint32_t b;
        std::memcpy (&b, &f, sizeof b);
        return b;
    }

    /** What one parameter should be: kind, identity, range, default, choices or readout. */
    struct Expected
    {
        // Picks the branch of the first test that checks the row: floatKind needs an ExactFloat,
        // choiceKind an AudioParameterChoice, boolKind an AudioParameterBool.
        enum Kind { floatKind, choiceKind, boolKind };

        juce::String id, name;
        Kind kind = floatKind;
        // For a choice row start and end are the index range 0..count-1, for a bool row 0..1; skew
        // is only checked on float rows.
        float start = 0, end = 1, skew = 1;
        // When set, the expected midpoint is the geometric mean of start and end instead of the
        // skew formula, and skew must stay 1.
        bool logarithmic = false;
        // For a choice row this holds the default index as a float, compared with the denormalised
        // default.
        float defaultValue = 0;
        juce::StringArray choices;
        // Left null on choice and bool rows; only float rows call it.
        ReadoutFn readout = nullptr;
    };

    /** The whole layout written out from its tables, in host order. */
    std::vector<Expected> expectedLayout()
    {
        using namespace dv::params;
        // Rows are appended strictly in host order, so the order of the calls below is itself what
        // is tested.
        std::vector<Expected> rows;

        // The lambdas fill Expected by aggregate initialisation in field order: id, name, kind,
        // start, end, skew, logarithmic, default, choices, readout.
        auto real = [&rows] (juce::String id, juce::String name, float start, float end, float skew, float def, ReadoutFn readout)
        {
            rows.push_back ({ id, name, Expected::floatKind, start, end, skew, false, def, {}, readout });
        };
        auto logarithmic = [&rows] (juce::String id, juce::String name, float start, float end, float def, ReadoutFn readout)
        {
            rows.push_back ({ id, name, Expected::floatKind, start, end, 1.0f, true, def, {}, readout });
        };
        auto choice = [&rows] (juce::String id, juce::String name, juce::StringArray choices, int def)
        {
            // A choice's range is its index range: three choices such as Poly, Mono, Legato give
            // 0..2, and the default is stored as the index.
            rows.push_back ({ id, name, Expected::choiceKind, 0, (float) choices.size() - 1, 1, false, (float) def, choices, nullptr });
        };
        auto boolean = [&rows] (juce::String id, juce::String name)
        {
            rows.push_back ({ id, name, Expected::boolKind, 0, 1, 1, false, 0.0f, {}, nullptr });
        };

        // Compared element for element with each synced-time parameter's choices, so spelling and
        // order matter; index 6 is "1/8" and index 9 is "1/4", the release and decay division
        // defaults used below.
        const juce::StringArray envDivisions { "0", "1/32", "1/16 T", "1/16", "1/16 D", "1/8 T", "1/8", "1/8 D", "1/4 T", "1/4",
                                               "1/4 D", "1/2 T", "1/2", "1/2 D", "1 bar", "2 bars", "4 bars", "8 bars", "16 bars", "32 bars" };
        // Runs from long to short, unlike the envelope list, and has no "0" entry; index 9 is
        // "1/4", the default of every LFO division.
        const juce::StringArray lfoDivisions { "32 bars", "16 bars", "8 bars", "4 bars", "2 bars", "1 bar", "1/2", "1/2 D", "1/2 T",
                                               "1/4", "1/4 D", "1/4 T", "1/8", "1/8 D", "1/8 T", "1/16", "1/16 D", "1/16 T", "1/32" };
        const juce::StringArray shapes { "Sine", "Triangle", "Saw Up", "Saw Down", "Square", "S&H" };
        const juce::StringArray freeSync { "Free", "Sync" };
        const juce::StringArray algorithms { "1. Stack", "2. 4 + 3 Stacks", "3. 3 + 2 + 2 Stacks", "4. Pairs + Sine", "5. Six Into One",
                                             "6. Two Chains Into 1", "7. Stack Feeds Three", "8. One Into Six", "9. 5 Stack + Pair",
                                             "10. Twin Branches", "11. Binary Tree", "12. Additive" };
        juce::StringArray bend, mpeBend;
        // Each bend name is the plus-minus sign followed by the number; entry 1, sign then "2", is
        // the Pitch Bend Range default.
        for (auto* n : { "1", "2", "3", "4", "5", "7", "12", "24" })   bend.add (utf8 (u8"\u00b1") + n);
        for (auto* n : { "12", "24", "48", "96" })                      mpeBend.add (utf8 (u8"\u00b1") + n);

        choice ("algorithm", "Algorithm", algorithms, 1);
        real ("feedback", "Feedback (Op 7)", 0, 1, 1, 0, plainText);
        real ("gain", "Gain", -48, 0, 1, -12, decibelText);
        real ("joyX", "Joystick X", -1, 1, 1, 0, plainText);
        real ("joyY", "Joystick Y", -1, 1, 1, 0, plainText);
        for (int n = 1; n <= 4; ++n)
            real ("macro" + juce::String (n), "Macro " + juce::String (n), 0, 1, 1, 0, percentText);
        real ("fmDepth", "FM Depth", 0, 2, 1, 1, percentText);
        real ("spread", "Spread", 0, 1, 1, 0, percentText);
        boolean ("vibOn", "Vibrato On");
        boolean ("vibWheel", "Vibrato Mod Wheel");
        real ("vibRate", "Vibrato Rate", 3, 9, 1, 5.5f, rateText);
        choice ("bendRange", "Pitch Bend Range", bend, 1);
        boolean ("mpe", "MPE");
        choice ("mpeBendRange", "MPE Note Bend Range", mpeBend, 2);
        real ("vibDepth", "Vibrato Depth", 0, 100, 0.6f, 25, centsText);
        real ("vibFade", "Vibrato Fade", 0, 2, 0.6f, 0.4f, timeText);
        choice ("voiceMode", "Voice Mode", { "Poly", "Mono", "Legato" }, 0);
        real ("glide", "Glide", 0, 2, 0.4f, 0, timeText);
        choice ("unison", "Unison Voices", { "1", "2", "3", "4", "5", "6", "7", "8" }, 0);
        real ("unisonDetune", "Unison Detune", 0, 100, 1, 15, centsText);
        real ("unisonWidth", "Unison Width", 0, 1, 1, 0.5f, percentText);
        choice ("quality", "Oversampling", { "1x", "2x", "4x" }, 1);

        // One row per operator, columns in the order of the trailing note; row n-1 holds op n's
        // defaults, e.g. op 3 starts at ratio 3 and level 0.12.
        const float opDefaults[7][6] {   // ratio, level, attack, decay, sustain, release
            { 1, 1, 0.005f, 1.5f, 0.5f, 0.5f }, { 1, 0.25f, 0.005f, 0.8f, 0.3f, 0.5f }, { 3, 0.12f, 0.005f, 0.5f, 0.2f, 0.4f },
            { 1, 0.05f, 0.005f, 0.5f, 0.2f, 0.4f }, { 2, 0.6f, 0.005f, 1, 0.4f, 0.5f }, { 2, 0.2f, 0.005f, 0.6f, 0.2f, 0.4f },
            { 7, 0.05f, 0.005f, 0.3f, 0, 0.3f } };

        // The wave choices come from the wavetable names themselves, so each operator's Wave must
        // list those names in that order with the first as default.
        const auto waves = dv::wavetable::getWavetableNames();

        for (int n = 1; n <= 7; ++n)
        {
            const auto* d = opDefaults[n - 1];
            const auto op = "op" + juce::String (n);
            const auto nm = "Op " + juce::String (n) + " ";

            choice (op + "wave", nm + "Wave", waves, 0);
            real (op + "position", nm + "Position", 0, 1, 1, 0, plainText);
            // Op 7 has no Sync to Op 8 and, below, no Feedback, so its block is two rows shorter:
            // 34 rows for each of ops 1 to 6 and 32 for op 7, which puts op 6's last row at 229
            // and op 7's at 261.
            if (n < 7)
                choice (op + "sync", nm + "Sync to Op " + juce::String (n + 1), { "Off", "Hard", "Soft" }, 0);
            real (op + "ratio", nm + "Ratio", 0.25f, 16, 0.5f, d[0], plainText);
            real (op + "level", nm + "Level", 0, 1, 0.5f, d[1], plainText);
            real (op + "pan", nm + "Pan", -1, 1, 1, 0, panText);
            real (op + "attack", nm + "Attack", 0.001f, 5, 0.3f, d[2], timeText);
            real (op + "decay", nm + "Decay", 0.001f, 5, 0.3f, d[3], timeText);
            real (op + "sustain", nm + "Sustain", 0, 1, 1, d[4], plainText);
            real (op + "release", nm + "Release", 0.001f, 5, 0.3f, d[5], timeText);
            choice (op + "envSync", nm + "Env Sync", freeSync, 0);
            choice (op + "attackDiv", nm + "Attack (synced)", envDivisions, 1);
            choice (op + "decayDiv", nm + "Decay (synced)", envDivisions, 9);
            choice (op + "releaseDiv", nm + "Release (synced)", envDivisions, 6);
            choice (op + "envMode", nm + "Env Mode", { "ADSR", "Trapezoid" }, 0);
            real (op + "envAmount", nm + "Env Amount", 0, 1, 1, 1, percentText);
            real (op + "hold", nm + "On", 0, 5, 0.3f, 0.2f, onTimeText);
            real (op + "off", nm + "Off", 0, 5, 0.3f, 0.2f, offTimeText);
            choice (op + "holdDiv", nm + "On (synced)", envDivisions, 6);
            choice (op + "offDiv", nm + "Off (synced)", envDivisions, 6);
            choice (op + "fixed", nm + "Freq Mode", { "Ratio", "Fixed" }, 0);
            // A log range, so its midpoint is sqrt(1 x 10000) = 100 Hz and the 440 default sits
            // about two thirds along the travel.
            logarithmic (op + "freq", nm + "Fixed Freq", 1, 10000, 440, frequencyText);
            real (op + "fine", nm + "Fine", -100, 100, 1, 0, signedCentsText);
            if (n < 7)
                real (op + "feedback", nm + "Feedback", 0, 1, 1, 0, plainText);
            real (op + "envCurve", nm + "Env Curve", 0, 1, 1, 0, percentText);
            real (op + "attackCurve", nm + "Attack Curve", -1, 1, 1, 0, curveText);
            real (op + "keyRate", nm + "Key Rate", 0, 1, 1, 0, percentText);
            real (op + "keyLevel", nm + "Key Level", -12, 12, 1, 0, slopeText);
            choice (op + "lfoShape", nm + "LFO Shape", shapes, 0);
            choice (op + "lfoTarget", nm + "LFO Target", { "Pitch", "Level", "Position", "Pan" }, 0);
            real (op + "lfoRate", nm + "LFO Rate", 0.01f, 30, 0.3f, 5, rateText);
            choice (op + "lfoSync", nm + "LFO Sync", freeSync, 0);
            choice (op + "lfoDivision", nm + "LFO Division", lfoDivisions, 9);
            real (op + "lfoDepth", nm + "LFO Depth", 0, 1, 0.4f, 0, plainText);
        }

        for (int n = 1; n <= 4; ++n)
        {
            const auto id = "lfo" + juce::String (n);
            const auto nm = "LFO " + juce::String (n) + " ";
            choice (id + "shape", nm + "Shape", shapes, 0);
            real (id + "rate", nm + "Rate", 0.01f, 30, 0.3f, 1, rateText);
            choice (id + "sync", nm + "Sync", freeSync, 0);
            choice (id + "division", nm + "Division", lfoDivisions, 9);
            // The id ends in "amount" while the name says Depth; the absence test checks that no
            // "lfo2depth" exists.
            real (id + "amount", nm + "Depth", 0, 1, 1, 1, plainText);
        }

        for (int n = 1; n <= 4; ++n)
        {
            const auto id = "env" + juce::String (n);
            const auto nm = "Env " + juce::String (n) + " ";
            choice (id + "mode", nm + "Mode", { "AD", "ASR", "ADSR", "AHDSR", "DADSR", "Trapezoid" }, 2);
            real (id + "delay", nm + "Delay", 0, 5, 0.3f, 0, timeText);
            real (id + "attack", nm + "Attack", 0.001f, 10, 0.3f, 0.01f, timeText);
            real (id + "hold", nm + "Hold", 0, 5, 0.3f, 0, timeText);
            real (id + "decay", nm + "Decay", 0.001f, 10, 0.3f, 0.5f, timeText);
            real (id + "sustain", nm + "Sustain", 0, 1, 1, 0.5f, plainText);
            real (id + "release", nm + "Release", 0.001f, 10, 0.3f, 0.5f, timeText);
            real (id + "off", nm + "Off (trapezoid)", 0, 5, 0.3f, 0.25f, timeText);
            real (id + "curve", nm + "Curve", 0, 1, 1, 0, percentText);
            real (id + "attackCurve", nm + "Attack Curve", -1, 1, 1, 0, curveText);
            choice (id + "sync", nm + "Sync", freeSync, 0);
            choice (id + "delayDiv", nm + "Delay (synced)", envDivisions, 0);
            choice (id + "attackDiv", nm + "Attack (synced)", envDivisions, 1);
            choice (id + "holdDiv", nm + "Hold (synced)", envDivisions, 0);
            choice (id + "decayDiv", nm + "Decay (synced)", envDivisions, 9);
            choice (id + "releaseDiv", nm + "Release (synced)", envDivisions, 6);
            choice (id + "offDiv", nm + "Off (synced)", envDivisions, 6);
        }

        for (int n = 1; n <= 3; ++n)
        {
            // The first follower's ids carry no digit ("followerSource") although its name reads
            // "Follower 1"; the others use "follower2" and "follower3".
            const auto id = n == 1 ? juce::String ("follower") : "follower" + juce::String (n);
            const auto nm = "Follower " + juce::String (n) + " ";
            choice (id + "Source", nm + "Source",
                    { "In + Sidechain", "Input", "Sidechain", "Input L", "Input R", "Sidechain L", "Sidechain R" }, 0);
            choice (id + "Filter", nm + "Filter", { "Off", "Low-pass", "High-pass", "Band-pass" }, 0);
            logarithmic (id + "Freq", nm + "Filter Freq", 20, 20000, 1000, frequencyText);
            real (id + "Gain", nm + "Gain", -24, 36, 1, 0, decibelText);
            real (id + "Attack", nm + "Attack", 0.0001f, 0.5f, 0.3f, 0.005f, shortTimeText);
            real (id + "Release", nm + "Release", 0.005f, 5, 0.3f, 0.15f, shortTimeText);
        }

        // Sources that get no depth towards any destination matching lfo?rate; the pairs left out
        // are the 32 that the envelope-and-note test expects to be missing.
        const std::set<juce::String> noLfoRate { "env1", "env2", "env3", "env4", "vel", "relvel", "at", "slide" };

        // One bipolar depth per remaining pair, sources in the outer loop, each defaulting to 0
        // except Velocity > Volume, which defaults to 1.
        for (const auto& s : getModSources())
            for (const auto& d : getModDestinations())
                if (! (noLfoRate.count (s.id) > 0 && d.id.matchesWildcard ("lfo?rate", false)))
                    real ("mod_" + s.id + "_" + d.id, s.name + " > " + d.name, -1, 1, 1,
                          s.id == "vel" && d.id == "volume" ? 1.0f : 0.0f, signedText);

        return rows;
    }
}

TEST_F (ParameterLayout, EveryParameterMatchesItsTableInHostOrder)
{
    const auto expected = expectedLayout();
    const auto& actual = parameters();
    // Both sizes are asserted before the loop so indexing actual by expected's positions cannot
    // run past either list.
    ASSERT_EQ (expected.size(), 2666u);
    ASSERT_EQ (actual.size(), 2666);

    for (size_t i = 0; i < expected.size(); ++i)
    {
        const auto& e = expected[i];
        // A null here stops the test before any member of a non-ranged parameter is read.
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (actual[(int) i]);
        ASSERT_NE (p, nullptr) << i;
        // The trace shows a one-based position, matching the numbering of the landmark test.
        SCOPED_TRACE (e.id.toStdString() + " at position " + std::to_string (i + 1));

        // An id mismatch is fatal because every later check of this row would compare against the
        // wrong parameter.
        ASSERT_EQ (p->paramID, e.id);
        EXPECT_EQ (p->name, e.name);
        EXPECT_EQ (p->getVersionHint(), 1);
        // Oversampling is the only parameter hidden from automation.
        EXPECT_EQ (p->isAutomatable(), e.id != "quality");
        EXPECT_FALSE (p->isMetaParameter());
        EXPECT_FALSE (p->isOrientationInverted());

        const auto& range = p->getNormalisableRange();
        EXPECT_EQ (range.start, e.start);
        EXPECT_EQ (range.end, e.end);

        if (e.kind == Expected::floatKind)
        {
            auto* f = dynamic_cast<dv::params::ExactFloat*> (p);
            ASSERT_NE (f, nullptr);
            EXPECT_EQ (range.interval, 0.0f);
            EXPECT_EQ (range.skew, e.skew);
            // The stored default must equal the table's value exactly, not merely after a round
            // trip through 0..1.
            EXPECT_EQ (bitsOf (f->defaultValue), bitsOf (e.defaultValue));

            // With JUCE's skew, 0.5 maps to start + (end - start) x 0.5^(1/skew): Glide, 0..2 at
            // skew 0.4, gives 2 x 0.5^2.5, about 0.354. A log row uses sqrt(start x end), so
            // 20..20000 gives about 632.5.
            const auto middle = e.logarithmic ? std::sqrt (e.start * e.end)
                                              : e.start + (e.end - e.start) * std::pow (0.5f, 1.0f / e.skew);
            // The tolerance is relative plus a small absolute floor, so a midpoint of exactly 0,
            // as on a -1..1 range, still has room for rounding.
            EXPECT_NEAR (range.convertFrom0to1 (0.5f), middle, std::abs (middle) * 1.0e-5f + 1.0e-6f);

            // getText takes a normalised value while the readout takes the plain one, so each
            // sample is denormalised first; the four samples cover both ends and two points
            // between.
            for (auto v : { 0.0f, 0.37f, 0.81f, 1.0f })
                EXPECT_EQ (p->getText (v, 0), e.readout (range.convertFrom0to1 (v), 0)) << v;
        }
        else if (e.kind == Expected::choiceKind)
        {
            auto* c = dynamic_cast<juce::AudioParameterChoice*> (p);
            ASSERT_NE (c, nullptr);
            EXPECT_EQ (c->choices, e.choices);
            // The normalised default is mapped back to an index, so algorithm's default must come
            // back as 1, its second entry.
            EXPECT_EQ (p->convertFrom0to1 (p->getDefaultValue()), e.defaultValue);
        }
        else
        {
            ASSERT_NE (dynamic_cast<juce::AudioParameterBool*> (p), nullptr);
            EXPECT_EQ (p->getDefaultValue(), 0.0f);
        }
    }
}

TEST_F (ParameterLayout, LandmarksSitAtTheirHostPositions)
{
    struct Landmark { int position; const char* id; const char* name; };
    const Landmark landmarks[] {
        { 1, "algorithm", "Algorithm" },                 { 5, "joyY", "Joystick Y" },
        { 6, "macro1", "Macro 1" },                      { 10, "fmDepth", "FM Depth" },
        { 25, "quality", "Oversampling" },               { 26, "op1wave", "Op 1 Wave" },
        { 28, "op1sync", "Op 1 Sync to Op 2" },          { 229, "op6lfoDepth", "Op 6 LFO Depth" },
        { 230, "op7wave", "Op 7 Wave" },                 { 261, "op7lfoDepth", "Op 7 LFO Depth" },
        { 262, "lfo1shape", "LFO 1 Shape" },             { 271, "lfo2amount", "LFO 2 Depth" },
        { 282, "env1mode", "Env 1 Mode" },               { 349, "env4offDiv", "Env 4 Off (synced)" },
        { 350, "followerSource", "Follower 1 Source" },  { 355, "followerRelease", "Follower 1 Release" },
        { 367, "follower3Release", "Follower 3 Release" },
        { 368, "mod_lfo1_pitch", "LFO 1 > Pitch (all)" },
        { 1573, "mod_vel_pitch", "Velocity > Pitch (all)" },
        { 1574, "mod_vel_volume", "Velocity > Volume" },
        { 2666, "mod_mac4_op7envreloff", "Macro 4 > Op 7 Env Rel/Off" },
    };

    for (const auto& l : landmarks)
    {
        // Positions are one-based, so each is read at position - 1 and must also report that index
        // through getParameterIndex.
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (parameters()[l.position - 1]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->paramID, l.id) << l.position;
        EXPECT_EQ (p->name, l.name) << l.position;
        EXPECT_EQ (p->getParameterIndex(), l.position - 1);
    }

    // Velocity > Volume is the one matrix depth whose default is not 0; its neighbour Velocity >
    // Pitch still starts at 0.
    EXPECT_EQ (find ("mod_vel_volume")->convertFrom0to1 (find ("mod_vel_volume")->getDefaultValue()), 1.0f);
    EXPECT_EQ (find ("mod_vel_pitch")->convertFrom0to1 (find ("mod_vel_pitch")->getDefaultValue()), 0.0f);
}

TEST_F (ParameterLayout, IdentifiersAreUniqueAndTheAbsentOnesAreAbsent)
{
    std::set<juce::String> ids;
    // insert's second member is false for an id already seen, so each duplicate fails once.
    for (auto* p : parameters())
        EXPECT_TRUE (ids.insert (dynamic_cast<juce::RangedAudioParameter*> (p)->paramID).second);

    // Ids that must not exist: op 7's sync and feedback, a digit on the first follower, "depth"
    // for an LFO's amount, a capitalised "joyX" in a matrix id, and envelope or note sources
    // towards LFO rates. Lookups are exact, so case matters.
    for (auto* id : { "op7sync", "op7feedback", "follower1Source", "follower1Release", "lfo2depth", "mod_joyX_op1level",
                      "mod_env1_lfo1rate", "mod_vel_lfo3rate", "mod_relvel_lfo2rate", "mod_at_lfo4rate", "mod_slide_lfo1rate" })
    {
        EXPECT_EQ (find (id), nullptr) << id;
        EXPECT_TRUE (processor->parameterTree.getRawParameterValue (id) == nullptr) << id;
    }

    // The near-misses of that list do exist, e.g. lowercase "joyx" and an envelope towards LFO
    // depth, showing that only the listed forms are missing.
    for (auto* id : { "op6sync", "op6feedback", "followerRelease", "lfo2amount", "mod_joyx_op1level", "mod_fol1_lfo1rate",
                      "mod_joyx_lfo2rate", "mod_mac1_lfo3rate", "mod_lfo4_lfo4rate", "mod_lfo1_lfo1rate", "mod_env1_lfo1depth" })
        EXPECT_NE (find (id), nullptr) << id;

    // The tree is flat: every parameter sits at its top level and there are no groups.
    EXPECT_TRUE (processor->getParameterTree().getSubgroups (false).isEmpty());
}

TEST_F (ParameterLayout, ExactlyTheThirtyTwoEnvelopeAndNotePairsLackADepth)
{
    // Collects every source and destination pair without a depth, walking the same tables the
    // layout walks.
    std::vector<juce::String> missing;
    for (const auto& s : getModSources())
        for (const auto& d : getModDestinations())
            if (find ("mod_" + s.id + "_" + d.id) == nullptr)
                missing.push_back (s.id + "_" + d.id);

    // Exactly 32, and each must be an envelope, velocity, release velocity, aftertouch or slide
    // source towards an LFO rate.
    ASSERT_EQ (missing.size(), 32u);
    for (const auto& pair : missing)
        EXPECT_TRUE (pair.matchesWildcard ("env?_lfo?rate", false) || pair.matchesWildcard ("vel_lfo?rate", false)
                     || pair.matchesWildcard ("relvel_lfo?rate", false) || pair.matchesWildcard ("at_lfo?rate", false)
                     || pair.matchesWildcard ("slide_lfo?rate", false)) << pair;
}

TEST (ParameterLayoutDefaults, EveryRawValueStartsAtItsDefaultBitForBit)
{
    // Builds its own processor instead of using the fixture's, since it reads the factory preset
    // the processor starts on.
    KovraProcessor processor;
    auto& tree = processor.parameterTree;

    // The processor starts on the factory "Init", which changes a few values
    // and leaves every other one at its default.
    ASSERT_EQ (processor.presetManager.currentName, "Init");
    // The Init preset's id and value pairs; a parameter listed there must hold that value exactly,
    // and any other must hold its default.
    const auto& initValues = processor.presetManager.factory[(size_t) processor.presetManager.current].values;
    const std::map<juce::String, float> init (initValues.begin(), initValues.end());

    for (auto* p : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        auto* raw = tree.getRawParameterValue (ranged->paramID);
        ASSERT_NE (raw, nullptr);

        if (const auto set = init.find (ranged->paramID); set != init.end())
        {
            EXPECT_EQ (bitsOf (raw->load()), bitsOf (set->second)) << ranged->paramID;
            continue;
        }

        // An ExactFloat keeps its plain default; for a choice or bool the denormalised default is
        // rounded to its whole index or to 0 or 1, so a default at index 2 must load as exactly
        // 2.0.
        const auto expected = dynamic_cast<dv::params::ExactFloat*> (ranged) != nullptr
                                  ? dynamic_cast<dv::params::ExactFloat*> (ranged)->defaultValue
                                  : std::round (ranged->getNormalisableRange().convertFrom0to1 (ranged->getDefaultValue()));
        EXPECT_EQ (bitsOf (raw->load()), bitsOf (expected)) << ranged->paramID << " " << raw->load();

        if (auto* exact = dynamic_cast<dv::params::ExactFloat*> (ranged))
        {
            // getPlainValue must agree with the raw value bit for bit as well.
            EXPECT_EQ (bitsOf (exact->getPlainValue()), bitsOf (expected)) << ranged->paramID;
        }
    }

    // A few that the plain round trip through 0..1 used to move.
    for (auto [id, value] : { std::pair { "op1attack", 0.005f }, { "unisonDetune", 15.0f }, { "vibFade", 0.4f },
                              { "followerAttack", 0.005f }, { "op3ratio", 3.0f }, { "op1freq", 440.0f } })
        EXPECT_EQ (bitsOf (tree.getRawParameterValue (id)->load()), bitsOf (value)) << id;
}

TEST_F (ParameterLayout, RealParametersShowEachReadout)
{
    // The readout table's cases that name a parameter, through that parameter:
    // each of the fifteen readouts through at least one.
    std::set<ReadoutFn> seen;
    // seen collects each named case's readout function; the layout uses fifteen distinct ones,
    // from plainText to signedText, so a readout no named case reaches leaves the count short.
    for (const auto& c : readoutCases())
    {
        if (c.parameter == nullptr)
            continue;
        auto* p = find (c.parameter);
        ASSERT_NE (p, nullptr) << c.parameter;
        EXPECT_EQ (p->getText (p->convertTo0to1 (c.value), 0), c.text) << c.parameter;
        seen.insert (c.readout);
    }
    EXPECT_EQ (seen.size(), 15u);

    struct ChoiceCase { const char* id; const char* text; };
    // The default texts follow the defaults in the table: index 1 for algorithm, bendRange,
    // quality and the op attack division, index 9 for the LFO divisions, index 0 for the env delay
    // and hold divisions, index 2 for Env 3 mode, and Off for vibrato.
    for (const auto& c : { ChoiceCase { "algorithm", "2. 4 + 3 Stacks" }, { "bendRange", u8"\u00b12" }, { "quality", "2x" },
                           { "op1lfoDivision", "1/4" }, { "lfo3division", "1/4" }, { "env3delayDiv", "0" },
                           { "env3holdDiv", "0" }, { "op2attackDiv", "1/32" }, { "vibOn", "Off" }, { "env3mode", "ADSR" } })
    {
        auto* p = find (c.id);
        EXPECT_EQ (p->getText (p->getDefaultValue(), 0), utf8 (c.text)) << c.id;
    }

    // At normalised 1 the fixed frequency is its end, 10000 Hz, shown as "10.0 kHz".
    EXPECT_EQ (find ("op1freq")->getText (1.0f, 0), "10.0 kHz");
    EXPECT_NEAR (find ("op1freq")->convertFrom0to1 (0.5f), 100.0f, 1.0e-3f);
    // The midpoint is sqrt(20 x 20000), about 632.456, and the 1000 Hz default normalises to
    // log(50)/log(1000), about 0.56632.
    EXPECT_NEAR (find ("follower2Freq")->convertFrom0to1 (0.5f), 632.456f, 1.0e-2f);
    EXPECT_NEAR (find ("follower2Freq")->getDefaultValue(), 0.56632f, 1.0e-5f);
}

TEST (ParameterLayoutHelpers, LogRangeAndBendRangeLists)
{
    for (auto [start, end] : { std::pair { 1.0f, 10000.0f }, { 20.0f, 20000.0f } })
    {
        // Both ends must map exactly with no interval and a skew of 1, so the log curve comes from
        // the range's own conversion and not from its skew.
        const auto range = logRange (start, end);
        EXPECT_EQ (range.convertFrom0to1 (0.0f), start);
        EXPECT_EQ (range.convertFrom0to1 (1.0f), end);
        EXPECT_EQ (range.interval, 0.0f);
        EXPECT_EQ (range.skew, 1.0f);
    }
    // log(440)/log(10000) is about 0.66086, the normalised position of the 440 Hz default.
    EXPECT_NEAR (logRange (1, 10000).convertTo0to1 (440.0f), 0.66086f, 1.0e-5f);
    EXPECT_NEAR (logRange (20, 20000).convertTo0to1 (1000.0f), 0.56632f, 1.0e-5f);

    const auto bend = getBendRangeNames();
    const auto mpe = getMpeBendRangeNames();
    ASSERT_EQ (bend.size(), 8);
    ASSERT_EQ (mpe.size(), 4);
    EXPECT_EQ (bend[6], utf8 (u8"\u00b112"));
    EXPECT_EQ (mpe[2], utf8 (u8"\u00b148"));
    for (const auto& s : { bend, mpe })
        for (const auto& entry : s)
        {
            const auto bytes = entry.toStdString();
            ASSERT_GE (bytes.size(), 3u);
            EXPECT_EQ ((unsigned char) bytes[0], 0xC2);
            EXPECT_EQ ((unsigned char) bytes[1], 0xB1);
        }

    // Twenty envelope divisions with "0" first and nineteen LFO divisions; both have "1/4" at
    // index 9 although the lists run in opposite directions.
    EXPECT_EQ (getEnvelopeDivisionNames().size(), 20);
    EXPECT_EQ (getLfoDivisionNames().size(), 19);
    EXPECT_EQ (getLfoDivisionNames()[9], "1/4");
    EXPECT_EQ (getEnvelopeDivisionNames()[9], "1/4");
}
