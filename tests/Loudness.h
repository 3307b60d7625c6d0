#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <cmath>
#include <vector>

/** Loudness as broadcast meters read it: each channel K-weighted (a high
    shelf, then a high-pass), mean squares summed over the channels, in LUFS.
    The filter coefficients are those for 48 kHz. */
struct Loudness
{
    /** The largest short-term loudness (3 s windows, 100 ms apart) of a 48 kHz
        signal; a signal shorter than one window is measured as if padded
        with silence. */
    static double shortTermMaximum (const juce::AudioBuffer<float>& audio)
    {
        const int window = 3 * 48000, hop = 4800;
        const int n = audio.getNumSamples();
        std::vector<double> power ((size_t) n + 1, 0.0);   // running sum of weighted squares

        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        {
            Biquad shelf { 1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241, 0.73248077421585 };
            Biquad highPass { 1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621 };
            const auto* x = audio.getReadPointer (ch);
            double sum = 0.0;

            for (int i = 0; i < n; ++i)
            {
                const auto y = highPass.process (shelf.process (x[i]));
                sum += y * y;
                power[(size_t) i + 1] += sum;
            }
        }

        double loudest = -HUGE_VAL;
        for (int end = juce::jmin (window, n); ; end += hop)
        {
            const auto e = juce::jmin (end, n);
            const auto start = juce::jmax (0, e - window);
            const auto meanSquare = (power[(size_t) e] - power[(size_t) start]) / window;
            loudest = juce::jmax (loudest, -0.691 + 10.0 * std::log10 (meanSquare + 1e-30));
            if (end >= n)
                break;
        }
        return loudest;
    }

private:
    struct Biquad
    {
        double b0, b1, b2, a1, a2;
        double z1 = 0.0, z2 = 0.0;

        double process (double x)
        {
            const auto y = b0 * x + z1;
            z1 = b1 * x - a1 * y + z2;
            z2 = b2 * x - a2 * y;
            return y;
        }
    };
};
