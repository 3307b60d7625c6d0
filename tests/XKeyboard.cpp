#include "XKeyboard.h"

#include "XTestSupport.h"

namespace xkeyboard
{
    namespace
    {
        KeySym symbolOf (const juce::KeyPress& key)
        {
            const std::pair<int, KeySym> named[] {
                { juce::KeyPress::returnKey, XK_Return }, { juce::KeyPress::escapeKey, XK_Escape },
                { juce::KeyPress::tabKey, XK_Tab },       { juce::KeyPress::spaceKey, XK_space },
                { juce::KeyPress::upKey, XK_Up },         { juce::KeyPress::downKey, XK_Down },
                { juce::KeyPress::leftKey, XK_Left },     { juce::KeyPress::rightKey, XK_Right },
                { dv::compat::keypadEnterKey(), XK_KP_Enter },
            };

            for (const auto& [code, symbol] : named)
                if (key.getKeyCode() == code)
                    return symbol;

            // Letters and digits: the key with that character, unshifted.
            return (KeySym) juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) key.getKeyCode());
        }
    }

    void send (juce::Component& window, const juce::KeyPress& key, bool down)
    {
        auto* peer = window.getPeer();
        jassert (peer != nullptr);

        auto* display = xtest::frameworkDisplay();
        juce::XWindowSystemUtilities::ScopedXLock lock;
        xtest::sendKey (display, (::Window) peer->getNativeHandle(), symbolOf (key), down);
        xtest::x11().xFlush (display);
    }

    void roundTrip()
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        xtest::x11().xSync (xtest::frameworkDisplay(), False);
    }

    void focus (juce::Component& window)
    {
        auto* display = xtest::frameworkDisplay();
        juce::XWindowSystemUtilities::ScopedXLock lock;
        xtest::x11().xSetInputFocus (display, xtest::windowOf (window), RevertToParent, CurrentTime);
        xtest::x11().xFlush (display);
    }
}
