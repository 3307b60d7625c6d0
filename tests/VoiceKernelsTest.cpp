#include <gtest/gtest.h>
#include <engine/VoiceKernels.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace
{
    /** Runs a test body once on each kernel path this processor has. */
    template <typename Body>
    void onEveryPath (Body&& body)
    {
        const auto chosen = voicekernels::currentPath();
        for (const auto path : { voicekernels::Path::baseline, voicekernels::Path::avx2 })
            if (voicekernels::usePath (path))
                body (path == voicekernels::Path::avx2 ? "AVX2" : "SSE2");
        voicekernels::usePath (chosen);
    }
}

// The pitch factors: within one unit in the last place of the library's
// 2^(x / 12), exactly 1 for no shift and exact powers of two for whole
// octaves, the same on every path and for every position in a run (vector
// lanes and the tail).
TEST (VoiceKernels, SemitoneFactorsAreWithinOneUlpAndExactOnWholeOctaves)
{
    std::mt19937_64 random (7);
    std::uniform_real_distribution<float> semitones (-120.0f, 120.0f);
    std::vector<float> x (1001);
    for (auto& v : x)
        v = semitones (random);
    for (int k = -8; k <= 8; ++k)
        x[(size_t) (k + 8)] = 12.0f * (float) k;

    std::vector<double> reference;
    onEveryPath ([&] (const char* path)
    {
        std::vector<double> y (x.size());
        voicekernels::semitoneFactors (x.data(), y.data(), (int) x.size());
        for (size_t i = 0; i < x.size(); ++i)
        {
            const double exact = std::exp2 ((double) x[i] / 12.0);
            ASSERT_LE (std::abs (y[i] - exact), std::ldexp (std::abs (exact), -52)) << path << " 2^(" << x[i] << " / 12)";
        }
        for (int k = -8; k <= 8; ++k)
            EXPECT_EQ (y[(size_t) (k + 8)], std::ldexp (1.0, k)) << path;

        if (reference.empty())
            reference = y;
        EXPECT_EQ (y, reference) << path << " gives other bits";

        // Out of range or no number: held to 2^-1000 .. 2^1000.
        const float odd[] { std::numeric_limits<float>::quiet_NaN(), -1.0e9f, 1.0e9f, 0.0f, -0.0f,
                            -std::numeric_limits<float>::infinity(), 12001.0f, -12001.0f, 0.0f };
        double z[9];
        voicekernels::semitoneFactors (odd, z, 9);
        const double expected[] { std::ldexp (1.0, -1000), std::ldexp (1.0, -1000), std::ldexp (1.0, 1000), 1.0, 1.0,
                                  std::ldexp (1.0, -1000), std::ldexp (1.0, 1000), std::ldexp (1.0, -1000), 1.0 };
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ (z[i], expected[i]) << path << " for " << odd[i];
    });
}

// Semitones as octaves without a division: the bits of the division for
// every float up to a million in size (one in 1009 of them here; every one
// in a check made once), but -0 as +0; beyond, and no number, held to a million.
TEST (VoiceKernels, OctavesOfASemitoneShiftAreTheQuotientByTwelve)
{
    long checked = 0;
    for (uint64_t u = 0; u < (uint64_t (1) << 32); u += 1009)
    {
        const auto bits = (uint32_t) u;
        float f;
        std::memcpy (&f, &bits, sizeof (f));
        if (! (std::abs (f) <= 1.0e6f) || f == 0.0f)
            continue;
        const double q = octavesOf (f), exact = (double) f / 12.0;
        ASSERT_EQ (std::memcmp (&q, &exact, sizeof (q)), 0) << f;
        ++checked;
    }
    EXPECT_GT (checked, 2000000);
    EXPECT_EQ (octavesOf (0.0f), 0.0);
    EXPECT_EQ (octavesOf (-0.0f), 0.0);
    EXPECT_EQ (octavesOf (1.0e9f), 1.0e6 / 12.0);
    EXPECT_EQ (octavesOf (-std::numeric_limits<float>::infinity()), -1.0e6 / 12.0);
    EXPECT_EQ (octavesOf (std::numeric_limits<float>::quiet_NaN()), -1.0e6 / 12.0);
}

// The LFO sines and the follower's logarithms: the library's to the bit, for
// floats of every size and sign (one bit pattern in 101 here; every one in a
// check made once), no number and the infinities included, at every position
// of a run, on every path.
TEST (VoiceKernels, SinesAndLogarithmsAreTheLibrarysToTheBit)
{
    struct Case
    {
        const char* name;
        void (*kernel) (const float*, float*, int);
        float (*library) (float);
    };
    const Case cases[] { { "sin", voicekernels::sines, [] (float v) { return std::sin (v); } },
                         { "log10", voicekernels::log10s, [] (float v) { return std::log10 (v); } } };

    for (const auto& c : cases)
    {
        onEveryPath ([&] (const char* path)
        {
            constexpr int run = 4093;   // not a whole number of vectors: the tail is checked too
            std::vector<float> x, y (run);
            long checked = 0;
            const auto check = [&]
            {
                c.kernel (x.data(), y.data(), (int) x.size());
                for (size_t i = 0; i < x.size(); ++i)
                {
                    const float expected = c.library (x[i]);
                    ASSERT_TRUE (std::memcmp (&y[i], &expected, sizeof (float)) == 0 || (std::isnan (y[i]) && std::isnan (expected)))
                        << path << ": " << c.name << " " << x[i] << " gives " << y[i] << ", not " << expected;
                }
                checked += (long) x.size();
                x.clear();
            };

            for (const float special : { 0.0f, 1.0e-40f, 2.0e-4f, 0.5f, 0.7853982f, 1.0f, 1.5707964f, 2.0f, 3.1415927f,
                                         119.99999f, 120.0f, 128.0f, 1.0e30f, std::numeric_limits<float>::max(),
                                         std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN() })
            {
                x.push_back (special);
                x.push_back (-special);
            }
            check();

            for (uint64_t u = 0; u < (uint64_t (1) << 32); u += 101)
            {
                const auto bits = (uint32_t) u;
                float f;
                std::memcpy (&f, &bits, sizeof (f));
                x.push_back (f);
                if ((int) x.size() == run)
                    check();
            }
            check();
            EXPECT_GT (checked, 40000000) << path;
        });
    }
}

// The table read of a run gives, step for step, the bits of the one-step read
// that the rest of the operator uses, for every oversampling factor and run
// length, with phases far outside a cycle and no number among them; a run
// whose rows hold reads only their first entries.
TEST (VoiceKernels, TableRunReadsAsTheOneStepRead)
{
    // Two frames of 2049 samples, a few harmonics each.
    std::vector<float> table (2 * 2049);
    for (int f = 0; f < 2; ++f)
        for (int k = 0; k <= 2048; ++k)
            table[(size_t) (f * 2049 + k)] = (float) (std::sin (6.283185307179586 * (k % 2048) / 2048.0 * (f + 1)) * 0.7
                                                      + 0.2 * std::sin (6.283185307179586 * 5.0 * (k % 2048) / 2048.0));

    std::mt19937_64 random (11);
    std::uniform_real_distribution<double> unit (0.0, 1.0);
    constexpr int maxSteps = 128, maxSamples = 32;
    double phase[maxSteps], modulation[maxSteps], scale[maxSamples], gain[maxSamples];
    int32_t row0[maxSamples], row1[maxSamples];
    float fraction[maxSamples];
    for (int s = 0; s < maxSteps; ++s)
    {
        phase[s] = unit (random);
        modulation[s] = 6.0 * unit (random) - 3.0;
    }
    modulation[5] = std::numeric_limits<double>::quiet_NaN();
    modulation[9] = 1.0e12;
    modulation[10] = -1.0e12;
    for (int j = 0; j < maxSamples; ++j)
    {
        scale[j] = 2.0 * unit (random);
        gain[j] = unit (random);
        const bool between = j % 3 != 0;
        row0[j] = 0;
        row1[j] = between ? 2049 : 0;
        fraction[j] = between ? (float) unit (random) : 0.0f;
    }

    // Held rows: the entries after the first read other frames, should any be read.
    int32_t heldRow0[maxSamples], heldRow1[maxSamples];
    float heldFraction[maxSamples];
    for (int j = 0; j < maxSamples; ++j)
    {
        heldRow0[j] = j == 0 ? 0 : 2049;
        heldRow1[j] = j == 0 ? 2049 : 0;
        heldFraction[j] = j == 0 ? 0.375f : 0.875f;
    }

    // One held row (a position on a frame): the same row twice, at no
    // fraction, +0 or -0, whose sign the blend keeps or drops. The table holds
    // a -0 where a step lands exactly, with a falling sample after it, so that
    // the row itself reads -0 there.
    int32_t oneRow[maxSamples];
    float zeroFraction[2][maxSamples];
    for (int j = 0; j < maxSamples; ++j)
    {
        oneRow[j] = j == 0 ? 2049 : 0;
        zeroFraction[0][j] = j == 0 ? 0.0f : 0.5f;
        zeroFraction[1][j] = j == 0 ? -0.0f : 0.5f;
    }
    table[2049 + 100] = -0.0f;
    table[2049 + 101] = -0.25f;
    modulation[7] = 0.0;
    phase[7] = 100.0 / 2048.0;

    const auto bits = [] (double x) { uint64_t b; std::memcpy (&b, &x, sizeof (b)); return b; };

    onEveryPath ([&] (const char* path)
    {
        for (const int hold : { 0, 1, 2, 3 })   // rows that move; held; one held row at +0; at -0
        for (const int factor : { 1, 2, 4 })
            for (const int samples : { 1, 3, 7, 32 / factor, 32 })
            {
                if (samples * factor > maxSteps)
                    continue;
                voicekernels::TableRun run;
                run.table = table.data();
                run.phase = phase;
                run.modulation = modulation;
                run.modulationScale = scale;
                run.gain = gain;
                run.row0 = hold == 0 ? row0 : hold == 1 ? heldRow0 : oneRow;
                run.row1 = hold == 0 ? row1 : hold == 1 ? heldRow1 : oneRow;
                run.fraction = hold == 0 ? fraction : hold == 1 ? heldFraction : zeroFraction[hold - 2];
                run.rowsHold = hold != 0;
                run.samples = samples;
                run.factor = factor;

                double out[maxSteps];
                voicekernels::readTable (run, out);
                for (int s = 0; s < samples * factor; ++s)
                {
                    const int j = s / factor, r = hold != 0 ? 0 : j;
                    const double x = phase[s] + modulation[s] * scale[j];
                    const double one = (double) readTableAt (x, table.data() + run.row0[r], table.data() + run.row1[r], run.fraction[r]) * gain[j];
                    ASSERT_EQ (bits (out[s]), bits (one)) << path << " rows " << hold << " factor " << factor << " step " << s;
                    ASSERT_TRUE (std::isfinite (out[s]));
                }
            }
    });
}

// The one-row read that an operator with feedback takes, against the read of
// two rows: the same bits, the sign of a zero included.
TEST (VoiceKernels, OneRowReadsAsTwoOfTheSameRow)
{
    std::vector<float> row (2049);
    for (int k = 0; k <= 2048; ++k)
        row[(size_t) k] = (float) std::sin (6.283185307179586 * (k % 2048) / 2048.0);
    row[512] = -0.0f;      // read exactly: -0, as the sample after it falls
    row[513] = -0.5f;
    row[1024] = 0.0f;

    const auto bits = [] (float x) { uint32_t b; std::memcpy (&b, &x, sizeof (b)); return b; };
    const double phases[] { 0.0, 0.25, 0.5, 0.3333, 0.9999, -0.75, 7.125, std::numeric_limits<double>::quiet_NaN() };
    for (const float fraction : { 0.0f, -0.0f })
        for (const double x : phases)
        {
            const auto two = readTableAt (x, row.data(), row.data(), fraction);
            const auto one = readOneRowAt (x, row.data(), fraction * 0.0f);
            EXPECT_EQ (bits (one), bits (two)) << "phase " << x << ", fraction " << fraction;
        }
    EXPECT_TRUE (std::signbit (readOneRowAt (0.25, row.data(), -0.0f)));
    EXPECT_FALSE (std::signbit (readOneRowAt (0.25, row.data(), 0.0f)));
}

TEST (VoiceKernels, RangeAndZeroChecks)
{
    onEveryPath ([] (const char* path)
    {
        const double within[] { 0.0, 0.25, 0.999999, 0.5, 0.1 };
        EXPECT_TRUE (voicekernels::allWithinUnit (within, 5)) << path;
        for (const double outside : { 1.0, -1.0e-300, std::numeric_limits<double>::quiet_NaN(), 7.0 })
            for (int at = 0; at < 5; ++at)
            {
                double x[5] { 0.1, 0.2, 0.3, 0.4, 0.5 };
                x[at] = outside;
                EXPECT_FALSE (voicekernels::allWithinUnit (x, 5)) << path << ": " << outside << " at " << at;
            }

        for (const float other : { 1.0e-30f, std::numeric_limits<float>::quiet_NaN() })
            for (int at = 0; at < 9; ++at)
            {
                float x[9] {};
                x[(at + 1) % 9] = -0.0f;
                EXPECT_FALSE (voicekernels::anyNonZero (x, 9)) << path;
                x[at] = other;
                EXPECT_TRUE (voicekernels::anyNonZero (x, 9)) << path << ": " << other << " at " << at;
            }
    });
}

// Phases stepped side by side: every lane's phases, end, last wrap and
// whether its last step wrapped are those of the lane stepped alone, one
// addition at a time, on every path, for lanes of different lengths (the
// shared steps and each lane's own tail), increments from none to almost a
// cycle, and one to sixteen lanes (one to four vectors of four side by side).
TEST (VoiceKernels, PhaseLanesStepAsEachLaneAlone)
{
    constexpr int maxSamples = 128, maxSteps = 4 * maxSamples, lanes = voicekernels::PhaseLanes::maxLanes;
    std::mt19937_64 random (5);
    std::uniform_real_distribution<double> unit (0.0, 1.0);

    // Per lane: slow, fast (a wrap every few steps), almost a cycle, and at times none.
    double increment[lanes][maxSamples];
    for (int j = 0; j < maxSamples; ++j)
    {
        increment[0][j] = 0.001 * unit (random);
        increment[1][j] = 0.3 * unit (random);
        increment[2][j] = std::nextafter (1.0, 0.0) - 0.01 * unit (random) * (j % 2);
        increment[3][j] = j % 5 == 0 ? 0.0 : 0.05 * unit (random);
    }
    increment[2][0] = 0.5;   // from 0.5: exactly one cycle, which wraps
    double starts[lanes] { 0.0, 0.999, 0.5, std::nextafter (1.0, 0.0) };
    for (int lane = 4; lane < lanes; ++lane)   // the second vector: the first four, some steps on
    {
        for (int j = 0; j < maxSamples; ++j)
            increment[lane][j] = increment[lane - 4][(j + 7) % maxSamples];
        starts[lane] = starts[lane - 4];
    }

    const auto alone = [&] (int lane, int factor, int steps, double* phases)
    {
        double p = starts[lane], after = -1.0, at = 0.0;
        bool wrapped = true;
        for (int s = 0; s < steps; ++s)
        {
            const double i = increment[lane][s / factor];
            phases[s] = p;
            p += i;
            wrapped = p >= 1.0;
            if (wrapped)
            {
                p -= 1.0;
                after = p;
                at = i;
            }
        }
        return std::make_tuple (p, wrapped, after, at);
    };

    onEveryPath ([&] (const char* path)
    {
        for (const int factor : { 1, 2, 4 })
            for (const int count : { 1, 2, 3, 4, 5, 7, 8, 9, 12, 13, 16 })
                for (const int shortest : { 0, 3, 4, 13, 128, maxSteps })
                {
                    voicekernels::PhaseLanes l;
                    double phases[lanes][maxSteps], expected[maxSteps];
                    l.count = count;
                    l.factor = factor;
                    for (int lane = 0; lane < count; ++lane)
                    {
                        l.increment[lane] = increment[lane];
                        l.phases[lane] = phases[lane];
                        l.steps[lane] = std::min (maxSamples * factor, shortest + 5 * lane * factor);   // lengths differ
                        l.steps[lane] -= l.steps[lane] % factor;
                        l.phase[lane] = starts[lane];
                        l.wrappedLast[lane] = true;
                        l.phaseAfterWrap[lane] = -1.0;
                        l.incrementAtWrap[lane] = 0.0;
                    }
                    voicekernels::stepPhases (l);

                    for (int lane = 0; lane < count; ++lane)
                    {
                        const auto [end, wrapped, after, at] = alone (lane, factor, l.steps[lane], expected);
                        const auto where = std::string (path) + " factor " + std::to_string (factor) + " lanes " + std::to_string (count)
                                         + " lane " + std::to_string (lane) + " steps " + std::to_string (l.steps[lane]);
                        for (int s = 0; s < l.steps[lane]; ++s)
                            ASSERT_EQ (phases[lane][s], expected[s]) << where << " step " << s;
                        EXPECT_EQ (l.phase[lane], end) << where;
                        EXPECT_EQ (l.wrappedLast[lane], wrapped) << where;
                        EXPECT_EQ (l.phaseAfterWrap[lane], after) << where;
                        EXPECT_EQ (l.incrementAtWrap[lane], at) << where;
                    }
                }
    });
}

// The rows of a moving frame position: on every path and at every place in a
// run (vector lanes and the tail), those of the one-value form, which reads
// the frame below and the one above with the fraction between, one frame
// alone on a frame exactly or at the end, and a table of one frame as that
// frame. Checked by hand on a few positions.
TEST (VoiceKernels, FrameRowsAreThoseOfOnePosition)
{
    constexpr int32_t frameStride = 11 * 2049, levelStride = 2049;
    const auto bits = [] (float x) { uint32_t b; std::memcpy (&b, &x, sizeof (b)); return b; };

    const auto one = frameRowsAt (0.5f, 4, 3 * levelStride, frameStride);   // frame 2 exactly
    EXPECT_EQ (one.row0, 2 * frameStride + 3 * levelStride);
    EXPECT_EQ (one.row1, one.row0);
    EXPECT_EQ (one.fraction, 0.0f);
    const auto between = frameRowsAt (0.25f, 10, 0, frameStride);
    EXPECT_EQ (between.row0, 2 * frameStride);
    EXPECT_EQ (between.row1, 3 * frameStride);
    EXPECT_EQ (between.fraction, 0.5f);
    const auto end = frameRowsAt (1.0f, 7, levelStride, frameStride);
    EXPECT_EQ (end.row0, 7 * frameStride + levelStride);
    EXPECT_EQ (end.row1, end.row0);

    std::mt19937 random (7);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    std::vector<float> positions;
    for (int i = 0; i < 37; ++i)
        positions.push_back (i % 5 == 0 ? (float) (i % 4) / 3.0f : unit (random));
    positions[3] = 0.0f;
    positions[9] = 1.0f;
    positions[17] = -0.0f;
    positions[30] = std::numeric_limits<float>::quiet_NaN();
    std::vector<int> levels;
    for (int i = 0; i < 37; ++i)
        levels.push_back (i % 11);

    onEveryPath ([&] (const char* path)
    {
        for (const int lastFrame : { 0, 1, 3, 255 })
            for (const bool perSample : { false, true })
            {
                voicekernels::FrameRowsRun in;
                in.position = positions.data();
                in.levels = perSample ? levels.data() : nullptr;
                in.level = 6;
                in.lastFrame = lastFrame;
                in.frameStride = frameStride;
                in.levelStride = levelStride;
                in.samples = (int) positions.size();
                int32_t row0[37], row1[37];
                float fraction[37];
                voicekernels::frameRows (in, row0, row1, fraction);
                for (size_t i = 0; i < positions.size(); ++i)
                {
                    const auto expected = frameRowsAt (positions[i], lastFrame,
                                                                     (perSample ? levels[i] : 6) * levelStride, frameStride);
                    EXPECT_EQ (row0[i], expected.row0) << path << ", " << lastFrame << " frames, at " << i;
                    EXPECT_EQ (row1[i], expected.row1) << path << ", " << lastFrame << " frames, at " << i;
                    EXPECT_EQ (bits (fraction[i]), bits (expected.fraction)) << path << ", " << lastFrame << " frames, at " << i;
                    if (lastFrame == 0)
                    {
                        EXPECT_EQ (row1[i], row0[i]) << path;
                    }
                }
            }
    });
}
