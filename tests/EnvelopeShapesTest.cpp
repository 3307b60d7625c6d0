/*
 * Tests how EnvelopeShapes turns the raw parameter values of an operator or modulation envelope
 * into the stages the editor draws. The fixture writes raw values straight into the processor's
 * parameter tree. Each test then calls timing, operatorEnvelope or modEnvelope and compares the
 * result with a table of cases. The helpers below flatten a shape's stages into text, so a whole
 * stage list is checked with one string comparison. Cases within a test share one tree, so a value
 * set by an earlier case stays until a later case writes it again.
 */
#include <gtest/gtest.h>
#include "editor/EnvelopeShapes.h"
#include "processor/KovraProcessor.h"

namespace
{
    /** A processor whose raw parameter values the tests write directly, as the
        audio thread, the host or a preset would leave them. */
    struct Shapes : ::testing::Test
    {
        // Declared before tree, so the processor is fully constructed when tree binds to its
        // parameterTree member.
        KovraProcessor processor;
        juce::AudioProcessorValueTreeState& tree = processor.parameterTree;

        void set (const juce::String& id, float value)
        {
            // Writes the atomic raw value the audio thread reads, not the parameter object, so no
            // host notification happens and the number is stored in the parameter's own units:
            // seconds for env1decay, a choice index for env1decayDiv.
            auto* raw = tree.getRawParameterValue (id);
            // An ASSERT inside a void helper returns only from set, so the calling test goes on
            // after a missing id, with the failure recorded.
            ASSERT_NE (raw, nullptr) << id;
            raw->store (value);
        }

        juce::RangedAudioParameter* parameter (const juce::String& id) const
        {
            auto* p = tree.getParameter (id);
            // EXPECT rather than ASSERT because this helper returns a value; a missing id records
            // a failure and returns nullptr for the caller to compare.
            EXPECT_NE (p, nullptr) << id;
            return p;
        }
    };

    juce::String namesOf (const ui::EnvelopeShape& shape)
    {
        juce::StringArray names;
        for (const auto& s : shape.stages)
            names.add (s.name);
        return names.joinIntoString (" ");
    }

    juce::String kindsOf (const ui::EnvelopeShape& shape)
    {
        juce::String kinds;
        // Appends the integer kinds with no separator: ramp, flat, ramp, flat, ramp gives "01010".
        for (const auto& s : shape.stages)
            kinds << s.kind;
        return kinds;
    }

    /** Each stage's time handle as the field after the prefix ("attack", "decayDiv"), "-" for none. */
    juce::String handlesOf (const ui::EnvelopeShape& shape, const juce::String& prefix)
    {
        juce::StringArray handles;
        for (const auto& s : shape.stages)
            handles.add (s.timeParameter == nullptr ? "-" : s.timeParameter->paramID.fromFirstOccurrenceOf (prefix, false, false));
        return handles.joinIntoString (" ");
    }
}

TEST_F (Shapes, StageTimesReadFreeOrAsTempoDivisions)
{
    struct Case
    {
        const char* name;
        bool synced;
        // Synced cases store a choice index, so the row's value indexes the twenty-entry division
        // table checked at the end of this test.
        float value;        // seconds when free, the division's raw value when synced
        double bpm;
        float seconds;
        const char* text;
    };

    // At 120 BPM a beat lasts 0.5 s: index 6 is half a beat, 0.25 s; index 14 is four beats, 2 s;
    // index 19 is 128 beats, 64 s. At 90 BPM index 2, a sixth of a beat, lasts (60 / 90) / 6 = 1/9
    // s. An index of 20 or more clamps the time to the last entry but blanks the text. At tempo 0,
    // index 9 (one beat) lasts 60 s. A free 0.9996 s rounds to 1000 ms and so moves to the seconds
    // unit.
    const Case cases[] {
        { "a quarter second",               false, 0.25f,   120.0, 0.25f,   "250 ms" },
        { "rounded before the unit",        false, 0.9996f, 120.0, 0.9996f, "1.00 s" },
        { "just under a second",            false, 0.9994f, 120.0, 0.9994f, "999 ms" },
        { "one second",                     false, 1.0f,    120.0, 1.0f,    "1.00 s" },
        { "long",                           false, 12.5f,   120.0, 12.5f,   "12.50 s" },
        { "nothing",                        false, 0.0f,    120.0, 0.0f,    "0 ms" },
        { "an eighth at 120",               true,  6.0f,    120.0, 0.25f,   "1/8" },
        { "a bar at 120",                   true,  14.0f,   120.0, 2.0f,    "1 bar" },
        { "the zero division",              true,  0.0f,    120.0, 0.0f,    "0" },
        { "a triplet at 90",                true,  2.0f,    90.0,  1.0f / 9.0f, "1/16 T" },
        { "a fraction is truncated",        true,  19.7f,   120.0, 64.0f,   "32 bars" },
        { "past the table: 32 bars, blank", true,  20.0f,   120.0, 64.0f,   "" },
        { "far past the table",             true,  1.0e9f,  120.0, 64.0f,   "" },
        { "below the table",                true,  -1.0f,   120.0, 0.0f,    "" },
        { "tempo 0 counts as 1 BPM",        true,  9.0f,    0.0,   60.0f,   "1/4" },
        { "below 1 BPM counts as 1",        true,  9.0f,    0.5,   60.0f,   "1/4" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Only the field for the current mode is written; the other keeps whatever earlier cases
        // left there, and timing must ignore it.
        set (c.synced ? "env1decayDiv" : "env1decay", c.value);

        const auto t = EnvelopeShapes::timing (tree, "env1decay", "env1decayDiv", c.synced, c.bpm);
        EXPECT_FLOAT_EQ (t.seconds, c.seconds);
        EXPECT_EQ (t.text, c.text);
        // The handle is whichever parameter the current mode reads, so dragging it moves the
        // seconds or the division.
        EXPECT_EQ (t.parameter, parameter (c.synced ? "env1decayDiv" : "env1decay")) << "the time handle";
    }

    // The table shown is the division parameters' own list, and the engine's lengths.
    auto* division = dynamic_cast<juce::AudioParameterChoice*> (parameter ("op1attackDiv"));
    ASSERT_NE (division, nullptr);
    ASSERT_EQ (division->choices.size(), 20);
    // Length in beats for each choice index, in the choice list's order; index 0 lasts nothing.
    const double beats[20] { 0, 0.125, 1.0 / 6, 0.25, 0.375, 1.0 / 3, 0.5, 0.75, 2.0 / 3, 1, 1.5, 4.0 / 3, 2, 3, 4, 8, 16, 32, 64, 128 };

    for (int i = 0; i < 20; ++i)
    {
        EXPECT_EQ (EnvelopeShapes::divisionText (i), division->choices[i]) << i;
        EXPECT_DOUBLE_EQ (EnvelopeShapes::divisionBeats (i), beats[i]) << i;
    }
}

TEST_F (Shapes, OperatorEnvelopesScaleTheirLevelsByTheAmount)
{
    struct Case
    {
        const char* name;
        bool trapezoid;
        float amount, sustain;
        std::vector<float> levels;
    };

    // In ADSR mode the decay and sustain levels are 1 - amount * (1 - sustain): at amount 0.5 and
    // sustain 0.3 that is 1 - 0.5 * 0.7 = 0.65. In trapezoid mode the level after the decay is 1 -
    // amount, whatever the sustain, so amount 0.25 gives 0.75.
    const Case cases[] {
        { "ADSR, amount 0 holds full level",      false, 0.0f, 0.3f, { 1.0f, 1.0f, 1.0f, 0.0f } },
        { "ADSR, amount 1",                       false, 1.0f, 0.3f, { 1.0f, 0.3f, 0.3f, 0.0f } },
        { "ADSR, half the amount",                false, 0.5f, 0.3f, { 1.0f, 0.65f, 0.65f, 0.0f } },
        { "trapezoid, amount 0 holds full level", true,  0.0f, 0.3f, { 1.0f, 1.0f, 1.0f, 1.0f, 0.0f } },
        { "trapezoid, amount 1 falls to 0",       true,  1.0f, 0.3f, { 1.0f, 1.0f, 0.0f, 0.0f, 0.0f } },
        { "trapezoid, amount 0.25",               true,  0.25f, 0.3f, { 1.0f, 1.0f, 0.75f, 0.75f, 0.0f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        set ("op3envMode", c.trapezoid ? 1.0f : 0.0f);
        set ("op3envAmount", c.amount);
        set ("op3sustain", c.sustain);
        set ("op3envCurve", 0.4f);
        set ("op3attackCurve", -0.6f);

        // The operator index is zero-based, so 2 reads the "op3" parameters.
        const auto shape = EnvelopeShapes::operatorEnvelope (tree, 2, 120.0);
        ASSERT_EQ (shape.stages.size(), c.levels.size());

        for (size_t i = 0; i < c.levels.size(); ++i)
            EXPECT_FLOAT_EQ (shape.stages[i].level, c.levels[i]) << "stage " << i;

        EXPECT_FLOAT_EQ (shape.startLevel, 0.0f);
        // The shape-wide curvature comes from op3envCurve, set to 0.4 above.
        EXPECT_FLOAT_EQ (shape.curvature, 0.4f);

        // Only the attack bends on its own, by its own parameter.
        EXPECT_EQ (shape.stages[0].curve, std::optional<float> (-0.6f));
        EXPECT_EQ (shape.stages[0].curveParameter, parameter ("op3attackCurve"));
        for (size_t i = 1; i < shape.stages.size(); ++i)
            EXPECT_TRUE (! shape.stages[i].curve.has_value() && shape.stages[i].curveParameter == nullptr) << "stage " << i;

        if (c.trapezoid)
        {
            EXPECT_EQ (namesOf (shape), "A ON D OFF R");
            EXPECT_EQ (kindsOf (shape), "01010");
            // The trapezoid's last stage has no handle; its flat ON and OFF stages move the hold
            // and off times.
            EXPECT_EQ (handlesOf (shape, "op3"), "attack hold decay off -");
            EXPECT_EQ (shape.releaseIndex, 4);
            // loopStart 0 makes the held part repeat from the first stage until release, which
            // begins from full level.
            EXPECT_EQ (shape.loopStart, 0);
            EXPECT_TRUE (shape.releaseFromFull);
        }
        else
        {
            EXPECT_EQ (namesOf (shape), "A D S R");
            EXPECT_EQ (kindsOf (shape), "0020");
            // The sustain stage has no time handle; it is moved by its level parameter instead, as
            // checked next.
            EXPECT_EQ (handlesOf (shape, "op3"), "attack decay - release");
            EXPECT_EQ (shape.stages[2].levelParameter, parameter ("op3sustain"));
            EXPECT_EQ (shape.stages[2].text, "");
            EXPECT_FLOAT_EQ (shape.stages[2].time, 0.0f);
            EXPECT_EQ (shape.releaseIndex, 3);
            EXPECT_EQ (shape.loopStart, -1);
            EXPECT_FALSE (shape.releaseFromFull);
        }
    }
}

TEST_F (Shapes, SyncMakesTheDivisionsTheTimeHandles)
{
    struct Case { const char* name; const char* prefix; bool isOperator; const char* mode; float modeValue; const char* free; const char* synced; };

    // A modulation envelope's mode 4 is DADSR and mode 5 the trapezoid; an operator has only modes
    // 0 and 1.
    const Case cases[] {
        { "operator ADSR",      "op5",  true,  "envMode", 0.0f, "attack decay - release",    "attackDiv decayDiv - releaseDiv" },
        { "operator trapezoid", "op5",  true,  "envMode", 1.0f, "attack hold decay off -",   "attackDiv holdDiv decayDiv offDiv -" },
        { "envelope DADSR",     "env4", false, "mode",    4.0f, "delay attack decay - release", "delayDiv attackDiv decayDiv - releaseDiv" },
        { "envelope trapezoid", "env4", false, "mode",    5.0f, "attack hold decay off -",   "attackDiv holdDiv decayDiv offDiv -" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const juce::String prefix (c.prefix);
        set (prefix + c.mode, c.modeValue);

        const auto build = [&]
        {
            // Indices are zero-based, so operator 4 is "op5" and envelope 3 is "env4".
            return c.isOperator ? EnvelopeShapes::operatorEnvelope (tree, 4, 100.0) : EnvelopeShapes::modEnvelope (tree, 3, 100.0);
        };

        set (prefix + (c.isOperator ? "envSync" : "sync"), 0.0f);
        EXPECT_EQ (handlesOf (build(), prefix), c.free);

        set (prefix + (c.isOperator ? "envSync" : "sync"), 1.0f);
        // Index 12 is two beats and index 3 a quarter beat; at 100 BPM a beat lasts 0.6 s, so 1.2
        // s and 0.15 s.
        set (prefix + "decayDiv", 12.0f);
        set (prefix + "attackDiv", 3.0f);
        const auto synced = build();
        EXPECT_EQ (handlesOf (synced, prefix), c.synced);

        // Every timed stage reads its division: at 100 BPM a half note lasts 1.2 s.
        for (const auto& s : synced.stages)
            if (s.name == "D")
            {
                EXPECT_FLOAT_EQ (s.time, 1.2f);
                EXPECT_EQ (s.text, "1/2");
            }
            else if (s.name == "A")
            {
                EXPECT_FLOAT_EQ (s.time, 0.15f);
                EXPECT_EQ (s.text, "1/16");
            }
    }
}

TEST_F (Shapes, TheTrapezoidsLastStageFallsAtTheDecaysSpeed)
{
    const struct { const char* prefix; bool isOperator; } envelopes[] { { "op2", true }, { "env3", false } };

    for (const auto& e : envelopes)
    {
        SCOPED_TRACE (e.prefix);
        const juce::String prefix (e.prefix);
        // These mode values select the trapezoid for an operator and for a modulation envelope.
        set (prefix + (e.isOperator ? "envMode" : "mode"), e.isOperator ? 1.0f : 5.0f);
        set (prefix + (e.isOperator ? "envSync" : "sync"), 0.0f);

        const auto build = [&]
        {
            return e.isOperator ? EnvelopeShapes::operatorEnvelope (tree, 1, 120.0) : EnvelopeShapes::modEnvelope (tree, 2, 120.0);
        };

        // The release is set to 4 s, apart from both decays, so the last stage's time visibly
        // follows the decay rather than the release.
        for (const auto decay : { 0.3f, 2.5f })
        {
            set (prefix + "decay", decay);
            set (prefix + "release", 4.0f);
            const auto shape = build();
            ASSERT_EQ (shape.stages.size(), 5u);
            const auto& last = shape.stages.back();
            EXPECT_EQ (last.name, "R");
            EXPECT_EQ (last.kind, 0);
            // With no time parameter, the last stage gets no handle to drag.
            EXPECT_EQ (last.timeParameter, nullptr);
            EXPECT_FLOAT_EQ (last.time, decay);
            // It shows the same text as the decay stage, index 2, because it reads the same time.
            EXPECT_EQ (last.text, shape.stages[2].text);
            EXPECT_FLOAT_EQ (last.level, 0.0f);
        }
    }
}

TEST_F (Shapes, ModulationEnvelopesFollowTheirMode)
{
    struct Case
    {
        float mode;
        const char* names;
        const char* kinds;
        const char* handles;
        int releaseIndex, loopStart;
        bool releaseFromFull;
        std::vector<float> levels;
    };

    // The mode is read as a float index: 5.9 behaves like 5, and 6 or more gives an empty shape
    // with both indices at -1.
    const Case cases[] {
        { 0.0f, "A D",            "00",    "attack decay",               -1, -1, false, { 1, 0 } },
        { 1.0f, "A S R",          "020",   "attack - release",            2, -1, false, { 1, 1, 0 } },
        { 2.0f, "A D S R",        "0020",  "attack decay - release",      3, -1, false, { 1, 0.4f, 0.4f, 0 } },
        { 3.0f, "A H D S R",      "01020", "attack hold decay - release", 4, -1, false, { 1, 1, 0.4f, 0.4f, 0 } },
        { 4.0f, "DL A D S R",     "10020", "delay attack decay - release", 4, -1, false, { 0, 1, 0.4f, 0.4f, 0 } },
        { 5.0f, "A ON D OFF R",   "01010", "attack hold decay off -",     4,  0, true,  { 1, 1, 0, 0, 0 } },
        { 5.9f, "A ON D OFF R",   "01010", "attack hold decay off -",     4,  0, true,  { 1, 1, 0, 0, 0 } },
        { 6.0f, "",               "",      "",                           -1, -1, false, {} },
        { 40.0f, "",              "",      "",                           -1, -1, false, {} },
    };

    set ("env2sustain", 0.4f);
    set ("env2curve", 0.7f);
    // Sync off, so every time handle is the free seconds parameter.
    set ("env2sync", 0.0f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("mode " + juce::String (c.mode));
        set ("env2mode", c.mode);
        const auto shape = EnvelopeShapes::modEnvelope (tree, 1, 120.0);

        EXPECT_EQ (namesOf (shape), c.names);
        EXPECT_EQ (kindsOf (shape), c.kinds);
        EXPECT_EQ (handlesOf (shape, "env2"), c.handles);
        EXPECT_EQ (shape.releaseIndex, c.releaseIndex);
        EXPECT_EQ (shape.loopStart, c.loopStart);
        EXPECT_EQ (shape.releaseFromFull, c.releaseFromFull);
        EXPECT_FLOAT_EQ (shape.curvature, 0.7f);
        ASSERT_EQ (shape.stages.size(), c.levels.size());

        for (size_t i = 0; i < c.levels.size(); ++i)
        {
            const auto& s = shape.stages[i];
            EXPECT_FLOAT_EQ (s.level, c.levels[i]) << s.name;

            // Kind 2 is the sustain stage: no time, no text, and only its level can be dragged.
            if (s.kind == 2)
            {
                // An ASR sustains at full level with nothing to drag; the others at their sustain.
                EXPECT_EQ (s.levelParameter, c.mode == 1.0f ? nullptr : parameter ("env2sustain"));
                EXPECT_TRUE (s.text.isEmpty() && s.time == 0.0f);
            }
            else
            {
                EXPECT_EQ (s.levelParameter, nullptr) << s.name;
            }
        }
    }
}

TEST_F (Shapes, EveryEnvelopeFindsAllItsParameters)
{
    // Every timed stage of every envelope has a time handle, free and synced, but
    // the trapezoid's last; every attack has its curve.
    const auto handlesMissing = [] (const ui::EnvelopeShape& shape)
    {
        int missing = 0;
        for (const auto& s : shape.stages)
            missing += s.kind != 2 && s.timeParameter == nullptr ? 1 : 0;
        return missing;
    };

    for (const auto synced : { 0.0f, 1.0f })
    {
        // Runs all seven operators in both modes, then all four envelopes in all six modes, both
        // free and synced.
        for (int op = 0; op < 7; ++op)
            for (const auto mode : { 0.0f, 1.0f })
            {
                const auto prefix = "op" + juce::String (op + 1);
                set (prefix + "envMode", mode);
                set (prefix + "envSync", synced);
                const auto shape = EnvelopeShapes::operatorEnvelope (tree, op, 120.0);
                // (int) mode is 0 for ADSR and 1 for the trapezoid, whose last stage alone has no
                // handle.
                EXPECT_EQ (handlesMissing (shape), (int) mode) << prefix;
                EXPECT_NE (shape.stages[0].curveParameter, nullptr) << prefix;
            }

        for (int env = 0; env < 4; ++env)
            for (int mode = 0; mode < 6; ++mode)
            {
                const auto prefix = "env" + juce::String (env + 1);
                set (prefix + "mode", (float) mode);
                set (prefix + "sync", synced);
                const auto shape = EnvelopeShapes::modEnvelope (tree, env, 120.0);
                EXPECT_EQ (handlesMissing (shape), mode == 5 ? 1 : 0) << prefix << " mode " << mode;
                // In mode 4 the delay comes first, so the attack whose curve is checked is stage
                // 1.
                EXPECT_NE (shape.stages[mode == 4 ? 1 : 0].curveParameter, nullptr) << prefix << " mode " << mode;
            }
    }
}
