namespace ui
{
    namespace
    {
        /** A key as the framework's record of the keys held down knows it, and as
            a component is handed it when it is pressed: the two differ for the
            keypad, whose keys reach components as the main keys. */
        struct HeldKey
        {
            int down, pressed;
        };

        /** Every key a musician may hold that a dialog or a button answers or a
            text field types: the named keys, the printable Latin-1 characters,
            and the keypad's. */
        const std::vector<HeldKey>& keysThatCanBeHeld()
        {
            static const auto keys = []
            {
                using K = juce::KeyPress;
                std::vector<HeldKey> all;

                for (const int code : { K::returnKey, K::escapeKey, K::tabKey, K::backspaceKey, K::deleteKey, K::insertKey,
                                        K::homeKey, K::endKey, K::pageUpKey, K::pageDownKey, K::upKey, K::downKey, K::leftKey, K::rightKey })
                    all.push_back ({ code, code });

                for (int c = 0x20; c < 0x100; ++c)
                    if (c < 0x7f || c >= 0xa0)
                        all.push_back ({ c, c });

                const int digits[] { K::numberPad0, K::numberPad1, K::numberPad2, K::numberPad3, K::numberPad4,
                                     K::numberPad5, K::numberPad6, K::numberPad7, K::numberPad8, K::numberPad9 };

                for (int i = 0; i < 10; ++i)
                    all.insert (all.end(), { { digits[i], digits[i] }, { digits[i], '0' + i } });

                const std::pair<int, int> keypad[] {
                    { dv::compat::keypadEnterKey(), K::returnKey }, { K::numberPadAdd, '+' }, { K::numberPadSubtract, '-' },
                    { K::numberPadMultiply, '*' }, { K::numberPadDivide, '/' }, { K::numberPadDecimalPoint, '.' },
                    { K::numberPadDelete, K::deleteKey },
                };

                for (const auto& [down, pressed] : keypad)
                    all.insert (all.end(), { { down, down }, { down, pressed } });

                return all;
            }();

            return keys;
        }

        /** The keys that were down at one moment, or held since they acted, each
            forgotten once it is up. */
        class KeysDown
        {
        public:
            static KeysDown now()
            {
                KeysDown result;

                for (const auto& key : keysThatCanBeHeld())
                    if (isDown (key))
                        result.keys.push_back (key);

                return result;
            }

            void forgetReleased()
            {
                keys.erase (std::remove_if (keys.begin(), keys.end(), [] (const HeldKey& key) { return ! juce::KeyPress::isKeyCurrentlyDown (key.down); }),
                            keys.end());
            }

            bool isEmpty() const noexcept   { return keys.empty(); }

            /** Whether `key`, as a component is handed it, is one still held since then. */
            bool holds (const juce::KeyPress& key)
            {
                forgetReleased();
                return std::any_of (keys.begin(), keys.end(), [&key] (const HeldKey& held) { return held.pressed == key.getKeyCode(); });
            }

            /** Notes as held the key down that a component is handed as `key`. */
            void add (const juce::KeyPress& key)
            {
                for (const auto& candidate : keysThatCanBeHeld())
                    if (candidate.pressed == key.getKeyCode() && isDown (candidate)
                        && std::none_of (keys.begin(), keys.end(), [&candidate] (const HeldKey& k) { return k.down == candidate.down && k.pressed == candidate.pressed; }))
                        keys.push_back (candidate);
            }

        private:
            static bool isDown (const HeldKey& key)
            {
                // A key the keyboard lacks can read as down for good (see isOnKeyboard).
                return juce::KeyPress::isKeyCurrentlyDown (key.down) && dv::compat::isOnKeyboard (key.down);
            }

            std::vector<HeldKey> keys;
        };

        /** The keys down when the last guarded alert closed. */
        KeysDown& keysDownWhenAnAlertClosed()
        {
            static KeysDown keys;
            return keys;
        }

        /** Keys whose press is a command (save, answer, close, fold): one press, one command. */
        bool actsOncePerPress (const juce::KeyPress& key)
        {
            return key.isKeyCode (juce::KeyPress::returnKey) || key.isKeyCode (juce::KeyPress::escapeKey);
        }

        const juce::Identifier guardProperty { "heldKeysGuard" };

        /** Listens first on the guarded component and everything in it: a key is
            heard by the control with the focus before the component and the
            buttons' shortcuts. The component keeps it among its properties, so
            that it goes with the component. */
        class Guard final : public juce::ReferenceCountedObject,
                            private juce::KeyListener,
                            private juce::ComponentListener,
                            private juce::FocusChangeListener
        {
        public:
            explicit Guard (juce::Component& c)
                : guarded (&c), isAlert (dynamic_cast<juce::AlertWindow*> (&c) != nullptr)
            {
                guarded->addComponentListener (this);
                juce::Desktop::getInstance().addFocusChangeListener (this);

                if (guarded->isVisible())
                    shown();
            }

            ~Guard() override
            {
                juce::Desktop::getInstance().removeFocusChangeListener (this);
                stopListening();

                if (guarded != nullptr)
                    guarded->removeComponentListener (this);
            }

        private:
            bool keyPressed (const juce::KeyPress& key, juce::Component* heardOn) override
            {
                // A press goes up from the focused control through its parents,
                // and this listener sits on several of them: it is judged once,
                // where it is heard first.
                if (auto* focused = juce::Component::getCurrentlyFocusedComponent(); focused != nullptr && heardOn != firstListenedFrom (focused))
                    return false;

                if (held.holds (key) || keysDownWhenAnAlertClosed().holds (key))
                    return true;

                if (actsOncePerPress (key))
                    held.add (key);

                return false;
            }

            juce::Component* firstListenedFrom (juce::Component* c) const
            {
                for (; c != nullptr; c = c->getParentComponent())
                    for (const auto& l : listened)
                        if (l == c)
                            return c;

                return nullptr;
            }

            bool keyStateChanged (bool, juce::Component*) override
            {
                forgetReleased();

                // A button's shortcut clicks when it sees its key go up after
                // seeing it down, and a held key is down: while one is, the
                // buttons hear of no key going up or down.
                return ! held.isEmpty();
            }

            void globalFocusChanged (juce::Component* focused) override
            {
                // Back from another window: the window system has told the
                // framework which keys are down now, and keys released over
                // there are up.
                if (guarded != nullptr && focused != nullptr && (focused == guarded || guarded->isParentOf (focused)))
                    forgetReleased();
            }

            void componentVisibilityChanged (juce::Component&) override
            {
                if (guarded->isVisible())
                    shown();
                else if (showing)
                    closed();
            }

            void componentBeingDeleted (juce::Component&) override
            {
                if (showing)
                    closed();

                stopListening();
                guarded->removeComponentListener (this);
                guarded = nullptr;
            }

            void shown()
            {
                showing = true;
                held = KeysDown::now();
                keysDownWhenAnAlertClosed().forgetReleased();

                // Listeners added since (a button's shortcut, the dialog's own
                // keys) would be heard first.
                stopListening();
                listenToAll (*guarded);
            }

            void closed()
            {
                showing = false;

                // Known from the start: an alert told of here as it is deleted is
                // no longer an alert by then.
                if (isAlert)
                    keysDownWhenAnAlertClosed() = KeysDown::now();
            }

            void forgetReleased()
            {
                held.forgetReleased();
                keysDownWhenAnAlertClosed().forgetReleased();
            }

            void listenToAll (juce::Component& c)
            {
                c.removeKeyListener (this);
                c.addKeyListener (this);
                listened.add (&c);

                for (auto* child : c.getChildren())
                    listenToAll (*child);
            }

            void stopListening()
            {
                for (auto& c : listened)
                    if (c != nullptr)
                        c->removeKeyListener (this);

                listened.clear();
            }

            juce::Component* guarded;
            const bool isAlert;
            juce::Array<juce::Component::SafePointer<juce::Component>> listened;
            KeysDown held;
            bool showing = false;
        };
    }

    void HeldKeys::guard (juce::Component& shown)
    {
        shown.getProperties().set (guardProperty, juce::var (new Guard (shown)));
    }
}
