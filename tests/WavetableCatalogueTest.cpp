#include <gtest/gtest.h>
#include <nesk_family/nesk_family.h>
#include <thread>
#include "WavetableAnalysis.h"

using namespace dv::wavetable;
using wavetable_analysis::harmonics;
using wavetable_analysis::decibels;

namespace
{
    struct Expected { const char* name; const char* section; int frames; int pitchOffset; bool loudness; };

    const Expected catalogue[] = {
        { "Basic", "Classic", 4, 0, false }, { "Pulse", "Classic", 8, 0, false }, { "Bright", "Classic", 8, 0, false },
        { "Hollow", "Classic", 8, 0, false }, { "Vowel", "Classic", 5, 0, false }, { "Organ", "Classic", 5, 0, false },
        { "Sync", "Classic", 8, 0, false }, { "Fold", "Classic", 8, 0, false },
        { "Skew Sine", "Analogue", 8, 0, true }, { "Round Saw", "Analogue", 8, 0, true }, { "Soft Tri", "Analogue", 8, 0, true },
        { "Slope Pulse", "Analogue", 8, 0, true }, { "Sag Square", "Analogue", 8, 0, true }, { "Shark Fin", "Analogue", 8, 0, true },
        { "Warm Sine", "Analogue", 8, 0, true }, { "Charge Ramp", "Analogue", 8, 0, true },
        { "Half Sine", "FM Chip", 1, 0, true }, { "Rect Sine", "FM Chip", 1, 0, true }, { "Quarter Pulse", "FM Chip", 1, 0, true },
        { "Alt Sine", "FM Chip", 1, 0, true }, { "Camel Sine", "FM Chip", 1, 0, true }, { "Log Square", "FM Chip", 1, 0, true },
        { "Pinch Sine", "FM Chip", 8, 0, true }, { "Chip Morph", "FM Chip", 8, 0, true },
        { "Stepped Saw", "Digital", 8, 0, true }, { "Stepped Sine", "Digital", 8, 0, true }, { "Crushed Sine", "Digital", 8, 0, true },
        { "Formant Scan", "Digital", 16, 0, true }, { "Digi Vox", "Digital", 5, 0, true }, { "Step Pulse", "Digital", 8, 0, true },
        { "Glass Bits", "Digital", 8, 0, true }, { "Data Scan", "Digital", 8, 0, true },
        { "User", "User", 1, 0, false },
        { "Tonewheel 888", "Organ", 1, -12, true }, { "Drawbar Sweep", "Organ", 8, -12, true },
        { "Divide-Down Mellow", "Organ", 1, -12, true }, { "Divide-Down Bright", "Organ", 1, -12, true },
        { "Combo Reed", "Organ", 1, -12, true }, { "Combo Flute", "Organ", 1, -12, true },
    };

    const Wavetable& table (const char* name)
    {
        for (const auto& t : getWavetables())
            if (t.name == name)
                return t;
        throw std::runtime_error ("no table");
    }

    double peakOf (const float* row)
    {
        double peak = 0.0;
        for (int n = 0; n < 2048; ++n)
            peak = std::max (peak, (double) std::abs (row[n]));
        return peak;
    }
}

// Runs first in this program, so the two threads race for the first build.
TEST (WavetableCatalogue, ConcurrentFirstUseBuildsOnce)
{
    const std::vector<Wavetable>* seen[2] {};
    std::thread a ([&] { seen[0] = &getWavetables(); });
    std::thread b ([&] { seen[1] = &getWavetables(); getWavetableSections(); });
    a.join();
    b.join();
    EXPECT_EQ (seen[0], seen[1]);
    EXPECT_EQ (seen[0]->size(), 39u);
}

TEST (WavetableCatalogue, EntriesInMenuOrder)
{
    const auto& tables = getWavetables();
    const auto names = getWavetableNames();
    ASSERT_EQ (tables.size(), std::size (catalogue));
    ASSERT_EQ (names.size(), 39);
    EXPECT_EQ (names[userTableIndex], "User");

    for (size_t i = 0; i < tables.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (tables[i].name, catalogue[i].name);
        EXPECT_EQ (names[(int) i], catalogue[i].name);
        EXPECT_EQ (tables[i].section, catalogue[i].section);
        EXPECT_EQ (tables[i].frames, catalogue[i].frames);
        EXPECT_EQ (tables[i].pitchOffset, catalogue[i].pitchOffset);
        EXPECT_EQ (tables[i].samples.size(), (size_t) catalogue[i].frames * 22539u);
    }

    const struct { const char* name; int first, count; } sections[] = {
        { "Classic", 0, 8 }, { "Analogue", 8, 8 }, { "FM Chip", 16, 8 }, { "Digital", 24, 8 }, { "User", 32, 1 }, { "Organ", 33, 6 }
    };
    const auto& built = getWavetableSections();
    ASSERT_EQ (built.size(), std::size (sections));
    for (size_t i = 0; i < built.size(); ++i)
    {
        EXPECT_EQ (built[i].name, sections[i].name);
        EXPECT_EQ (built[i].first, sections[i].first);
        EXPECT_EQ (built[i].count, sections[i].count);
    }
}

TEST (WavetableCatalogue, SecondBuildIsBitIdentical)
{
    const auto& first = getWavetables();
    const auto second = buildTables();
    ASSERT_EQ (second.size(), first.size());

    for (size_t i = 0; i < first.size(); ++i)
    {
        EXPECT_EQ (second[i].name, first[i].name);
        ASSERT_EQ (second[i].samples.size(), first[i].samples.size());
        EXPECT_EQ (std::memcmp (second[i].samples.data(), first[i].samples.data(), first[i].samples.size() * sizeof (float)), 0)
            << first[i].name;
    }
}

// Every row: guard sample, band limit, no DC, finite values, level matching.
TEST (WavetableCatalogue, RowsAreBandLimitedAndLevelMatched)
{
    const double target = 0.5 * kWeighting (referenceC4);

    for (size_t i = 0; i < getWavetables().size(); ++i)
    {
        const auto& t = getWavetables()[i];
        const double reference = t.pitchOffset == 0 ? referenceC4 : referenceC3;

        for (int f = 0; f < t.frames; ++f)
        {
            SCOPED_TRACE (t.name + " frame " + juce::String (f));
            std::vector<std::complex<double>> level0;

            for (int m = 0; m < Wavetable::levels; ++m)
            {
                const float* row = t.getRow (f, m);
                ASSERT_EQ (row[2048], row[0]) << "level " << m;
                for (int n = 0; n < 2048; ++n)
                    ASSERT_TRUE (std::isfinite (row[n]));

                const auto bins = harmonics (row);
                double strongest = 0.0, above = 0.0;
                for (size_t k = 1; k < bins.size(); ++k)
                {
                    if (k <= (size_t) (1024 >> m))
                        strongest = std::max (strongest, std::norm (bins[k]));
                    else
                        above += std::norm (bins[k]);
                }

                EXPECT_LT (decibels (above, strongest), -120.0) << "level " << m;
                EXPECT_LT (decibels (std::norm (bins[0]), strongest), -120.0) << "level " << m;

                if (m == 0)
                    level0 = bins;
                else // same gain on every level
                    EXPECT_NEAR (std::abs (bins[1] - level0[1]), 0.0, 1.0e-6 * 1024.0 + 1.0e-4 * std::abs (level0[1])) << "level " << m;
            }

            if (catalogue[i].loudness)
            {
                // K-weighted mean square of level 0, from its measured harmonics
                double weighted = 0.0;
                for (size_t k = 1; k < level0.size(); ++k)
                    if ((double) k * reference <= 20000.0)
                        weighted += 2.0 * std::norm (level0[k]) / (2048.0 * 2048.0) * kWeighting ((double) k * reference);
                EXPECT_NEAR (weighted / target, 1.0, 2.0e-4);

                // the frame starts at a zero crossing (organ frames share frame 0's); on
                // the ringing of stepped shapes only approximately
                if (t.pitchOffset == 0 || f == 0)
                {
                    EXPECT_LT (std::abs (t.getRow (f, 0)[0]), 0.005 * peakOf (t.getRow (f, 0)));
                }
            }
            else
            {
                EXPECT_NEAR (peakOf (t.getRow (f, 0)), 1.0, 1.0e-6);
            }
        }
    }
}

TEST (WavetableCatalogue, ClassicShapes)
{
    constexpr double twoPi = 2.0 * M_PI;
    const auto& basic = table ("Basic");
    const auto& fold = table ("Fold");
    const auto& sync = table ("Sync");

    // "Fold" starts as a plain sine, like "Basic" and "User"
    for (int n = 0; n <= 2048; ++n)
    {
        const double sine = std::sin (twoPi * n / 2048.0);
        ASSERT_NEAR (basic.getRow (0, 0)[n], sine, 1.0e-5);
        ASSERT_NEAR (fold.getRow (0, 0)[n], sine, 1.0e-5);
        ASSERT_NEAR (getWavetables()[userTableIndex].getRow (0, 0)[n], sine, 1.0e-5);
    }

    // "Basic" frame 3 is a falling ramp and "Sync" frame 0 a rising one (band-limited):
    // the extremes sit at the jump, the ramp is monotonic in between
    const struct { const float* row; float direction; } ramps[] = {
        { basic.getRow (3, 0), -1.0f }, { sync.getRow (0, 0), 1.0f }
    };
    for (const auto& r : ramps)
    {
        int top = 0, bottom = 0;
        for (int n = 0; n < 2048; ++n)
        {
            if (r.row[n] > r.row[top])    top = n;
            if (r.row[n] < r.row[bottom]) bottom = n;
        }
        EXPECT_EQ (r.direction < 0 ? top : bottom, 1);
        EXPECT_EQ (r.direction < 0 ? bottom : top, 2047);
        EXPECT_NEAR (r.row[1024], 0.0f, 1.0e-4f);
        for (int n = 128; n < 1920; n += 64)
            ASSERT_GT ((r.row[n + 64] - r.row[n]) * r.direction, 0.05f) << n;
    }

    const auto bins = harmonics (sync.getRow (7, 0));
    double onMultiples = 0.0, elsewhere = 0.0;
    for (size_t k = 1; k < bins.size(); ++k)
        (k % 8 == 0 ? onMultiples : elsewhere) += std::norm (bins[k]);
    EXPECT_LT (decibels (elsewhere, onMultiples), -100.0);
    EXPECT_GT (std::abs (bins[8]), std::abs (bins[16]));
}

TEST (WavetableCatalogue, LowResolutionStaircase)
{
    using recipes::lowResolution;
    const auto stairs = lowResolution (4, 8, [] (double x) { return 2.0 * x - 1.0; });
    const struct { double x, value; } cases[] = {
        { 0.0, -127.0 / 127.0 }, { 0.3, -42.0 / 127.0 }, { 0.5, 42.0 / 127.0 }, { 0.74, 42.0 / 127.0 },
        { 0.75, 1.0 }, { std::nextafter (1.0, 0.0), 1.0 }
    };
    for (const auto& c : cases)
        EXPECT_EQ (stairs (c.x), c.value) << c.x;

    const auto flat = lowResolution (16, 12, [] (double) { return 0.7; });
    for (double x : { 0.0, 0.4, 0.99 })
        EXPECT_EQ (flat (x), 0.0);
}

TEST (WavetableCatalogue, GeneratorsAreSeeded)
{
    // first draw from the "Data Scan" seed, then the next
    uint64_t state = 24301;
    const double u1 = recipes::nextUniform (state);
    const uint64_t s1 = (24301ull * 25214903917ull + 11ull) & ((1ull << 48) - 1);
    EXPECT_EQ (state, s1);
    EXPECT_EQ (u1, (double) (s1 >> 16) / 4294967296.0);
    recipes::nextUniform (state);
    EXPECT_EQ (state, (s1 * 25214903917ull + 11ull) & ((1ull << 48) - 1));
}

TEST (WavetableCatalogue, DrawbarModel)
{
    using namespace organ;
    const auto full = registration ("888000000");
    const std::array<double, 9> expected { 1, 1, 1, 0, 0, 0, 0, 0, 0 };
    EXPECT_EQ (full, expected);
    EXPECT_NEAR (registration ("000000001")[8], 0.0891, 1.0e-4);
    EXPECT_EQ (registration ("000000001")[0], 0.0);

    const auto wheel = tonewheel ("888000000");
    const double db36 = 0.015848931924611134;
    const struct { int harmonic; double amplitude; } entries[] = {
        { 1, 1.0 }, { 2, 1.0 + db36 }, { 3, 1.01 }, { 4, db36 }, { 6, db36 + 0.01 }, { 9, 0.01 },
        { 8, 0.0 }, { 10, 0.0 }, { 12, 0.0 }, { 16, 0.0 }, { 5, 0.0 }
    };
    for (const auto& e : entries)
    {
        const auto found = wheel.find (e.harmonic);
        const double value = found == wheel.end() ? 0.0 : found->second;
        EXPECT_NEAR (value, e.amplitude, 1.0e-15) << e.harmonic;
    }

    // the 1-foot drawbar (harmonic 16) reaches 16, 48, ... 1008; nothing lands on 1024
    const auto bright = divideDown ("888888888", 28.0);
    EXPECT_EQ (bright.count (1024), 0u);
    EXPECT_EQ (bright.count (1008), 1u);
    EXPECT_EQ (bright.rbegin()->first, 1023);
    const double r = 16.0 / 28.0;
    // harmonic 16 comes from the 1-foot drawbar alone (8, 4, 2 and 1 times an odd number never make 16)
    EXPECT_NEAR (bright.at (16), 1.0 / std::sqrt (r * r * r * r + 1.0), 1.0e-12);
}

TEST (WavetableCatalogue, OrganTablesSoundAtTheNotePitch)
{
    // the lowest partial of every organ table, at A4 (440 Hz) through the -12 offset
    const struct { const char* name; double lowestHz; } cases[] = {
        { "Tonewheel 888", 220.0 }, { "Divide-Down Mellow", 220.0 }, { "Combo Reed", 440.0 }, { "Combo Flute", 440.0 }
    };

    for (const auto& c : cases)
    {
        const auto& t = table (c.name);
        const auto bins = harmonics (t.getRow (0, 0));
        double strongest = 0.0;
        for (auto& b : bins)
            strongest = std::max (strongest, std::norm (b));

        size_t lowest = 1;
        while (lowest < bins.size() && decibels (std::norm (bins[lowest]), strongest) < -100.0)
            ++lowest;
        EXPECT_EQ (440.0 * std::pow (2.0, t.pitchOffset / 12.0) * (double) lowest, c.lowestHz) << c.name;
    }

    // "Combo Reed" has only even harmonics: its cycle repeats after half a table
    const float* reed = table ("Combo Reed").getRow (0, 0);
    for (int n = 0; n < 1024; ++n)
        ASSERT_NEAR (reed[n], reed[n + 1024], 1.0e-4f) << n;

    // the swept registration starts on the 8-foot drawbar alone
    const auto sweep = harmonics (table ("Drawbar Sweep").getRow (0, 0));
    EXPECT_LT (decibels (std::norm (sweep[1]), std::norm (sweep[2])), -120.0);
    EXPECT_NEAR (std::abs (sweep[4]) / std::abs (sweep[2]), 0.015848931924611134, 1.0e-5);
    EXPECT_NEAR (std::abs (sweep[6]) / std::abs (sweep[2]), 0.01, 1.0e-5);
}
