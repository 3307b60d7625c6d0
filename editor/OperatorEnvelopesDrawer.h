#pragma once

#include "DrawerPage.h"

/**
    The OP ENVS drawer: the envelopes of the seven operators side by side. Each
    strip has the envelope-type menu (ADSR or a looping trapezoid, free or with
    its times as note lengths at the tempo), an editable view of the envelope
    with a live playhead, the stage times, sustain, both curves, the amount and
    the key scaling. While shown it keeps the menu in step with the parameters,
    swaps the time knobs for note-length boxes when synced, shows the knobs the
    envelope type uses and colours each strip as a carrier or a modulator.
*/
class OperatorEnvelopesDrawer : public DrawerPage
{
public:
    explicit OperatorEnvelopesDrawer (KovraProcessor& processor);
    ~OperatorEnvelopesDrawer() override;

    /** One operator's controls; they are children of the drawer itself. */
    struct Strip
    {
        Strip (KovraProcessor& processor, int index);
        ~Strip();

        /** The type menu's item for an envelope mode and sync setting. */
        static int typeId (bool trapezoid, bool synced) noexcept   { return (trapezoid ? 3 : 1) + (synced ? 1 : 0); }

        const int index;
        ui::AttachedChoice typeMenu;   // bound to no parameter: a pick sets the mode and sync
        ui::EnvelopeDisplay envelope;
        ui::LabelledKnob envCurve, attackCurve, amount;
        ui::LabelledKnob attack, decay, sustain, release, hold, off;
        ui::LabelledKnob keyRate, keyLevel;
        ui::AttachedChoice attackDiv, decayDiv, releaseDiv, holdDiv, offDiv;
        std::atomic<float>* modeValue;
        std::atomic<float>* syncValue;
        /** The type menu's item for the mode and sync as the last refresh found
            them (0 before the first). */
        int typeShown = 0;

        JUCE_DECLARE_NON_COPYABLE (Strip)
    };

    void update() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    std::vector<std::unique_ptr<Strip>> strips;
    std::vector<juce::Rectangle<int>> columns;

private:
    void pickType (Strip&);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OperatorEnvelopesDrawer)
};
