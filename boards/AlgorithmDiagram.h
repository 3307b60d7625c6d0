#pragma once

#include <nesk_family/nesk_family.h>
#include <array>

/**
    The current operator wiring as a small flow chart under the routing board:
    one numbered box per operator in rows by depth (carriers at the bottom), a
    wire from each modulator to every operator it modulates, feedback loops, and
    the carriers led into an "OUT" mark. A passive view: its owner sets the two
    public members and repaints it. In the Vintage theme it is printed on the
    panel in one ink, with right-angled wires and plain square boxes.
*/
class AlgorithmDiagram : public juce::Component
{
public:
    AlgorithmDiagram();
    ~AlgorithmDiagram() override;

    void paint (juce::Graphics&) override;

    /** Where the printed look places its parts for the present size. */
    struct PrintedLayout
    {
        /** Box centres of operators 1 to 7, whole pixels. */
        std::array<juce::Point<float>, 7> centres;
        float boxSize = 0.0f;
        /** The rows stand too close for wires between them: each tighter row steps
            left, and wires leave a box's side instead of its bottom. */
        bool tight = false;
        /** The output line the carriers drop onto. */
        juce::Rectangle<float> bus;
    };

    PrintedLayout getPrintedLayout() const;

    /** Index into the algorithm table; out-of-range values draw the nearest one. */
    int algorithm = 0;
    /** Operator n's feedback is on (element n - 1); operator 7's loop shows always. */
    bool feedback[7] {};

private:
    void paintPrinted (juce::Graphics&);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AlgorithmDiagram)
};
