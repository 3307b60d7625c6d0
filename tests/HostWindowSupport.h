#pragma once

#include "XTestSupport.h"
#include "XKeyboard.h"
#include "editor/KovraEditor.h"

/*  A plug-in host's window and another program's, each on a connection of its
    own, and the editor as a host opens it inside the host's window: what the
    tests of the keys in a host turn to and come back from. */
namespace hosttest
{
    /** A host's window as a plug-in host makes one, on a connection of its own:
        a top-level window holding a small window that takes the host's keys
        (the way a toolkit gives a window's keys to a focus window of its own)
        and the window the editor is put into. Asked to take the focus (a window
        manager's "take focus" message to the top-level window), it gives it to
        its key window, as such a toolkit does. Framed, it stands as a
        reparenting window manager leaves it: inside the manager's frame, marked
        with the manager's state. */
    struct HostWindow
    {
        enum class Frame { none, windowManagers };

        explicit HostWindow (Frame frame = Frame::none)
        {
            auto& x = xtest::x11();
            auto* d = client.display;
            const auto root = x.xRootWindow (d, x.xDefaultScreen (d));
            const auto window = [&] (::Window parent, int left, int topEdge, unsigned int w, unsigned int h)
            {
                return x.xCreateWindow (d, parent, left, topEdge, w, h, 0, CopyFromParent, InputOutput, nullptr, 0, nullptr);
            };

            if (frame == Frame::windowManagers)
            {
                outer = window (root, 0, 0, 1500, 1000);
                top = window (outer, 0, 0, 1500, 1000);
                const auto state = x.xInternAtom (d, "WM_STATE", False);
                long normal[2] = { 1 /* NormalState */, (long) None };
                x.xChangeProperty (d, top, state, state, 32, PropModeReplace, reinterpret_cast<unsigned char*> (normal), 2);
            }
            else
            {
                top = outer = window (root, 0, 0, 1500, 1000);
            }

            keys = window (top, 0, 0, 1, 1);
            socket = window (top, 20, 20, 1460, 960);
            x.xSelectInput (d, keys, KeyPressMask | KeyReleaseMask);
            x.xMapWindow (d, keys);
            x.xMapWindow (d, socket);

            protocols = x.xInternAtom (d, "WM_PROTOCOLS", False);
            takeFocus = x.xInternAtom (d, "WM_TAKE_FOCUS", False);
            x.xChangeProperty (d, top, protocols, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*> (&takeFocus), 1);

            x.xMapWindow (d, top);
            x.xMapWindow (d, outer);
            x.xSync (d, False);
        }

        ~HostWindow()
        {
            xtest::x11().xDestroyWindow (client.display, outer);
            xtest::x11().xSync (client.display, False);
        }

        /** Gives the host's key window the focus, as the host does when its window is activated. */
        void takeFocusToKeys() const
        {
            xtest::x11().xSetInputFocus (client.display, keys, RevertToParent, CurrentTime);
            xtest::x11().xSync (client.display, False);
        }

        /** Gives the top-level window the focus, as a window manager does first
            when the window is clicked, before the host has moved it on. */
        void focusTop() const
        {
            xtest::x11().xSetInputFocus (client.display, top, RevertToParent, CurrentTime);
            xtest::x11().xSync (client.display, False);
        }

        /** Answers what was sent to the top-level window: asked to take the
            focus, it gives it to its key window. */
        void serve() const
        {
            auto& x = xtest::x11();
            x.xSync (client.display, False);
            XEvent event;

            while (x.xCheckTypedWindowEvent (client.display, top, ClientMessage, &event))
                if (event.xclient.message_type == protocols && (::Atom) event.xclient.data.l[0] == takeFocus)
                    takeFocusToKeys();
        }

        /** Asks to hear when `window` (the framework's, or one of the host's
            own) gets or loses the focus. */
        void watchFocusOf (::Window window) const
        {
            xtest::x11().xSelectInput (client.display, window, FocusChangeMask);
            xtest::x11().xSync (client.display, False);
        }

        /** How the watched window lost the focus last, as the server told it:
            NotifyAncestor when the focus fell back to a window above it (the
            root, from where a window manager passes it on to a window of its
            own choosing), NotifyNonlinear when it was given to another window;
            -1 when it was not told. */
        int lastFocusLossOf (::Window window)
        {
            auto& x = xtest::x11();
            x.xSync (client.display, False);
            auto& detail = focusLosses.emplace (window, -1).first->second;
            XEvent event;

            while (x.xCheckTypedWindowEvent (client.display, window, FocusOut, &event))
                if (event.xfocus.mode == NotifyNormal)
                    detail = event.xfocus.detail;

            return detail;
        }

        /** How many times the watched window got the focus in `mode` with
            `detail` since last asked, as the server told it (NotifyInferior:
            from one of its own windows; NotifyVirtual, mode NotifyUngrab: back
            to a window inside it as another client's grab of the keyboard
            ended). */
        int focusGainsOf (::Window window, int mode, int detail) const
        {
            auto& x = xtest::x11();
            x.xSync (client.display, False);
            XEvent event;
            int gains = 0;

            while (x.xCheckTypedWindowEvent (client.display, window, FocusIn, &event))
                gains += event.xfocus.mode == mode && event.xfocus.detail == detail ? 1 : 0;

            return gains;
        }

        /** Another window the host puts an editor into, over the first, in the
            same top-level window (a host that shows several editors in one
            window of its own). */
        ::Window addSocket() const
        {
            auto& x = xtest::x11();
            const auto another = x.xCreateWindow (client.display, top, 20, 20, 1460, 960, 0, CopyFromParent,
                                                  InputOutput, nullptr, 0, nullptr);
            x.xMapWindow (client.display, another);
            x.xSync (client.display, False);
            return another;
        }

        /** Drops what was sent to the top-level window, unanswered. */
        void discardRequests() const
        {
            XEvent event;
            while (xtest::x11().xCheckTypedWindowEvent (client.display, top, ClientMessage, &event)) {}
        }

        ::Window focused() const
        {
            ::Window window = None;
            int revert = 0;
            xtest::x11().xGetInputFocus (client.display, &window, &revert);
            return window;
        }

        /** The key presses the host's key window has had since it was made. */
        int keysHeard()
        {
            auto& x = xtest::x11();
            x.xSync (client.display, False);
            XEvent event;

            while (x.xCheckWindowEvent (client.display, keys, KeyPressMask | KeyReleaseMask, &event))
                presses += event.type == 2 /* KeyPress */ ? 1 : 0;

            return presses;
        }

        xtest::OtherClient client;
        int presses = 0;
        std::map<::Window, int> focusLosses;
        ::Window outer = 0, top = 0, keys = 0, socket = 0;
        ::Atom protocols = None, takeFocus = None;
    };

    /** Another program's window, which the musician may turn to. */
    struct OtherProgram
    {
        OtherProgram()
        {
            auto& x = xtest::x11();
            auto* d = client.display;
            window = x.xCreateWindow (d, x.xRootWindow (d, x.xDefaultScreen (d)), 1200, 900, 60, 60, 0,
                                      CopyFromParent, InputOutput, nullptr, 0, nullptr);
            x.xMapWindow (d, window);
            x.xSync (d, False);
        }

        ~OtherProgram()
        {
            xtest::x11().xDestroyWindow (client.display, window);
            xtest::x11().xSync (client.display, False);
        }

        void takeFocus() const
        {
            xtest::x11().xSetInputFocus (client.display, window, RevertToParent, CurrentTime);
            xtest::x11().xSync (client.display, False);
        }

        xtest::OtherClient client;
        ::Window window = 0;
    };

    /** Counts the framework's requests for the window system's keyboard focus
        while it lives: a focus that moves back and forth by itself shows here. */
    struct FocusRequests
    {
        FocusRequests() : previous (xtest::x11().xSetInputFocus)
        {
            instance = this;
            xtest::x11().xSetInputFocus = count;
        }

        ~FocusRequests()
        {
            xtest::x11().xSetInputFocus = previous;
            instance = nullptr;
        }

        static void count (::Display* d, ::Window window, int revertTo, ::Time time)
        {
            if (d == xtest::frameworkDisplay())
                ++instance->made;

            instance->previous (d, window, revertTo, time);
        }

        int made = 0;

    private:
        static inline FocusRequests* instance = nullptr;
        const juce::X11Symbols::XSetInputFocus previous;
    };

    /** The notes the on-screen keyboard's state holds down. */
    inline int notesOn (KovraProcessor& processor)
    {
        int n = 0;
        for (int note = 0; note < 128; ++note)
            n += processor.keyboardState.isNoteOnForChannels (0xffff, note) ? 1 : 0;
        return n;
    }

    /** The editor as a VST3 host opens it, inside the host's window: one of its
        own, or one that holds other editors too. */
    struct EditorInHost
    {
        explicit EditorInHost (HostWindow::Frame frame = HostWindow::Frame::none)
            : ownHost (std::make_unique<HostWindow> (frame)), host (*ownHost)
        {
            openIn (host.socket);
        }

        /** The editor put into `socket`, a window of `shared` (which must
            outlive it). */
        EditorInHost (HostWindow& shared, ::Window socket) : host (shared)
        {
            openIn (socket);
        }

        ~EditorInHost()
        {
            juce::PopupMenu::dismissAllActiveMenus();
            while (auto* modal = juce::Component::getCurrentlyModalComponent())
                modal->exitModalState (0);
            paintertest::pumpMessagesUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; });
            open.reset();
        }

        KovraEditor& editor() const   { return *open->editor; }
        KovraPanel& panel() const     { return open->panel(); }
        ::Window editorWindow() const { return xtest::windowOf (editor()); }

        PresetHome home;
        std::unique_ptr<HostWindow> ownHost;
        HostWindow& host;
        std::unique_ptr<KovraProcessor> processor = paneltest::makeProcessor (juce::AudioProcessor::wrapperType_VST3);
        std::unique_ptr<paneltest::OpenEditor> open;
        xkeyboard::ReleasedAtEnd released;

    private:
        void openIn (::Window socket)
        {
            processor->presetManager.loadPreset (3);
            open = std::make_unique<paneltest::OpenEditor> (*processor);
            editor().setTopLeftPosition (0, 0);
            editor().addToDesktop (0, (void*) (juce::pointer_sized_int) socket);
            editor().setVisible (true);
            host.takeFocusToKeys();
        }
    };
}
