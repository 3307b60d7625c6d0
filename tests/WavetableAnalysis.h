#pragma once

#include <complex>
#include <vector>
#include <cmath>

/*  Measuring rendered wavetable rows: an independent double-precision FFT gives
    the harmonics of one 2048-sample cycle (unscaled DFT, bins 0 to 1024). */
namespace wavetable_analysis
{
    inline std::vector<std::complex<double>> harmonics (const float* cycle, int length = 2048)
    {
        std::vector<std::complex<double>> a ((size_t) length);
        for (int n = 0; n < length; ++n)
            a[(size_t) n] = cycle[n];

        for (int i = 1, j = 0; i < length; ++i)
        {
            int bit = length >> 1;
            for (; j & bit; bit >>= 1)
                j ^= bit;
            j ^= bit;
            if (i < j)
                std::swap (a[(size_t) i], a[(size_t) j]);
        }

        for (int len = 2; len <= length; len <<= 1)
        {
            const double angle = -2.0 * M_PI / len;
            for (int start = 0; start < length; start += len)
                for (int k = 0; k < len / 2; ++k)
                {
                    const auto w = std::polar (1.0, angle * k);
                    const auto u = a[(size_t) (start + k)];
                    const auto v = a[(size_t) (start + k + len / 2)] * w;
                    a[(size_t) (start + k)] = u + v;
                    a[(size_t) (start + k + len / 2)] = u - v;
                }
        }

        a.resize ((size_t) (length / 2 + 1));
        return a;
    }

    /** Level in dB of a power relative to a reference power; -400 for silence. */
    inline double decibels (double power, double reference)
    {
        return power > 0.0 && reference > 0.0 ? 10.0 * std::log10 (power / reference) : -400.0;
    }
}
