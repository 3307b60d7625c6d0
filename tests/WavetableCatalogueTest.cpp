#include <gtest/gtest.h>
#include <nesk_family/nesk_family_core.h>
#include <functional>
#include <limits>
#include <map>
#include <thread>
#include <tuple>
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

    //==============================================================================
    // The recipes written out again, independently of the code that builds the
    // tables, so that the rendered tables can be checked against them.

    using Harmonics = std::vector<std::complex<double>>;   // entry k: harmonic k, 0 to 1024
    using Shape = std::function<double (double)>;
    using HarmonicMap = std::map<int, double>;

    constexpr double twoPi = 2.0 * M_PI;

    double frac (double v)    { return v - std::floor (v); }
    double clamp1 (double v)  { return std::min (1.0, std::max (-1.0, v)); }
    double ramp (double start, double end, int i) { return start + (end - start) * i / 7.0; }

    /** Every harmonic k in sine phase with amplitude law(k). */
    Harmonics ofLaw (const std::function<double (int)>& law)
    {
        Harmonics h (1025);
        for (int k = 1; k <= 1024; ++k)
            h[(size_t) k] = { 0.0, -law (k) };
        return h;
    }

    Harmonics ofMap (const HarmonicMap& map)
    {
        return ofLaw ([&map] (int k) { const auto found = map.find (k); return found == map.end() ? 0.0 : found->second; });
    }

    /** Harmonics of a shape sampled at 32768 points per cycle, x = n / 32768. */
    Harmonics ofShape (const Shape& shape)
    {
        constexpr int length = 32768;
        std::vector<double> cycle ((size_t) length);
        for (int n = 0; n < length; ++n)
            cycle[(size_t) n] = shape ((double) n / length);

        auto h = harmonics (cycle.data(), length);
        h.resize (1025);
        h[0] = 0.0;
        return h;
    }

    /** The shape held in `steps` steps per cycle, less its mean, divided by its peak
        and rounded to `bits` bits, halves away from zero. */
    Shape stepped (int steps, int bits, const Shape& shape)
    {
        std::vector<double> r ((size_t) steps);
        double mean = 0.0;
        for (int j = 0; j < steps; ++j)
        {
            r[(size_t) j] = shape ((double) j / steps);
            mean += r[(size_t) j];
        }
        mean /= steps;

        double peak = 0.0;
        for (auto& v : r)
        {
            v -= mean;
            peak = std::max (peak, std::abs (v));
        }

        const double e = std::pow (2.0, bits - 1) - 1.0;
        for (auto& v : r)
            v = std::round (v / peak * e) / e;

        return [r, steps] (double x) { return r[(size_t) std::min (steps - 1, (int) (x * steps))]; };
    }

    Shape sumOfSines (std::vector<double> a)
    {
        return [a] (double x)
        {
            double sum = 0.0;
            for (size_t k = 1; k <= a.size(); ++k)
                sum += a[k - 1] * std::sin (twoPi * (double) k * x);
            return sum;
        };
    }

    /** The 48-bit linear congruential generator: advances the state and returns its
        upper 32 bits as a fraction in [0, 1). */
    double draw (uint64_t& state)
    {
        state = (state * 25214903917ull + 11ull) % (1ull << 48);
        return std::floor ((double) state / 65536.0) / 4294967296.0;
    }

    /** The amplitudes of the eight "Data Scan" frames: one generator seeded once,
        drawn frame after frame, harmonic 2 first. */
    std::vector<std::vector<double>> dataScanAmplitudes()
    {
        uint64_t state = 24301;
        std::vector<std::vector<double>> frames;
        for (int i = 0; i < 8; ++i)
        {
            std::vector<double> a { 1.0 };
            for (int h = 2; h <= 16; ++h)
            {
                const double u = draw (state);
                a.push_back (u * u / std::sqrt ((double) h));
            }
            frames.push_back (a);
        }
        return frames;
    }

    /** The flute partials before they are moved onto the 8-foot pitch. */
    HarmonicMap comboFluteHarmonics()
    {
        HarmonicMap m { { 1, 1.0 }, { 2, std::pow (10.0, -24.0 / 20.0) }, { 3, std::pow (10.0, -30.0 / 20.0) } };
        uint64_t state = 989822;
        for (int h = 4; h <= 40; ++h)
            m[h] = std::sqrt (4.0 / h) * (0.5 + 0.5 * draw (state)) * std::pow (10.0, -50.0 / 20.0);
        return m;
    }

    const double vowelFormants[5][3] = {
        { 730, 1090, 2440 }, { 530, 1840, 2480 }, { 270, 2290, 3010 }, { 570, 840, 2410 }, { 300, 870, 2240 }
    };

    double vowel (int k, int i)
    {
        auto g = [] (double f, double centre, double width) { return std::exp (-0.5 * std::pow ((f - centre) / width, 2.0)); };
        const double f = 110.0 * k;
        const auto* F = vowelFormants[i];
        return (g (f, F[0], 90) + 0.05 + 0.5 * g (f, F[1], 110) + 0.25 * g (f, F[2], 150)) / k;
    }

    double sawLaw (int k)       { return 1.0 / k; }
    double squareLaw (int k)    { return k % 2 == 1 ? 1.0 / k : 0.0; }
    double triangleLaw (int k)  { return k % 2 == 0 ? 0.0 : (k % 4 == 1 ? 1.0 : -1.0) / ((double) k * k); }
    double rollOff (int k, double cutoff) { return 1.0 / std::sqrt (std::pow (k / cutoff, 4.0) + 1.0); }

    double sine (double x)          { return std::sin (twoPi * x); }
    double halfSine (double x)      { return x < 0.5 ? sine (x) : 0.0; }
    double rectSine (double x)      { return std::sin (M_PI * x); }
    double quarterPulse (double x)  { return x < 0.25 ? sine (x) : 0.0; }
    double altSine (double x)       { return x < 0.5 ? std::sin (4.0 * M_PI * x) : 0.0; }
    double camelSine (double x)     { return x < 0.5 ? std::abs (std::sin (4.0 * M_PI * x)) : 0.0; }
    double logSquare (double x)     { return x < 0.5 ? std::exp (-10.0 * x) : -std::exp (-10.0 * (x - 0.5)); }

    double slopedSquare (double x, double edge)
    {
        const double a = x < 0.75 ? x : x - 1.0;
        return std::min (clamp1 (2.0 * (0.5 - a) / edge), clamp1 (2.0 * a / edge));
    }

    // drawbars 16', 5 1/3', 8', 4', 2 2/3', 2', 1 3/5', 1 1/3', 1'
    const int drawbarHarmonics[9] = { 1, 3, 2, 4, 6, 8, 10, 12, 16 };

    double drawbarLevel (char digit)
    {
        return digit == '0' ? 0.0 : std::pow (10.0, -3.0 * (8 - (digit - '0')) / 20.0);
    }

    HarmonicMap tonewheelHarmonics (const char* text)
    {
        HarmonicMap m;
        for (int d = 0; d < 9; ++d)
        {
            const int h = drawbarHarmonics[d];
            m[h] += drawbarLevel (text[d]);
            m[2 * h] += drawbarLevel (text[d]) * std::pow (10.0, -36.0 / 20.0);
            m[3 * h] += drawbarLevel (text[d]) * 0.01;
        }
        return m;
    }

    HarmonicMap divideDownHarmonics (const char* text, double cutoff)
    {
        HarmonicMap m;
        for (int d = 0; d < 9; ++d)
            for (int c = 1; drawbarHarmonics[d] * c <= 1024; c += 2)
                m[drawbarHarmonics[d] * c] += drawbarLevel (text[d]) / c;
        for (auto& [k, v] : m)
            v *= rollOff (k, cutoff);
        return m;
    }

    double comboReed (int k)
    {
        return (1.0 + 2.0 * std::exp (-0.5 * std::pow ((k - 7) / 2.0, 2.0)))
                 * (0.4 / k + 0.6 * std::abs (std::sin (0.2 * M_PI * k)) / k);
    }

    /** A series on the 8-foot pitch: harmonic i of the law lands on 2 i. */
    HarmonicMap onEightFoot (const std::function<double (int)>& law, int count)
    {
        HarmonicMap m;
        for (int i = 1; i <= count; ++i)
            m[2 * i] = law (i);
        return m;
    }

    /** The expected harmonics of frame i of one table. */
    using Recipe = std::function<Harmonics (int)>;

    Recipe law (std::function<double (int, int)> f)
    {
        return [f] (int i) { return ofLaw ([&f, i] (int k) { return f (k, i); }); };
    }

    Recipe family (std::function<double (double, int)> f)
    {
        return [f] (int i) { return ofShape ([&f, i] (double x) { return f (x, i); }); };
    }

    Recipe shapes (std::function<Shape (int)> f)
    {
        return [f] (int i) { return ofShape (f (i)); };
    }

    Recipe maps (std::function<HarmonicMap (int)> f)
    {
        return [f] (int i) { return ofMap (f (i)); };
    }

    /** Largest difference, over harmonics 1 to 1023 and relative to the strongest,
        between a rendered row's harmonics and the expected ones brought to the row's
        gain. With `aligned` the row may also have been started at any phase of the
        cycle (a circular shift): the shift is read from the phase of the lowest
        harmonic present, trying every shift that phase allows. Harmonic 1024 is left
        out: a sine-phase Nyquist harmonic has no samples. */
    double mismatch (const Harmonics& measured, const Harmonics& expected, bool aligned, int* where = nullptr)
    {
        size_t strongest = 1;
        for (size_t k = 1; k < 1024; ++k)
            if (std::abs (expected[k]) > std::abs (expected[strongest]))
                strongest = k;

        const double top = std::abs (expected[strongest]);
        const double gain = std::abs (measured[strongest]) / top;
        if (! (gain > 0.0))
            return std::numeric_limits<double>::infinity();

        size_t lowest = 1;
        while (std::abs (expected[lowest]) < 1.0e-3 * top)
            ++lowest;

        const double phase = std::arg (measured[lowest] / expected[lowest]) / twoPi;
        double best = std::numeric_limits<double>::infinity();

        for (size_t j = 0; j < (aligned ? lowest : 1); ++j)
        {
            const double shift = aligned ? (phase + (double) j) * 2048.0 / (double) lowest : 0.0;
            double worst = 0.0;
            int worstAt = 0;
            for (size_t k = 1; k < 1024; ++k)
            {
                const auto undo = std::polar (1.0, -twoPi * frac (shift * (double) k / 2048.0));
                const double d = std::abs (measured[k] * undo / gain - expected[k]) / top;
                if (d > worst)
                {
                    worst = d;
                    worstAt = (int) k;
                }
            }
            if (worst < best)
            {
                best = worst;
                if (where != nullptr)
                    *where = worstAt;
            }
        }
        return best;
    }
}

// Runs first in this program, so the threads race for the first build.
TEST (WavetableCatalogue, ConcurrentFirstUseBuildsOnce)
{
    const int before = getCatalogueBuildCount();   // 0 unless an earlier test used the catalogue
    size_t seen[3] {};
    std::thread a ([&] { seen[0] = getWavetables().size(); });
    std::thread b ([&] { seen[1] = getWavetableSections().empty() ? 0 : getWavetables().size(); });
    std::thread c ([&] { seen[2] = (size_t) getWavetableNames().size(); });
    a.join();
    b.join();
    c.join();

    EXPECT_EQ (getCatalogueBuildCount(), before == 0 ? 1 : before);
    for (auto size : seen)
        EXPECT_EQ (size, 39u);

    // Later uses build nothing more.
    getWavetables();
    getWavetableNames();
    getWavetableSections();
    EXPECT_EQ (getCatalogueBuildCount(), before == 0 ? 1 : before);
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
    const int builds = getCatalogueBuildCount();
    const auto second = buildTables();
    EXPECT_EQ (getCatalogueBuildCount(), builds + 1) << "every build is counted";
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

// Each table's frames against its recipe, written out again here: every harmonic of
// level 0, in amplitude and phase, with the loudness-matched tables allowed the
// shift that starts them at a zero crossing. The expected content is computed the
// way the tables sample it (laws harmonic by harmonic, shapes at 32768 points), so
// only rendering rounding is left, and any changed constant, seed or formula shows.
TEST (WavetableCatalogue, EveryRecipeMatchesItsFormula)
{
    const int steps[] = { 32, 24, 16, 12, 8, 6, 5, 4 };
    const int pinchExponents[] = { 2, 3, 4, 6, 8, 10, 13, 16 };
    const int crushLevels[] = { 16, 12, 8, 6, 4, 3, 2, 1 };
    const int pulseWidths[] = { 32, 24, 16, 12, 8, 6, 4, 2 };
    const auto dataScan = dataScanAmplitudes();

    const struct { const char* name; Recipe recipe; } recipes[] = {
        { "Basic", law ([] (int k, int i) {
              const std::function<double (int)> laws[] = { [] (int n) { return n == 1 ? 1.0 : 0.0; }, triangleLaw, squareLaw, sawLaw };
              return laws[i] (k); }) },
        { "Pulse", family ([] (double x, int i) { return x < 0.5 - 0.45 * i / 7.0 ? 1.0 : -1.0; }) },
        { "Bright", law ([] (int k, int i) { return sawLaw (k) * rollOff (k, std::pow (2.0, i)); }) },
        { "Hollow", law ([] (int k, int i) { return squareLaw (k) * rollOff (k, std::pow (2.0, i)); }) },
        { "Vowel", law (vowel) },
        { "Organ", maps ([] (int i) {
              const HarmonicMap frames[] = { { { 1, 1.0 } }, { { 1, 1.0 }, { 2, 0.7 } }, { { 1, 1.0 }, { 2, 0.7 }, { 3, 0.5 } },
                                             { { 1, 1.0 }, { 2, 0.7 }, { 3, 0.5 }, { 4, 0.5 } },
                                             { { 1, 1.0 }, { 2, 0.7 }, { 3, 0.5 }, { 4, 0.5 }, { 6, 0.4 }, { 8, 0.4 } } };
              return frames[i]; }) },
        { "Sync", family ([] (double x, int i) { return 2.0 * frac ((i + 1) * x) - 1.0; }) },
        { "Fold", family ([] (double x, int i) {
              const double t = (i + 1) * sine (x) + 1.0;
              return 1.0 - std::abs ((t - 4.0 * std::floor (t / 4.0)) - 2.0); }) },

        { "Skew Sine", family ([] (double x, int i) {
              const double b = ramp (0.17, 0.02, i);
              return sine (x < b ? 0.25 * x / b : 0.25 + 0.75 * (x - b) / (1.0 - b)); }) },
        { "Round Saw", family ([] (double x, int i) {
              const double a = ramp (0.94, 0.6, i), u = frac (x + a / 2.0);
              return std::tanh (1.6 * (u < a ? 2.0 * u / a - 1.0 : 1.0 - 2.0 * (u - a) / (1.0 - a))) / std::tanh (1.6); }) },
        { "Soft Tri", family ([] (double x, int i) {
              const double b = 1.2 + 3.8 * i / 7.0;
              const double tri = x < 0.25 ? 4.0 * x : (x < 0.75 ? 2.0 - 4.0 * x : 4.0 * x - 4.0);
              return std::tanh (b * tri) / std::tanh (b); }) },
        { "Slope Pulse", family ([] (double x, int i) {
              const double w = 0.5 - 0.42 * i / 7.0, a = x < (w + 1.0) / 2.0 ? x : x - 1.0;
              return std::min (clamp1 (2.0 * (w - a) / 0.05), clamp1 (2.0 * a / 0.05)); }) },
        { "Sag Square", family ([] (double x, int i) {
              const double k = 0.7 + 3.3 * i / 7.0;
              return std::exp (-k * (x < 0.5 ? x : x - 0.5)) * slopedSquare (x, 0.03); }) },
        { "Shark Fin", nullptr },   // by its defining properties: SharkFinChargesAndDischargesByItsTimeConstant
        { "Warm Sine", family ([] (double x, int i) {
              const double s = sine (x);
              return std::tanh ((s + 0.3 * s * s) * (1.0 + 3.0 * i / 7.0)); }) },
        { "Charge Ramp", family ([] (double x, int i) {
              const double a = frac (x), c = 0.8 + 2.2 * i / 7.0;
              const double v = a < 0.96 ? (1.0 - std::exp (-c * a / 0.96)) / (1.0 - std::exp (-c)) : 1.0 - (a - 0.96) / 0.04;
              return 2.0 * v - 1.0; }) },

        { "Half Sine", shapes ([] (int) { return halfSine; }) },
        { "Rect Sine", shapes ([] (int) { return rectSine; }) },
        { "Quarter Pulse", shapes ([] (int) { return quarterPulse; }) },
        { "Alt Sine", shapes ([] (int) { return altSine; }) },
        { "Camel Sine", shapes ([] (int) { return camelSine; }) },
        { "Log Square", shapes ([] (int) { return logSquare; }) },
        { "Pinch Sine", family ([&] (double x, int i) {
              const double s = sine (x);
              return s == 0.0 ? 0.0 : std::copysign (std::pow (std::abs (s), pinchExponents[i]), s); }) },
        { "Chip Morph", shapes ([] (int i) -> Shape {
              const Shape frames[] = { sine, halfSine, rectSine, quarterPulse, altSine, camelSine,
                                       [] (double x) { return slopedSquare (x, 0.004); }, logSquare };
              return frames[i]; }) },

        { "Stepped Saw", shapes ([&] (int i) { return stepped (steps[i], 8, [] (double x) { return 2.0 * x - 1.0; }); }) },
        { "Stepped Sine", shapes ([&] (int i) { return stepped (steps[i], 8, sine); }) },
        { "Crushed Sine", family ([&] (double x, int i) {
              const double q = crushLevels[i];
              return std::round (std::sin (twoPi * x) * q) / q; }) },
        { "Formant Scan", shapes ([] (int i) {
              std::vector<double> a;
              for (int h = 1; h <= 31; ++h)
                  a.push_back (0.15 / h + std::exp (-0.5 * std::pow ((h - (22.0 * i / 15.0 + 1.0)) / 1.2, 2.0)));
              return stepped (64, 8, sumOfSines (a)); }) },
        { "Digi Vox", shapes ([] (int i) {
              std::vector<double> a;
              for (int h = 1; h <= 63; ++h)
                  a.push_back (vowel (h, i));
              return stepped (128, 12, sumOfSines (a)); }) },
        { "Step Pulse", shapes ([&] (int i) {
              const double w = pulseWidths[i] / 64.0;
              return stepped (64, 8, [w] (double x) { return x < w ? 1.0 : -1.0; }); }) },
        { "Glass Bits", shapes ([] (int i) {
              const double c = 2.0 + 28.0 * i / 7.0;
              std::vector<double> a (23, 0.0);
              for (auto [h, base, decay] : { std::tuple (1, 1.0, 0.0), std::tuple (3, 0.6, 2.0), std::tuple (5, 0.3, 4.0),
                                             std::tuple (8, 0.5, 7.0), std::tuple (11, 0.35, 10.0), std::tuple (14, 0.25, 13.0),
                                             std::tuple (19, 0.2, 18.0), std::tuple (23, 0.15, 22.0) })
                  a[(size_t) h - 1] = base * std::exp (-decay / c);
              return stepped (256, 12, sumOfSines (a)); }) },
        { "Data Scan", shapes ([&] (int i) { return stepped (64, 8, sumOfSines (dataScan[(size_t) i])); }) },
        { "User", law ([] (int k, int) { return k == 1 ? 1.0 : 0.0; }) },

        { "Tonewheel 888", maps ([] (int) { return tonewheelHarmonics ("888000000"); }) },
        { "Drawbar Sweep", maps ([] (int i) {
              const char* registrations[] = { "008000000", "808000000", "888000000", "888800000",
                                              "888880000", "888888000", "888888800", "888888888" };
              return tonewheelHarmonics (registrations[i]); }) },
        { "Divide-Down Mellow", maps ([] (int) { return divideDownHarmonics ("888000000", 10.0); }) },
        { "Divide-Down Bright", maps ([] (int) { return divideDownHarmonics ("888888888", 28.0); }) },
        { "Combo Reed", maps ([] (int) { return onEightFoot (comboReed, 511); }) },
        { "Combo Flute", maps ([] (int) {
              const auto flute = comboFluteHarmonics();
              return onEightFoot ([&flute] (int h) { return flute.count (h) != 0 ? flute.at (h) : 0.0; }, 40); }) },
    };

    const auto& tables = getWavetables();
    ASSERT_EQ (std::size (recipes), tables.size());

    for (size_t i = 0; i < tables.size(); ++i)
    {
        const auto& t = tables[i];
        ASSERT_EQ (t.name, recipes[i].name);
        if (recipes[i].recipe == nullptr)
            continue;

        for (int f = 0; f < t.frames; ++f)
        {
            int where = 0;
            const double worst = mismatch (harmonics (t.getRow (f, 0)), recipes[i].recipe (f), catalogue[i].loudness, &where);
            EXPECT_LT (worst, 1.0e-5) << t.name << " frame " << f << ", worst at harmonic " << where;
        }
    }
}

// "Shark Fin" frame i is a capacitor charged and discharged through a resistor
// by a square wave: over half the cycle it rises from its trough towards a level
// above its peak, e^-1 of the remaining way closer every 1 / (2 k) of a cycle
// with k = i + 2, then falls by the mirror image; the two halves join without a
// step. Read back from level 0: trough and peak half a cycle apart, the second
// half the first turned over, the time constant from three equally spaced points
// on each ramp (their differences shrink by e^(-d / tau), whatever the gain),
// and no sample step steeper than the charge's start.
TEST (WavetableCatalogue, SharkFinChargesAndDischargesByItsTimeConstant)
{
    const auto& fin = table ("Shark Fin");
    ASSERT_EQ (fin.frames, 8);

    for (int f = 0; f < fin.frames; ++f)
    {
        SCOPED_TRACE ("frame " + juce::String (f));
        const float* row = fin.getRow (f, 0);
        const auto at = [row] (int n) { return (double) row[((n % 2048) + 2048) % 2048]; };
        const double k = f + 2.0;

        int trough = 0, peak = 0;
        for (int n = 0; n < 2048; ++n)
        {
            if (row[n] < row[trough]) trough = n;
            if (row[n] > row[peak])   peak = n;
        }
        const double swing = row[peak] - row[trough];
        EXPECT_NEAR ((peak - trough + 2048) % 2048, 1024, 1) << "rise and fall take half a cycle each";

        double worstMirror = 0.0, steepest = 0.0;
        for (int n = 0; n < 2048; ++n)
        {
            worstMirror = std::max (worstMirror, std::abs (at (n + 1024) + at (n)));
            steepest = std::max (steepest, std::abs (at (n + 1) - at (n)));
        }
        EXPECT_LT (worstMirror, 1.0e-5 * swing);

        // The charge starts steepest: the full swing over tau, a little more
        // since it aims past the peak (by e^-k of the way).
        const double startingSlope = swing * 2.0 * k / 2048.0 / (1.0 - std::exp (-k));
        EXPECT_LT (steepest, 1.1 * startingSlope) << "a step or kink would be steeper";
        EXPECT_GT (steepest, 0.95 * startingSlope);

        constexpr int spacing = 128;
        for (const int start : { trough, peak })
        {
            const double d1 = at (start + 2 * spacing) - at (start + spacing);
            const double d2 = at (start + 3 * spacing) - at (start + 2 * spacing);
            const double tau = -spacing / std::log (d2 / d1);
            EXPECT_NEAR (tau, 2048.0 / (2.0 * k), 1.0e-4 * 2048.0 / (2.0 * k)) << (start == trough ? "rise" : "fall");
        }
    }
}

// Every "Glass Bits" frame has the same eight partials, each at a base amplitude
// that only its decay e^(-d / c) changes from frame to frame (c = 2 in frame 0, 30
// in frame 7); the other harmonics up to 23 are empty before the 12-bit staircase.
// Read back from level 0 with the 256-step hold undone, the partials follow the
// formula and the empty harmonics hold quantisation noise only.
TEST (WavetableCatalogue, GlassBitsFramesDifferOnlyInDecay)
{
    const std::map<int, std::pair<double, double>> partials {   // harmonic: base amplitude, decay
        { 1, { 1.0, 0.0 } }, { 3, { 0.6, 2.0 } }, { 5, { 0.3, 4.0 } }, { 8, { 0.5, 7.0 } },
        { 11, { 0.35, 10.0 } }, { 14, { 0.25, 13.0 } }, { 19, { 0.2, 18.0 } }, { 23, { 0.15, 22.0 } }
    };
    const int empty[] = { 2, 4, 6, 7, 9, 10, 12, 13, 15, 16, 17, 18, 20, 21, 22 };
    ASSERT_EQ (partials.size() + std::size (empty), 23u);

    // each step covers 128 of the 32768 points at which the shape is sampled
    auto hold = [] (int k) { return std::abs (std::sin (M_PI * k / 256.0) / std::sin (M_PI * k / 32768.0)); };
    const double noise = 3.0e-4;   // about 70 dB below the fundamental

    const auto& glass = table ("Glass Bits");
    for (int f = 0; f < glass.frames; ++f)
    {
        SCOPED_TRACE ("frame " + juce::String (f));
        const double c = 2.0 + 28.0 * f / 7.0;
        const auto bins = harmonics (glass.getRow (f, 0));
        auto amplitude = [&] (int k) { return std::abs (bins[(size_t) k]) / hold (k) / (std::abs (bins[1]) / hold (1)); };

        for (const auto& [k, partial] : partials)
            EXPECT_NEAR (amplitude (k), partial.first * std::exp (-partial.second / c), noise) << "harmonic " << k;
        for (int k : empty)
            EXPECT_LT (amplitude (k), noise) << "harmonic " << k;
    }

    // the test has teeth: in frame 7 even the highest partial stands far above the noise
    const auto last = harmonics (glass.getRow (7, 0));
    EXPECT_GT (std::abs (last[23]) / hold (23) / (std::abs (last[1]) / hold (1)), 100.0 * noise);
}

// The "Divide-Down Mellow" map: the 16', 5 1/3' and 8' drawbars at full level, each a
// square wave of odd harmonics 1/c on its own harmonic (1, 3 and 2), rolled off as
// 1 / sqrt((k / 10)^4 + 1).
TEST (WavetableCatalogue, DivideDownMellowRegistration)
{
    const auto map = organ::divideDown ("888000000", 10.0);
    auto rollOff10 = [] (double k) { return 1.0 / std::sqrt (std::pow (k / 10.0, 4.0) + 1.0); };

    const struct { int harmonic; double squareWaves; } entries[] = {
        { 1, 1.0 },                       // 16' fundamental
        { 2, 1.0 },                       // 8' fundamental
        { 3, 1.0 / 3.0 + 1.0 },           // 16' third harmonic, 5 1/3' fundamental
        { 5, 1.0 / 5.0 }, { 6, 1.0 / 3.0 },
        { 9, 1.0 / 9.0 + 1.0 / 3.0 },
        { 10, 1.0 / 5.0 },                // at the cutoff: 3 dB down
        { 15, 1.0 / 15.0 + 1.0 / 5.0 },
        { 1022, 1.0 / 511.0 }, { 1023, 1.0 / 1023.0 + 1.0 / 341.0 },
        { 4, 0.0 }, { 8, 0.0 }, { 12, 0.0 }, { 16, 0.0 }, { 1024, 0.0 }   // silent drawbars only
    };

    for (const auto& e : entries)
    {
        const auto found = map.find (e.harmonic);
        const double value = found == map.end() ? 0.0 : found->second;
        EXPECT_NEAR (value, e.squareWaves * rollOff10 (e.harmonic), 1.0e-15) << "harmonic " << e.harmonic;
    }
    EXPECT_NEAR (map.at (10), 0.2 / std::sqrt (2.0), 1.0e-15);

    // no multiple of 4 is an odd multiple of 1, 2 or 3: all of them stay silent
    int sounding = 0;
    for (const auto& [k, v] : map)
    {
        if (k % 4 == 0)
        {
            EXPECT_EQ (v, 0.0) << "harmonic " << k;
        }
        sounding += v != 0.0 ? 1 : 0;
    }
    EXPECT_EQ (sounding, 768);   // the 512 odd harmonics and the 256 twice an odd number
    EXPECT_EQ (map.count (1024), 0u);
}

// "Combo Reed" is a series on the 8-foot pitch: only even harmonics of the stored
// cycle, so the cycle repeats after half a table and its upward crossings come in
// pairs 1024 samples apart, the table starting on one of them.
TEST (WavetableCatalogue, ComboReedRepeatsEveryHalfCycle)
{
    const auto map = organ::eightFoot (comboReed, 511);
    ASSERT_EQ (map.size(), 511u);
    EXPECT_EQ (map.begin()->first, 2);
    EXPECT_EQ (map.rbegin()->first, 1022);
    for (const auto& [k, v] : map)
    {
        ASSERT_EQ (k % 2, 0) << k;
        EXPECT_NEAR (v, comboReed (k / 2), 1.0e-15) << k;
        EXPECT_GT (v, 0.0) << k;
    }

    const float* row = table ("Combo Reed").getRow (0, 0);
    const auto bins = harmonics (row);
    double even = 0.0, odd = 0.0;
    for (size_t k = 1; k < bins.size(); ++k)
        (k % 2 == 0 ? even : odd) += std::norm (bins[k]);
    EXPECT_LT (decibels (odd, even), -120.0);

    // upward crossings, interpolated between samples
    std::vector<double> crossings;
    for (int n = 0; n < 2048; ++n)
    {
        const double a = row[n], b = row[(n + 1) % 2048];
        if (a <= 0.0 && b > 0.0)
            crossings.push_back (n + a / (a - b));
    }
    ASSERT_FALSE (crossings.empty());
    EXPECT_EQ (crossings.size() % 2, 0u);

    auto cyclicDistance = [] (double a, double b) { const double d = std::abs (a - b); return std::min (d, 2048.0 - d); };
    auto nearestCrossing = [&] (double position)
    {
        double best = 2048.0;
        for (double c : crossings)
            best = std::min (best, cyclicDistance (c, position));
        return best;
    };

    for (double c : crossings)
        EXPECT_LT (nearestCrossing (c + 1024.0), 1.0e-3) << "crossing at " << c;
    EXPECT_LT (nearestCrossing (0.0), 1.0e-3);
    EXPECT_LT (nearestCrossing (1024.0), 1.0e-3);
}
