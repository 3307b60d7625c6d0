// Times the preset store on full presets: writing one, reading and applying one,
// reading a file without applying it, and listing a folder of many; then files
// flooded with parameters nobody has (50,000 of them, and as many as fill 30 MB),
// loaded as presets and restored as a state, with the report lines each writes.
// Works in a temporary home folder of its own and removes it at the end.
#include "BenchSupport.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <algorithm>
#include <sstream>

using bench::millisecondsPerRun;

namespace
{
    /** One PARAM element for a parameter that does not exist. */
    juce::String unknownParam (int i)
    {
        return "<PARAM id=\"unknown" + juce::String (i).paddedLeft ('0', 7) + "\" value=\"0.5\" host=\"0.5\"/>\r\n";
    }

    /** Counts the report lines written while it lives, and keeps them off the terminal. */
    struct CountedReports
    {
        CountedReports() : old (std::cerr.rdbuf (text.rdbuf())) {}
        ~CountedReports() { std::cerr.rdbuf (old); }

        int lines() const
        {
            const auto s = text.str();
            return (int) std::count (s.begin(), s.end(), '\n');
        }

        std::ostringstream text;
        std::streambuf* old;
    };

    /** Writes a preset of unknown parameters: `count` of them, or as many as fill
        `bytes` when count is 0; each with a fourth attribute of `padding` bytes.
        Returns the number written. */
    int writeFlood (const juce::File& file, int count, juce::int64 bytes, int padding = 0)
    {
        file.deleteFile();
        juce::FileOutputStream out (file);
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<KovraPreset version=\"2\" category=\"pads\">\r\n";
        const auto pad = padding > 0 ? " pad=\"" + juce::String::repeatedString ("x", padding) + "\"/>" : juce::String ("/>");
        int written = 0;
        while (count > 0 ? written < count : out.getPosition() + 64 < bytes)
            out << unknownParam (written++).replace ("/>", pad);
        out << "</KovraPreset>\r\n";
        return written;
    }
}

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;

    auto path = juce::File::getSpecialLocation (juce::File::tempDirectory)
                    .getChildFile ("kovra-bench-XXXXXX").getFullPathName().toStdString();
    if (mkdtemp (path.data()) == nullptr)
        return 1;
    const juce::File home (path);
    setenv ("HOME", path.c_str(), 1);

    {
        KovraProcessor processor;
        auto& store = processor.presetManager;
        juce::Random random (7);
        for (auto* p : processor.getParameters())
            p->setValueNotifyingHost (random.nextFloat());

        const auto save = millisecondsPerRun (20, [&] { store.savePreset ("Bench", "pads"); });
        const auto file = store.fileForName ("Bench");
        const auto index = store.current;
        const auto load = millisecondsPerRun (20, [&] { store.loadPreset (index); });
        const auto read = millisecondsPerRun (20, [&]
        {
            juce::String problem;
            auto xml = dv::presets::PresetFile::read (file, false, problem);
        });

        constexpr int files = 500;
        for (int i = 0; i < files; ++i)
            file.copyFileTo (file.getSiblingFile ("Copy " + juce::String (i) + ".kovra"));
        const auto list = millisecondsPerRun (5, [&] { store.refreshUserPresets(); });

        std::printf ("full preset file (%d values):        %8lld bytes\n", (int) processor.getParameters().size() - 3, (long long) file.getSize());
        std::printf ("save one preset:                       %8.2f ms\n", save);
        std::printf ("load one user preset (read + apply):   %8.2f ms\n", load);
        std::printf ("read and check one file, no apply:     %8.2f ms\n", read);
        std::printf ("list a folder of %d full presets:     %8.2f ms\n", files + 1, list);

        for (const auto& listed : store.userFiles)
            listed.deleteFile();

        // Floods: one load each, timed as the player would wait for it.
        // The last: as many elements and attributes as the reader takes, padded to 30 MB.
        struct Flood { const char* name; int count; juce::int64 bytes; int padding; };
        for (const auto& flood : { Flood { "Flood 50000", 50000, 0, 0 }, Flood { "Flood 30 MB", 0, 30 * 1000 * 1000, 0 },
                                   Flood { "Flood Largest", dv::presets::PresetFile::maxElements - 1, 0, 400 } })
        {
            const auto floodFile = store.getUserPresetFolder().getChildFile (juce::String (flood.name) + ".kovra");
            const auto count = writeFlood (floodFile, flood.count, flood.bytes, flood.padding);
            store.refreshUserPresets();
            const auto floodIndex = (int) store.factory.size() + store.userFiles.indexOf (floodFile);

            CountedReports reports;
            const auto cpuBefore = std::clock();
            const auto ms = millisecondsPerRun (1, [&] { store.loadPreset (floodIndex); });
            const auto cpu = 1000.0 * (double) (std::clock() - cpuBefore) / CLOCKS_PER_SEC;
            const auto lines = reports.lines();
            std::printf ("load a preset of %7d unknown IDs (%5.1f MB): %8.2f ms (%.0f ms of CPU), %d report lines%s\n", count,
                         (double) floodFile.getSize() / 1.0e6, ms, cpu, lines, store.current == floodIndex ? "" : " (refused)");
        }

        // The same 50,000 unknown IDs in a saved state.
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
        for (int i = 0; i < 50000; ++i)
        {
            // In front: appending walks the whole list of children each time.
            auto* element = new juce::XmlElement ("PARAM");
            element->setAttribute ("id", "unknown" + juce::String (i));
            element->setAttribute ("value", 0.5);
            xml->prependChildElement (element);
        }
        juce::MemoryBlock flooded;
        juce::AudioProcessor::copyXmlToBinary (*xml, flooded);
        CountedReports reports;
        const auto cpuBefore = std::clock();
        const auto restore = millisecondsPerRun (1, [&] { processor.setStateInformation (flooded.getData(), (int) flooded.getSize()); });
        const auto cpu = 1000.0 * (double) (std::clock() - cpuBefore) / CLOCKS_PER_SEC;
        const auto restoreLines = reports.lines();
        std::printf ("restore a state of 50000 unknown IDs:  %8.2f ms (%.0f ms of CPU), %d report lines\n", restore, cpu, restoreLines);
    }

    home.deleteRecursively();
    return 0;
}
