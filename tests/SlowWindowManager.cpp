/*
 * A test window manager that runs on its own X connection and holds back the framework's top-level
 * map and configure requests until the test releases them. The constructor claims substructure
 * redirection on the root window. takeInRequests syncs both connections and drains the redirected
 * events, queueing those from framework windows in `waiting`. The public carryOut pops that queue
 * oldest first and hands each item to Manager::carryOut or place. Mapping an unframed window
 * reparents it into a frame at the corner and puts a placing job at the queue's front. `frames`
 * remembers, per client, its frame and the position it asked for.
 */
#include "SlowWindowManager.h"
#include "XTestSupport.h"
#include <nesk_family/compat/dv_XlibFunction.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>
#include <deque>
#include <map>

struct SlowWindowManager::Manager
{
    struct Work
    {
        XEvent event {};
        bool placeFrame = false;
    };

    struct Frame
    {
        ::Window window = 0;
        juce::Point<int> place;
    };

    explicit Manager (Placing p) : placement (p)
    {
        // With either display missing it returns at once, so `running` stays false.
        if (xtest::frameworkDisplay() == nullptr || display == nullptr)
            return;

        x.xSelectInput (display, root, SubstructureRedirectMask);
        x.xSync (display, False);

        XWindowAttributes attributes {};
        x.xGetWindowAttributes (display, root, &attributes);
        // The server refuses redirection when another client already holds it, so reading the mask
        // back shows whether this connection got it.
        running = (attributes.your_event_mask & SubstructureRedirectMask) != 0;
    }

    void takeInRequests()
    {
        {
            // Syncing the framework's display first makes the server handle every request that
            // connection sent, so the redirected events are already queued on this connection by
            // the next sync.
            juce::XWindowSystemUtilities::ScopedXLock lock;
            x.xSync (xtest::frameworkDisplay(), False);
        }
        x.xSync (display, False);

        while (x.xPending (display) > 0)
        {
            Work work;
            x.xNextEvent (display, &work.event);

            if (work.event.type != ConfigureRequest && work.event.type != MapRequest)
                continue;

            // Windows that are not the framework's (another test's, on a shared
            // display) are shown and placed at once, as asked, and never framed.
            if (dv::compat::isFrameworkWindow (requester (work.event)))
                waiting.push_back (work);
            else if (work.event.type == MapRequest)
                x.xMapWindow (display, requester (work.event));
            else
                carryOut (work.event);
        }
    }

    static ::Window requester (const XEvent& event)
    {
        return event.type == MapRequest ? event.xmaprequest.window : event.xconfigurerequest.window;
    }

    juce::Rectangle<int> screenBoundsOf (::Window window) const
    {
        ::Window rootReturn = 0, child = 0;
        int left = 0, top = 0;
        unsigned int w = 0, h = 0, border = 0, depth = 0;
        x.xGetGeometry (display, window, &rootReturn, &left, &top, &w, &h, &border, &depth);
        x.xTranslateCoordinates (display, window, root, 0, 0, &left, &top, &child);
        return { left, top, (int) w, (int) h };
    }

    void moveAndResize (::Window window, juce::Rectangle<int> bounds) const
    {
        x.xMoveResizeWindow (display, window, bounds.getX(), bounds.getY(),
                             (unsigned int) bounds.getWidth(), (unsigned int) bounds.getHeight());
    }

    void carryOut (const XEvent& event)
    {
        if (event.type == MapRequest)
        {
            const auto client = event.xmaprequest.window;

            // A framed client that is mapped again only needs mapping; it keeps its existing
            // frame.
            if (frames.count (client) != 0)
            {
                x.xMapWindow (display, client);
                return;
            }

            // Into a frame at the screen's corner, whose window's requests come
            // here too; the frame is placed as the next request.
            const auto asked = screenBoundsOf (client);
            // The frame takes the client's size but sits at the root's origin until its placing
            // job runs.
            const auto frame = x.xCreateWindow (display, root, 0, 0, (unsigned int) asked.getWidth(), (unsigned int) asked.getHeight(),
                                                0, CopyFromParent, InputOutput, nullptr, 0, nullptr);
            // Redirection on the frame sends the client's later map and configure requests here,
            // not straight to the server.
            x.xSelectInput (display, frame, SubstructureRedirectMask);
            x.xReparentWindow (display, client, frame, 0, 0);
            x.xMapWindow (display, client);
            frames[client] = { frame, asked.getPosition() };
            framedOne = true;

            Work placing;
            placing.event = event;
            placing.placeFrame = true;
            // Pushing to the front runs the placement before older requests. With `most` of 1 it
            // waits for the next call, and framedAWindow reports true meanwhile.
            waiting.push_front (placing);
            return;
        }

        const auto& request = event.xconfigurerequest;
        const auto mask = request.value_mask;

        // A request that changes only the stacking order is dropped without being carried out.
        if ((mask & (CWX | CWY | CWWidth | CWHeight)) == 0)
            return;   // the stacking order alone

        auto bounds = screenBoundsOf (request.window);
        const auto framed = frames.find (request.window);

        // A framed client's screen position is its frame's, which stays at the corner until
        // placed, so the remembered position stands in. A window that asked for (100, 50) keeps
        // that position when a later request sets only its width.
        if (framed != frames.end())
            bounds.setPosition (framed->second.place);

        if ((mask & CWX) != 0)       bounds.setX (request.x);
        if ((mask & CWY) != 0)       bounds.setY (request.y);
        if ((mask & CWWidth) != 0)   bounds.setWidth (request.width);
        if ((mask & CWHeight) != 0)  bounds.setHeight (request.height);

        if (framed == frames.end())
        {
            moveAndResize (request.window, bounds);
            return;
        }

        // The frame carries the move while the client stays at (0, 0) inside it and is only
        // resized. A notice is then sent by hand, since the server reports no move.
        framed->second.place = bounds.getPosition();
        moveAndResize (framed->second.window, bounds);
        x.xResizeWindow (display, request.window, (unsigned int) bounds.getWidth(), (unsigned int) bounds.getHeight());
        tellWhereItStands (request.window, bounds);
    }

    void place (::Window client)
    {
        const auto& frame = frames.at (client);
        // The size comes from the client as it is now; the position comes from where it last asked
        // to stand.
        const auto bounds = screenBoundsOf (client).withPosition (frame.place);
        moveAndResize (frame.window, bounds);
        x.xMapWindow (display, frame.window);

        if (placement == Placing::tellsTheWindow)
            tellWhereItStands (client, bounds);
    }

    /** The notice a window manager owes a framed window it moved: the window
        stands where it did in its frame, so the server sends none. */
    void tellWhereItStands (::Window client, juce::Rectangle<int> bounds) const
    {
        XEvent notice {};
        notice.xconfigure.type = ConfigureNotify;
        notice.xconfigure.display = display;
        notice.xconfigure.event = client;
        notice.xconfigure.window = client;
        notice.xconfigure.x = bounds.getX();
        notice.xconfigure.y = bounds.getY();
        notice.xconfigure.width = bounds.getWidth();
        notice.xconfigure.height = bounds.getHeight();
        x.xSendEvent (display, client, False, StructureNotifyMask, &notice);
    }

    juce::X11Symbols& x = xtest::x11();
    xtest::OtherClient connection;
    ::Display* const display = connection.display;
    // Without a display the root is 0, and the constructor never uses it.
    const ::Window root = display != nullptr ? x.xRootWindow (display, x.xDefaultScreen (display)) : 0;
    const Placing placement;
    bool running = false, framedOne = false;
    std::deque<Work> waiting;
    std::map<::Window, Frame> frames;
};

SlowWindowManager::SlowWindowManager (Placing placing) : manager (std::make_unique<Manager> (placing)) {}

// Closing its connection lets go of the screen and takes its frames away.
SlowWindowManager::~SlowWindowManager() = default;

bool SlowWindowManager::isRunning() const noexcept       { return manager->running; }
bool SlowWindowManager::framedAWindow() const noexcept   { return manager->framedOne; }

int SlowWindowManager::requestsWaiting()
{
    manager->takeInRequests();
    return (int) manager->waiting.size();
}

int SlowWindowManager::carryOut (int most)
{
    auto& m = *manager;
    m.takeInRequests();
    // Reset on every call, so the flag reflects only this batch.
    m.framedOne = false;
    int done = 0;

    for (; done < most && ! m.waiting.empty(); ++done)
    {
        // A copy is taken because the front element is destroyed by pop_front.
        const auto work = m.waiting.front();
        m.waiting.pop_front();

        if (work.placeFrame)
            m.place (work.event.xmaprequest.window);
        else
            m.carryOut (work.event);
    }

    // Flushing here means the server has every request this call made before the test checks the
    // screen.
    m.x.xSync (m.display, False);
    return done;
}

juce::Rectangle<int> SlowWindowManager::screenBoundsOf (juce::Component& window) const
{
    return manager->screenBoundsOf (xtest::windowOf (window));
}

void SlowWindowManager::frameworkHandlesWhatItWasSent()
{
    auto* display = xtest::frameworkDisplay();

    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        xtest::x11().xSync (display, False);
    }

    // This runs the callback the framework registered for its X connection's descriptor, doing
    // directly what its event loop does when data arrives.
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (xtest::x11().xConnectionNumber (display));
}
