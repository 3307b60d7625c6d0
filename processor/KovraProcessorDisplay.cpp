// The display feed: what the panel shows of the running sound, published once
// per block after the output is final. Each value is a single atomic store,
// except the scope frame, which is copied under a spin lock that the audio
// thread only tries, so the audio thread never waits for the panel.

#include "KovraProcessor.h"
#include "../engine/ModulationTables.h"

namespace
{
    /** Whether any LFO or per-voice source entry of a destination is non-zero. */
    bool anyDepth (const float (&lfo)[4], const float (&voice)[ModMatrix::voiceSlotCount]) noexcept
    {
        for (auto d : lfo)
            if (d != 0.0f)
                return true;
        for (auto d : voice)
            if (d != 0.0f)
                return true;
        return false;
    }

    float load (const std::atomic<float>* raw, float fallback = 0.0f) noexcept
    {
        return raw != nullptr ? raw->load (std::memory_order_relaxed) : fallback;
    }

    enum LfoField { rateField = 1, syncField = 2 };
}

void KovraProcessor::publishDisplayValues (const juce::AudioBuffer<float>& buffer, int n)
{
    if (! displayFeedEnabled)
        return;

    // One pass over the voice objects, each fetched under the synthesiser's
    // lock: the operators' meters over every active voice, and the newest
    // active voice (the earlier object on equal orders).
    std::array<float, 7> levels {};
    FMVoice* displayVoice = nullptr;
    FMVoice* firstVoice = nullptr;
    for (int i = 0; i < synthesiser.getNumVoices(); ++i)
    {
        auto* voice = dynamic_cast<FMVoice*> (synthesiser.getVoice (i));
        if (i == 0)
            firstVoice = voice;
        if (voice == nullptr || ! voice->isVoiceActive())
            continue;

        for (size_t o = 0; o < levels.size(); ++o)
            levels[o] = juce::jmax (levels[o], voice->operators[o].meterLevel);
        if (displayVoice == nullptr || voice->noteOnOrder > displayVoice->noteOnOrder)
            displayVoice = voice;
    }

    for (size_t o = 0; o < levels.size(); ++o)
        operatorLevels[o].store (levels[o], std::memory_order_release);

    if (displayVoice != nullptr)
        publishDisplayVoice (*displayVoice);
    else
        displayVoiceActive.store (false, std::memory_order_release);

    publishModulation (displayVoice, firstVoice, n);
    if (displayVoice != nullptr)
        publishScope (*displayVoice);
    publishOutputLevels (buffer, n);

    for (size_t c = 0; c < liveControls.size(); ++c)
        liveControls[c].store (controlValues[c], std::memory_order_release);
}

void KovraProcessor::publishDisplayVoice (const FMVoice& voice)
{
    const auto rate = voice.getSampleRate();
    const auto seconds = [rate] (juce::int64 samples) { return rate > 0.0 ? (double) samples / rate : 0.0; };
    const bool held = voice.releaseSample < 0;
    constexpr auto order = std::memory_order_release;

    displaySinceNoteOn.store (seconds (voice.samplesRendered - voice.retriggerSample), order);
    displaySinceNoteOff.store (held ? -1.0 : seconds (voice.samplesRendered - voice.releaseSample), order);
    displayVelocity.store (voice.velocity, order);
    displayReleaseVelocity.store (held ? -1.0f : voice.noteReleaseVelocity, order);
    displayAftertouch.store (voice.pressureSmoothed.current, order);
    displaySlide.store (voice.slideSmoothed.current, order);
    for (size_t e = 0; e < modEnvelopeLevels.size(); ++e)
        modEnvelopeLevels[e].store (voice.modEnvelopes[e].value, order);
    for (size_t o = 0; o < operatorEnvelopeLevels.size(); ++o)
        operatorEnvelopeLevels[o].store (voice.operators[o].envelopeOutput, order);
    displayVoiceActive.store (true, order);
}

void KovraProcessor::findActiveSlots (std::array<bool, FMVoice::slotCount>& active) const noexcept
{
    // A slot can move when some entry of its destination is non-zero. The
    // matrix's record of what its depths reach skips the tables that none did.
    const auto& lfoSums = modMatrix.lfoSums;
    const auto& voiceSums = modMatrix.voiceSums;

    for (size_t o = 0; o < 7; ++o)
    {
        const auto reached = modMatrix.operatorTables[o];
        const auto moved = [&] (uint16_t table, const float (&lfo)[4], const float (&voice)[ModMatrix::voiceSlotCount])
        {
            const auto bits = (uint16_t) (table | (table << ModMatrix::voiceTableShift));
            return (reached & bits) != 0 && anyDepth (lfo, voice);
        };

        const int target = (int) load (operatorLfoTargets[o]);
        const bool lfoDepth = moved (ModMatrix::lfoDepthTable, lfoSums.opLfoDepth[o], voiceSums.opLfoDepth[o]);
        const bool own = load (operatorLfoDepths[o]) > 0.0f || lfoDepth;
        const bool pitch = moved (ModMatrix::pitchTable, lfoSums.pitch[o], voiceSums.pitch[o]) || (target == 0 && own);

        auto* slot = active.data() + o * FMVoice::slotsPerOperator;
        slot[0] = moved (ModMatrix::positionTable, lfoSums.position[o], voiceSums.position[o]) || (target == 2 && own);
        slot[1] = moved (ModMatrix::panTable, lfoSums.pan[o], voiceSums.pan[o]) || (target == 3 && own);
        slot[2] = moved (ModMatrix::levelTable, lfoSums.level[o], voiceSums.level[o]) || (target == 1 && own);
        slot[3] = pitch;
        slot[4] = pitch;
        slot[5] = moved (ModMatrix::lfoRateTable, lfoSums.opLfoRate[o], voiceSums.opLfoRate[o]);
        slot[6] = lfoDepth;

        // attack, decay, sustain and hold (sus/on), release and off (rel/off)
        const auto stage = [&] (size_t k)
        {
            return modMatrix.stagesModulated && anyDepth (lfoSums.opEnvStage[o][k], voiceSums.opEnvStage[o][k]);
        };
        slot[7] = stage (0);
        slot[8] = stage (1);
        slot[9] = slot[10] = stage (2);
        slot[11] = slot[12] = stage (3);
    }

    for (size_t e = 0; e < 4; ++e)
        for (size_t k = 0; k < 7; ++k)
            active[FMVoice::firstModEnvelopeSlot + e * FMVoice::slotsPerModEnvelope + k]
                = modMatrix.stagesModulated && anyDepth (lfoSums.modEnvStage[e][k], voiceSums.modEnvStage[e][k]);

    for (size_t i = 0; i < 4; ++i)
    {
        // A synced LFO's rate follows the tempo, whatever modulates its rate parameter.
        const bool synced = load (lfoParameters[i][syncField]) >= 0.5f;
        active[FMVoice::firstLfoRateSlot + i] = ! synced && modMatrix.reaches (ModDestination::lfoRate) && anyDepth (lfoSums.lfoRate[i], voiceSums.lfoRate[i]);
        active[FMVoice::firstLfoAmountSlot + i] = modMatrix.reaches (ModDestination::lfoDepth) && anyDepth (lfoSums.lfoAmount[i], voiceSums.lfoAmount[i]);
    }

    active[FMVoice::feedbackSlot] = modMatrix.reaches (ModDestination::feedback) && anyDepth (lfoSums.feedback, voiceSums.feedback);
    active[FMVoice::gainSlot] = modMatrix.reaches (ModDestination::volume) && anyDepth (lfoSums.volume, voiceSums.volume);
}

void KovraProcessor::publishModulation (FMVoice* displayVoice, FMVoice* firstVoice, int n)
{
    std::array<bool, FMVoice::slotCount> active {};
    findActiveSlots (active);

    // Without a sounding note the first voice object works out what the matrix
    // does now for a note without per-note sources, so the rings keep
    // following the global LFOs, followers, joystick and macros.
    const FMVoice* source = displayVoice;
    if (source == nullptr && firstVoice != nullptr)
    {
        float v[FMVoice::voiceSources] {}, u[FMVoice::voiceSources] {};
        for (int f = 0; f < 3; ++f)
            v[4 + f] = n >= 1 && f < followerBuffer.getNumChannels() && n <= followerBuffer.getNumSamples()
                         ? followerBuffer.getSample (f, n - 1) : 0.0f;
        for (size_t c = 0; c < 6; ++c)
            v[10 + c] = controlValues[c];

        std::copy (std::begin (v), std::end (v), u);
        u[10] = (v[10] + 1.0f) / 2.0f;
        u[11] = (v[11] + 1.0f) / 2.0f;

        firstVoice->storeDisplayFor (lfoValues.data(), v, u);
        source = firstVoice;
    }

    for (size_t s = 0; s < active.size(); ++s)
    {
        if (source != nullptr)
            liveModulation[s].store (source->slotValues[s], std::memory_order_relaxed);
        liveModulationActive[s].store (active[s], std::memory_order_relaxed);
    }

    // A synced LFO shows its rate parameter, a free one the rate it runs at.
    for (size_t i = 0; i < 4; ++i)
    {
        const bool synced = load (lfoParameters[i][syncField]) > 0.5f;
        liveModulation[FMVoice::firstLfoRateSlot + i].store (synced ? load (lfoParameters[i][rateField]) : lfoRates[i], std::memory_order_relaxed);
    }
}

void KovraProcessor::publishScope (const FMVoice& voice)
{
    // The last whole cycle of the played pitch, while the ring still holds it.
    const auto a = voice.cycleStart, b = voice.cycleEnd;
    const auto written = voice.scopeWritten;
    constexpr auto ringMask = (juce::int64) FMVoice::scopeLength - 1;
    if (! (a >= 0.0 && a < b && b - a <= 8188.0 && (double) written - a <= 8190.0))
        return;

    std::array<float, 512> frame;
    const auto& ring = voice.scopeRing;
    for (size_t p = 0; p < frame.size(); ++p)
    {
        const auto x = a + (b - a) * (double) p / (double) frame.size();
        const auto j = (juce::int64) x;
        const auto s0 = ring[(size_t) (j & ringMask)];
        const auto s1 = j + 1 < written ? ring[(size_t) ((j + 1) & ringMask)] : s0;
        frame[p] = s0 + (float) (x - (double) j) * (s1 - s0);
    }

    // A reader holding the lock costs this frame, never a wait.
    if (! scopeLock.tryEnter())
        return;
    std::copy (frame.begin(), frame.end(), scopeSamples.begin());
    scopeLock.exit();
    scopeSequence.fetch_add (1, std::memory_order_relaxed);
}

void KovraProcessor::publishOutputLevels (const juce::AudioBuffer<float>& buffer, int n)
{
    // A mono output shows its one channel on both meters.
    const int channels = juce::jmin (getMainBusNumOutputChannels(), buffer.getNumChannels(), 2);
    if (channels < 1 || n < 1 || buffer.hasBeenCleared())
    {
        outputLevels[0].store (0.0f);
        outputLevels[1].store (0.0f);
        return;
    }

    outputLevels[0].store (buffer.getMagnitude (0, 0, n));
    outputLevels[1].store (buffer.getMagnitude (channels - 1, 0, n));
}
