/*
 * Builds the organ wavetables from harmonic maps. A nine-digit drawbar registration becomes nine
 * levels, and the tonewheel, divide-down and eight-foot helpers turn those levels or an amplitude
 * law into a map from harmonic number to amplitude. makeOrganTable turns each map into a spectrum,
 * moves every frame onto the first frame's upward zero crossing and renders it at the
 * one-octave-down reference pitch. appendOrganTables fixes the six tables and their order.
 */
namespace dv::wavetable::organ
{
namespace
{
    constexpr double minus36dB = 0.015848931924611134;
    constexpr double minus40dB = 0.01;
    constexpr double minus24dB = 0.06309573444801933;
    constexpr double minus30dB = 0.03162277660168379;
    constexpr double minus50dB = 0.0031622776601683794;

    // Each amplitude becomes a negative imaginary part, the sine-phase entry; harmonic 0 and keys
    // at or above spectrumSize never reach the spectrum, and the law is asked once for each
    // harmonic from 1 to 1024.
    Spectrum spectrumOfMap (const HarmonicMap& map)
    {
        const auto law = fromHarmonicList (map);
        Spectrum spectrum ((size_t) spectrumSize);

        for (int k = 1; k < spectrumSize; ++k)
            spectrum[(size_t) k] = { 0.0f, (float) -law (k) };

        return spectrum;
    }

    /** Reed voice: a resonance around the 7th partial over a comb-like 1/k series. */
    double comboReed (int k)
    {
        // d counts pairs of partials away from the 7th, so the bump factor is 3 at k = 7, about
        // 2.2 at k = 5 or 9, and falls towards 1 further out.
        const double d = (k - 7) / 2.0;
        return (1.0 + 2.0 * std::exp (-0.5 * d * d))
                 * (0.4 / k + 0.6 * std::abs (std::sin (0.2 * juce::MathConstants<double>::pi * k)) / k);
    }

    HarmonicMap comboFlute()
    {
        HarmonicMap m { { 1, 1.0 }, { 2, minus24dB }, { 3, minus30dB } };

        // A faint, fixed scatter of upper partials (the same on every build).
        uint64_t state = 989822;
        for (int h = 4; h <= 40; ++h)
        {
            const double u = recipes::nextUniform (state);
            m[h] = std::sqrt (4.0 / h) * (0.5 + 0.5 * u) * minus50dB;
        }

        return m;
    }
}

const std::array<Footage, 9>& getOrganFootages()
{
    static const std::array<Footage, 9> footages { {
        { "16'", 1 }, { "5 1/3'", 3 }, { "8'", 2 }, { "4'", 4 }, { "2 2/3'", 6 },
        { "2'", 8 }, { "1 3/5'", 10 }, { "1 1/3'", 12 }, { "1'", 16 }
    } };
    return footages;
}

std::array<double, 9> registration (const char* text)
{
    jassert (text != nullptr && std::strlen (text) == 9);
    std::array<double, 9> levels {};

    for (size_t d = 0; d < levels.size() && text != nullptr && text[d] != 0; ++d)
    {
        // Characters outside '0' to '8' are clamped, so '9' acts as 8. Digit 6 gives 10^(-6/20),
        // about 0.50, and digit 8 gives 1.
        const int digit = juce::jlimit (0, 8, text[d] - '0');
        levels[d] = digit > 0 ? std::pow (10.0, -3.0 * (8 - digit) / 20.0) : 0.0;
    }

    return levels;
}

HarmonicMap tonewheel (const char* text)
{
    const auto levels = registration (text);
    const auto& footages = getOrganFootages();
    HarmonicMap map;

    for (size_t d = 0; d < footages.size(); ++d)
    {
        const int h = footages[d].harmonic;
        // Overlapping harmonics add up: the 8-foot bar's second harmonic lands on 4, the 4-foot
        // bar's own harmonic.
        map[h] += levels[d];
        map[2 * h] += levels[d] * minus36dB;
        map[3 * h] += levels[d] * minus40dB;
    }

    return map;
}

HarmonicMap divideDown (const char* text, double cutoff)
{
    const auto levels = registration (text);
    const auto& footages = getOrganFootages();
    HarmonicMap map;

    for (size_t d = 0; d < footages.size(); ++d)
    {
        const int h = footages[d].harmonic;
        if (h > 1024)
            continue;

        // Odd multiples with amplitude level / c build a square wave on the drawbar's harmonic,
        // stopping at 1024, the last harmonic a spectrum holds.
        for (int c = 1; h * c < 1025; c += 2)
            map[h * c] += levels[d] / c;
    }

    for (auto& [k, amplitude] : map)
    {
        // This is a fourth-order roll-off: at k = cutoff the amplitude falls by sqrt 2, and with
        // cutoff 10, harmonic 20 (r = 2) is divided by sqrt 17, about 4.1.
        const double r = k / cutoff;
        amplitude /= std::sqrt (r * r * r * r + 1.0);
    }

    return map;
}

HarmonicMap eightFoot (const std::function<double (int)>& law, int count)
{
    HarmonicMap map;

    for (int i = 1; i <= count; ++i)
    {
        const double value = law (i);
        if (value != 0.0)
            map[2 * i] = value;
    }

    return map;
}

std::function<double (int)> fromHarmonicList (const HarmonicMap& map)
{
    return [map] (int k)
    {
        const auto found = map.find (k);
        return found != map.end() ? found->second : 0.0;
    };
}

Wavetable makeOrganTable (const juce::String& name, const std::vector<HarmonicMap>& frames)
{
    Wavetable table (name, (int) frames.size());
    std::vector<Spectrum> spectra;

    for (const auto& map : frames)
        spectra.push_back (spectrumOfMap (map));

    // One crossing for all frames keeps a swept registration in phase.
    const double t = spectra.empty() ? 0.0 : upwardZeroCrossing (spectra.front());

    for (size_t i = 0; i < spectra.size(); ++i)
    {
        auto copy = spectra[i];
        shiftToCrossing (copy, t);
        // referenceC3 puts harmonic 1 an octave below middle C, which matches the -12 pitch offset
        // set below.
        render (table, (int) i, copy, referenceC3);
    }

    table.section = "Organ";
    table.pitchOffset = -12;
    return table;
}

void appendOrganTables (std::vector<Wavetable>& tables)
{
    tables.push_back (makeOrganTable ("Tonewheel 888", { tonewheel ("888000000") }));

    std::vector<HarmonicMap> sweep;
    // Each frame pulls one more drawbar, starting from the 8-foot bar alone.
    for (auto* text : { "008000000", "808000000", "888000000", "888800000",
                        "888880000", "888888000", "888888800", "888888888" })
        sweep.push_back (tonewheel (text));
    tables.push_back (makeOrganTable ("Drawbar Sweep", sweep));

    tables.push_back (makeOrganTable ("Divide-Down Mellow", { divideDown ("888000000", 10.0) }));
    tables.push_back (makeOrganTable ("Divide-Down Bright", { divideDown ("888888888", 28.0) }));
    tables.push_back (makeOrganTable ("Combo Reed", { eightFoot (comboReed, 511) }));
    // fromHarmonicList turns the flute map into a law, and eightFoot moves harmonic h to 2h, so
    // the flute's fundamental sounds at the 8-foot pitch.
    tables.push_back (makeOrganTable ("Combo Flute", { eightFoot (fromHarmonicList (comboFlute()), 40) }));
}
}
