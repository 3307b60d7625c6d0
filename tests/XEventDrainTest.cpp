#include "XTestSupport.h"

// Keys that the framework reads from the X connection outside its own event
// handler, because it asked the server a question, waited for it, or checked
// for events of one kind just after they arrived, are handled straight away, in
// the order they were typed: the open editor's save dialog takes the name and
// Return saves it, without waiting for some later event to come in.
TEST (XEventDrain, KeysReadOutOfTurnInAnOpenEditorAreHandledAtOnce)
{
    auto* display = xtest::frameworkDisplay();
    auto& x = xtest::x11();

    struct Case
    {
        const char* what;
        std::function<void (juce::AlertWindow&)> readOutOfTurn;
    };

    // Each read takes what waits on the connection into Xlib's queue and leaves
    // nothing there for the event loop to see.
    const Case cases[] {
        { "the panel asking whether its window can be seen (a request with a reply)",
          [] (juce::AlertWindow& dialog) { dv::compat::isWindowViewable (dialog); } },
        { "the framework asking which window has the focus (a request with a reply)",
          [] (juce::AlertWindow& dialog) { dialog.getPeer()->isFocused(); } },
        { "the repaint timer checking for finished paints (no request)",
          [&] (juce::AlertWindow& dialog)
          {
              XEvent event {};
              x.xCheckTypedWindowEvent (display, xtest::windowOf (dialog), ColormapNotify, &event);
          } },
        { "a window taken down checking for its last events (no request)",
          [&] (juce::AlertWindow& dialog)
          {
              XEvent event {};
              x.xCheckWindowEvent (display, xtest::windowOf (dialog), ColormapChangeMask, &event);
          } },
        // The framework waits for the server after raising, taking down or giving
        // an icon to a window; what arrives while it waits is read by the wait.
        { "the framework waiting for the server to catch up (a round trip that tells nobody)",
          [&] (juce::AlertWindow&) { x.xSync (display, False); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        xtest::EditorWithSaveDialog t;
        ASSERT_TRUE (t.settle());
        ASSERT_EQ (t.nameField().getHighlightedText(), "Init copy");

        // The keys come from another client, as a keyboard's do: nothing on the
        // framework's connection has read them when they arrive.
        xtest::OtherClient keyboard;
        keyboard.type (xtest::windowOf (t.dialog()), "pad");
        ASSERT_TRUE (xtest::frameworkConnectionHasData());

        {
            juce::XWindowSystemUtilities::ScopedXLock lock;
            c.readOutOfTurn (t.dialog());
            ASSERT_GT (x.xEventsQueued (display, QueuedAlready), 0) << "the keys wait in Xlib's queue";
        }

        // Only what is already waiting runs: nothing new from the server.
        while (juce::dispatchNextMessageOnSystemQueue (true)) {}

        EXPECT_EQ (t.nameField().getText(), "pad");
        EXPECT_FALSE (t.dialog().isCurrentlyModal()) << "Return was released";
        ASSERT_TRUE (paintertest::pumpMessagesUntil ([&t] { return t.home.presetFolder().getChildFile ("pad.kovra").existsAsFile(); }));
        EXPECT_EQ (t.processor->presetManager.currentName, "pad");
    }
}

// Without a drain the framework is left to itself, as before any editor opens.
TEST (XEventDrain, HooksComeAndGoWithTheDrains)
{
    auto& x = xtest::x11();
    const auto plainCheck = x.xCheckTypedWindowEvent;
    const auto plainSync = x.xSync;
    ASSERT_NE (xtest::frameworkDisplay(), nullptr);

    {
        dv::compat::XEventDrain first;
        EXPECT_TRUE (dv::compat::XEventDrain::isActive());
        EXPECT_NE (x.xCheckTypedWindowEvent, plainCheck);
        EXPECT_NE (x.xSync, plainSync);

        {
            dv::compat::XEventDrain second;
            EXPECT_TRUE (dv::compat::XEventDrain::isActive());
        }

        EXPECT_TRUE (dv::compat::XEventDrain::isActive()) << "one drain is still alive";
    }

    EXPECT_FALSE (dv::compat::XEventDrain::isActive());
    EXPECT_EQ (x.xCheckTypedWindowEvent, plainCheck);
    EXPECT_EQ (x.xSync, plainSync);
}
