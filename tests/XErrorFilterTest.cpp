#include "XTestSupport.h"
#include <X11/Xproto.h>

namespace
{
    /** The host's process-wide X error handler, as GDK's would be: any error on
        the framework's connection would end the host. It counts the errors of
        each connection, and puts back the handler it replaced at the end. */
    struct HostErrorHandler
    {
        HostErrorHandler()  { xtest::frameworkDisplay(); replaced = xtest::x11().xSetErrorHandler (handle); }
        ~HostErrorHandler() { xtest::x11().xSetErrorHandler (replaced); }

        static int handle (::Display* display, XErrorEvent* error)
        {
            (display == xtest::frameworkDisplay() ? onFramework : onOthers).push_back (*error);
            return 0;
        }

        static inline std::vector<XErrorEvent> onFramework, onOthers;
        XErrorHandler replaced = nullptr;
    };

    /** Replaces the framework's focus question for one scope: when the answer is
        `victim`, the window manager destroys that window before the framework
        can ask anything more about it, as openbox destroys the frame of a dialog
        that has just closed. It sees the framework's walk up the window tree ask
        about the destroyed window. */
    struct DestroyAfterFocusQuestion
    {
        DestroyAfterFocusQuestion (xtest::OtherClient& wm, ::Window w)
        {
            plain = xtest::x11().xGetInputFocus;
            plainTreeQuery = xtest::x11().xQueryTree;
            windowManager = &wm;
            victim = w;
            destroyed = askedAfterDestroying = false;
            xtest::x11().xGetInputFocus = ask;
            xtest::x11().xQueryTree = queryTree;
        }

        ~DestroyAfterFocusQuestion()
        {
            xtest::x11().xGetInputFocus = plain;
            xtest::x11().xQueryTree = plainTreeQuery;
        }

        static void ask (::Display* display, ::Window* focus, int* revert)
        {
            plain (display, focus, revert);

            if (! destroyed && *focus == victim)
            {
                xtest::x11().xDestroyWindow (windowManager->display, victim);
                xtest::x11().xSync (windowManager->display, False);
                destroyed = true;
            }
        }

        static Status queryTree (::Display* display, ::Window window, ::Window* root, ::Window* parent, ::Window** children, unsigned int* count)
        {
            askedAfterDestroying = askedAfterDestroying || (destroyed && window == victim);
            return plainTreeQuery (display, window, root, parent, children, count);
        }

        static inline juce::X11Symbols::XGetInputFocus plain = nullptr;
        static inline juce::X11Symbols::XQueryTree plainTreeQuery = nullptr;
        static inline xtest::OtherClient* windowManager = nullptr;
        static inline ::Window victim = 0;
        static inline bool destroyed = false, askedAfterDestroying = false;
    };

    /** Asks the server about a window that does not exist, on a connection. */
    void askAboutNoWindow (::Display* display)
    {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        juce::XWindowSystemUtilities::ScopedXLock lock;
        xtest::x11().xQueryTree (display, (::Window) 0x7ffff01, &root, &parent, &children, &count);
    }
}

// The focus moves away from the open editor to another client's window, which
// that client destroys between the framework's question about the focus and its
// walk up the focused window's parents. The framework's error stays on its own
// connection while the editor is open: the host's handler, which would end the
// host, never hears of it, while it still hears every other connection's
// errors. Once the editor has gone, the connection is left as it was.
TEST (XErrorFilter, AFocusRaceInAnOpenEditorNeverReachesTheHost)
{
    HostErrorHandler host;
    HostErrorHandler::onFramework.clear();
    HostErrorHandler::onOthers.clear();
    xtest::OtherClient windowManager;
    auto& x = xtest::x11();

    {
        xtest::EditorWithSaveDialog t;
        ASSERT_TRUE (t.settle());
        EXPECT_TRUE (dv::compat::XErrorFilter::isActive());

        // The frame: a window of the other client's, which takes the focus.
        const auto root = x.xRootWindow (windowManager.display, x.xDefaultScreen (windowManager.display));
        XSetWindowAttributes attributes {};
        const auto frame = x.xCreateWindow (windowManager.display, root, 0, 0, 50, 50, 0, CopyFromParent, InputOutput,
                                            nullptr, 0, &attributes);
        x.xMapWindow (windowManager.display, frame);
        x.xSync (windowManager.display, False);

        {
            DestroyAfterFocusQuestion race (windowManager, frame);
            x.xSetInputFocus (windowManager.display, xtest::windowOf (t.dialog()), RevertToParent, CurrentTime);
            x.xSetInputFocus (windowManager.display, frame, RevertToParent, CurrentTime);
            x.xSync (windowManager.display, False);

            // The dialog hears that it had the focus and lost it, and asks where it went.
            ASSERT_TRUE (paintertest::pumpMessagesUntil ([] { return DestroyAfterFocusQuestion::destroyed; }));
            juce::XWindowSystemUtilities::ScopedXLock lock;
            x.xSync (xtest::frameworkDisplay(), False);
            EXPECT_TRUE (DestroyAfterFocusQuestion::askedAfterDestroying) << "the race took place";
        }

        askAboutNoWindow (windowManager.display);
        ASSERT_EQ (HostErrorHandler::onOthers.size(), 1u) << "another connection's errors reach the host";
        EXPECT_EQ (HostErrorHandler::onOthers[0].error_code, BadWindow);
    }

    // The editor's window goes after the editor; then the filter.
    ASSERT_TRUE (paintertest::pumpMessagesUntil ([] { return ! dv::compat::XErrorFilter::isActive(); }));
    const auto& heard = HostErrorHandler::onFramework;
    EXPECT_TRUE (heard.empty()) << "the host heard " << heard.size() << " errors on the framework's connection, "
                                << std::count_if (heard.begin(), heard.end(), [] (auto& e) { return e.request_code == X_QueryTree; })
                                << " of them from the walk up the window tree";

    const auto heardBefore = heard.size();
    askAboutNoWindow (xtest::frameworkDisplay());
    EXPECT_EQ (heard.size(), heardBefore + 1) << "with no editor open, the connection is as it was";
}

// Filters come and go with the editors: the last one to go takes the hook away.
TEST (XErrorFilter, TheHookGoesWithTheLastFilter)
{
    ASSERT_NE (xtest::frameworkDisplay(), nullptr);

    {
        dv::compat::XErrorFilter first;
        EXPECT_TRUE (dv::compat::XErrorFilter::isActive());

        {
            dv::compat::XErrorFilter second;
        }

        ASSERT_TRUE (paintertest::runMessagesPostedSoFar());
        EXPECT_TRUE (dv::compat::XErrorFilter::isActive()) << "one filter is still alive";
    }

    ASSERT_TRUE (paintertest::pumpMessagesUntil ([] { return ! dv::compat::XErrorFilter::isActive(); }));
}
