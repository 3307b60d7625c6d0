#pragma once

#include "UiTestSupport.h"
#include "processor/KovraProcessor.h"

/*  Helpers for the parameter-bound widget tests: a log of what the host sees of
    chosen parameters (gestures and values), and a mouse that hands made-up events
    to a component's handlers in the order the framework calls them. */
namespace uitest
{
    /**
        Records, per parameter, every gesture begin and end and every value the
        host is told of. A gesture that begins inside an open one, an end without a
        begin, or a gesture still open when the log goes, fails the test.
    */
    class GestureLog : private juce::AudioProcessorParameter::Listener
    {
    public:
        GestureLog (juce::AudioProcessor& p, std::initializer_list<const char*> ids)
            : processor (p)
        {
            for (auto* id : ids)
            {
                auto* parameter = find (id);

                if (parameter == nullptr)
                {
                    ADD_FAILURE() << "no parameter " << id;
                    continue;
                }

                parameter->addListener (this);
                records[id];
            }
        }

        ~GestureLog() override
        {
            for (auto& [id, record] : records)
            {
                if (auto* parameter = find (id))
                    parameter->removeListener (this);

                EXPECT_FALSE (record.open) << id << " has a gesture still open";
            }
        }

        /** The events in order: "begin", "value" (a run of values counts once) and "end". */
        juce::String shape (const juce::String& id) const
        {
            juce::StringArray words;

            for (const auto& e : recordOf (id).events)
                if (! (e.kind == value && words.size() > 0 && words[words.size() - 1] == "value"))
                    words.add (e.kind == begin ? "begin" : e.kind == end ? "end" : "value");

            return words.joinIntoString (" ");
        }

        /** The values of each gesture that changed the parameter, in order. */
        std::vector<std::vector<float>> gesturesWithValues (const juce::String& id) const
        {
            std::vector<std::vector<float>> result;
            std::vector<float> current;

            for (const auto& e : recordOf (id).events)
            {
                if (e.kind == value)
                    current.push_back (e.value);
                else if (e.kind == end && ! current.empty())
                    result.push_back (std::exchange (current, {}));
                else if (e.kind == begin)
                    current.clear();
            }

            return result;
        }

        /** Values set while no gesture of the parameter was open. */
        std::vector<float> valuesOutsideGestures (const juce::String& id) const
        {
            std::vector<float> result;
            bool open = false;

            for (const auto& e : recordOf (id).events)
            {
                if (e.kind == begin)      open = true;
                else if (e.kind == end)   open = false;
                else if (! open)          result.push_back (e.value);
            }

            return result;
        }

        bool isOpen (const juce::String& id) const   { return recordOf (id).open; }

        void clear()
        {
            for (auto& [id, record] : records)
                record.events.clear();
        }

    private:
        enum Kind { begin, value, end };
        struct Event { Kind kind; float value; };
        struct Record { std::vector<Event> events; bool open = false; };

        juce::RangedAudioParameter* find (const juce::String& id) const
        {
            for (auto* p : processor.getParameters())
                if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
                    if (ranged->paramID == id)
                        return ranged;

            return nullptr;
        }

        juce::String idOf (int index) const
        {
            if (auto* p = dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[index]))
                return p->paramID;
            return {};
        }

        const Record& recordOf (const juce::String& id) const
        {
            static const Record none;
            const auto found = records.find (id);
            return found != records.end() ? found->second : none;
        }

        void parameterValueChanged (int index, float newValue) override
        {
            records[idOf (index)].events.push_back ({ value, newValue });
        }

        void parameterGestureChanged (int index, bool starting) override
        {
            const auto id = idOf (index);
            auto& record = records[id];

            if (starting && record.open)
                ADD_FAILURE() << id << ": a gesture began inside an open one";
            if (! starting && ! record.open)
                ADD_FAILURE() << id << ": a gesture ended that was never begun";

            record.open = starting;
            record.events.push_back ({ starting ? begin : end, 0.0f });
        }

        juce::AudioProcessor& processor;
        std::map<juce::String, Record> records;
    };

    //==============================================================================
    /** A made-up mouse event for a component, at a position in its own coordinates. */
    inline juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> position,
                                        juce::ModifierKeys mods = {}, int clicks = 1,
                                        juce::Time time = juce::Time::getCurrentTime(),
                                        juce::Point<float> downPosition = {}, bool dragged = false)
    {
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &component, &component, time, downPosition, time, clicks, dragged);
    }

    inline constexpr int shift = juce::ModifierKeys::shiftModifier;
    inline constexpr int alt = juce::ModifierKeys::altModifier;

    /**
        A mouse over one component. Each event goes to the component's handler and
        then to the listener given (as the framework calls a component's mouse
        listeners after the component itself). Buttons are held from press to
        release, and one clock moves on 10 ms with each event.
    */
    class Mouse
    {
    public:
        explicit Mouse (juce::Component& c, juce::MouseListener* l = nullptr) : component (c), listener (l) {}

        void press (juce::Point<float> at, int modifiers = 0, int clicks = 1)
        {
            down = at;
            held = true;
            const auto e = make (at, modifiers, clicks, false);
            component.mouseDown (e);
            if (listener != nullptr) listener->mouseDown (e);
        }

        void drag (juce::Point<float> to, int modifiers = 0)
        {
            const auto e = make (to, modifiers, 1, true);
            component.mouseDrag (e);
            if (listener != nullptr) listener->mouseDrag (e);
        }

        void release (juce::Point<float> at, int modifiers = 0, int clicks = 1)
        {
            const auto e = make (at, modifiers, clicks, false);   // the button still counts as held
            held = false;
            component.mouseUp (e);
            if (listener != nullptr) listener->mouseUp (e);
        }

        void click (juce::Point<float> at, int modifiers = 0)
        {
            press (at, modifiers);
            release (at, modifiers);
        }

        /** Two clicks, then mouseDoubleClick: JUCE 7.0.5 calls it after the second release. */
        void doubleClick (juce::Point<float> at, int modifiers = 0)
        {
            click (at, modifiers);
            press (at, modifiers, 2);
            release (at, modifiers, 2);
            const auto e = make (at, modifiers, 2, false);
            component.mouseDoubleClick (e);
            if (listener != nullptr) listener->mouseDoubleClick (e);
        }

        /** One wheel event; the same time as the one before unless `newTime`. */
        void wheel (float deltaX, float deltaY, int modifiers = 0, bool newTime = true, bool reversed = false)
        {
            if (newTime)
                clock() += 10;

            juce::MouseWheelDetails details { deltaX, deltaY, reversed, false, false };
            const auto e = mouseEvent (component, down, withButtons (modifiers), 1, juce::Time (clock()), down);
            component.mouseWheelMove (e, details);
            if (listener != nullptr) listener->mouseWheelMove (e, details);
        }

    private:
        juce::ModifierKeys withButtons (int flags) const
        {
            return juce::ModifierKeys (flags | (held ? juce::ModifierKeys::leftButtonModifier : 0));
        }

        juce::MouseEvent make (juce::Point<float> at, int flags, int clicks, bool dragged)
        {
            clock() += 10;
            return mouseEvent (component, at, withButtons (flags), clicks, juce::Time (clock()), down, dragged);
        }

        juce::Component& component;
        juce::MouseListener* listener;
        juce::Point<float> down;
        bool held = false;

        /** One clock for every mouse of the program, so no two events share a time by chance. */
        static juce::int64& clock()
        {
            static juce::int64 milliseconds = 1000000;
            return milliseconds;
        }
    };
}
