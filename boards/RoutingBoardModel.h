#pragma once

#include <nesk_family/nesk_family.h>
#include "../engine/ModulationTables.h"

/**
    The routing board's model: operators 7 (top) to 1 against operators 1 to 7
    and the output. The current algorithm's wiring shows as switches and each
    operator's feedback depth as a hole on the diagonal. The algorithms are a fixed
    list, so a click on a connection moves to the algorithm that has (or lacks)
    it and is otherwise nearest; clicking again goes back.
*/
class RoutingBoardModel : public ui::PinMatrix::Model
{
public:
    explicit RoutingBoardModel (juce::AudioProcessorValueTreeState& parameters);

    /** The "algorithm" choice, 0 to 11. */
    int currentAlgorithm() const;

    /** The algorithm a click on the switch moves to, or -1 when none can. */
    int switchTarget (int row, int column) const;

    int getNumRows() const override;
    int getNumColumns() const override;
    juce::String getRowName (int row) const override;
    juce::Colour getRowColour (int row) const override;
    juce::String getColumnName (int column) const override;
    juce::String getColumnGroup (int column) const override;
    juce::String getColumnTitle (int column) const override;
    juce::Colour getColumnGroupColour (int column) const override;
    juce::RangedAudioParameter* getParameter (int row, int column) const override;
    float getInsertValue (int row, int column) const override;
    int getSwitch (int row, int column) const override;
    void switchClicked (int row, int column) override;
    juce::String getNote (int row, int column) const override;
    juce::String getBlankedReason (int row, int column) const override;
    juce::int64 getAppearanceKey() const override;

private:
    juce::AudioProcessorValueTreeState& parameters;
    /** Operator k + 1's feedback depth; operator 7's is the global "feedback". */
    std::array<juce::RangedAudioParameter*, 7> feedback {};
    int undoAlgorithm = -1;
    int switchedTo = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RoutingBoardModel)
};
