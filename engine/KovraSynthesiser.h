#pragma once

#include <nesk_family/nesk_family_core.h>
#include "FMVoice.h"
#include "MidiExpression.h"

/**
    Voice allocation for the instrument: poly, mono and legato play, unison,
    stealing with a short fade, and per-channel MPE expression.

    Up to voiceLimit voices sound at full level; a stolen voice fades out on
    its own object while its replacement starts on a spare one, which is why
    the processor gives the synthesiser twice as many voice objects.
*/
class KovraSynthesiser : public juce::Synthesiser
{
public:
    struct HeldNote
    {
        int note = 0;
        float velocity = 0.0f;
    };

    KovraSynthesiser (juce::AudioProcessorValueTreeState& tree, MidiExpression& expression,
                      std::atomic<float>& modWheel, int voiceLimit);

    void noteOn (int midiChannel, int midiNoteNumber, float velocity) override;
    void noteOff (int midiChannel, int midiNoteNumber, float velocity, bool allowTailOff) override;
    void allNotesOff (int midiChannel, bool allowTailOff) override;
    void handlePitchWheel (int midiChannel, int wheelValue) override;
    void handleController (int midiChannel, int controllerNumber, int controllerValue) override;
    void handleAftertouch (int midiChannel, int midiNoteNumber, int aftertouchValue) override;
    void handleChannelPressure (int midiChannel, int channelPressureValue) override;
    juce::SynthesiserVoice* findFreeVoice (juce::SynthesiserSound*, int midiChannel, int midiNoteNumber,
                                           bool stealIfNoneAvailable) const override;
    void renderVoices (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) override;
    using juce::Synthesiser::renderVoices;

    /** Off only to compare with the voices rendered one at a time. */
    bool renderTogether = true;
    using juce::Synthesiser::handleMidiEvent;
    using juce::Synthesiser::startVoice;
    using juce::Synthesiser::stopVoice;

    /** Starts count unison voices for one note; glideFrom below 0 means no glide. */
    void startVoices (int midiChannel, int midiNoteNumber, float velocity, int count, float glideFrom,
                      std::vector<FMVoice*>* started);

    /** Plays a note through the mono and legato path. */
    void playMonoNote (int midiChannel, int midiNoteNumber, float velocity, bool legato);

    /** What a reset request clears besides the notes: the mono path's memory,
        the pitch wheels, the modulation wheel and the per-channel expression. */
    void clearExpression();

    int voiceLimit;
    int renderedTo = 0;
    const bool* songLock = nullptr;
    juce::int64* songLockPosition = nullptr;
    const juce::int64* blockPositions = nullptr;
    int blockPositionCount = 0;
    int lastVoiceMode = 0;
    std::vector<HeldNote> heldNotes;
    std::vector<FMVoice*> monoVoices;
    int lastMonoNote = -1;

private:
    int voiceMode() const noexcept;
    int unisonCount() const noexcept;
    float parameterValue (const std::atomic<float>* parameter) const noexcept;
    void writeUnisonRequest (FMVoice& voice, int index, int count) const noexcept;
    void startOneVoice (juce::SynthesiserVoice* voice, juce::SynthesiserSound* sound,
                        int midiChannel, int midiNoteNumber, float velocity);
    void removeHeldNote (int midiNoteNumber);

    MidiExpression& expression;
    std::atomic<float>& modWheel;
    FMVoice::ChunkRoom chunkRoom { FMVoice::maxTogether };   // shared by every group of voices
    const std::atomic<float>* voiceModeParameter = nullptr;
    const std::atomic<float>* glideParameter = nullptr;
    const std::atomic<float>* unisonParameter = nullptr;
    const std::atomic<float>* unisonDetuneParameter = nullptr;
    const std::atomic<float>* unisonWidthParameter = nullptr;
    mutable std::vector<FMVoice*> stealCandidates;
    uint64_t noteOnCounter = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KovraSynthesiser)
};
