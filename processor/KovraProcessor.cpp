/*
 * Builds and configures the instrument's processor. The constructor wires the parameter tree,
 * preset manager, wavetables and synthesiser, caches raw parameter pointers for audio-thread
 * reads, creates the voices and seeds their random streams from the project seed. prepareToPlay
 * sizes every per-block buffer, rebuilds the oversamplers and sets the smoothing and DC-blocker
 * coefficients. Host program calls go to the preset manager, whose extras carry the user
 * wavetables that operators play and the joystick gesture. getTailLengthSeconds estimates the
 * worst carrier closing stage from atomics alone.
 */
#include "KovraProcessor.h"
#include "StateMigrations.h"
#include "../engine/ModulationTables.h"
#include "../engine/RandomStreams.h"
#include "../presets/FactoryPresets.h"

uint32_t KovraProcessor::newProjectSeed()
{
    // The system value goes through usableSeed, so 0 and 1 both become 1 and the result is never
    // 0.
    return usableSeed ((uint32_t) juce::Random::getSystemRandom().nextInt());
}

dv::presets::Config KovraProcessor::presetConfig()
{
    dv::presets::Config config;
    config.folderName = "Kovra FM-1";
    config.extension = ".kovra";
    config.rootTag = "KovraPreset";
    config.version = 2;
    config.categories = { { "init", "Init" }, { "keys", "Keys" }, { "organs", "Organs" },
                          { "basses", "Basses" }, { "leads", "Leads" }, { "pads", "Pads" },
                          { "rhythmic", "Rhythmic" }, { "mallets", "Mallets" }, { "drums", "Drums" },
                          { "winds-strings", "Winds and strings" } };
    // Every parameter id is accepted except quality, mpe and mpeBendRange.
    config.includes = [] (const juce::String& id)
    {
        return id != "quality" && id != "mpe" && id != "mpeBendRange";
    };
    config.saveExtras = [this] { return presetExtras(); };
    config.loadExtras = [this] (const juce::ValueTree& extras) { applyPresetExtras (extras); };
    // Modulation migration runs before the sync-division migration, and only the second is given
    // the saved version number.
    config.migrate = [] (dv::presets::Manager::Values& values, int version)
    {
        migrateLegacyModulation (values);
        migrateLegacySyncDivisions (values, version);
    };
    return config;
}

juce::ValueTree KovraProcessor::presetExtras() const
{
    // Only the tables their operators play travel with a preset.
    const dv::wavetable::LoadedTables& tables = userWavetables;
    const auto& slots = tables.config;
    juce::XmlElement extras (dv::presets::extrasType.toString());

    for (const auto& entry : parameterTree.state.getChildWithName (slots.treeType))
    {
        // Entries whose slot is out of range or that no operator uses are skipped.
        const int slot = userWavetables.slotOf (entry);
        if (! juce::isPositiveAndBelow (slot, slots.slotCount) || ! slots.inUse (parameterTree, slot))
            continue;

        auto* element = extras.createNewChildElement (slots.presetTag);
        // Every property is written as a string attribute, so the entry can be rebuilt from the
        // XML element alone.
        for (int i = 0; i < entry.getNumProperties(); ++i)
        {
            const auto name = entry.getPropertyName (i);
            element->setAttribute (name, entry.getProperty (name).toString());
        }
    }

    // The gesture is appended only when the recorder returns a valid tree.
    auto tree = juce::ValueTree::fromXml (extras);
    if (auto gesture = joystickRecorder.toValueTree(); gesture.isValid())
        tree.appendChild (gesture, nullptr);
    return tree;
}

void KovraProcessor::applyPresetExtras (const juce::ValueTree& extras)
{
    // Slots the extras do not name keep their tables; a preset without a gesture
    // clears the recorder.
    if (extras.isValid())
    {
        const dv::wavetable::LoadedTables& tables = userWavetables;
        const auto& slots = tables.config;

        if (auto xml = extras.createXml())
        {
            for (auto* element : xml->getChildIterator())
            {
                // The tag is matched ignoring case; other children, such as the gesture, are
                // passed over here.
                if (! dv::compat::hasTagNameIgnoringCase (*element, slots.presetTag))
                    continue;

                const auto entry = juce::ValueTree::fromXml (*element);
                const int slot = userWavetables.slotOf (entry);
                dv::wavetable::WavetableFrames frames;

                // A slot is replaced only when it is in range and its frames decode. A malformed
                // entry leaves that slot's table untouched.
                if (juce::isPositiveAndBelow (slot, slots.slotCount) && userWavetables.fromTree (entry, frames))
                    userWavetables.set (slot, frames, true);
            }
        }
    }

    // This runs even when extras is invalid, so the recorder is always handed whatever gesture
    // child is found.
    joystickRecorder.fromValueTree (extras.getChildWithName (dv::JoystickRecorder::treeType));
}

KovraProcessor::KovraProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withInput ("Sidechain", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameterTree (*this, nullptr, "KovraFM1", createParameterLayout()),
      presetManager (dv::compat::withExactDefaults (parameterTree), presetConfig(), getFactoryPresets()),
      userWavetables (parameterTree),
      keyboardVisible (wrapperType == wrapperType_Standalone),
      midiLearn (*this, "Kovra FM-1", parameterTree),
      synthesiser (parameterTree, midiExpression, modWheel, maxVoices)
{
    // The returned tables are discarded; only the call is made here, before any voice exists.
    dv::wavetable::getWavetables();

    // Caches five pointers per global LFO by composed id. For example, n = 2 and f = 1 stores
    // "lfo2rate" at [1][1].
    for (int n = 1; n <= 4; ++n)
    {
        const auto prefix = "lfo" + juce::String (n);
        const char* fields[] { "shape", "rate", "sync", "division", "amount" };
        for (size_t f = 0; f < 5; ++f)
            lfoParameters[(size_t) n - 1][f] = parameterTree.getRawParameterValue (prefix + fields[f]);
    }

    for (int i = 0; i < 3; ++i)
        followers[(size_t) i].attach (parameterTree, i);

    for (int n = 1; n <= 7; ++n)
    {
        const auto prefix = "op" + juce::String (n);
        operatorLfoTargets[(size_t) n - 1] = parameterTree.getRawParameterValue (prefix + "lfoTarget");
        operatorLfoDepths[(size_t) n - 1] = parameterTree.getRawParameterValue (prefix + "lfoDepth");
    }

    modMatrix.attach (parameterTree);
    algorithmParameter = parameterTree.getRawParameterValue ("algorithm");

    // The field order here must match the Field enum in getTailLengthSeconds, which indexes these
    // pointers by it.
    for (int n = 1; n <= 7; ++n)
    {
        const auto prefix = "op" + juce::String (n);
        const char* fields[] { "release", "releaseDiv", "decay", "decayDiv", "envSync", "envMode", "keyRate" };
        for (size_t f = 0; f < 7; ++f)
            tailPointers[(size_t) n - 1][f] = parameterTree.getRawParameterValue (prefix + fields[f]);
    }

    // The index c of each id is also its row in controlBuffer and its slot in controlValues.
    const char* controlIds[] { "joyX", "joyY", "macro1", "macro2", "macro3", "macro4", "fmDepth" };
    for (size_t c = 0; c < 7; ++c)
        controlParameters[c] = parameterTree.getRawParameterValue (controlIds[c]);

    synthesiser.addSound (new FMSound());

    // voiceObjects (46) voice objects are built, while voiceLimit below is set to maxVoices (23).
    for (int v = 0; v < voiceObjects; ++v)
        synthesiser.addVoice (new FMVoice (parameterTree, modMatrix, tempoTracker, lfoBuffer, followerBuffer,
                                           modWheel, oversampledOutput, userWavetables, midiExpression, controlBuffer));

    synthesiser.voiceLimit = maxVoices;
    synthesiser.songLock = &songLocked;
    synthesiser.songLockPosition = &songLockPosition;

    // Must come after the voices are added, because it seeds only the voices the synthesiser
    // already holds.
    applyProjectSeed();

    qualityParameter = parameterTree.getRawParameterValue ("quality");
    midiLearn.setUnassignable ({ "quality" });

    hostAutomation.attach (*this, parameterTree);
    mpeParameter = parameterTree.getRawParameterValue ("mpe");

    // Loads the first preset named "Init", counting factory presets before user files. If none has
    // that name, nothing is loaded.
    const auto presetCount = (int) presetManager.factory.size() + presetManager.userFiles.size();
    for (int i = 0; i < presetCount; ++i)
    {
        if (presetManager.getPresetName (i) == "Init")
        {
            presetManager.loadPreset (i);
            break;
        }
    }
}

KovraProcessor::~KovraProcessor() = default;

const juce::String KovraProcessor::getName() const   { return "Kovra FM-1"; }
bool KovraProcessor::acceptsMidi() const             { return true; }
bool KovraProcessor::producesMidi() const            { return false; }
bool KovraProcessor::isMidiEffect() const            { return false; }
bool KovraProcessor::hasEditor() const               { return true; }

void KovraProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    // A zero or negative maximum still sizes every buffer for one sample.
    const auto samplesPerBlock = juce::jmax (1, maximumBlockSize);

    hostAutomation.sampleCounter = 0;
    applyProjectSeed();

    // Cleared, so that voices rendered before the first block has written
    // these rows (as the tests render the synthesiser directly) hear rest.
    lfoBuffer.setSize (4, samplesPerBlock);
    // Each buffer is cleared right after resizing.
    lfoBuffer.clear();
    followerBuffer.setSize (3, samplesPerBlock);
    followerBuffer.clear();

    for (auto& follower : followers)
        follower.prepare (sampleRate);

    for (auto& lfo : globalLfos)
    {
        lfo.phase = 0.0;
        lfo.redrawHeld();
    }

    controlBuffer.setSize (7, samplesPerBlock);
    controlBuffer.clear();
    // One-pole coefficient for a 20 ms time constant. At 48000 Hz it is 1 - exp(-1/960), about
    // 0.00104 per sample.
    controlSmoothing = (float) (1.0 - std::exp (-1.0 / (0.02 * sampleRate)));
    for (size_t c = 0; c < controlValues.size(); ++c)
        controlValues[c] = controlParameters[c] != nullptr ? controlParameters[c]->load() : 0.0f;

    tempoTracker.setSampleRate (sampleRate);
    samplesSinceClockTick = std::numeric_limits<double>::max();
    clock.prepare (sampleRate);

    // Per-sample position scratch is preallocated to the block size, so the audio thread need not
    // allocate.
    beatPositions.assign ((size_t) samplesPerBlock, 0.0);
    samplePositions.assign ((size_t) samplesPerBlock, 0);

    synthesiser.setCurrentPlaybackSampleRate (sampleRate);
    midiScratch.ensureSize (4096);
    keyboardState.reset();

    prepareOversamplers (samplesPerBlock);

    // One-pole pole for a 5 Hz DC blocker. At 48000 Hz, exp(-2π·5/48000) is about 0.99935.
    dcCoefficient = std::exp (-juce::MathConstants<double>::twoPi * 5.0 / sampleRate);
    dcState.fill (0.0);
}

void KovraProcessor::prepareOversamplers (int samplesPerBlock)
{
    using Oversampling = juce::dsp::Oversampling<float>;

    // Half-band polyphase IIR in the framework's maximum-quality setting: one
    // stage for 2x, two for 4x.
    for (size_t i = 0; i < oversamplers.size(); ++i)
    {
        // The old oversampler is destroyed before its replacement is built.
        oversamplers[i].reset();
        // Two channels, with factor 2^(i+1): i = 0 gives 2x and i = 1 gives 4x.
        oversamplers[i] = std::make_unique<Oversampling> (2, i + 1, Oversampling::filterHalfBandPolyphaseIIR, true, false);
        oversamplers[i]->initProcessing ((size_t) samplesPerBlock);
    }

    // Sized for the 4x factor, the largest built, and resized only when its shape differs.
    if (oversampledOutput.buffer.getNumChannels() != 2 || oversampledOutput.buffer.getNumSamples() != 4 * samplesPerBlock)
        oversampledOutput.buffer.setSize (2, 4 * samplesPerBlock);

    if (hostRateBuffer.getNumChannels() != 2 || hostRateBuffer.getNumSamples() != samplesPerBlock)
        hostRateBuffer.setSize (2, samplesPerBlock);

    preparedBlockSize = samplesPerBlock;
}

void KovraProcessor::releaseResources() {}

void KovraProcessor::reset()
{
    // Only raises a flag with release ordering. No audio state is touched on the calling thread.
    resetRequested.store (true, std::memory_order_release);
}

double KovraProcessor::getTailLengthSeconds() const
{
    // The longest closing stage a carrier could have at worst, plus the time the
    // output filters take to settle; only atomics are read, from any thread.
    // ln(10^(90/20)) / (2 pi x 5 Hz): the time the 5 Hz DC blocker takes to fall by 90 dB.
    constexpr double settling = 0.3298210194957425;
    enum Field { release, releaseDiv, decay, decayDiv, envSync, envMode, keyRate };

    const auto& algorithms = getAlgorithms();
    // The algorithm index is clamped, so an out-of-range parameter still picks a valid algorithm.
    const auto index = juce::jlimit (0, (int) algorithms.size() - 1, (int) algorithmParameter->load());
    const auto& algorithm = algorithms[(size_t) index];
    const auto tempo = (double) tempoTracker.bpm.load();

    double longest = 0.0;
    for (size_t op = 0; op < 7; ++op)
    {
        // Operators that are not carriers in this algorithm cannot extend the audible tail.
        if (algorithm.carrier[op] == 0)
            continue;

        const auto& p = tailPointers[op];
        const auto value = [&p] (Field f) { return (double) p[(size_t) f]->load(); };
        const bool trapezoid = value (envMode) > 0.5;
        // Trapezoid mode uses the decay stage's destination (index 1); otherwise the release
        // stage's destination (index 3) is used.
        const auto destination = modMatrix.opEnvStageDestination[op][trapezoid ? 1 : 3];

        double depthSum = 0.0;
        // Sums the absolute depth of every matrix row routed to that destination. Rows without a
        // pointer there are skipped.
        for (const auto& row : modMatrix.depth)
            if (const auto* d = row[destination])
                depthSum += std::abs ((double) d->load());

        const auto k = value (keyRate);
        // k = 0.2 gives 2^1 = 2. From k = 0.4 upward the factor is capped at 4, and k ≤ 0 gives 1.
        const auto keyFactor = k > 0.0 ? juce::jmin (std::exp2 (5.0 * k), 4.0) : 1.0;
        // The unmodulated stage time; the worst-case modulation factor is applied below.
        const auto stageTime = dv::ModEnvelope::stageTime (value (trapezoid ? decay : release),
                                                           (int) value (trapezoid ? decayDiv : releaseDiv),
                                                           value (envSync) > 0.5, tempo, 0.0);

        // The worst case is 2^(4·depthSum) × keyFactor × stageTime. For example, depthSum 0.5, k
        // 0.2 and a 2 s stage give 4 × 2 × 2 = 16 s.
        longest = juce::jmax (longest, std::exp2 (4.0 * depthSum) * keyFactor * stageTime);
    }

    // The result is capped at one hour, so extreme settings cannot report an unbounded tail.
    return juce::jmin (longest + settling, 3600.0);
}

int KovraProcessor::getNumPrograms()
{
    // VST3 hosts are told there is one program; other formats see the full count, at least 1.
    if (wrapperType == wrapperType_VST3)
        return 1;
    return juce::jmax (1, (int) presetManager.factory.size() + presetManager.userFiles.size());
}

int KovraProcessor::getCurrentProgram()
{
    // A negative current index is reported as 0.
    return juce::jmax (0, presetManager.current);
}

void KovraProcessor::setCurrentProgram (int index)
{
    presetManager.loadPreset (index);
}

const juce::String KovraProcessor::getProgramName (int index)
{
    return presetManager.getPresetName (index);
}

void KovraProcessor::changeProgramName (int, const juce::String&) {}

bool KovraProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // With no output bus the set is empty, so the layout is rejected.
    const auto output = layouts.outputBuses.isEmpty() ? juce::AudioChannelSet() : layouts.outputBuses.getReference (0);
    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    for (const auto& input : layouts.inputBuses)
        if (input.size() > 0 && input != juce::AudioChannelSet::mono() && input != juce::AudioChannelSet::stereo())
            return false;

    return true;
}

void KovraProcessor::hostParameterPoints (juce::AudioProcessorParameter& parameter,
                                          const dv::hostautomation::TimedPoint* points, int count)
{
    hostAutomation.add (parameter, points, count);
}

void KovraProcessor::applyProjectSeed()
{
    // The change count is stored before the seed is loaded.
    seedChangesApplied = projectSeedChanges.load();
    const auto s = projectSeed.load (std::memory_order_acquire);

    for (int v = 0; v < synthesiser.getNumVoices(); ++v)
    {
        auto* voice = dynamic_cast<FMVoice*> (synthesiser.getVoice (v));
        if (voice == nullptr)
            continue;

        voice->spreadSlot = &spreadCounter;
        voice->songLock = &songLocked;
        voice->songLockPosition = &songLockPosition;
        // Every voice gets the same voiceSeed, while operator streams differ by voice index v and
        // operator j.
        voice->voiceSeed = mixSeed (s, 19975);
        const auto operatorStreams = mixSeed (s, 28672 + (uint32_t) v);
        for (uint32_t j = 0; j < 7; ++j)
            voice->operators[j].lfo.generator = mixSeed (operatorStreams, j);
    }

    // The global LFO salts 20976 + i match the ones placeAtSong uses for each LFO's seed.
    for (uint32_t i = 0; i < 4; ++i)
        globalLfos[i].generator = mixSeed (s, 20976 + i);
}

void KovraProcessor::placeAtSong (juce::int64)
{
    // The position argument is unused; every song placement resets the same state.
    spreadCounter = 0;

    for (size_t i = 0; i < globalLfos.size(); ++i)
    {
        auto& lfo = globalLfos[i];
        lfo.seeded = true;
        lfo.seed = mixSeed (projectSeed.load (std::memory_order_acquire), 20976 + (uint32_t) i);
        lfo.cycle = 0;
        lfo.redrawHeld();
        // Set to -2, a value distinct from the -1 these entries start with.
        lfoLockedRate[i] = -2.0;
    }
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The plugin wrapper calls this to create each instance and owns the returned processor.
    return new KovraProcessor();
}
