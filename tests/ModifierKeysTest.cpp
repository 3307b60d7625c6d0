#include "HostWindowSupport.h"

using namespace hosttest;
using xkeyboard::Modifier;
using paintertest::pumpMessagesUntil;

namespace
{
    /** The editor in its own window on the desktop, as the standalone
        application shows it, at 80 % so that it lies whole on the display. */
    struct EditorOnDesktop
    {
        EditorOnDesktop()
        {
            processor->uiScale.store (0.8f);
            processor->presetManager.loadPreset (3);
            open = std::make_unique<paneltest::OpenEditor> (*processor);
            editor().addToDesktop (0);
            editor().setVisible (true);
            xkeyboard::focus (editor());
        }

        ~EditorOnDesktop()
        {
            juce::PopupMenu::dismissAllActiveMenus();
            while (auto* modal = juce::Component::getCurrentlyModalComponent())
                modal->exitModalState (0);
            pumpMessagesUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; });
            open.reset();
        }

        KovraEditor& editor() const   { return *open->editor; }
        KovraPanel& panel() const     { return open->panel(); }

        PresetHome home;
        std::unique_ptr<KovraProcessor> processor = paneltest::makeProcessor (juce::AudioProcessor::wrapperType_Standalone);
        std::unique_ptr<paneltest::OpenEditor> open;
        xkeyboard::ReleasedAtEnd released;
    };

    /** Where the editor is and how the musician leaves its window and comes
        back to it without touching the mouse. */
    struct Place
    {
        const char* what;
        KovraEditor& editor;
        KovraProcessor& processor;
        /** Another program's window takes the focus. */
        std::function<void()> turnAway;
        /** The window manager activates the editor's window (or the host's
            that holds it) again. */
        std::function<void()> comeBack;
    };

    const char* nameOf (Modifier m)
    {
        return m == Modifier::alt ? "Alt" : m == Modifier::ctrl ? "Ctrl" : "Shift";
    }

    bool handled()   { return xkeyboard::handled(); }

    juce::Point<int> centre (juce::Component& c)   { return c.getScreenBounds().getCentre(); }

    /** A key typed where the window system has the focus. */
    bool tap (const juce::KeyPress& key)
    {
        xkeyboard::sendWhereFocused (key, true);
        xkeyboard::sendWhereFocused (key, false);
        return handled();
    }

    bool type (const juce::String& text)
    {
        for (auto c : text)
            if (! tap (juce::KeyPress ((int) c, {}, c)))
                return false;

        return true;
    }

    /** A preset other than the current one whose whole name, typed in the
        search field, matches it alone; its name typed as keys (lower case). */
    std::pair<int, juce::String> presetFoundAloneByName (KovraProcessor& processor)
    {
        auto& presets = processor.presetManager;

        for (int i = 0; i < (int) presets.factory.size(); ++i)
        {
            const auto typed = presets.getPresetName (i).toLowerCase().retainCharacters ("abcdefghijklmnopqrstuvwxyz0123456789 ").trim();
            int matches = 0;

            for (int j = 0; j < (int) presets.factory.size(); ++j)
                matches += presets.getPresetName (j).containsIgnoreCase (typed) ? 1 : 0;

            if (i != presets.current && matches == 1 && typed.isNotEmpty())
                return { i, typed };
        }

        ADD_FAILURE() << "no preset is found alone by its name";
        return { -1, {} };
    }

    /** With each of what holds the keys in the panel (the on-screen keyboard, a
        value box's editor, the browser's search field), a modifier goes down on
        the editor's window, the musician turns to another program's window and
        lets it go there, then comes back: the keys act as themselves. */
    void keysActAsThemselvesAfterComingBack (const Place& place, KovraPanel& panel, Modifier modifier)
    {
        SCOPED_TRACE (juce::String (place.what) + ", " + nameOf (modifier) + " let go in another window");
        auto& processor = place.processor;
        ASSERT_NE (paneltest::valueBoxOf (panel.operatorsDrawer.strips[0]->ratio.knob), nullptr);
        auto& box = *paneltest::valueBoxOf (panel.operatorsDrawer.strips[0]->ratio.knob);
        auto* ratio = processor.parameterTree.getParameter ("op1ratio");
        auto& browser = *panel.browser;
        auto& field = browser.searchBox;
        const auto focused = [] { return juce::Component::getCurrentlyFocusedComponent(); };
        const auto notesOn = [&processor] { return hosttest::notesOn (processor); };

        struct Holder
        {
            const char* what;
            /** Gives it the keys as the musician does; true when it has them. */
            std::function<bool()> takeKeys;
            /** What the musician types on coming back, and what it must do. */
            std::function<void()> typeAndCheck;
        };

        const Holder holders[] {
            { "the on-screen keyboard",
              [&]
              {
                  if (! panel.keyboard.isVisible())
                  {
                      xkeyboard::click (centre (panel.keyboardButton));
                      if (! handled() || ! pumpMessagesUntil ([&] { return panel.keyboard.isShowing(); }))
                          return false;
                  }
                  xkeyboard::click (centre (panel.keyboard));
                  return handled() && pumpMessagesUntil ([&] { return focused() == &panel.keyboard && notesOn() == 0; });
              },
              [&]
              {
                  xkeyboard::sendWhereFocused (juce::KeyPress ('a', {}, 'a'), true);
                  ASSERT_TRUE (handled());
                  EXPECT_TRUE (pumpMessagesUntil ([&] { return notesOn() == 1; })) << "the letter played no note";
                  xkeyboard::sendWhereFocused (juce::KeyPress ('a', {}, 'a'), false);
                  ASSERT_TRUE (handled());
                  EXPECT_TRUE (pumpMessagesUntil ([&] { return notesOn() == 0; })) << "the note still sounds";
              } },
            { "a value box's editor",
              [&]
              {
                  ratio->setValueNotifyingHost (ratio->convertTo0to1 (1.0f));
                  xkeyboard::click (centre (box));
                  return handled() && pumpMessagesUntil ([&] { return box.getCurrentTextEditor() != nullptr && focused() == box.getCurrentTextEditor(); });
              },
              [&]
              {
                  ASSERT_TRUE (type ("3") && tap (juce::KeyPress (juce::KeyPress::returnKey)));
                  EXPECT_TRUE (pumpMessagesUntil ([&] { return ! box.isBeingEdited(); })) << "Return left the editor open";
                  EXPECT_FLOAT_EQ (ratio->convertFrom0to1 (ratio->getValue()), 3.0f);
              } },
            { "the browser's search field, Ctrl+A and Return",
              [&]
              {
                  field.clear();
                  xkeyboard::click (centre (panel.presetPlate));
                  return handled() && pumpMessagesUntil ([&] { return browser.isVisible() && field.hasKeyboardFocus (false); })
                      && type ("zz") && pumpMessagesUntil ([&] { return field.getText() == "zz"; });
              },
              [&]
              {
                  // Ctrl+A selects what was typed before; the name typed over it
                  // finds one preset, and Return loads it and closes the browser.
                  xkeyboard::sendWhereFocused (Modifier::ctrl, true);
                  const auto selected = tap (juce::KeyPress ('a', {}, 'a'));
                  xkeyboard::sendWhereFocused (Modifier::ctrl, false);
                  ASSERT_TRUE (selected && handled());
                  EXPECT_TRUE (pumpMessagesUntil ([&] { return field.getHighlightedRegion() == juce::Range<int> (0, 2); }))
                      << "Ctrl+A selected " << field.getHighlightedRegion().getStart() << " to " << field.getHighlightedRegion().getEnd()
                      << " of \"" << field.getText() << "\"";
                  const auto [index, name] = presetFoundAloneByName (processor);
                  ASSERT_TRUE (type (name) && tap (juce::KeyPress (juce::KeyPress::returnKey)));
                  EXPECT_TRUE (pumpMessagesUntil ([&] { return ! browser.isVisible(); })) << "Return left the browser open, its field reading \""
                                                                                         << field.getText() << "\"";
                  EXPECT_EQ (processor.presetManager.current, index);
              } },
            { "the browser's search field, Escape",
              [&]
              {
                  xkeyboard::click (centre (panel.presetPlate));
                  return handled() && pumpMessagesUntil ([&] { return browser.isVisible() && field.hasKeyboardFocus (false); });
              },
              [&]
              {
                  ASSERT_TRUE (tap (juce::KeyPress (juce::KeyPress::escapeKey)));
                  EXPECT_TRUE (pumpMessagesUntil ([&] { return ! browser.isVisible(); })) << "Escape left the browser open";
              } },
        };

        for (const auto& holder : holders)
        {
            SCOPED_TRACE (holder.what);
            ASSERT_TRUE (holder.takeKeys());
            auto* holding = focused();

            // Alt+Tab: the modifier goes down where the keys are, and up in the
            // other program's window. A note held on the computer keyboard as
            // the window goes is let go there too.
            xkeyboard::sendWhereFocused (modifier, true);
            if (holding == &panel.keyboard)
                xkeyboard::sendWhereFocused (juce::KeyPress ('s', {}, 's'), true);
            ASSERT_TRUE (handled());
            place.turnAway();
            ASSERT_TRUE (handled());
            ASSERT_TRUE (pumpMessagesUntil ([&] { return ! place.editor.getPeer()->isFocused(); }));
            xkeyboard::sendWhereFocused (modifier, false);
            if (holding == &panel.keyboard)
                xkeyboard::sendWhereFocused (juce::KeyPress ('s', {}, 's'), false);
            ASSERT_TRUE (handled());

            place.comeBack();
            ASSERT_TRUE (handled());
            ASSERT_TRUE (pumpMessagesUntil ([&] { return focused() == holding; })) << "the keys did not come back to what held them";
            EXPECT_EQ (juce::ModifierKeys::currentModifiers.getRawFlags() & juce::ModifierKeys::allKeyboardModifiers, 0)
                << "the framework's record still holds a modifier let go";
            EXPECT_EQ (notesOn(), 0) << "a note held as the window went still sounds";

            holder.typeAndCheck();
            ASSERT_TRUE (handled());
        }
    }

    /** The framework's record left holding `modifier` while nothing told it
        otherwise (no focus change heard): the next key's own state sets it
        right. And a modifier held down on coming back is held in the record. */
    void recordFollowsTheKeys (const Place& place, KovraPanel& panel, Modifier modifier)
    {
        SCOPED_TRACE (juce::String (place.what) + ", " + nameOf (modifier));
        ASSERT_NE (paneltest::valueBoxOf (panel.operatorsDrawer.strips[1]->ratio.knob), nullptr);
        auto& box = *paneltest::valueBoxOf (panel.operatorsDrawer.strips[1]->ratio.knob);
        auto* ratio = place.processor.parameterTree.getParameter ("op2ratio");
        const auto flag = modifier == Modifier::alt ? juce::ModifierKeys::altModifier
                        : modifier == Modifier::ctrl ? juce::ModifierKeys::ctrlModifier : juce::ModifierKeys::shiftModifier;
        const auto recordHolds = [flag] { return juce::ModifierKeys::currentModifiers.testFlags (flag); };

        ratio->setValueNotifyingHost (ratio->convertTo0to1 (1.0f));
        xkeyboard::click (centre (box));
        ASSERT_TRUE (handled());
        ASSERT_TRUE (pumpMessagesUntil ([&] { return box.getCurrentTextEditor() != nullptr && box.getCurrentTextEditor()->hasKeyboardFocus (false); }));

        juce::ModifierKeys::currentModifiers = juce::ModifierKeys::currentModifiers.withFlags (flag);
        ASSERT_TRUE (type ("4") && tap (juce::KeyPress (juce::KeyPress::returnKey)));
        EXPECT_TRUE (pumpMessagesUntil ([&] { return ! box.isBeingEdited(); })) << "a stale record kept Return from the value box";
        EXPECT_FLOAT_EQ (ratio->convertFrom0to1 (ratio->getValue()), 4.0f);
        EXPECT_FALSE (recordHolds());

        // Pressed in the other program's window and still held on coming back.
        xkeyboard::click (centre (box));
        ASSERT_TRUE (handled());
        ASSERT_TRUE (pumpMessagesUntil ([&] { return box.getCurrentTextEditor() != nullptr && box.getCurrentTextEditor()->hasKeyboardFocus (false); }));
        place.turnAway();
        ASSERT_TRUE (handled());
        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! place.editor.getPeer()->isFocused(); }));
        xkeyboard::sendWhereFocused (modifier, true);
        ASSERT_TRUE (handled());
        place.comeBack();
        ASSERT_TRUE (handled());
        EXPECT_TRUE (pumpMessagesUntil ([&] { return place.editor.getPeer()->isFocused() && recordHolds(); }))
            << "a modifier held on coming back is missing from the record";
        xkeyboard::sendWhereFocused (modifier, false);
        ASSERT_TRUE (handled());
        EXPECT_FALSE (recordHolds());
        ASSERT_TRUE (tap (juce::KeyPress (juce::KeyPress::escapeKey)));
        EXPECT_TRUE (pumpMessagesUntil ([&] { return ! box.isBeingEdited(); }));
    }
}

// The musician presses Alt+Tab (or Ctrl with a window manager's key) on the
// instrument, turns to another window or desktop, and comes back the same way
// without touching the mouse: Alt goes down on the editor's window and up in
// the window manager's grab, which the editor never hears. The keys typed
// after coming back act as themselves, and reach what held them, in the
// standalone window as in a host.
TEST (ModifierKeys, KeysActAsThemselvesAfterAModifierLetGoInAnotherWindow)
{
    {
        EditorOnDesktop e;
        OtherProgram other;
        ASSERT_TRUE (pumpMessagesUntil ([&e] { return e.editor().isShowing(); }));
        ASSERT_TRUE (handled());
        const Place place { "the standalone window", e.editor(), *e.processor,
                            [&other] { other.takeFocus(); },
                            [&e] { xkeyboard::focus (e.editor()); } };

        for (auto modifier : { Modifier::alt, Modifier::ctrl })
            keysActAsThemselvesAfterComingBack (place, e.panel(), modifier);

        recordFollowsTheKeys (place, e.panel(), Modifier::alt);

        // Ctrl+Alt and an arrow: the window manager takes the window off the
        // screen for another desktop, and shows it again on the way back.
        const Place otherDesktop { "the standalone window, its desktop left and come back to", e.editor(), *e.processor,
                                   [&e] { xkeyboard::setAsideByStandardWindowManager (e.editor(), xkeyboard::SetAside::otherDesktop); },
                                   [&e] { xkeyboard::restore (e.editor()); } };

        for (auto modifier : { Modifier::alt, Modifier::ctrl })
            keysActAsThemselvesAfterComingBack (otherDesktop, e.panel(), modifier);
    }

    {
        EditorInHost e;
        OtherProgram other;
        ASSERT_TRUE (pumpMessagesUntil ([&e] { return e.editor().isShowing(); }));
        ASSERT_TRUE (handled());
        // The window manager activates the host's window, whose toolkit gives
        // the focus to its key window; the holder takes it back from there.
        const Place place { "in a host", e.editor(), *e.processor,
                            [&other] { other.takeFocus(); },
                            [&e] { e.host.takeFocusToKeys(); } };

        for (auto modifier : { Modifier::alt, Modifier::ctrl })
            keysActAsThemselvesAfterComingBack (place, e.panel(), modifier);

        recordFollowsTheKeys (place, e.panel(), Modifier::shift);
    }
}
