/*
 * Tests for a clock that follows a host's transport, and for its single-rounding division. Helpers
 * build HostBuffer values, and each test feeds one to Clock::buffer and then checks grid lock,
 * status codes, beat positions and loop wraps. At 48 kHz and 120 BPM a beat is 24000 samples, and
 * most of the expected numbers follow from that.
 */
#include <gtest/gtest.h>
#include "processor/HostFollowingClock.h"
#include <cmath>

using dv::hostfollowing::Clock;
using dv::hostfollowing::HostBuffer;

namespace
{
    // Builds a playing buffer with the given beat position at the given host sample; the tests
    // pass hasTime false where they expect anchored, not grid-locked, positions.
    HostBuffer playingAt (double ppq, int64_t time, double bpm = 120.0, int numSamples = 512, bool hasTime = true)
    {
        HostBuffer host;
        host.playing = true;
        host.hasTime = hasTime;
        host.timeInSamples = time;
        host.numSamples = numSamples;
        host.bpm = bpm;
        host.ppqPosition = ppq;
        return host;
    }

    HostBuffer looped (HostBuffer host, double start, double end)
    {
        host.looping = true;
        host.loopStart = start;
        host.loopEnd = end;
        return host;
    }

    // The default rate of 48000 makes one beat at 120 BPM exactly 24000 samples.
    Clock preparedClock (double rate = 48000.0)
    {
        Clock clock;
        clock.prepare (rate);
        return clock;
    }
}

TEST (HostClock, GridAtOneHundredTwentyBeatsPerMinuteIsExact)
{
    auto clock = preparedClock();
    const auto report = clock.buffer (looped (playingAt (0.0, 0), 4.0, 8.0));

    EXPECT_EQ (report.status, 1);
    EXPECT_TRUE (clock.gridLocked);
    // 960000 is 40 beats of 24000 samples, so the anchor is -40 and beat 1 falls at 984000. The
    // loop bounds follow the same way: 4 beats is 1056000 and 8 beats is 1152000.
    EXPECT_EQ (clock.sample, 960000);
    EXPECT_EQ (clock.anchor, -40.0);
    EXPECT_EQ (clock.positionAt (984000), 1.0);
    EXPECT_EQ (clock.positionAt (960000), 0.0);
    EXPECT_EQ (clock.loopStartSample, 1056000);
    EXPECT_EQ (clock.loopEndSample, 1152000);
    EXPECT_EQ (Clock::sinceOf (4.0, 120.0, 48000.0), 1056000);

    struct Case { int count; int64_t wrapsTo; };
    // From 1151000 the loop end is 1000 samples away. Advancing 1000 lands on the end and wraps to
    // 1056000; advancing 2000 runs 1000 past it, to 1057000. The host's expected sample stays the
    // clock's sample less the 960000 offset.
    for (const auto& c : { Case { 1000, 1056000 }, Case { 2000, 1057000 } })
    {
        clock.sample = 1151000;
        EXPECT_EQ (clock.samplesUntilWrap (2000), 1000);
        EXPECT_TRUE (clock.advance (c.count));
        EXPECT_EQ (clock.sample, c.wrapsTo) << c.count;
        EXPECT_EQ (clock.expectedHostSample, c.wrapsTo - 960000);
    }
}

TEST (HostClock, StatusFollowsHowFarTheHostMoved)
{
    // 512 samples at 120 BPM and 48 kHz cover 327.68 grid ticks; the clock is
    // then at tick 328 (rounded up) of the grid.
    struct Case { double tickOffset; double bpm; int status; };
    const Case cases[] {
        { 0.0, 120.0, 2 }, { -1.0, 120.0, 2 }, { -2.0, 120.0, 5 },
        { 400.0, 120.0, 3 }, { -400.0, 120.0, 3 }, { 0.0, 121.0, 4 },
    };

    for (const auto& c : cases)
    {
        auto clock = preparedClock();
        ASSERT_EQ (clock.buffer (playingAt (0.0, 0)).status, 1);
        clock.advance (512);
        // One beat is 15360 grid ticks here, so 328 ticks is 328 / 15360 of a beat.
        const auto report = clock.buffer (playingAt ((328.0 + c.tickOffset) / 15360.0, 512, c.bpm));
        EXPECT_EQ (report.status, c.status) << c.tickOffset << " ticks at " << c.bpm << " BPM";
    }

    auto clock = preparedClock();
    clock.buffer (playingAt (0.0, 0));
    clock.advance (512);
    // The position matches, but the host sample 9999 is not the 512 the clock expects.
    EXPECT_EQ (clock.buffer (playingAt (328.0 / 15360.0, 9999)).status, 3) << "sample time jumped";
    // A default buffer is not playing, so it reports status 0 and stops following.
    EXPECT_EQ (clock.buffer (HostBuffer {}).status, 0);
    EXPECT_FALSE (clock.following);
}

TEST (HostClock, RoundedOnceRoundsToNearestTiesToEven)
{
    using dv::logicgrid::BigU;
    using dv::logicgrid::roundedOnce;
    // Above 2^53 doubles are spaced by 2, so odd integers there fall on ties.
    const auto two53 = (dv::logicgrid::uint128) 1 << 53;

    EXPECT_EQ (roundedOnce (BigU (1), 3, 0, false), 1.0 / 3.0);
    EXPECT_EQ (roundedOnce (BigU (2), 3, 0, true), -2.0 / 3.0);
    EXPECT_EQ (roundedOnce (BigU (3), 1, -1, true), -1.5);
    // A zero result comes out as +0 even with the negative flag set.
    EXPECT_EQ (roundedOnce (BigU (0), 7, 5, true), 0.0);
    EXPECT_FALSE (std::signbit (roundedOnce (BigU (0), 7, 5, true)));
    EXPECT_EQ (roundedOnce (BigU (two53 + 1), 1, 0, false), 0x1p53);            // tie: even stays
    EXPECT_EQ (roundedOnce (BigU (two53 + 3), 1, 0, false), 0x1p53 + 4.0);      // tie: odd goes up
    // (2^54 + 3) / 2 is 2^53 + 1.5, which is no tie and rounds up to 2^53 + 2.
    EXPECT_EQ (roundedOnce (BigU (2 * two53 + 3), 2, 0, false), 0x1p53 + 2.0);  // 2^53 + 1.5
    // (2^120 + 1) / 2^60 is 2^60 + 2^-60, far below half a step, so it rounds to 2^60.
    EXPECT_EQ (roundedOnce (BigU (((dv::logicgrid::uint128) 1 << 120) + 1), (uint64_t) 1 << 60, 0, false), 0x1p60);

    BigU wide;
    wide.word[7] = 1;     // 2^448
    EXPECT_EQ (roundedOnce (wide, 1, -448, false), 1.0);
}

TEST (HostClock, GridModeWaitsForTheNextStartOnceRefused)
{
    auto clock = preparedClock();
    clock.buffer (playingAt (0.5, 0));           // beat 0.5 at sample 0 is off the grid
    EXPECT_FALSE (clock.gridLocked);
    clock.advance (512);
    clock.buffer (playingAt (2.0, 48000));       // on the grid, but refused while still following
    EXPECT_FALSE (clock.gridLocked);
    // A stopped buffer ends following, so the next start may lock the grid.
    clock.buffer (HostBuffer {});
    clock.buffer (playingAt (2.0, 48000));
    EXPECT_TRUE (clock.gridLocked);
    // 24000 samples past beat 2.0 is one beat later.
    EXPECT_EQ (clock.positionAt (clock.sample + 24000), 3.0);
}

TEST (HostClock, AnchoredModeSubtractsWrappedLoops)
{
    auto clock = preparedClock();
    clock.buffer (looped (playingAt (7.5, 0, 120.0, 512, false), 4.0, 8.0));
    ASSERT_FALSE (clock.gridLocked);
    EXPECT_EQ (clock.positionAt (0), 7.5);

    // Half a beat is 12000 samples: the loop wraps exactly there.
    EXPECT_EQ (clock.samplesUntilWrap (20000), 12000);
    EXPECT_FALSE (clock.advance (11999));
    EXPECT_TRUE (clock.advance (1));
    EXPECT_EQ (clock.positionAt (clock.sample), 4.0);
    // 2400 samples is a tenth of a beat.
    EXPECT_EQ (clock.positionAt (clock.sample + 2400), 4.1);
    EXPECT_EQ (clock.expectedHostSample, 12000) << "the host's sample time keeps counting";

    // Terms far apart in size still sum exactly before the one rounding.
    struct Case { double anchor; int64_t sample; double position; };
    for (const auto& c : { Case { 1.0e-300, 24000, 1.0 }, Case { -1.0e-300, 24000, 1.0 },
                           Case { 1.0e300, 24000, 1.0e300 }, Case { 0.1, -2400, std::ldexp (0.2, -55) }, // the double 0.1 less exactly 1/10
                           Case { 3.0, -72000, 0.0 } })
    {
        auto other = preparedClock();
        // Each position is the anchor plus samples / 24000, so -72000 samples from beat 3 gives
        // exactly 0.
        other.buffer (playingAt (c.anchor, 0, 120.0, 512, false));
        EXPECT_EQ (other.positionAt (c.sample), c.position) << c.anchor;
    }
}

TEST (HostClock, UnusableTempoFieldsNeverLockTheGrid)
{
    // Fractional and absurd rates leave no integer grid to count on; positions
    // must still come out of the anchored arithmetic.
    struct Case { double rate; double bpm; };
    // The cases cover fractional, huge and tiny rates and extreme tempos.
    for (const auto& c : { Case { 44144.1, 120.0 }, Case { 1.0e12, 120.0 }, Case { 0.5, 120.0 },
                           Case { 48000.0, 0.00001 }, Case { 48000.0, 2.0e9 } })
    {
        auto clock = preparedClock (c.rate);
        clock.buffer (playingAt (0.0, 0, c.bpm));
        EXPECT_FALSE (clock.gridLocked) << c.rate;

        for (int block = 0; block < 4; ++block)
        {
            clock.advance (512);
            EXPECT_TRUE (std::isfinite (clock.positionAt (clock.sample))) << c.rate;
        }
    }

    auto clock = preparedClock (44144.1);
    clock.buffer (playingAt (1.0, 44144, 120.0));
    EXPECT_NEAR (clock.positionAt (44144), 1.0 + 2.0 * 44144.0 / 44144.0, 1e-12);
}

TEST (HostClock, SlowTempoWithAFarLoopEndDoesNotOverflow)
{
    auto clock = preparedClock();
    // At 0.00001 BPM with the loop end at 1e300 beats, no wrap falls within the buffer, so the
    // whole 512 samples remain.
    clock.buffer (looped (playingAt (0.0, 0, 0.00001, 512, false), 0.0, 1.0e300));
    ASSERT_TRUE (clock.looping);
    EXPECT_EQ (clock.samplesUntilWrap (512), 512);
    EXPECT_FALSE (clock.advance (512));

    // Near the end the search still finds the exact wrap sample.
    auto near = preparedClock();
    near.buffer (looped (playingAt (7.999, 0, 120.0, 512, false), 4.0, 8.0));
    // 0.001 of a beat before the loop end is 24 samples at 120 BPM and 48 kHz.
    EXPECT_EQ (near.samplesUntilWrap (512), 24);
}
