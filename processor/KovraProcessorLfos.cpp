// The four global LFOs: one value per sample each into lfoBuffer, synced to
// the beat, running free at their modulated rate, or, while the host plays
// and the rate holds steady, locked to the song's sample position.

#include "KovraProcessor.h"

namespace
{
    enum LfoField { shapeField, rateField, syncField, divisionField, amountField };

    /** A channel's samples from the span's start, or null when the buffer does not reach its end. */
    const float* channelFrom (const juce::AudioBuffer<float>& buffer, int channel, int end) noexcept
    {
        return channel < buffer.getNumChannels() && end <= buffer.getNumSamples() ? buffer.getReadPointer (channel) : nullptr;
    }
}

void KovraProcessor::writeGlobalLfos (int start, int end)
{
    if (lfoBuffer.getNumSamples() < end || lfoBuffer.getNumChannels() < 4)
        lfoBuffer.setSize (4, juce::jmax (end, lfoBuffer.getNumSamples()), true, true, true);

    const auto fs = tempoTracker.sampleRate;
    const auto& lfoSums = modMatrix.lfoSums;
    const auto& voiceSums = modMatrix.voiceSums;

    // Rate modulation reaches a global LFO only from the LFOs themselves, the
    // followers (slots 4 to 6) and the joystick and macros (slots 10 to 15).
    const float* followerChannels[3];
    for (int f = 0; f < 3; ++f)
        followerChannels[f] = channelFrom (followerBuffer, f, end);
    const float* controlChannels[6];
    for (int c = 0; c < 6; ++c)
        controlChannels[c] = channelFrom (controlBuffer, c, end);

    float* outputs[4];
    for (int i = 0; i < 4; ++i)
        outputs[i] = lfoBuffer.getWritePointer (i);

    const auto load = [] (const RawValue p, float fallback) { return p != nullptr ? p->load (std::memory_order_relaxed) : fallback; };

    // What holds through the span, read once: each LFO's settings, and the
    // depths that move its rate, in the order they add up.
    struct Settings
    {
        int shape = 0;
        bool synced = false;
        double division = 1.0, rate = 1.0;
        int lfoTerms = 0, channelTerms = 0;
        size_t lfo[4] {};
        float lfoDepth[4] {}, lfoAmount[4] {};
        const float* channel[9] {};
        float channelDepth[9] {};
    };
    Settings settings[4];
    for (size_t i = 0; i < 4; ++i)
    {
        const auto& p = lfoParameters[i];
        auto& t = settings[i];
        t.shape = (int) load (p[shapeField], 0.0f);
        t.synced = load (p[syncField], 0.0f) > 0.5f;
        t.division = Lfo::divisionBeats ((int) load (p[divisionField], 9.0f));
        t.rate = (double) load (p[rateField], 1.0f);
        for (size_t j = 0; j < 4; ++j)
            if (const auto d = lfoSums.lfoRate[i][j]; d != 0.0f)
            {
                t.lfo[t.lfoTerms] = j;
                t.lfoDepth[t.lfoTerms] = d;
                t.lfoAmount[t.lfoTerms++] = load (lfoParameters[j][amountField], 0.0f);
            }
        for (size_t f = 0; f < 3; ++f)
            if (const auto d = voiceSums.lfoRate[i][4 + f]; d != 0.0f && followerChannels[f] != nullptr)
            {
                t.channel[t.channelTerms] = followerChannels[f];
                t.channelDepth[t.channelTerms++] = d;
            }
        for (size_t c = 0; c < 6; ++c)
            if (const auto d = voiceSums.lfoRate[i][10 + c]; d != 0.0f && controlChannels[c] != nullptr)
            {
                t.channel[t.channelTerms] = controlChannels[c];
                t.channelDepth[t.channelTerms++] = d;
            }
    }

    // An LFO that follows neither the beat nor the song and whose rate
    // nothing moves steps through the span in one run, as it would sample by
    // sample; the others read its values from there.
    bool steady[4] {};
    for (size_t i = 0; i < 4; ++i)
    {
        const auto& t = settings[i];
        steady[i] = ! t.synced && ! songLocked && t.lfoTerms == 0 && t.channelTerms == 0;
        if (steady[i] && end > start)
        {
            globalLfos[i].valuesOver (t.shape, t.rate / fs, outputs[i] + start, end - start);
            lfoLockedRate[i] = -1.0;
            lfoRates[i] = (float) t.rate;
        }
    }

    for (int k = start; k < end; ++k)
    {
        for (size_t i = 0; i < 4; ++i)
        {
            auto& lfo = globalLfos[i];
            const auto& t = settings[i];
            const auto shape = t.shape;

            float output;
            if (steady[i])
            {
                output = outputs[i][k];
            }
            else if (t.synced)
            {
                const auto x = beatPositions[(size_t) k] / t.division;
                output = lfo.seeded ? lfo.atPhase (shape, x) : lfo.atPhase (shape, x - std::floor (x));
            }
            else
            {
                // LFOs before this one have this sample's value, the others
                // (this one included) the previous sample's.
                float m = 0.0f;
                for (int n = 0; n < t.lfoTerms; ++n)
                    m += t.lfoDepth[n] * lfoValues[t.lfo[n]] * t.lfoAmount[n];
                for (int n = 0; n < t.channelTerms; ++n)
                    m += t.channelDepth[n] * t.channel[n][k];

                const float m4 = 4.0f * m;
                const auto r = t.rate * (m4 == 0.0f ? 1.0 : std::exp2 ((double) m4));   // 2^0 is 1

                if (lfoLockedRate[i] == -2.0)
                    lfoLockedRate[i] = r;

                if (songLocked && r == lfoLockedRate[i])
                {
                    const auto x = r * (double) samplePositions[(size_t) k] / fs;
                    output = lfo.seeded ? lfo.atPhase (shape, x) : lfo.atPhase (shape, x - std::floor (x));
                }
                else
                {
                    lfoLockedRate[i] = -1.0;
                    output = lfo.value (shape);
                    lfo.advance (r / fs);
                }
                lfoRates[i] = (float) r;
            }

            outputs[i][k] = output;
            lfoValues[i] = output;
        }
    }
}
