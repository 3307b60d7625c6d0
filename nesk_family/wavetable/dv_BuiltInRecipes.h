#pragma once

/*  Recipes of the generated tables 0 to 32 of the catalogue: each table is a short
    piece of arithmetic giving the spectrum of every frame, from a harmonic law
    (amplitude of each harmonic in sine phase) or from a shape (one cycle as a
    function of the phase x, 0 <= x < 1). */
namespace dv::wavetable::recipes
{
    using Shape = std::function<double (double)>;
    using HarmonicLaw = std::function<double (int)>;

    /** Spectrum whose harmonic k is law(k) in sine phase, k = 1 to 1024. */
    Spectrum fromLaw (const HarmonicLaw& law);

    /** Spectrum of a shape sampled at 32768 points per cycle (harmonics 1 to 1024). */
    Spectrum fromShape (const Shape& shape);

    /** The shape held in `steps` equal steps per cycle, less its mean, scaled to
        peak 1 and quantised to `bits` bits. A constant shape gives all zeros. */
    Shape lowResolution (int steps, int bits, const Shape& shape);

    /** x -> sum over k of amplitudes[k - 1] sin(2 pi k x). */
    Shape additive (std::vector<double> amplitudes);

    /** A table with one frame per spectrum, each scaled to peak 1. */
    Wavetable makeTable (const juce::String& name, const std::vector<Spectrum>& spectra);

    /** A table with one frame per spectrum, each started at its own upward zero
        crossing and matched in loudness at middle C. */
    Wavetable makeBankTable (const juce::String& name, const std::vector<Spectrum>& spectra);

    /** Next value in [0, 1) of the 48-bit linear congruential generator whose state
        is `state`: the upper 32 bits of the new state as a fraction. */
    double nextUniform (uint64_t& state) noexcept;

    /** Appends tables 0 to 32 (ending with the "User" sine) in catalogue order. */
    void appendBuiltInTables (std::vector<Wavetable>& tables);
}
