#include <gtest/gtest.h>
#include "engine/Lfo.h"
#include "engine/RandomStreams.h"

#include <cmath>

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

TEST (Lfo, GeneratorDrawStaysBelowOne)
{
    Lfo lfo;
    // The state right before the generator's largest output.
    lfo.generator = 0;
    float largest = 0.0f;
    for (int i = 0; i < 200000; ++i)
        largest = std::max (largest, lfo.nextDraw());
    EXPECT_LT (largest, 1.0f);
    EXPECT_LE (largest, 0.99999988f);

    // The drand48 recurrence: the first state from 0 is 11.
    Lfo fresh;
    fresh.nextDraw();
    EXPECT_EQ (fresh.generator, 11u);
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
