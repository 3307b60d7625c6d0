#pragma once

/*  Band-limited rendering of wavetable frames.

    A spectrum is 1025 complex harmonics (entry k is harmonic k of one cycle, the
    unscaled DFT of the cycle; entry 0 is ignored). Frames are stored as 11 copies
    of a 2048-sample cycle, copy m keeping harmonics 1 to 1024 >> m, so that a voice
    can always pick a copy whose harmonics stay below Nyquist. These functions
    analyse cycles into spectra, synthesise cycles, find a common starting phase
    and render the copies at a matched peak or loudness. Message thread only.
*/
namespace dv::wavetable
{
    using Spectrum = std::vector<std::complex<float>>;

    /** Number of entries of every spectrum the analysers produce (harmonics 0 to 1024). */
    constexpr int spectrumSize = 1025;

    /** Harmonic 1 at middle C: the reference pitch of loudness matching. */
    constexpr double referenceC4 = 261.6255653;

    /** Harmonic 1 one octave lower, for tables whose cycle sounds an octave down. */
    constexpr double referenceC3 = 130.81278265;

    /** Power response of the K-weighting filter (two biquads at 48 kHz) at a frequency. */
    double kWeighting (double frequencyHz) noexcept;

    /** Spectrum of one cycle of `length` samples (at least 2): harmonics 1 to K,
        K = length / 2 if keepNyquist and length is even, else (length - 1) / 2,
        at most 1024. Fast transform for power-of-two lengths, a direct DFT otherwise. */
    Spectrum spectrumOfCycle (const float* cycle, int length, bool keepNyquist);

    /** One 2048-sample cycle from harmonics 1 to min(size, 1025) - 1 of a spectrum. */
    std::vector<float> synthesise (const Spectrum& spectrum);

    /** Position (samples of the synthesised cycle, about -1024 to +1024) of the
        upward zero crossing chosen as the cycle's start; 0 for a silent cycle.
        Straight crossings are preferred, then the one nearest sample 0. */
    double upwardZeroCrossing (const Spectrum& spectrum);

    /** Rotates a spectrum so that its synthesised cycle starts at position t of the
        old one (new sample n = old cycle at n + t). Nothing happens for t == 0. */
    void shiftToCrossing (Spectrum& spectrum, double t);

    /** Writes the 11 rows of one frame of a table from a 1025-entry spectrum.
        referenceHz > 0 matches K-weighted loudness to a full-scale sine at middle C,
        with harmonic 1 at referenceHz, but never lets level 0's mean square exceed
        16 times that of a full-scale sine; otherwise the peak of level 0 becomes 1.
        All levels share the gain found at level 0. */
    void render (Wavetable& table, int frame, const Spectrum& spectrum, double referenceHz);
}
