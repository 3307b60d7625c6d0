#pragma once

#include "DrawerPage.h"

/**
    The LFOS drawer: the seven operator LFOs, each acting on its own operator,
    then the four global LFOs that the modulation board routes. Each strip has
    the wave shape, the target (operator LFOs), free or tempo-locked rate, the
    rate or the note length of a cycle under one "Rate" label, the depth and a
    live view of the wave; the global views mark the LFO's present output.
*/
class LfosDrawer : public DrawerPage
{
public:
    explicit LfosDrawer (KovraProcessor& processor);
    ~LfosDrawer() override;

    /** One LFO's controls; they are children of the drawer itself. */
    struct Strip
    {
        /** Strip `index` 0 to 10: operator LFOs 1 to 7, then global LFOs 1 to 4. */
        Strip (KovraProcessor& processor, int index);
        ~Strip();

        const bool global;
        const juce::String syncId;
        ui::AttachedChoice shape;
        std::unique_ptr<ui::AttachedChoice> target;     // operator LFOs only
        ui::AttachedChoice sync, division;
        ui::LfoView view;
        ui::LabelledKnob rate, depth;
        std::atomic<float>* syncValue;

        JUCE_DECLARE_NON_COPYABLE (Strip)
    };

    void update() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    /** The value a view draws for a shape (the shape parameter's choice) at a phase
        of 0 to 1. Sample and hold draws a fixed staircase rather than chance. */
    static float shapeAt (int shape, double phase);

    std::vector<std::unique_ptr<Strip>> strips;
    std::vector<juce::Rectangle<int>> columns;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LfosDrawer)
};
