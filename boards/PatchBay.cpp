/*
 * Lays out the modulation board with its source strip, the FM routing board, the algorithm
 * selector with step buttons, and the algorithm diagram. Page buttons form a radio group that
 * calls setModulationPage, which records the page on the processor, re-pages the model and sets it
 * on the board again. A timer polls the raw "algorithm" and feedback values and copies them into
 * the diagram. alignStrip runs on every board layout to line the source strip's cells up with the
 * board rows. The destructor stops the timer and detaches both models.
 */
#include "PatchBay.h"
#include "../processor/KovraProcessor.h"

namespace
{
    /** The radio group the page buttons share. */
    constexpr int pageGroup = 2;

    /** The source strip's width, and so the inset of the board's row names. */
    constexpr int stripWidth = 56;

    // One per modulation page, indexed by page number: button text, tooltip and the second legend
    // line.
    struct Page
    {
        const char* name;
        const char* tooltip;
        const char* legend;
    };

    // Order must match the page numbers setPage compares against destinations' pages.
    const Page pages[PatchBay::numPages] {
        { "SOUND", "Pitch, volume, feedback, wavetable position and pan: for the whole synth and per operator",
          "Each source can drive any number of destinations. Shapes and times are set in the drawer below." },
        { "LFOs", "The rate and depth of every LFO",
          u8"Rate: \u00b11 = \u00b14 octaves (synced global LFOs ignore it). Depth adds to the LFO's own Depth." },
        { "ENVs", "The stage times and sustain of the modulation envelopes",
          u8"Times: +1 = 16\u00d7 longer, -1 = 16\u00d7 shorter. Sustain adds to the level. Dimmed holes aren't used by that mode." },
        { "OP ENVs", "The stage times and sustain of the operator envelopes",
          u8"Sus/On and Rel/Off follow the operator's envelope mode (ADSR: Sustain / Release, Trapezoid: On / Off). Times: \u00b11 = 16\u00d7." },
    };

    /** A choice parameter's raw value as an index from 0 to count - 1. */
    int indexOf (const std::atomic<float>* raw, int count) noexcept
    {
        const auto v = raw != nullptr ? raw->load() : 0.0f;
        // The float clamp keeps the value in int range before the cast. E.g. count 12: 3.7 gives
        // 3, -5 gives -1 then 0, 20 gives 12 then 11, and NaN gives 0.
        return std::isfinite (v) ? juce::jlimit (0, count - 1, (int) juce::jlimit (-1.0f, (float) count, v)) : 0;
    }

    /** The feedback depth of operators 1 to 7; operator 7's is the global one. */
    juce::String feedbackID (int op)
    {
        // E.g. op 3 gives "op3feedback", op 7 gives "feedback".
        return op < 7 ? "op" + juce::String (op) + "feedback" : juce::String ("feedback");
    }
}

PatchBay::PatchBay (KovraProcessor& p)
    : processor (p),
      parameters (p.parameterTree),
      modulationModel (parameters),
      routingModel (parameters),
      sourceDisplays (p),
      algorithmBox (parameters, "algorithm", getAlgorithmNames(), "The operator routing (also set by clicking holes on the FM board)"),
      previousAlgorithm ("Previous algorithm", 0.5f, ui::palette().textColour),
      nextAlgorithm ("Next algorithm", 0.0f, ui::palette().textColour)
{
    modulationBoard.setModel (&modulationModel);
    modulationBoard.setRowLabelWidth (150.0f);
    // The row names start after the strip, so the source displays sit under the label column.
    modulationBoard.setRowLabelInset ((float) stripWidth);
    addAndMakeVisible (modulationBoard);
    addAndMakeVisible (sourceDisplays);
    // Set after setModel, so the strip aligns on each later board layout.
    modulationBoard.onLayout = [this] { alignStrip(); };

    routingBoard.setModel (&routingModel);
    routingBoard.setRowLabelWidth (58.0f);
    routingBoard.setMaxCellSize (27.0f, 27.0f);
    routingBoard.setLegend ({ routingLegend() });
    addAndMakeVisible (routingBoard);

    for (int i = 0; i < numPages; ++i)
    {
        auto& button = pageButtons[(size_t) i];
        button.setButtonText (pages[i].name);
        button.setTooltip (pages[i].tooltip);
        button.setClickingTogglesState (true);
        button.setRadioGroupId (pageGroup);
        button.onClick = [this, i]
        {
            // Acts only when this button ends up on, so a click that leaves it off changes
            // nothing.
            if (pageButtons[(size_t) i].getToggleState())
                setModulationPage (i);
        };
        addAndMakeVisible (button);
    }

    previousAlgorithm.onClick = [this] { stepAlgorithm (-1); };
    nextAlgorithm.onClick = [this] { stepAlgorithm (1); };
    previousAlgorithm.setTooltip ("Previous algorithm");
    nextAlgorithm.setTooltip ("Next algorithm");
    addAndMakeVisible (algorithmBox);
    addAndMakeVisible (previousAlgorithm);
    addAndMakeVisible (nextAlgorithm);
    addAndMakeVisible (diagram);

    // These pointers may be null; indexOf and the null test in timerCallback both allow for that.
    algorithmValue = parameters.getRawParameterValue ("algorithm");

    for (int op = 1; op <= 7; ++op)
        feedbackValues[(size_t) op - 1] = parameters.getRawParameterValue (feedbackID (op));

    // Reopens on the page stored on the processor.
    setModulationPage (processor.modulationPage());

    // The diagram shows the present algorithm from the first paint on.
    timerCallback();
    startTimer (intervalMs);
}

PatchBay::~PatchBay()
{
    // Stopped first, so timerCallback cannot touch the diagram while members are destroyed.
    stopTimer();

    // The boards let go of their models (ending any press's gesture) before the
    // models go; the members then go in reverse order of construction.
    modulationBoard.setModel (nullptr);
    routingBoard.setModel (nullptr);
}

//==============================================================================
juce::StringArray PatchBay::modulationLegend (int page)
{
    return { dv::compat::utf8 (u8"Click a hole to insert a pin \u00b7 drag to set depth (Shift = fine) \u00b7 double-click to remove "
                               u8"\u00b7 right-click for more \u00b7 red ring = negative"),
             dv::compat::utf8 (pages[juce::jlimit (0, numPages - 1, page)].legend) };
}

juce::String PatchBay::routingLegend()
{
    return dv::compat::utf8 (u8"Brass = the algorithm's wiring \u00b7 click to rewire \u00b7 diagonal = feedback");
}

void PatchBay::setModulationPage (int page)
{
    currentPage = page;
    processor.uiModulationPage = page;
    pageButtons[(size_t) page].setToggleState (true, juce::dontSendNotification);
    modulationModel.setPage (page);
    // Set again after setPage, since the board must be refreshed with setModel to pick up the new
    // columns.
    modulationBoard.setModel (&modulationModel);
    modulationBoard.setLegend (modulationLegend (page));
}

void PatchBay::stepAlgorithm (int step)
{
    const auto n = algorithmBox.getNumItems();

    // Guards the modulo below against a zero count.
    if (n <= 0)
        return;

    // Asynchronous, so that the box's attachment makes the change one gesture.
    const auto k = algorithmBox.getSelectedItemIndex();
    // Wraps both ways: n = 12, k = 0, step -1 gives 11; k = 11, step 1 gives 0; nothing selected
    // (k = -1) and step 1 gives 0.
    algorithmBox.setSelectedItemIndex (((k + step) % n + n) % n, juce::sendNotificationAsync);
}

void PatchBay::alignStrip()
{
    // Moves board row positions into the strip's coordinates; resized puts both at y 0, so dy is 0
    // there.
    const auto dy = (float) (modulationBoard.getY() - sourceDisplays.getY());
    std::vector<juce::Rectangle<float>> cells;

    // One cell per board row, the strip's full width and the board's cell height.
    for (const auto y : modulationBoard.rowY)
        cells.push_back ({ 0.0f, y + dy, (float) stripWidth, modulationBoard.cellHeight });

    sourceDisplays.cells = std::move (cells);
    sourceDisplays.resized();
    sourceDisplays.repaint();
}

//==============================================================================
void PatchBay::resized()
{
    // E.g. w = 1000, h = 400: routingWidth 330, left 670, boardHeight 374, modulation board 654
    // wide.
    const auto w = getWidth(), h = getHeight();
    const auto vintage = ui::themeInUse == ui::ThemeName::Vintage;

    // The routing column at the right; the left part keeps its bottom 26 px free.
    const auto routingWidth = juce::jmin (w, 330), left = w - routingWidth;
    const auto boardHeight = h - juce::jmin (h, 26);
    sourceDisplays.setBounds (0, 0, stripWidth, boardHeight);
    modulationBoard.setBounds (0, 0, left - juce::jmin (left, 16), boardHeight);

    // The page buttons, two by two under the title, in the board's label corner.
    const auto bw = ((int) modulationBoard.rowLabelWidth - 14) / 2;
    pageButtons[0].setBounds (0, 22, bw, 19);
    pageButtons[1].setBounds (bw + 4, 22, bw, 19);
    pageButtons[2].setBounds (0, 45, bw, 19);
    pageButtons[3].setBounds (bw + 4, 45, bw, 19);

    const auto routingHeight = juce::jmin (h, 338);
    routingBoard.setBounds (left, 0, routingWidth, routingHeight);

    // The selector row under the routing board, right of its label column.
    const auto gap = juce::jmin (h - routingHeight, vintage ? 10 : 6);
    const auto y0 = routingHeight + gap;
    const auto rh = juce::jmin (h - y0, 24);
    const auto x0 = left + (int) routingBoard.rowLabelWidth;
    const auto aw = juce::jmax (routingWidth - (int) routingBoard.rowLabelWidth, 0);
    // Two step-button slots of up to 24 px frame the box. E.g. aw = 330 - 58 = 272 gives s1 = s2 =
    // 24 and a 216 px box at x0 + 28; the arrows are inset 6 px in their slots.
    const auto s1 = juce::jmin (aw, 24), s2 = juce::jmin (aw - s1, 24);
    previousAlgorithm.setBounds (x0 + 6, y0 + 6, juce::jmax (s1 - 12, 0), juce::jmax (rh - 12, 0));
    // jmax keeps the width from going negative when the right slot is under 12 px.
    nextAlgorithm.setBounds (x0 + aw - s2 + 6, y0 + 6, juce::jmax (s2, 12) - 12, juce::jmax (rh - 12, 0));
    algorithmBox.setBounds (x0 + s1 + 4, y0, juce::jmax (aw - s1 - s2 - 8, 0), juce::jmax (rh, 0));

    const auto rest = h - (y0 + rh);
    // E.g. h = 400 (not Vintage): y0 344, rh 24, rest 32, so the diagram sits at y 374 and is 24
    // px high; the height never drops below 0.
    diagram.setBounds (left, y0 + rh + juce::jmin (rest, 6), routingWidth, juce::jmax (rest - juce::jmin (rest, 6), 2) - 2);
}

void PatchBay::paint (juce::Graphics& g)
{
    const auto& p = ui::palette();
    const auto routingX = routingBoard.getX(), routingLabels = (int) routingBoard.rowLabelWidth;

    g.setFont (ui::fonts::engraved (15.0f, true));
    g.setColour (p.textColour.withAlpha ((juce::uint8) 0xe6));
    // Drawn above the page buttons, which start at y 22.
    g.drawText ("MODULATION", juce::Rectangle<int> (0, 0, (int) modulationBoard.rowLabelWidth, 18), juce::Justification::centredLeft, true);
    g.drawText ("FM", juce::Rectangle<int> (routingX, 0, routingLabels, 18), juce::Justification::centredLeft, true);

    g.setFont (ui::fonts::engraved (ui::fonts::smallestLegibleHeight, false));
    g.setColour (p.dimTextColour);
    g.drawText ("ROUTING", juce::Rectangle<int> (routingX, 18, routingLabels, 14), juce::Justification::centredLeft, true);
    g.drawText ("ALGORITHM", juce::Rectangle<int> (routingX, algorithmBox.getY(), routingLabels, algorithmBox.getHeight()),
                juce::Justification::centredLeft, true);
}

void PatchBay::restingChanged()
{
    ui::restOrCatchUp (*this, *this, intervalMs);
}

void PatchBay::timerCallback()
{
    const auto& algorithms = getAlgorithms();
    // Written and repainted on every tick, whether or not the algorithm changed.
    diagram.algorithm = indexOf (algorithmValue, (int) algorithms.size());
    diagram.repaint();

    bool on[7] {};
    bool changed = false;

    for (size_t k = 0; k < 7; ++k)
    {
        // A depth above 0 counts as on; 0, negative values and a missing parameter count as off.
        on[k] = feedbackValues[k] != nullptr && feedbackValues[k]->load() > 0.0f;
        changed = changed || on[k] != diagram.feedback[k];
    }

    if (! changed)
        return;

    // All seven flags are copied together once any one of them differs.
    std::copy (std::begin (on), std::end (on), std::begin (diagram.feedback));
    diagram.repaint();
}
