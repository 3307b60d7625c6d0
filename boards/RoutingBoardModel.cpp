/*
 * Maps the current algorithm's fixed wiring tables onto a 7 by 8 grid of switches and feedback
 * holes, and turns a click on a switch into a change of the "algorithm" parameter. Each switch
 * cell reads one byte through wiringByte. A click picks, through switchTarget, the algorithm with
 * that byte flipped that differs least from the current one overall. It also remembers the
 * algorithm it left, so that while the parameter still holds the chosen one, a click on any cell
 * where the two differ goes straight back. The feedback parameters are looked up once in the
 * constructor; everything else is recomputed from the parameter on each call.
 */
#include "RoutingBoardModel.h"

namespace
{
    constexpr int operators = 7;
    // The eighth column, after operator columns 0 to 6, carries the carrier flags.
    constexpr int outputColumn = 7;

    /** The algorithm's wiring byte shown at a cell: a connection of the row's
        operator to a lower one, or its carrier flag in the output column. */
    int wiringByte (const Algorithm& a, int row, int column) noexcept
    {
        // Rows run from operator 7 down, so row r is table index 6 - r: row 0, column 2 reads
        // connects[6][2], operator 7 against the "Op 3" column.
        const auto m = operators - 1 - row;
        return column == outputColumn ? a.carrier[m] : a.connects[m][column];
    }

    /** In how many of their 56 wiring bytes two algorithms differ. */
    int distance (const Algorithm& a, const Algorithm& b) noexcept
    {
        int differences = 0;

        // Seven carrier flags and 49 connection bytes make the 56; the lower the count, the closer
        // the two wirings.
        for (int m = 0; m < operators; ++m)
        {
            differences += a.carrier[m] != b.carrier[m] ? 1 : 0;

            for (int c = 0; c < operators; ++c)
                differences += a.connects[m][c] != b.connects[m][c] ? 1 : 0;
        }

        return differences;
    }
}

RoutingBoardModel::RoutingBoardModel (juce::AudioProcessorValueTreeState& tree)
    : parameters (tree)
{
    for (int k = 0; k < operators; ++k)
    {
        // Indexes 0 to 5 take "op1feedback" to "op6feedback"; index 6, operator 7's slot, takes
        // the global "feedback".
        feedback[(size_t) k] = parameters.getParameter (k < 6 ? "op" + juce::String (k + 1) + "feedback" : juce::String ("feedback"));
        jassert (feedback[(size_t) k] != nullptr);
    }
}

int RoutingBoardModel::currentAlgorithm() const
{
    // The raw value is truncated and clamped, so a value past the list still indexes a real
    // algorithm.
    const auto value = (int) parameters.getRawParameterValue ("algorithm")->load();
    return juce::jlimit (0, (int) getAlgorithms().size() - 1, value);
}

int RoutingBoardModel::switchTarget (int row, int column) const
{
    const auto& algorithms = getAlgorithms();
    const auto current = currentAlgorithm();
    const auto& a = algorithms[(size_t) current];
    const auto byte = wiringByte (a, row, column);

    // While the parameter still holds the algorithm the last click chose, a click on any cell
    // where the algorithm it left differs returns there instead of searching.
    if (switchedTo == current && undoAlgorithm >= 0
        && wiringByte (algorithms[(size_t) undoAlgorithm], row, column) != byte)
        return undoAlgorithm;

    // Otherwise the nearest other algorithm with this byte flipped wins; the strict < keeps the
    // lowest index on a tie, and -1 remains when none has it flipped.
    int best = -1, bestDistance = 0;

    for (int i = 0; i < (int) algorithms.size(); ++i)
    {
        if (i == current || wiringByte (algorithms[(size_t) i], row, column) != 1 - byte)
            continue;

        const auto d = distance (a, algorithms[(size_t) i]);

        if (best < 0 || d < bestDistance)
        {
            best = i;
            bestDistance = d;
        }
    }

    return best;
}

//==============================================================================
int RoutingBoardModel::getNumRows() const      { return operators; }
// Seven operator columns plus the output.
int RoutingBoardModel::getNumColumns() const   { return operators + 1; }

juce::String RoutingBoardModel::getRowName (int row) const
{
    // Row 0 is "Op 7" and row 6 is "Op 1".
    return "Op " + juce::String (operators - row);
}

juce::Colour RoutingBoardModel::getRowColour (int row) const
{
    const auto carrier = getAlgorithms()[(size_t) currentAlgorithm()].carrier[operators - 1 - row] != 0;
    return carrier ? ui::palette().carrierColour : ui::palette().modulatorColour;
}

juce::String RoutingBoardModel::getColumnName (int column) const
{
    return column < outputColumn ? "Op " + juce::String (column + 1) : juce::String ("Out");
}

juce::String RoutingBoardModel::getColumnGroup (int column) const
{
    return column < outputColumn ? "MODULATES" : "OUT";
}

juce::String RoutingBoardModel::getColumnTitle (int column) const
{
    return column < outputColumn ? "Op " + juce::String (column + 1) : juce::String ("Output");
}

juce::Colour RoutingBoardModel::getColumnGroupColour (int column) const
{
    const auto& p = ui::palette();
    return column < outputColumn ? p.textColour.withAlpha ((juce::uint8) 0xbf) : p.carrierColour;
}

juce::RangedAudioParameter* RoutingBoardModel::getParameter (int row, int column) const
{
    // Only the diagonal cell, where a row's operator meets its own column, is a hole: row 0,
    // column 6 gives operator 7's, the global feedback. The output column never matches, as that
    // would need row -1.
    return column == operators - 1 - row ? feedback[(size_t) column] : nullptr;
}

float RoutingBoardModel::getInsertValue (int, int) const
{
    // Every hole gets the same insert value, whatever its cell.
    return 0.25f;
}

int RoutingBoardModel::getSwitch (int row, int column) const
{
    // Cells on or right of the diagonal are blanked (0): an operator reaches only lower-numbered
    // columns, and the diagonal is the feedback hole. Row 6, operator 1, keeps only its output
    // cell.
    if (column < outputColumn && column >= operators - 1 - row)
        return 0;

    // A present connection is 2; an absent one is 1 when some algorithm has it and 3 when none
    // does.
    if (wiringByte (getAlgorithms()[(size_t) currentAlgorithm()], row, column) == 1)
        return 2;

    return switchTarget (row, column) < 0 ? 3 : 1;
}

void RoutingBoardModel::switchClicked (int row, int column)
{
    // Blanked cells do nothing, and neither do cells no algorithm can flip.
    if (getSwitch (row, column) == 0)
        return;

    const auto target = switchTarget (row, column);

    if (target < 0)
        return;

    // Both are stored before the parameter moves, so the next switchTarget sees switchedTo equal
    // to the new current algorithm and offers the way back.
    undoAlgorithm = currentAlgorithm();
    switchedTo = target;

    auto* algorithm = parameters.getParameter ("algorithm");
    // The gesture around the single set makes the host record one change; the index is converted
    // to the parameter's 0 to 1 range.
    algorithm->beginChangeGesture();
    algorithm->setValueNotifyingHost (algorithm->convertTo0to1 ((float) target));
    algorithm->endChangeGesture();
}

juce::String RoutingBoardModel::getNote (int row, int column) const
{
    if (getParameter (row, column) != nullptr)
        return "feedback: the operator's output fed back into its own phase (brighter, then noisier)";

    const auto state = getSwitch (row, column);
    // Blanked cells skip the search, and name stays empty when there is no target.
    const auto target = state == 0 ? -1 : switchTarget (row, column);
    const auto name = target >= 0 ? getAlgorithmNames()[target] : juce::String();

    switch (state)
    {
        case 1:  return "click to connect: switches to " + name;
        case 2:  return target < 0 ? juce::String ("every algorithm has this connection")
                                   : "click to disconnect: switches to " + name;
        case 3:  return "none of the algorithms has this connection";
        default: return {};
    }
}

juce::String RoutingBoardModel::getBlankedReason (int, int) const
{
    return "an operator can only modulate lower-numbered operators";
}

juce::int64 RoutingBoardModel::getAppearanceKey() const
{
    // The key is the algorithm index alone, the value that switches and row colours are read from.
    return currentAlgorithm();
}
