#include "PanelTestSupport.h"
#include "TemporaryHome.h"
#include "XKeyboard.h"
#include "editor/KovraEditor.h"

// The standalone application's window, as the build mends it.
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace
{
    /** The window's own buttons: everything but the editor's. */
    std::vector<juce::Button*> barButtons (juce::Component& window)
    {
        std::vector<juce::Button*> buttons;

        std::function<void (juce::Component&)> walk = [&] (juce::Component& c)
        {
            for (auto* child : c.getChildren())
            {
                if (dynamic_cast<juce::AudioProcessorEditor*> (child) != nullptr)
                    continue;

                if (auto* button = dynamic_cast<juce::Button*> (child))
                    buttons.push_back (button);

                walk (*child);
            }
        };

        walk (window);
        return buttons;
    }

    juce::Button* buttonNamed (juce::Component& window, const juce::String& text)
    {
        for (auto* button : barButtons (window))
            if (button->getButtonText() == text)
                return button;
        return nullptr;
    }

    int modalComponents()   { return juce::ModalComponentManager::getInstance()->getNumModalComponents(); }
}

// The buttons of the standalone's bar above the panel (Options, and Settings...
// on the strip that tells the input is muted) show no mark of the keyboard
// focus, so they take none: clicked, then left with Escape, a Return does not
// open them again; nor does a Return or Tab after a click on the strip or on the
// panel reach them.
TEST (StandaloneWindow, TheBarsButtonsTakeNoKeys)
{
    PresetHome home;
    juce::StandaloneFilterWindow window ("Kovra FM-1", juce::Colours::black, nullptr, false);
    window.setVisible (true);
    window.toFront (true);
    ASSERT_TRUE (paintertest::pumpMessagesUntil ([&window] { return window.isShowing(); }));
    auto* editor = dynamic_cast<KovraEditor*> (window.getPluginHolder()->processor->getActiveEditor());
    ASSERT_NE (editor, nullptr);
    xkeyboard::focus (window);
    ASSERT_TRUE (xkeyboard::handled());
    xkeyboard::ReleasedAtEnd released;

    const auto buttons = barButtons (window);
    ASSERT_FALSE (buttons.empty());
    ASSERT_NE (buttonNamed (window, "Options"), nullptr);
    ASSERT_NE (buttonNamed (window, "Settings..."), nullptr);

    for (auto* button : buttons)
    {
        SCOPED_TRACE (button->getButtonText());
        EXPECT_FALSE (button->getWantsKeyboardFocus());
    }

    const auto tap = [&window] (const juce::KeyPress& key) { xkeyboard::tap (window, key); return xkeyboard::handled(); };
    const auto holdReturn = [&window]
    {
        xkeyboard::send (window, juce::KeyPress (juce::KeyPress::returnKey), true);
        for (int i = 0; i < 6; ++i)
            xkeyboard::send (window, juce::KeyPress (juce::KeyPress::returnKey), true);
        xkeyboard::send (window, juce::KeyPress (juce::KeyPress::returnKey), false);
        return xkeyboard::handled();
    };
    const auto focusOnABarButton = [&buttons]
    {
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        return std::find (buttons.begin(), buttons.end(), focused) != buttons.end();
    };

    // Options clicked, its menu left with Escape, then Return tapped and held.
    auto& options = *buttonNamed (window, "Options");
    xkeyboard::click (options.getScreenBounds().getCentre());
    ASSERT_TRUE (xkeyboard::handled());
    ASSERT_TRUE (paintertest::pumpMessagesUntil ([] { return modalComponents() > 0; })) << "Options opened no menu";
    ASSERT_TRUE (tap (juce::KeyPress (juce::KeyPress::escapeKey)));
    ASSERT_TRUE (paintertest::pumpMessagesUntil ([] { return modalComponents() == 0; }));
    EXPECT_FALSE (focusOnABarButton());

    ASSERT_TRUE (tap (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (modalComponents(), 0) << "a tapped Return opened the options menu again";
    juce::PopupMenu::dismissAllActiveMenus();
    ASSERT_TRUE (paintertest::pumpMessagesUntil ([] { return modalComponents() == 0; }));

    ASSERT_TRUE (holdReturn());
    EXPECT_EQ (modalComponents(), 0) << "a held Return opened the options menu or the device settings";
    juce::PopupMenu::dismissAllActiveMenus();
    while (auto* modal = juce::Component::getCurrentlyModalComponent())
        modal->exitModalState (0);
    ASSERT_TRUE (paintertest::pumpMessagesUntil ([] { return modalComponents() == 0; }));

    // A click on the panel's ground, then Return and Tab after Tab.
    xkeyboard::click (editor->getPanel()->localPointToGlobal (juce::Point<int> (366, 48)));
    ASSERT_TRUE (xkeyboard::handled());
    ASSERT_TRUE (tap (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (modalComponents(), 0);

    for (int i = 0; i < 30; ++i)
    {
        ASSERT_TRUE (tap (juce::KeyPress (juce::KeyPress::tabKey)));
        EXPECT_FALSE (focusOnABarButton()) << "Tab " << i + 1 << " reached a button of the bar";
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        EXPECT_TRUE (focused == nullptr || ! editor->isParentOf (focused)) << "Tab " << i + 1 << " reached " << typeid (*focused).name();
    }

    ASSERT_TRUE (tap (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (modalComponents(), 0);
}
