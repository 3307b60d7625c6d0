#include "EnvelopeFollower.h"
#include "VoiceKernels.h"

namespace dv::follower
{
    namespace
    {
        /** A sample as the detector takes it: silence for what is not a number,
            the input limit for what lies beyond it. */
        float usable (float sample) noexcept
        {
            if (std::isnan (sample))
                return 0.0f;
            return juce::jlimit (-Detector::inputLimit, Detector::inputLimit, sample);
        }

        double finiteOr (float value, double fallback) noexcept
        {
            return std::isfinite (value) ? (double) value : fallback;
        }
    }

    Detector::Detector()
    {
        // State for every channel from the start, so that a run before the first
        // preparation reads and writes inside it.
        filter.prepare ({ sampleRate, 512, (juce::uint32) maxChannels });
        filter.setCutoffFrequency (1000.0f);
        filter.setResonance (0.70710677f);
    }

    void Detector::prepare (double newSampleRate)
    {
        sampleRate = newSampleRate;
        filter.prepare ({ sampleRate, 512, (juce::uint32) maxChannels });   // also recomputes the coefficients
        peak = 0.0;
        level = 0.0;
    }

    float Detector::process (const float* const* inputs, int numChannels, float* output, int numSamples,
                             const Settings& settings)
    {
        const int channels = inputs != nullptr ? juce::jlimit (0, maxChannels, numChannels) : 0;
        const bool filtered = settings.filter >= Settings::lowPass && settings.filter <= Settings::bandPass;
        float scale = 1.0f;

        if (filtered)
        {
            using Type = juce::dsp::StateVariableTPTFilterType;
            const auto type = settings.filter == Settings::lowPass    ? Type::lowpass
                            : settings.filter == Settings::highPass ? Type::highpass
                                                                     : Type::bandpass;
            const auto frequency = finiteOr (settings.frequency, 1000.0);
            const auto cutoff = juce::jmax (20.0, juce::jmin (frequency, 0.45 * sampleRate));

            filter.setType (type);
            filter.setCutoffFrequency ((float) cutoff);
            filter.setResonance (type == Type::bandpass ? 2.0f : 0.7071f);
            // The band-pass peaks at twice its input at the cutoff: halved, a
            // full-scale sine there reads as full scale.
            scale = type == Type::bandpass ? 0.5f : 1.0f;
        }

        const auto gainDb = juce::jmin (finiteOr (settings.gainDb, 0.0), 120.0);
        const auto gain = settings.gainDb <= -100.0f ? 0.0 : std::pow (10.0, gainDb / 20.0);
        const auto attack = juce::jmax (finiteOr (settings.attack, 0.0), 0.0001);
        const auto release = juce::jmax (finiteOr (settings.release, 0.0), 0.0001);

        // The peak hold falls over 0.4 x release, from 1 ms to 20 ms; the level
        // covers 10 % to 90 % of a step in the attack or the release time.
        const auto peakFall = std::exp (-1.0 / (sampleRate * juce::jlimit (0.001, 0.02, 0.4 * release)));
        const auto rise = std::exp (-2.2 / (sampleRate * attack));
        const auto fall = std::exp (-2.2 / (sampleRate * release));

        // At rest with silence coming in (no input, as often for a synthesiser),
        // every step leaves the peak and the level at 0: no need to take them.
        const auto silent = [&]
        {
            for (int c = 0; c < channels; ++c)
                if (inputs[c] != nullptr)
                    for (int i = 0; i < numSamples; ++i)
                        if (inputs[c][i] != 0.0f)
                            return false;
            return true;
        };
        if (! filtered && peak == 0.0 && level == 0.0 && silent())
        {
            if (output != nullptr)
                std::fill (output, output + juce::jmax (numSamples, 0), 0.0f);
            inputLevel.store (0.0f, std::memory_order_release);
            outputLevel.store (0.0f, std::memory_order_release);
            return 0.0f;
        }

        // The peak and the level in locals: the output row cannot then be
        // taken to overwrite them at every step. In pieces: first the peak
        // hold through the piece, then the logarithms of its values four at
        // a time, then the level following them.
        float inputPeak = 0.0f;
        double held = peak, smoothed = level;
        const double riseRest = 1.0 - rise, fallRest = 1.0 - fall;

        constexpr int piece = 64;
        float logs[piece];   // the peak, then its common logarithm
        for (int from = 0; from < numSamples; from += piece)
        {
            const int length = juce::jmin (piece, numSamples - from);
            for (int i = 0; i < length; ++i)
            {
                float x = 0.0f;
                for (int c = 0; c < channels; ++c)
                {
                    if (inputs[c] == nullptr)
                        continue;
                    const auto sample = usable (inputs[c][from + i]);
                    const auto detected = filtered ? scale * filter.processSample (c, sample) : sample;
                    x = juce::jmax (x, std::abs (detected));
                }

                const auto boosted = gain * (double) x;
                held = held < boosted ? boosted : peakFall * held;
                logs[i] = (float) held;   // no peak: 0, whose logarithm gives a level of 0 below
                inputPeak = juce::jmax (inputPeak, x);
            }

            voicekernels::log10s (logs, logs, length);

            for (int i = 0; i < length; ++i)
            {
                const float d = juce::jlimit (0.0f, 1.0f, (juce::jmax (20.0f * logs[i], -60.0f) + 60.0f) / 60.0f);
                const bool rising = (double) d > smoothed;
                smoothed = (rising ? rise : fall) * smoothed + (rising ? riseRest : fallRest) * (double) d;
                if (output != nullptr)
                    output[from + i] = (float) smoothed;
            }
        }
        peak = held;
        level = smoothed;

        inputLevel.store (inputPeak, std::memory_order_release);
        outputLevel.store ((float) level, std::memory_order_release);
        return (float) level;
    }
}

//==============================================================================
juce::String EnvelopeFollower::idPrefix (int followerIndex)
{
    return followerIndex == 0 ? juce::String ("follower") : "follower" + juce::String (followerIndex + 1);
}

void EnvelopeFollower::attach (juce::AudioProcessorValueTreeState& tree, int followerIndex)
{
    const auto prefix = idPrefix (followerIndex);
    sourceParameter = tree.getRawParameterValue (prefix + "Source");
    filterParameter = tree.getRawParameterValue (prefix + "Filter");
    freqParameter = tree.getRawParameterValue (prefix + "Freq");
    gainParameter = tree.getRawParameterValue (prefix + "Gain");
    attackParameter = tree.getRawParameterValue (prefix + "Attack");
    releaseParameter = tree.getRawParameterValue (prefix + "Release");
}

void EnvelopeFollower::prepare (double sampleRate)
{
    detector.prepare (sampleRate);
}

namespace
{
    /** The integer part of a choice's raw value, or a value no choice has. */
    int choiceIndex (const std::atomic<float>* raw, int missing) noexcept
    {
        if (raw == nullptr)
            return missing;
        const auto value = raw->load();
        return std::isfinite (value) ? (int) juce::jlimit (-1.0f, 64.0f, value) : missing;
    }

    float rawOr (const std::atomic<float>* raw, float fallback) noexcept
    {
        return raw != nullptr ? raw->load() : fallback;
    }
}

dv::follower::Settings EnvelopeFollower::settings() const noexcept
{
    dv::follower::Settings s;
    s.filter = choiceIndex (filterParameter, dv::follower::Settings::off);
    s.frequency = rawOr (freqParameter, 1000.0f);
    s.gainDb = rawOr (gainParameter, 0.0f);
    s.attack = rawOr (attackParameter, 0.0f);
    s.release = rawOr (releaseParameter, 0.0f);
    return s;
}

int EnvelopeFollower::source() const noexcept
{
    return choiceIndex (sourceParameter, -1);
}
