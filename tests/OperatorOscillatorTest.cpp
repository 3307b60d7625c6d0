/*
 * Tests the wavetable operator oscillator on tables built here: pitch accuracy from zero
 * crossings, the mip level chosen for a peak frequency, interpolation across samples, frames and
 * levels, phase modulation and feedback scaled by depth, hard and soft sync down a chain, lower
 * aliasing with sync correction, finite output under extreme inputs, equal-power pan, and
 * bit-exact agreement between batch rendering and single steps on each kernel path. Every
 * oscillator gets a table through chooseTable, and is reset with start, before it steps. The
 * helpers build tables, render plain or synced signals, and measure frequency and aliasing.
 */
#include <gtest/gtest.h>
#include <engine/OperatorOscillator.h>
#include <engine/VoiceKernels.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

using dv::wavetable::Wavetable;

namespace
{
    // 2π in double precision, used to synthesise tables and test signals and to build the analysis
    // window.
    constexpr double twoPi = 6.283185307179586;

    // A table whose row (frame, level) holds fn (frame, level, k) for k = 0..2047,
    // followed by the guard copy of sample 0.
    Wavetable makeTable (int frames, const std::function<float (int, int, int)>& fn, int pitchOffset = 0)
    {
        // Rows are stored frame-major, with each frame holding Wavetable::levels rows of rowLength
        // floats. Row (f, m) therefore starts at (f · levels + m) · rowLength.
        Wavetable t ("test", frames);
        t.pitchOffset = pitchOffset;
        for (int f = 0; f < frames; ++f)
            for (int m = 0; m < Wavetable::levels; ++m)
            {
                float* row = t.samples.data() + (size_t) (f * Wavetable::levels + m) * Wavetable::rowLength;
                for (int k = 0; k < Wavetable::cycleLength; ++k)
                    row[k] = fn (f, m, k);
                // Writes index cycleLength, one past the cycle, so an interpolating read from the
                // last sample finds sample 0 as its neighbour without wrapping the index.
                row[Wavetable::cycleLength] = row[0];
            }
        return t;
    }

    const Wavetable& sineTable()
    {
        // A function-local static is built on first use and shared by every test. All of its
        // levels hold the same sine, so the chosen mip level never changes what is read.
        static const Wavetable table = makeTable (1, [] (int, int, int k) { return (float) std::sin (twoPi * k / 2048.0); });
        return table;
    }

    std::vector<double> renderPlain (OperatorOscillator& osc, double increment, int length)
    {
        std::vector<double> out ((size_t) length);
        // No modulation and no feedback, depth 1, and sync off with no master. Only the increment
        // moves the phase.
        for (auto& s : out)
            s = osc.step (0.0, 0.0f, 1.0f, increment, 1.0f, 1.0f, 0.0f, OperatorOscillator::syncOff, nullptr);
        return out;
    }

    // Frequency from the first and last upward zero crossings, each placed by
    // linear interpolation between samples.
    double measureFrequency (const std::vector<double>& x, double rate)
    {
        // A crossing lies between samples i-1 and i, at i-1 + x[i-1] / (x[i-1] - x[i]). For
        // example, -0.2 then 0.6 places it 0.25 of a sample past i-1.
        double first = -1.0, last = -1.0;
        int crossings = 0;
        for (size_t i = 1; i < x.size(); ++i)
            if (x[i - 1] < 0.0 && x[i] >= 0.0)
            {
                const double at = (double) (i - 1) + x[i - 1] / (x[i - 1] - x[i]);
                if (crossings++ == 0)
                    first = at;
                last = at;
            }
        // The first and last crossings span crossings - 1 whole cycles. For example, 881 crossings
        // spread over 96000 samples at 48000 Hz give 880 · 48000 / 96000 = 440 Hz. Fewer than two
        // crossings return 0.
        return crossings > 1 ? (crossings - 1) * rate / (last - first) : 0.0;
    }

    // Share of the signal's energy, in dB, that lies away from the harmonics of
    // the fundamental: the aliases of a synced waveform.
    double aliasingDb (const std::vector<double>& x, double fundamental, double rate, double upTo = 1.0e9)
    {
        // A 32768-point transform, so the input needs at least 1 << 15 samples. The buffer is
        // twice that size because JUCE's frequency-only transform works in place over 2 · size
        // floats.
        constexpr int order = 15, size = 1 << order;
        std::vector<float> data (2 * size, 0.0f);
        for (int i = 0; i < size; ++i)
        {
            const double p = twoPi * i / (size - 1);
            // A four-term Blackman-Harris window keeps the leakage around strong harmonics from
            // spilling into the bins counted as alias.
            const double w = 0.35875 - 0.48829 * std::cos (p) + 0.14128 * std::cos (2 * p) - 0.01168 * std::cos (3 * p);
            data[(size_t) i] = (float) (x[(size_t) i] * w);
        }
        juce::dsp::FFT (order).performFrequencyOnlyForwardTransform (data.data());

        double harmonic = 0.0, alias = 0.0;
        // The spacing of harmonics in bins. For example, 1234.56 Hz gives 1234.56 · 32768 / 48000
        // ≈ 842.8 bins.
        const double binsPerHarmonic = fundamental * size / rate;
        for (int b = 1; b <= size / 2; ++b)
        {
            const double power = (double) data[(size_t) b] * data[(size_t) b];
            const double nearest = std::round (b / binsPerHarmonic) * binsPerHarmonic;
            // A bin within 6 of a harmonic multiple counts as harmonic, which covers the window's
            // main lobe. Bins near DC round to multiple 0 and count as harmonic too. All other
            // bins count as alias, but only below upTo.
            if (std::abs (b - nearest) <= 6.0)
                harmonic += power;
            else if (b * rate / size < upTo)
                alias += power;
        }
        // The alias share of the total power in dB. Lower values mean less aliasing, so the
        // correction tests below compare these figures.
        return 10.0 * std::log10 (alias / (harmonic + alias));
    }

    // The master steps before the slave in each sample, so the slave sees a wrap the master made
    // in that same sample. correctSync alone differs between the naive and corrected renders.
    std::vector<double> renderSynced (int sync, bool corrected, double masterHz, double slaveHz, double rate, int length)
    {
        OperatorOscillator master, slave;
        for (auto* o : { &master, &slave })
        {
            // The arguments are table, base Hz, peak semitones, render rate and glide. Any mip
            // level reads the same sine here.
            o->chooseTable (&sineTable(), 100.0, 0.0, rate, 0.0);
            o->start();
        }
        slave.correctSync = corrected;

        std::vector<double> out ((size_t) length);
        for (auto& s : out)
        {
            master.step (0.0, 0.0f, 1.0f, masterHz / rate, 1.0f, 1.0f, 0.0f, OperatorOscillator::syncOff, nullptr);
            s = slave.step (0.0, 0.0f, 1.0f, slaveHz / rate, 1.0f, 1.0f, 0.0f, sync, &master);
        }
        return out;
    }
}

TEST (OperatorOscillator, ReadsAtTheRequestedPitch)
{
    struct Case { double hz; double rate; };
    // Includes a high render rate, a non-integer pitch and a very low pitch. Two seconds of output
    // give hundreds of crossings for the tight 0.01 Hz tolerance.
    const Case cases[] { { 440.0, 48000.0 }, { 440.0, 192000.0 }, { 1234.5, 44100.0 }, { 27.5, 48000.0 } };
    for (const auto& c : cases)
    {
        OperatorOscillator osc;
        osc.chooseTable (&sineTable(), c.hz, 0.0, c.rate, 0.0);
        osc.start();
        const auto out = renderPlain (osc, c.hz / c.rate, (int) c.rate * 2);
        EXPECT_NEAR (measureFrequency (out, c.rate), c.hz, 0.01) << c.hz << " Hz at " << c.rate;
    }
}

TEST (OperatorOscillator, MipLevelKeepsThePeakBelowHalfTheRenderRate)
{
    // A table with pitchOffset -12. Its 10000 Hz case expects level 8, the same level 5000 Hz
    // gives on the plain table.
    const auto lowered = makeTable (1, [] (int, int, int) { return 0.0f; }, -12);
    struct Case { const Wavetable* table; double base; double peakSemitones; double rate; double glide; int level; };
    // The cases fit level = ceil(log2(peak Hz · 2048 / rate)), held to 0..10. For example, 5000 ·
    // 2048 / 48000 ≈ 213 gives 7.7, so level 8. At 192000 Hz the same pitch gives 53.3, so 6. A
    // pitch of 23.5 Hz gives 1.003, so 1. A pitch of 30000 Hz would give 11 but is held at 10.
    const Case cases[] {
        { &sineTable(), 5000.0, 0.0, 48000.0, 0.0, 8 },
        { &sineTable(), 5000.0, 0.0, 192000.0, 0.0, 6 },
        { &sineTable(), 2500.0, 12.0, 48000.0, 0.0, 8 },     // pitch modulation raises the peak
        { &sineTable(), 2500.0, 0.0, 48000.0, 12.0, 8 },     // so does a falling glide
        { &lowered, 10000.0, 0.0, 48000.0, 0.0, 8 },         // an octave-down table
        { &sineTable(), 48000.0 / 2048.0, 0.0, 48000.0, 0.0, 0 },
        { &sineTable(), 23.5, 0.0, 48000.0, 0.0, 1 },
        { &sineTable(), 20000.0, 0.0, 48000.0, 0.0, 10 },
        { &sineTable(), 30000.0, 0.0, 48000.0, 0.0, 10 },
        { &sineTable(), 0.0, 0.0, 48000.0, 0.0, 0 },
    };
    for (const auto& c : cases)
    {
        OperatorOscillator osc;
        osc.chooseTable (c.table, c.base, c.peakSemitones, c.rate, c.glide);
        EXPECT_EQ (osc.getMipLevel(), c.level) << c.base << " Hz +" << c.peakSemitones << " at " << c.rate;
    }

    OperatorOscillator gliding;
    gliding.chooseTable (&sineTable(), 2500.0, 0.0, 48000.0, 12.0);
    // Recomputing with a glide of 0 drops the 12-semitone allowance: 2500 · 2048 / 48000 ≈ 106.7
    // gives 6.7, so level 7.
    gliding.updateMipLevel (0.0);
    EXPECT_EQ (gliding.getMipLevel(), 7);
}

TEST (OperatorOscillator, ReadsAcrossSamplesFramesAndLevels)
{
    // Row (frame f, level m) ramps from 100 f + m by 1/2048 per sample.
    const auto ramps = makeTable (4, [] (int f, int m, int k) { return 100.0f * f + m + k / 2048.0f; });
    const auto single = makeTable (1, [] (int, int m, int k) { return (float) m + k / 2048.0f; });

    // Phase 0.25 is sample 512 of 2048. position · (frames - 1) picks the frame pair: 0.5 on four
    // frames gives 1.5, halfway between 108.25 and 208.25, which is 158.25. Phases 1.25 and -0.75
    // both wrap to 0.25.
    struct Case { const Wavetable* table; double phase; float position; float value; };
    const Case cases[] {
        { &ramps, 0.25, 0.0f, 8.0f + 0.25f },
        { &ramps, 0.25 + 0.5 / 2048.0, 0.0f, 8.0f + 512.5f / 2048.0f },   // between two samples
        { &ramps, 0.25, 1.0f, 308.25f },                                   // the last frame exactly
        { &ramps, 0.25, 0.5f, 158.25f },                                   // half way between frames 1 and 2
        { &ramps, 1.25, 1.0f / 3.0f, 108.25f },                            // phase wraps
        { &ramps, -0.75, 0.0f, 8.25f },
        { &single, 0.5, 0.0f, 8.5f },
        { &single, 0.5, 0.7f, 8.5f },                                     // one frame: any position
        { &single, 0.5, 1.0f, 8.5f },
    };
    for (const auto& c : cases)
    {
        OperatorOscillator osc;
        osc.chooseTable (c.table, 5000.0, 0.0, 48000.0, 0.0);
        // Every expected value includes the row's level of 8, so the level must be confirmed
        // first.
        ASSERT_EQ (osc.getMipLevel(), 8);
        EXPECT_NEAR (osc.read (c.phase, c.position), c.value, 1.0e-4f) << c.phase << " @ " << c.position;
    }
}

TEST (OperatorOscillator, PhaseModulationAndFeedbackScaleWithDepth)
{
    // A modulation of 0.125 moves the phase by a quarter cycle (times the table's pitch scale).
    const auto lowered = makeTable (1, [] (int, int, int k) { return (float) std::sin (twoPi * k / 2048.0); }, -12);
    struct Case { const Wavetable* table; float depth; double value; };
    // Twice the modulation times the depth gives the shift in cycles. Depth 2 gives half a cycle
    // (sin π = 0). Depth 0.5 gives an eighth (√0.5). The -12 table halves the shift as depth 0.5
    // does. The results carry no trace of the 0.01 increment, so this first step reads before the
    // phase advances.
    const Case cases[] { { &sineTable(), 1.0f, 1.0 }, { &sineTable(), 0.0f, 0.0 }, { &sineTable(), 2.0f, 0.0 },
                         { &sineTable(), 0.5f, std::sqrt (0.5) }, { &lowered, 1.0f, std::sqrt (0.5) } };
    for (const auto& c : cases)
    {
        OperatorOscillator osc;
        osc.chooseTable (c.table, 440.0, 0.0, 48000.0, 0.0);
        osc.start();
        EXPECT_NEAR (osc.step (0.125, 0.0f, c.depth, 0.01, 1.0f, 1.0f, 0.0f, 0, nullptr), c.value, 1.0e-5) << c.depth;
    }

    // Depth 2 doubles modulation and feedback alike.
    OperatorOscillator a, b;
    for (auto* o : { &a, &b })
    {
        o->chooseTable (&sineTable(), 440.0, 0.0, 48000.0, 0.0);
        o->start();
    }
    // Oscillator a runs at depth 2, and b runs at depth 1 with doubled modulation and feedback.
    // They must agree at every step to 1e-9, so depth scales both inputs and nothing else.
    for (int n = 0; n < 2000; ++n)
    {
        const double mod = 0.3 * std::sin (n * 0.05);
        const double x = a.step (mod, 0.4f, 2.0f, 0.0123, 0.9f, 0.8f, 0.0f, 0, nullptr);
        const double y = b.step (2.0 * mod, 0.8f, 1.0f, 0.0123, 0.9f, 0.8f, 0.0f, 0, nullptr);
        ASSERT_NEAR (x, y, 1.0e-9) << "step " << n;
    }
}

TEST (OperatorOscillator, HardSyncRestartsAtTheMastersWrapDownTheChain)
{
    // The master wraps in its fourth step, two thirds of that step after the wrap.
    OperatorOscillator master, slave, third;
    for (auto* o : { &master, &slave, &third })
    {
        o->chooseTable (&sineTable(), 100.0, 0.0, 48000.0, 0.0);
        o->start();
    }
    // Master phases go 0.3, 0.6, 0.9, 1.2. The wrap overshoots by 0.2, which is 2/3 of the step.
    // Each slave restarts from 0 and covers only that same share of its own increment, and the
    // slave's wrap passes the fraction on to the third oscillator.
    for (int n = 0; n < 4; ++n)
    {
        master.step (0.0, 0.0f, 1.0f, 0.3, 1.0f, 1.0f, 0.0f, 0, nullptr);
        slave.step (0.0, 0.0f, 1.0f, 0.1, 1.0f, 1.0f, 0.0f, OperatorOscillator::syncHard, &master);
        third.step (0.0, 0.0f, 1.0f, 0.05, 1.0f, 1.0f, 0.0f, OperatorOscillator::syncHard, &slave);
    }
    ASSERT_TRUE (master.hasWrapped());
    EXPECT_NEAR (master.getWrapFraction(), 2.0 / 3.0, 1.0e-12);
    EXPECT_NEAR (slave.getPhase(), 0.1 * 2.0 / 3.0, 1.0e-12);
    EXPECT_TRUE (slave.hasWrapped());
    EXPECT_NEAR (third.getPhase(), 0.05 * 2.0 / 3.0, 1.0e-12);
}

TEST (OperatorOscillator, SoftSyncReversesAtEveryMasterWrap)
{
    OperatorOscillator master, slave;
    for (auto* o : { &master, &slave })
    {
        o->chooseTable (&sineTable(), 100.0, 0.0, 48000.0, 0.0);
        o->start();
    }
    // Each master wrap flips the slave's direction. A backward wrap is the slave crossing 0 while
    // running backwards, in a step with no master wrap, so its phase jumps up to just below 1.
    int masterWraps = 0, backwardWraps = 0;
    for (int n = 0; n < 5000; ++n)
    {
        master.step (0.0, 0.0f, 1.0f, 0.0131, 1.0f, 1.0f, 0.0f, 0, nullptr);
        const double before = slave.getPhase();
        slave.step (0.0, 0.0f, 1.0f, 0.0377, 1.0f, 1.0f, 0.0f, OperatorOscillator::syncSoft, &master);
        masterWraps += master.hasWrapped() ? 1 : 0;

        // Direction starts at +1 and alternates with every master wrap counted so far. The phase
        // must stay within [0, 1) in either direction.
        ASSERT_EQ (slave.getDirection(), masterWraps % 2 == 0 ? 1.0 : -1.0) << "step " << n;
        ASSERT_GE (slave.getPhase(), 0.0);
        ASSERT_LT (slave.getPhase(), 1.0);
        if (slave.hasWrapped() && slave.getDirection() < 0.0 && ! master.hasWrapped())
        {
            EXPECT_GT (slave.getPhase(), before);   // from just above 0 to just below 1
            ++backwardWraps;
        }
    }
    // 5000 steps of 0.0131 make about 65 master wraps, so both counts confirm that the flips and
    // backward wraps really happened.
    EXPECT_GT (masterWraps, 50);
    EXPECT_GT (backwardWraps, 10);
}

TEST (OperatorOscillator, SyncCorrectionsLowerAliasing)
{
    // A soft-synced slave runs forwards and backwards in turn, so its period is
    // two of the master's.
    // Gains measured at 15.7, 10.6, 12.2 and 10.1 dB; the bounds leave a margin.
    struct Case { int sync; double masterHz; double slaveHz; double gainDb; };
    const Case cases[] {
        { OperatorOscillator::syncHard, 1234.56, 2925.9, 12.0 },
        { OperatorOscillator::syncHard, 3111.1, 7654.3, 8.0 },
        { OperatorOscillator::syncSoft, 1234.56, 2925.9, 9.0 },
        { OperatorOscillator::syncSoft, 3111.1, 7654.3, 7.0 },
    };
    for (const auto& c : cases)
    {
        // Harmonics are measured against the fundamental of the synced output. A soft-synced slave
        // repeats every two master periods, so its fundamental is half the master's frequency.
        const double period = c.sync == OperatorOscillator::syncSoft ? 0.5 * c.masterHz : c.masterHz;
        const double naive = aliasingDb (renderSynced (c.sync, false, c.masterHz, c.slaveHz, 48000.0, 1 << 15), period, 48000.0);
        const double corrected = aliasingDb (renderSynced (c.sync, true, c.masterHz, c.slaveHz, 48000.0, 1 << 15), period, 48000.0);
        // Prints the measured aliasing for both renders, so a failing margin can be read from the
        // log.
        std::printf ("sync %d, %.1f/%.1f Hz: aliasing %.1f dB naive, %.1f dB corrected\n", c.sync, c.masterHz, c.slaveHz, naive, corrected);
        // The corrected render must have less aliasing than the naive one by more than gainDb.
        EXPECT_LT (corrected, naive - c.gainDb) << "sync " << c.sync << " at " << c.masterHz;
    }
}

TEST (OperatorOscillator, OutputStaysFiniteAtExtremeModulationAndFeedback)
{
    struct Case { double modulation; float feedback; float depth; double increment; int sync; };
    // Modulation of up to 1e300, depth 1e6 with a tiny increment, and increments near half a cycle
    // per sample, under each sync mode.
    const Case cases[] { { 1.0e6, 1.0f, 2.0f, 0.45, OperatorOscillator::syncHard }, { 50.0, 1.0f, 2.0f, 0.49, OperatorOscillator::syncSoft },
                         { 0.0, 1.0f, 1.0e6f, 1.0e-7, OperatorOscillator::syncOff }, { 1.0e300, 1.0f, 2.0f, 0.2, OperatorOscillator::syncHard } };
    for (const auto& c : cases)
    {
        OperatorOscillator master, osc;
        for (auto* o : { &master, &osc })
        {
            // A 20000 Hz base with a 48-semitone peak drives the mip level to its top.
            o->chooseTable (&sineTable(), 20000.0, 48.0, 48000.0, 0.0);
            o->start();
        }
        for (int n = 0; n < 48000; ++n)
        {
            const double m = master.step (0.0, 1.0f, c.depth, 0.3789, 1.0f, 1.0f, 0.0f, 0, nullptr);
            const double y = osc.step (c.modulation * m, c.feedback, c.depth, c.increment, 1.0f, 1.0f, 0.5f, c.sync, &master);
            ASSERT_TRUE (std::isfinite (y)) << "step " << n;
            // Besides being finite, the output must stay below 4 in magnitude, whatever the
            // inputs.
            ASSERT_LT (std::abs (y), 4.0) << "step " << n;
        }
    }
}

TEST (OperatorOscillator, PanIsEqualPowerWithAUnityCentre)
{
    struct Case { float pan; float left; float right; };
    // The cases fit an angle of (pan + 1) · π / 4, with gains √2 · cos and √2 · sin of it. Pan 0
    // gives π/4, so both sides are 1 and left² + right² = 2 throughout. Pan 3 behaves like 1.
    const Case cases[] { { 0.0f, 1.0f, 1.0f }, { 1.0f, 0.0f, std::sqrt (2.0f) }, { -1.0f, std::sqrt (2.0f), 0.0f },
                         { 0.5f, (float) (std::sqrt (2.0) * std::cos (0.375 * 3.141592653589793)), (float) (std::sqrt (2.0) * std::sin (0.375 * 3.141592653589793)) },
                         { 3.0f, 0.0f, std::sqrt (2.0f) }, { 1.0e-6f, 1.0f, 1.0f } };
    OperatorOscillator osc;
    for (const auto& c : cases)
    {
        osc.updatePan (c.pan);
        EXPECT_NEAR (osc.getPanLeft(), c.left, 1.0e-5f) << c.pan;
        EXPECT_NEAR (osc.getPanRight(), c.right, 1.0e-5f) << c.pan;
    }
}

// A run that only goes forward takes its phases first and reads the table for
// them (operators with feedback one step at a time); with its wraps asked for,
// it takes every step in turn. Both give the same bits, run after run, with
// and without feedback, for rows that move, hold, or are one row (a position
// on a frame), at every factor, on every kernel path.
TEST (OperatorOscillator, RunsTakenFreelyGiveTheBitsOfStepByStep)
{
    // Three frames with 1, 2 and 3 sine cycles, and amplitude falling 0.05 per level. Every frame
    // and level differs, so a wrong row or blend would change the output.
    const auto table = makeTable (3, [] (int f, int m, int k)
                                  { return (float) (std::sin (twoPi * (f + 1) * k / 2048.0) * (0.9 - 0.05 * m)); });
    constexpr int samples = 40;
    // Compares raw bit patterns, so any rounding difference between the two paths, even -0 against
    // +0, fails.
    const auto bits = [] (double x) { uint64_t b; std::memcpy (&b, &x, sizeof (b)); return b; };

    const auto chosen = voicekernels::currentPath();
    for (const auto path : { voicekernels::Path::baseline, voicekernels::Path::avx2 })
    {
        // A path that usePath refuses is skipped.
        if (! voicekernels::usePath (path))
            continue;
        for (const float feedback : { 0.0f, 0.7f })
        for (const int rowsCase : { 0, 1, 2 })      // moving rows; two held rows; one held row
        for (const int factor : { 1, 2, 4 })
        {
            SCOPED_TRACE (juce::String (path == voicekernels::Path::avx2 ? "AVX2" : "SSE2") + ", feedback " + juce::String (feedback)
                          + ", rows " + juce::String (rowsCase) + ", factor " + juce::String (factor));
            OperatorOscillator free, stepped;
            for (auto* o : { &free, &stepped })
            {
                o->chooseTable (&table, 300.0, 0.0, 48000.0 * factor, 0.0);
                o->start();
            }

            double increment[samples], modulation[4 * samples];
            float envelope[samples], level[samples], feedbackRow[samples], depth[samples], fraction[samples];
            int32_t row0[samples], row1[samples];
            for (int j = 0; j < samples; ++j)
            {
                // Increments shrink with factor, matching the render rate of 48000 · factor given
                // to chooseTable. Outputs and modulation span samples · factor entries.
                increment[j] = (0.011 + 0.0003 * j) / factor;
                envelope[j] = 0.5f + 0.01f * (float) j;
                level[j] = 0.8f;
                feedbackRow[j] = feedback;
                depth[j] = 1.0f;
                const float position = rowsCase == 0 ? 0.02f * (float) j : rowsCase == 1 ? 0.3f : 0.5f;
                // rowsFor turns a position into two row indices and a blend fraction at the
                // current mip level. Positions move 0.02 per entry in case 0, hold between frames
                // at 0.3, and hold at 0.5, the middle frame of three.
                const auto rows = free.rowsFor (position, free.getMipLevel());
                row0[j] = rows.row0;
                row1[j] = rows.row1;
                fraction[j] = rows.fraction;
            }

            // Three chunks with different modulation carry phase and feedback state from one
            // render call into the next, so state handoff between calls is also compared.
            for (int chunk = 0; chunk < 3; ++chunk)
            {
                for (int s = 0; s < samples * factor; ++s)
                    modulation[s] = 0.4 * std::sin (0.37 * (s + chunk * 100));

                OperatorOscillator::Run run;
                run.samples = samples;
                run.factor = factor;
                run.increment = increment;
                run.envelope = envelope;
                run.level = level;
                run.feedback = feedbackRow;
                run.fmDepth = depth;
                run.row0 = row0;
                run.row1 = row1;
                run.fraction = fraction;
                run.rowsHold = rowsCase != 0;
                run.modulation = modulation;

                double a[4 * samples], b[4 * samples];
                OperatorOscillator::Wraps wraps;
                free.render (run, a, nullptr);
                stepped.render (run, b, &wraps);
                for (int s = 0; s < samples * factor; ++s)
                    ASSERT_EQ (bits (a[s]), bits (b[s])) << "chunk " << chunk << ", step " << s;
                // After each chunk, both oscillators must also end with identical phase and wrap
                // state, or the next chunk would drift apart.
                ASSERT_EQ (bits (free.getPhase()), bits (stepped.getPhase()));
                ASSERT_EQ (free.hasWrapped(), stepped.hasWrapped());
                ASSERT_EQ (bits (free.getWrapFraction()), bits (stepped.getWrapFraction()));
            }
        }
    }
    // Restores the path in use before this test, so later tests run on the default.
    voicekernels::usePath (chosen);
}
