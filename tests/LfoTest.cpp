#include <gtest/gtest.h>
#include "engine/Lfo.h"
#include "engine/RandomStreams.h"
#include "engine/VoiceKernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>

TEST (Lfo, ShapesAtPhases)
{
    struct Case { int shape; double phase; float expected; };
    const Case cases[] {
        { Lfo::triangle, 0.25, 1.0f }, { Lfo::triangle, 0.75, -1.0f }, { Lfo::triangle, 0.0, 0.0f },
        { Lfo::triangle, 2.25, 1.0f }, { Lfo::square, 0.5, -1.0f }, { Lfo::square, 0.49, 1.0f },
        { Lfo::sawUp, 0.0, -1.0f }, { Lfo::sawDown, 0.0, 1.0f }, { Lfo::sawUp, 0.75, 0.5f },
        { Lfo::sine, 0.25, 1.0f }, { Lfo::sine, -0.75, 1.0f },
    };

    for (const auto& c : cases)
    {
        Lfo lfo;
        EXPECT_NEAR (lfo.atPhase (c.shape, c.phase), c.expected, 1.0e-6f) << c.shape << " at " << c.phase;
    }
}

TEST (Lfo, SeededHoldDependsOnlyOnSeedAndCycle)
{
    Lfo a, b;
    a.seeded = b.seeded = true;
    a.seed = b.seed = 12345;
    a.cycle = b.cycle = -1;

    // Different histories, same cycle: the same held value.
    a.atPhase (Lfo::sampleAndHold, 0.3);
    a.atPhase (Lfo::sampleAndHold, 1.7);
    a.atPhase (Lfo::sampleAndHold, 2.1);
    b.atPhase (Lfo::sampleAndHold, 2.9);
    EXPECT_EQ (a.cycle, 2);
    EXPECT_EQ (a.held, b.held);
    EXPECT_EQ (a.held, std::fma (2.0f, streamValue (12345, 2), -1.0f));
    EXPECT_NEAR (b.phase, 0.9, 1.0e-12);
}

TEST (Lfo, UnseededDrawsOnWrapOnly)
{
    Lfo lfo;
    lfo.generator = 42;

    lfo.atPhase (Lfo::sampleAndHold, 0.3);
    const auto first = lfo.held;
    lfo.atPhase (Lfo::sampleAndHold, 0.1);   // a small step back is not a wrap
    EXPECT_EQ (lfo.held, first);

    lfo.atPhase (Lfo::sampleAndHold, 0.9);
    lfo.atPhase (Lfo::sampleAndHold, 0.1);   // wrapped
    EXPECT_NE (lfo.held, first);

    const auto before = lfo.held;
    lfo.atPhase (Lfo::sampleAndHold, 1.2);   // an unwrapped phase draws every time
    EXPECT_NE (lfo.held, before);
}

namespace
{
    uint32_t bitsOf (float f)
    {
        uint32_t b;
        std::memcpy (&b, &f, sizeof b);
        return b;
    }

    /** The generator state whose next state is `next`: the multiplier is odd,
        so it has an inverse modulo 2^48 (Newton's iteration, modulo 2^64). */
    uint64_t stateBefore (uint64_t next)
    {
        constexpr uint64_t multiplier = 0x5DEECE66Dull;
        uint64_t inverse = multiplier;
        for (int i = 0; i < 5; ++i)
            inverse *= 2 - multiplier * inverse;

        return ((next - 11u) * inverse) & ((1ull << 48) - 1);
    }
}

TEST (Lfo, GeneratorDrawIsLimitedBelowOne)
{
    // Target states by their bits 16 to 47: the largest ones divide to 1 or to
    // the float just below it, and the limit holds them at 0x3F7FFFFE.
    struct Case { uint32_t bits; uint32_t low; uint32_t expected; };
    const Case cases[] {
        { 0xFFFFFFFFu, 0xFFFFu, 0x3F7FFFFEu },   // the largest output: rounds to 1
        { 0xFFFFFF80u, 0x0000u, 0x3F7FFFFEu },   // 1 - 2^-25, a tie: rounds to 1
        { 0xFFFFFF7Fu, 0x1234u, 0x3F7FFFFEu },   // rounds to 0x3F7FFFFF, still above the limit
        { 0xFFFFFE00u, 0x0000u, 0x3F7FFFFEu },   // exactly the limit
        { 0xFFFFFC00u, 0xFFFFu, 0x3F7FFFFCu },   // below the limit: as divided
        { 0x00000000u, 0x0000u, 0x00000000u },
    };

    for (const auto& c : cases)
    {
        const auto next = ((uint64_t) c.bits << 16) | c.low;
        Lfo lfo;
        lfo.generator = stateBefore (next);
        const auto draw = lfo.nextDraw();
        EXPECT_EQ (lfo.generator, next) << std::hex << c.bits;
        EXPECT_EQ (bitsOf (draw), c.expected) << std::hex << c.bits;
    }

    // The sample-and-hold value of the largest draw: 2 * 0.99999988 - 1.
    Lfo lfo;
    lfo.generator = stateBefore (0xFFFFFFFFFFFFull);
    lfo.atPhase (Lfo::sampleAndHold, 1.5);
    EXPECT_EQ (lfo.held, 0.99999976f);
    EXPECT_LT (lfo.held, 1.0f);

    // Over a long run from state 0 no draw passes the limit either.
    Lfo run;
    float largest = 0.0f;
    for (int i = 0; i < 200000; ++i)
        largest = std::max (largest, run.nextDraw());
    EXPECT_LE (largest, 0.99999988f);

    // The drand48 recurrence: the first state from 0 is 11.
    Lfo fresh;
    fresh.nextDraw();
    EXPECT_EQ (fresh.generator, 11u);
}

TEST (Lfo, SeededHeldValueCanReachOne)
{
    // A hash within 2^-25 of the top rounds to a float draw of exactly 1; seed
    // 12345 meets one within its first million cycles.
    int64_t cycle = -1;
    for (int64_t c = 0; c < 4000000 && cycle < 0; ++c)
        if (streamValue (12345, c) == 1.0f)
            cycle = c;

    ASSERT_GE (cycle, 0);

    Lfo lfo;
    lfo.seeded = true;
    lfo.seed = 12345;
    lfo.cycle = -1;
    EXPECT_EQ (lfo.atPhase (Lfo::sampleAndHold, (double) cycle + 0.25), 1.0f);
    EXPECT_EQ (lfo.cycle, cycle);
    EXPECT_EQ (lfo.held, 1.0f);

    lfo.atPhase (Lfo::sampleAndHold, (double) cycle - 0.75);
    EXPECT_LT (lfo.held, 1.0f);
}

TEST (RandomStreams, KnownValuesAndRanges)
{
    // Values worked out independently from the hash definitions.
    EXPECT_EQ (mixSeed (1, 19975), 0x23e44eb9u);
    EXPECT_EQ (mixSeed (0xDEADBEEFu, 20976), 0x2e6b1598u);
    EXPECT_EQ (streamValue (1, 0), (float) 0.06417952155083884);
    EXPECT_EQ (streamValue (12345, 2), (float) 0.4943515698252251);

    for (int64_t c = -5; c < 1000; ++c)
    {
        const auto v = streamValue (987654321u, c);
        EXPECT_GE (v, 0.0f);
        EXPECT_LE (v, 1.0f);
    }
}

TEST (Lfo, AdvancedTogetherAsEachAlone)
{
    // Steps of every kind side by side: small ones that wrap often or rarely,
    // half a cycle and more, none, backwards and no number; seeded and free;
    // a few at once and as many as a group of voices gathers; on each path
    // the voice kernels take on this processor.
    const double kinds[] { 0.013, 1.0e-5, 0.4999, 0.5, 0.75, 0.0, -0.01, std::nan (""), 0.3 };
    constexpr int most = 30;
    double steps[most];
    for (int i = 0; i < most; ++i)
        steps[i] = kinds[i % 9] * (1.0 + 0.01 * (i / 9));

    const auto chosen = voicekernels::currentPath();
    for (const auto path : { voicekernels::Path::baseline, voicekernels::Path::avx2 })
    {
        if (! voicekernels::usePath (path))
            continue;

        for (const int count : { 9, 16, most })
        {
            Lfo alone[most], together[most];
            for (int i = 0; i < count; ++i)
            {
                alone[i].phase = 0.03 * i;
                alone[i].generator = 1000u + (uint64_t) i;
                alone[i].seeded = i % 2 == 0;
                alone[i].seed = 7u + (uint32_t) i;
                together[i] = alone[i];
            }

            Lfo* pointers[most];
            for (int i = 0; i < count; ++i)
                pointers[i] = &together[i];

            for (const int times : { 1, 7, 128, 333 })
            {
                for (int i = 0; i < count; ++i)
                    alone[i].advance (steps[i], times);
                Lfo::advanceTogether (pointers, steps, count, times);

                for (int i = 0; i < count; ++i)
                {
                    SCOPED_TRACE ("step " + std::to_string (steps[i]) + ", " + std::to_string (times) + " times, "
                                  + std::to_string (count) + " together, " + (path == voicekernels::Path::avx2 ? "AVX2" : "SSE2"));
                    EXPECT_EQ (std::memcmp (&alone[i].phase, &together[i].phase, sizeof (double)), 0);
                    EXPECT_EQ (bitsOf (alone[i].held), bitsOf (together[i].held));
                    EXPECT_EQ (alone[i].cycle, together[i].cycle);
                    EXPECT_EQ (alone[i].generator, together[i].generator);
                }
            }
        }
    }
    voicekernels::usePath (chosen);
}

TEST (Lfo, ValuesOverARunAsValueThenAdvance)
{
    // Every shape, unknown ones reading the held value; steps that wrap often,
    // rarely, at half a cycle or more, none, backwards and no number; seeded
    // and free sample-and-hold drawing at the wraps.
    const double steps[] { 0.013, 1.0e-5, 0.4999, 0.5, 0.75, 0.0, -0.01, std::nan (""), 0.3 };
    for (int shape = Lfo::sine; shape <= Lfo::sampleAndHold + 1; ++shape)
        for (size_t i = 0; i < std::size (steps); ++i)
        {
            Lfo one, run;
            one.phase = 0.07 * (double) i;
            one.generator = 500u + i;
            one.seeded = i % 2 == 1;
            one.seed = 3u + (uint32_t) i;
            one.held = 0.25f;
            run = one;

            float expected[97], values[97];
            for (auto& v : expected)
            {
                v = one.value (shape);
                one.advance (steps[i]);
            }
            run.valuesOver (shape, steps[i], values, (int) std::size (values));

            SCOPED_TRACE ("shape " + std::to_string (shape) + ", step " + std::to_string (steps[i]));
            EXPECT_EQ (std::memcmp (expected, values, sizeof (values)), 0);
            EXPECT_EQ (std::memcmp (&one.phase, &run.phase, sizeof (double)), 0);
            EXPECT_EQ (one.cycle, run.cycle);
            EXPECT_EQ (one.generator, run.generator);
        }
}
