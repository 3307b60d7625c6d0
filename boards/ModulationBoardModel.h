#pragma once

#include <nesk_family/nesk_family.h>
#include "../engine/ModulationTables.h"

/**
    The modulation board's model: the 21 modulation sources as rows against the
    destinations of one page as columns. A hole is a source and destination pair
    whose depth parameter exists. It colours rows by source kind and operator
    groups by carrier or modulator, dims holes that cannot act at present, and
    explains them in notes. Every answer is read from the parameters at the call.
*/
class ModulationBoardModel : public ui::PinMatrix::Model
{
public:
    /** Looks up every depth parameter of the matrix and shows page 0. */
    explicit ModulationBoardModel (juce::AudioProcessorValueTreeState& parameters);

    /** Shows the destinations of a page (0 "SOUND", 1 "LFOs", 2 "ENVs", 3 "OP ENVs");
        the board must then be refreshed with setModel. */
    void setPage (int page);

    /** The "algorithm" choice, 0 to 11. */
    int currentAlgorithm() const;

    /** The mode of envelope n: 0 to 3 the modulation envelopes, 4 to 10 the
        envelopes of operators 1 to 7. */
    int envelopeMode (int n) const;

    int getNumRows() const override;
    int getNumColumns() const override;
    juce::String getRowName (int row) const override;
    juce::Colour getRowColour (int row) const override;
    int getRowSection (int row) const override;
    juce::String getColumnName (int column) const override;
    juce::String getColumnGroup (int column) const override;
    juce::String getColumnTitle (int column) const override;
    juce::Colour getColumnGroupColour (int column) const override;
    juce::RangedAudioParameter* getParameter (int row, int column) const override;
    bool isDimmed (int row, int column) const override;
    juce::String getNote (int row, int column) const override;
    juce::String getBlankedReason (int row, int column) const override;
    juce::int64 getAppearanceKey() const override;

private:
    const ModDestination& destinationOf (int column) const;
    /** Whether a modulation envelope stage is unused by its envelope's mode. */
    bool stageUnused (const ModDestination&) const;

    juce::AudioProcessorValueTreeState& parameters;
    /** [source][destination], in table order; null where no depth exists. */
    std::vector<std::vector<juce::RangedAudioParameter*>> table;
    std::vector<int> columns;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModulationBoardModel)
};

/** Release velocity is 0 until the key comes up, so it cannot act on the stages
    that run before: true for its depths on a modulation envelope's delay, attack,
    hold, sustain and off, and on an operator envelope's attack and Sus/On. */
bool releaseVelocityCannotAct (const juce::String& parameterID);
