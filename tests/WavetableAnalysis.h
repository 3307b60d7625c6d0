#pragma once

#include <complex>
#include <vector>
#include <cmath>

/*  Measuring rendered wavetable rows: an independent double-precision FFT gives
    the harmonics of one cycle (unscaled DFT, bins 0 to length / 2). */
namespace wavetable_analysis
{
    /** Harmonics of one cycle of `length` samples (a power of two), float or double. */
    template <typename Sample>
    std::vector<std::complex<double>> harmonics (const Sample* cycle, int length = 2048)
    {
        std::vector<std::complex<double>> a ((size_t) length);
        for (int n = 0; n < length; ++n)
            a[(size_t) n] = (double) cycle[n];

        for (int i = 1, j = 0; i < length; ++i)
        {
            int bit = length >> 1;
            for (; j & bit; bit >>= 1)
                j ^= bit;
            j ^= bit;
            if (i < j)
                std::swap (a[(size_t) i], a[(size_t) j]);
        }

        // each twiddle computed directly, not by recurrence, to keep double precision
        std::vector<std::complex<double>> twiddle ((size_t) (length / 2));
        for (int k = 0; k < length / 2; ++k)
            twiddle[(size_t) k] = std::polar (1.0, -2.0 * M_PI * k / length);

        for (int len = 2; len <= length; len <<= 1)
        {
            const int stride = length / len;
            for (int start = 0; start < length; start += len)
                for (int k = 0; k < len / 2; ++k)
                {
                    const auto u = a[(size_t) (start + k)];
                    const auto v = a[(size_t) (start + k + len / 2)] * twiddle[(size_t) (k * stride)];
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
