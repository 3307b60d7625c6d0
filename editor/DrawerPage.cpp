/*
 * Implements the shared machinery of the drawer pages: a poll loop that runs update() only while
 * the page is visible and awake, readers for the current algorithm and an operator's carrier
 * status, and static layout and parameter helpers. restingChanged is the single switch for the
 * loop, reached both from visibility changes and from the rest signal. Whenever it keeps the loop
 * going, it calls update() once before restarting the timer. Two free functions paint a column's
 * background and its header plate.
 */
#include "DrawerPage.h"
#include "EnvelopeShapes.h"
#include "../engine/ModulationTables.h"
#include "../processor/KovraProcessor.h"

DrawerPage::DrawerPage (KovraProcessor& p)
    : processor (p),
      parameters (p.parameterTree),
      algorithmValue (p.parameterTree.getRawParameterValue ("algorithm"))
{
}

DrawerPage::~DrawerPage() = default;

void DrawerPage::visibilityChanged()
{
    // Showing and hiding take the same path as waking and resting.
    restingChanged();
}

void DrawerPage::restingChanged()
{
    // The page's own flag, not its parents': the panel hides and shows the pages themselves.
    if (! isVisible() || ui::isResting (*this))
    {
        stopTimer();
        return;
    }

    // Updating before the timer restarts shows current values at once, not one interval later.
    update();
    startTimer (intervalMs);
}

void DrawerPage::timerCallback()
{
    update();
}

// With 0 to 11: 7.9 gives 7, 12.5 gives 11 and -3 gives 0.
int DrawerPage::truncated (float value, int lo, int hi) noexcept
{
    if (! (value > (float) lo))     // below, or not a number
        return lo;
    if (value >= (float) hi)
        return hi;
    return (int) value;
}

std::vector<juce::Rectangle<int>> DrawerPage::columnsAcross (int width, int height, int count, int gap)
{
    std::vector<juce::Rectangle<int>> columns;
    if (count < 1)
        return columns;

    // Width 400, count 3 and gap 10 give 126 px columns at x 0, 136 and 272, leaving 2 px unused
    // at the right.
    const auto c = juce::jmax (0, (width - gap * (count - 1)) / count);
    for (int i = 0; i < count; ++i)
        columns.emplace_back (i * (c + gap), 0, c, height);
    return columns;
}

juce::Rectangle<int> DrawerPage::belowHeaderPlate (juce::Rectangle<int> column)
{
    auto inside = column.reduced (5);
    // The 24 px clear the 20 px plate that paintPlatedColumn draws 5 px down, plus 4 px of space.
    inside.removeFromTop (24);
    return inside;
}

juce::Rectangle<int> DrawerPage::inDialsPlace (juce::Rectangle<int> cell)
{
    const auto label = ui::LabelledKnob::labelHeight;
    // The height left under the label is split evenly: in a cell labelHeight + 40 high the box
    // starts 9 px below the label, and a cell shorter than labelHeight + 22 lifts it into the
    // label.
    return { cell.getX() + 2, cell.getY() + label + (juce::jmax (cell.getHeight(), label) - label - 22) / 2,
             juce::jmax (cell.getWidth() - 4, 0), 22 };
}

juce::String DrawerPage::operatorId (int index, const char* field)
{
    return "op" + juce::String (index + 1) + field;
}

std::function<std::optional<ui::EnvelopePlayhead>()> DrawerPage::envelopePlayhead (KovraProcessor& processor,
                                                                                  const std::atomic<float>& level)
{
    // Both are captured by reference, so the processor and the level must outlive the returned
    // function.
    return [&processor, &level]() -> std::optional<ui::EnvelopePlayhead>
    {
        if (! processor.displayVoiceActive.load())
            return std::nullopt;

        return ui::EnvelopePlayhead { processor.displaySinceNoteOn.load(), processor.displaySinceNoteOff.load(), level.load() };
    };
}

void DrawerPage::showOperatorEnvelope (ui::EnvelopeDisplay& display, KovraProcessor& processor, int index)
{
    display.shapeSource = [&processor, index]
    {
        return EnvelopeShapes::operatorEnvelope (processor.parameterTree, index, (double) processor.tempoTracker.bpm.load());
    };
    // The level's index is clamped to 0 to 6; the shape reads the tempo afresh on each call.
    display.playheadSource = envelopePlayhead (processor, processor.operatorEnvelopeLevels[(size_t) juce::jlimit (0, 6, index)]);
}

void DrawerPage::setAsGesture (const juce::String& parameterID, float plainValue)
{
    // An unknown ID does nothing.
    if (auto* parameter = parameters.getParameter (parameterID))
    {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
        parameter->endChangeGesture();
    }
}

int DrawerPage::currentAlgorithm() const
{
    const auto count = (int) getAlgorithms().size();
    return truncated (algorithmValue != nullptr ? algorithmValue->load() : 0.0f, 0, count - 1);
}

juce::Colour DrawerPage::operatorColour (int index) const
{
    const auto& algorithm = getAlgorithms()[(size_t) currentAlgorithm()];
    // The index is clamped to 0 to 6, and only a flag of exactly 1 counts as carrier.
    const bool carrier = algorithm.carrier[juce::jlimit (0, 6, index)] == 1;
    return ui::palette().slot (carrier ? 16 : 17);
}

void DrawerPage::setGreyed (juce::Component& component, bool greyed)
{
    // JUCE's isEnabled is false when a parent is disabled, so such a control is left as it is when
    // greying, as is an enabled one when restoring.
    if (component.isEnabled() == ! greyed)
        return;

    component.setEnabled (! greyed);

    const auto alpha = ui::palette().disabledAlpha;
    // A palette opacity of 0 or less falls back to 0.3.
    component.setAlpha (greyed ? (alpha > 0.0f ? alpha : 0.3f) : 1.0f);
}

void paintColumnBackground (juce::Graphics& g, juce::Rectangle<int> area)
{
    const auto& p = ui::palette();

    if (ui::themeInUse == ui::ThemeName::Vintage)
    {
        ui::drawPrintedBox (g, area.toFloat(), {}, juce::Colours::transparentBlack);
        return;
    }

    g.setColour (p.slot (1).withAlpha ((juce::uint8) 0x8c));
    g.fillRoundedRectangle (area.toFloat(), 5.0f);

    g.setColour (p.slot (3).withAlpha ((juce::uint8) 0x99));
    // The half-pixel inset and 1 px smaller size keep the 1 px outline within the area.
    g.drawRoundedRectangle ((float) area.getX() + 0.5f, (float) area.getY() + 0.5f,
                            (float) juce::jmax (area.getWidth() - 1, 0), (float) juce::jmax (area.getHeight() - 1, 0),
                            5.0f, 1.0f);
}

void paintPlatedColumn (juce::Graphics& g, juce::Rectangle<int> column, const juce::String& name, juce::Colour plateColour)
{
    paintColumnBackground (g, column);
    // The plate sits 5 px inside the column's edges and is 20 px high.
    ui::drawHeaderPlate (g, juce::Rectangle<int> (column.getX() + 5, column.getY() + 5, juce::jmax (column.getWidth() - 10, 0), 20).toFloat(),
                         name, plateColour);
}
