namespace dv::compat
{
    bool isOnKeyboard (int keyCode)
    {
       #if JUCE_LINUX || JUCE_BSD
        auto* display = frameworkDisplay();

        if (display == nullptr)
            return true;

        // The symbol the framework derives from its code when it asks whether
        // the key is down: extended keys keep their symbol's low byte, and Tab,
        // Return, Escape and Backspace are coded by theirs.
        auto symbol = (unsigned long) keyCode;

        if ((keyCode & (juce::KeyPress::homeKey & ~0xff)) != 0)
            symbol = 0xff00 | (unsigned long) (keyCode & 0xff);
        else if (keyCode == juce::KeyPress::tabKey || keyCode == juce::KeyPress::returnKey
                 || keyCode == juce::KeyPress::escapeKey || keyCode == juce::KeyPress::backspaceKey)
            symbol |= 0xff00;

        juce::XWindowSystemUtilities::ScopedXLock lock;
        return juce::X11Symbols::getInstance()->xKeysymToKeycode (display, (KeySym) symbol) != 0;
       #else
        juce::ignoreUnused (keyCode);
        return true;
       #endif
    }
}
