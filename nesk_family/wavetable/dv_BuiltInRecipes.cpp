/*
 * Builds the built-in wavetables from spectra. A frame starts either as a harmonic law, which
 * gives an amplitude for each harmonic k, or as a shape over one cycle, which is sampled at 32768
 * points and put through a real forward FFT. makeTable renders the frames as they are.
 * makeBankTable first turns each frame to its upward zero crossing and renders it at referenceC4.
 * appendBuiltInTables appends 32 tables in a fixed order, from which their four sections of eight
 * follow, and then one "User" sine.
 */
namespace dv::wavetable::recipes
{
namespace
{
    constexpr double pi = juce::MathConstants<double>::pi;
    constexpr double twoPi = juce::MathConstants<double>::twoPi;
    constexpr int shapeOrder = 15;
    constexpr int shapeLength = 1 << shapeOrder;

    using FrameFamily = std::function<double (double, int)>;
    using ShapeFactory = std::function<Shape (int)>;

    double frac (double v) noexcept     { return v - std::floor (v); }
    double clamp1 (double v) noexcept   { return juce::jlimit (-1.0, 1.0, v); }

    /** Integer nearest to v, halves rounded away from zero. */
    double nearest (double v) noexcept  { return std::round (v); }

    // Built on the first call and shared after that; C++ makes the initialisation of a
    // function-local static happen once, even across threads.
    const juce::dsp::FFT& shapeTransform()
    {
        static const juce::dsp::FFT transform (shapeOrder);
        return transform;
    }

    // Harmonic laws
    double sineLaw (int k)   { return k == 1 ? 1.0 : 0.0; }
    // Odd harmonics only, with alternating sign and 1/k² fall: k=1 gives 1, k=3 gives -1/9, k=5
    // gives 1/25, and even k give 0.
    double triangle (int k)  { return k % 4 == 1 ? 1.0 / ((double) k * k) : (k % 4 == 3 ? -1.0 / ((double) k * k) : 0.0); }
    double square (int k)    { return k % 2 == 1 ? 1.0 / k : 0.0; }
    double saw (int k)       { return 1.0 / k; }

    // Shapes
    double sine (double x)          { return std::sin (twoPi * x); }
    double halfSine (double x)      { return x < 0.5 ? std::sin (twoPi * x) : 0.0; }
    double rectSine (double x)      { return std::sin (pi * x); }
    double quarterPulse (double x)  { return x < 0.25 ? std::sin (twoPi * x) : 0.0; }
    double altSine (double x)       { return x < 0.5 ? std::sin (2.0 * twoPi * x) : 0.0; }
    double camelSine (double x)     { return x < 0.5 ? std::abs (std::sin (2.0 * twoPi * x)) : 0.0; }
    // Each half decays from its edge: 1 at x=0 down to about 0.0067 just before 0.5, then -1
    // rising towards -0.0067.
    double logSquare (double x)     { return x < 0.5 ? std::exp (-10.0 * x) : -std::exp (-10.0 * (x - 0.5)); }

    /** A square wave whose edges rise and fall over `edge` of a cycle. */
    double slopedSquare (double x, double edge)
    {
        // Wrapping x from 0.75 up to -0.25 up to 0 makes the rise around 0 and the fall around 0.5
        // two linear ramps. The lower of the two is taken. With edge 0.03, x=0.01 gives 0.667, and
        // x=0.25 gives 1.
        const double a = x < 0.75 ? x : x - 1.0;
        return juce::jmin (clamp1 (2.0 * (0.5 - a) / edge), clamp1 (2.0 * a / edge));
    }

    /** A spectral envelope of three vocal formants over a 110 Hz harmonic series. */
    double vowel (int k, const std::array<double, 3>& formants)
    {
        // A Gaussian bump: 1 at the centre and about 0.61 one width away.
        auto g = [] (double f, double centre, double width)
        {
            const double d = (f - centre) / width;
            return std::exp (-0.5 * d * d);
        };

        // Harmonic k lies at 110·k Hz. The 0.05 floor keeps harmonics between formants audible,
        // and the whole is scaled by 1/k.
        const double f = 110.0 * k;
        return (1.0 / k) * (g (f, formants[0], 90.0) + 0.05 + 0.5 * g (f, formants[1], 110.0)
                            + 0.25 * g (f, formants[2], 150.0));
    }

    // Indexed by frame number, so each table that uses one of these has at most 8 frames (5 for
    // the formant sets).
    const int steps[] = { 32, 24, 16, 12, 8, 6, 5, 4 };
    const int pinchExponents[] = { 2, 3, 4, 6, 8, 10, 13, 16 };
    const int crushLevels[] = { 16, 12, 8, 6, 4, 3, 2, 1 };
    const int pulseWidths[] = { 32, 24, 16, 12, 8, 6, 4, 2 };   // in 64ths of a cycle
    const std::array<double, 3> vowelFormants[] = {
        { 730.0, 1090.0, 2440.0 }, { 530.0, 1840.0, 2480.0 }, { 270.0, 2290.0, 3010.0 },
        { 570.0, 840.0, 2410.0 }, { 300.0, 870.0, 2240.0 }
    };

    /** Eight spectra, frame i from the shape x -> family(x, i). */
    std::vector<Spectrum> shapeFrames (int count, const FrameFamily& family)
    {
        // Exactly 8 frames are always made; the assertion only checks that the caller asked for 8.
        jassert (count == 8);
        juce::ignoreUnused (count);
        std::vector<Spectrum> spectra;

        for (int i = 0; i < 8; ++i)
            spectra.push_back (fromShape ([&family, i] (double x) { return family (x, i); }));

        return spectra;
    }

    /** `count` spectra, frame i from the shape factory(i). */
    std::vector<Spectrum> builtFrames (int count, const ShapeFactory& factory)
    {
        std::vector<Spectrum> spectra;

        for (int i = 0; i < count; ++i)
            spectra.push_back (fromShape (factory (i)));

        return spectra;
    }

    std::vector<Spectrum> lawFrames (int count, const std::function<double (int, int)>& law)
    {
        std::vector<Spectrum> spectra;

        for (int i = 0; i < count; ++i)
            spectra.push_back (fromLaw ([&law, i] (int k) { return law (k, i); }));

        return spectra;
    }

    std::vector<Spectrum> singleShape (const Shape& shape)
    {
        return { fromShape (shape) };
    }

    // Spreads 8 frames evenly: i=0 gives start and i=7 gives end. For example, ramp(0.17, 0.02, i)
    // falls by about 0.0214 per frame.
    double ramp (double start, double end, int i)    { return start + (end - start) * i / 7.0; }
}

Spectrum fromLaw (const HarmonicLaw& law)
{
    // Bin 0 (DC) stays zero. A law's amplitude goes, negated, into the imaginary part, the sign a
    // forward transform gives a sine.
    Spectrum spectrum ((size_t) spectrumSize);

    for (int k = 1; k < spectrumSize; ++k)
        spectrum[(size_t) k] = { 0.0f, (float) -law (k) };

    return spectrum;
}

Spectrum fromShape (const Shape& shape)
{
    // One working buffer per thread: a fresh 256 kB block for each of the many
    // shape frames would cost more in page faults than the sampling itself.
    thread_local std::vector<float> buffer;
    // The real-only transform works in place on an array twice the transform size, so the upper
    // half starts as zeros.
    buffer.assign ((size_t) (2 * shapeLength), 0.0f);

    // Samples x = n/N for n < N: exactly one cycle, without its end point.
    for (int n = 0; n < shapeLength; ++n)
        buffer[(size_t) n] = (float) shape ((double) n / shapeLength);

    // With only non-negative frequencies asked for, bin k's real and imaginary parts land at 2k
    // and 2k+1.
    shapeTransform().performRealOnlyForwardTransform (buffer.data(), true);

    Spectrum spectrum ((size_t) spectrumSize);
    for (int k = 1; k < spectrumSize; ++k)
        spectrum[(size_t) k] = { buffer[(size_t) (2 * k)], buffer[(size_t) (2 * k + 1)] };

    return spectrum;
}

// Samples `steps` points and removes their mean. The largest remaining deviation is scaled to full
// scale of a signed `bits` integer and every value is rounded. With bits=8, e is 127, so a value
// of half the peak becomes round(63.5)/127 = 64/127.
Shape lowResolution (int steps, int bits, const Shape& shape)
{
    jassert (steps > 0 && bits >= 2);
    std::vector<double> r ((size_t) juce::jmax (1, steps));

    double mean = 0.0, magnitude = 0.0;
    for (int j = 0; j < steps; ++j)
    {
        r[(size_t) j] = shape ((double) j / steps);
        mean += r[(size_t) j];
        magnitude = juce::jmax (magnitude, std::abs (r[(size_t) j]));
    }
    mean /= steps;

    double c = 0.0;
    for (auto& v : r)
    {
        v -= mean;
        c = juce::jmax (c, std::abs (v));
    }

    // A constant shape leaves only the rounding error of its mean, which must not be
    // blown up to full scale: such a staircase is flat.
    const bool flat = c <= magnitude * 1.0e-12;

    const double e = std::pow (2.0, bits - 1) - 1.0;
    for (auto& v : r)
        v = (c > 0.0 && ! flat) ? nearest (v / c * e) / e : 0.0;

    return [r = std::move (r)] (double x)
    {
        const int last = (int) r.size() - 1;
        // Truncating x·size gives the step. The index is clamped, so x=1 reads the last step and a
        // negative x the first. With 64 steps, x=0.5 reads step 32.
        return r[(size_t) juce::jlimit (0, last, (int) (x * (double) r.size()))];
    };
}

// amplitudes[k-1] scales the sine of harmonic k. For example, {1, 0.5} gives sin(2πx) +
// 0.5·sin(4πx).
Shape additive (std::vector<double> amplitudes)
{
    return [a = std::move (amplitudes)] (double x)
    {
        double sum = 0.0;
        for (size_t k = 1; k <= a.size(); ++k)
            sum += a[k - 1] * std::sin (twoPi * (double) k * x);
        return sum;
    };
}

Wavetable makeTable (const juce::String& name, const std::vector<Spectrum>& spectra)
{
    Wavetable table (name, (int) spectra.size());

    for (size_t i = 0; i < spectra.size(); ++i)
        render (table, (int) i, spectra[i], 0.0);

    return table;
}

Wavetable makeBankTable (const juce::String& name, const std::vector<Spectrum>& spectra)
{
    Wavetable table (name, (int) spectra.size());

    for (size_t i = 0; i < spectra.size(); ++i)
    {
        auto copy = spectra[i];
        // Rotates each frame's phase so that it starts on its upward zero crossing.
        shiftToCrossing (copy, upwardZeroCrossing (copy));
        render (table, (int) i, copy, referenceC4);
    }

    return table;
}

// Advances the state modulo 2^48. The top 32 of its 48 bits, divided by 2^32, give a value in [0,
// 1).
double nextUniform (uint64_t& state) noexcept
{
    state = (state * 25214903917ull + 11ull) & ((1ull << 48) - 1ull);
    return (double) (state >> 16) / 4294967296.0;
}

void appendBuiltInTables (std::vector<Wavetable>& tables)
{
    // The tables are appended after whatever the vector already holds, and startIndex finds them
    // again for the section labels.
    const auto startIndex = tables.size();
    auto add = [&tables] (Wavetable table) { tables.push_back (std::move (table)); };

    // Classic: peak-matched
    add (makeTable ("Basic", { fromLaw (sineLaw), fromLaw (triangle), fromLaw (square), fromLaw (saw) }));

    add (makeTable ("Pulse", builtFrames (8, [] (int i) -> Shape
    {
        // Duty cycle from 0.5 at frame 0 down to 0.05 at frame 7.
        const double w = 0.5 - 0.45 * i / 7.0;
        return [w] (double x) { return x < w ? 1.0 : -1.0; };
    })));

    add (makeTable ("Bright", lawFrames (8, [] (int k, int i)
    {
        // A second-order roll-off above harmonic 2^i: frame 0 turns over at harmonic 1 and frame 7
        // at 128. At the turning harmonic the amplitude is divided by √2.
        const double r = k / std::pow (2.0, i);
        return saw (k) / std::sqrt (r * r * r * r + 1.0);
    })));

    add (makeTable ("Hollow", lawFrames (8, [] (int k, int i)
    {
        const double r = k / std::pow (2.0, i);
        return square (k) / std::sqrt (r * r * r * r + 1.0);
    })));

    add (makeTable ("Vowel", lawFrames (5, [] (int k, int i) { return vowel (k, vowelFormants[i]); })));

    add (makeTable ("Organ", lawFrames (5, [] (int k, int i)
    {
        // The harmonic levels of each frame. Each frame keeps the previous frame's harmonics and
        // adds more; harmonics not listed are silent.
        static const std::map<int, double> drawbars[] = {
            { { 1, 1.0 } },
            { { 1, 1.0 }, { 2, 0.7 } },
            { { 1, 1.0 }, { 2, 0.7 }, { 3, 0.5 } },
            { { 1, 1.0 }, { 2, 0.7 }, { 3, 0.5 }, { 4, 0.5 } },
            { { 1, 1.0 }, { 2, 0.7 }, { 3, 0.5 }, { 4, 0.5 }, { 6, 0.4 }, { 8, 0.4 } }
        };
        const auto found = drawbars[i].find (k);
        return found != drawbars[i].end() ? found->second : 0.0;
    })));

    // Frame i is a saw repeated i+1 times per cycle, restarting like a synced oscillator.
    add (makeTable ("Sync", shapeFrames (8, [] (double x, int i) { return 2.0 * frac ((i + 1) * x) - 1.0; })));

    add (makeTable ("Fold", shapeFrames (8, [] (double x, int i)
    {
        // Folds a driven sine with period 4 into a triangle. For i=0, t = s+1 lies in [0, 2], and
        // 1-|t-2| = s, so frame 0 is a plain sine; later frames fold more often.
        const double t = (i + 1) * std::sin (twoPi * x) + 1.0;
        return 1.0 - std::abs ((t - 4.0 * std::floor (t / 4.0)) - 2.0);
    })));

    // Analogue: loudness-matched, each frame on its own crossing
    add (makeBankTable ("Skew Sine", shapeFrames (8, [] (double x, int i)
    {
        const double b = ramp (0.17, 0.02, i);
        // Warps the phase so the first b of the cycle reaches the peak. b shrinks from 0.17 to
        // 0.02, so the peak comes earlier.
        const double p = x < b ? 0.25 * x / b : 0.25 + 0.75 * (x - b) / (1.0 - b);
        return std::sin (twoPi * p);
    })));

    add (makeBankTable ("Round Saw", shapeFrames (8, [] (double x, int i)
    {
        const double a = ramp (0.94, 0.6, i);
        // The rising part takes a of the cycle, from 0.94 down to 0.6. Dividing by tanh(1.6) keeps
        // the saturated peaks at ±1.
        const double u = frac (x + a / 2.0);
        const double r = u < a ? 2.0 * u / a - 1.0 : 1.0 - 2.0 * (u - a) / (1.0 - a);
        return std::tanh (1.6 * r) / std::tanh (1.6);
    })));

    add (makeBankTable ("Soft Tri", shapeFrames (8, [] (double x, int i)
    {
        const double b = 1.2 + 3.8 * i / 7.0;
        // Triangle with its peak 1 at x=0.25 and -1 at 0.75. Dividing by tanh(b) keeps the peaks
        // at ±1 while b, from 1.2 to 5.0, squares the shape.
        const double tri = x < 0.25 ? 4.0 * x : (x < 0.75 ? 2.0 - 4.0 * x : 4.0 * x - 4.0);
        return std::tanh (b * tri) / std::tanh (b);
    })));

    add (makeBankTable ("Slope Pulse", shapeFrames (8, [] (double x, int i)
    {
        // The width falls from 0.5 to 0.08. Wrapping the low part's later half below zero makes
        // both edges ramps 0.05 of a cycle long.
        const double w = 0.5 - 0.42 * i / 7.0;
        const double a = x < (w + 1.0) / 2.0 ? x : x - 1.0;
        return juce::jmin (clamp1 (2.0 * (w - a) / 0.05), clamp1 (2.0 * a / 0.05));
    })));

    add (makeBankTable ("Sag Square", shapeFrames (8, [] (double x, int i)
    {
        // Each half decays from its edge by exp(-k·t), with k from 0.7 to 4.0.
        const double k = 0.7 + 3.3 * i / 7.0;
        const double s = std::exp (-k * (x < 0.5 ? x : x - 0.5));
        return s * slopedSquare (x, 0.03);
    })));

    add (makeBankTable ("Shark Fin", shapeFrames (8, [] (double x, int i)
    {
        // k runs from 2 to 9. The rise reaches 1-c at a=0.5 and the fall starts there and reaches
        // 0 at a=1. Dividing by 1-c maps the whole onto exactly -1..1.
        const double k = 7.0 * i / 7.0 + 2.0;
        const double c = std::exp (-k);
        const double a = frac (x + 0.25);
        const double d = a < 0.5 ? 1.0 - std::exp (-2.0 * k * a) : std::exp (-2.0 * k * (a - 0.5)) - c;
        return 2.0 * d / (1.0 - c) - 1.0;
    })));

    add (makeBankTable ("Warm Sine", shapeFrames (8, [] (double x, int i)
    {
        const double s = std::sin (twoPi * x);
        // The squared term makes the two halves unequal. The drive rises from 1 to 4.
        return std::tanh ((s + 0.3 * s * s) * (1.0 + 3.0 * i / 7.0));
    })));

    add (makeBankTable ("Charge Ramp", shapeFrames (8, [] (double x, int i)
    {
        const double a = frac (x);
        double v;
        if (a < 0.96)
        {
            const double c = 0.8 + 2.2 * i / 7.0;
            // The charge curve is scaled to reach 1 at a=0.96, and the last 4% falls linearly to
            // 0. c runs from 0.8 to 3.0.
            v = (1.0 - std::exp (-c * a / 0.96)) / (1.0 - std::exp (-c));
        }
        else
        {
            v = 1.0 - (a - 0.96) / 0.04;
        }
        return 2.0 * v - 1.0;
    })));

    // FM Chip
    add (makeBankTable ("Half Sine", singleShape (halfSine)));
    add (makeBankTable ("Rect Sine", singleShape (rectSine)));
    add (makeBankTable ("Quarter Pulse", singleShape (quarterPulse)));
    add (makeBankTable ("Alt Sine", singleShape (altSine)));
    add (makeBankTable ("Camel Sine", singleShape (camelSine)));
    add (makeBankTable ("Log Square", singleShape (logSquare)));

    add (makeBankTable ("Pinch Sine", shapeFrames (8, [] (double x, int i)
    {
        const double s = std::sin (twoPi * x);
        if (s == 0.0)
            return 0.0;
        // A power that keeps the sign, so the sine's polarity stays. The exponent runs from 2 at
        // frame 0 to 16 at frame 7.
        return (s > 0.0 ? 1.0 : -1.0) * std::pow (std::abs (s), (double) pinchExponents[i]);
    })));

    add (makeBankTable ("Chip Morph", builtFrames (8, [] (int i) -> Shape
    {
        // Frames 0 to 5 and 7 use the shapes above; frame 6 is a square with edges 0.004 of a
        // cycle long.
        switch (i)
        {
            case 0:  return sine;
            case 1:  return halfSine;
            case 2:  return rectSine;
            case 3:  return quarterPulse;
            case 4:  return altSine;
            case 5:  return camelSine;
            case 6:  return [] (double x) { return slopedSquare (x, 0.004); };
            default: return logSquare;
        }
    })));

    // Digital
    add (makeBankTable ("Stepped Saw", builtFrames (8, [] (int i)
    {
        // From 32 steps down to 4 per cycle, at 8 bits.
        return lowResolution (steps[i], 8, [] (double x) { return 2.0 * x - 1.0; });
    })));

    add (makeBankTable ("Stepped Sine", builtFrames (8, [] (int i) { return lowResolution (steps[i], 8, sine); })));

    add (makeBankTable ("Crushed Sine", shapeFrames (8, [] (double x, int i)
    {
        const double q = crushLevels[i];
        // q levels each side of zero. At q=1 only -1, 0 and 1 remain.
        return nearest (std::sin (twoPi * x) * q) / q;
    })));

    add (makeBankTable ("Formant Scan", builtFrames (16, [] (int i)
    {
        // The peak harmonic m moves from 1 at frame 0 to 23 at frame 15. The bump is 1.2 harmonics
        // wide and sits on a 0.15/h floor.
        const double m = 22.0 * i / 15.0 + 1.0;
        std::vector<double> a (31);
        for (int h = 1; h <= 31; ++h)
        {
            const double d = (h - m) / 1.2;
            a[(size_t) (h - 1)] = 0.15 / h + std::exp (-0.5 * d * d);
        }
        return lowResolution (64, 8, additive (std::move (a)));
    })));

    add (makeBankTable ("Digi Vox", builtFrames (5, [] (int i)
    {
        // 63 harmonics, quantised to 128 steps at 12 bits, where e is 2047.
        std::vector<double> a (63);
        for (int h = 1; h <= 63; ++h)
            a[(size_t) (h - 1)] = vowel (h, vowelFormants[i]);
        return lowResolution (128, 12, additive (std::move (a)));
    })));

    add (makeBankTable ("Step Pulse", builtFrames (8, [] (int i)
    {
        // The width runs from 32/64 down to 2/64. Since there are 64 steps, each edge falls
        // exactly on a step boundary.
        const double w = pulseWidths[i] / 64.0;
        return lowResolution (64, 8, [w] (double x) { return x < w ? 1.0 : -1.0; });
    })));

    add (makeBankTable ("Glass Bits", builtFrames (8, [] (int i)
    {
        // Sparse partials whose upper members grow stronger from frame to frame.
        const double c = 2.0 + 28.0 * i / 7.0;
        std::vector<double> a (23, 0.0);
        // Index h-1 holds harmonic h, so the partials are 1, 3, 5, 8, 11, 14, 19 and 23. exp(-h/c)
        // weakens the higher ones less as c grows from 2 to 30.
        a[0] = 1.0;
        a[2] = 0.6 * std::exp (-2.0 / c);
        a[4] = 0.3 * std::exp (-4.0 / c);
        a[7] = 0.5 * std::exp (-7.0 / c);
        a[10] = 0.35 * std::exp (-10.0 / c);
        a[13] = 0.25 * std::exp (-13.0 / c);
        a[18] = 0.2 * std::exp (-18.0 / c);
        a[22] = 0.15 * std::exp (-22.0 / c);
        return lowResolution (256, 12, additive (std::move (a)));
    })));

    {
        // The generator runs on from frame to frame and starts from the same state on
        // every build, so the table is the same on every run.
        uint64_t state = 24301;
        // The lambda holds state by reference, and builtFrames calls it for frames 0 to 7 in
        // order, so each frame takes the next 15 draws.
        add (makeBankTable ("Data Scan", builtFrames (8, [&state] (int)
        {
            std::vector<double> a (16);
            a[0] = 1.0;
            for (int h = 2; h <= 16; ++h)
            {
                const double u = nextUniform (state);
                // Squaring favours small amplitudes, and the 1/√h factor tilts them downwards with
                // harmonic number.
                a[(size_t) (h - 1)] = u * u / std::sqrt ((double) h);
            }
            return lowResolution (64, 8, additive (std::move (a)));
        })));
    }

    static const char* const sectionNames[] = { "Classic", "Analogue", "FM Chip", "Digital" };
    // Section names follow order alone: tables 0 to 7 are "Classic", and so on. Adding or removing
    // a table shifts every later label.
    jassert (tables.size() == startIndex + 32);

    for (size_t i = 0; i < 32; ++i)
        tables[startIndex + i].section = sectionNames[i / 8];

    // The placeholder for an operator's own table: a plain sine.
    Wavetable user ("User", 1);
    // A single-frame sine, rendered like the Classic tables.
    render (user, 0, fromLaw (sineLaw), 0.0);
    user.section = "User";
    add (std::move (user));
}
}
