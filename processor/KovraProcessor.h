#pragma once

#include <nesk_family/nesk_family_core.h>

#include "HostAutomation.h"
#include "HostFollowingClock.h"
#include "ModMatrix.h"
#include "TempoTracker.h"
#include "UserWavetables.h"
#include "../engine/EnvelopeFollower.h"
#include "../engine/FMVoice.h"
#include "../engine/KovraSynthesiser.h"
#include "../engine/Lfo.h"
#include "../engine/MidiExpression.h"
#include "../engine/OversampledOutput.h"

/**
    The instrument's audio processor. It owns every part of the running
    instrument; the editor side reads its public members on its own timers.
*/
class KovraProcessor : public juce::AudioProcessor,
                       public dv::hostautomation::Receiver
{
public:
    KovraProcessor();
    ~KovraProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    void reset() override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void hostParameterPoints (juce::AudioProcessorParameter& parameter,
                              const dv::hostautomation::TimedPoint* points, int count) override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    /** The interface state as a panel should use it. A restored state keeps
        whatever it was given, so these hold it to what the panel can show:
        a window scale of 0.7 to 1.5 (1 when it is not a number), drawer 0 to 5
        and modulation page 0 to 3. */
    float windowScale() const noexcept;
    int drawerTab() const noexcept;
    int modulationPage() const noexcept;

    void applyProjectSeed();
    void placeAtSong (juce::int64 position);
    void prepareOversamplers (int samplesPerBlock);

    /** This block's song position: whether the clock follows one, whether it
        jumped at the block start, and the song sample of the block's first sample. */
    struct HostPosition
    {
        bool hasPosition = false;
        bool jumped = false;
        juce::int64 firstSample = 0;
    };

    using RawValue = std::atomic<float>*;

    /** 0 and 1 both become 1, so that a seed is never 0. */
    static uint32_t usableSeed (uint32_t seed) noexcept   { return seed <= 1 ? 1u : seed; }

    std::atomic<uint32_t> projectSeed { newProjectSeed() };
    std::atomic<int> projectSeedChanges { 1 };
    juce::AudioProcessorValueTreeState parameterTree;
    juce::MidiKeyboardState keyboardState;
    dv::presets::Manager presetManager;
    UserWavetables userWavetables;
    std::array<EnvelopeFollower, 3> followers;
    dv::TempoTracker tempoTracker;
    dv::hostfollowing::Clock clock;
    HostPosition hostPosition;
    int tempoSource = dv::TempoTracker::internal;
    juce::int64 midiClockTicks = 0;
    double midiClockInterval = 0.0;
    double samplesSinceClockTick = std::numeric_limits<double>::max();

    // The display feed: written by the audio thread once per block, read by the
    // panel's timers; the scope frame alone is consistent as a whole (scopeLock).
    std::array<std::atomic<float>, 7> operatorLevels {};
    std::atomic<bool> displayVoiceActive { false };
    std::atomic<double> displaySinceNoteOn { 0.0 };
    std::atomic<double> displaySinceNoteOff { -1.0 };
    std::atomic<float> displayVelocity { 0.0f };
    std::atomic<float> displayReleaseVelocity { -1.0f };
    std::atomic<float> displayAftertouch { 0.0f };
    std::atomic<float> displaySlide { 0.0f };
    std::array<std::atomic<float>, 4> modEnvelopeLevels {};
    std::array<std::atomic<float>, 7> operatorEnvelopeLevels {};
    std::array<std::atomic<float>, 7> liveControls {};

    dv::JoystickRecorder joystickRecorder;
    // Interface state: the panel writes it on the message thread, and a host may
    // save the state from any thread.
    std::atomic<bool> uiPerform { false };

    std::array<std::atomic<float>, 4> displayLfoValues {};
    std::array<std::atomic<float>, FMVoice::slotCount> liveModulation {};
    std::array<std::atomic<bool>, FMVoice::slotCount> liveModulationActive {};
    std::array<std::atomic<float>, 2> outputLevels {};

    std::atomic<float> uiScale { 1.0f };
    std::atomic<int> uiDrawerTab { 0 };
    std::atomic<int> uiModulationPage { 0 };
    bool keyboardVisible = false;
    dv::MidiLearn midiLearn;
    dv::HostAutomation hostAutomation;
    std::atomic<bool> resetRequested { false };

    bool songLocked = false;
    juce::int64 songLockPosition = 0;
    uint32_t spreadCounter = 0;
    bool wasSongLocked = false;
    std::array<double, 4> lfoLockedRate { -1.0, -1.0, -1.0, -1.0 };
    int seedChangesApplied = -1;
    juce::MidiBuffer midiScratch;
    std::array<Lfo, 4> globalLfos;
    std::array<std::array<RawValue, 5>, 4> lfoParameters {};
    std::array<float, 4> lfoValues {};
    std::array<float, 4> lfoRates {};
    std::array<std::array<RawValue, 7>, 7> tailPointers {};
    RawValue algorithmParameter = nullptr;
    double dcCoefficient = 0.0;
    std::array<double, 4> dcState {};
    std::array<RawValue, 7> operatorLfoTargets {};
    std::array<RawValue, 7> operatorLfoDepths {};
    std::vector<double> beatPositions;
    std::vector<juce::int64> samplePositions;
    juce::AudioBuffer<float> lfoBuffer;
    juce::AudioBuffer<float> followerBuffer;
    ModMatrix modMatrix;
    juce::AudioBuffer<float> controlBuffer;
    std::array<RawValue, 7> controlParameters {};
    std::array<float, 7> controlValues {};
    float controlSmoothing = 0.001f;
    juce::SpinLock scopeLock;
    std::array<float, 512> scopeSamples {};
    std::atomic<int> scopeSequence { 0 };
    int scopeReadSequence = 0;
    std::atomic<float> modWheel { 0.0f };
    MidiExpression midiExpression;
    KovraSynthesiser synthesiser;
    OversampledOutput oversampledOutput;
    std::array<std::unique_ptr<juce::dsp::Oversampling<float>>, 2> oversamplers;
    juce::AudioBuffer<float> hostRateBuffer;
    RawValue qualityParameter = nullptr;
    RawValue mpeParameter = nullptr;
    int preparedBlockSize = 0;

    static constexpr int maxVoices = 23;
    static constexpr int voiceObjects = 46;

    /** Test hook, called after each sub-block's render with the buffer the voices
        rendered into, the span and the oversampling factor in force. */
    std::function<void (juce::AudioBuffer<float>&, int start, int length, int factor)> afterSpanRenderForTest;

    /** Benchmarks switch the display feed off to measure what it costs. */
    bool displayFeedEnabled = true;

private:
    // The audio callback's steps, in the order processBlock runs them.
    void applyChangedSeed();
    void performPendingReset();
    void followTempoAndClock (const juce::MidiBuffer& midi, int numSamples);
    void handleClockMessage (const uint8_t* data, int size);
    void lockToSong (int numSamples);
    int renderSpan (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int start, int numSamples);
    int scanControllers (const juce::MidiBuffer& midi, int start, int numSamples);
    void applyController (const uint8_t* data);
    int cutAtSongJump (int start, int end) const;
    void chooseOversampling (juce::AudioBuffer<float>& buffer, int numSamples);
    void runFollowers (const juce::AudioBuffer<float>& buffer, int start, int end, int numSamples);
    void switchMpe();
    void writePerformanceControls (int start, int end);
    void writeGlobalLfos (int start, int end);
    const juce::MidiBuffer& spanMidi (const juce::MidiBuffer& midi, int start, int end, int numSamples);
    juce::AudioBuffer<float>& renderTarget (juce::AudioBuffer<float>& buffer);
    void finishSpans (int numSamples);
    void bringDown (juce::AudioBuffer<float>& buffer, int numSamples);
    void blockDc (juce::AudioBuffer<float>& buffer, int numSamples);
    void publishDisplayValues (const juce::AudioBuffer<float>& buffer, int numSamples);
    void publishDisplayVoice (const FMVoice& voice);
    void findActiveSlots (std::array<bool, FMVoice::slotCount>& active) const noexcept;
    void publishModulation (FMVoice* displayVoice, FMVoice* firstVoice, int numSamples);
    void publishScope (const FMVoice& voice);
    void publishOutputLevels (const juce::AudioBuffer<float>& buffer, int numSamples);
    bool stereoOutput (const juce::AudioBuffer<float>& buffer) const;

private:
    // State restore steps, in the order setStateInformation runs them.
    void restoreParameters (const std::vector<dv::params::SavedValue>& saved);
    void findRestoredPreset();
    void restoreUserWavetables();
    void restoreMidiMappings();
    void restoreInterfaceState();

    dv::presets::Config presetConfig();
    juce::ValueTree presetExtras() const;
    void applyPresetExtras (const juce::ValueTree& extras);
    static uint32_t newProjectSeed();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KovraProcessor)
};
