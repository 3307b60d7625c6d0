/*
 * Drives dv::ModEnvelope one sample at a time at 48 kHz and checks stage lengths, straight and
 * curved shapes, delay, retrigger, live sustain changes, the looping trapezoid mode and the static
 * stage-time calculation. makeEnvelope sets times so that attack, hold and off last 480 samples
 * and decay and release 4800, with one curve given to both the attack and the other stages. Each
 * test calls noteOn, steps next() and reads value and stage. The helpers count samples until the
 * stage changes or the envelope goes idle.
 */
#include <gtest/gtest.h>
#include <engine/ModEnvelope.h>

#include <cmath>
#include <vector>

using dv::ModEnvelope;

namespace
{
    // At this rate 0.01 s is 480 samples and 0.1 s is 4800.
    constexpr double rate = 48000.0;

    ModEnvelope makeEnvelope (int mode, float curve = 0.0f)
    {
        ModEnvelope e;
        e.sampleRate = rate;
        e.mode = mode;
        e.delay = 0.0f;
        e.attack = 0.01f;
        e.hold = 0.01f;
        e.decay = 0.1f;
        e.sustain = 0.5f;
        e.release = 0.1f;
        e.off = 0.01f;
        e.curve = curve;
        // The same curve shapes the attack too. Tests that want a straight attack under a curved
        // decay reset attackCurve afterwards.
        e.attackCurve = curve;
        return e;
    }

    // Steps until the stage changes; returns the number of samples taken (the
    // sample that changes the stage included), or -1 after the limit.
    int samplesInStage (ModEnvelope& e, int limit = 10000000)
    {
        // The count is measured against the stage at entry, so it covers only what is left of the
        // current stage.
        const auto start = e.stage;
        for (int n = 1; n <= limit; ++n)
        {
            e.next();
            if (e.stage != start)
                return n;
        }
        return -1;
    }

    int samplesUntilIdle (ModEnvelope& e, int limit = 10000000)
    {
        // Steps before checking, so it counts the sample that reaches idle and returns at least 1
        // even on an envelope already idle. Callers test for idle first when 0 is the right
        // answer.
        for (int n = 1; n <= limit; ++n)
        {
            e.next();
            if (e.stage == ModEnvelope::idle)
                return n;
        }
        return -1;
    }
}

TEST (ModEnvelope, StraightAttackRisesByEqualStepsAndEndsOnItsLastSample)
{
    auto e = makeEnvelope (ModEnvelope::adsr);
    e.noteOn();

    // Samples 1 to 479 give n/480 and stay in attack. Sample 480 reaches exactly 1.0 and moves the
    // envelope to decay.
    for (int n = 1; n < 480; ++n)
    {
        e.next();
        ASSERT_NEAR (e.value, n / 480.0f, 1.0e-5f) << "sample " << n;
        ASSERT_EQ (e.stage, ModEnvelope::attackStage);
    }

    EXPECT_EQ (e.next(), 1.0f);
    EXPECT_EQ (e.stage, ModEnvelope::decayStage);
    EXPECT_LT (e.next(), 1.0f);
}

TEST (ModEnvelope, DelayHoldsThePresentValueForItsSamples)
{
    auto e = makeEnvelope (ModEnvelope::dadsr);
    e.delay = 0.1f;
    e.value = 0.25f;   // a retrigger from a sounding envelope
    e.noteOn();

    // A delay of 0.1 s is 4800 samples at 0.25. Its last sample switches the stage to attack
    // without moving the value.
    for (int n = 1; n <= 4800; ++n)
    {
        ASSERT_EQ (e.next(), 0.25f) << "sample " << n;
        ASSERT_EQ (e.stage, n < 4800 ? ModEnvelope::delayStage : ModEnvelope::attackStage);
    }
    EXPECT_GT (e.next(), 0.25f);
}

TEST (ModEnvelope, CurvedDecayFollowsItsExponentialShape)
{
    // A decay from 1 to 0.5 with curve 0.5: K = e^-4, and a quarter of the way
    // through r = e^-1.
    auto e = makeEnvelope (ModEnvelope::adsr, 0.5f);
    e.attackCurve = 0.0f;
    // With no attack, the first next() finishes the attack and leaves the envelope in decay, as
    // asserted below.
    e.attack = 0.0f;
    e.decay = 1.0f;
    e.noteOn();
    e.next();
    ASSERT_EQ (e.stage, ModEnvelope::decayStage);

    // 12000 samples are a quarter of the 48000-sample decay.
    for (int n = 0; n < 12000; ++n)
        e.next();

    const double k = std::exp (-4.0);
    // With K about 0.0183 and r about 0.3679, the normalised shape (r - K)/(1 - K) is about
    // 0.3561. Scaled onto the range 1 to 0.5, that gives about 0.678.
    EXPECT_NEAR (e.value, 0.5 + 0.5 * (std::exp (-1.0) - k) / (1.0 - k), 2.0e-4);
}

TEST (ModEnvelope, CurvedDecayLandsOnItsTargetWhenItsSamplesRunOut)
{
    // Read literally, these decays would hang a few 1e-5 above their target for ever.
    struct Case { int mode; float curve; float sustain; ModEnvelope::Stage after; };
    const Case cases[] {
        { ModEnvelope::adsr,      0.25f, 0.0f, ModEnvelope::sustainStage },
        { ModEnvelope::ahdsr,     0.3f,  0.2f, ModEnvelope::sustainStage },
        { ModEnvelope::ad,        0.25f, 0.0f, ModEnvelope::idle },
        { ModEnvelope::trapezoid, 0.25f, 0.0f, ModEnvelope::offStage },
    };

    for (const auto& c : cases)
    {
        auto e = makeEnvelope (c.mode, c.curve);
        e.sustain = c.sustain;
        e.noteOn();
        while (e.stage != ModEnvelope::decayStage)
            e.next();

        // 4800 samples, counting the one that ends the stage, so the decay ends exactly on its
        // time. ADSR and AHDSR land on sustain; AD and trapezoid land on 0.
        EXPECT_EQ (samplesInStage (e, 1000000), 4800) << "mode " << c.mode;
        EXPECT_EQ (e.stage, c.after) << "mode " << c.mode;
        EXPECT_EQ (e.value, c.mode == ModEnvelope::adsr || c.mode == ModEnvelope::ahdsr ? c.sustain : 0.0f);
    }
}

TEST (ModEnvelope, EveryModeGoesIdleAfterNoteOff)
{
    const float curves[] { 0.0f, 0.25f, 1.0f, -0.5f };
    const int heldSamples[] { 100, 700, 6000, 20000 };

    for (int mode = ModEnvelope::ad; mode <= ModEnvelope::trapezoid; ++mode)
        for (auto curve : curves)
            for (auto held : heldSamples)
            {
                auto e = makeEnvelope (mode, curve);
                // 240 delay samples, so the 100-sample hold lets the note go while the envelope is
                // still in delay.
                e.delay = 0.005f;
                e.noteOn();
                for (int n = 0; n < held; ++n)
                    e.next();
                e.noteOff();

                // Nothing left can be longer than an AD's attack and decay
                // (480 + 4800 samples), or another mode's release or a
                // trapezoid's fall from full level (4800).
                const int longest = mode == ModEnvelope::ad ? 480 + 4800 : 4800;
                // An envelope already idle counts as 0. The limit of longest + 1 allows the sample
                // that reaches idle.
                const int n = e.stage == ModEnvelope::idle ? 0 : samplesUntilIdle (e, longest + 1);
                EXPECT_GE (n, 0) << "mode " << mode << " curve " << curve << " held " << held;
                EXPECT_EQ (e.value, 0.0f);
                // Once idle, the value is exactly 0 and stays there.
                EXPECT_EQ (e.next(), 0.0f);
            }
}

TEST (ModEnvelope, ReleaseLastsItsTimeFromAnyLevel)
{
    struct Case { int mode; float curve; int held; };
    // Notes released during attack (200, 300), decay (1000) and sustain (10000), so the release
    // covers different starting levels.
    const Case cases[] { { ModEnvelope::adsr, 0.0f, 200 }, { ModEnvelope::adsr, 0.0f, 10000 },
                         { ModEnvelope::asr, 0.0f, 1000 }, { ModEnvelope::adsr, 0.7f, 300 },
                         { ModEnvelope::dadsr, 0.7f, 10000 } };

    for (const auto& c : cases)
    {
        auto e = makeEnvelope (c.mode, c.curve);
        e.noteOn();
        for (int n = 0; n < c.held; ++n)
            e.next();
        e.noteOff();
        EXPECT_EQ (e.stage, ModEnvelope::releaseStage);
        // The release takes 4800 samples whatever the starting level, so its slope depends on
        // where it starts.
        EXPECT_EQ (samplesUntilIdle (e), 4800) << "mode " << c.mode << " held " << c.held;
    }
}

TEST (ModEnvelope, TrapezoidLoopsWhileHeldAndFallsAtItsDecaySlopeWhenReleased)
{
    // Straight stages of 480 samples each: attack, hold, decay, off.
    auto e = makeEnvelope (ModEnvelope::trapezoid);
    // Every stage lasts 480 samples, so one cycle is 1920.
    e.decay = 0.01f;
    e.noteOn();

    std::vector<int> attackStarts;
    auto previous = e.stage;
    for (int n = 1; n <= 4 * 1920 + 100; ++n)
    {
        e.next();
        if (e.stage == ModEnvelope::attackStage && previous != ModEnvelope::attackStage)
            attackStarts.push_back (n);
        previous = e.stage;
    }
    // The first attack, begun by noteOn, is not counted, because previous starts as attack. Each
    // later attack begins on the sample that ends the off stage.
    EXPECT_EQ (attackStarts, (std::vector<int> { 1920, 3840, 5760, 7680 }));

    struct Case { float curve; ModEnvelope::Stage releasedIn; int expected; };
    const Case cases[] {
        { 0.0f, ModEnvelope::holdStage, 480 },    // at 1: the whole decay time
        { 0.5f, ModEnvelope::holdStage, 480 },
        { 0.0f, ModEnvelope::offStage, 0 },       // ends at once
    };
    for (const auto& c : cases)
    {
        auto t = makeEnvelope (ModEnvelope::trapezoid, c.curve);
        t.attackCurve = 0.0f;
        t.decay = 0.01f;
        t.noteOn();
        while (t.stage != c.releasedIn)
            t.next();
        t.noteOff();
        EXPECT_EQ (t.stage == ModEnvelope::idle ? 0 : samplesUntilIdle (t), c.expected) << "curve " << c.curve;
    }

    // Released half way down its straight decay, at half level, it reaches 0 in
    // half its decay time, straight or curved.
    for (float curve : { 0.0f, 0.5f })
    {
        auto t = makeEnvelope (ModEnvelope::trapezoid);
        t.decay = 0.01f;
        t.noteOn();
        while (t.stage != ModEnvelope::decayStage)
            t.next();
        for (int n = 0; n < 240; ++n)
            t.next();
        // 240 of the 480 decay samples take the level from 1 to 0.5.
        ASSERT_NEAR (t.value, 0.5f, 1.0e-5f);
        // The curve changes only after the level is reached, so the fall lasts 240 samples, half
        // the decay time, for either shape.
        t.curve = curve;
        t.noteOff();
        EXPECT_EQ (samplesUntilIdle (t), 240) << "curve " << curve;
    }
}

TEST (ModEnvelope, AdIgnoresNoteOff)
{
    for (float curve : { 0.0f, 0.5f })
    {
        auto full = makeEnvelope (ModEnvelope::ad, curve);
        full.noteOn();
        const int length = samplesUntilIdle (full);

        auto brief = makeEnvelope (ModEnvelope::ad, curve);
        brief.noteOn();
        brief.next();
        brief.noteOff();
        // The brief envelope was stepped once before noteOff, so adding that sample back must give
        // the full AD length: noteOff changes nothing.
        EXPECT_EQ (samplesUntilIdle (brief) + 1, length);
    }
}

TEST (ModEnvelope, RetriggerRisesFromThePresentValue)
{
    for (float curve : { 0.0f, 0.5f, -0.5f })
    {
        auto e = makeEnvelope (ModEnvelope::adsr, curve);
        e.noteOn();
        // 480 attack samples, then 1520 into decay; 100 release samples later, the level is still
        // above 0.1.
        for (int n = 0; n < 2000; ++n)
            e.next();
        e.noteOff();
        for (int n = 0; n < 100; ++n)
            e.next();

        // A straight attack of 480 samples steps by 1/480; a curved one takes
        // at most a few such steps from where it starts, never a jump.
        const float present = e.value;
        ASSERT_GT (present, 0.1f);
        e.noteOn();
        const float first = e.next();
        constexpr float step = 1.0f / 480.0f;
        EXPECT_GT (first, present) << "curve " << curve;
        EXPECT_LE (first, present + 4.0f * step) << "curve " << curve;
        if (curve == 0.0f)
        {
            EXPECT_NEAR (first, present + step, 1.0e-6f);
        }
    }
}

TEST (ModEnvelope, SustainFollowsItsLevel)
{
    auto e = makeEnvelope (ModEnvelope::adsr);
    e.noteOn();
    while (e.stage != ModEnvelope::sustainStage)
        e.next();
    e.sustain = 0.8f;
    // A raised sustain level takes effect on the very next sample.
    EXPECT_EQ (e.next(), 0.8f);

    // During a decay a new target applies at the next sample: raised above the
    // present value, the decay ends on it.
    auto d = makeEnvelope (ModEnvelope::adsr);
    d.noteOn();
    while (d.stage != ModEnvelope::decayStage)
        d.next();
    for (int n = 0; n < 2400; ++n)
        d.next();
    // Halfway through the 4800-sample decay from 1 to 0.5, the level is 0.75.
    ASSERT_NEAR (d.value, 0.75f, 1.0e-4f);
    // The new target, 0.95, lies above the present 0.75, so the decay ends on it at the next
    // sample.
    d.sustain = 0.95f;
    d.next();
    EXPECT_EQ (d.stage, ModEnvelope::sustainStage);
    EXPECT_EQ (d.value, 0.95f);
}

TEST (ModEnvelope, StageTimesFollowTheTempoAndTheirModulation)
{
    struct Case { double free; int division; bool synced; double bpm; double modulation; double seconds; };
    // Synced cases take their length from the division index and the tempo. Unsynced cases use the
    // free time, scaled by the modulation: 0.4 s with +0.25 gives 0.8, and with -0.25 gives 0.2.
    // An index of -3 gives 0.
    const Case cases[] {
        { 0.3, 9, true, 120.0, 0.0, 0.5 },      // 1/4 at 120 BPM
        { 0.3, 9, false, 120.0, 0.0, 0.3 },
        { 0.3, 14, true, 60.0, 0.0, 4.0 },      // a bar at 60 BPM
        { 0.3, 2, true, 120.0, 0.0, 1.0 / 12.0 },
        { 0.3, 40, true, 120.0, 0.0, 64.0 },    // index held to 32 bars
        { 0.3, -3, true, 120.0, 0.0, 0.0 },
        { 0.3, 9, true, 0.25, 0.0, 60.0 },      // tempo below 1 BPM uses 1
        { 0.4, 0, false, 120.0, 0.25, 0.8 },    // +0.25 doubles
        { 0.4, 0, false, 120.0, -0.25, 0.2 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (ModEnvelope::stageTime (c.free, c.division, c.synced, c.bpm, c.modulation), c.seconds, 1.0e-12);

    ModEnvelope e;
    e.sampleRate = rate;
    // A quarter at 120 BPM, 0.5 s, is 24000 samples at 48 kHz. A zero time still gives one sample.
    EXPECT_EQ (e.stageSamples ((float) ModEnvelope::stageTime (0.0, 9, true, 120.0, 0.0)), 24000);
    EXPECT_EQ (e.stageSamples (0.0f), 1);
}
