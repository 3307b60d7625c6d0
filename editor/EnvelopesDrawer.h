#pragma once

#include "DrawerPage.h"

/**
    The ENVELOPES drawer: the four modulation envelopes that the modulation
    board routes. Each column has the mode and free or synced times, an editable
    view of the envelope with a live playhead, the stage times, sustain and both
    curves, and the note-length boxes that take the time knobs' place while
    synced. While shown it greys the stages the mode does not use.
*/
class EnvelopesDrawer : public DrawerPage
{
public:
    explicit EnvelopesDrawer (KovraProcessor& processor);
    ~EnvelopesDrawer() override;

    /** The knobs of a column, in their order in `knobs`. */
    enum Knob { delay, attack, hold, decay, sustain, release, off, curve, attackCurve, knobCount };

    /** One envelope's controls; they are children of the drawer itself. */
    struct Column
    {
        Column (KovraProcessor& processor, int index);
        ~Column();

        const juce::String prefix;
        ui::AttachedChoice mode, sync;
        ui::EnvelopeDisplay display;
        std::vector<std::unique_ptr<ui::LabelledKnob>> knobs;
        /** The note-length twins of delay, attack, hold, decay, release and off. */
        std::vector<std::unique_ptr<ui::AttachedChoice>> divisions;
        std::atomic<float>* modeValue;
        std::atomic<float>* syncValue;

        JUCE_DECLARE_NON_COPYABLE (Column)
    };

    /** The division twin of a knob, -1 for none. */
    static int twinOf (int knob) noexcept;

    /** Whether a knob acts in a mode (the mode choice's index); in a mode the
        envelope does not have, only the curves do. */
    static bool usedIn (int mode, int knob) noexcept;

    void update() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    std::vector<std::unique_ptr<Column>> envelopes;
    std::vector<juce::Rectangle<int>> columns;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EnvelopesDrawer)
};
