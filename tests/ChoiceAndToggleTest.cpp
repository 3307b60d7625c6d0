/*
 * Checks the combo box and toggle that are bound to parameters, against a live processor: the
 * menus they build, how they follow their parameter, and how a user's change reaches it. Each test
 * makes a Bench and builds controls on its parameter tree. It then moves either the parameter or
 * the control and compares the control's state with what the gesture log recorded. A log shape of
 * "value" is a change with no gesture around it, "begin value end" is one wrapped in a gesture,
 * and "" is nothing at all.
 */
#include "WidgetTestSupport.h"

namespace
{
    // Members are built in declaration order, so the temporary home exists before the processor
    // and the log is built on a processor that already exists; they are destroyed in reverse.
    struct Bench
    {
        juce::RangedAudioParameter& parameter (const char* id)
        {
            return *processor.parameterTree.getParameter (id);
        }

        uitest::TemporaryHome home;
        KovraProcessor processor;
        uitest::GestureLog log { processor, { "op1wave", "vibOn" } };
    };

    /** The menu as the box holds it: "# heading" for a heading, "id:text" for an entry. */
    juce::StringArray menuOf (juce::ComboBox& box)
    {
        juce::StringArray lines;

        // Walks the root menu in order, so a whole menu compares as one joined string. A heading
        // shows as "# A", and an entry with id 3 and text "b1" shows as "3:b1".
        for (juce::PopupMenu::MenuItemIterator it (*box.getRootMenu()); it.next();)
        {
            const auto& item = it.getItem();
            lines.add (item.isSectionHeader ? "# " + item.text : juce::String (item.itemID) + ":" + item.text);
        }

        return lines;
    }

    /** The operator wavetable menu: one section per run of tables under a heading. */
    std::vector<ui::AttachedChoice::Section> wavetableSections()
    {
        const auto names = dv::wavetable::getWavetableNames();
        std::vector<ui::AttachedChoice::Section> sections;

        for (const auto& s : dv::wavetable::getWavetableSections())
        {
            juce::StringArray items;
            // A section with first 4 and count 3 takes names 4, 5 and 6, in table order.
            for (int i = s.first; i < s.first + s.count; ++i)
                items.add (names[i]);
            sections.push_back ({ s.name, items });
        }

        return sections;
    }
}

TEST (AttachedChoice, ItemIdsCountFromOneAcrossSections)
{
    Bench bench;
    auto& tree = bench.processor.parameterTree;
    using Sections = std::vector<ui::AttachedChoice::Section>;

    struct Case { const char* name; std::function<std::unique_ptr<ui::AttachedChoice>()> make; juce::StringArray menu; };
    // Ids run 1, 2, 3 across section breaks. An empty entry in a flat list stays an entry with
    // empty text. An empty item in a section uses up its id but shows nothing, so a1 is 1 and a3
    // is 3. A section with no name adds no heading.
    const Case cases[] {
        { "flat",
          [&] { return std::make_unique<ui::AttachedChoice> (tree, "voiceMode", juce::StringArray { "Poly", "Mono", "Legato" }, ""); },
          { "1:Poly", "2:Mono", "3:Legato" } },
        { "flat with an empty entry",
          [&] { return std::make_unique<ui::AttachedChoice> (tree, "voiceMode", juce::StringArray { "Poly", "", "Legato" }, ""); },
          { "1:Poly", "2:", "3:Legato" } },
        { "two sections",
          [&] { return std::make_unique<ui::AttachedChoice> (tree, "voiceMode", Sections { { "A", { "a1", "a2" } }, { "B", { "b1" } } }, ""); },
          { "# A", "1:a1", "2:a2", "# B", "3:b1" } },
        { "a section without a heading",
          [&] { return std::make_unique<ui::AttachedChoice> (tree, "voiceMode", Sections { { "A", { "a1" } }, { "", { "x", "y" } } }, ""); },
          { "# A", "1:a1", "2:x", "3:y" } },
        { "an empty item uses up its id",
          [&] { return std::make_unique<ui::AttachedChoice> (tree, "voiceMode", Sections { { "A", { "a1", "", "a3" } }, { "B", { "b1" } } }, ""); },
          { "# A", "1:a1", "3:a3", "# B", "4:b1" } },
        { "nothing at all",
          [&] { return std::make_unique<ui::AttachedChoice> (tree, "voiceMode", Sections { { "", {} } }, ""); },
          {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto box = c.make();
        EXPECT_EQ (menuOf (*box).joinIntoString ("|"), c.menu.joinIntoString ("|"));
        // The last constructor argument is the tooltip; the box's name stays empty whatever it is.
        EXPECT_EQ (box->getName(), "");
    }
}

TEST (AttachedChoice, WavetableMenuPositionsAreTheChoicesBothWays)
{
    Bench bench;
    auto& wave = bench.parameter ("op1wave");
    auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&wave);
    ASSERT_NE (choice, nullptr);

    ui::AttachedChoice box (bench.processor.parameterTree, "op1wave", wavetableSections(), "Wavetable");
    // One item per choice, at least one heading, and the last argument as tooltip.
    ASSERT_EQ (box.getNumItems(), choice->choices.size());
    EXPECT_EQ (box.getTooltip(), "Wavetable");
    EXPECT_GT (menuOf (box).joinIntoString ("|").indexOf ("# "), -1);

    for (int k : { 0, 1, 17, 32, 33, 38, 5 })
    {
        SCOPED_TRACE ("choice " + juce::String (k));

        // A preset or the host moves the parameter: the box follows, with no gesture.
        bench.log.clear();
        wave.setValueNotifyingHost (wave.convertTo0to1 ((float) k));
        // Position k, counted from 0 past the headings, must be choice k with id k + 1.
        EXPECT_EQ (box.getSelectedItemIndex(), k);
        EXPECT_EQ (box.getSelectedId(), k + 1);
        EXPECT_EQ (box.getText(), choice->choices[k]);
        // The one value entry is the parameter change itself; the box following it adds no
        // gesture.
        EXPECT_EQ (bench.log.shape ("op1wave"), "value");

        // A selection in the box sets the parameter as one gesture.
        const auto other = (k + 7) % 39;
        bench.log.clear();
        // (k + 7) % 39 picks a different choice that stays within 0..38: k = 33 gives 1 and k = 38
        // gives 6.
        box.setSelectedItemIndex (other, juce::sendNotificationSync);
        EXPECT_EQ (choice->getIndex(), other);
        EXPECT_EQ (bench.log.shape ("op1wave"), "begin value end");
    }
}

TEST (AttachedToggle, FollowsItsBoolParameterAndClicksAsOneGesture)
{
    Bench bench;
    auto& vibrato = bench.parameter ("vibOn");
    vibrato.setValueNotifyingHost (0.0f);
    bench.log.clear();

    const auto lamp = juce::Colour (0xff4fe07a);
    // The colour becomes the button's on colour, "VIB" its caption and the last argument its
    // tooltip.
    ui::AttachedToggle toggle (bench.processor.parameterTree, "vibOn", "VIB", lamp, "Vibrato on or off");
    EXPECT_EQ (toggle.getButtonText(), "VIB");
    EXPECT_EQ (toggle.getName(), "");
    EXPECT_EQ (toggle.getTooltip(), "Vibrato on or off");
    EXPECT_TRUE (toggle.getClickingTogglesState());
    EXPECT_EQ (toggle.findColour (juce::TextButton::buttonOnColourId), lamp);
    EXPECT_FALSE (toggle.getToggleState());

    // A click is how the framework toggles a button: the state with a notification.
    for (auto on : { true, false })
    {
        bench.log.clear();
        toggle.setToggleState (on, juce::sendNotification);
        // Each state reaches the parameter as 1 or 0, wrapped in a begin and an end.
        EXPECT_EQ (vibrato.getValue(), on ? 1.0f : 0.0f);
        EXPECT_EQ (bench.log.shape ("vibOn"), "begin value end");
    }

    // The parameter moves the button without any gesture; at 0.5 it is on.
    bench.log.clear();
    // 0.5 already counts as on and 0 as off; these moves log only their own value changes.
    vibrato.setValueNotifyingHost (0.5f);
    EXPECT_TRUE (toggle.getToggleState());
    vibrato.setValueNotifyingHost (0.0f);
    EXPECT_FALSE (toggle.getToggleState());
    EXPECT_EQ (bench.log.shape ("vibOn"), "value");
}

TEST (AttachedControls, AnUnknownIdLeavesAPlainControlAndReportsNothing)
{
    Bench bench;
    auto& tree = bench.processor.parameterTree;
    // Gathers error output for as long as it lives, so the check at the end covers building,
    // using, painting and destroying the controls.
    CapturedErrors errors;

    {
        // The controls live in an inner scope so their destruction also happens while output is
        // captured. An unknown id and an empty id each leave a control that still works on its
        // own.
        ui::AttachedChoice flat (tree, "noSuchChoice", juce::StringArray { "a", "b" }, "");
        ui::AttachedChoice sectioned (tree, "", std::vector<ui::AttachedChoice::Section> { { "H", { "a" } } }, "");
        ui::AttachedToggle toggle (tree, "noSuchToggle", "", juce::Colours::red, "");

        flat.setSelectedId (2, juce::sendNotificationSync);
        EXPECT_EQ (flat.getSelectedId(), 2);
        toggle.setToggleState (true, juce::sendNotification);
        EXPECT_TRUE (toggle.getToggleState());

        // Painting both into an 8 by 8 image must report nothing either.
        uitest::render (8, 8, [&] (juce::Graphics& g) { flat.paintEntireComponent (g, true); toggle.paintEntireComponent (g, true); });
    }

    EXPECT_EQ (errors.str(), "");
    // Neither watched parameter changes, since none of these controls is bound to one.
    EXPECT_EQ (bench.log.shape ("op1wave"), "");
    EXPECT_EQ (bench.log.shape ("vibOn"), "");
}
