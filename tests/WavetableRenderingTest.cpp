#include <gtest/gtest.h>
#include <nesk_family/nesk_family_core.h>
#include "WavetableAnalysis.h"

#include <complex>

using namespace dv::wavetable;
using wavetable_analysis::harmonics;

namespace
{
    constexpr double twoPi = 2.0 * M_PI;

    Spectrum single (int k, std::complex<float> value)
    {
        Spectrum s ((size_t) spectrumSize);
        s[(size_t) k] = value;
        return s;
    }

    /** A zero-mean cycle with a sharply kinked upward crossing at sample 0 and a
        second one on a rise around samples 400 to 420, straight or bent into an arc
        whose second difference (0.005) is well above a straight crossing's. */
    std::vector<float> twoCrossingCycle (bool straightRise)
    {
        auto value = [straightRise] (int n) -> double
        {
            if (n == 0)    return -0.02;
            if (n <= 100)  return 0.3 + 0.7 * (n - 1) / 99.0;
            if (n <= 400)  return 1.0 - 1.5 * (n - 100) / 300.0;
            if (n <= 420)  return straightRise ? -0.5 + 0.05 * (n - 400) : -0.5 + 0.0025 * (n - 400) * (n - 400);
            return 0.5 - 1.5 * (n - 420) / 1627.0;
        };

        double mean = 0.0;
        for (int n = 0; n < 2048; ++n)
            mean += value (n) / 2048.0;

        std::vector<float> cycle;
        for (int n = 0; n < 2048; ++n)
            cycle.push_back ((float) (value (n) - mean));
        return cycle;
    }

    /** Second-difference curvature of a crossing between samples n and n + 1, over the peak. */
    double curvature (const std::vector<float>& x, int n)
    {
        auto at = [&x] (int i) { return (double) x[(size_t) ((i + 2048) % 2048)]; };
        double peak = 0.0;
        for (auto v : x)
            peak = std::max (peak, (double) std::abs (v));
        return std::max (std::abs (at (n + 1) - 2 * at (n) + at (n - 1)), std::abs (at (n + 2) - 2 * at (n + 1) + at (n))) / peak;
    }
}

TEST (WavetableRendering, KWeightingIsTheLoudnessStandardsFilterPair)
{
    // The power gain of the two biquads that ITU-R BS.1770 publishes for 48 kHz
    // (a high shelf, then a high-pass), each evaluated on the unit circle.
    const auto standardPower = [] (double hz)
    {
        const auto z = std::polar (1.0, -twoPi * hz / 48000.0);   // z^-1
        const auto biquad = [z] (double b0, double b1, double b2, double a1, double a2)
        {
            return (b0 + b1 * z + b2 * z * z) / (1.0 + a1 * z + a2 * z * z);
        };
        const auto shelf = biquad (1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241, 0.73248077421585);
        const auto highPass = biquad (1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621);
        return std::norm (shelf * highPass);
    };

    for (double hz : { 1.0, 20.0, 100.0, referenceC3, referenceC4, 1000.0, 4000.0, 10000.0, 20000.0 })
        EXPECT_NEAR (kWeighting (hz), standardPower (hz), 1.0e-12 + 1.0e-9 * standardPower (hz)) << hz;

    // Among them middle C, whose gain (about 0.9693515) weights the loudness
    // target. At 1 kHz the pair lifts by the 0.69 dB the standard takes off its
    // loudness readings; the high-pass removes DC; the shelf lifts the top.
    EXPECT_NEAR (10.0 * std::log10 (kWeighting (1000.0)), 0.691, 0.01);
    EXPECT_LT (kWeighting (1.0), 1.0e-4);
    EXPECT_NEAR (10.0 * std::log10 (kWeighting (10000.0)), 4.0, 0.3);
}

TEST (WavetableRendering, SineRendersWithPeakOrLoudnessGain)
{
    const double c3Amplitude = std::sqrt (kWeighting (referenceC4) / kWeighting (referenceC3));
    EXPECT_NEAR (c3Amplitude, 1.0627, 1.0e-4);

    const struct { double referenceHz, amplitude; } cases[] = {
        { 0.0, 1.0 }, { referenceC4, 1.0 }, { referenceC3, c3Amplitude }
    };

    for (const auto& c : cases)
    {
        Wavetable table ("t", 2);
        render (table, 1, single (1, { 0.0f, -1.0f }), c.referenceHz);

        for (int m = 0; m < Wavetable::levels; ++m)
        {
            const float* row = table.getRow (1, m);
            double worst = 0.0;
            for (int n = 0; n <= 2048; ++n)
                worst = std::max (worst, std::abs (row[n] - c.amplitude * std::sin (twoPi * n / 2048.0)));
            EXPECT_LT (worst, 2.0e-6) << "reference " << c.referenceHz << " level " << m;
        }

        // frame 0 untouched
        for (int j = 0; j < Wavetable::frameLength; ++j)
            ASSERT_EQ (table.samples[(size_t) j], 0.0f);
    }
}

TEST (WavetableRendering, SilentOrInaudibleSpectraRenderSilent)
{
    // silence, and a harmonic that at the reference pitch lies above 20 kHz
    for (const auto& spectrum : { Spectrum ((size_t) spectrumSize), single (100, { 0.0f, -1.0f }) })
    {
        Wavetable table ("t", 1);
        std::fill (table.samples.begin(), table.samples.end(), 1.0f);
        render (table, 0, spectrum, referenceC4);
        for (auto v : table.samples)
            ASSERT_EQ (v, 0.0f);
    }
    EXPECT_EQ (upwardZeroCrossing (Spectrum ((size_t) spectrumSize)), 0.0);
}

TEST (WavetableRendering, LoudnessGainKeepsTheWholeCycleWithinTwelveDecibels)
{
    // Plain and K-weighted mean squares of a row, over those of a full-scale sine
    // at middle C (the weighted one counts what lies below 20 kHz there).
    const auto measure = [] (const float* row)
    {
        const auto bins = harmonics (row);
        double plain = 0.0, weighted = 0.0;
        for (int h = 1; h <= 1024; ++h)
        {
            const double ms = 2.0 * std::norm (bins[(size_t) h]) / (2048.0 * 2048.0);
            plain += ms;
            if (h * referenceC4 <= 20000.0)
                weighted += ms * kWeighting (h * referenceC4);
        }
        return std::make_pair (plain / 0.5, weighted / (0.5 * kWeighting (referenceC4)));
    };

    // A faint fundamental under a strong harmonic that lies above 20 kHz at middle C:
    // matching its audible part alone would raise it by about 80 dB.
    auto faint = single (1, { 0.0f, -1.0e-4f });
    faint[200] = { 0.0f, -1.0f };
    // A single-sample pulse: all harmonics equal, most of them inaudible at middle C.
    Spectrum pulse ((size_t) spectrumSize, { 1.0f, 0.0f });
    pulse[0] = {};

    Wavetable table ("t", 2);
    render (table, 0, faint, referenceC4);
    render (table, 1, pulse, referenceC4);

    const auto [faintPlain, faintWeighted] = measure (table.getRow (0, 0));
    EXPECT_NEAR (faintPlain, 16.0, 1.0e-6) << "held at 12 dB above a full-scale sine";
    EXPECT_LT (faintWeighted, 1.0e-6);

    const auto [pulsePlain, pulseWeighted] = measure (table.getRow (1, 0));
    EXPECT_NEAR (pulseWeighted, 1.0, 1.0e-3) << "a pulse keeps its matched loudness";
    EXPECT_LT (pulsePlain, 16.0);
}

TEST (WavetableRendering, LevelsKeepTheirHarmonicsAtOneGain)
{
    // a full-band saw with random phases
    juce::Random random (7);
    Spectrum spectrum ((size_t) spectrumSize);
    for (int k = 1; k < spectrumSize; ++k)
        spectrum[(size_t) k] = std::polar (1.0f / (float) k, random.nextFloat() * 6.2831853f);

    Wavetable table ("t", 1);
    render (table, 0, spectrum, referenceC4);

    const auto reference = harmonics (table.getRow (0, 0));
    for (int m = 0; m < Wavetable::levels; ++m)
    {
        const auto bins = harmonics (table.getRow (0, m));
        const double fundamental = std::norm (bins[1]);
        double above = 0.0;
        for (size_t k = (size_t) (1024 >> m) + 1; k < bins.size(); ++k)
            above += std::norm (bins[k]);

        EXPECT_LT (wavetable_analysis::decibels (above, fundamental), -120.0) << "level " << m;
        EXPECT_LT (wavetable_analysis::decibels (std::norm (bins[0]), fundamental), -120.0) << "level " << m;
        // the harmonics a level keeps are those of level 0, unscaled
        for (int k = 1; k <= (1024 >> m); k += 37)
            EXPECT_NEAR (std::abs (bins[(size_t) k] - reference[(size_t) k]), 0.0, 1.0e-4 * std::abs (reference[1]))
                << "level " << m << " harmonic " << k;
    }
}

TEST (WavetableRendering, CrossingOfSineCosineAndSecondHarmonic)
{
    EXPECT_EQ (upwardZeroCrossing (single (1, { 0.0f, -1.0f })), 0.0);

    auto cosine = single (1, { 1.0f, 0.0f });
    const double t = upwardZeroCrossing (cosine);
    EXPECT_NEAR (t, -512.0, 1.0e-9);
    shiftToCrossing (cosine, t);
    EXPECT_NEAR (cosine[1].real(), 0.0f, 1.0e-6f);
    EXPECT_NEAR (cosine[1].imag(), -1.0f, 1.0e-6f);

    // two straight crossings, at 700 and 1724 (= -324): the one nearer sample 0 wins
    const double theta = -2.0 * twoPi * 700.0 / 2048.0;
    auto second = single (2, std::complex<float> (std::polar (1.0, theta - M_PI / 2.0)));
    EXPECT_NEAR (upwardZeroCrossing (second), -324.0, 1.0e-4);
}

TEST (WavetableRendering, CrossingPrefersStraightThenLeastCurved)
{
    for (bool straight : { true, false })
    {
        const auto cycle = twoCrossingCycle (straight);

        int rise = -1;
        for (int n = 400; n < 420 && rise < 0; ++n)
            if (cycle[(size_t) n] <= 0.0f && cycle[(size_t) n + 1] > 0.0f)
                rise = n;
        ASSERT_GE (rise, 403);
        ASSERT_LE (rise, 417);
        ASSERT_LE (cycle[2047], 0.0f);
        ASSERT_GT (cycle[0], 0.0f);

        // the fixture is what it claims: a curved crossing next to sample 0, the rise
        // straight or less curved
        const double nearZero = curvature (cycle, 2047), atRise = curvature (cycle, rise);
        ASSERT_GT (nearZero, 0.1);
        if (straight)
        {
            ASSERT_LT (atRise, 0.002);
        }
        else
        {
            ASSERT_GT (atRise, 0.002);
        }

        const double expected = rise + cycle[(size_t) rise] / (double) (cycle[(size_t) rise] - cycle[(size_t) rise + 1]);
        const double t = upwardZeroCrossing (spectrumOfCycle (cycle.data(), 2048, true));
        EXPECT_NEAR (t, expected, 1.0) << (straight ? "straight" : "least curved");
    }
}

TEST (WavetableRendering, SpectrumOfCycleKeepsHarmonicsUpToItsLimit)
{
    // cos(3), 0.5 sin(499) and a Nyquist component; 1000 samples take the direct sum
    const struct { int length; bool keepNyquist; int kept; } cases[] = {
        { 2048, false, 1023 }, { 2048, true, 1024 }, { 1000, false, 499 }, { 1000, true, 500 }, { 4096, true, 1024 }
    };

    for (const auto& c : cases)
    {
        const int top = c.length / 2 - 1;
        std::vector<float> cycle ((size_t) c.length);
        for (int n = 0; n < c.length; ++n)
            cycle[(size_t) n] = (float) (std::cos (twoPi * 3 * n / c.length) + 0.5 * std::sin (twoPi * top * n / c.length)
                                         + 0.25 * (n % 2 == 0 ? 1.0 : -1.0));

        const auto s = spectrumOfCycle (cycle.data(), c.length, c.keepNyquist);
        ASSERT_EQ (s.size(), (size_t) spectrumSize);
        const float tolerance = 2.0e-6f * (float) c.length;
        EXPECT_EQ (s[0], std::complex<float>());
        EXPECT_NEAR (s[3].real(), 0.5f * c.length, tolerance);
        EXPECT_NEAR (s[3].imag(), 0.0f, tolerance);
        if (top <= 1024)
        {
            EXPECT_NEAR (s[(size_t) top].imag(), -0.25f * c.length, tolerance);
        }

        const int nyquist = c.length / 2;
        if (nyquist <= 1024)
        {
            EXPECT_NEAR (s[(size_t) nyquist].real(), c.keepNyquist ? 0.25f * c.length : 0.0f, tolerance);
        }

        for (int k = c.kept + 1; k < spectrumSize; ++k)
            ASSERT_EQ (s[(size_t) k], std::complex<float>()) << c.length << " " << k;
    }
}

TEST (WavetableRendering, SynthesisInvertsAnalysisLessTheMean)
{
    juce::Random random (11);
    std::vector<float> x (2048);
    double mean = 0.0;
    for (auto& v : x)
    {
        v = random.nextFloat() * 2.0f - 0.5f;
        mean += v / 2048.0;
    }

    const auto y = synthesise (spectrumOfCycle (x.data(), 2048, true));
    ASSERT_EQ (y.size(), 2048u);
    for (size_t n = 0; n < x.size(); ++n)
        ASSERT_NEAR (y[n], x[n] - mean, 1.0e-5) << n;
}
