// Times the preset store on full presets: writing one, reading and applying one,
// reading a file without applying it, and listing a folder of many. Works in a
// temporary home folder of its own and removes it at the end.
#include "BenchSupport.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

using bench::millisecondsPerRun;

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
    }

    home.deleteRecursively();
    return 0;
}
