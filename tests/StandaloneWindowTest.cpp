#include "PanelTestSupport.h"
#include "TemporaryHome.h"
#include "XKeyboard.h"
#include "editor/KovraEditor.h"

// The standalone application's window, as the build mends it.
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>
#include "SlowWindowManager.h"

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

// Under a window manager that falls behind, as on a busy machine, the window
// opens at the size and place it asked for, its panel at the scale it opened
// with and keeps for the next start: with no saved settings the panel's own
// size (100 %), centred; with saved ones the saved scale at the saved place.
// The window knows where it stands, and closed, it leaves that place for the
// next start. The manager carries out the requests one at a time, the window
// hearing of each before the next; or the first few alone (one, two, ... all
// that wait when the window shows), then all the others before the window
// hears again. While the manager has the window in a frame at the screen's
// corner, before moving the frame into place, the window paints, as it may at
// any moment. Moving the frame into place, the manager tells the window where
// it now stands, or, as openbox does, says nothing.
TEST (StandaloneWindow, OpensAsItAskedUnderASlowWindowManager)
{
    using Placing = SlowWindowManager::Placing;

    struct Settings
    {
        const char* what;
        float savedScale;                      // 0: none saved
        std::optional<juce::Point<int>> savedPlace;
    };

    const Settings settingsCases[] {
        { "no saved settings", 0.0f, std::nullopt },
        { "a saved scale and place", 0.8f, juce::Point<int> (40, 30) },
    };

    for (const auto& c : settingsCases)
    for (const auto placing : { Placing::tellsTheWindow, Placing::saysNothing })
    {
        // 0: one at a time; otherwise the first `split` alone, then the others.
        for (int split = 0, waitingAtShow = 1; split <= waitingAtShow; ++split)
        {
            SCOPED_TRACE (juce::String (c.what) + ", "
                          + (split == 0 ? juce::String ("one request at a time")
                                        : "the first " + juce::String (split) + " alone, then the others")
                          + (placing == Placing::saysNothing ? ", placed without a word" : ", told where it was placed"));
            PresetHome home;
            juce::PropertySet settings;

            if (c.savedScale > 0.0f)
            {
                auto saved = paneltest::makeProcessor();
                saved->uiScale.store (c.savedScale);
                juce::MemoryBlock state;
                saved->getStateInformation (state);
                settings.setValue ("filterState", state.toBase64Encoding());
            }

            if (c.savedPlace.has_value())
            {
                settings.setValue ("windowX", c.savedPlace->x);
                settings.setValue ("windowY", c.savedPlace->y);
            }

            SlowWindowManager manager (placing);

            if (! manager.isRunning())
                GTEST_SKIP() << "no display to manage: another window manager holds it, or the framework has none";

            auto shown = std::make_unique<juce::StandaloneFilterWindow> ("Kovra FM-1", juce::Colours::black, &settings, false);
            auto& window = *shown;
            auto* processor = dynamic_cast<KovraProcessor*> (window.getAudioProcessor());
            auto* editor = dynamic_cast<KovraEditor*> (processor->getActiveEditor());
            ASSERT_NE (editor, nullptr);

            const auto scale = c.savedScale > 0.0f ? c.savedScale : 1.0f;
            const juce::Rectangle<int> panelAtScale (juce::roundToInt (scale * (editor->getPanel()->getWidth() + 2 * KovraEditor::cheekWidth)),
                                                     juce::roundToInt (scale * editor->getPanel()->getHeight()));
            ASSERT_EQ (editor->getLocalBounds(), panelAtScale);

            const auto asked = window.getBounds();
            const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;

            if (! c.savedPlace.has_value())
            {
                // Centred before its resizable border widened it by 3 px a side.
                const auto offCentre = asked.getCentre() - screen.getCentre();
                EXPECT_LE (std::abs (offCentre.x), 3);
                EXPECT_LE (std::abs (offCentre.y), 3);
            }
            else if (screen.contains (asked.withPosition (*c.savedPlace)))
            {
                EXPECT_EQ (asked.getPosition(), *c.savedPlace);
            }

            window.setVisible (true);
            waitingAtShow = manager.requestsWaiting();

            int rounds = 0;

            for (auto most = split == 0 ? 1 : split; manager.carryOut (most) > 0 && rounds < 100; most = split == 0 ? 1 : 1000)
            {
                ++rounds;
                SlowWindowManager::frameworkHandlesWhatItWasSent();

                if (manager.framedAWindow())
                    window.getPeer()->performAnyPendingRepaintsNow();
            }

            ASSERT_LT (rounds, 100) << "the window and the manager never settled";

            // Shown, the window reads its place again when its watch next looks.
            paintertest::pumpMessagesUntil ([&] { return window.getBounds() == manager.screenBoundsOf (window); });

            EXPECT_EQ (window.getBounds(), asked) << "where the window believes it stands";
            EXPECT_EQ (manager.screenBoundsOf (window), asked) << "where the server has the window";
            EXPECT_EQ (editor->getLocalBounds(), panelAtScale);
            EXPECT_NEAR (processor->windowScale(), scale, 0.001f) << "the scale the next start opens with";

            shown.reset();
            EXPECT_EQ (juce::Point<int> (settings.getIntValue ("windowX", -1), settings.getIntValue ("windowY", -1)), asked.getPosition())
                << "the place the next start opens at";
        }
    }
}

// A window manager so slow that the window shows seconds after it asked to be
// shown, as on a busy machine: framed at the screen's corner, the window reads
// that it stands there, and its panel rests while it cannot be seen, longer than
// the framework keeps an unused window's image (3 s); then the manager places
// the frame and shows it, telling the window where it stands or, as openbox
// does, nothing, and the window paints, as it does when shown. It stays where
// the manager placed it, knows it stands there, and leaves that place for the
// next start.
TEST (StandaloneWindow, StaysWhereASlowWindowManagerShowedItAfterARest)
{
    using Placing = SlowWindowManager::Placing;
    constexpr int restMs = 4000;

    for (const auto placing : { Placing::tellsTheWindow, Placing::saysNothing })
    {
        SCOPED_TRACE (placing == Placing::saysNothing ? "placed without a word" : "told where it was placed");
        PresetHome home;
        juce::PropertySet settings;
        SlowWindowManager manager (placing);

        if (! manager.isRunning())
            GTEST_SKIP() << "no display to manage: another window manager holds it, or the framework has none";

        auto shown = std::make_unique<juce::StandaloneFilterWindow> ("Kovra FM-1", juce::Colours::black, &settings, false);
        auto& window = *shown;
        const auto asked = window.getBounds();
        window.setVisible (true);

        // Framed at the corner, the window hearing of each request as it is carried out.
        for (int rounds = 0; ! manager.framedAWindow(); ++rounds)
        {
            ASSERT_LT (rounds, 100) << "the manager never framed the window";
            ASSERT_EQ (manager.carryOut (1), 1) << "the manager never framed the window";
            SlowWindowManager::frameworkHandlesWhatItWasSent();
        }

        // The rest, the message loop running; then the frame placed and shown.
        paintertest::pumpMessagesUntil ([] { return false; }, restMs);
        ASSERT_EQ (manager.carryOut (1), 1);
        SlowWindowManager::frameworkHandlesWhatItWasSent();
        window.repaint();
        window.getPeer()->performAnyPendingRepaintsNow();

        // Whatever else the window asks for carried out, until it has settled.
        paintertest::pumpMessagesUntil ([&]
        {
            manager.carryOut (1000);
            SlowWindowManager::frameworkHandlesWhatItWasSent();
            return manager.requestsWaiting() == 0 && window.getBounds() == manager.screenBoundsOf (window);
        });

        EXPECT_EQ (manager.screenBoundsOf (window), asked) << "where the server has the window";
        EXPECT_EQ (window.getBounds(), asked) << "where the window believes it stands";

        shown.reset();
        EXPECT_EQ (juce::Point<int> (settings.getIntValue ("windowX", -1), settings.getIntValue ("windowY", -1)), asked.getPosition())
            << "the place the next start opens at";
    }
}
