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

        /** The keys that were down at one moment, each forgotten once it is up. */
        class KeysDown
        {
        public:
            static KeysDown now()
            {
                KeysDown result;

                // A key the keyboard lacks can read as down for good (see isOnKeyboard).
                for (const auto& key : keysThatCanBeHeld())
                    if (juce::KeyPress::isKeyCurrentlyDown (key.down) && dv::compat::isOnKeyboard (key.down))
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

        private:
            std::vector<HeldKey> keys;
        };

        /** The keys down when the last guarded alert closed. */
        KeysDown& keysDownWhenAnAlertClosed()
        {
            static KeysDown keys;
            return keys;
        }

        const juce::Identifier guardProperty { "heldKeysGuard" };

        /** A key listener the guarded component keeps among its properties, so
            that it goes with the component. */
        class Guard : public juce::ReferenceCountedObject,
                      protected juce::KeyListener
        {
        protected:
            /** Puts this listener last on `c`, where it is heard before the others. */
            void listenTo (juce::Component& c)
            {
                c.removeKeyListener (this);
                c.addKeyListener (this);
                listened.add (&c);
            }

            void stopListening()
            {
                for (auto& c : listened)
                    if (c != nullptr)
                        c->removeKeyListener (this);

                listened.clear();
            }

        private:
            juce::Array<juce::Component::SafePointer<juce::Component>> listened;
        };

        /** Listens first on the alert and everything in it: a key is heard by the
            control with the focus before the alert and the buttons' shortcuts. */
        class AlertGuard final : public Guard,
                                 private juce::ComponentListener
        {
        public:
            explicit AlertGuard (juce::AlertWindow& a) : alert (&a)
            {
                alert->addComponentListener (this);

                if (alert->isVisible())
                    shown();
            }

            ~AlertGuard() override
            {
                stopListening();

                if (alert != nullptr)
                    alert->removeComponentListener (this);
            }

        private:
            bool keyPressed (const juce::KeyPress& key, juce::Component*) override
            {
                return heldBeforeShowing.holds (key);
            }

            bool keyStateChanged (bool, juce::Component*) override
            {
                heldBeforeShowing.forgetReleased();
                keysDownWhenAnAlertClosed().forgetReleased();

                // A button's shortcut clicks when it sees its key go up after
                // seeing it down, and a held key is down: while one is, the
                // buttons hear of no key going up or down.
                return ! heldBeforeShowing.isEmpty();
            }

            void componentVisibilityChanged (juce::Component&) override
            {
                if (alert->isVisible())
                    shown();
                else if (showing)
                    closed();
            }

            void componentBeingDeleted (juce::Component&) override
            {
                if (showing)
                    closed();

                stopListening();
                alert->removeComponentListener (this);
                alert = nullptr;
            }

            void shown()
            {
                showing = true;
                heldBeforeShowing = KeysDown::now();

                // Listeners added since (a button's shortcut, the dialog's own
                // keys) would be heard first.
                stopListening();
                listenToAll (*alert);
            }

            void closed()
            {
                showing = false;
                keysDownWhenAnAlertClosed() = KeysDown::now();
            }

            void listenToAll (juce::Component& c)
            {
                listenTo (c);

                for (auto* child : c.getChildren())
                    listenToAll (*child);
            }

            juce::AlertWindow* alert;
            KeysDown heldBeforeShowing;
            bool showing = false;
        };

        class OpenerGuard final : public Guard
        {
        public:
            explicit OpenerGuard (juce::Component& opener)   { listenTo (opener); }
            ~OpenerGuard() override                          { stopListening(); }

        private:
            bool keyPressed (const juce::KeyPress& key, juce::Component*) override
            {
                return keysDownWhenAnAlertClosed().holds (key);
            }

            bool keyStateChanged (bool, juce::Component*) override
            {
                keysDownWhenAnAlertClosed().forgetReleased();
                return false;
            }
        };
    }

    void HeldKeys::guardAlert (juce::AlertWindow& alert)
    {
        alert.getProperties().set (guardProperty, juce::var (new AlertGuard (alert)));
    }

    void HeldKeys::guardOpener (juce::Component& opener)
    {
        opener.getProperties().set (guardProperty, juce::var (new OpenerGuard (opener)));
    }
}
