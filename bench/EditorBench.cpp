// What the editor costs while the instrument plays: the time to open it as a host
// does, and the message thread's share of one core on the Perform page and on each
// drawer in each theme, and with the editor open but its window hidden (as a host
// closes a plug-in's window), with 8 notes sounding on an audio thread at real-time pace.
// Run it under an X server (xvfb-run -a); the optional arguments are the seconds
// measured per page (default 10) and "perform" or "hidden" to measure the Perform
// page or the hidden window alone (for a profiler).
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

    /** A host's window, made with the window system's own calls on a connection of
        its own, as a host makes it: the framework knows nothing of it. */
    struct HostWindow
    {
        HostWindow()
        {
            x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);
            if (x11 == nullptr)
                return;

            display = call<void* (*) (const char*)> ("XOpenDisplay") (nullptr);
            if (display == nullptr)
                return;

            const auto root = call<unsigned long (*) (void*)> ("XDefaultRootWindow") (display);
            window = call<unsigned long (*) (void*, unsigned long, int, int, unsigned, unsigned, unsigned, unsigned long, unsigned long)>
                         ("XCreateSimpleWindow") (display, root, 0, 0, 1368, 978, 0, 0, 0);
            show (true);
        }

        ~HostWindow()
        {
            if (window != 0)
                call<int (*) (void*, unsigned long)> ("XDestroyWindow") (display, window);
            if (display != nullptr)
                call<int (*) (void*)> ("XCloseDisplay") (display);
        }

        /** Maps or unmaps the window, as a host shows or hides a plug-in's window. */
        void show (bool shown)
        {
            if (window == 0)
                return;
            call<int (*) (void*, unsigned long)> (shown ? "XMapWindow" : "XUnmapWindow") (display, window);
            call<int (*) (void*, int)> ("XSync") (display, 0);
        }

        template <typename Function>
        Function call (const char* name) const   { return reinterpret_cast<Function> (dlsym (x11, name)); }

        void* x11 = nullptr;
        void* display = nullptr;
        unsigned long window = 0;
    };

    /** A component embedded in a host's window, measured after the host hid that window. */
    double shareWhileHidden (juce::Component& content, double seconds)
    {
        HostWindow host;
        content.addToDesktop (0, (void*) host.window);
        content.setVisible (true);
        messageThreadShare (1.0);

        host.show (false);
        messageThreadShare (1.0);
        const auto share = messageThreadShare (seconds);
        content.removeFromDesktop();
        return share;
    }

    /** The editor open but out of sight, as a host closes a plug-in's window: the
        editor's window stays, embedded in the host's window, which the host hides.
        Beside it, what the framework costs for any window so hidden. */
    void measureHidden (KovraProcessor& processor, double seconds)
    {
        juce::Component bare;
        bare.setSize (1368, 978);
        std::printf ("  %-10s %5.2f %% (an empty window of the framework, hidden)\n", "BARE", 100.0 * shareWhileHidden (bare, seconds));

        std::unique_ptr<juce::AudioProcessorEditor> closed (processor.createEditor());
        std::printf ("  %-10s %5.2f %% (editor open, its window hidden)\n", "HIDDEN", 100.0 * shareWhileHidden (*closed, seconds));
    }
}

int main (int argc, char** argv)
{
    const auto seconds = argc > 1 ? juce::jmax (0.5, std::atof (argv[1])) : 10.0;
    const auto only = argc > 2 ? juce::String (argv[2]) : juce::String();
    const auto performOnly = only == "perform", hiddenOnly = only == "hidden";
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
    std::printf ("  %-10s %5.2f %% (the processor alone)\n", "NO EDITOR", 100.0 * messageThreadShare (seconds));

    for (auto theme : { ui::ThemeName::Night, ui::ThemeName::Panel, ui::ThemeName::Vintage })
    {
        ui::saveTheme (KovraEditor::settingsName, theme);

        if (hiddenOnly)
        {
            std::printf ("\n%s:\n", KovraPanel::themeButtonText (theme).toRawUTF8());
            measureHidden (processor, seconds);
            continue;
        }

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
        measureHidden (processor, seconds);
        std::fflush (stdout);
    }

    std::printf ("\naudio thread, 8 notes: %.1f %% of one core\n", 100.0 * audio.finish());
    home.deleteRecursively();
    return 0;
}
