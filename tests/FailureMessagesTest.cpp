/*
 * Checks how JUCE and program types read when a failed assertion prints them, through GoogleTest's
 * PrintToString. It also checks that comparing a juce::String with a C string prints both sides as
 * text. The first test prints each value and compares it with the literal text expected. The
 * second runs a deliberately failing EXPECT_EQ inside EXPECT_NONFATAL_FAILURE, which passes only
 * if that failure happens and its message contains the given substring.
 */
#include <gtest/gtest-spi.h>
#include "UiTestSupport.h"
#include "processor/KovraProcessor.h"

/*  A failed assertion shows what it compared as text: each kind of value the
    tests compare, printed as a failure message prints it. */
TEST (FailureMessages, ShowTheComparedValuesAsText)
{
    KovraProcessor processor;
    juce::Label label ("Tempo", "120");
    // These bounds are what the component case expects after its class name and text: (10, 20, 30,
    // 40).
    label.setBounds (10, 20, 30, 40);
    dv::wavetable::Wavetable table ("Glass", 3);
    const auto xml = juce::parseXML ("<PRESET name=\"Pad\"><PARAM id=\"gain\"/></PRESET>");
    // The last byte, cast from 0xfe, is expected as the lowercase pair fe, so the bytes are
    // printed as unsigned values.
    const char bytes[] { 1, 2, 3, (char) 0xfe };
    // A parameter pointer is expected to print its id in quotes, and a null one to print as
    // nullptr.
    auto* gain = processor.parameterTree.getParameter ("gain");
    const juce::File file ("/a/b.kovra");

    // printed holds the text made while the array is built, so every value is printed before any
    // comparison runs.
    struct Case { const char* what; std::string printed; const char* expected; };
    const Case cases[] {
        { "a rectangle", testing::PrintToString (juce::Rectangle<int> (1, 2, 3, 4)), "(1, 2, 3, 4)" },
        { "a float rectangle", testing::PrintToString (juce::Rectangle<float> (0.5f, 2.0f, 3.25f, 4.0f)), "(0.5, 2, 3.25, 4)" },
        { "a point", testing::PrintToString (juce::Point<float> (1.5f, -2.0f)), "(1.5, -2)" },
        { "a range", testing::PrintToString (juce::Range<float> (-1.0f, 1.0f)), "-1 to 1" },
        { "a border", testing::PrintToString (juce::BorderSize<int> (1, 2, 3, 4)), "top 1, left 2, bottom 3, right 4" },
        { "a colour", testing::PrintToString (juce::Colour (0x80ff1020)), "0x80ff1020" },
        { "strings", testing::PrintToString (juce::StringArray { "a", "b c" }), "{ \"a\", \"b c\" }" },
        { "no strings", testing::PrintToString (juce::StringArray()), "{}" },
        { "a file", testing::PrintToString (file), "\"/a/b.kovra\"" },
        { "an identifier", testing::PrintToString (juce::Identifier ("presetName")), "\"presetName\"" },
        { "bytes", testing::PrintToString (juce::MemoryBlock (bytes, 4)), "4 bytes: 01 02 03 fe" },
        { "a justification", testing::PrintToString (juce::Justification (juce::Justification::centredLeft)), "left, vertically centred" },
        { "a cursor", testing::PrintToString (juce::MouseCursor (juce::MouseCursor::UpDownResizeCursor)), "up-down resize cursor" },
        { "an element", testing::PrintToString (xml.get()), "<PRESET name=\"Pad\"><PARAM id=\"gain\"/></PRESET>" },
        { "a theme", testing::PrintToString (ui::ThemeName::Vintage), "Vintage" },
        { "a cell", testing::PrintToString (ui::PinMatrix::Cell { 2, 5 }), "row 2, column 5" },
        { "no cell", testing::PrintToString (ui::PinMatrix::Cell {}), "no cell (-1, -1)" },
        { "a table", testing::PrintToString (&table), "table \"Glass\" of 3 frames" },
        { "a component", testing::PrintToString (&label), "juce::Label \"Tempo\" at (10, 20, 30, 40)" },
        { "a text", testing::PrintToString (juce::String ("Pad")), "\"Pad\"" },
        { "a text with an escape, a tab and a quote", testing::PrintToString (juce::String ("a\x1b" "b\tc\"d\\")),
          "\"a\\x1bb\\tc\\\"d\\\\\"" },
        { "a text beyond ASCII", testing::PrintToString (juce::String::fromUTF8 ("\xe2\x80\x9c" "Pad")), "\"\xe2\x80\x9c" "Pad\"" },
        { "a parameter", testing::PrintToString (gain), "\"gain\"" },
        { "no parameter", testing::PrintToString (static_cast<juce::RangedAudioParameter*> (nullptr)), "nullptr" },
    };

    // Streaming what onto each expectation names the failing case, since all cases share this one
    // line.
    for (const auto& c : cases)
        EXPECT_EQ (c.printed, c.expected) << c.what;
}

// A C string compared with a juce::String is shown as its text, not as the
// address it lies at.
TEST (FailureMessages, ACStringComparedWithATextIsText)
{
    // The statement given to EXPECT_NONFATAL_FAILURE may not refer to non-static locals, hence a
    // static pointer.
    static const char* const typed = "Pad";
    // Each check names one side of the same failing comparison in its expected substring.
    EXPECT_NONFATAL_FAILURE (EXPECT_EQ (juce::String ("Init copy"), typed), "Which is: \"Pad\"");
    EXPECT_NONFATAL_FAILURE (EXPECT_EQ (juce::String ("Init copy"), typed), "Which is: \"Init copy\"");
}
