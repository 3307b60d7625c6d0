namespace dv::wavetable
{
namespace rendering
{
namespace
{
    constexpr int cycleOrder = 11;
    constexpr double twoPi = juce::MathConstants<double>::twoPi;

    // Only harmonics a listener can hear count towards a frame's loudness.
    constexpr double highestWeightedHz = 20000.0;

    // The most a loudness-matched cycle's plain mean square may exceed that of a
    // full-scale sine: 12 dB, above every built-in table (the largest is about 1.8)
    // and above a single-sample pulse (about 9).
    constexpr double maxMeanSquare = 16.0;

    double fractionalPart (double v) noexcept    { return v - std::floor (v); }

    /** |H(e^jw)|^2 of one biquad with a0 = 1. */
    double biquadPower (double b0, double b1, double b2, double a1, double a2, double w) noexcept
    {
        const std::complex<double> z1 = std::polar (1.0, -w);
        const std::complex<double> z2 = z1 * z1;
        const auto h = (b0 + b1 * z1 + b2 * z2) / (1.0 + a1 * z1 + a2 * z2);
        return std::norm (h);
    }

    const juce::dsp::FFT& synthesisTransform()
    {
        static const juce::dsp::FFT transform (cycleOrder);
        return transform;
    }

    const juce::dsp::FFT& renderTransform()
    {
        static const juce::dsp::FFT transform (cycleOrder);
        return transform;
    }

    /** Inverse transform of harmonics 1 to highest of a spectrum into a 2048-sample
        cycle; `buffer` holds 2 x 2048 floats and receives the cycle in its first half. */
    void inverseCycle (const juce::dsp::FFT& transform, const Spectrum& spectrum, int highest, std::vector<float>& buffer)
    {
        jassert (transform.getSize() == Wavetable::cycleLength);
        buffer.assign ((size_t) (2 * Wavetable::cycleLength), 0.0f);

        for (int k = 1; k <= highest; ++k)
        {
            buffer[(size_t) (2 * k)]     = spectrum[(size_t) k].real();
            buffer[(size_t) (2 * k + 1)] = spectrum[(size_t) k].imag();
        }

        transform.performRealOnlyInverseTransform (buffer.data());
    }

    int highestHarmonic (const Spectrum& spectrum) noexcept
    {
        return juce::jmin ((int) spectrum.size(), spectrumSize) - 1;
    }

    bool isPowerOfTwo (int n) noexcept    { return n > 0 && (n & (n - 1)) == 0; }
}
}

double kWeighting (double frequencyHz) noexcept
{
    const double w = rendering::twoPi * frequencyHz / 48000.0;
    const double shelf = rendering::biquadPower (1.53512485958697, -2.69169618940638, 1.19839281085285,
                                                 -1.69065929318241, 0.73248077421585, w);
    const double highPass = rendering::biquadPower (1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621, w);
    return shelf * highPass;
}

Spectrum spectrumOfCycle (const float* cycle, int length, bool keepNyquist)
{
    jassert (cycle != nullptr && length >= 2);
    Spectrum spectrum ((size_t) spectrumSize);

    if (cycle == nullptr || length < 2)
        return spectrum;

    const int K = juce::jmin (Wavetable::cycleLength / 2,
                              (keepNyquist && length % 2 == 0) ? length / 2 : (length - 1) / 2);

    if (rendering::isPowerOfTwo (length))
    {
        const juce::dsp::FFT transform (juce::roundToInt (std::log2 ((double) length)));
        std::vector<float> buffer ((size_t) (2 * length), 0.0f);
        std::copy (cycle, cycle + length, buffer.begin());
        transform.performRealOnlyForwardTransform (buffer.data(), true);

        for (int k = 1; k <= K; ++k)
            spectrum[(size_t) k] = { buffer[(size_t) (2 * k)], buffer[(size_t) (2 * k + 1)] };

        return spectrum;
    }

    // Direct sums. The angle of k * n is taken from the product reduced modulo the
    // length, so one table of a cycle's cosines and sines serves every harmonic.
    // For long cycles (a "clm " chunk may ask for about a million samples) reading
    // that table term by term would miss the cache on almost every term: each run
    // of terms starts from the table's exact twiddle and steps on by the
    // harmonic's own, which after a few dozen steps is still exact far beyond the
    // float the sum is stored in. Eight harmonics go through each pass together.
    std::vector<double> cosines ((size_t) length), sines ((size_t) length);
    for (int n = 0; n < length; ++n)
    {
        const double theta = rendering::twoPi * (double) n / (double) length;
        cosines[(size_t) n] = std::cos (theta);
        sines[(size_t) n] = std::sin (theta);
    }

    constexpr int lanes = 8, run = 32;

    for (int first = 1; first <= K; first += lanes)
    {
        double re[lanes] {}, im[lanes] {}, stepCos[lanes], stepSin[lanes], wCos[lanes], wSin[lanes];
        int harmonic[lanes];

        for (int l = 0; l < lanes; ++l)
        {
            harmonic[l] = juce::jmin (first + l, K);   // spare lanes repeat the last harmonic
            stepCos[l] = cosines[(size_t) harmonic[l]];
            stepSin[l] = sines[(size_t) harmonic[l]];
        }

        for (int start = 0; start < length; start += run)
        {
            for (int l = 0; l < lanes; ++l)
            {
                const auto index = (size_t) (((juce::int64) harmonic[l] * start) % length);
                wCos[l] = cosines[index];
                wSin[l] = sines[index];
            }

            const int end = juce::jmin (start + run, length);
            for (int n = start; n < end; ++n)
            {
                const double x = (double) cycle[n];
                for (int l = 0; l < lanes; ++l)
                {
                    re[l] += x * wCos[l];
                    im[l] -= x * wSin[l];
                    const double c = wCos[l] * stepCos[l] - wSin[l] * stepSin[l];
                    wSin[l] = wCos[l] * stepSin[l] + wSin[l] * stepCos[l];
                    wCos[l] = c;
                }
            }
        }

        for (int l = 0; l < lanes && first + l <= K; ++l)
            spectrum[(size_t) (first + l)] = { (float) re[l], (float) im[l] };
    }

    return spectrum;
}

std::vector<float> synthesise (const Spectrum& spectrum)
{
    std::vector<float> buffer;
    rendering::inverseCycle (rendering::synthesisTransform(), spectrum, rendering::highestHarmonic (spectrum), buffer);
    buffer.resize ((size_t) Wavetable::cycleLength);
    return buffer;
}

double upwardZeroCrossing (const Spectrum& spectrum)
{
    constexpr int N = Wavetable::cycleLength;
    const auto x = synthesise (spectrum);

    float peak = 0.0f;
    for (auto v : x)
        peak = juce::jmax (peak, std::abs (v));

    if (x.empty() || peak == 0.0f)
        return 0.0;

    auto at = [&x] (int n) { return x[(size_t) ((n + N) % N)]; };

    // A crossing with almost no curvature is one where the cycle passes straight
    // through zero: starting there keeps the frames of a table in phase.
    constexpr float straightLimit = 0.002f;
    bool found = false;
    double chosenT = 0.0;
    float chosenC = 0.0f;
    bool chosenStraight = false;

    for (int n = 0; n < N; ++n)
    {
        const float x0 = at (n), x1 = at (n + 1);

        if (! (x0 <= 0.0f && x1 > 0.0f))
            continue;

        double t = (double) n + (double) x0 / ((double) x0 - (double) x1);
        if (t > N / 2)
            t -= N;

        const float c = juce::jmax (std::abs (x1 - 2.0f * x0 + at (n - 1)),
                                    std::abs (at (n + 2) - 2.0f * x1 + x0)) / peak;
        const bool straight = c < straightLimit;

        bool take = ! found;
        if (found)
        {
            if (straight)
                take = ! chosenStraight || std::abs (t) < std::abs (chosenT);
            else
                take = ! chosenStraight && c < chosenC;
        }

        if (take)
        {
            found = true;
            chosenT = t;
            chosenC = c;
            chosenStraight = straight;
        }
    }

    if (! found || spectrum.size() < 2)
        return chosenT;

    // Newton's method on the band-limited cycle itself puts the start exactly on zero.
    const double t0 = chosenT;
    double t = t0;

    for (int step = 0; step < 8; ++step)
    {
        double s = 0.0, d = 0.0;

        for (size_t k = 1; k < spectrum.size(); ++k)
        {
            const double theta = rendering::twoPi * rendering::fractionalPart ((double) k * t / N);
            const double c = std::cos (theta), sn = std::sin (theta);
            const double re = spectrum[k].real(), im = spectrum[k].imag();
            s += re * c - im * sn;
            d -= (rendering::twoPi * (double) k / N) * (re * sn + im * c);
        }

        if (d <= 0.0)
            break;

        const double next = juce::jlimit (t0 - 1.0, t0 + 1.0, t - s / d);
        if (next == t)
            break;   // a fixed point: further steps would repeat it

        t = next;
    }

    return t;
}

void shiftToCrossing (Spectrum& spectrum, double t)
{
    if (t == 0.0)
        return;

    for (size_t k = 1; k < spectrum.size(); ++k)
    {
        const double theta = rendering::twoPi * rendering::fractionalPart (t * (double) k / Wavetable::cycleLength);
        const auto rotated = std::complex<double> (spectrum[k]) * std::polar (1.0, theta);
        spectrum[k] = { (float) rotated.real(), (float) rotated.imag() };
    }
}

void render (Wavetable& table, int frame, const Spectrum& spectrum, double referenceHz)
{
    constexpr int N = Wavetable::cycleLength;
    jassert (frame >= 0 && frame < table.frames);
    jassert (table.samples.size() == (size_t) table.frames * (size_t) Wavetable::frameLength);
    jassert (spectrum.size() == (size_t) spectrumSize);

    if (frame < 0 || frame >= table.frames
         || table.samples.size() < (size_t) (frame + 1) * (size_t) Wavetable::frameLength)
        return;

    const int available = rendering::highestHarmonic (spectrum);
    std::vector<float> buffer;
    double gain = 0.0;

    for (int m = 0; m < Wavetable::levels; ++m)
    {
        const int highest = juce::jmin (available, (N / 2) >> m);
        rendering::inverseCycle (rendering::renderTransform(), spectrum, highest, buffer);

        if (m == 0)
        {
            double energy = 0.0;
            float peak = 0.0f;

            for (int n = 0; n < N; ++n)
            {
                energy += (double) buffer[(size_t) n] * (double) buffer[(size_t) n];
                peak = juce::jmax (peak, std::abs (buffer[(size_t) n]));
            }

            if (referenceHz > 0.0 && energy > 0.0)
            {
                // The frame's K-weighted mean square, estimated from its spectrum, is
                // matched to that of a full-scale sine at middle C.
                double total = 0.0, weighted = 0.0;

                for (int h = 1; h <= available; ++h)
                {
                    const double power = std::norm (std::complex<double> (spectrum[(size_t) h]));
                    total += power;

                    if ((double) h * referenceHz <= rendering::highestWeightedHz)
                        weighted += power * kWeighting ((double) h * referenceHz);
                }

                const double loudness = (energy / N) * weighted / total;
                gain = loudness > 0.0 ? std::sqrt (0.5 * kWeighting (referenceC4) / loudness) : 0.0;

                // A cycle whose audible part is faint beside strong high harmonics
                // would be raised until those harmonics blared wherever they are
                // heard (lower notes, higher rates): the whole cycle is kept within
                // maxMeanSquare of a full-scale sine.
                gain = juce::jmin (gain, std::sqrt (rendering::maxMeanSquare * 0.5 / (energy / N)));
            }
            else
            {
                gain = peak > 0.0f ? 1.0 / (double) peak : 0.0;
            }
        }

        float* row = table.samples.data() + (size_t) (frame * Wavetable::levels + m) * Wavetable::rowLength;

        for (int n = 0; n < N; ++n)
            row[n] = (float) (gain * (double) buffer[(size_t) n]);

        row[N] = row[0];
    }
}
}
