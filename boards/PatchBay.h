#pragma once

#include <nesk_family/nesk_family.h>
#include "AlgorithmDiagram.h"
#include "ModulationBoardModel.h"
#include "RoutingBoardModel.h"
#include "SourceDisplays.h"

class KovraProcessor;

/**
    The board area of the front panel. On the left the modulation board, with the
    live source strip over its row labels and four page buttons in its corner; on
    the right the routing board, a selector row (previous arrow, algorithm box,
    next arrow) and the algorithm diagram. It owns both boards' models, keeps the
    modulation page (stored in the processor so that the next editor opens on it),
    keeps the diagram in step with the algorithm and the feedback depths on a
    66 ms timer, and paints the area's titles.
*/
class PatchBay : public juce::Component,
                 public juce::Timer,
                 public ui::Poller
{
public:
    explicit PatchBay (KovraProcessor& processor);
    ~PatchBay() override;

    /** Shows modulation page 0 "SOUND", 1 "LFOs", 2 "ENVs" or 3 "OP ENVs"; the
        caller keeps it within 0 to 3. */
    void setModulationPage (int page);
    int getModulationPage() const noexcept   { return currentPage; }

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Shows the current algorithm and the operators' feedback switches in the diagram. */
    void timerCallback() override;
    /** Rests with the window; woken, it catches up at once. */
    void restingChanged() override;

    static constexpr int intervalMs = 66;
    static constexpr int numPages = 4;

    /** The modulation board's legend: the usage line and the line of a page. */
    static juce::StringArray modulationLegend (int page);
    /** The routing board's legend line. */
    static juce::String routingLegend();

    // The parts, for the panel and for tests to look at.
    ui::PinMatrix& getModulationBoard() noexcept            { return modulationBoard; }
    ui::PinMatrix& getRoutingBoard() noexcept               { return routingBoard; }
    const ModulationBoardModel& getModulationModel() const noexcept   { return modulationModel; }
    SourceDisplays& getSourceDisplays() noexcept            { return sourceDisplays; }
    juce::TextButton& getPageButton (int page) noexcept     { return pageButtons[(size_t) juce::jlimit (0, numPages - 1, page)]; }
    juce::ComboBox& getAlgorithmBox() noexcept              { return algorithmBox; }
    juce::Button& getPreviousAlgorithm() noexcept           { return previousAlgorithm; }
    juce::Button& getNextAlgorithm() noexcept               { return nextAlgorithm; }
    AlgorithmDiagram& getDiagram() noexcept                 { return diagram; }

private:
    /** Lines the strip's cells up with the modulation board's source rows. */
    void alignStrip();
    /** Selects the algorithm `step` places on, wrapping at either end. */
    void stepAlgorithm (int step);

    KovraProcessor& processor;
    juce::AudioProcessorValueTreeState& parameters;
    ModulationBoardModel modulationModel;
    RoutingBoardModel routingModel;
    ui::PinMatrix modulationBoard, routingBoard;
    SourceDisplays sourceDisplays;
    std::array<juce::TextButton, numPages> pageButtons;
    int currentPage = 0;
    ui::AttachedChoice algorithmBox;
    juce::ArrowButton previousAlgorithm, nextAlgorithm;
    AlgorithmDiagram diagram;

    /** The raw values the timer reads: "algorithm" and operators 1 to 7's feedback. */
    const std::atomic<float>* algorithmValue = nullptr;
    std::array<const std::atomic<float>*, 7> feedbackValues {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatchBay)
};
