// Opens the built VST3 plug-in's editors as a Linux host does: several
// instances, each view attached to a window of the host's through a frame that
// hands out the host's run loop, the same one for every view. The plug-in has
// no event loop of its own then: it registers its file descriptors (its X
// connection, its message queue) with that run loop, and the host calls it back
// when one is readable. Removing one editor must leave the others served: their
// descriptors still registered, and their windows still repainted when a part of
// them is uncovered. A repaint needs both descriptors served: the exposure
// arrives on the X connection, and the framework paints from a timer whose
// callback is a message posted to its queue.
//
// The host here is the test itself, driving the run loop on the main thread.
// Nothing waits for a fixed time: it waits for each state it needs (a window
// repainted) with a generous limit, serving the descriptors as they become
// readable, and a state that nothing registered could ever bring fails at once.
// Needs an X display (xvfb-run -a); the windows are placed so that the part of
// each that is checked lies on the screen and under no other window.

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>
#undef JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY

#include <algorithm>
#include <chrono>
#include <cstring>
#include <dlfcn.h>
#include <functional>
#include <memory>
#include <poll.h>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

// The window system's declarations come last: their macros clash with the framework's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace
{
    using namespace Steinberg;
    using Clock = std::chrono::steady_clock;

    std::string pluginBinaryPath;
    ::Display* display = nullptr;

    /** Refcounting for objects whose lifetime the test owns. */
    #define KOVRA_TEST_OWNED_REFCOUNT \
        uint32 PLUGIN_API addRef() override  { return 1; } \
        uint32 PLUGIN_API release() override { return 1; }

    template <typename Interface>
    bool answers (const TUID asked, Interface* self, void** obj)
    {
        if (FUnknownPrivate::iidEqual (asked, Interface::iid) || FUnknownPrivate::iidEqual (asked, FUnknown::iid))
        {
            *obj = self;
            return true;
        }
        return false;
    }

    //==========================================================================
    /** The host's run loop, shared by every view: it records which handler
        watches which file descriptor and serves them as a host's loop does. */
    class RunLoop final : public Linux::IRunLoop
    {
    public:
        struct Watch { Linux::IEventHandler* handler; Linux::FileDescriptor fd; };

        tresult PLUGIN_API registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd) override
        {
            if (handler == nullptr)
                return kInvalidArgument;
            watches.push_back ({ handler, fd });
            return kResultTrue;
        }

        tresult PLUGIN_API unregisterEventHandler (Linux::IEventHandler* handler) override
        {
            watches.erase (std::remove_if (watches.begin(), watches.end(), [&] (const Watch& w) { return w.handler == handler; }),
                           watches.end());
            return kResultTrue;
        }

        // The framework's wrapper asks for no timers: they are recorded, never run.
        tresult PLUGIN_API registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval) override
        {
            timers.push_back (handler);
            return kResultTrue;
        }

        tresult PLUGIN_API unregisterTimer (Linux::ITimerHandler* handler) override
        {
            timers.erase (std::remove (timers.begin(), timers.end(), handler), timers.end());
            return kResultTrue;
        }

        tresult PLUGIN_API queryInterface (const TUID asked, void** obj) override
        {
            return answers<Linux::IRunLoop> (asked, this, obj) ? kResultOk : kNoInterface;
        }

        KOVRA_TEST_OWNED_REFCOUNT

        std::set<int> watchedFds() const
        {
            std::set<int> fds;
            for (const auto& w : watches)
                fds.insert (w.fd);
            return fds;
        }

        bool isWatched (const Watch& watch) const
        {
            return std::any_of (watches.begin(), watches.end(),
                                [&] (const Watch& w) { return w.handler == watch.handler && w.fd == watch.fd; });
        }

        /** Serves readable descriptors until `reached` holds. Fails when the
            limit passes, or at once when no descriptor is registered. */
        ::testing::AssertionResult serveUntil (const std::function<bool()>& reached, const char* what)
        {
            const auto limit = Clock::now() + std::chrono::seconds (30);

            while (! reached())
            {
                if (watches.empty())
                    return ::testing::AssertionFailure() << what << ": nothing of the plug-in's is registered with the run loop, so nothing will ever serve it";

                if (Clock::now() > limit)
                    return ::testing::AssertionFailure() << what << ": not reached in 30 s with " << describe (watchedFds()) << " registered";

                const auto watched = watches;
                std::vector<pollfd> fds;
                for (const auto& w : watched)
                    fds.push_back ({ w.fd, POLLIN, 0 });

                if (::poll (fds.data(), (nfds_t) fds.size(), 20) < 0 && errno != EINTR)
                    return ::testing::AssertionFailure() << "poll: " << std::strerror (errno);

                // A callback may register or unregister descriptors: call only those still watched.
                for (size_t i = 0; i < fds.size(); ++i)
                    if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && isWatched (watched[i]))
                        watched[i].handler->onFDIsSet (watched[i].fd);
            }

            return ::testing::AssertionSuccess();
        }

        static std::string describe (const std::set<int>& fds)
        {
            std::ostringstream text;
            text << "file descriptors {";
            for (auto fd : fds)
                text << ' ' << fd;
            text << " }";
            return text.str();
        }

    private:
        std::vector<Watch> watches;
        std::vector<Linux::ITimerHandler*> timers;
    };

    /** The host's name, and no objects made for the plug-in. */
    class HostApplication final : public Vst::IHostApplication
    {
    public:
        tresult PLUGIN_API getName (Vst::String128 name) override
        {
            const char16_t text[] = u"Kovra run loop test host";
            std::memcpy (name, text, sizeof (text));
            return kResultOk;
        }

        tresult PLUGIN_API createInstance (TUID, TUID, void** obj) override
        {
            *obj = nullptr;
            return kResultFalse;
        }

        tresult PLUGIN_API queryInterface (const TUID asked, void** obj) override
        {
            return answers<Vst::IHostApplication> (asked, this, obj) ? kResultOk : kNoInterface;
        }

        KOVRA_TEST_OWNED_REFCOUNT
    };

    RunLoop runLoop;
    HostApplication hostApplication;

    //==========================================================================
    /** The window system side: the host's windows and what is on the screen. */
    constexpr unsigned long magenta = 0xff00ff;

    /** A part of a window that the test uncovers and looks at, in screen coordinates. */
    struct Patch { int x, y, w, h; };

    /** How many pixels of the patch are magenta on the screen now. */
    int magentaPixels (const Patch& p)
    {
        auto* image = XGetImage (display, DefaultRootWindow (display), p.x, p.y, (unsigned) p.w, (unsigned) p.h, AllPlanes, ZPixmap);
        if (image == nullptr)
            return p.w * p.h;

        int count = 0;
        for (int y = 0; y < p.h; ++y)
            for (int x = 0; x < p.w; ++x)
                count += (XGetPixel (image, x, y) & 0xffffff) == magenta ? 1 : 0;
        XDestroyImage (image);
        return count;
    }

    /** Puts a magenta window over the patch and takes it away again, as another
        window passing over the editor does: the editor's window keeps no
        background of its own, so the patch stays magenta until the plug-in
        paints it again. */
    void uncover (const Patch& p)
    {
        XSetWindowAttributes attributes {};
        attributes.override_redirect = True;
        attributes.background_pixel = magenta;
        const auto cover = XCreateWindow (display, DefaultRootWindow (display), p.x, p.y, (unsigned) p.w, (unsigned) p.h, 0,
                                          CopyFromParent, InputOutput, DefaultVisual (display, DefaultScreen (display)),
                                          CWOverrideRedirect | CWBackPixel, &attributes);
        XMapRaised (display, cover);
        XSync (display, False);
        XDestroyWindow (display, cover);
        XSync (display, False);
    }

    //==========================================================================
    /** The plug-in's module, loaded once as a host loads it. */
    struct Module
    {
        Module()
        {
            handle = dlopen (pluginBinaryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (handle == nullptr)
            {
                error = dlerror();
                return;
            }

            using Entry = bool (*) (void*);
            using GetFactory = IPluginFactory* (PLUGIN_API*) ();
            auto entry = reinterpret_cast<Entry> (dlsym (handle, "ModuleEntry"));
            auto getFactory = reinterpret_cast<GetFactory> (dlsym (handle, "GetPluginFactory"));
            if (entry == nullptr || getFactory == nullptr || ! entry (handle))
            {
                error = "the module has no ModuleEntry or GetPluginFactory, or did not start";
                return;
            }
            entered = true;

            factory = getFactory();
            for (int32 i = 0; factory != nullptr && i < factory->countClasses(); ++i)
            {
                PClassInfo info {};
                if (factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
                {
                    std::memcpy (componentClass, info.cid, sizeof (TUID));
                    foundComponent = true;
                }
            }
            if (! foundComponent)
                error = "the factory offers no audio module class";
        }

        ~Module()
        {
            if (factory != nullptr)
                factory->release();

            // The module stays loaded: the framework's threads may outlive the exit call.
            if (entered)
                if (auto exit = reinterpret_cast<bool (*)()> (dlsym (handle, "ModuleExit")))
                    exit();
        }

        void* handle = nullptr;
        bool entered = false;
        IPluginFactory* factory = nullptr;
        TUID componentClass {};
        bool foundComponent = false;
        std::string error;
    };

    std::unique_ptr<Module> module;

    template <typename Interface>
    Interface* query (FUnknown* object)
    {
        Interface* result = nullptr;
        if (object != nullptr && object->queryInterface (Interface::iid, (void**) &result) != kResultOk)
            result = nullptr;
        return result;
    }

    //==========================================================================
    /** One instance of the plug-in, its component and controller connected,
        and its editor open in a window of the host's. */
    class Instance final : public IPlugFrame
    {
    public:
        explicit Instance (int index) : name ("instance " + std::to_string (index))
        {
            // Each window's top-left corner lies right and below the one before
            // it: the patch looked at in each is under no later window.
            origin = { 40 + 300 * index, 40 + 250 * index };
        }

        ~Instance() { close(); }

        ::testing::AssertionResult open()
        {
            auto& factory = *module->factory;
            if (factory.createInstance (module->componentClass, Vst::IComponent::iid, (void**) &component) != kResultOk || component == nullptr)
                return ::testing::AssertionFailure() << name << ": no component";
            if (component->initialize (&hostApplication) != kResultOk)
                return ::testing::AssertionFailure() << name << ": the component did not initialise";

            TUID controllerClass {};
            if (component->getControllerClassId (controllerClass) != kResultOk
                || factory.createInstance (controllerClass, Vst::IEditController::iid, (void**) &controller) != kResultOk
                || controller == nullptr)
                return ::testing::AssertionFailure() << name << ": no edit controller";
            if (controller->initialize (&hostApplication) != kResultOk)
                return ::testing::AssertionFailure() << name << ": the controller did not initialise";

            componentPoint = query<Vst::IConnectionPoint> (component);
            controllerPoint = query<Vst::IConnectionPoint> (controller);
            if (componentPoint == nullptr || controllerPoint == nullptr)
                return ::testing::AssertionFailure() << name << ": no connection points";
            componentPoint->connect (controllerPoint);
            controllerPoint->connect (componentPoint);

            view = controller->createView (Vst::ViewType::kEditor);
            if (view == nullptr)
                return ::testing::AssertionFailure() << name << ": no view";
            if (view->isPlatformTypeSupported (kPlatformTypeX11EmbedWindowID) != kResultTrue)
                return ::testing::AssertionFailure() << name << ": the view does not embed in an X window";

            ViewRect size {};
            view->getSize (&size);
            if (size.getWidth() < 200 || size.getHeight() < 160)
                return ::testing::AssertionFailure() << name << ": a view of " << size.getWidth() << " x " << size.getHeight();

            XSetWindowAttributes attributes {};
            attributes.override_redirect = True;
            attributes.background_pixel = magenta;
            window = XCreateWindow (display, DefaultRootWindow (display), origin.x, origin.y,
                                    (unsigned) size.getWidth(), (unsigned) size.getHeight(), 0, CopyFromParent, InputOutput,
                                    DefaultVisual (display, DefaultScreen (display)), CWOverrideRedirect | CWBackPixel, &attributes);
            XMapRaised (display, window);
            XSync (display, False);

            view->setFrame (this);
            if (view->attached ((void*) window, kPlatformTypeX11EmbedWindowID) != kResultTrue)
                return ::testing::AssertionFailure() << name << ": the view did not attach";
            attached = true;
            return ::testing::AssertionSuccess();
        }

        /** Removes the editor and closes its window, then the instance. */
        void close()
        {
            if (view != nullptr)
            {
                if (attached)
                    view->removed();
                view->setFrame (nullptr);
                view->release();
                view = nullptr;
                attached = false;
            }
            if (window != 0)
            {
                XDestroyWindow (display, window);
                XSync (display, False);
                window = 0;
            }
            if (componentPoint != nullptr && controllerPoint != nullptr)
            {
                componentPoint->disconnect (controllerPoint);
                controllerPoint->disconnect (componentPoint);
            }
            for (auto** point : { &componentPoint, &controllerPoint })
                if (*point != nullptr)
                    std::exchange (*point, nullptr)->release();
            if (controller != nullptr)
            {
                controller->terminate();
                std::exchange (controller, nullptr)->release();
            }
            if (component != nullptr)
            {
                component->terminate();
                std::exchange (component, nullptr)->release();
            }
        }

        bool isOpen() const  { return attached; }

        /** The part of the editor that is looked at: near its top-left corner. */
        Patch patch() const  { return { origin.x + 16, origin.y + 16, 160, 120 }; }

        bool painted() const { return magentaPixels (patch()) == 0; }

        // IPlugFrame: the host follows the editor's size with its window.
        tresult PLUGIN_API resizeView (IPlugView* resized, ViewRect* newSize) override
        {
            if (resized != view || newSize == nullptr)
                return kInvalidArgument;
            XResizeWindow (display, window, (unsigned) std::max (1, newSize->getWidth()), (unsigned) std::max (1, newSize->getHeight()));
            XSync (display, False);
            return view->onSize (newSize);
        }

        // Every view of the host gets the one run loop.
        tresult PLUGIN_API queryInterface (const TUID asked, void** obj) override
        {
            if (FUnknownPrivate::iidEqual (asked, Linux::IRunLoop::iid))
            {
                *obj = static_cast<Linux::IRunLoop*> (&runLoop);
                return kResultOk;
            }
            return answers<IPlugFrame> (asked, this, obj) ? kResultOk : kNoInterface;
        }

        KOVRA_TEST_OWNED_REFCOUNT

        const std::string name;

    private:
        struct { int x, y; } origin;
        Vst::IComponent* component = nullptr;
        Vst::IEditController* controller = nullptr;
        Vst::IConnectionPoint* componentPoint = nullptr;
        Vst::IConnectionPoint* controllerPoint = nullptr;
        IPlugView* view = nullptr;
        ::Window window = 0;
        bool attached = false;
    };

    //==========================================================================
    /** How many editors are open, and which are removed, in that order. */
    struct Removals
    {
        int editors;
        std::vector<int> removed;
    };

    std::ostream& operator<< (std::ostream& out, const Removals& r)
    {
        out << r.editors << " editors, removing";
        for (auto i : r.removed)
            out << " #" << i;
        return out;
    }
}

//==============================================================================
class SharedRunLoop : public ::testing::TestWithParam<Removals>
{
public:
    static void SetUpTestSuite()
    {
        display = XOpenDisplay (nullptr);
        // A bare X server raises errors for windows that a window manager would
        // handle; a host keeps its own error handler, and so does this one.
        XSetErrorHandler ([] (::Display*, XErrorEvent*) { return 0; });
        module = std::make_unique<Module>();
    }

    static void TearDownTestSuite()
    {
        module.reset();
        if (display != nullptr)
            XCloseDisplay (std::exchange (display, nullptr));
    }

protected:
    void SetUp() override
    {
        ASSERT_NE (display, nullptr) << "no X display: run under xvfb-run -a";
        ASSERT_EQ (DefaultDepth (display, DefaultScreen (display)), 24) << "the checks read 24-bit pixels";
        ASSERT_TRUE (module->error.empty()) << pluginBinaryPath << ": " << module->error;
    }
};

TEST_P (SharedRunLoop, RemovingAnEditorLeavesTheOthersServed)
{
    const auto& removals = GetParam();
    std::vector<std::unique_ptr<Instance>> instances;
    for (int i = 0; i < removals.editors; ++i)
    {
        instances.push_back (std::make_unique<Instance> (i));
        ASSERT_TRUE (instances.back()->open());
    }

    const auto openOnes = [&]
    {
        std::vector<Instance*> open;
        for (auto& instance : instances)
            if (instance->isOpen())
                open.push_back (instance.get());
        return open;
    };

    // With every editor open, the run loop serves the plug-in: each editor paints
    // itself, and paints again a part that another window uncovers.
    ASSERT_TRUE (runLoop.serveUntil ([&] { return std::all_of (instances.begin(), instances.end(), [] (auto& i) { return i->painted(); }); },
                                     "every editor painted after opening"));
    const auto registered = runLoop.watchedFds();
    ASSERT_GE (registered.size(), 2u) << "the X connection and the message queue: " << RunLoop::describe (registered);

    for (auto* instance : openOnes())
    {
        uncover (instance->patch());
        ASSERT_FALSE (instance->painted()) << instance->name << ": the uncovered part should wait for the plug-in to paint it";
        ASSERT_TRUE (runLoop.serveUntil ([&] { return instance->painted(); }, "repainted with every editor open")) << instance->name;
    }

    for (auto removed : removals.removed)
    {
        SCOPED_TRACE ("after removing instance " + std::to_string (removed));
        instances[(size_t) removed]->close();

        const auto now = runLoop.watchedFds();
        EXPECT_TRUE (std::includes (now.begin(), now.end(), registered.begin(), registered.end()))
            << "registered before: " << RunLoop::describe (registered) << ", now: " << RunLoop::describe (now);

        for (auto* instance : openOnes())
        {
            uncover (instance->patch());
            ASSERT_FALSE (instance->painted()) << instance->name;
            EXPECT_TRUE (runLoop.serveUntil ([&] { return instance->painted(); }, "the uncovered part repainted")) << instance->name;
        }
    }

    // With the last editor gone, the plug-in leaves the host's run loop.
    instances.clear();
    EXPECT_EQ (runLoop.watchedFds(), std::set<int>()) << "still registered: " << RunLoop::describe (runLoop.watchedFds());
}

INSTANTIATE_TEST_SUITE_P (Vst3Host, SharedRunLoop,
                          ::testing::Values (Removals { 2, { 0 } },
                                             Removals { 2, { 1 } },
                                             Removals { 3, { 1, 2 } },
                                             Removals { 3, { 2, 0 } }),
                          [] (const ::testing::TestParamInfo<Removals>& p)
                          {
                              std::string name = std::to_string (p.param.editors) + "EditorsRemoving";
                              for (auto i : p.param.removed)
                                  name += "_" + std::to_string (i);
                              return name;
                          });

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: %s <the plug-in's binary inside its .vst3 bundle>\n", argv[0]);
        return 2;
    }
    pluginBinaryPath = juce::File (argv[1]).getFullPathName().toStdString();
    return RUN_ALL_TESTS();
}
