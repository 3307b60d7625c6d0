#pragma once

#include <gtest/gtest.h>
#include <nesk_family/nesk_family.h>
#include <cxxabi.h>
#include <cstdlib>
#include <typeinfo>

/*  How a failed assertion shows the framework's and the shared module's values:
    as text. Without these, the test framework prints a value it has no printer
    for as the raw bytes of the object, and an object pointer as an address.
    Every test program's source is compiled with this header included first
    (tests/CMakeLists.txt), so that any assertion on these types reads as text.

    Each printer lives in the namespace of the type it prints, where the test
    framework looks for it. Objects with an identity (components, parameters,
    look and feels, tables) are printed by pointer as what they are and show:
    their class, name and place. */
namespace kovratest
{
    /** The readable name of an object's own class, as "KovraPanel". */
    template <typename T>
    std::string classOf (const T& object)
    {
        const char* mangled = typeid (object).name();
        int status = 0;
        char* readable = abi::__cxa_demangle (mangled, nullptr, nullptr, &status);
        std::string name = status == 0 && readable != nullptr ? readable : mangled;
        std::free (readable);
        return name;
    }

    /** The text between double quotes, in UTF-8. Control characters, quotes
        and backslashes are escaped, so that two texts that differ only in an
        escape or a tab never print alike. */
    inline void quoted (const juce::String& text, std::ostream* os)
    {
        *os << '"';

        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();

            if (c == '"' || c == '\\')
                *os << '\\' << (char) c;
            else if (c == '\n')
                *os << "\\n";
            else if (c == '\t')
                *os << "\\t";
            else if (c < 0x20 || (c >= 0x7f && c < 0xa0))
                *os << "\\x" << juce::String::toHexString ((int) c).paddedLeft ('0', 2);
            else
                *os << juce::String::charToString (c);
        }

        *os << '"';
    }
}

namespace juce
{
    template <typename T>
    void PrintTo (const Rectangle<T>& r, std::ostream* os)
    {
        *os << "(" << r.getX() << ", " << r.getY() << ", " << r.getWidth() << ", " << r.getHeight() << ")";
    }

    template <typename T>
    void PrintTo (const Point<T>& p, std::ostream* os)
    {
        *os << "(" << p.x << ", " << p.y << ")";
    }

    template <typename T>
    void PrintTo (const Range<T>& r, std::ostream* os)
    {
        *os << r.getStart() << " to " << r.getEnd();
    }

    template <typename T>
    void PrintTo (const BorderSize<T>& b, std::ostream* os)
    {
        *os << "top " << b.getTop() << ", left " << b.getLeft() << ", bottom " << b.getBottom() << ", right " << b.getRight();
    }

    inline void PrintTo (const Colour& c, std::ostream* os)
    {
        *os << "0x" << c.toDisplayString (true).toLowerCase();
    }

    inline void PrintTo (const StringArray& strings, std::ostream* os)
    {
        *os << "{";
        for (int i = 0; i < strings.size(); ++i)
        {
            *os << (i == 0 ? " " : ", ");
            kovratest::quoted (strings[i], os);
        }
        *os << (strings.isEmpty() ? "}" : " }");
    }

    inline void PrintTo (const String& text, std::ostream* os)      { kovratest::quoted (text, os); }
    inline void PrintTo (const File& file, std::ostream* os)        { kovratest::quoted (file.getFullPathName(), os); }
    inline void PrintTo (const Identifier& id, std::ostream* os)    { kovratest::quoted (id.toString(), os); }
    inline void PrintTo (const Time& time, std::ostream* os)        { *os << time.toISO8601 (true); }
    inline void PrintTo (const Font& font, std::ostream* os)        { *os << font.toString(); }
    inline void PrintTo (const AudioChannelSet& set, std::ostream* os)   { *os << set.getDescription(); }

    /** Its size and, in hexadecimal, its first bytes. */
    inline void PrintTo (const MemoryBlock& block, std::ostream* os)
    {
        constexpr size_t shown = 24;
        *os << block.getSize() << " bytes";
        if (block.getSize() > 0)
            *os << ": " << String::toHexString (block.getData(), (int) std::min (block.getSize(), shown))
                << (block.getSize() > shown ? " ..." : "");
    }

    inline void PrintTo (const Justification& j, std::ostream* os)
    {
        const std::pair<int, const char*> flags[] {
            { Justification::left, "left" }, { Justification::right, "right" }, { Justification::horizontallyCentred, "horizontally centred" },
            { Justification::top, "top" }, { Justification::bottom, "bottom" }, { Justification::verticallyCentred, "vertically centred" },
            { Justification::horizontallyJustified, "justified" } };
        StringArray names;
        for (const auto& [flag, name] : flags)
            if (j.testFlags (flag))
                names.add (name);
        *os << (names.isEmpty() ? String ("none") : names.joinIntoString (", "));
    }

    /** The standard cursor it is, when it is one. */
    inline void PrintTo (const MouseCursor& cursor, std::ostream* os)
    {
        const std::pair<MouseCursor::StandardCursorType, const char*> standard[] {
            { MouseCursor::NoCursor, "no cursor" }, { MouseCursor::NormalCursor, "normal" }, { MouseCursor::WaitCursor, "wait" },
            { MouseCursor::IBeamCursor, "I-beam" }, { MouseCursor::CrosshairCursor, "crosshair" }, { MouseCursor::CopyingCursor, "copying" },
            { MouseCursor::PointingHandCursor, "pointing hand" }, { MouseCursor::DraggingHandCursor, "dragging hand" },
            { MouseCursor::LeftRightResizeCursor, "left-right resize" }, { MouseCursor::UpDownResizeCursor, "up-down resize" },
            { MouseCursor::UpDownLeftRightResizeCursor, "four-way resize" } };
        for (const auto& [type, name] : standard)
            if (cursor == MouseCursor (type))
            {
                *os << name << " cursor";
                return;
            }
        *os << "a custom cursor";
    }

    /** The element on one line, cut after 400 characters. */
    inline void PrintTo (const XmlElement& xml, std::ostream* os)
    {
        const auto text = xml.toString (XmlElement::TextFormat().singleLine().withoutHeader());
        *os << (text.length() > 400 ? text.substring (0, 400) + " ..." : text);
    }

    inline void PrintTo (const XmlElement* xml, std::ostream* os)
    {
        if (xml == nullptr)
            *os << "nullptr";
        else
            PrintTo (*xml, os);
    }

    inline void PrintTo (XmlElement* xml, std::ostream* os)   { PrintTo (static_cast<const XmlElement*> (xml), os); }

    inline void PrintTo (const Typeface& typeface, std::ostream* os)
    {
        *os << "typeface ";
        kovratest::quoted (typeface.getName() + " " + typeface.getStyle(), os);
    }

    template <typename T>
    void PrintTo (const ReferenceCountedObjectPtr<T>& p, std::ostream* os)
    {
        if (p == nullptr)
            *os << "nullptr";
        else
            ::testing::internal::UniversalPrint (*p, os);
    }

    /** A component as its class, its name and where it lies in its parent. */
    template <typename T>
    std::enable_if_t<std::is_base_of<Component, T>::value> PrintTo (T* c, std::ostream* os)
    {
        if (c == nullptr)
        {
            *os << "nullptr";
            return;
        }

        *os << kovratest::classOf (*c);
        if (c->getName().isNotEmpty())
        {
            *os << " ";
            kovratest::quoted (c->getName(), os);
        }
        *os << " at ";
        PrintTo (c->getBounds(), os);
    }

    /** A parameter as its ID (or its name, when it has no ID). */
    template <typename T>
    std::enable_if_t<std::is_base_of<AudioProcessorParameter, T>::value> PrintTo (T* p, std::ostream* os)
    {
        if (p == nullptr)
            *os << "nullptr";
        else if (auto* withId = dynamic_cast<const AudioProcessorParameterWithID*> (p))
            kovratest::quoted (withId->paramID, os);
        else
            *os << "parameter " << p->getName (100);
    }

    /** A look and feel, or a voice, as its class and, for a voice, the note it plays. */
    template <typename T>
    std::enable_if_t<std::is_base_of<LookAndFeel, T>::value || std::is_base_of<SynthesiserVoice, T>::value> PrintTo (T* object, std::ostream* os)
    {
        if (object == nullptr)
        {
            *os << "nullptr";
            return;
        }

        *os << kovratest::classOf (*object);
        if constexpr (std::is_base_of<SynthesiserVoice, T>::value)
            *os << (object->isVoiceActive() ? " playing note " + String (object->getCurrentlyPlayingNote()) : String (" (silent)"));
    }
}

namespace ui
{
    inline void PrintTo (ThemeName theme, std::ostream* os)
    {
        switch (theme)
        {
            case ThemeName::Night:    *os << "Night"; return;
            case ThemeName::Panel:    *os << "Panel"; return;
            case ThemeName::Vintage:  *os << "Vintage"; return;
        }
        *os << "theme " << (int) theme;
    }

    inline void PrintTo (const PinMatrix::Cell& c, std::ostream* os)
    {
        if (c.isValid())
            *os << "row " << c.row << ", column " << c.column;
        else
            *os << "no cell (" << c.row << ", " << c.column << ")";
    }

    inline void PrintTo (const EnvelopeShape::Stage& s, std::ostream* os)
    {
        static const char* const kinds[] { "ramp", "hold", "sustain" };
        *os << (juce::isPositiveAndBelow (s.kind, 3) ? kinds[s.kind] : "kind ?") << " ";
        kovratest::quoted (s.name, os);
        *os << " " << s.time << " s to " << s.level;
        if (s.text.isNotEmpty())
            *os << " reading " << s.text;
        if (s.curve.has_value())
            *os << ", curve " << *s.curve;
        for (const auto& [what, parameter] : { std::pair { "time", s.timeParameter }, std::pair { "level", s.levelParameter },
                                               std::pair { "curve", s.curveParameter } })
            if (parameter != nullptr)
                *os << ", " << what << " handle " << parameter->paramID;
    }

    inline void PrintTo (const EnvelopeShape& shape, std::ostream* os)
    {
        *os << "{ release at " << shape.releaseIndex << ", loop from " << shape.loopStart << ", start " << shape.startLevel
            << ", curvature " << shape.curvature << ", release from full " << (shape.releaseFromFull ? "yes" : "no") << ";";
        for (const auto& stage : shape.stages)
        {
            *os << " [";
            PrintTo (stage, os);
            *os << "]";
        }
        *os << " }";
    }
}

/*  A C string compared with a juce::String is text, as the test framework
    already takes it when compared with a std::string; otherwise it prints the
    literal's address. */
namespace testing::internal
{
    template <>
    class FormatForComparison<const char*, juce::String>
    {
    public:
        static std::string Format (const char* text)
        {
            return text != nullptr ? PrintToString (juce::String::fromUTF8 (text)) : std::string ("nullptr");
        }
    };

    template <>
    class FormatForComparison<char*, juce::String>
    {
    public:
        static std::string Format (char* text)   { return FormatForComparison<const char*, juce::String>::Format (text); }
    };
}

namespace dv::wavetable
{
    inline void PrintTo (const Wavetable* table, std::ostream* os)
    {
        if (table == nullptr)
        {
            *os << "nullptr";
            return;
        }

        *os << "table ";
        kovratest::quoted (table->name, os);
        *os << " of " << table->frames << (table->frames == 1 ? " frame" : " frames");
    }

    inline void PrintTo (Wavetable* table, std::ostream* os)         { PrintTo (static_cast<const Wavetable*> (table), os); }
    inline void PrintTo (const Wavetable& table, std::ostream* os)   { PrintTo (&table, os); }
}
