#include <gtest/gtest.h>
#include <engine/OperatorEnvelope.h>
#include <engine/VoiceKernels.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
    constexpr double rate = 48000.0;
    constexpr std::array<float, 4> none { 0.0f, 0.0f, 0.0f, 0.0f };

    OperatorEnvelope::Settings plainAdsr()
    {
        OperatorEnvelope::Settings s;
        s.attack = 0.01f;
        s.decay = 0.1f;
        s.sustain = 0.5f;
        s.release = 0.01f;
        return s;
    }

    void start (OperatorEnvelope& e, const OperatorEnvelope::Settings& s, double bpm = 120.0,
                const std::array<float, 4>& m = none, float keyScale = 1.0f)
    {
        e.prepare (rate);
        e.chooseEngine (s);
        e.update (s, bpm, m, keyScale);
        e.noteOn();
    }

    // Samples until the output first reaches 1.
    int samplesToPeak (OperatorEnvelope& e, int limit = 1000000)
    {
        for (int n = 1; n <= limit; ++n)
            if (e.next() >= 1.0f)
                return n;
        return -1;
    }

    int samplesUntilSilent (OperatorEnvelope& e, int limit = 1000000)
    {
        for (int n = 1; n <= limit; ++n)
        {
            e.next();
            if (! e.isSounding())
                return n;
        }
        return -1;
    }
}

TEST (OperatorEnvelope, KeyScaleHalvesPerOctaveWithinItsLimits)
{
    struct Case { int note; float rate; float factor; };
    const Case cases[] { { 72, 1.0f, 0.5f }, { 108, 1.0f, 0.125f }, { 24, 1.0f, 4.0f }, { 48, 0.5f, std::sqrt (2.0f) },
                         { 127, 0.0f, 1.0f }, { 60, 0.8f, 1.0f }, { 72, -1.0f, 2.0f } };
    for (const auto& c : cases)
        EXPECT_NEAR (OperatorEnvelope::keyScale (c.note, c.rate), c.factor, 1.0e-6f) << c.note << " " << c.rate;
}

TEST (OperatorEnvelope, KeyLevelScalesByDecibelsPerOctave)
{
    struct Case { int note; float dbPerOctave; float gain; };
    const Case cases[] { { 72, 6.0f, 1.9952623f }, { 48, 6.0f, 0.5011872f }, { 60, 6.0f, 1.0f }, { 72, -6.0f, 0.5011872f },
                         { 96, 24.0f, 4.0f }, { 108, 6.0f, 4.0f }, { 0, -12.0f, 4.0f },          // held at +12 dB
                         { 0, 12.0f, 0.001f }, { 12, 24.0f, std::pow (10.0f, -4.8f) },
                         { 0, 24.0f, 0.0f },                                                      // -120 dB: silent
                         { 100, 0.0f, 1.0f }, { 127, 0.0f, 1.0f } };
    for (const auto& c : cases)
        EXPECT_NEAR (OperatorEnvelope::keyLevelGain (c.note, c.dbPerOctave), c.gain, c.gain * 1.0e-5f + 1.0e-12f) << c.note;
}

TEST (OperatorEnvelope, EngineFollowsModeAndCurvesAtNoteStart)
{
    struct Case { float mode; float curve; float attackCurve; bool shaped; };
    const Case cases[] { { 0.0f, 0.0f, 0.0f, false }, { 0.0f, 0.01f, 0.0f, true }, { 0.0f, 0.0f, -0.3f, true },
                         { 0.0f, -0.5f, 0.0f, false }, { 1.0f, 0.0f, 0.0f, true } };
    for (const auto& c : cases)
    {
        auto s = plainAdsr();
        s.envMode = c.mode;
        s.envCurve = c.curve;
        s.attackCurve = c.attackCurve;
        OperatorEnvelope e;
        start (e, s);
        EXPECT_EQ (e.usesShapedEngine(), c.shaped);
        EXPECT_EQ (e.isTrapezoid(), c.mode > 0.5f);
    }
}

TEST (OperatorEnvelope, AttackLastsItsSyncedModulatedAndKeyScaledTime)
{
    struct Case { float sync; float attackCurve; double bpm; float modulation; float keyScale; int samples; };
    const Case cases[] {
        { 1.0f, 0.0f, 120.0, 0.0f, 1.0f, 24000 },   // 1/4 at 120 BPM, linear engine
        { 1.0f, 0.5f, 120.0, 0.0f, 1.0f, 24000 },   // the same on the shaped engine
        { 1.0f, 0.0f, 90.0, 0.0f, 1.0f, 32000 },
        { 0.0f, 0.0f, 120.0, 0.0f, 1.0f, 480 },     // free 0.01 s
        { 0.0f, 0.0f, 120.0, 0.25f, 1.0f, 960 },    // +0.25 doubles
        { 0.0f, 0.5f, 120.0, -0.25f, 1.0f, 240 },
        { 0.0f, 0.0f, 120.0, 0.0f, 0.5f, 240 },     // key rate 1 an octave up
        { 1.0f, 0.5f, 120.0, 0.0f, 0.125f, 3000 },
    };
    for (const auto& c : cases)
    {
        auto s = plainAdsr();
        s.envSync = c.sync;
        s.attackDiv = 9.0f;
        s.attackCurve = c.attackCurve;
        OperatorEnvelope e;
        start (e, s, c.bpm, { c.modulation, 0.0f, 0.0f, 0.0f }, c.keyScale);
        if (e.usesShapedEngine())
        {
            EXPECT_EQ (e.getShaped().rampRemaining, c.samples);
        }

        // Both engines step in float: a long ramp may land a few samples off
        // (the shaped one also stops once within 1e-5 of the top).
        EXPECT_NEAR (samplesToPeak (e), c.samples, std::max (1.0, c.samples * 3.0e-4))
            << "sync " << c.sync << " bpm " << c.bpm << " m " << c.modulation;
    }
}

TEST (OperatorEnvelope, SustainTakesItsModulationWithinRange)
{
    struct Case { float sustain; float modulation; float level; };
    const Case cases[] { { 0.8f, 0.5f, 1.0f }, { 0.3f, -0.5f, 0.0f }, { 0.5f, 0.25f, 0.75f } };
    for (bool shaped : { false, true })
        for (const auto& c : cases)
        {
            auto s = plainAdsr();
            s.sustain = c.sustain;
            s.envCurve = shaped ? 0.5f : 0.0f;
            OperatorEnvelope e;
            start (e, s, 120.0, { 0.0f, 0.0f, c.modulation, 0.0f });
            float v = 0.0f;
            for (int n = 0; n < 10000; ++n)
                v = e.next();
            EXPECT_NEAR (v, c.level, 1.0e-6f) << "shaped " << shaped;
        }
}

TEST (OperatorEnvelope, ReleaseInTheAttackEndsInExactlyTheReleaseTime)
{
    struct Case { float attack; int held; float release; };
    const Case cases[] { { 0.1f, 1000, 0.01f }, { 0.1f, 1, 0.01f }, { 0.5f, 3333, 0.05f }, { 1.0f, 47000, 0.25f },
                         { 0.02f, 777, 1.0f } };
    for (bool shaped : { false, true })
        for (const auto& c : cases)
        {
            auto s = plainAdsr();
            s.attack = c.attack;
            s.release = c.release;
            s.attackCurve = shaped ? 0.4f : 0.0f;
            OperatorEnvelope e;
            start (e, s);
            for (int n = 0; n < c.held; ++n)
                e.next();
            e.update (s, 120.0, none, 1.0f);
            e.noteOff();

            // The shaped engine counts its release samples and ends exactly.
            // The framework's linear one subtracts a float rate each sample:
            // up to a quarter second (12000 samples) it ends within one sample
            // of the release time (the last subtraction can leave a residue
            // just above 0, which takes one more sample). Over longer releases
            // the rounding of each subtraction adds up and the end drifts by
            // about 3e-4 of the time at 1 s (14 of 48000 samples here; about
            // 0.15 % at 5 s).
            const int expected = (int) std::lround (c.release * rate);
            const int n = samplesUntilSilent (e);
            const double floatTolerance = expected <= 12000 ? 1.0 : expected * 3.0e-4;
            if (shaped)
                EXPECT_EQ (n, expected) << "attack " << c.attack << " held " << c.held;
            else
                EXPECT_NEAR (n, expected, floatTolerance) << "attack " << c.attack << " held " << c.held;
        }
}

TEST (OperatorEnvelope, GateCarriesAPartialAmount)
{
    // envAmount 0.5 with a sustain of 0 holds half level while the key is held,
    // then the gate falls over the release time.
    for (float curve : { 0.0f, 0.5f })
    {
        auto s = plainAdsr();
        s.sustain = 0.0f;
        s.envAmount = 0.5f;
        s.envCurve = curve;
        OperatorEnvelope e;
        start (e, s);
        float v = 0.0f;
        for (int n = 0; n < 20000; ++n)
            v = e.next();
        EXPECT_NEAR (v, 0.5f, 1.0e-6f);
        EXPECT_TRUE (e.isSounding());

        e.update (s, 120.0, none, 1.0f);
        e.noteOff();
        EXPECT_NEAR (samplesUntilSilent (e), 480, 1);
        EXPECT_EQ (e.next(), 0.0f);
    }
}

TEST (OperatorEnvelope, EveryKindEndsAfterNoteOff)
{
    struct Case { float mode; float curve; float attackCurve; float amount; };
    const Case cases[] { { 0.0f, 0.0f, 0.0f, 1.0f }, { 0.0f, 0.3f, 0.0f, 1.0f }, { 0.0f, 0.0f, -0.3f, 0.2f },
                         { 1.0f, 0.0f, 0.0f, 1.0f }, { 1.0f, 0.25f, 0.25f, 1.0f }, { 1.0f, 0.0f, 0.0f, 0.0f } };
    const int heldSamples[] { 10, 500, 3000, 50000 };
    for (const auto& c : cases)
        for (int held : heldSamples)
        {
            auto s = plainAdsr();
            s.envMode = c.mode;
            s.envCurve = c.curve;
            s.attackCurve = c.attackCurve;
            s.envAmount = c.amount;
            s.hold = 0.02f;
            s.off = 0.03f;
            OperatorEnvelope e;
            start (e, s);
            for (int n = 0; n < held; ++n)
                e.next();
            e.update (s, 120.0, none, 1.0f);

            // An ADSR releases over its release time (480 samples) from any
            // level; a trapezoid falls at its decay slope (4800 samples from
            // full level) or stops in its off stage; a partial amount's gate
            // closes over the release time (a trapezoid's decay time).
            const bool trapezoid = c.mode > 0.5f;
            const auto& shaped = e.getShaped();
            int expected = 480;
            if (trapezoid)
                expected = shaped.stage == dv::ModEnvelope::offStage ? 0 : (int) std::lround (shaped.value * 4800.0);
            if (c.amount < 1.0f)
                expected = std::max (expected, trapezoid ? 4800 : 480);

            e.noteOff();
            const int n = e.isSounding() ? samplesUntilSilent (e, expected + 100) : 0;
            EXPECT_NEAR (n, expected, 1) << "mode " << c.mode << " curve " << c.curve << " held " << held;
            EXPECT_EQ (e.next(), 0.0f);
        }
}

TEST (OperatorEnvelope, TrapezoidStopsAtOnceWhenReleasedInItsOffStage)
{
    auto s = plainAdsr();
    s.envMode = 1.0f;
    s.hold = 0.01f;
    s.decay = 0.01f;
    s.off = 0.01f;
    OperatorEnvelope e;
    start (e, s);
    while (e.getShaped().stage != dv::ModEnvelope::offStage)
        e.next();
    e.update (s, 120.0, none, 1.0f);
    e.noteOff();
    EXPECT_FALSE (e.isSounding());
    EXPECT_EQ (e.next(), 0.0f);
}

TEST (OperatorEnvelope, NextNoteOnTheLinearEngineTakesItsOwnTimes)
{
    // A note with one set of times is released (and its voice ended or not);
    // the next note on the same envelope must start by its own times.
    struct Case { const char* name; float firstAttack; float nextAttack; float nextSustain; bool ended; float firstOutput; };
    const Case cases[] {
        { "attack 0 then 0.01 s, voice ended",     0.0f,  0.01f, 0.5f, true,  1.0f / 480.0f },
        { "attack 0 then 0.01 s, still releasing", 0.0f,  0.01f, 0.5f, false, 1.0f / 480.0f },
        { "attack 0.01 s then 0, voice ended",     0.01f, 0.0f,  0.5f, true,  1.0f - 0.5f / 4800.0f },
        { "attack 0.1 s then 0.01 s, ended",       0.1f,  0.01f, 0.5f, true,  1.0f / 480.0f },
    };
    for (const auto& c : cases)
    {
        auto s = plainAdsr();
        s.attack = c.firstAttack;
        OperatorEnvelope e;
        start (e, s);
        for (int n = 0; n < 100; ++n)
            e.next();
        e.update (s, 120.0, none, 1.0f);
        e.noteOff();
        float releasing = 0.0f;
        if (c.ended)
            e.reset();
        else
            releasing = e.next();

        s.attack = c.nextAttack;
        s.sustain = c.nextSustain;
        ASSERT_FALSE (e.usesShapedEngine());
        e.chooseEngine (s);
        e.update (s, 120.0, none, 1.0f);
        e.noteOn();
        const float first = e.next();
        if (c.ended)
        {
            EXPECT_NEAR (first, c.firstOutput, 1.0e-6f) << c.name;
        }
        else
        {
            // One step of the new attack above where the release stood.
            EXPECT_GT (releasing, 0.9f) << c.name;
            EXPECT_NEAR (first, releasing + 1.0f / 480.0f, 1.0e-6f) << c.name << ": rises from where the release stands";
        }
        EXPECT_TRUE (e.isSounding()) << c.name;
    }
}

// A run gives the levels of one step after another, and ends where they fall
// silent, for every engine and amount (0, the gate alone, included), through
// the attack, the sustain and the release, on each path the voice kernels take.
TEST (OperatorEnvelope, RunGivesTheStepsOneByOne)
{
    struct Case { float mode, curve, amount; };
    const Case cases[] { { 0.0f, 0.0f, 1.0f }, { 0.0f, 0.0f, 0.0f }, { 0.0f, 0.0f, 0.3f },
                         { 0.0f, 0.4f, 0.0f }, { 1.0f, 0.0f, 0.6f } };
    const auto chosen = voicekernels::currentPath();
    for (const auto path : { voicekernels::Path::baseline, voicekernels::Path::avx2 })
    {
        if (! voicekernels::usePath (path))
            continue;
        for (const auto& c : cases)
        {
            auto s = plainAdsr();
            s.envMode = c.mode;
            s.envCurve = c.curve;
            s.envAmount = c.amount;
            OperatorEnvelope stepped, run;
            start (stepped, s);
            start (run, s);

            std::vector<float> expected, rendered (128);
            int silentAt = -1;
            for (int block = 0; block < 120; ++block)
            {
                if (block == 40)
                {
                    stepped.noteOff();
                    run.noteOff();
                }
                const int sounding = run.render (rendered.data(), (int) rendered.size());
                for (int i = 0; i < (int) rendered.size(); ++i)
                {
                    ASSERT_EQ (rendered[(size_t) i], stepped.next()) << "mode " << c.mode << " amount " << c.amount
                                                                      << " block " << block << " sample " << i;
                    if (silentAt < 0 && ! stepped.isSounding())
                        silentAt = block * 128 + i;
                }
                if (sounding < (int) rendered.size())
                {
                    EXPECT_EQ (block * 128 + sounding, silentAt) << "mode " << c.mode << " amount " << c.amount;
                    break;
                }
            }
            EXPECT_GE (silentAt, 40 * 128) << "mode " << c.mode << " amount " << c.amount;
        }
    }
    voicekernels::usePath (chosen);
}
