// What the editor costs while the instrument plays: the time to open it as a host
// does, and the message thread's share of one core on the Perform page and on each
// drawer in each theme, with 8 notes sounding on an audio thread at real-time pace.
// Run it under an X server (xvfb-run -a); the optional arguments are the seconds
// measured per page (default 10) and "perform" to measure the Perform page alone
// (for a profiler).
#include "BenchSupport.h"
#include <editor/KovraEditor.h>
#include <editor/KovraPanel.h>

#include <atomic>
#include <cstdio>
#include <dlfcn.h>
#include <thread>
#include <time.h>

namespace juce
{
    // The framework's own step of its message loop.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
    /** A window on a bare X server raises an error that would end the process; a
        host's own handler ignores it, and so does this one. */
    void ignoreXErrors()
    {
        if (auto* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL))
        {
            using Handler = int (*) (void*, void*);
            if (auto* set = reinterpret_cast<Handler (*) (Handler)> (dlsym (x11, "XSetErrorHandler")))
                set ([] (void*, void*) { return 0; });
        }
    }

    double threadSeconds()
    {
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
    }

    double now()
    {
        return std::chrono::duration<double> (std::chrono::steady_clock::now().time_since_epoch()).count();
    }

    /** Runs the message loop as an application does for a while and returns the
        share of one core the message thread spent. */
    double messageThreadShare (double seconds)
    {
        const auto cpuStart = threadSeconds(), start = now();
        while (now() - start < seconds)
            juce::dispatchNextMessageOnSystemQueue (false);
        return (threadSeconds() - cpuStart) / (now() - start);
    }

    /** Plays 8 held notes through processBlock at the pace of a 48 kHz device with
        256-sample blocks, and keeps the audio thread's own CPU time. */
    struct AudioThread
    {
        explicit AudioThread (KovraProcessor& p) : processor (p)
        {
            processor.prepareToPlay (sampleRate, blockSize);
            thread = std::thread ([this] { run(); });
        }

        ~AudioThread()
        {
            finish();
            processor.releaseResources();
        }

        /** Stops the thread and returns its share of one core. */
        double finish()
        {
            stop = true;
            if (thread.joinable())
                thread.join();
            return share;
        }

        void run()
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            for (int n = 0; n < 8; ++n)
                midi.addEvent (juce::MidiMessage::noteOn (1, 48 + 3 * n, 0.8f), n);

            const auto period = std::chrono::duration<double> (blockSize / sampleRate);
            auto next = std::chrono::steady_clock::now();
            const auto cpuStart = threadSeconds(), start = now();
            while (! stop)
            {
                buffer.clear();
                processor.processBlock (buffer, midi);
                midi.clear();
                next += std::chrono::duration_cast<std::chrono::steady_clock::duration> (period);
                std::this_thread::sleep_until (next);
            }
            share = (threadSeconds() - cpuStart) / (now() - start);
        }

        static constexpr double sampleRate = 48000.0;
        static constexpr int blockSize = 256;
        KovraProcessor& processor;
        std::atomic<bool> stop { false };
        double share = 0.0;
        std::thread thread;
    };

    /** The rings' polling switched off everywhere under a component. */
    void stopRings (juce::Component& root)
    {
        for (auto* child : root.getChildren())
        {
            if (auto* knob = dynamic_cast<ui::LabelledKnob*> (child))
                knob->knob.tracker.setSource ({});
            else if (auto* fader = dynamic_cast<ui::Fader*> (child))
                fader->tracker.setSource ({});
            else
                stopRings (*child);
        }
    }

    const char* const pageNames[] { "OPERATORS", "OP ENVS", "LFOS", "ENVELOPES", "FOLLOWERS", "VOICE" };
}

int main (int argc, char** argv)
{
    const auto seconds = argc > 1 ? juce::jmax (0.5, std::atof (argv[1])) : 10.0;
    const auto performOnly = argc > 2 && juce::String (argv[2]) == "perform";
    ignoreXErrors();
    juce::ScopedJuceInitialiser_GUI juce;

    // A home of its own, so that the settings the bench writes are thrown away.
    const auto home = juce::File::createTempFile ("editor-bench");
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    KovraProcessor processor;
    AudioThread audio (processor);

    std::printf ("message thread's share of one core over %.1f s per page, 8 notes playing\n", seconds);
    for (auto theme : { ui::ThemeName::Night, ui::ThemeName::Panel, ui::ThemeName::Vintage })
    {
        ui::saveTheme (KovraEditor::settingsName, theme);

        // Opened as a host opens it: built, then shown in a window of its own.
        const auto openStart = now();
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        const auto built = now();
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);
        const auto shown = now();
        auto& panel = *static_cast<KovraEditor&> (*editor).getPanel();

        std::printf ("\n%s: editor built in %.1f ms, on screen in %.1f ms\n", KovraPanel::themeButtonText (theme).toRawUTF8(),
                     (built - openStart) * 1000.0, (shown - openStart) * 1000.0);

        panel.showPerform (true);
        std::printf ("  %-10s %5.2f %%\n", "PERFORM", 100.0 * messageThreadShare (seconds));

        // What its parts cost: the page without the scope's trace, then without the joystick too.
        auto& display = *panel.performPage.display;
        for (auto* child : display.getChildren())
            child->setVisible (false);
        std::printf ("  %-10s %5.2f %% (scope hidden)\n", "PERFORM", 100.0 * messageThreadShare (seconds));
        panel.performPage.joystick.setVisible (false);
        std::printf ("  %-10s %5.2f %% (scope and joystick hidden)\n", "PERFORM", 100.0 * messageThreadShare (seconds));
        panel.showPerform (false);
        if (performOnly)
            continue;

        for (int tab = 0; tab < KovraPanel::numTabs; ++tab)
        {
            panel.setDrawerTab (tab);
            std::printf ("  %-10s %5.2f %%\n", pageNames[tab], 100.0 * messageThreadShare (seconds));
        }

        // What the rings' polling and the board area add, on the first drawer.
        panel.setDrawerTab (0);
        stopRings (panel);
        std::printf ("  %-10s %5.2f %% (rings not polled)\n", pageNames[0], 100.0 * messageThreadShare (seconds));
        panel.patchBay.setVisible (false);
        std::printf ("  %-10s %5.2f %% (rings not polled, board area hidden)\n", pageNames[0], 100.0 * messageThreadShare (seconds));

        editor.reset();
        std::fflush (stdout);
    }

    std::printf ("\naudio thread, 8 notes: %.1f %% of one core\n", 100.0 * audio.finish());
    home.deleteRecursively();
    return 0;
}
