/*
 * Builds the LFOS drawer's eleven strips of controls, seven operator LFOs then four global ones,
 * and lays them out in eleven columns. Each strip attaches its choices and knobs to the
 * processor's parameter tree by ID, and its wave view draws through shapeAt with the shape read
 * live from the parameter. update(), called from outside, shows the rate knob or the division box
 * from the sync parameter and repaints when the algorithm changes. paint() draws a plated header
 * for each column that resized() computed, so resized() must run before paint() finds any columns.
 */
#include "LfosDrawer.h"
#include "../engine/Lfo.h"
#include "../processor/KovraProcessor.h"
#include "../processor/ParameterLayout.h"

namespace
{
    constexpr int operatorStrips = 7, globalStrips = 4;

    /** A global or operator LFO's parameter: "lfo" + n + field, or "op" + n + field. */
    juce::String lfoId (int strip, const char* operatorField, const char* globalField)
    {
        // Strips 0 to 6 use the operator's own parameter, strip 7 and on the global LFO numbered
        // from 1: strip 8 with "rate" gives "lfo2rate".
        return strip < operatorStrips ? DrawerPage::operatorId (strip, operatorField)
                                      : "lfo" + juce::String (strip - operatorStrips + 1) + globalField;
    }
}

float LfosDrawer::shapeAt (int shape, double phase)
{
    // The staircase takes one level per quarter of the phase, so it is the same on every draw.
    if (shape == Lfo::sampleAndHold)
        return (float) std::sin (std::floor (4.0 * phase) * 2.3);

    // A fresh LFO of the panel's own: the processor's belong to the audio thread.
    Lfo lfo;
    lfo.generator = (uint64_t) juce::Random::getSystemRandom().nextInt64();
    return lfo.atPhase (shape, phase);
}

//==============================================================================
LfosDrawer::Strip::Strip (KovraProcessor& processor, int index)
    : global (index >= operatorStrips),
      syncId (lfoId (index, "lfoSync", "sync")),
      shape (processor.parameterTree, lfoId (index, "lfoShape", "shape"),
             juce::StringArray { "Sine", "Triangle", "Saw Up", "Saw Down", "Square", "S&H" }, "LFO wave shape"),
      target (global ? nullptr
                     : std::make_unique<ui::AttachedChoice> (processor.parameterTree, lfoId (index, "lfoTarget", ""),
                                                             juce::StringArray { "Pitch", "Level", "Position", "Pan" },
                                                             "What this operator's LFO modulates")),
      sync (processor.parameterTree, syncId, juce::StringArray { "Free", "Sync" }, "Free-running rate, or locked to the tempo"),
      division (processor.parameterTree, lfoId (index, "lfoDivision", "division"), getLfoDivisionNames(),
                "One cycle per note length (at the tempo)"),
      rate (processor.parameterTree, lfoId (index, "lfoRate", "rate"), "Rate", "Cycles per second"),
      depth (processor.parameterTree, lfoId (index, "lfoDepth", "amount"), "Depth",
             global ? "Overall depth of this LFO (scales every pin in its row on the board)"
                    : "How far the LFO moves its target"),
      syncValue (processor.parameterTree.getRawParameterValue (syncId))
{
    auto* shapeValue = processor.parameterTree.getRawParameterValue (lfoId (index, "lfoShape", "shape"));
    // The choice is read from the parameter each time the view asks, so a shape change needs no
    // rebuild of the strip.
    const auto shapeNow = [shapeValue] { return DrawerPage::truncated (shapeValue->load(), -1, 1000); };

    view.shapeAt = [shapeNow] (double phase) { return LfosDrawer::shapeAt (shapeNow(), phase); };
    // The same reading serves as the view's key for the shape.
    view.shapeKey = shapeNow;

    // Only global strips get a live value, read from the processor's display value for LFO index -
    // 7 (strip 7 reads element 0). The atomic is captured by reference, so the processor must
    // outlive the strip; operator strips leave liveValue unset.
    if (global)
        view.liveValue = [&value = processor.displayLfoValues[(size_t) (index - operatorStrips)]]() -> std::optional<float>
        {
            return value.load();
        };
}

LfosDrawer::Strip::~Strip() = default;

//==============================================================================
LfosDrawer::LfosDrawer (KovraProcessor& p)
    : DrawerPage (p)
{
    for (int i = 0; i < operatorStrips + globalStrips; ++i)
    {
        // Strips are heap-allocated and non-copyable, so their addresses stay fixed as children
        // while the vector grows.
        auto& s = *strips.emplace_back (std::make_unique<Strip> (processor, i));

        // The division box lies over the rate knob's dial; only one of them shows.
        for (auto* c : std::initializer_list<juce::Component*> { &s.shape, &s.sync, &s.view, &s.rate, &s.depth, &s.division })
            addAndMakeVisible (*c);

        // Global strips have no target box.
        if (s.target != nullptr)
            addAndMakeVisible (*s.target);
    }
}

LfosDrawer::~LfosDrawer()
{
    // Strips are destroyed last first, the reverse of their creation.
    while (! strips.empty())
        strips.pop_back();
}

//==============================================================================
void LfosDrawer::update()
{
    for (auto& strip : strips)
    {
        // The sync choice's raw value is its index, so above 0.5 means "Sync" and below means
        // "Free".
        const bool synced = strip->syncValue->load() > 0.5f;
        strip->rate.knob.setVisible (! synced);
        strip->division.setVisible (synced);
    }

    const auto algorithm = currentAlgorithm();
    // Repaints only when the algorithm differs from the one last painted, not on every update.
    if (algorithm != shownAlgorithm)
    {
        shownAlgorithm = algorithm;
        repaint();
    }
}

//==============================================================================
void LfosDrawer::paint (juce::Graphics& g)
{
    // The routing hint shows in every theme but Vintage, and in Vintage only while help is shown.
    const auto hintShown = ui::themeInUse != ui::ThemeName::Vintage || ui::helpIsShown;

    for (size_t i = 0; i < columns.size(); ++i)
    {
        const auto column = columns[i];
        const auto strip = (int) i;

        // Operator columns get their operator's colour and never the hint.
        if (strip < operatorStrips)
        {
            paintPlatedColumn (g, column, "OP " + juce::String (strip + 1) + " LFO", operatorColour (strip));
            continue;
        }

        paintPlatedColumn (g, column, "LFO " + juce::String (strip - operatorStrips + 1), ui::palette().slot (18));

        if (hintShown)
        {
            g.setColour (ui::palette().slot (5));
            g.setFont (ui::fonts::legend (12.5f, false));
            // The width is clamped at 0 so a narrow column never gives a negative box.
            g.drawFittedText ("Route on the board", column.getX() + 5, column.getY() + 55, juce::jmax (column.getWidth() - 10, 0), 22,
                              juce::Justification::centred, 1, 0.7f);
        }
    }
}

void LfosDrawer::resized()
{
    // 92 is the ten gaps of 8 px plus the 12 px that sets the global columns apart. At 1280 px
    // wide this gives (1280 - 92) / 11 = 108 px, and column 7 starts at 7 × 116 + 12 = 824.
    const auto c = juce::jmax (0, (getWidth() - 92) / (operatorStrips + globalStrips));
    columns.clear();
    for (int i = 0; i < operatorStrips + globalStrips; ++i)
        columns.emplace_back (i * (c + 8) + (i < operatorStrips ? 0 : 12), 0, c, getHeight());

    for (size_t i = 0; i < strips.size(); ++i)
    {
        auto& s = *strips[i];
        auto area = belowHeaderPlate (columns[i]);

        s.shape.setBounds (area.removeFromTop (22));
        area.removeFromTop (4);
        // The target row is taken even for global strips, so the rows below it line up across all
        // eleven columns.
        const auto targetRow = area.removeFromTop (22);
        if (s.target != nullptr)
            s.target->setBounds (targetRow);
        area.removeFromTop (4);
        s.sync.setBounds (area.removeFromTop (22));
        area.removeFromTop (4);
        s.view.setBounds (area.removeFromTop (30));
        area.removeFromTop (4);

        // Rate gets the upper half of what is left and depth the rest. The division box sits in
        // the rate dial's place, and update() decides which of the two shows.
        const auto rateArea = area.removeFromTop (area.getHeight() / 2);
        s.rate.setBounds (rateArea);
        s.division.setBounds (inDialsPlace (rateArea));
        s.depth.setBounds (area);
    }
}
