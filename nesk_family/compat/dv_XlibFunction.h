#pragma once

#if JUCE_LINUX || JUCE_BSD
 #include <dlfcn.h>

namespace dv::compat
{
    /** The framework's own X connection, if its window system exists and has
        one; it is not created here. */
    inline ::Display* frameworkDisplay()
    {
        auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
        return system != nullptr ? system->getDisplay() : nullptr;
    }

    /** The framework's window (its peer) that is the X window `window`, or null
        for another client's window and for none. */
    inline juce::ComponentPeer* frameworkPeerOf (::Window window)
    {
        if (window == None)
            return nullptr;

        for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
            if (auto* peer = juce::ComponentPeer::getPeer (i); (::Window) peer->getNativeHandle() == window)
                return peer;

        return nullptr;
    }

    /** Whether `window` is one of the framework's windows. */
    inline bool isFrameworkWindow (::Window window)
    {
        return frameworkPeerOf (window) != nullptr;
    }

    /** An Xlib function that the framework does not bind for itself, from the
        copy of Xlib that the framework loaded (privately, so it must be asked
        for by name); null when there is none. */
    template <typename Function>
    Function xlibFunction (const char* name)
    {
        Function function = nullptr;

        if (auto* xlib = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD))
        {
            function = reinterpret_cast<Function> (dlsym (xlib, name));
            dlclose (xlib);
        }

        return function;
    }
}
#endif
