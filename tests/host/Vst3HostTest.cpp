// Loads the built VST3 plug-in through the framework's VST3 hosting, as a host
// does, and checks what a host sees of it: its name, programs, tail and buses,
// finite sound, and no heap allocation or free on the thread that calls
// processBlock once the first two blocks after a preparation have run.
//
// The counters (AllocationInterposer) replace operator new and delete and the
// C library's allocation functions for the whole program. The program is
// linked with -rdynamic, so the plug-in, loaded later, binds to these
// replacements as well. The plug-in's own binary is the watched code, which
// tells the plug-in's calls from those of the host around it.

#include <gtest/gtest.h>
#include "AllocationInterposer.h"
#include <juce_audio_processors/juce_audio_processors.h>

#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>
#undef JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY

#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <link.h>
#include <mutex>
#include <thread>

namespace
{
    juce::String pluginBinaryPath;
    using interposer::Counts;
    using interposer::countDuring;

    /** Finds where the plug-in's binary was loaded. */
    bool findPluginInMemory()
    {
        struct Search { std::string name; std::uintptr_t begin = 0, end = 0; } search { pluginBinaryPath.toStdString() };

        dl_iterate_phdr ([] (dl_phdr_info* info, size_t, void* data)
        {
            auto& s = *static_cast<Search*> (data);
            if (info->dlpi_name == nullptr || s.name != info->dlpi_name)
                return 0;

            for (int i = 0; i < info->dlpi_phnum; ++i)
            {
                const auto& header = info->dlpi_phdr[i];
                if (header.p_type != PT_LOAD)
                    continue;
                const auto start = (std::uintptr_t) (info->dlpi_addr + header.p_vaddr);
                s.begin = s.begin == 0 ? start : std::min (s.begin, start);
                s.end = std::max (s.end, start + (std::uintptr_t) header.p_memsz);
            }
            return 1;
        }, &search);

        interposer::watchCode (search.begin, search.end);
        return search.end > search.begin;
    }

    //==========================================================================
    /** The host's audio thread: runs one job at a time while the message thread waits. */
    class AudioThread
    {
    public:
        AudioThread() : thread ([this] { loop(); }) {}

        ~AudioThread()
        {
            {
                const std::lock_guard<std::mutex> guard (mutex);
                quit = true;
            }
            wake.notify_all();
            thread.join();
        }

        void run (std::function<void()> job)
        {
            std::unique_lock<std::mutex> guard (mutex);
            pending = std::move (job);
            wake.notify_all();
            wake.wait (guard, [this] { return pending == nullptr; });
        }

    private:
        void loop()
        {
            std::unique_lock<std::mutex> guard (mutex);
            for (;;)
            {
                wake.wait (guard, [this] { return quit || pending != nullptr; });
                if (quit)
                    return;
                guard.unlock();
                pending();
                guard.lock();
                pending = nullptr;
                wake.notify_all();
            }
        }

        std::mutex mutex;
        std::condition_variable wake;
        std::function<void()> pending;
        bool quit = false;
        std::thread thread;
    };

    /** A transport playing on at 120 BPM in 4/4. */
    struct Transport : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setIsPlaying (true);
            info.setBpm (120.0);
            info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
            info.setTimeInSamples (time);
            info.setPpqPosition ((double) time / rate * 2.0);
            return info;
        }

        juce::int64 time = 0;
        double rate = 44100.0;
    };

    //==========================================================================
    /** The plug-in, loaded from its bundle by the framework's VST3 hosting. */
    struct HostedPlugin
    {
        HostedPlugin()
        {
            bundle = juce::File (pluginBinaryPath).getParentDirectory().getParentDirectory().getParentDirectory();

            juce::OwnedArray<juce::PluginDescription> types;
            format.findAllTypesForFile (types, bundle.getFullPathName());
            if (types.size() != 1)
            {
                error = "the bundle holds " + juce::String (types.size()) + " plug-ins";
                return;
            }
            description = *types[0];
            instance = format.createInstanceFromDescription (description, 44100.0, 512, error);
        }

        juce::AudioProcessorParameter* parameterNamed (const juce::String& name) const
        {
            for (auto* parameter : instance->getParameters())
                if (parameter->getName (128) == name)
                    return parameter;
            return nullptr;
        }

        /** Enables or disables the side-chain input; the plug-in must not be prepared. */
        bool setSidechain (bool enabled)
        {
            auto layout = instance->getBusesLayout();
            layout.inputBuses.getReference (1) = enabled ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::disabled();
            return instance->setBusesLayout (layout);
        }

        juce::VST3PluginFormat format;
        juce::File bundle;
        juce::PluginDescription description;
        std::unique_ptr<juce::AudioPluginInstance> instance;
        juce::String error;
    };

    std::unique_ptr<HostedPlugin> hosted;
    std::unique_ptr<AudioThread> audioThread;

    /** Holds one of the hosted plug-in's VST3 interfaces and releases it. */
    template <typename Interface>
    struct Vst3Interface
    {
        explicit Vst3Interface (juce::AudioPluginInstance& plugin)
        {
            struct Visitor : juce::ExtensionsVisitor
            {
                void visitVST3Client (const VST3Client& client) override   { component = client.getIComponentPtr(); }
                Steinberg::Vst::IComponent* component = nullptr;
            } visitor;

            plugin.getExtensions (visitor);
            if (visitor.component != nullptr)
                visitor.component->queryInterface (Interface::iid, (void**) &pointer);
        }

        ~Vst3Interface()  { if (pointer != nullptr) pointer->release(); }

        Interface* pointer = nullptr;
    };

    juce::String toString (const Steinberg::Vst::String128 text)
    {
        return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text)));
    }

    //==========================================================================
    /** What a host does to the plug-in in one prepared stretch: audio in, 23 notes,
        controllers, pressure and pitch bend, and parameter changes in every block. */
    struct Session
    {
        double rate = 44100.0;
        int maxBlock = 512;
        bool sidechain = true;

        static constexpr int numBlocks = 18;

        std::vector<Counts> blocks;
        bool finite = true;
        double energy = 0.0;

        std::string name() const
        {
            return std::to_string ((int) rate) + " Hz, blocks of up to " + std::to_string (maxBlock)
                 + ", side-chain " + (sidechain ? "enabled" : "disabled");
        }

        /** The block sizes a host hands over vary; none exceeds the prepared size. */
        int blockSize (int block) const   { return block % 2 == 0 ? maxBlock : juce::jmax (64, maxBlock * 3 / 4 + 1); }

        /** The framework's host passes notes and polyphonic pressure to the plug-in as
            events, and controllers, pitch bend and channel pressure as the plug-in's
            MIDI-mapped parameters, which the plug-in's wrapper turns back into MIDI. */
        static void addMidi (juce::MidiBuffer& midi, int block, int n)
        {
            using M = juce::MidiMessage;
            const auto at = [n] (int numerator, int denominator) { return (n - 1) * numerator / denominator; };

            if (block < 2)
            {
                // The first two blocks touch every path once, and the first is as busy as
                // any later one: the host's own event list grows to its size there.
                const int notes = block == 0 ? 23 : 1;
                for (int i = 0; i < notes; ++i)
                {
                    midi.addEvent (M::noteOn (1, 37 + 2 * i, (juce::uint8) 90), at (i, 44));
                    midi.addEvent (M::noteOff (1, 37 + 2 * i), at (i + 22, 44));
                }
            }
            else if (block <= 4)
            {
                // 23 notes start over three blocks, at the block's first sample, inside it and at its last.
                for (int i = block - 2; i < 23; i += 3)
                    midi.addEvent (M::noteOn (1, 36 + 2 * i, (juce::uint8) (60 + 2 * i)), at (i / 3, 7));
            }
            else if (block == 12)
            {
                for (int i = 0; i < 23; ++i)
                    midi.addEvent (M::noteOff (1, 36 + 2 * i, (juce::uint8) 64), at (i, 22));
            }

            if (block == 10 || block == 14)
                midi.addEvent (M::controllerEvent (1, 64, block == 10 ? 127 : 0), 0);

            midi.addEvent (M::aftertouchChange (1, 36, (block * 7) % 128), at (1, 4));
            midi.addEvent (M::pitchWheel (1, (8192 + block * 900) % 16384), at (1, 3));
            midi.addEvent (M::controllerEvent (1, 1, (block * 11) % 128), at (1, 2));
            midi.addEvent (M::controllerEvent (1, 74, (block * 5) % 128), at (3, 5));
            midi.addEvent (M::channelPressureChange (1, (block * 13) % 128), at (2, 3));
        }

        void run (juce::AudioPluginInstance& plugin, const std::vector<juce::AudioProcessorParameter*>& automated)
        {
            Transport transport;
            transport.rate = rate;
            plugin.setPlayHead (&transport);
            plugin.prepareToPlay (rate, maxBlock);

            const auto inputs = plugin.getTotalNumInputChannels(), outputs = plugin.getTotalNumOutputChannels();
            juce::AudioBuffer<float> buffer (juce::jmax (inputs, outputs), maxBlock);
            juce::MidiBuffer midi;
            midi.ensureSize (4096);   // hosts hand over a buffer with room reserved
            blocks.assign ((size_t) numBlocks, {});

            audioThread->run ([&]
            {
                for (int block = 0; block < numBlocks; ++block)
                {
                    const auto n = blockSize (block);
                    buffer.setSize (buffer.getNumChannels(), n, false, false, true);
                    for (int c = 0; c < inputs; ++c)
                        for (int i = 0; i < n; ++i)
                            buffer.setSample (c, i, 0.25f * std::sin ((float) (transport.time + i) * (0.03f + 0.01f * (float) c)));

                    midi.clear();
                    addMidi (midi, block, n);

                    // The host's automation: the framework's host sends each changed
                    // parameter's latest value with the next block, at its first sample.
                    for (size_t k = 0; k < automated.size(); ++k)
                        automated[k]->setValue (0.5f + 0.4f * std::sin (0.7f * (float) block + (float) k));

                    blocks[(size_t) block] = countDuring ([&] { plugin.processBlock (buffer, midi); });

                    for (int c = 0; c < outputs; ++c)
                        for (int i = 0; i < n; ++i)
                        {
                            const auto x = buffer.getSample (c, i);
                            finite = finite && std::isfinite (x);
                            energy += (double) x * x;
                        }
                    transport.time += n;
                }
            });

            plugin.releaseResources();
            plugin.setPlayHead (nullptr);
        }
    };
}

//==============================================================================
class Vst3Host : public ::testing::Test
{
public:
    static void SetUpTestSuite()
    {
        hosted = std::make_unique<HostedPlugin>();
        audioThread = std::make_unique<AudioThread>();
    }

    static void TearDownTestSuite()
    {
        audioThread.reset();
        hosted.reset();
    }

protected:
    void SetUp() override
    {
        ASSERT_NE (hosted->instance, nullptr) << "loading " << hosted->bundle.getFullPathName() << ": " << hosted->error;
        ASSERT_TRUE (findPluginInMemory()) << pluginBinaryPath << " is not among the loaded binaries";
        ASSERT_TRUE (hosted->setSidechain (true));
    }
};

TEST_F (Vst3Host, ReportsItsNameProgramTailAndBuses)
{
    auto& plugin = *hosted->instance;
    EXPECT_EQ (plugin.getName(), "Kovra FM-1");
    EXPECT_EQ (hosted->description.manufacturerName, "Drelvane");
    EXPECT_TRUE (hosted->description.isInstrument);
    EXPECT_TRUE (plugin.acceptsMidi());
    EXPECT_FALSE (plugin.producesMidi());

    // One program: the plug-in offers a program list holding a single program.
    // (The framework's host lists programs only for a plug-in with a program
    // parameter, which a one-program plug-in does not publish: it shows none.)
    Vst3Interface<Steinberg::Vst::IUnitInfo> units (plugin);
    ASSERT_NE (units.pointer, nullptr);
    ASSERT_EQ (units.pointer->getProgramListCount(), 1);
    Steinberg::Vst::ProgramListInfo list {};
    ASSERT_EQ (units.pointer->getProgramListInfo (0, list), Steinberg::kResultOk);
    EXPECT_EQ (list.programCount, 1);
    Steinberg::Vst::String128 programName {};
    EXPECT_EQ (units.pointer->getProgramName (list.id, 0, programName), Steinberg::kResultOk);
    EXPECT_EQ (plugin.getCurrentProgram(), 0);

    // Buses: stereo main and side-chain inputs and a stereo output, all on by default.
    struct ExpectedBus { bool input; int index; const char* name; Steinberg::Vst::BusType type; };
    const ExpectedBus buses[] { { true, 0, "Input", Steinberg::Vst::kMain },
                                { true, 1, "Sidechain", Steinberg::Vst::kAux },
                                { false, 0, "Output", Steinberg::Vst::kMain } };
    ASSERT_EQ (plugin.getBusCount (true), 2);
    ASSERT_EQ (plugin.getBusCount (false), 1);
    Vst3Interface<Steinberg::Vst::IComponent> component (plugin);
    ASSERT_NE (component.pointer, nullptr);
    EXPECT_EQ (component.pointer->getBusCount (Steinberg::Vst::kEvent, Steinberg::Vst::kInput), 1);
    EXPECT_EQ (component.pointer->getBusCount (Steinberg::Vst::kEvent, Steinberg::Vst::kOutput), 0);

    for (const auto& expected : buses)
    {
        const auto* bus = plugin.getBus (expected.input, expected.index);
        ASSERT_NE (bus, nullptr) << expected.name;
        EXPECT_EQ (bus->getName(), expected.name);
        EXPECT_TRUE (bus->getDefaultLayout() == juce::AudioChannelSet::stereo())
            << expected.name << " is " << bus->getDefaultLayout().getDescription();

        Steinberg::Vst::BusInfo info {};
        ASSERT_EQ (component.pointer->getBusInfo (Steinberg::Vst::kAudio, expected.input ? Steinberg::Vst::kInput : Steinberg::Vst::kOutput,
                                                  expected.index, info), Steinberg::kResultOk) << expected.name;
        EXPECT_EQ (toString (info.name), expected.name);
        EXPECT_EQ (info.channelCount, 2) << expected.name;
        EXPECT_EQ (info.busType, expected.type) << expected.name;
        EXPECT_NE (info.flags & Steinberg::Vst::BusInfo::kDefaultActive, 0u) << expected.name;
    }

    // The tail, in whole samples at each rate: the same length in seconds, and at
    // least the time the output filter takes to settle.
    std::vector<double> tails;
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        plugin.prepareToPlay (rate, 512);
        const auto tail = plugin.getTailLengthSeconds();
        plugin.releaseResources();

        EXPECT_TRUE (std::isfinite (tail)) << rate;
        EXPECT_GT (tail, 0.3298) << rate;
        EXPECT_LE (tail, 3600.0) << rate;
        EXPECT_NEAR (tail * rate, std::round (tail * rate), 1.0e-6) << rate;
        if (! tails.empty())
        {
            EXPECT_NEAR (tail, tails.front(), 1.0 / 44100.0 + 1.0 / rate) << rate;
        }
        tails.push_back (tail);
    }
}

TEST_F (Vst3Host, CountersSeeThePlugInsOwnAllocations)
{
    void* volatile kept = nullptr;
    const auto own = countDuring ([&] { kept = new int (1); delete static_cast<int*> (kept); kept = std::malloc (16); std::free (kept); });
    EXPECT_EQ (own.allocations, 2);
    EXPECT_EQ (own.frees, 2);
    EXPECT_EQ (own.watchedAllocations, 0);

    // Preparing builds the plug-in's buffers: its own code allocates, and the counters see it.
    const auto preparing = countDuring ([] { hosted->instance->prepareToPlay (48000.0, 512); });
    hosted->instance->releaseResources();
    EXPECT_GT (preparing.watchedAllocations, 0) << preparing.describe();
    EXPECT_GT (preparing.watchedFrees, 0) << preparing.describe();
}

TEST_F (Vst3Host, ProcessBlockAllocatesNothingAfterTheSecondBlock)
{
    std::vector<juce::AudioProcessorParameter*> automated;
    for (auto* name : { "Gain", "FM Depth", "Feedback (Op 7)", "Macro 1", "Joystick X", "Joystick Y",
                        "Spread", "Op 1 Level", "Op 2 Ratio", "Op 3 Position", "Algorithm" })
    {
        auto* parameter = hosted->parameterNamed (name);
        ASSERT_NE (parameter, nullptr) << "the host finds no parameter named " << name;
        automated.push_back (parameter);
    }

    for (bool sidechain : { true, false })
    {
        ASSERT_TRUE (hosted->setSidechain (sidechain));
        ASSERT_EQ (hosted->instance->getTotalNumInputChannels(), sidechain ? 4 : 2);

        for (double rate : { 44100.0, 48000.0, 96000.0 })
            for (int maxBlock : { 64, 128, 256, 512, 1024 })
            {
                Session session;
                session.rate = rate;
                session.maxBlock = maxBlock;
                session.sidechain = sidechain;
                session.run (*hosted->instance, automated);

                int dirty = 0, first = -1;
                for (int b = Session::numBlocks - 1; b >= 2; --b)
                {
                    if (session.blocks[(size_t) b].clean())
                        continue;
                    ++dirty;
                    first = b;
                }

                EXPECT_EQ (dirty, 0) << session.name() << ": " << dirty << " of " << Session::numBlocks - 2
                                     << " blocks after the second allocate; block " << first << " makes "
                                     << (first >= 0 ? session.blocks[(size_t) first].describe() : std::string());
                EXPECT_TRUE (session.finite) << session.name();
                EXPECT_GT (session.energy, 0.0) << session.name() << ": the notes sound";
            }
    }
}

TEST_F (Vst3Host, HostParameterChangesReachThePlugIn)
{
    // The host turns the gain down and up again between blocks while a chord holds.
    auto* gain = hosted->parameterNamed ("Gain");
    ASSERT_NE (gain, nullptr);
    auto& plugin = *hosted->instance;
    plugin.prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> buffer (4, 512);
    juce::MidiBuffer midi;
    double levels[3] {};

    audioThread->run ([&]
    {
        for (int block = 0; block < 90; ++block)
        {
            const auto phase = block / 30;
            gain->setValue (phase == 1 ? 0.0f : 1.0f);
            buffer.clear();
            midi.clear();
            if (block == 0)
                for (int note : { 48, 55, 60, 64, 67, 72 })
                    midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
            plugin.processBlock (buffer, midi);
            if (block % 30 >= 20)
                levels[phase] += buffer.getRMSLevel (0, 0, 512);
        }

        midi.clear();
        for (int note : { 48, 55, 60, 64, 67, 72 })
            midi.addEvent (juce::MidiMessage::noteOff (1, note), 0);
        plugin.processBlock (buffer, midi);
    });
    plugin.releaseResources();

    ASSERT_GT (levels[0], 0.0);
    ASSERT_GT (levels[2], 0.0);
    EXPECT_LT (juce::Decibels::gainToDecibels (levels[1] / levels[0]), -30.0);
    EXPECT_LT (juce::Decibels::gainToDecibels (levels[1] / levels[2]), -30.0);
}

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;
    ::testing::InitGoogleTest (&argc, argv);
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: %s <the plug-in's binary inside its .vst3 bundle>\n", argv[0]);
        return 2;
    }
    pluginBinaryPath = juce::File (argv[1]).getFullPathName();
    return RUN_ALL_TESTS();
}
