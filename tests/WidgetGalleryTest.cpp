/*
 * Renders one of each parameter-bound widget once per theme, saves each image as a PNG, and checks
 * the image and the widgets' states. A few parameters are set once before the loop, so every Sheet
 * built inside it starts from the same values. For each theme, the palette is applied before the
 * Sheet is built. Sheet ties its widgets to the shared tree, forces extra states such as disabled
 * and tracker ranges, and lays them out in a fixed 420 by 220 area.
 */
#include "WidgetTestSupport.h"

using ui::ThemeName;

namespace
{
    /** One of each widget in its main states, built in the theme in use. */
    struct Sheet : juce::Component
    {
        explicit Sheet (juce::AudioProcessorValueTreeState& tree)
            : level (tree, "op1level", "Level", "Operator 1 level"),
              pan (tree, "mod_lfo1_pan", "LFO 1 > Pan", "Bipolar depth"),
              disabled (tree, "op2level", "Disabled", ""),
              unlabelled (tree, "op3level", "", ""),
              wave (tree, "op1wave", sections(), "Wavetable"),
              modes (tree, "voiceMode", juce::StringArray { "Poly", "Mono", "Legato" }, ""),
              vibrato (tree, "vibOn", "VIB", ui::palette().slot (17), ""),
              off (tree, "noSuchToggle", "OFF", ui::palette().slot (17), ""),
              fader (*tree.getParameter ("op1level")),
              bare (*tree.getParameter ("op2level"))
        {
            setOpaque (true);

            // The widgets differ in type, so each is cast to one pointer type to fit a single
            // initializer list.
            for (juce::Component* c : { (juce::Component*) &level, (juce::Component*) &pan, (juce::Component*) &disabled,
                                        (juce::Component*) &unlabelled, (juce::Component*) &wave, (juce::Component*) &modes,
                                        (juce::Component*) &vibrato, (juce::Component*) &off, (juce::Component*) &fader,
                                        (juce::Component*) &bare, (juce::Component*) &meter })
                addAndMakeVisible (c);

            disabled.setEnabled (false);
            level.knob.tracker.latest = 0.85f;
            level.knob.tracker.lowest = 0.6f;
            level.knob.tracker.highest = 0.95f;

            fader.meterValue = 0.6f;
            fader.tracker.latest = 0.5f;
            fader.tracker.lowest = 0.35f;
            fader.tracker.highest = 0.7f;
            // With no readout and a meter at 1.0, this fader shows the opposite of the first one.
            bare.readoutShown = false;
            bare.meterValue = 1.0f;
            meter.left = 0.45f;
            meter.right = 0.95f;

            level.setBounds (10, 10, 64, 84);
            pan.setBounds (84, 10, 64, 84);
            disabled.setBounds (158, 10, 64, 84);
            unlabelled.setBounds (232, 10, 40, 60);
            wave.setBounds (10, 110, 150, 24);
            modes.setBounds (170, 110, 90, 24);
            vibrato.setBounds (10, 150, 60, 22);
            off.setBounds (80, 150, 60, 22);
            fader.setBounds (290, 10, 46, 200);
            bare.setBounds (340, 10, 46, 200);
            meter.setBounds (396, 10, 14, 84);
            // The width is checked in the test, and the point (200, 200) lies below every child,
            // so only the background fill shows there.
            setSize (420, 220);
        }

        // Groups wavetable names by section: a section with first 4 and count 3 gets names 4, 5
        // and 6.
        static std::vector<ui::AttachedChoice::Section> sections()
        {
            const auto names = dv::wavetable::getWavetableNames();
            std::vector<ui::AttachedChoice::Section> result;

            for (const auto& s : dv::wavetable::getWavetableSections())
            {
                juce::StringArray items;
                for (int i = s.first; i < s.first + s.count; ++i)
                    items.add (names[i]);
                result.push_back ({ s.name, items });
            }

            return result;
        }

        // Fills every pixel, as setOpaque promises, so gaps between widgets show palette slot 0.
        void paint (juce::Graphics& g) override   { g.fillAll (ui::palette().slot (0)); }

        ui::LabelledKnob level, pan, disabled, unlabelled;
        ui::AttachedChoice wave, modes;
        ui::AttachedToggle vibrato, off;
        ui::Fader fader, bare;
        ui::PeakMeter meter;
    };
}

TEST (WidgetGallery, EachThemeRendersEveryWidget)
{
    uitest::TemporaryHome home;
    KovraProcessor processor;
    auto& tree = processor.parameterTree;
    juce::SharedResourcePointer<ui::DefaultLookAndFeel> lookAndFeel;

    tree.getParameter ("op1level")->setValueNotifyingHost (0.7f);
    tree.getParameter ("mod_lfo1_pan")->setValueNotifyingHost (0.75f);   // +0.5
    // Converts choice index 33 to the normalised value the host call takes.
    tree.getParameter ("op1wave")->setValueNotifyingHost (tree.getParameter ("op1wave")->convertTo0to1 (33.0f));
    tree.getParameter ("vibOn")->setValueNotifyingHost (1.0f);

    const auto& themes = uitest::allThemes;

    for (const auto& [theme, name] : themes)
    {
        // Labels any failure inside this iteration with the theme's name.
        SCOPED_TRACE (name);
        uitest::ThemeScope scope (theme, true);
        lookAndFeel->lookAndFeel.applyPalette();

        // Built after applying the palette, so its widgets pick up this theme.
        Sheet sheet (tree);
        const auto image = uitest::render (sheet);
        uitest::savePng (image, juce::String ("widgets-") + name);

        EXPECT_EQ (image.getWidth(), 420);
        EXPECT_TRUE (uitest::pixelIs (image, 200, 200, ui::palette().slot (0)));
        EXPECT_EQ (sheet.wave.getText(), "Tonewheel 888");
        EXPECT_TRUE (sheet.vibrato.getToggleState());
        EXPECT_FALSE (sheet.off.getToggleState());
        // voiceMode is never set here, and the check expects id 1.
        EXPECT_EQ (sheet.modes.getSelectedId(), 1);
    }
}
